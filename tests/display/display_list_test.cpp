// Display lists on the null graphics backend: vertex numbering per material,
// draw order with opaque before translucent, hidden groups, splitting of
// materials too big for one 16-bit draw, the rebuild of hardware copies and
// vertex updates; held draws sent grouped by material, the translucent ones
// last and from the farthest.
#include "display/display_list.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace gfx = platform::gfx;

namespace {

class DisplayLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
    void SetUp() override
    {
        MathTables::Build();
        window = platform::window::Create("TetherixTest", "list test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        gfx::UseNullBackend(gfx::DefaultProfile());
        gfx::Faults().Reset();
        ASSERT_TRUE(display.Init(window, 0));
        opaque.SetName("Opaque");
        glass.SetName("Glass");
        glass.diffuse.a = 0.5f;
    }
    void TearDown() override
    {
        display.Shutdown();
        platform::window::Destroy(window);
    }
    static D3DListData *Data(Group *g) { return static_cast<D3DListData *>(g->displayList); }

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
    Material opaque, glass;
};

TEST_F(DisplayLists, EmptyMaterialSlotsFailTheBuild)
{
    Mesh m;
    m.Create(3, 1, 1, 0, true);
    m.SetTriangle(0, 0, 1, 2);
    EXPECT_FALSE(display.PrepareModel(m, false));
}

TEST_F(DisplayLists, SharedVertexIsStoredOnceAndOpaqueDrawsFirst)
{
    Mesh m;
    m.Create(5, 2, 2, 0, true);
    m.SetMaterial(0, &glass);
    m.SetMaterial(1, &opaque);
    m.SetTriangle(0, 0, 1, 2);
    m.SetTriangle(1, 2, 3, 4);
    m.triangles[1].material = 1;
    ASSERT_TRUE(display.PrepareModel(m, false));
    D3DListData *d = Data(m.root);
    ASSERT_NE(d, nullptr);
    // Vertex 2 serves both materials: five list vertices, not six.
    EXPECT_EQ(d->vertexCount, 5);
    ASSERT_EQ(d->groups.size(), 2u);
    // Both have draw order 0; the opaque one comes first whatever its slot.
    EXPECT_EQ(d->groups[0].materialSlot, opaque.displaySlot);
    EXPECT_EQ(d->groups[1].materialSlot, glass.displaySlot);
    // Preparing again links nothing a second time.
    ASSERT_TRUE(display.PrepareModel(m, false));
    EXPECT_EQ(display.MaterialSlot(opaque.displaySlot).References, 1);
}

TEST_F(DisplayLists, QuadBecomesTwoTriangles)
{
    Mesh m;
    m.Create(8, 1, 0, 1, true);
    m.SetMaterial(0, &opaque);
    m.SetQuad(0, 4, 5, 6, 7);
    ASSERT_TRUE(display.PrepareModel(m, false));
    // Mesh vertices 4..7 are list vertices 0..3: a, b, c, c, d, a.
    EXPECT_EQ(Data(m.root)->groups[0].indices, (std::vector<std::uint16_t> { 0, 1, 2, 2, 3, 0 }));
}

TEST_F(DisplayLists, HiddenGroupsAreNeitherBuiltNorDrawn)
{
    Mesh m;
    m.Create(3, 1, 1, 0, true);
    m.SetMaterial(0, &opaque);
    m.SetTriangle(0, 0, 1, 2);
    Group *shown = m.root->AddChild("shown");
    shown->AllocIndices(1, 0);
    Group *hidden = m.root->AddChild("hidden");
    hidden->AllocIndices(1, 0);
    hidden->hidden = 1;
    m.root->hidden = 1;
    ASSERT_TRUE(display.PrepareModel(m, false));
    EXPECT_EQ(m.root->displayList, nullptr);
    EXPECT_NE(shown->displayList, nullptr);
    EXPECT_EQ(hidden->displayList, nullptr);
    gfx::ClearCalls();
    display.DrawModel(m);
    EXPECT_EQ(gfx::CountCalls("Device.DrawIndexedPrimitiveVB"), 0);
    m.root->hidden = 0;
    display.DrawModel(m);
    EXPECT_EQ(gfx::CountCalls("Device.DrawIndexedPrimitiveVB"), 1);
}

TEST_F(DisplayLists, BigMaterialIsSplitIntoSixteenBitDraws)
{
    // 30,000 triangles of one material: 90,000 indices, more than one draw holds.
    Mesh m;
    const int triangles = 30000;
    m.Create(300, 1, triangles, 0, true);
    m.SetMaterial(0, &opaque);
    for (int i = 0; i < triangles; i++) {
        m.SetTriangle(i, i % 300, (i + 1) % 300, (i + 7) % 300);
    }
    ASSERT_TRUE(display.PrepareModel(m, true));
    D3DListData *d = Data(m.root);
    ASSERT_EQ(d->groups.size(), 2u);
    std::size_t total = 0;
    for (const IndexGroup &g : d->groups) {
        EXPECT_LE(g.indices.size(), 65535u);
        EXPECT_EQ(g.indices.size() % 3, 0u);
        for (std::uint16_t i : g.indices) {
            ASSERT_LT(i, g.vertexCount);
        }
        total += g.indices.size();
    }
    EXPECT_EQ(total, 3u * triangles);
}

TEST_F(DisplayLists, HardwareCopyIsRemadeAndUpdatesNeedASoftList)
{
    Mesh m;
    m.Create(3, 1, 1, 0, true);
    m.SetMaterial(0, &opaque);
    m.SetTriangle(0, 0, 1, 2);
    ASSERT_TRUE(display.PrepareModel(m, true));
    D3DListData *d = Data(m.root);
    ASSERT_NE(d->hardware, nullptr);
    EXPECT_FALSE(display.LockDisplayList(*m.root));
    gfx::ClearCalls();
    display.RestoreModel(m);
    EXPECT_EQ(gfx::CountCalls("CreateVertexBuffer"), 1);
    EXPECT_NE(d->hardware, nullptr);

    Mesh soft;
    soft.Create(3, 1, 1, 0, true);
    soft.SetMaterial(0, &opaque);
    soft.SetTriangle(0, 0, 1, 2);
    ASSERT_TRUE(display.PrepareModel(soft, false));
    ASSERT_TRUE(display.LockDisplayList(*soft.root));
    display.SetVertexPosition(1, { 7, 8, 9 });
    display.SetVertexColor(1, 0xFF00FF00); // no colour in this format: nothing
    display.UnlockDisplayList();
    void *mem = nullptr;
    ASSERT_EQ(Data(soft.root)->system->Lock(gfx::LockReadOnly, &mem, nullptr), gfx::Ok);
    const float *v = static_cast<const float *>(mem) + FloatsPerVertex(Data(soft.root)->fvf);
    EXPECT_EQ(v[0], 7.0f);
    EXPECT_EQ(v[2], 9.0f);
    Data(soft.root)->system->Unlock();
    display.FreeDisplayList(soft, soft.root);
    EXPECT_FALSE(soft.HasDisplayList());
}

// A mesh of two materials, a triangles of the first and b of the second
// (b 0: one material only), each triangle of its own three vertices.
void TwoMaterials(Mesh &m, Material &first, int a, Material *second, int b)
{
    m.Create(3 * (a + b), second ? 2 : 1, a + b, 0, true);
    m.SetMaterial(0, &first);
    if (second) {
        m.SetMaterial(1, second);
    }
    for (int t = 0; t < a + b; t++) {
        m.SetTriangle(t, 3 * t, 3 * t + 1, 3 * t + 2);
        m.triangles[std::size_t(t)].material = t < a ? 0 : 1;
    }
}

// The index counts of the list draws recorded, in order.
std::vector<int> DrawnIndexCounts()
{
    std::vector<int> counts;
    const std::string name = "Device.DrawIndexedPrimitiveVB";
    for (const std::string &c : gfx::Calls()) {
        if (c.compare(0, name.size(), name) == 0) {
            counts.push_back(std::stoi(c.substr(c.rfind(' ') + 1)));
        }
    }
    return counts;
}

TEST_F(DisplayLists, HeldDrawsGoOutByMaterialThenTranslucentFromTheFarthest)
{
    Material second;
    second.SetName("Second");
    Mesh a, b, nearGlass, farGlass;
    TwoMaterials(a, opaque, 1, &second, 2);
    TwoMaterials(b, opaque, 1, &second, 2);
    TwoMaterials(nearGlass, glass, 3, nullptr, 0);
    TwoMaterials(farGlass, glass, 4, nullptr, 0);
    for (Mesh *m : { &a, &b, &nearGlass, &farGlass }) {
        ASSERT_TRUE(display.PrepareModel(*m, false));
    }
    ASSERT_TRUE(display.BeginScene(true));
    const auto drawAt = [&](Mesh &m, float z) {
        display.World.Load(Matrix::IdentityMatrix);
        display.World.PushTranslate(Vec3 { 0, 0, z });
        display.DrawModel(m);
    };
    // Held, everything goes out at the end.
    gfx::ClearCalls();
    display.BeginSortedDraws();
    drawAt(nearGlass, 10);
    drawAt(a, 20);
    drawAt(farGlass, 40);
    drawAt(b, 30);
    EXPECT_TRUE(DrawnIndexCounts().empty());
    display.EndSortedDraws();
    // The material linked first has the lower slot: its draws lead.
    ASSERT_LT(opaque.displaySlot, second.displaySlot);
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<int> { 3, 3, 6, 6, 12, 9 }));
    EXPECT_EQ(gfx::CountCalls("SetMaterial"), 3); // each material bound once
    // Not held: in the order drawn.
    gfx::ClearCalls();
    drawAt(a, 20);
    drawAt(b, 30);
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<int> { 3, 6, 3, 6 }));
    // A new frame drops what an earlier one held and never sent.
    display.BeginSortedDraws();
    drawAt(a, 20);
    display.EndScene();
    ASSERT_TRUE(display.BeginScene(true));
    gfx::ClearCalls();
    display.EndSortedDraws();
    EXPECT_TRUE(DrawnIndexCounts().empty());
    // A list freed while held is not drawn.
    display.BeginSortedDraws();
    drawAt(a, 20);
    drawAt(nearGlass, 10);
    display.FreeDisplayList(nearGlass, nearGlass.root);
    display.EndSortedDraws();
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<int> { 3, 6 }));
    display.EndScene();
}

} // namespace
