// A model: vertices, triangles, quads, the material slots they use and a tree
// of named groups that select the triangles and quads of each part. Stored as
// "MDL1" records with a nested "GRP1" tree.
#pragma once

#include "core/maths.h"

#include <cstdint>
#include <vector>

class File;
class Material;
class Mesh;

struct Vertex {
    Vec3 position { 0, 0, 0 };
    Vec3 normal { 0, 1, 0 };
    std::uint32_t color = 0xFFFFFFFF; // ARGB
    std::uint32_t value = 0;          // kept and stored, not drawn
    float u = 0, v = 0;
    float u2 = 0, v2 = 0;
};
static_assert(sizeof(Vertex) == 48);

struct Triangle {
    std::uint16_t a = 0, b = 0, c = 0;
    std::uint16_t material = 0;
};
static_assert(sizeof(Triangle) == 8);

// Drawn as the triangles (a, b, c) and (c, d, a).
struct Quad {
    std::uint16_t a = 0, b = 0, c = 0, d = 0;
    std::uint16_t material = 0;
};
static_assert(sizeof(Quad) == 10);

// What the display keeps on a group once its display list is built.
class DisplayListData {
public:
    virtual ~DisplayListData() = default;
};

namespace RenderFlag {
enum : std::uint32_t {
    Normals = 0x1,
    VertexColors = 0x2,
    Texture1 = 0x100,
    Texture2 = 0x200,
};
} // namespace RenderFlag

class Group {
public:
    static constexpr std::uint32_t Magic = 0x47525031; // 'GRP1'
    static constexpr int MaxName = 31;
    // Records come from files: a crafted tree must not exhaust the stack.
    static constexpr int MaxDepth = 64;

    Group(Group *parent, const char *name);
    Group(const Group &) = delete;
    Group &operator=(const Group &) = delete;
    // Unlinks itself from its parent and deletes its children.
    virtual ~Group();

    void AllocIndices(int triangleCount, int quadCount);
    void FreeIndices();
    void SetTriangleIndex(int i, std::uint16_t value) { triangleIndices[std::size_t(i)] = value; }
    void SetQuadIndex(int i, std::uint16_t value) { quadIndices[std::size_t(i)] = value; }

    Group *AddChild(const char *childName);
    int ChildCount() const;
    Group *Child(int i) const;
    Group *FindChild(const char *childName) const;

    void ComputeBounds(const Mesh &mesh);
    bool HasDisplayList() const;

    bool Write(File &file) const;
    bool Read(File &file);
    // Every index in range of the mesh's triangles and quads, in the whole subtree.
    bool Validate(const Mesh &mesh) const;

    const char *Name() const { return name; }
    int TriangleCount() const { return int(triangleIndices.size()); }
    int QuadCount() const { return int(quadIndices.size()); }

    char name[MaxName + 1] = {};
    Vec3 pivot { 0, 0, 0 };
    std::uint8_t hidden = 0;
    std::uint8_t wire = 0;
    Vec3 minimum { 0, 0, 0 };
    Vec3 maximum { 0, 0, 0 };
    Vec3 centre { 0, 0, 0 };
    float radius = 0;
    std::vector<std::uint16_t> triangleIndices;
    std::vector<std::uint16_t> quadIndices;
    Group *parent = nullptr;
    Group *firstChild = nullptr; // owned, with its siblings
    Group *nextSibling = nullptr;
    DisplayListData *displayList = nullptr; // owned

private:
    bool ReadAt(File &file, int depth);
    void SetName(const char *text);
};

class Mesh {
public:
    static constexpr std::uint32_t Magic = 0x4D444C31; // 'MDL1'

    Mesh();
    Mesh(const Mesh &) = delete;
    Mesh &operator=(const Mesh &) = delete;
    virtual ~Mesh();

    void Clear();
    bool Create(
        int vertexCount, int materialCount, int triangleCount, int quadCount, bool indexAll);

    void SetPosition(int i, const Vec3 &p);
    void SetNormal(int i, const Vec3 &n);
    void SetVertexColor(int i, std::uint32_t argb);
    void SetUV(int i, float u, float v);
    void SetAllColors(std::uint32_t argb);
    void SetTriangle(int i, int a, int b, int c);
    void SetQuad(int i, int a, int b, int c, int d);
    void SetQuadMaterial(int i, int slot);
    void SetMaterial(int i, Material *material);

    void SetVertexColors(bool on);
    void SetNormals(bool on);
    void SetTextured(bool on);
    void SetSecondTexture(bool on);
    void SetSecondBitmap(const class Bitmap &bitmap, float factor);

    float Radius(const Vec3 &point) const;
    void Scale(float factor);
    void ComputeBounds();
    Group *FindGroup(const char *name) const;
    bool HasDisplayList() const;

    bool Write(File &file) const;
    bool Read(File &file);

    int VertexCount() const { return int(vertices.size()); }
    int TriangleCount() const { return int(triangles.size()); }
    int QuadCount() const { return int(quads.size()); }
    int MaterialCount() const { return int(materials.size()); }

    std::uint32_t renderFlags = RenderFlag::Normals | RenderFlag::Texture1;
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<Quad> quads;
    std::vector<Material *> materials; // not owned
    Group *root = nullptr;             // owned
    Vec3 minimum { 0, 0, 0 };
    Vec3 maximum { 0, 0, 0 };
    Vec3 centre { 0, 0, 0 };
    float radius = 0;

private:
    bool Validate() const;
};

// The model's bounding radius: the largest distance of a vertex from the model's origin, as
// ComputeBounds left it. The world reads a body's bounds through this.
float MeshBoundingRadius(const Mesh &model);
