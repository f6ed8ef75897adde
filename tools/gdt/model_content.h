// The content builder's models made in code: the parts lists of models.txt
// (boxes, balls, tubes, cones and marker points in named groups) and the
// generated shapes that a list cannot sensibly spell out (globes, rocks, the
// star field, the torch beam's frames).
#pragma once

#include "display/mesh.h"

#include <cstdint>
#include <string>
#include <vector>

class DataNode;
class GameData;
struct Source;

// The material every marker point uses: marker groups only give the game a
// place (a docking point, an exhaust, a light), so they are never drawn.
inline constexpr const char *MarkerMaterial = "Marker";

// The unit direction of grid point (i, j) of a ball of slices x stacks: i
// round the y axis, j from the north pole (0) to the south (stacks).
Vec3 BallDirection(int i, int j, int slices, int stacks);

// A model under construction: vertices, faces and the top-level groups that
// select them, with material slots by name. Part 0 is the root group.
class ShapeMesh {
public:
    struct Part {
        std::string key;  // what the part is found by
        std::string name; // the group's name
        std::vector<std::uint16_t> triangles, quads;
    };

    ShapeMesh();

    int Slot(const std::string &material); // the slot of a material, added when new
    // A top-level group found by key, added when new (named name, or the key).
    int PartIndex(const std::string &key, const std::string &name = {});
    int AddVertex(const Vertex &v);
    void AddTriangle(int part, int a, int b, int c, int slot);
    void AddQuad(int part, int a, int b, int c, int d, int slot);

    // Simple solids, centred on c. Axis 0, 1, 2 is x, y, z.
    void Box(int part, int slot, Vec3 c, Vec3 size, std::uint32_t color = 0xFFFFFFFF);
    // A ball of triangles; bump (0 for none) roughens it the same way for a seed.
    void Ball(int part, int slot, Vec3 c, float radius, int slices, int stacks, float bump = 0,
        std::uint32_t seed = 0);
    void Tube(int part, int slot, Vec3 c, float radius, float length, int axis, int sides = 10);
    void Cone(int part, int slot, Vec3 c, float radius, float length, int axis, int sides = 10);
    // A tiny tetrahedron whose bounds centre is p.
    void Point(int part, Vec3 p);

    // Moves everything into out; each group's pivot is its bounds centre.
    // False with a reason when the record's 16-bit counts overflow.
    bool Finish(Mesh &out, std::uint32_t renderFlags, std::string &error);

    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<Quad> quads;
    std::vector<std::string> materials;
    std::vector<Part> parts;
};

// A new item of the type in the section with an empty record; null (with the
// message) for a bad or repeated name.
DataNode *NewItem(
    GameData &data, const Source &src, int section, int type, const std::string &name);
// One material reference per slot, each naming a material made above.
bool BindMaterials(
    GameData &data, const Source &src, DataNode *model, const std::vector<std::string> &materials);

// The generated shapes of a graphics.txt model line: words[2] is the shape,
// its numbers and material follow. Unknown shapes fail with the message.
//   globe RADIUS SLICES STACKS MATERIAL   a ball of triangles, mapped for a texture
//   rock RADIUS SEED MATERIAL             a lumpy ball
//   stars COUNT RADIUS SEED MATERIAL      small vertex-coloured triangles
//   beam FRAMES MATERIAL                  frame groups anim00.. of a glowing strip
bool MakeGeneratedModel(const Source &src, const std::vector<std::string> &words, Mesh &out,
    std::vector<std::string> &materials);

// Adds every model of a parts list (models.txt).
bool AddShapeModels(GameData &data, const std::string &path);
