// The effects, the sky and the pointer drawn through OpenGL and compared with
// golden images, each drawn again after every surface and every vertex buffer
// in video memory was lost: an emitter in flight, a composite, fragments,
// glows, a lazer beam (also sampled along and beside it), the sky from orbit
// and the pointer at a corner of its box; a sprite's place and turn,
// sampled; and the clouds over their shadow in one pass against the two
// passes it stands for. The random cursor is reset first and time runs in fixed steps, so
// every frame is the same on every run.
#include "core/app.h"
#include "core/gamedata.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/lazer.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "display/pointer.h"
#include "display/records.h"
#include "display/sky.h"
#include "golden_fixture.h"
#include "sky_fixture.h"
#include "tools/gdt/effects_content.h"
#include "tools/gdt/graphics_content.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace gfx = platform::gfx;

namespace {

class Restorer : public RestoreListener {
public:
    void OnRestore() override
    {
        if (restore) {
            restore();
        }
    }
    std::function<void()> restore;
};

class GlEffects : public GoldenDisplay {
protected:
    GlEffects()
        : GoldenDisplay(true)
    {
    }
    void SetUp() override
    {
        GoldenDisplay::SetUp();
        MathTables::Cursor = 0;
        savedFrameTime = FrameTime;
        FrameTime = 1.0f / 30.0f;
        display.SetRestoreListener(&restorer);
    }
    void TearDown() override
    {
        FrameTime = savedFrameTime;
        GoldenDisplay::TearDown();
    }

    // Draws the scene, matches it with its golden image, loses everything in
    // the middle of a frame and checks that the same scene comes back.
    void Check(const char *golden, const std::function<void()> &scene)
    {
        auto frame = [&] {
            display.SetClearColor({ 0.02f, 0.02f, 0.08f, 1 });
            ASSERT_TRUE(display.BeginScene(true));
            display.SetCamera(Matrix::IdentityMatrix);
            scene();
            ASSERT_TRUE(display.EndScene());
        };
        frame();
        std::string before = SaveBack("before.bmp");
        MatchGolden(before, golden);
        display.SetClearColor({ 0.02f, 0.02f, 0.08f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        gfx::Faults().LoseAll();
        display.EndScene();
        frame();
        std::string after = SaveBack("after.bmp");
        EXPECT_EQ(Differences(after, before), 0)
            << golden << " changed after the surfaces were lost";
    }

    std::vector<std::uint32_t> Pixels()
    {
        std::vector<std::uint32_t> argb;
        int w = 0, h = 0;
        EXPECT_TRUE(gfx::ReadSurface(display.BackBuffer(), argb, w, h));
        return argb;
    }

    void Sprite(ParticleEmitter &e, const char *shape, const char *name, bool additive)
    {
        ASSERT_TRUE(MakeEffectImage(shape, 32, e.sprite));
        e.sprite.SetName(name);
        e.sprite.SetBlendMode(additive ? 1 : 0);
    }

    float savedFrameTime = 0;
    Restorer restorer;
};

TEST_F(GlEffects, EmitterInFlight)
{
    if (!HaveImageMagick()) {
        return;
    }
    // A fountain of soft sparks fading from yellow to red, and a few streaks.
    ParticleEmitter fountain, streaks;
    Sprite(fountain, "soft", "TestSoft", true);
    fountain.colorA = { 1, 0.9f, 0.3f, 1 };
    fountain.colorB = { 1, 0.1f, 0, 0 };
    fountain.fadeRate = 0.8f;
    fountain.initialSize = 5;
    fountain.growth = 2;
    fountain.velocityJitter = 8;
    fountain.randomRotation = 1;
    fountain.gravityFactor = 1;
    ASSERT_TRUE(fountain.AllocParticles(64));
    Sprite(streaks, "spark", "TestSpark", true);
    streaks.colorA = { 0.5f, 1, 1, 1 };
    streaks.colorB = { 0, 0.3f, 1, 0 };
    streaks.streak = 1;
    streaks.fadeRate = 0.7f;
    streaks.velocityJitter = 6;
    ASSERT_TRUE(streaks.AllocParticles(16));
    ASSERT_TRUE(display.AttachParticleData(fountain) && display.AttachParticleData(streaks));
    const float gravity = LiveEffects.particleGravity;
    LiveEffects.particleGravity = -9.81f;
    for (int frame = 0; frame < 40; frame++) {
        fountain.Spawn({ -15, -20, 80 }, { 0, 20, 0 });
        if (frame % 3 == 0) {
            streaks.Spawn({ 20, 0, 80 }, { 4, 8, 0 });
        }
        fountain.Update();
        streaks.Update();
    }
    LiveEffects.particleGravity = gravity;
    Check("fx_emitter.png", [&] {
        display.DrawParticles(fountain);
        display.DrawParticles(streaks);
    });
    display.DetachParticleData(fountain);
    display.DetachParticleData(streaks);
}

TEST_F(GlEffects, SpriteSitsOnItsPointAndTurns)
{
    // A sprite whose left half is white and right half clear.
    ParticleEmitter e;
    e.sprite.Create(PixelFormat::A8R8G8B8, 16, 16);
    e.sprite.SetName("HalfWhite");
    for (int i = 0; i < 256; i++) {
        e.sprite.SetPixel(i, i % 16 < 8 ? 0xFFFFFFFFu : 0x00FFFFFFu);
    }
    e.initialSize = 10; // half-size 0.01 x 10 x 480 / 2 = 24 pixels at depth 100
    ASSERT_TRUE(e.AllocParticles(1));
    ASSERT_TRUE(display.AttachParticleData(e));
    struct {
        const char *name;
        std::uint16_t rotation;
        int litX, litY, darkX, darkY;
    } turns[] = {
        { "Upright", 0, 308, 240, 332, 240 },
        // A quarter turn takes the sprite's left edge to the top.
        { "QuarterTurn", 0x4000, 320, 228, 320, 252 },
    };
    for (const auto &t : turns) {
        SCOPED_TRACE(t.name);
        e.Spawn({ 0, 0, 100 }, { 0, 0, 0 })->rotation = t.rotation;
        display.SetClearColor({ 0, 0, 0, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        display.SetCamera(Matrix::IdentityMatrix);
        ASSERT_TRUE(display.DrawParticles(e));
        ASSERT_TRUE(display.EndScene());
        const auto px = Pixels();
        auto red = [&](int x, int y) { return int((px[std::size_t(y * 640 + x)] >> 16) & 0xFF); };
        EXPECT_GT(red(t.litX, t.litY), 200);
        EXPECT_LT(red(t.darkX, t.darkY), 20);
        EXPECT_LT(red(320 - 30, 240), 20); // nothing beyond the half-size
        EXPECT_LT(red(320, 240 - 30), 20);
        e.Free(e.FirstActive());
    }
    display.DetachParticleData(e);
}

TEST_F(GlEffects, Composite)
{
    if (!HaveImageMagick()) {
        return;
    }
    // A blast: a flash ring at once, sparks and then a puff of smoke.
    ParticleEmitter ring, sparks, smoke;
    Sprite(ring, "ring", "TestRing", true);
    ring.colorA = { 1, 0.9f, 0.6f, 1 };
    ring.colorB = { 1, 0.3f, 0, 0 };
    ring.initialSize = 10;
    ring.growth = 40;
    ring.maxSize = 60;
    ring.fadeRate = 0.9f;
    Sprite(sparks, "spark", "TestSpark2", true);
    sparks.colorA = { 1, 1, 0.5f, 1 };
    sparks.colorB = { 1, 0.2f, 0, 0 };
    sparks.initialSize = 8;
    sparks.velocityJitter = 30;
    sparks.fadeRate = 0.8f;
    Sprite(smoke, "smoke", "TestSmoke", false);
    smoke.colorA = { 0.8f, 0.75f, 0.7f, 1 };
    smoke.colorB = { 0.3f, 0.3f, 0.3f, 0 };
    smoke.initialSize = 8;
    smoke.growth = 6;
    smoke.velocityJitter = 5;
    smoke.fadeRate = 0.4f;
    smoke.randomRotation = 1;
    for (ParticleEmitter *e : { &ring, &sparks, &smoke }) {
        ASSERT_TRUE(e->AllocParticles(40));
        ASSERT_TRUE(display.AttachParticleData(*e));
    }
    ParticleEffect blast;
    blast.duration = 0.6f;
    blast.flags = ParticleEffect::LoopFlag;
    const struct {
        const char *name;
        ParticleEmitter *emitter;
        float start;
    } parts[] = { { "Ring", &ring, 0 }, { "Sparks", &sparks, 0 }, { "Sparks", &sparks, 0.05f },
        { "Sparks", &sparks, 0.1f }, { "Smoke", &smoke, 0.15f } };
    for (const auto &p : parts) {
        blast.AddEmitter(p.name, p.start);
    }
    for (int i = 0; i < blast.EmitterCount(); i++) {
        blast.SetEmitter(i, parts[i].emitter);
    }
    ASSERT_TRUE(blast.AllocInstances(2));
    blast.Start({ -30, 0, 150 }, { 0, 0, 0 });
    for (int frame = 0; frame < 12; frame++) {
        blast.Update();
        ring.Update();
        sparks.Update();
        smoke.Update();
        if (frame == 5) {
            blast.Start({ 35, 10, 150 }, { 0, 0, 0 });
        }
    }
    Check("fx_composite.png", [&] { display.DrawEffects(); });
    for (ParticleEmitter *e : { &ring, &sparks, &smoke }) {
        display.DetachParticleData(*e);
    }
}

TEST_F(GlEffects, Fragments)
{
    if (!HaveImageMagick()) {
        return;
    }
    FragmentEmitter shards;
    shards.colorA = { 1, 0.5f, 0.1f, 1 };
    shards.colorB = { 1, 1, 0.6f, 1 };
    shards.size = 4;
    shards.sizeJitter = 2;
    shards.velocityJitter = 25;
    shards.fadeRate = 0.6f;
    ASSERT_TRUE(shards.AllocFragments(40));
    ASSERT_TRUE(display.AttachFragmentData(shards));
    for (int i = 0; i < 30; i++) {
        shards.Spawn({ 0, 0, 120 }, { 0, 0, 0 });
    }
    for (int frame = 0; frame < 20; frame++) {
        shards.Update();
    }
    Check("fx_fragments.png", [&] { display.DrawFragments(shards); });
}

TEST_F(GlEffects, Glows)
{
    if (!HaveImageMagick()) {
        return;
    }
    Glow red, green;
    red.color = { 1, 0.1f, 0.1f, 1 };
    red.size = 6;
    green.color = { 0.1f, 1, 0.2f, 1 };
    green.size = 4;
    ASSERT_TRUE(red.AllocNodes(8) && green.AllocNodes(8));
    for (int i = 0; i < 5; i++) {
        red.AddNode({ -60 + 30 * float(i), 20, 150 });
        green.AddNode({ -60 + 30 * float(i), -25, 150 })->lit = i % 2; // every other one dark
    }
    Check("fx_glows.png", [&] {
        display.DrawGlows(red);
        display.DrawGlows(green);
    });
}

TEST_F(GlEffects, LazerBetweenTwoPoints)
{
    if (!HaveImageMagick()) {
        return;
    }
    Lazer lazer;
    lazer.color = { 0.3f, 1, 1, 1 };
    lazer.SetWidth(3);
    ASSERT_TRUE(display.AttachLazerData(lazer));
    LazerBeam beam;
    beam.first = { -40, 0, 100 };
    beam.second = { 40, 0, 100 };
    lazer.Add(beam);
    Check("fx_lazer.png", [&] { display.DrawLazers(lazer); });
    // At depth 100 a world unit is 4.8 pixels: the beam runs along row 240
    // from x 128 to 512, 7.2 pixels to each side, with round caps.
    const auto px = Pixels();
    auto green = [&](int x, int y) { return int((px[std::size_t(y * 640 + x)] >> 8) & 0xFF); };
    for (int x : { 140, 250, 320, 400, 500 }) {
        SCOPED_TRACE(x);
        EXPECT_GT(green(x, 240), 150); // on the axis
        EXPECT_GT(green(x, 237), 60);  // inside, fading out
        EXPECT_LT(green(x, 250), 10);  // beside it: the background
        EXPECT_LT(green(x, 230), 10);
    }
    EXPECT_GT(green(514, 240), 30); // the cap past the end
    EXPECT_LT(green(525, 240), 10);
    display.DetachLazerData(lazer);
}

TEST_F(GlEffects, PointerAtTheCornerOfItsBox)
{
    if (!HaveImageMagick()) {
        return;
    }
    std::ofstream(PathOf("graphics.txt")) << "image Cursor cursor\n";
    SavedPayloads saved { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font };
    {
        GameData out;
        ASSERT_TRUE(AddGraphics(out, folder.Path().string()));
        ASSERT_TRUE(out.Write(PathOf("cursor.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("cursor.gdt").c_str()));
    Bitmap *cursor = data.Get<Bitmap>(NodeType::Bitmap, "Cursor");
    ASSERT_NE(cursor, nullptr);
    // The pointer mesh as the start-up builds it: its hot spot at the origin.
    Material material;
    material.SetName("Cursor");
    material.lit = 0;
    material.texture.Copy(*cursor);
    Mesh arrow;
    arrow.Create(4, 1, 0, 1, true);
    const float corners[4][4] = { { -3.75f, -36.25f, 0, 1 }, { -3.75f, 3.75f, 0, 0 },
        { 36.25f, 3.75f, 1, 0 }, { 36.25f, -36.25f, 1, 1 } };
    for (int i = 0; i < 4; i++) {
        arrow.SetPosition(i, { corners[i][0], corners[i][1], 0 });
        arrow.SetUV(i, corners[i][2], corners[i][3]);
    }
    arrow.SetQuad(0, 0, 1, 2, 3);
    arrow.SetMaterial(0, &material);
    arrow.SetVertexColors(true);
    arrow.SetNormals(false);
    arrow.SetTextured(true);
    ASSERT_TRUE(display.PrepareModel(arrow, true));
    restorer.restore = [&] { display.RestoreModel(arrow); };
    ModelPointer pointer(&arrow);
    pointer.SetBounds({ 200, 150 }, { 440, 330 });
    pointer.MakeCurrent(true);
    pointer.Move(1000, 1000); // to the box's lower right corner
    ASSERT_EQ(pointer.current, (Vec2 { 440, 330 }));
    // The box outlined in pixels from the centre, y up.
    Check("pointer.png", [&] {
        display.Set2D(true);
        display.SetColor({ 0.4f, 0.4f, 0.7f, 1 });
        display.DrawRectOutline({ -120, -90 }, { 120, 90 }, 0);
        display.Set2D(false);
    });
    // Over white, nothing beside the arrow is darkened: the arrow's edge
    // runs down its texture's left column, which a wrapped filter would
    // draw again as a line down the quad's right edge.
    display.SetClearColor(ColorWhite);
    ASSERT_TRUE(display.BeginScene(true));
    ASSERT_TRUE(display.EndScene());
    const std::vector<std::uint32_t> shown = Pixels();
    ASSERT_EQ(shown.size(), std::size_t(640 * 480));
    int darkened = 0;
    for (int y = 330 - 4; y < 330 + 37; y++) {
        for (int x = 440 + 27; x < 440 + 40; x++) {
            darkened += (shown[std::size_t(y) * 640 + x] & 0xFFFFFFu) != 0xFFFFFFu;
        }
    }
    EXPECT_EQ(darkened, 0) << "pixels darkened right of the arrow";
    pointer.MakeCurrent(false);
    restorer.restore = nullptr;
}

// ---- the sky ----

TEST_F(GlEffects, SkyFromOrbit)
{
    if (!HaveImageMagick()) {
        return;
    }
    SavedPayloads saved { NodeType::Bitmap, NodeType::Material, NodeType::Model };
    SkyScene sky;
    ASSERT_TRUE(sky.Load(display, PathOf("sky.gdt")));
    restorer.restore = [&] { sky.Restore(display); };
    // The halo faces the eye.
    Matrix turn;
    turn.FromQuaternion(sky.halo.orientation);
    Vec3 normal;
    turn.RotateVector({ 0, 0, 1 }, normal);
    Vec3 toEye = sky.eye;
    ASSERT_NEAR(std::fabs(Dot(normal, toEye.Normalise())), 1.0f, 1e-3f);
    for (int frame = 0; frame < 3; frame++) {
        sky.Update();
    }
    int shown = 0;
    for (Group *g : sky.earth.octants) {
        shown += g->hidden ? 0 : 1;
    }
    EXPECT_EQ(shown, 4);
    Check("sky.png", [&] { sky.Draw(display); });
    restorer.restore = nullptr;
}

// The clouds over their shadow in one pass give the picture of the shadow's
// unlit half-seen pass and then the clouds' lit one, fog included, within
// rounding.
TEST_F(GlEffects, CloudsOverTheirShadowInOnePass)
{
    SavedPayloads saved { NodeType::Bitmap, NodeType::Material, NodeType::Model };
    SkyScene sky;
    ASSERT_TRUE(sky.Load(display, PathOf("sky.gdt")));
    Material &skin = *sky.clouds.mesh->materials[0];
    skin.lit = 1;
    skin.ambient = { 0.4f, 0.4f, 0.4f, 1 };
    // Where some light is the material's own, or its alpha is not its
    // texture's alone, one pass cannot stand for two.
    struct Case {
        const char *what;
        std::function<void(Material &)> spoil;
    } refused[] = {
        { "unlit", [](Material &m) { m.lit = 0; } },
        { "emissive",
            [](Material &m) {
                m.emissive = { 0.1f, 0, 0, 1 };
            } },
        { "translucent", [](Material &m) { m.diffuse.a = 0.5f; } },
        { "additive", [](Material &m) { m.texture.SetBlendMode(1); } },
        { "detail with alpha",
            [](Material &m) { m.secondTexture.Convert(PixelFormat::A8R8G8B8); } },
    };
    for (const Case &c : refused) {
        Material kept;
        kept.texture.Copy(skin.texture);
        kept.secondTexture.Copy(skin.secondTexture);
        c.spoil(skin);
        EXPECT_FALSE(sky.clouds.MakeShadowed()) << c.what;
        EXPECT_EQ(sky.clouds.shadowed, nullptr) << c.what;
        skin.lit = 1;
        skin.emissive = { 0, 0, 0, 1 };
        skin.diffuse.a = 1;
        skin.texture.Copy(kept.texture);
        skin.secondTexture.Copy(kept.secondTexture);
    }
    // A clear sky in every other square of a chequer of 8 x 4 over the
    // texture: the copy leaves out the triangles there, and the picture must
    // not show it. A footprint turned over or too narrow would leave out
    // clouds beside them.
    for (int y = 0; y < skin.texture.height; y++) {
        for (int x = 0; x < skin.texture.width; x++) {
            if ((x * 8 / skin.texture.width + y * 4 / skin.texture.height) % 2 == 0) {
                const int i = y * skin.texture.width + x;
                skin.texture.SetPixel(i, skin.texture.GetPixel(i) & 0x00FFFFFFu);
            }
        }
    }
    // The display's textures lie over their bitmaps' pixels, which the
    // copies above have moved and the chequer changed.
    display.UpdateTexture(skin.texture);
    display.UpdateTexture(skin.secondTexture);
    display.UpdateMaterial(skin);
    // The ground lit as the game's is, so that its colour is the scene's alone.
    Material &land = *sky.earth.mesh->materials[0];
    land.lit = 1;
    display.UpdateMaterial(land);
    ASSERT_TRUE(sky.clouds.MakeShadowed());
    ASSERT_TRUE(display.PrepareModel(*sky.clouds.shadowed, true));
    int kept = 0;
    for (Group *g : sky.clouds.shadowedOctants) {
        kept += g->TriangleCount();
    }
    const int all = sky.clouds.mesh->TriangleCount();
    EXPECT_LT(kept, all - all / 8)
        << "too few left out under the clear sky: " << kept << " of " << all;
    EXPECT_GT(kept, all / 2) << "triangles left out under the clouds: " << kept << " of " << all;
    for (int frame = 0; frame < 3; frame++) {
        sky.Update();
    }
    const Color ambient { 0.3f, 0.3f, 0.3f, 1 }, sun { 0.9f, 0.85f, 0.8f, 1 };
    enum Clouds { None, TwoPasses, OnePass };
    auto draw = [&](Clouds clouds) {
        display.SetClearColor({ 0.02f, 0.02f, 0.08f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        display.SetCamera(sky.view);
        display.SetLighting(true);
        display.SetSpecular(false);
        display.EnableLight(0, true);
        display.SetLightType(0, 2);
        display.SetLightDirection(0, Vec3 { -0.6f, -0.2f, -0.77f });
        display.SetLightDiffuse(0, sun);
        display.SetAmbient(ambient);
        display.SetFog(true);
        display.SetFogColor({ 0.5f, 0.6f, 0.9f });
        display.SetFogRange(400.0f, 1600.0f);
        display.SetZTest(true);
        display.SetZWrite(true);
        display.SetAlphaBlend(false);
        sky.earth.Render();
        display.SetZTest(false);
        display.SetZWrite(false);
        display.SetAlphaBlend(true);
        if (clouds == OnePass) {
            sky.clouds.RenderShadowed();
        } else if (clouds == TwoPasses) {
            display.SetLightDiffuse(0, ColorBlack);
            display.SetAmbient(ColorBlack);
            skin.diffuse.a = OctantModel::ShadowAlpha;
            display.UpdateMaterial(skin);
            sky.clouds.Render();
            skin.diffuse.a = 1;
            display.UpdateMaterial(skin);
            display.SetLightDiffuse(0, sun);
            display.SetAmbient(ambient);
            sky.clouds.Render();
        }
        ASSERT_TRUE(display.EndScene());
    };
    draw(None);
    const std::vector<std::uint32_t> ground = Pixels();
    draw(TwoPasses);
    const std::vector<std::uint32_t> two = Pixels();
    draw(OnePass);
    const std::vector<std::uint32_t> one = Pixels();
    ASSERT_EQ(one.size(), two.size());
    ASSERT_EQ(ground.size(), two.size());
    // The largest difference of a channel between two pictures at pixel i.
    auto apart = [](const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b,
                     std::size_t i) {
        int most = 0;
        for (int shift : { 0, 8, 16 }) {
            most = std::max(
                most, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
        }
        return most;
    };
    int worst = 0, differ = 0, clouded = 0;
    for (std::size_t i = 0; i < one.size(); i++) {
        worst = std::max(worst, apart(one, two, i));
        differ += apart(one, two, i) > 0;
        clouded += apart(two, ground, i) > 16;
    }
    EXPECT_GT(clouded, int(one.size() / 20)) << "the clouds and their shadow barely show";
    EXPECT_LE(worst, 3) << differ << " pixels differ";
    // A layer loaded again drops the copy made from its mesh before.
    ASSERT_TRUE(sky.clouds.Load(sky.data, "CloudGlobe", "CloudDetail"));
    EXPECT_EQ(sky.clouds.shadowed, nullptr);
}

} // namespace
