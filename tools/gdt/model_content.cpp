/*
 * Builds model meshes from words and numbers: simple solids from a parts list, and generated
 * globes, rocks, star fields and beams. A ShapeMesh gathers vertices, faces, named parts and
 * material names, and Finish then moves the geometry into a Mesh with a child group for each named
 * part. AddShapeModels does this for a whole file, from adding the item to binding its materials,
 * while MakeGeneratedModel stops at the finished mesh and hands the material names to its caller.
 * A face stores its material as a position in the name list, so the references bound later must
 * follow that same order.
 */
#include "tools/gdt/model_content.h"

#include "core/gamedata.h"
#include "core/log.h"
#include "tools/gdt/source_lines.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr float Pi = 3.14159265358979f;

Vec3 AxisVector(int axis)
{
    return axis == 0 ? Vec3 { 1, 0, 0 } : axis == 1 ? Vec3 { 0, 1, 0 } : Vec3 { 0, 0, 1 };
}

// Two unit vectors across the axis, so that (a, b, axis) turns the right way.
void Across(int axis, Vec3 &a, Vec3 &b)
{
    // For axis y this gives a = z and b = x, and z cross x is y again. Box, Tube and Cone rely on
    // this handedness for the winding of their faces.
    a = AxisVector((axis + 1) % 3);
    b = AxisVector((axis + 2) % 3);
}

Vec3 Unit(Vec3 v)
{
    float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction, so it becomes straight up instead of dividing by zero.
    return n > 0 ? v * (1.0f / n) : Vec3 { 0, 1, 0 };
}

// The same small random numbers on every machine, in 0..1.
struct Dice {
    std::uint32_t state;
    explicit Dice(std::uint32_t seed)
        : state(seed * 2654435761u + 12345u)
    {
    }
    // The state wraps at 32 bits by design. Its upper 24 bits fit a float exactly, so the result
    // can be 0 but never reaches 1. Each call moves the sequence on, so an added or reordered call
    // changes everything drawn after it from the same seed.
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// A smooth bumpiness over the directions: a few waves of random direction, so
// that a ball's seam vertices (the same direction) get the same radius.
float Bumps(Vec3 n, std::uint32_t seed)
{
    // The dice start afresh from the seed in each call, so all directions of one ball are measured
    // against the same six waves.
    Dice dice { seed };
    float sum = 0;
    for (int k = 0; k < 6; k++) {
        // Braces evaluate their elements from left to right, so x, y and z take the numbers in a
        // fixed order. Function arguments would not promise that.
        Vec3 d = Unit({ dice.Next() - 0.5f, dice.Next() - 0.5f, dice.Next() - 0.5f });
        float f = 2.0f + 3.0f * dice.Next();
        float phase = 2 * Pi * dice.Next();
        sum += std::sin(f * (n.x * d.x + n.y * d.y + n.z * d.z) + phase) / float(k + 1);
    }
    // The waves have weights 1, 1/2, 1/3 and so on to 1/6, which add up to 2.45, so dividing by
    // that keeps the sum within the range.
    return sum / 2.45f; // about -1..1
}

// Reads the three words from w[at] on without testing the length, so the caller must have checked
// the word count first, as AddShape does against its table of forms.
bool ReadVec(const Source &src, const std::vector<std::string> &w, std::size_t at, Vec3 &out)
{
    return Real(src, w[at], out.x) && Real(src, w[at + 1], out.y) && Real(src, w[at + 2], out.z);
}

bool ReadAxis(const Source &src, const std::string &word, int &axis)
{
    axis = word == "x" ? 0 : word == "y" ? 1 : word == "z" ? 2 : -1;
    return axis >= 0 || src.Error("an axis is x, y or z", word);
}

// One line of a model's parts list: PART SHAPE numbers... [MATERIAL].
bool AddShape(const Source &src, const std::vector<std::string> &w, ShapeMesh &shape)
{
    struct Form {
        const char *name;
        std::size_t words; // with the part's name and the shape's
        const char *usage;
    };
    static const Form forms[] = {
        { "box", 9, "PART box X Y Z SX SY SZ MATERIAL" },
        { "ball", 7, "PART ball X Y Z R MATERIAL" },
        { "tube", 9, "PART tube X Y Z R LENGTH x|y|z MATERIAL" },
        { "cone", 9, "PART cone X Y Z R LENGTH x|y|z MATERIAL" },
        { "point", 5, "PART point X Y Z" },
    };
    const Form *form = nullptr;
    for (const Form &f : forms) {
        if (w.size() >= 2 && w[1] == f.name) {
            form = &f;
        }
    }
    if (!form) {
        return src.Error("unknown shape", w.size() >= 2 ? w[1] : w[0]);
    }
    if (w.size() != form->words) {
        return src.Error("expected", form->usage);
    }
    // "name#tail" is a group of its own named "name".
    std::string group = w[0].substr(0, w[0].find('#'));
    if (group.empty() || group.size() > std::size_t(Group::MaxName)) {
        return src.Error("a group name has 1 to 31 characters", w[0]);
    }
    int part = shape.PartIndex(w[0], group);
    Vec3 c;
    if (!ReadVec(src, w, 2, c)) {
        return false;
    }
    if (w[1] == "point") {
        shape.Point(part, c);
        return true;
    }
    // The forms that get this far all end with their material. A point has left already, because
    // it carries no material word and takes the marker material instead.
    int slot = shape.Slot(w.back());
    float r = 0, length = 0;
    int axis = 0;
    if (w[1] == "box") {
        Vec3 size;
        if (!ReadVec(src, w, 5, size)) {
            return false;
        }
        shape.Box(part, slot, c, size);
    } else if (w[1] == "ball") {
        if (!Real(src, w[5], r)) {
            return false;
        }
        shape.Ball(part, slot, c, r, 12, 8);
    } else {
        if (!Real(src, w[5], r) || !Real(src, w[6], length) || !ReadAxis(src, w[7], axis)) {
            return false;
        }
        if (w[1] == "tube") {
            shape.Tube(part, slot, c, r, length, axis);
        } else {
            shape.Cone(part, slot, c, r, length, axis);
        }
    }
    return true;
}

// Replaces whole words FROM by TO, for a model made like another.
std::vector<std::string> Swapped(
    std::vector<std::string> words, const std::vector<std::pair<std::string, std::string>> &swaps)
{
    for (std::string &w : words) {
        // The first matching swap wins and the word is not looked at again, so the swaps
        // steel=gold gold=steel exchange the two. Every word of the line is compared, the part
        // name included.
        for (const auto &[from, to] : swaps) {
            if (w == from) {
                w = to;
                break;
            }
        }
    }
    return words;
}

} // namespace

// Row j runs from the top pole at 0 to the bottom pole at stacks, and column i goes round the y
// axis from x towards z. With 4 slices and 2 stacks, (0, 1) gives the x axis and (1, 1) the z
// axis. Column i = slices is the same direction as column 0.
Vec3 BallDirection(int i, int j, int slices, int stacks)
{
    float phi = Pi * float(j) / float(stacks);
    float theta = 2 * Pi * float(i) / float(slices);
    return { std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta) };
}

// Part 0 always exists and stands for the root group. Shapes added to it, such as a globe, get no
// child group.
ShapeMesh::ShapeMesh()
    : parts(1)
{
}

// A material met again gets its old slot back, so the list holds each name once and its order is
// that of first use.
int ShapeMesh::Slot(const std::string &material)
{
    auto it = std::find(materials.begin(), materials.end(), material);
    if (it != materials.end()) {
        return int(it - materials.begin());
    }
    materials.push_back(material);
    return int(materials.size()) - 1;
}

int ShapeMesh::PartIndex(const std::string &key, const std::string &name)
{
    // The search skips the root part, whose key is empty. Callers get an index and not a pointer,
    // since adding a part may move the others in memory.
    auto it
        = std::find_if(parts.begin() + 1, parts.end(), [&](const Part &p) { return p.key == key; });
    if (it != parts.end()) {
        return int(it - parts.begin());
    }
    parts.push_back({ key, name.empty() ? key : name, {}, {} });
    return int(parts.size()) - 1;
}

int ShapeMesh::AddVertex(const Vertex &v)
{
    vertices.push_back(v);
    return int(vertices.size()) - 1;
}

void ShapeMesh::AddTriangle(int part, int a, int b, int c, int slot)
{
    auto u16 = [](int i) { return static_cast<std::uint16_t>(i); };
    // The part records the triangle's index, so this must come before the push, while the size
    // still equals the index of the new one. Numbers are cut to 16 bits here without a test;
    // Finish refuses a mesh whose counts are too large for that.
    parts[std::size_t(part)].triangles.push_back(u16(int(triangles.size())));
    triangles.push_back({ u16(a), u16(b), u16(c), u16(slot) });
}

void ShapeMesh::AddQuad(int part, int a, int b, int c, int d, int slot)
{
    auto u16 = [](int i) { return static_cast<std::uint16_t>(i); };
    parts[std::size_t(part)].quads.push_back(u16(int(quads.size())));
    quads.push_back({ u16(a), u16(b), u16(c), u16(d), u16(slot) });
}

void ShapeMesh::Box(int part, int slot, Vec3 c, Vec3 size, std::uint32_t color)
{
    Vec3 h = size * 0.5f;
    for (int axis = 0; axis < 3; axis++) {
        // Each face has four vertices of its own, 24 for the box, because a corner shared by three
        // faces would need three normals.
        Vec3 a, b;
        Across(axis, a, b);
        for (int sign = -1; sign <= 1; sign += 2) {
            Vec3 n = AxisVector(axis) * float(sign);
            Vec3 da { a.x * h.x, a.y * h.y, a.z * h.z };
            Vec3 db { b.x * h.x, b.y * h.y, b.z * h.z };
            Vec3 centre = c + Vec3 { n.x * h.x, n.y * h.y, n.z * h.z };
            // Corners counter-clockwise seen from outside for sign +1.
            Vec3 corner[4]
                = { centre - da - db, centre + da - db, centre + da + db, centre - da + db };
            static const float uv[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
            int first = int(vertices.size());
            for (int k = 0; k < 4; k++) {
                Vertex v;
                v.position = corner[k];
                v.normal = n;
                v.color = color;
                v.u = uv[k][0];
                v.v = uv[k][1];
                AddVertex(v);
            }
            // The corners are laid out the same way for both signs, so seen from outside they run
            // clockwise on the negative face. Reversing them there keeps every face outward.
            if (sign > 0) {
                AddQuad(part, first, first + 1, first + 2, first + 3, slot);
            } else {
                AddQuad(part, first + 3, first + 2, first + 1, first, slot);
            }
        }
    }
}

void ShapeMesh::Ball(int part, int slot, Vec3 c, float radius, int slices, int stacks, float bump,
    std::uint32_t seed)
{
    // Each row repeats its first direction as a last column, so that u can run from 0 to 1 without
    // jumping back at the seam. With 12 slices and 8 stacks that makes 13 * 9 = 117 vertices.
    int columns = slices + 1;
    int first = int(vertices.size());
    for (int j = 0; j <= stacks; j++) {
        for (int i = 0; i <= slices; i++) {
            Vec3 n = BallDirection(i, j, slices, stacks);
            float r = radius * (1.0f + bump * Bumps(n, seed));
            Vertex v;
            v.position = c + n * r;
            // The normal stays the plain direction from the centre, even where the bumps change
            // the radius.
            v.normal = n;
            v.u = float(i) / float(slices);
            v.v = float(j) / float(stacks);
            AddVertex(v);
        }
    }
    for (int j = 0; j < stacks; j++) {
        for (int i = 0; i < slices; i++) {
            // a is the vertex in row j and b the one below it in row j + 1. Leaving out the flat
            // triangles at both poles, 12 slices and 8 stacks give 12 * 14 = 168 triangles.
            int a = first + j * columns + i;
            int b = a + columns;
            // The first and last rows meet at a pole: one triangle each.
            if (j > 0) {
                AddTriangle(part, a, a + 1, b, slot);
            }
            if (j < stacks - 1) {
                AddTriangle(part, a + 1, b + 1, b, slot);
            }
        }
    }
}

void ShapeMesh::Tube(int part, int slot, Vec3 c, float radius, float length, int axis, int sides)
{
    Vec3 a, b;
    Across(axis, a, b);
    Vec3 half = AxisVector(axis) * (length * 0.5f);
    int first = int(vertices.size());
    for (int i = 0; i <= sides; i++) {
        float t = 2 * Pi * float(i) / float(sides);
        Vec3 n = a * std::cos(t) + b * std::sin(t);
        for (int end = 0; end < 2; end++) {
            Vertex v;
            v.position = c + n * radius + (end ? half : half * -1.0f);
            v.normal = n;
            v.u = float(i) / float(sides);
            v.v = float(end);
            AddVertex(v);
        }
    }
    for (int i = 0; i < sides; i++) {
        // Each step round the wall added two vertices, first at the -half end and then at the
        // +half end, so k and k + 1 form one edge and k + 2 and k + 3 the next.
        int k = first + 2 * i;
        AddQuad(part, k, k + 2, k + 3, k + 1, slot);
    }
    // The two caps, as fans round their centres.
    for (int end = 0; end < 2; end++) {
        Vec3 n = AxisVector(axis) * (end ? 1.0f : -1.0f);
        // The caps cannot share the wall's vertices: their normals point along the axis, the
        // wall's away from it. They have no texture seam either, so the ring is not closed by a
        // repeated vertex.
        Vertex centre;
        centre.position = c + (end ? half : half * -1.0f);
        centre.normal = n;
        int mid = AddVertex(centre);
        int ring = int(vertices.size());
        for (int i = 0; i < sides; i++) {
            float t = 2 * Pi * float(i) / float(sides);
            Vertex v = centre;
            v.position = centre.position + (a * std::cos(t) + b * std::sin(t)) * radius;
            AddVertex(v);
        }
        for (int i = 0; i < sides; i++) {
            // The last side wraps to the start of the ring: with 12 sides, i = 11 joins vertex 11
            // to vertex 0. The two ends look in opposite directions, so their fans turn opposite
            // ways.
            int p = ring + i, q = ring + (i + 1) % sides;
            if (end) {
                AddTriangle(part, mid, p, q, slot);
            } else {
                AddTriangle(part, mid, q, p, slot);
            }
        }
    }
}

void ShapeMesh::Cone(int part, int slot, Vec3 c, float radius, float length, int axis, int sides)
{
    Vec3 a, b;
    Across(axis, a, b);
    Vec3 half = AxisVector(axis) * (length * 0.5f);
    Vec3 apex = c + half, base = c - half;
    // Adding this much of the axis to the outward direction makes the normal square to the slope.
    // For radius 1 and length 2 the lean is 0.5: the slope goes 1 inwards and 2 along, and -1 * 1
    // + 2 * 0.5 = 0. A negative length keeps its sign, and one near zero is replaced so that the
    // division stays finite.
    float lean = radius / (std::fabs(length) > 1e-6f ? length : 1e-6f);
    for (int i = 0; i < sides; i++) {
        float t0 = 2 * Pi * float(i) / float(sides), t1 = 2 * Pi * float(i + 1) / float(sides);
        Vec3 r0 = a * std::cos(t0) + b * std::sin(t0), r1 = a * std::cos(t1) + b * std::sin(t1);
        // Each side has its own apex vertex, because the apex has no single normal; it takes the
        // direction halfway between the side's two edges. With the base triangle that makes six
        // vertices a side.
        Vertex p, q, top;
        p.position = base + r0 * radius;
        p.normal = Unit(r0 + AxisVector(axis) * lean);
        q.position = base + r1 * radius;
        q.normal = Unit(r1 + AxisVector(axis) * lean);
        top.position = apex;
        top.normal = Unit((r0 + r1) * 0.5f + AxisVector(axis) * lean);
        int ip = AddVertex(p), iq = AddVertex(q), it = AddVertex(top);
        Vertex bp = p, bq = q, bc;
        bp.normal = bq.normal = bc.normal = Unit(half * -1.0f);
        bc.position = base;
        int jp = AddVertex(bp), jq = AddVertex(bq), jc = AddVertex(bc);
        // Seen from outside, every face goes the same way round (as the tube's).
        if (length >= 0) {
            AddTriangle(part, ip, iq, it, slot);
            AddTriangle(part, jc, jq, jp, slot);
        } else {
            AddTriangle(part, ip, it, iq, slot);
            AddTriangle(part, jc, jp, jq, slot);
        }
    }
}

void ShapeMesh::Point(int part, Vec3 p)
{
    const float s = 0.1f;
    // The marker takes a slot like any other material, so a model with a point also needs that
    // material in the archive when BindMaterials runs.
    int slot = Slot(MarkerMaterial);
    // Corners of a regular tetrahedron around p, so that its box is centred there.
    const Vec3 corner[4] = { { s, s, s }, { s, -s, -s }, { -s, s, -s }, { -s, -s, s } };
    int first = int(vertices.size());
    for (const Vec3 &k : corner) {
        Vertex v;
        v.position = p + k;
        v.normal = Unit(k);
        AddVertex(v);
    }
    AddTriangle(part, first, first + 1, first + 2, slot);
    AddTriangle(part, first, first + 3, first + 1, slot);
    AddTriangle(part, first, first + 2, first + 3, slot);
    AddTriangle(part, first + 1, first + 3, first + 2, slot);
}

bool ShapeMesh::Finish(Mesh &out, std::uint32_t renderFlags, std::string &error)
{
    // Tested before anything is moved, so a refused mesh leaves out untouched. It also ensures
    // that no index was cut short when it was narrowed to 16 bits.
    if (vertices.size() > 65535 || triangles.size() > 65535 || quads.size() > 65535) {
        error = "more than 65535 vertices, triangles or quads";
        return false;
    }
    // At least one material slot is asked for, even when a model without shapes has used none.
    out.Create(int(vertices.size()), int(std::max<std::size_t>(materials.size(), 1)), 0, 0, false);
    // The geometry is moved out, so the ShapeMesh cannot be finished twice. The material names
    // stay behind, and callers read them afterwards to bind them.
    out.vertices = std::move(vertices);
    out.triangles = std::move(triangles);
    out.quads = std::move(quads);
    out.renderFlags = renderFlags;
    auto fill = [](Group *g, const Part &p) {
        g->triangleIndices = p.triangles;
        g->quadIndices = p.quads;
    };
    fill(out.root, parts[0]);
    for (std::size_t k = 1; k < parts.size(); k++) {
        fill(out.root->AddChild(parts[k].name.c_str()), parts[k]);
    }
    out.ComputeBounds();
    // The pivots are copied once the bounds have been computed over the filled groups. For a point
    // this puts the pivot at the given position, since its tetrahedron reaches 0.1 to both sides
    // on every axis.
    for (Group *g = out.root->firstChild; g; g = g->nextSibling) {
        g->pivot = g->centre;
    }
    return true;
}

DataNode *NewItem(GameData &data, const Source &src, int section, int type, const std::string &name)
{
    if (!ItemName(src, name)) {
        return nullptr;
    }
    DataNode *s = data.FindSection(section);
    DataNode *n = s ? s->AddChild(type, name.c_str()) : nullptr;
    // An item without a payload is refused as well, because the callers fill that payload next.
    if (!n || !n->GetPayload()) {
        src.Error("cannot add the item (a repeated name?)", name);
        return nullptr;
    }
    return n;
}

bool BindMaterials(
    GameData &data, const Source &src, DataNode *model, const std::vector<std::string> &materials)
{
    DataNode *section = data.FindSection(NodeType::MaterialSection);
    for (const std::string &name : materials) {
        // The name must already be in the material section, so materials have to be added before
        // the models that use them. The references are added in slot order.
        if (!section || !section->FindChild(name.c_str())) {
            return src.Error("no material of this name above", name);
        }
        // A reference is a child named after its material; the same material in two
        // slots would need two children of one name, which the tree refuses.
        if (!model->AddChild(NodeType::MaterialRef, name.c_str())) {
            return src.Error("a material used in two slots", name);
        }
    }
    return true;
}

// The shape's word is w[2] and its numbers start at w[3], so the caller must pass at least three
// words. Each branch checks its own exact count before reading further.
bool MakeGeneratedModel(const Source &src, const std::vector<std::string> &w, Mesh &out,
    std::vector<std::string> &materials)
{
    const std::string &shape = w[2];
    ShapeMesh mesh;
    std::uint32_t flags = RenderFlag::Normals | RenderFlag::Texture1;
    int count = 0, seed = 0, slices = 0, stacks = 0;
    float radius = 0;
    if (shape == "globe") {
        if (w.size() != 7) {
            return src.Error("expected", "globe RADIUS SLICES STACKS MATERIAL");
        }
        // One stack would give no triangles at all, since both rows would be poles. At the upper
        // limits the ball has 181 * 181 = 32761 vertices and 2 * 180 * 179 = 64440 triangles,
        // which Finish still accepts.
        if (!Real(src, w[3], radius) || !Integer(src, w[4], 3, 180, slices)
            || !Integer(src, w[5], 2, 180, stacks)) {
            return false;
        }
        mesh.Ball(0, mesh.Slot(w[6]), { 0, 0, 0 }, radius, slices, stacks);
    } else if (shape == "rock") {
        if (w.size() != 6) {
            return src.Error("expected", "rock RADIUS SEED MATERIAL");
        }
        if (!Real(src, w[3], radius) || !Integer(src, w[4], 0, 1 << 30, seed)) {
            return false;
        }
        // The bump of 0.22 lets the surface move by up to 22 percent: a rock of radius 10 stays
        // between about 7.8 and 12.2.
        mesh.Ball(0, mesh.Slot(w[5]), { 0, 0, 0 }, radius, 14, 9, 0.22f, std::uint32_t(seed));
    } else if (shape == "stars") {
        if (w.size() != 7) {
            return src.Error("expected", "stars COUNT RADIUS SEED MATERIAL");
        }
        // Every star takes three vertices of its own, so the limit of 20000 makes 60000, still
        // below what Finish allows.
        if (!Integer(src, w[3], 1, 20000, count) || !Real(src, w[4], radius)
            || !Integer(src, w[5], 0, 1 << 30, seed)) {
            return false;
        }
        int slot = mesh.Slot(w[6]);
        Dice dice { std::uint32_t(seed) };
        for (int k = 0; k < count; k++) {
            Vec3 n = Unit({ dice.Next() - 0.5f, dice.Next() - 0.5f, dice.Next() - 0.5f });
            // Two unit vectors across n: a star faces the centre, where the viewer is.
            Vec3 a = { -n.z, 0.3f, n.x };
            // The first guess leans along n by 0.3 * n.y. Taking that share away leaves a across
            // n, and b is then the cross product of n and a.
            float along = a.x * n.x + a.y * n.y + a.z * n.z;
            a = Unit(a - n * along);
            Vec3 b { n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x };
            float size = radius * (0.0015f + 0.002f * dice.Next());
            // Mostly white stars, some bluish, some yellowish, of varied brightness.
            float light = 0.45f + 0.55f * dice.Next();
            float tint = dice.Next();
            auto part = [&](float base) {
                return std::uint32_t(std::clamp(base * light, 0.0f, 1.0f) * 255.0f);
            };
            // The tint picks the colour: below 0.2 red is lowered, above 0.85 green and blue are,
            // and between them the star stays white. With light 0.5 and tint 0.9 the parts are red
            // 127, green 114 and blue 89.
            std::uint32_t color = 0xFF000000 | part(tint < 0.2f ? 0.75f : 1.0f) << 16
                | part(tint > 0.85f ? 0.9f : 1.0f) << 8 | part(tint > 0.85f ? 0.7f : 1.0f);
            int first = int(mesh.vertices.size());
            for (int corner = 0; corner < 3; corner++) {
                float t = 2 * Pi * float(corner) / 3.0f;
                Vertex v;
                v.position = n * radius + (a * std::cos(t) + b * std::sin(t)) * size;
                v.normal = n * -1.0f;
                v.color = color;
                mesh.AddVertex(v);
            }
            // The corners run counter-clockwise seen from outside the sphere, so two are exchanged
            // to turn the front towards the centre.
            mesh.AddTriangle(0, first, first + 2, first + 1, slot);
        }
        flags = RenderFlag::VertexColors;
    } else if (shape == "beam") {
        if (w.size() != 5) {
            return src.Error("expected", "beam FRAMES MATERIAL");
        }
        if (!Integer(src, w[3], 1, 99, count)) {
            return false;
        }
        int slot = mesh.Slot(w[4]);
        // Frame k: a strip from z 0 to 1 in the x-z plane, bright along its middle and
        // clear at its edges, whose width and ripple change from frame to frame.
        for (int k = 0; k < count; k++) {
            char name[16];
            std::snprintf(name, sizeof name, "anim%02d", k);
            // Each frame is a part of its own, so Finish gives it a separate top-level group.
            int part = mesh.PartIndex(name);
            const int steps = 8;
            // The phase goes once round over all frames, so the last leads back into the first: 4
            // frames start at 0, a quarter, a half and three quarters of a turn.
            float phase = 2 * Pi * float(k) / float(count);
            int first = int(mesh.vertices.size());
            for (int i = 0; i <= steps; i++) {
                float z = float(i) / float(steps);
                // The half width swings between 0.015 and 0.045 along the strip.
                float width = 0.03f + 0.015f * std::sin(phase + 9.0f * z);
                // The top byte is the opacity: the middle line is solid up to the last row, where
                // it drops to about a quarter so that the beam fades at its far end.
                std::uint32_t core = (i == steps ? 0x40u : 0xFFu) << 24 | 0xE0F8FF;
                for (int side = -1; side <= 1; side++) {
                    Vertex v;
                    v.position = { float(side) * width, 0, z };
                    v.color = side == 0 ? core : 0x0060C0FFu;
                    mesh.AddVertex(v);
                }
            }
            for (int i = 0; i < steps; i++) {
                // A row holds three vertices, edge, middle and edge, so row + 3 starts the next
                // one. The two quads share the middle line, which lets the colour fade out to both
                // sides.
                int row = first + 3 * i;
                mesh.AddQuad(part, row, row + 1, row + 4, row + 3, slot);
                mesh.AddQuad(part, row + 1, row + 2, row + 5, row + 4, slot);
            }
        }
        flags = RenderFlag::VertexColors;
    } else {
        return src.Error("unknown model source", shape);
    }
    std::string error;
    if (!mesh.Finish(out, flags, error)) {
        return src.Error(error);
    }
    materials = mesh.materials;
    return true;
}

bool AddShapeModels(GameData &data, const std::string &path)
{
    Source src { path };
    // The lines of every model read so far, for models made like another.
    std::map<std::string, std::vector<std::vector<std::string>>> known;
    std::string name;
    // The parts of the model being read, with their line numbers.
    std::vector<std::pair<int, std::vector<std::string>>> lines;
    int count = 0;
    // Builds the model that name holds at the moment of the call. An empty numbers list means the
    // parts were copied from another model and have no lines of their own here.
    auto finish
        = [&](const std::vector<std::vector<std::string>> &body, const std::vector<int> &numbers) {
              DataNode *node = NewItem(data, src, NodeType::ModelSection, NodeType::Model, name);
              Mesh *mesh = node ? node->Object<Mesh>() : nullptr;
              if (!mesh) {
                  return false;
              }
              ShapeMesh shape;
              for (std::size_t k = 0; k < body.size(); k++) {
                  // The parts are built only when the model is complete, so an error must carry
                  // the line the part was read from. For a copied model it carries the line of the
                  // model statement.
                  Source at { src.path, numbers.empty() ? src.line : numbers[k] };
                  if (!AddShape(at, body[k], shape)) {
                      return false;
                  }
              }
              std::string error;
              if (!shape.Finish(*mesh, RenderFlag::Normals | RenderFlag::Texture1, error)) {
                  return src.Error(error, name);
              }
              // The body is kept with its swaps already applied, so a model can be like one that
              // was itself made like another. It has to be stored before name is cleared; the
              // empty name then tells the reader that no model is open.
              known[name] = body;
              count++;
              name.clear();
              return BindMaterials(data, src, node, shape.materials);
          };
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::vector<std::string> w = Words(s);
        if (w[0] == "model") {
            if (!name.empty()) {
                return src.Error("the model above has no end", name);
            }
            if (w.size() < 2) {
                return src.Error("expected", "model NAME [like OTHER [FROM=TO ...]]");
            }
            name = w[1];
            lines.clear();
            if (w.size() == 2) {
                return true;
            }
            // model NAME like OTHER FROM=TO ...: the other's parts, materials swapped.
            auto other = w.size() >= 4 && w[2] == "like" ? known.find(w[3]) : known.end();
            if (other == known.end()) {
                return src.Error(
                    "expected a model made above after like", w.size() > 3 ? w[3] : "");
            }
            std::vector<std::pair<std::string, std::string>> swaps;
            for (std::size_t k = 4; k < w.size(); k++) {
                // The first '=' divides the word, and both sides must have text: "steel=gold"
                // passes, "=gold" and "steel=" do not.
                std::size_t eq = w[k].find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == w[k].size()) {
                    return src.Error("a swap is FROM=TO", w[k]);
                }
                swaps.emplace_back(w[k].substr(0, eq), w[k].substr(eq + 1));
            }
            std::vector<std::vector<std::string>> body;
            for (const auto &line : other->second) {
                body.push_back(Swapped(line, swaps));
            }
            return finish(body, {});
        }
        if (name.empty()) {
            return src.Error("a part outside a model", w[0]);
        }
        // Only a lone "end" closes the model; with more words after it, the line is a part named
        // "end".
        if (w[0] == "end" && w.size() == 1) {
            std::vector<std::vector<std::string>> body;
            std::vector<int> numbers;
            for (auto &[number, words] : lines) {
                numbers.push_back(number);
                body.push_back(std::move(words));
            }
            return finish(body, numbers);
        }
        // The line is stored unread, so a wrong shape or number is reported only when the model's
        // end is reached.
        lines.emplace_back(src.line, w);
        return true;
    });
    if (!read) {
        return false;
    }
    // A model still open at the end of the file was never built, so it is an error and not
    // silently dropped.
    if (!name.empty()) {
        return src.Error("the last model has no end", name);
    }
    Log::Printf("gdtbuild: %d models from %s\n", count, path.c_str());
    return true;
}
