// Mesh and group helpers and the "MDL1"/"GRP1" records. The reader checks
// every index against what the record holds, so that nothing drawn or bounded
// later reads outside the arrays.
#include "display/mesh.h"

#include "core/file.h"
#include "core/gamedata.h"
#include "core/text.h"
#include "display/material.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Ignores case, so "Wire01" and "WIREFRAME" both match. The length is tested first, so a shorter
// name fails before its letters are compared.
bool StartsWithWire(const char *name)
{
    return std::strlen(name) >= 4 && LowerAscii(name[0]) == 'w' && LowerAscii(name[1]) == 'i'
        && LowerAscii(name[2]) == 'r' && LowerAscii(name[3]) == 'e';
}

// The caller has already read the count. Elements are copied as raw bytes, so T must be trivially
// copyable and laid out as in the file. The output changes only after the full length has arrived.
template <typename T> bool ReadArray(File &file, std::uint16_t count, std::vector<T> &out)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadExactly(file, std::uint32_t(count) * sizeof(T), bytes)) {
        return false;
    }
    out.resize(count);
    if (count) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
    }
    return true;
}

// Writes the 16-bit count and then the raw elements; an empty array is just its count. More than
// 65535 items are refused before anything is written, since the count could not hold them.
template <typename T> bool WriteArray(File &file, const std::vector<T> &items)
{
    if (items.size() > 0xFFFF) {
        return false;
    }
    std::uint16_t count = static_cast<std::uint16_t>(items.size());
    int size = int(items.size() * sizeof(T));
    return file.WriteValue(count) && (size == 0 || file.Write(items.data(), size) == size);
}

// Works from an inverted box too: the first point then becomes both corners.
void Widen(Vec3 &lo, Vec3 &hi, const Vec3 &p)
{
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    lo.z = std::min(lo.z, p.z);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
    hi.z = std::max(hi.z, p.z);
}

} // namespace

float MeshBoundingRadius(const Mesh &model)
{
    return model.radius;
}

// ---- Group ----

Group::Group(Group *parentGroup, const char *groupName)
    : parent(parentGroup)
{
    SetName(groupName);
    if (parent) {
        // Appends at the end, so children keep the order in which they were added and a tree read
        // back matches the one written.
        Group **link = &parent->firstChild;
        while (*link) {
            link = &(*link)->nextSibling;
        }
        *link = this;
    }
}

Group::~Group()
{
    delete displayList;
    // The child's destructor moves firstChild on to its sibling, which is what ends this loop.
    while (firstChild) {
        delete firstChild; // unlinks itself
    }
    if (parent) {
        for (Group **link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
            if (*link == this) {
                *link = nextSibling;
                break;
            }
        }
    }
}

void Group::SetName(const char *text)
{
    std::strncpy(name, text ? text : "", MaxName);
    name[MaxName] = 0;
    // Worked out again on each renaming, so a wire flag set by other means is lost when the name
    // changes.
    wire = StartsWithWire(name) ? 1 : 0;
}

// Negative counts are taken as zero. The new entries all refer to item 0 until they are set.
void Group::AllocIndices(int triangleCount, int quadCount)
{
    triangleIndices.assign(std::size_t(std::max(triangleCount, 0)), 0);
    quadIndices.assign(std::size_t(std::max(quadCount, 0)), 0);
}

void Group::FreeIndices()
{
    triangleIndices.clear();
    quadIndices.clear();
}

// The parent owns the new group and deletes it in its destructor; the returned pointer is only for
// use.
Group *Group::AddChild(const char *childName)
{
    return new Group(this, childName);
}

int Group::ChildCount() const
{
    int n = 0;
    for (Group *c = firstChild; c; c = c->nextSibling) {
        n++;
    }
    return n;
}

// Null for an index past the end, and for a negative one, which skips the loop and fails the last
// test.
Group *Group::Child(int i) const
{
    Group *c = firstChild;
    for (; c && i > 0; i--) {
        c = c->nextSibling;
    }
    return i == 0 ? c : nullptr;
}

// Looks at direct children only and returns the first match; a null name is compared as an empty
// one.
Group *Group::FindChild(const char *childName) const
{
    for (Group *c = firstChild; c; c = c->nextSibling) {
        if (SameText(c->name, childName ? childName : "")) {
            return c;
        }
    }
    return nullptr;
}

// Two passes, because the radius is measured from the centre and the centre is known only once the
// box is complete. Indices out of range are skipped, so this can run on data that Validate has not
// seen. Children are not included.
void Group::ComputeBounds(const Mesh &mesh)
{
    // A group without geometry keeps an inverted box, so it never widens the mesh's.
    minimum = { 1000000.0f, 1000000.0f, 1000000.0f };
    maximum = { -1000000.0f, -1000000.0f, -1000000.0f };
    std::vector<int> used;
    // Remembers the vertices for the radius pass; one shared by several faces is listed
    // repeatedly, which does not change a maximum.
    auto add = [&](int v) {
        if (v >= 0 && v < mesh.VertexCount()) {
            used.push_back(v);
            Widen(minimum, maximum, mesh.vertices[std::size_t(v)].position);
        }
    };
    for (std::uint16_t t : triangleIndices) {
        if (t < mesh.TriangleCount()) {
            const Triangle &tr = mesh.triangles[t];
            add(tr.a);
            add(tr.b);
            add(tr.c);
        }
    }
    for (std::uint16_t q : quadIndices) {
        if (q < mesh.QuadCount()) {
            const Quad &qu = mesh.quads[q];
            add(qu.a);
            add(qu.b);
            add(qu.c);
            add(qu.d);
        }
    }
    // For a group without geometry the two inverted corners cancel out to a centre of zero, and
    // the radius stays 0.
    centre = (minimum + maximum) * 0.5f;
    radius = 0;
    for (int v : used) {
        // Measured to the vertices, not the box corners, which is tighter: points at 1 and -1 on
        // the x and y axes give 1, where a corner would give 1.41.
        radius = std::max(radius, mesh.vertices[std::size_t(v)].position.Distance(centre));
    }
}

// True when this group or any group below it has a list.
bool Group::HasDisplayList() const
{
    if (displayList) {
        return true;
    }
    for (Group *c = firstChild; c; c = c->nextSibling) {
        if (c->HasDisplayList()) {
            return true;
        }
    }
    return false;
}

bool Group::Write(File &file) const
{
    // Bit 0x2 says that the bounds follow and is always set here; bit 0x1 marks a wire group.
    std::uint16_t flags = static_cast<std::uint16_t>(wire ? 3 : 2);
    std::uint16_t children = static_cast<std::uint16_t>(ChildCount());
    bool ok = file.WriteValue(Magic) && file.WriteString(name) != 0 && file.WriteValue(pivot)
        && WriteArray(file, triangleIndices) && WriteArray(file, quadIndices)
        && file.WriteValue(flags) && file.WriteValue(minimum) && file.WriteValue(maximum)
        && file.WriteValue(centre) && file.WriteValue(radius) && file.WriteValue(children);
    // Each child writes its own subtree in turn, right after the count, and the first failure
    // stops the rest.
    for (Group *c = firstChild; ok && c; c = c->nextSibling) {
        ok = c->Write(file);
    }
    return ok;
}

bool Group::Read(File &file)
{
    return ReadAt(file, 0);
}

// The depth limit bounds the recursion, so a deeply nested record fails instead of exhausting the
// stack. A failure can leave this group partly filled with some children attached, which is why
// Mesh::Read works on a temporary mesh.
bool Group::ReadAt(File &file, int depth)
{
    std::uint32_t magic = 0;
    if (depth >= MaxDepth || !file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    // At most 30 characters are kept; the rest of a longer name is skipped.
    char text[MaxName] = {};
    std::uint16_t count = 0, flags = 0;
    if (file.ReadString(text, sizeof text) < 2) {
        return false;
    }
    SetName(text);
    if (!file.ReadValue(pivot) || !file.ReadValue(count) || !ReadArray(file, count, triangleIndices)
        || !file.ReadValue(count) || !ReadArray(file, count, quadIndices)
        || !file.ReadValue(flags)) {
        return false;
    }
    // The flag can only add: a group whose name starts with "wire" stays a wire group even when
    // the bit is clear.
    if (flags & 0x1) {
        wire = 1;
    }
    if ((flags & 0x2)
        && !(file.ReadValue(minimum) && file.ReadValue(maximum) && file.ReadValue(centre)
            && file.ReadValue(radius))) {
        return false;
    }
    std::uint16_t children = 0;
    if (!file.ReadValue(children)) {
        return false;
    }
    // A damaged child fails the whole tree: a model with missing parts is not loaded.
    for (int i = 0; i < children; i++) {
        // The child is linked before it is read, so after a failure the parent's destructor still
        // frees it.
        Group *child = AddChild("");
        if (!child->ReadAt(file, depth + 1)) {
            return false;
        }
    }
    return true;
}

// Checks that the indices of this group and its descendants exist in the mesh: with 12 triangles
// the highest valid index is 11. Empty groups pass.
bool Group::Validate(const Mesh &mesh) const
{
    for (std::uint16_t t : triangleIndices) {
        if (t >= mesh.TriangleCount()) {
            return false;
        }
    }
    for (std::uint16_t q : quadIndices) {
        if (q >= mesh.QuadCount()) {
            return false;
        }
    }
    for (Group *c = firstChild; c; c = c->nextSibling) {
        if (!c->Validate(mesh)) {
            return false;
        }
    }
    return true;
}

// ---- Mesh ----

Mesh::Mesh()
    : root(new Group(nullptr, "root"))
{
}

Mesh::~Mesh()
{
    // Deletes the group tree only; the materials are plain references and belong to someone else.
    delete root;
}

void Mesh::Clear()
{
    vertices.clear();
    triangles.clear();
    quads.clear();
    materials.clear();
    // Pointers to any group of the old tree are invalid from here on. A fresh root follows at
    // once, since other methods use root without a null test.
    delete root;
    root = new Group(nullptr, "root");
    minimum = maximum = centre = Vec3::Zero;
    radius = 0;
}

bool Mesh::Create(
    int vertexCount, int materialCount, int triangleCount, int quadCount, bool indexAll)
{
    Clear();
    vertices.assign(std::size_t(std::max(vertexCount, 0)), Vertex {});
    // At least one slot, so that material index 0 passes Validate even in a mesh created without
    // materials.
    materials.assign(std::size_t(std::max(materialCount, 1)), nullptr);
    triangles.assign(std::size_t(std::max(triangleCount, 0)), Triangle {});
    quads.assign(std::size_t(std::max(quadCount, 0)), Quad {});
    // Puts every face into the root group. Without this the faces exist but belong to no group,
    // and the caller has to fill the index lists.
    if (indexAll) {
        root->AllocIndices(TriangleCount(), QuadCount());
        for (int i = 0; i < TriangleCount(); i++) {
            root->SetTriangleIndex(i, static_cast<std::uint16_t>(i));
        }
        for (int i = 0; i < QuadCount(); i++) {
            root->SetQuadIndex(i, static_cast<std::uint16_t>(i));
        }
        root->ComputeBounds(*this);
    }
    return true;
}

// An index out of range is ignored. The bounds are not updated, so call ComputeBounds after the
// last change.
void Mesh::SetPosition(int i, const Vec3 &p)
{
    if (i >= 0 && i < VertexCount()) {
        vertices[std::size_t(i)].position = p;
    }
}

void Mesh::SetNormal(int i, const Vec3 &n)
{
    if (i >= 0 && i < VertexCount()) {
        vertices[std::size_t(i)].normal = n;
    }
}

void Mesh::SetVertexColor(int i, std::uint32_t argb)
{
    if (i >= 0 && i < VertexCount()) {
        vertices[std::size_t(i)].color = argb;
    }
}

void Mesh::SetUV(int i, float u, float v)
{
    if (i >= 0 && i < VertexCount()) {
        vertices[std::size_t(i)].u = u;
        vertices[std::size_t(i)].v = v;
    }
}

void Mesh::SetAllColors(std::uint32_t argb)
{
    for (Vertex &v : vertices) {
        v.color = argb;
    }
}

// Unlike the vertex setters this throws std::out_of_range for a bad face index. The corners are
// not checked here, only by Validate, and the material slot is left alone.
void Mesh::SetTriangle(int i, int a, int b, int c)
{
    Triangle &t = triangles.at(std::size_t(i));
    t.a = static_cast<std::uint16_t>(a);
    t.b = static_cast<std::uint16_t>(b);
    t.c = static_cast<std::uint16_t>(c);
}

void Mesh::SetQuad(int i, int a, int b, int c, int d)
{
    Quad &q = quads.at(std::size_t(i));
    q.a = static_cast<std::uint16_t>(a);
    q.b = static_cast<std::uint16_t>(b);
    q.c = static_cast<std::uint16_t>(c);
    q.d = static_cast<std::uint16_t>(d);
}

void Mesh::SetQuadMaterial(int i, int slot)
{
    quads.at(std::size_t(i)).material = static_cast<std::uint16_t>(slot);
}

void Mesh::SetMaterial(int i, Material *material)
{
    if (i >= 0 && i < MaterialCount()) {
        materials[std::size_t(i)] = material;
    }
}

// Switching vertex colours off switches normals on, and SetNormals does the reverse, so neither
// call leaves a mesh without both. Switching one on does not touch the other, so both can be set.
void Mesh::SetVertexColors(bool on)
{
    if (on) {
        renderFlags |= RenderFlag::VertexColors;
    } else {
        renderFlags = (renderFlags & ~(RenderFlag::Normals | RenderFlag::VertexColors))
            | RenderFlag::Normals;
    }
}

void Mesh::SetNormals(bool on)
{
    if (on) {
        renderFlags |= RenderFlag::Normals;
    } else {
        renderFlags = (renderFlags & ~RenderFlag::Normals) | RenderFlag::VertexColors;
    }
}

void Mesh::SetTextured(bool on)
{
    renderFlags = on ? renderFlags | RenderFlag::Texture1 : renderFlags & ~RenderFlag::Texture1;
}

void Mesh::SetSecondTexture(bool on)
{
    renderFlags = on ? renderFlags | RenderFlag::Texture2 : renderFlags & ~RenderFlag::Texture2;
}

// Changes the materials themselves, so other meshes that share them get the bitmap too. The second
// coordinates are derived once from the first: with factor 4, u 0.5 gives u2 2.0. Call it again
// after changing u or v.
void Mesh::SetSecondBitmap(const Bitmap &bitmap, float factor)
{
    // A slot whose material reference was missing stays null: skip it.
    for (Material *m : materials) {
        if (m) {
            m->secondTexture.Copy(bitmap);
        }
    }
    renderFlags |= RenderFlag::Texture2;
    for (Vertex &v : vertices) {
        v.u2 = v.u * factor;
        v.v2 = v.v * factor;
    }
}

// Looks at all vertices, whether or not a group uses them; 0 for an empty mesh.
float Mesh::Radius(const Vec3 &point) const
{
    float r = 0;
    for (const Vertex &v : vertices) {
        r = std::max(r, v.position.Distance(point));
    }
    return r;
}

void Mesh::Scale(float factor)
{
    for (Vertex &v : vertices) {
        v.position *= factor;
    }
    // The stored boxes and radii still have the old size, in the groups as well as in the mesh.
    ComputeBounds();
}

void Mesh::ComputeBounds()
{
    // Starts from a real vertex, so that a mesh without geometry in its groups does not end up
    // with an inverted box.
    minimum = maximum = vertices.empty() ? Vec3::Zero : vertices[0].position;
    // Depth first without recursion: a group, its children, then its next sibling.
    std::vector<Group *> stack { root };
    while (!stack.empty()) {
        Group *g = stack.back();
        stack.pop_back();
        // Missing siblings and children are pushed as null and dropped here.
        if (!g) {
            continue;
        }
        g->ComputeBounds(*this);
        // Only the group's own corners: an empty group's inverted box widens nothing.
        Vec3 ignored = maximum;
        // Widen moves both corners, so the one not wanted goes to a scratch copy. An empty group's
        // minimum of 1000000 leaves the lower corner alone but would push the upper one out to
        // 1000000.
        Widen(minimum, ignored, g->minimum);
        ignored = minimum;
        Widen(ignored, maximum, g->maximum);
        if (g != root) {
            // Pushed before the child, so that the child is taken off the stack first.
            stack.push_back(g->nextSibling);
        }
        stack.push_back(g->firstChild);
    }
    // Measured from the model's origin, whereas a group's radius is measured from its own centre.
    radius = Radius(Vec3::Zero);
}

// Searches only the groups directly below the root, not deeper ones.
Group *Mesh::FindGroup(const char *name) const
{
    return root ? root->FindChild(name) : nullptr;
}

bool Mesh::HasDisplayList() const
{
    return root && root->HasDisplayList();
}

bool Mesh::Write(File &file) const
{
    // Only the number of slots is stored, not the materials. The cast cannot harm the file,
    // because the size test below comes before any writing.
    std::uint16_t slots = static_cast<std::uint16_t>(materials.size());
    // Bit 0x1 announces the group tree and bit 0x2 the bounds after it; both are always written.
    std::uint16_t flags = 3;
    return materials.size() <= 0xFFFF && file.WriteValue(Magic) && file.WriteValue(renderFlags)
        && WriteArray(file, vertices) && WriteArray(file, triangles) && WriteArray(file, quads)
        && file.WriteValue(slots) && file.WriteValue(flags) && root->Write(file)
        && file.WriteValue(minimum) && file.WriteValue(maximum) && file.WriteValue(centre)
        && file.WriteValue(radius);
}

// Checks every corner and material index of the faces, then the group tree. An empty material slot
// passes, since only the slot's number is tested.
bool Mesh::Validate() const
{
    int n = VertexCount();
    int slots = MaterialCount();
    for (const Triangle &t : triangles) {
        if (t.a >= n || t.b >= n || t.c >= n || t.material >= slots) {
            return false;
        }
    }
    for (const Quad &q : quads) {
        if (q.a >= n || q.b >= n || q.c >= n || q.d >= n || q.material >= slots) {
            return false;
        }
    }
    return root->Validate(*this);
}

bool Mesh::Read(File &file)
{
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    // Read into a fresh mesh and take it over only when the whole record is sound.
    auto m = std::make_unique<Mesh>();
    std::uint16_t count = 0, slots = 0, flags = 0;
    if (!file.ReadValue(m->renderFlags) || !file.ReadValue(count)
        || !ReadArray(file, count, m->vertices) || !file.ReadValue(count)
        || !ReadArray(file, count, m->triangles) || !file.ReadValue(count)
        || !ReadArray(file, count, m->quads) || !file.ReadValue(slots) || !file.ReadValue(flags)) {
        return false;
    }
    // The slots start out null, as the record holds no materials; SetMaterial fills them
    // afterwards. As in Create there is at least one.
    m->materials.assign(std::max<std::size_t>(slots, 1), nullptr);
    if (flags & 0x1) {
        if (!m->root->Read(file)) {
            return false;
        }
    } else {
        // A record without a group tree gets all its faces in the root group.
        m->root->AllocIndices(m->TriangleCount(), m->QuadCount());
        for (int i = 0; i < m->TriangleCount(); i++) {
            m->root->SetTriangleIndex(i, static_cast<std::uint16_t>(i));
        }
        for (int i = 0; i < m->QuadCount(); i++) {
            m->root->SetQuadIndex(i, static_cast<std::uint16_t>(i));
        }
    }
    // Has to wait until the tree is read, because the groups' indices are checked against the
    // faces as well.
    if (!m->Validate()) {
        return false;
    }
    if (flags & 0x2) {
        if (!(file.ReadValue(m->minimum) && file.ReadValue(m->maximum) && file.ReadValue(m->centre)
                && file.ReadValue(m->radius))) {
            return false;
        }
    } else {
        // Also fills in the bounds of the groups, not just those of the mesh.
        m->ComputeBounds();
    }
    renderFlags = m->renderFlags;
    vertices.swap(m->vertices);
    triangles.swap(m->triangles);
    quads.swap(m->quads);
    materials.swap(m->materials);
    // Trades the trees, so the temporary mesh deletes the old one when it goes out of scope. Group
    // pointers taken before a successful read are invalid afterwards.
    std::swap(root, m->root);
    minimum = m->minimum;
    maximum = m->maximum;
    centre = m->centre;
    radius = m->radius;
    return true;
}
