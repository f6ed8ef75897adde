// Materials, meshes with their group trees and fonts: helpers, records
// (with hostile ones) and the archive hooks that bind them together.
#include "core/gamedata.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/records.h"
#include "tests/display/records_fixture.h"

namespace {

// Create takes the numbers of vertices, material slots, triangles and quads, then whether the root
// group lists every face.
TEST(MeshHelpers, CreateIndexesEverythingWithOneSlot)
{
    Mesh m;
    ASSERT_TRUE(m.Create(4, 0, 2, 0, true));
    // No slot was asked for, yet there is one: faces start with slot 0, which has to exist. It
    // stays null until a material is set.
    EXPECT_EQ(m.MaterialCount(), 1);
    EXPECT_EQ(m.materials[0], nullptr);
    EXPECT_EQ(m.root->triangleIndices, (std::vector<std::uint16_t> { 0, 1 }));
    EXPECT_STREQ(m.root->name, "root");
    EXPECT_EQ(m.vertices[3].normal, Vec3::UnitY);
    EXPECT_EQ(m.vertices[3].color, 0xFFFFFFFFu);
}

TEST(MeshHelpers, AlwaysKeepsNormalsOrColours)
{
    Mesh m;
    m.SetNormals(false);
    // Bit 0x1 stands for normals and 0x2 for vertex colours. Switching off the one that is left
    // switches the other on, so 0x102 results; from 0x103, with both on, the colours are just
    // cleared. The 0x100 bit is untouched.
    EXPECT_EQ(m.renderFlags, 0x102u);
    m.renderFlags = 0x103;
    m.SetVertexColors(false);
    EXPECT_EQ(m.renderFlags, 0x101u);
}

TEST(MeshHelpers, WireFlagComesFromTheNamePrefix)
{
    Group root(nullptr, "root");
    EXPECT_TRUE(root.AddChild("WireFrame")->wire);
    // The name has to begin with "wire", in any mix of capitals; further inside it does not count.
    EXPECT_FALSE(root.AddChild("awire")->wire);
    EXPECT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.FindChild("WIREFRAME"), root.Child(0));
    // Deleting a child also takes it out of its parent's list, so the next sibling moves up to
    // index 0.
    delete root.Child(0);
    EXPECT_EQ(root.ChildCount(), 1);
    EXPECT_STREQ(root.Child(0)->name, "awire");
}

TEST(MeshHelpers, EmptyGroupNeverWidensTheMesh)
{
    Mesh m;
    m.Create(3, 1, 1, 0, true);
    m.SetPosition(0, { 1, 0, 0 });
    m.SetPosition(1, { 0, 2, 0 });
    m.SetPosition(2, { 0, 0, -3 });
    m.SetTriangle(0, 0, 1, 2);
    Group *empty = m.root->AddChild("empty");
    m.ComputeBounds();
    EXPECT_EQ(empty->centre, Vec3::Zero);
    EXPECT_EQ(empty->radius, 0.0f);
    EXPECT_EQ(m.minimum, (Vec3 { 0, 0, -3 }));
    EXPECT_EQ(m.maximum, (Vec3 { 1, 2, 0 }));
    // The radius is measured from the origin to the farthest vertex, (0, 0, -3), and not from the
    // middle of the box, which would give about 1.87.
    EXPECT_EQ(m.radius, 3.0f);
    EXPECT_EQ(MeshBoundingRadius(m), 3.0f);
}

TEST(MeshHelpers, SecondBitmapSkipsEmptySlots)
{
    Mesh m;
    m.Create(1, 2, 0, 0, false);
    Material mat;
    // Slot 0 stays null, so the call below has to step over it to reach this material. The mesh
    // just points at mat, which lives on the stack.
    m.SetMaterial(1, &mat);
    m.SetUV(0, 0.5f, 0.25f);
    Bitmap detail;
    detail.Create(PixelFormat::L8, 2, 2);
    m.SetSecondBitmap(detail, 4);
    EXPECT_EQ(mat.secondTexture.width, 2);
    // The second set of coordinates is the first times the repeat count 4: 0.5 becomes 2 and 0.25
    // becomes 1.
    EXPECT_EQ(m.vertices[0].u2, 2.0f);
    EXPECT_EQ(m.vertices[0].v2, 1.0f);
    EXPECT_TRUE(m.renderFlags & RenderFlag::Texture2);
}

using ModelRecords = RecordFiles;

TEST_F(ModelRecords, MaterialRoundTripAndOldForm)
{
    Material m;
    m.SetName("Glass");
    m.diffuse = { 0.5f, 0.5f, 1, 0.5f };
    m.power = 12;
    m.lit = 0;
    m.drawOrder = -1;
    m.texture.Create(PixelFormat::A4R4G4B4, 2, 2);
    std::vector<std::uint8_t> bytes = BytesOf(m);
    Material r;
    ASSERT_TRUE(ReadBytes(r, bytes));
    EXPECT_STREQ(r.name, "Glass");
    EXPECT_EQ(r.diffuse, m.diffuse);
    EXPECT_EQ(r.power, 12.0f);
    EXPECT_EQ(r.lit, 0);
    EXPECT_EQ(r.drawOrder, -1);
    EXPECT_EQ(r.texture.format, PixelFormat::A4R4G4B4);
    EXPECT_TRUE(r.IsTranslucent());

    // MTL1: no unlit word, no draw order; lit and order 0.
    Bytes old;
    old.U32(Material::Magic1).Str("Old");
    // The 17 floats are four colours of four and then the power. All are 1, alpha too, so the
    // material must not count as translucent.
    for (int i = 0; i < 17; i++) {
        old.F32(1);
    }
    old.Raw(BytesOf(Bitmap()));
    Material o;
    // Set to the opposite of what is expected, so that the 1 below has to come from the reader and
    // not from a default.
    o.lit = 0;
    ASSERT_TRUE(ReadBytes(o, old.b));
    EXPECT_EQ(o.lit, 1);
    EXPECT_EQ(o.drawOrder, 0);
    EXPECT_FALSE(o.IsTranslucent());
}

TEST_F(ModelRecords, MaterialUnlitAndNegativeOrder)
{
    Bytes b;
    // The word after the name says "unlit", the reverse of the lit field: 1 in the record becomes
    // lit 0.
    b.U32(Material::Magic2).Str("M").U16(1);
    for (int i = 0; i < 17; i++) {
        b.F32(1);
    }
    // The draw order is a signed 16-bit number, so 0xFFFF must come back as -1 and not as 65535.
    b.U16(0xFFFF).Raw(BytesOf(Bitmap()));
    Material m;
    ASSERT_TRUE(ReadBytes(m, b.b));
    EXPECT_EQ(m.lit, 0);
    EXPECT_EQ(m.drawOrder, -1);
}

TEST_F(ModelRecords, LongNameIsCutWithoutShiftingFields)
{
    Bytes b;
    // The reader keeps 30 of the 40 letters but still has to step over the other ten. If it
    // stopped at 30, the letters left would be read as colours, and the power and draw order below
    // would be wrong.
    b.U32(Material::Magic2).Str(std::string(40, 'n')).U16(0);
    for (int i = 0; i < 16; i++) {
        b.F32(0.25f);
    }
    b.F32(7).U16(3).Raw(BytesOf(Bitmap()));
    Material m;
    ASSERT_TRUE(ReadBytes(m, b.b));
    EXPECT_EQ(std::string(m.name), std::string(30, 'n'));
    EXPECT_EQ(m.power, 7.0f);
    EXPECT_EQ(m.drawOrder, 3);
}

// A two-triangle, one-quad mesh with a named part.
void MakeShip(Mesh &m)
{
    // Five vertices, two slots, two triangles, one quad. The false leaves the root's lists empty,
    // because the faces are shared out between the groups by hand below.
    m.Create(5, 2, 2, 1, false);
    for (int i = 0; i < 5; i++) {
        m.SetPosition(i, { float(i), float(i % 2), -float(i) });
        m.SetUV(i, 0.1f * float(i), 0.2f);
    }
    m.SetTriangle(0, 0, 1, 2);
    m.SetTriangle(1, 2, 3, 4);
    m.triangles[1].material = 1;
    m.SetQuad(0, 0, 1, 3, 4);
    m.root->AllocIndices(1, 0);
    m.root->SetTriangleIndex(0, 0);
    Group *wing = m.root->AddChild("wireWing");
    wing->pivot = { 1, 2, 3 };
    // AllocIndices takes the number of triangles, then of quads. The wing gets triangle 1 and quad
    // 0; the root keeps triangle 0.
    wing->AllocIndices(1, 1);
    wing->SetTriangleIndex(0, 1);
    wing->SetQuadIndex(0, 0);
    wing->AddChild("tip");
    m.root->AddChild("dock1");
    // This comes last because the bounds of a group are worked out from the faces and vertices it
    // refers to.
    m.ComputeBounds();
}

TEST_F(ModelRecords, MeshRoundTripKeepsTheTree)
{
    Mesh m;
    MakeShip(m);
    std::vector<std::uint8_t> bytes = BytesOf(m);
    Mesh r;
    ASSERT_TRUE(ReadBytes(r, bytes));
    EXPECT_EQ(r.VertexCount(), 5);
    EXPECT_EQ(r.MaterialCount(), 2);
    EXPECT_EQ(r.vertices[3].position, m.vertices[3].position);
    EXPECT_EQ(r.triangles[1].material, 1);
    EXPECT_EQ(r.quads[0].d, 4);
    // The search ignores case and goes down the tree; "tip" inside the wing shows that deeper
    // levels survive too.
    Group *wing = r.FindGroup("WIREWING");
    ASSERT_NE(wing, nullptr);
    EXPECT_TRUE(wing->wire);
    EXPECT_EQ(wing->pivot, (Vec3 { 1, 2, 3 }));
    EXPECT_EQ(wing->quadIndices, (std::vector<std::uint16_t> { 0 }));
    EXPECT_NE(wing->FindChild("tip"), nullptr);
    EXPECT_NE(r.FindGroup("dock1"), nullptr);
    EXPECT_EQ(r.radius, m.radius);
    // Writing the read mesh again has to give the same bytes, which also covers the stored fields
    // that are not compared above.
    EXPECT_EQ(BytesOf(r), bytes);
}

// An MDL1 record by hand: 3 vertices, one triangle, one quad, then flags.
Bytes MeshHead(std::uint16_t tri0, std::uint16_t quadSlot, std::uint16_t flags)
{
    Bytes b;
    // A vertex takes 48 bytes. In spite of its name tri0 is the triangle's third corner, where 2
    // is the highest valid index. In the closing flags, 1 announces a group tree and 2 announces
    // bounds.
    b.U32(Mesh::Magic).U32(0x101).U16(3).Zeros(48 * 3);
    b.U16(1).U16(0).U16(1).U16(tri0).U16(0);
    b.U16(1).U16(0).U16(1).U16(2).U16(0).U16(quadSlot);
    b.U16(1).U16(flags);
    return b;
}

Bytes Grp(const std::string &name, std::uint16_t tri, std::uint16_t children)
{
    Bytes b;
    b.U32(Group::Magic).Str(name).F32(0).F32(0).F32(0).U16(1).U16(tri).U16(0).U16(0);
    // The number of children closes the record; the children follow it as records of the same
    // form, so callers append them with Raw.
    b.U16(children);
    return b;
}

TEST_F(ModelRecords, MeshWithoutTreeListsEverything)
{
    Mesh m;
    ASSERT_TRUE(ReadBytes(m, MeshHead(2, 0, 0).b));
    EXPECT_EQ(m.root->triangleIndices, (std::vector<std::uint16_t> { 0 }));
    EXPECT_EQ(m.root->quadIndices, (std::vector<std::uint16_t> { 0 }));
}

TEST_F(ModelRecords, RefusesHostileMeshes)
{
    struct Case {
        const char *name;
        Bytes bytes;
    };
    Bytes deep = MeshHead(2, 0, 1);
    // Each group announces one child and the next record is that child, so this makes a chain and
    // not a row of siblings.
    for (int i = 0; i < Group::MaxDepth + 1; i++) {
        deep.Raw(Grp("g", 0, 1).b);
    }
    Bytes badChild = MeshHead(2, 0, 1);
    // The root announces two children. The first is good and the second starts with another magic,
    // so the failure comes when part of the tree has already been read.
    badChild.Raw(Grp("root", 0, 2).b).Raw(Grp("a", 0, 0).b).U32(0x47525032);
    // Most cases change one value of a good record to the first one out of range: corner 3 of
    // three vertices, slot 1 of one, triangle 1 of one.
    const Case cases[] = {
        { "wrong magic", Bytes().U32(0x4D444C32).Zeros(40) },
        { "vertex index out of range", MeshHead(3, 0, 0) },
        { "material slot out of range", MeshHead(2, 1, 0) },
        { "group index out of range", MeshHead(2, 0, 1).Raw(Grp("root", 1, 0).b) },
        { "damaged child group", badChild },
        { "nesting too deep", deep },
        { "cut in the vertices", Bytes().U32(Mesh::Magic).U32(0x101).U16(100).Zeros(48) },
        { "bounds cut short", MeshHead(2, 0, 2).Zeros(20) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        // The mesh already holds one vertex. A refused record must leave it as it was, so the
        // count is still 1 afterwards and not the 3 of the record.
        m.Create(1, 1, 0, 0, true);
        EXPECT_FALSE(ReadBytes(m, c.bytes.b));
        EXPECT_EQ(m.VertexCount(), 1);
    }
}

TEST_F(ModelRecords, FontRoundTripAndDamagedImage)
{
    Font f;
    f.glyphs['A'] = { 8, 12, 0, 0, 0.5f, 1 };
    f.Create(PixelFormat::L8, 16, 16);
    f.SetName("UILabel");
    std::vector<std::uint8_t> bytes = BytesOf(f);
    // A font adds 6148 bytes to its image: a 4-byte magic and 256 glyphs of six 4-byte floats,
    // 6144.
    ASSERT_EQ(bytes.size() - BytesOf(static_cast<const Bitmap &>(f)).size(), 6148u);
    Font r;
    ASSERT_TRUE(ReadBytes(r, bytes));
    EXPECT_EQ(r.GlyphOf('A').advance, 8.0f);
    EXPECT_EQ(r.GlyphOf('A').u1, 0.5f);
    EXPECT_EQ(r.GlyphOf('B').advance, 0.0f);
    EXPECT_EQ(r.width, 16);
    // A font whose image is damaged fails instead of loading without pixels.
    bytes.resize(bytes.size() - 10);
    Font d;
    EXPECT_FALSE(ReadBytes(d, bytes));
    // The cut is in the image, behind the glyph table. Still no glyph may arrive: a failed read
    // leaves the font unchanged.
    EXPECT_EQ(d.GlyphOf('A').advance, 0.0f);
}

// Registers the graphics factories for one test and then restores the former ones, since the
// registry is shared by the whole process.
class GraphicsArchive : public RecordFiles {
protected:
    void SetUp() override
    {
        RecordFiles::SetUp();
        for (int t : { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font }) {
            saved_.push_back(GameData::PayloadFactoryFor(t));
        }
        RegisterGraphicsPayloads();
    }
    void TearDown() override
    {
        int k = 0;
        for (int t : { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font }) {
            // saved_ has no types in it, so this loop must name them in the same order as SetUp.
            GameData::RegisterPayload(t, saved_[std::size_t(k++)]);
        }
        RecordFiles::TearDown();
    }
    std::vector<PayloadFactory> saved_;
};

TEST_F(GraphicsArchive, SharedMaterialIsBoundIntoEveryModel)
{
    {
        GameData data;
        DataNode *materials = data.FindSection(NodeType::MaterialSection);
        // The node makes its own payload through the registered factory, so Object gives null if
        // none is registered for the type.
        Material *steel = materials->AddChild(NodeType::Material, "Steel")->Object<Material>();
        ASSERT_NE(steel, nullptr);
        steel->SetName("Steel");
        steel->texture.Create(PixelFormat::R5G6B5, 4, 4);
        DataNode *models = data.FindSection(NodeType::ModelSection);
        for (const char *name : { "MainPod", "Shuttle" }) {
            DataNode *n = models->AddChild(NodeType::Model, name);
            MakeShip(*n->Object<Mesh>());
            // The reference holds just the name "Steel". Fetching a model later looks it up and
            // puts the material into the slot.
            n->AddChild(NodeType::MaterialRef, "Steel");
        }
        materials->FindChild("Steel")->AddChild(NodeType::SubItem, "SteelTexture");
        data.FindSection(NodeType::BitmapSection)
            ->AddChild(NodeType::Bitmap, "Loading")
            ->Object<Bitmap>()
            ->Create(PixelFormat::A8R8G8B8, 2, 2);
        data.FindSection(NodeType::FontSection)
            ->AddChild(NodeType::Font, "UILabel")
            ->Object<Font>()
            ->Create(PixelFormat::L8, 8, 8);
        ASSERT_TRUE(data.Write(PathOf("g.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("g.gdt").c_str()));
    Mesh *a = data.Get<Mesh>(NodeType::Model, "MainPod");
    Mesh *b = data.Get<Mesh>(NodeType::Model, "Shuttle");
    DataNode *steelNode = data.FindSection(NodeType::MaterialSection)->FindChild("Steel");
    Material *steel = steelNode->Object<Material>();
    ASSERT_NE(a, nullptr) << data.LastError();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(steel, nullptr);
    // One material object serves both slots of both models.
    EXPECT_EQ(a->materials[0], steel);
    EXPECT_EQ(b->materials[0], steel);
    EXPECT_EQ(steel->texture.format, PixelFormat::R5G6B5);
    // The sub-item has no bitmap of its own: its view is the texture inside the material, hence
    // the comparison of addresses.
    EXPECT_EQ(steelNode->FirstChild()->View(), &steel->texture);
    Bitmap *loading = data.Get<Bitmap>(NodeType::Bitmap, "Loading");
    ASSERT_NE(loading, nullptr);
    // The factory for bitmap nodes makes the derived SurfaceBitmap, while callers ask for a plain
    // Bitmap.
    EXPECT_NE(dynamic_cast<SurfaceBitmap *>(loading), nullptr);
    EXPECT_NE(data.Get<Font>(NodeType::Font, "UILabel"), nullptr);
}

} // namespace
