// Drawing the effects and the sky on the null graphics backend: what reaches
// the device (vertex and index counts of the recorded draws) for particles,
// glows and beams in view, behind the camera, off the screen or too big; the
// particle buffers made again after a loss; the pointer drawn at the end of
// the frame; the octant split, the sun's and the flare's conditions.
#include "core/app.h"
#include "core/gamedata.h"
#include "display/display_list.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/lazer.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "display/pointer.h"
#include "display/records.h"
#include "display/sky.h"
#include "display_fixture.h"
#include "sky_fixture.h"
#include "tests/display/records_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gfx = platform::gfx;

namespace {

// The view of a camera at eye looking along forward.
Matrix ViewFrom(const Vec3 &eye, const Vec3 &forward)
{
    Matrix view = CameraAt(
        eye, forward, std::fabs(forward.y) > 0.99f ? Vec3 { 0, 0, 1 } : Vec3 { 0, 1, 0 });
    view.InvertRigid();
    return view;
}

class NullFx : public RecordFiles {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
    void SetUp() override
    {
        RecordFiles::SetUp();
        MathTables::Build();
        MathTables::Cursor = 0;
        window = platform::window::Create("TetherixTest", "fx test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        gfx::UseNullBackend(profile);
        gfx::Faults().Reset();
        ASSERT_TRUE(display.Init(window, 0)) << log.Text();
        ASSERT_TRUE(display.SetCamera(Matrix::IdentityMatrix)); // at the origin, looking along +z
        ASSERT_TRUE(display.BeginScene(true));
        gfx::ClearCalls();
    }
    void TearDown() override
    {
        display.Shutdown();
        platform::window::Destroy(window);
        RecordFiles::TearDown();
    }
    // The counts of the recorded draws whose call starts with prefix.
    static std::vector<int> Drawn(const std::string &prefix)
    {
        std::vector<int> out;
        for (const std::string &c : gfx::Calls()) {
            if (c.rfind(prefix + " ", 0) == 0) {
                out.push_back(std::atoi(c.c_str() + c.rfind(' ') + 1));
            }
        }
        return out;
    }
    static int Draws() { return gfx::CountCalls("Device.Draw"); }

    gfx::Profile profile = gfx::DefaultProfile();
    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
};

// ---- culling ----

struct SpriteCase {
    const char *name;
    Vec3 position;
    float size;
    bool streak;
    Vec3 velocity;
    int vertices; // written and drawn
};

const SpriteCase kSprites[] = {
    { "InView", { 0, 0, 100 }, 1, false, {}, 6 },
    { "BehindTheCamera", { 0, 0, -100 }, 1, false, {}, 0 },
    { "OffToTheSide", { 500, 0, 100 }, 1, false, {}, 0 },
    { "BelowTheScreen", { 0, -200, 100 }, 1, false, {}, 0 },
    // Half-size 0.01 x 100 x 480 / 2 = 240 pixels: over 40 % of the height.
    { "FillsTooMuch", { 0, 0, 100 }, 100, false, {}, 0 },
    // Just beyond the edge, but its half-size still reaches in.
    { "OverlapsTheEdge", { 66, 0, 100 }, 10, false, {}, 6 },
    { "StreakInView", { 0, 0, 100 }, 1, true, { 5, 0, 0 }, 6 },
    { "StreakEndBehind", { 0, 0, 10 }, 1, true, { 0, 0, -50 }, 0 },
    // 120 units across at depth 100 is 576 pixels.
    { "StreakTooLong", { -60, 0, 100 }, 1, true, { 120, 0, 0 }, 0 },
};

class SpriteCulling : public NullFx, public ::testing::WithParamInterface<SpriteCase> { };

TEST_P(SpriteCulling, WritesOnlyWhatShows)
{
    const SpriteCase &c = GetParam();
    ParticleEmitter e;
    e.initialSize = c.size;
    e.streak = c.streak;
    e.sprite.Create(PixelFormat::A8R8G8B8, 2, 2);
    e.sprite.SetName("CullDot");
    ASSERT_TRUE(e.AllocParticles(4));
    ASSERT_TRUE(display.AttachParticleData(e));
    e.Spawn(c.position, c.velocity);
    gfx::ClearCalls();
    ASSERT_TRUE(display.DrawParticles(e));
    const std::vector<int> want
        = c.vertices ? std::vector<int> { c.vertices } : std::vector<int> {};
    EXPECT_EQ(Drawn("Device.DrawPrimitiveVB 0"), want);
    display.DetachParticleData(e);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpriteCulling, ::testing::ValuesIn(kSprites),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NullFx, ParticlesBeyondTheBufferAreNotWritten)
{
    ParticleEmitter e;
    ASSERT_TRUE(e.AllocParticles(3));
    ASSERT_TRUE(display.AttachParticleData(e));
    // A larger pool after the buffer was made: the buffer still bounds the draw.
    ASSERT_TRUE(e.AllocParticles(5));
    for (int i = 0; i < 5; i++) {
        ASSERT_NE(e.Spawn({ float(i), 0, 100 }, { 0, 0, 0 }), nullptr);
    }
    gfx::ClearCalls();
    ASSERT_TRUE(display.DrawParticles(e));
    EXPECT_EQ(Drawn("Device.DrawPrimitiveVB 0"), (std::vector<int> { 18 }));
    // Without drawing data nothing is drawn.
    ParticleEmitter bare;
    EXPECT_FALSE(display.DrawParticles(bare));
}

TEST_F(NullFx, GlowDrawsAtMostItsLimitOfLitNodes)
{
    Glow g;
    g.size = 1;
    ASSERT_TRUE(g.AllocNodes(130));
    for (int i = 0; i < 120; i++) {
        ASSERT_NE(g.AddNode({ float(i % 10) - 5, float(i / 10) - 6, 100 }), nullptr);
    }
    GlowNode *behind = g.AddNode({ 0, 0, -50 });
    GlowNode *dark = g.AddNode({ 0, 0, 100 });
    dark->lit = 0;
    ASSERT_TRUE(display.DrawGlows(g));
    // 112 of the 120 lit nodes in view: 24 indices each.
    EXPECT_EQ(Drawn("Device.DrawIndexedPrimitiveVB 0"), (std::vector<int> { 112 * 24 }));
    // Only the one behind the camera and the dark one: nothing drawn at all.
    gfx::ClearCalls();
    Glow few;
    few.AllocNodes(2);
    few.AddNode(behind->position);
    few.AddNode(dark->position)->lit = 0;
    ASSERT_TRUE(display.DrawGlows(few));
    EXPECT_EQ(Draws(), 0);
}

TEST_F(NullFx, BeamsAsLongAsTheScreenIsHighAreSkipped)
{
    Lazer lazer;
    lazer.SetWidth(1);
    EXPECT_FALSE(display.DrawLazers(lazer)); // no drawing data
    ASSERT_TRUE(display.AttachLazerData(lazer));
    EXPECT_FALSE(display.DrawLazers(lazer)); // no beams
    struct {
        const char *name;
        Vec3 a, b;
        int fans;
    } beams[] = {
        // 80 units at depth 100 are 384 pixels; 120 units are 576, over the height.
        { "Short", { -40, 0, 100 }, { 40, 0, 100 }, 2 },
        { "AsLongAsTheScreen", { -60, 0, 100 }, { 60, 0, 100 }, 0 },
        { "OneEndBehind", { 0, 0, 100 }, { 0, 0, -100 }, 0 },
        { "OffScreen", { 900, 0, 100 }, { 950, 0, 100 }, 0 },
    };
    for (const auto &b : beams) {
        SCOPED_TRACE(b.name);
        LazerBeam beam;
        beam.first = b.a;
        beam.second = b.b;
        lazer.Add(beam);
        gfx::ClearCalls();
        ASSERT_TRUE(display.DrawLazers(lazer));
        // A body fan of 10 indices and a cap of 6.
        const std::vector<int> want = b.fans ? std::vector<int> { 10, 6 } : std::vector<int> {};
        EXPECT_EQ(Drawn("Device.DrawIndexedPrimitiveVB 2"), want);
        lazer.Remove(beam);
    }
    display.DetachLazerData(lazer);
}

TEST_F(NullFx, FragmentsDrawOneStripEach)
{
    FragmentEmitter f;
    ASSERT_TRUE(f.AllocFragments(3));
    EXPECT_FALSE(display.DrawFragments(f));
    ASSERT_TRUE(display.AttachFragmentData(f));
    f.Spawn({ 0, 0, 50 }, { 0, 0, 0 });
    f.Spawn({ 0, 0, 60 }, { 0, 0, 0 });
    ASSERT_TRUE(display.DrawFragments(f));
    EXPECT_EQ(Drawn("Device.DrawIndexedPrimitive 1"), (std::vector<int> { 6, 6 }));
}

TEST_F(NullFx, EffectListsAreDrawnWhileTheirFlagsAreOn)
{
    ParticleEmitter e;
    ASSERT_TRUE(e.AllocParticles(1));
    ASSERT_TRUE(display.AttachParticleData(e));
    e.Spawn({ 0, 0, 100 }, { 0, 0, 0 });
    display.DrawEffects();
    EXPECT_EQ(Drawn("Device.DrawPrimitiveVB 0"), (std::vector<int> { 6 }));
    display.ParticleEmittersOn = false;
    gfx::ClearCalls();
    display.DrawEffects();
    FrameTime = 100.0f;
    display.UpdateEffects(); // would kill it if it ran
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(e.ActiveCount(), 1);
    display.ParticleEmittersOn = true;
    display.UpdateEffects();
    EXPECT_EQ(e.ActiveCount(), 0);
    FrameTime = 0.033f;
}

// ---- after a loss ----

class NullFxVideoBuffers : public NullFx {
protected:
    void SetUp() override
    {
        // Vertex buffers in video memory: a loss takes their contents.
        profile.device.devCaps &= ~gfx::DevSysmemVertices;
        NullFx::SetUp();
    }
};

TEST_F(NullFxVideoBuffers, LostParticleBuffersAreMadeAgain)
{
    ParticleEmitter a, b, none;
    ASSERT_TRUE(a.AllocParticles(4) && b.AllocParticles(2));
    ASSERT_TRUE(display.AttachParticleData(a) && display.AttachParticleData(b));
    const int made = gfx::CountCalls("CreateVertexBuffer");
    // Lost during a frame: its end restores everything.
    gfx::Faults().LoseAll();
    display.EndScene();
    // One new buffer for each emitter that had one, of its pool's size (the
    // first of each size was made by the attach).
    EXPECT_EQ(gfx::CountCalls("CreateVertexBuffer") - made, 2);
    EXPECT_EQ(gfx::CountCalls("CreateVertexBuffer 24"), 2);
    EXPECT_EQ(gfx::CountCalls("CreateVertexBuffer 12"), 2);
    EXPECT_TRUE(a.HasData() && b.HasData());
    EXPECT_FALSE(none.HasData());
}

// ---- the pointer ----

TEST_F(NullFx, TheFrameEndsWithTheCurrentPointer)
{
    Material m;
    m.SetName("Arrow");
    m.lit = 0;
    Mesh arrow;
    arrow.Create(4, 1, 0, 1, true);
    arrow.SetQuad(0, 0, 1, 2, 3);
    arrow.SetMaterial(0, &m);
    arrow.SetNormals(false);
    ASSERT_TRUE(display.PrepareModel(arrow, true));
    // Ends the scene the fixture began and begins the next.
    auto frame = [&] {
        gfx::ClearCalls();
        EXPECT_TRUE(display.EndScene()) << log.Text();
        int n = Draws();
        display.BeginScene(true);
        return n;
    };
    {
        ModelPointer pointer(&arrow);
        pointer.MakeCurrent(true);
        EXPECT_EQ(frame(), 1);
        EXPECT_FALSE(display.In2D()); // left as it found it
    }
    EXPECT_EQ(frame(), 0);
}

// ---- the sky ----

class NullSky : public NullFx {
protected:
    void SetUp() override
    {
        NullFx::SetUp();
        RegisterGraphicsPayloads();
    }
    // An archive with a globe, an odd little model and the sky's bitmaps.
    void Archive(bool withBitmaps)
    {
        GameData out;
        DataNode *models = out.FindSection(NodeType::ModelSection);
        MakeGlobe(*models->AddChild(NodeType::Model, "Globe")->Object<Mesh>(), 37, 16, 8);
        Mesh *odd = models->AddChild(NodeType::Model, "Odd")->Object<Mesh>();
        odd->Create(4, 1, 2, 0, true);
        const Vec3 p[4] = { { 0, 1, 1 }, { 0, 2, 1 }, { 0, 1, 2 }, { 0, 0, 0 } };
        for (int i = 0; i < 4; i++) {
            odd->SetPosition(i, p[i]);
        }
        odd->SetTriangle(0, 0, 1, 2); // centroid x exactly 0
        odd->SetTriangle(1, 3, 1, 2); // touches the centre
        if (withBitmaps) {
            DataNode *bitmaps = out.FindSection(NodeType::BitmapSection);
            for (const char *name : { "Sun", "Lensflare", "Detail" }) {
                Bitmap *b = bitmaps->AddChild(NodeType::Bitmap, name)->Object<Bitmap>();
                b->Create(PixelFormat::A8R8G8B8, 4, 4);
                b->SetName(name);
            }
        }
        ASSERT_TRUE(out.Write(PathOf("sky.gdt").c_str()));
        ASSERT_TRUE(data.Open(PathOf("sky.gdt").c_str()));
    }
    void Look(const Vec3 &eye, const Vec3 &forward)
    {
        ASSERT_TRUE(display.SetCamera(ViewFrom(eye, forward)));
        gfx::ClearCalls();
    }
    SavedPayloads saved { NodeType::Bitmap, NodeType::Material, NodeType::Model };
    GameData data;
};

TEST_F(NullSky, OctantsSplitTheGlobeAndShowTheNearHalf)
{
    Archive(true);
    OctantModel globe;
    EXPECT_FALSE(globe.Load(data, "Missing", nullptr));
    ASSERT_TRUE(globe.Load(data, "Globe", "Detail"));
    int triangles = 0;
    for (Group *g : globe.octants) {
        ASSERT_NE(g, nullptr);
        triangles += g->TriangleCount();
    }
    EXPECT_EQ(triangles, globe.mesh->TriangleCount());
    EXPECT_EQ(globe.mesh->root->TriangleCount(), 0);
    for (const Vertex &v : globe.mesh->vertices) {
        ASSERT_NEAR(std::sqrt(Dot(v.position, v.position)), 1000.0f, 0.05f);
        ASSERT_NEAR(v.normal.x * 1000.0f, v.position.x, 0.01f);
        ASSERT_NEAR(v.u2, 4.0f * v.u, 1e-5f); // the detail texture repeats four times
    }
    EXPECT_EQ(globe.mesh->materials[0], nullptr); // no material slot: nothing to give it to
    // From each axis the four octants on that side are shown.
    struct {
        Vec3 eye;
        int bit, set;
    } views[] = { { { 3000, 0, 0 }, 1, 1 }, { { -3000, 0, 0 }, 1, 0 }, { { 0, 3000, 0 }, 2, 2 },
        { { 0, -3000, 0 }, 2, 0 }, { { 0, 0, 3000 }, 4, 4 }, { { 0, 0, -3000 }, 4, 0 } };
    for (const auto &v : views) {
        Vec3 toCentre = -v.eye;
        globe.Update(v.eye, toCentre.Normalise());
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(globe.octants[k]->hidden == 0, (k & v.bit) == v.set) << k;
        }
    }
    // Loading the same model again keeps the split.
    OctantModel again;
    ASSERT_TRUE(again.Load(data, "Globe", nullptr));
    EXPECT_EQ(again.octants[3], globe.octants[3]);
    EXPECT_EQ(globe.mesh->root->ChildCount(), 8);
}

TEST_F(NullSky, CentroidOnAnAxisPlaneAndAVertexAtTheCentre)
{
    Archive(false);
    OctantModel odd;
    ASSERT_TRUE(odd.Load(data, "Odd", "Detail")); // no such bitmap: no detail
    // (0, 1.33, 1.33): +y and +z, not +x.
    ASSERT_EQ(odd.octants[6]->TriangleCount(), 2);
    EXPECT_EQ(odd.mesh->renderFlags & RenderFlag::Texture2, 0u);
    // The vertex at the centre stays there instead of becoming not-a-number.
    EXPECT_EQ(odd.mesh->vertices[3].position, (Vec3 { 0, 0, 0 }));
    EXPECT_TRUE(std::isfinite(odd.mesh->radius));
}

// What lets a layer drawn under a globe show through it, one thing at a time.
struct CoverCase {
    const char *name;
    std::uint32_t texel;  // ARGB of one of the texture's texels, the rest opaque
    std::uint32_t format; // of the texture
    float diffuseAlpha;
    int blendMode;
    bool lit, vertexColors, covers;
};
const CoverCase kCovers[] = {
    { .name = "OpaqueTexels",
        .texel = 0xFF102030,
        .format = PixelFormat::A8R8G8B8,
        .diffuseAlpha = 1,
        .blendMode = 0,
        .lit = true,
        .vertexColors = false,
        .covers = true },
    { .name = "NoAlphaChannel",
        .texel = 0xFF102030,
        .format = PixelFormat::R5G6B5,
        .diffuseAlpha = 1,
        .blendMode = 0,
        .lit = true,
        .vertexColors = false,
        .covers = true },
    // One texel of 254 lets the layer under it through, a little.
    { .name = "OneTexelBarelyClear",
        .texel = 0xFE102030,
        .format = PixelFormat::A8R8G8B8,
        .diffuseAlpha = 1,
        .blendMode = 0,
        .lit = true,
        .vertexColors = false,
        .covers = false },
    { .name = "OneBitAlphaClear",
        .texel = 0x00102030,
        .format = PixelFormat::A1R5G5B5,
        .diffuseAlpha = 1,
        .blendMode = 0,
        .lit = true,
        .vertexColors = false,
        .covers = false },
    { .name = "DiffuseAlpha",
        .texel = 0xFF102030,
        .format = PixelFormat::A8R8G8B8,
        .diffuseAlpha = 0.99f,
        .blendMode = 0,
        .lit = true,
        .vertexColors = false,
        .covers = false },
    { .name = "AddedToThePicture",
        .texel = 0xFF102030,
        .format = PixelFormat::A8R8G8B8,
        .diffuseAlpha = 1,
        .blendMode = 1,
        .lit = true,
        .vertexColors = false,
        .covers = false },
    // Unlit, the vertex colours (and their alpha) are what is drawn.
    { .name = "Unlit",
        .texel = 0xFF102030,
        .format = PixelFormat::A8R8G8B8,
        .diffuseAlpha = 1,
        .blendMode = 0,
        .lit = false,
        .vertexColors = false,
        .covers = false },
    { .name = "VertexColours",
        .texel = 0xFF102030,
        .format = PixelFormat::A8R8G8B8,
        .diffuseAlpha = 1,
        .blendMode = 0,
        .lit = true,
        .vertexColors = true,
        .covers = false },
};

class GlobeCover : public ::testing::TestWithParam<CoverCase> { };

TEST_P(GlobeCover, OnlyAnOpaqueGlobeCoversWhatIsUnder)
{
    const CoverCase &c = GetParam();
    Mesh globe;
    MakeGlobe(globe, 1000, 8, 4);
    Material material;
    material.diffuse.a = c.diffuseAlpha;
    material.lit = c.lit ? 1 : 0;
    ASSERT_TRUE(material.texture.Create(c.format, 4, 4));
    for (int i = 0; i < 16; i++) {
        material.texture.SetPixel(i, i == 9 ? c.texel : 0xFF405060);
    }
    material.texture.SetBlendMode(c.blendMode);
    globe.SetMaterial(0, &material);
    globe.SetVertexColors(c.vertexColors);
    EXPECT_EQ(CoversWhatIsUnder(globe), c.covers);
    // Without its pixels a texture with alpha cannot be shown to cover.
    if (c.covers && FormatHasAlpha(c.format)) {
        delete[] material.texture.pixels;
        material.texture.pixels = nullptr;
        EXPECT_FALSE(CoversWhatIsUnder(globe));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobeCover, ::testing::ValuesIn(kCovers),
    [](const ::testing::TestParamInfo<CoverCase> &i) { return std::string(i.param.name); });

TEST_F(NullSky, AGlobeWithoutMaterialsCoversNothing)
{
    Archive(false);
    OctantModel globe;
    ASSERT_TRUE(globe.Load(data, "Globe", nullptr));
    EXPECT_FALSE(globe.opaque); // its one slot is empty
}

TEST_F(NullSky, SunShowsOnlyLookingTowardIt)
{
    Archive(true);
    Sun sun;
    ASSERT_TRUE(sun.Load(data));
    ASSERT_TRUE(sun.HasQuad());
    struct {
        const char *name;
        Vec3 eye, forward;
        int draws; // the glow (scaled to nothing below 1000) and the quad
    } views[] = {
        { "LookingAway", { 0, 1200, 0 }, { 0, 0, 1 }, 0 },
        { "NearTheAxis", { 0, 980, 0 }, { 0, 0, -1 }, 1 },
        { "GlowScaledAway", { 0, 990, 0 }, { 0, 0, -1 }, 2 },
        { "Both", { 0, 1000, 0 }, { 0, 0, -1 }, 2 },
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        Look(v.eye, v.forward);
        sun.Render();
        EXPECT_EQ(Draws(), v.draws);
        EXPECT_EQ(display.World.Top, 0);
    }
    // Without a "Sun" bitmap only the glow exists.
    Archive(false);
    Sun bare;
    ASSERT_TRUE(bare.Load(data));
    EXPECT_FALSE(bare.HasQuad());
    Look({ 0, 1200, 0 }, { 0, 0, -1 });
    bare.Render();
    EXPECT_EQ(Draws(), 1);
}

TEST_F(NullSky, TwinkleTurnsBySevenToFourteenTwelfths)
{
    Sun sun;
    FrameTime = 0.1f; // past the twelfth of a second every time
    float last = sun.twinkleAngle;
    for (int i = 0; i < 100; i++) {
        sun.Twinkle();
        float step = sun.twinkleAngle - last;
        if (step < 0) {
            step += 6.2831853f;
        }
        // Seven to fourteen twelfths of a turn, less a whole turn past 2 pi.
        float twelfths = step / (3.14159265f / 6.0f);
        ASSERT_NEAR(twelfths, std::round(twelfths), 1e-3f);
        ASSERT_TRUE(std::lround(twelfths) >= 7 || std::lround(twelfths) <= 2) << twelfths;
        ASSERT_LT(sun.twinkleAngle, 6.2831853f);
        ASSERT_GE(sun.twinkleAngle, 0.0f);
        last = sun.twinkleAngle;
    }
    FrameTime = 0.033f;
}

TEST_F(NullSky, FlareNeedsTheSunOnScreenAndDistance)
{
    Archive(true);
    LensFlare flare;
    ASSERT_TRUE(flare.Load(data));
    struct {
        const char *name;
        Vec3 eye, forward;
        int draws;
    } views[] = {
        { "Toward", { 0, 1200, 0 }, { 0, 0, -1 }, 14 },
        { "Away", { 0, 1200, 0 }, { 0, 0, 1 }, 0 },
        { "TooCloseToTheAxis", { 0, 995, 0 }, { 0, 0, -1 }, 0 },
        // The sun 45 degrees off the view: far outside the screen.
        { "SunOffScreen", { 0, 1200, 0 }, { 0.7071f, 0, -0.7071f }, 0 },
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        Look(v.eye, v.forward);
        flare.Render(display.GetCamera());
        EXPECT_EQ(Draws(), v.draws);
        EXPECT_FALSE(display.In2D());
    }
    // The same cursor of the picture's walk makes the same flare.
    ViewRandom::Seed(5);
    LensFlare a;
    a.Load(data);
    ViewRandom::Seed(5);
    LensFlare b;
    b.Load(data);
    for (int i = 0; i < LensFlare::ElementCount; i++) {
        EXPECT_EQ(a.elements[i]->vertices[2].position, b.elements[i]->vertices[2].position);
        EXPECT_EQ(a.elements[i]->vertices[0].color, b.elements[i]->vertices[0].color);
    }
}

TEST_F(NullSky, HaloRingsJoinUp)
{
    Halo halo;
    ASSERT_EQ(halo.VertexCount(), 288);
    ASSERT_EQ(halo.QuadCount(), 192);
    const Quad &q95 = halo.quads[95], &q191 = halo.quads[191];
    EXPECT_EQ(
        (std::vector<int> { q95.a, q95.b, q95.c, q95.d }), (std::vector<int> { 95, 191, 96, 0 }));
    EXPECT_EQ((std::vector<int> { q191.a, q191.b, q191.c, q191.d }),
        (std::vector<int> { 191, 287, 192, 96 }));
    ASSERT_TRUE(halo.Prepare());
    // The list can be rewritten (no hardware copy). Its first 192 vertices are
    // the two inner rings: they take the inner colour, the outer ring the outer.
    halo.SetColors({ 1, 0, 0, 0.3f }, { 0, 0, 1, 0.7f });
    halo.UpdateColors();
    auto *list = static_cast<D3DListData *>(halo.root->displayList);
    ASSERT_TRUE(list && list->system && list->vertexCount == 288);
    ASSERT_EQ(FloatsPerVertex(list->fvf), 4); // position and colour
    void *memory = nullptr;
    ASSERT_EQ(list->system->Lock(gfx::LockReadOnly, &memory, nullptr), gfx::Ok);
    const float *v = static_cast<const float *>(memory);
    for (int i = 0; i < 288; i++) {
        std::uint32_t argb;
        std::memcpy(&argb, &v[4 * i + 3], 4);
        const float radius = std::sqrt(v[4 * i] * v[4 * i] + v[4 * i + 1] * v[4 * i + 1]);
        ASSERT_EQ(radius < 1020.0f, i < 192) << i;
        ASSERT_EQ(argb, i < 192 ? 0xFFFF0000u : 0x000000FFu) << i;
    }
    list->system->Unlock();
    halo.SetScale(0);
    Look({ 0, 0, -3000 }, { 0, 0, 1 });
    halo.Render();
    EXPECT_EQ(Draws(), 0);
    halo.SetScale(1);
    halo.Render();
    EXPECT_EQ(Draws(), 1);
}

} // namespace
