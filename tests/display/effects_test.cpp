// The effect objects without a display: particle and fragment pools and
// their update arithmetic under a fixed step, effect timing, glow blinking,
// lazer lists, the pointer's box, and the PTX, PTC1, FRG1 and GLW records.
#include "core/app.h"
#include "display/bitmap.h"
#include "display/effect_io.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/lazer.h"
#include "display/particles.h"
#include "display/pointer.h"
#include "tests/display/records_fixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

class Effects : public RecordFiles {
protected:
    void SetUp() override
    {
        RecordFiles::SetUp();
        MathTables::Build();
        MathTables::Cursor = 0;
        savedFrameTime = FrameTime;
        savedGravity = LiveEffects.particleGravity;
    }
    void TearDown() override
    {
        FrameTime = savedFrameTime;
        LiveEffects.particleGravity = savedGravity;
        RecordFiles::TearDown();
    }
    float savedFrameTime = 0, savedGravity = 0;
};

// ---- particles ----

struct LifeCase {
    const char *name;
    float fade, lifetime, growth, maxSize, dt;
    int survives; // updates a particle lives through; it dies in the next one
};

const LifeCase kLives[] = {
    // d = trunc(0.033 x 0.5 x 65535) = 1081 a frame; it dies once 65535 - 1081 k < 256.
    { "FadesOutAfterSixtyFrames", 0.5f, 10.0f, 0.0f, 10.0f, 0.033f, 60 },
    // 0.1 s of life at 0.033 s a frame: below 0 in the fourth update.
    { "LifetimeEnds", 0.01f, 0.1f, 0.0f, 10.0f, 0.033f, 3 },
    // 1 + 100 x 0.033 = 4.3 > 4: dies in the very update it grows too big.
    { "GrowsPastMaxSize", 0.01f, 10.0f, 100.0f, 4.0f, 0.033f, 0 },
    // 1 - 10 x 0.033 k: 0.01 after three updates, below 0.001 in the fourth.
    { "ShrinksAway", 0.01f, 10.0f, -10.0f, 4.0f, 0.033f, 3 },
    // A frame longer than the whole fade kills at once, without overflow.
    { "HugeFrame", 0.5f, 10.0f, 0.0f, 10.0f, 1e30f, 0 },
};

class ParticleLife : public Effects, public ::testing::WithParamInterface<LifeCase> { };

TEST_P(ParticleLife, EndsOnTime)
{
    const LifeCase &c = GetParam();
    ParticleEmitter e;
    e.fadeRate = c.fade;
    e.lifetime = c.lifetime;
    e.growth = c.growth;
    e.maxSize = c.maxSize;
    ASSERT_TRUE(e.AllocParticles(1));
    ASSERT_NE(e.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
    FrameTime = c.dt;
    int lived = 0;
    for (; lived < 1000; lived++) {
        e.Update();
        if (e.ActiveCount() == 0) {
            break;
        }
    }
    EXPECT_EQ(lived, c.survives);
    // The dead particle is free again.
    EXPECT_NE(e.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticleLife, ::testing::ValuesIn(kLives),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Effects, FadeStepIsWhatTheFormulaGives)
{
    ParticleEmitter e;
    ASSERT_TRUE(e.AllocParticles(1));
    Particle *p = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    FrameTime = 0.033f;
    e.Update();
    EXPECT_EQ(p->alpha, 0xFFFF - 1081);
}

TEST_F(Effects, ParticlesMoveWithDragAndGravity)
{
    LiveEffects.particleGravity = -9.81f;
    ParticleEmitter e;
    e.drag = 0.5f;
    e.gravityFactor = 2.0f;
    ASSERT_TRUE(e.AllocParticles(1));
    Particle *p = e.Spawn({ 1, 2, 3 }, { 10, 0, 0 });
    FrameTime = 0.1f;
    e.Update();
    // v += 0.1 x (-0.5 v), then vy += 0.1 x -9.81 x 2; p += 0.1 v.
    EXPECT_NEAR(p->velocity.x, 9.5f, 1e-5f);
    EXPECT_NEAR(p->velocity.y, -1.962f, 1e-5f);
    EXPECT_NEAR(p->position.x, 1.95f, 1e-5f);
    EXPECT_NEAR(p->position.y, 2.0f - 0.1962f, 1e-5f);
    EXPECT_NEAR(p->position.z, 3.0f, 1e-6f);
}

TEST_F(Effects, StreakParticleKeepsItsPosition)
{
    ParticleEmitter e;
    e.streak = 1;
    e.drag = 1.0f;
    ASSERT_TRUE(e.AllocParticles(1));
    Particle *p = e.Spawn({ 5, 6, 7 }, { 10, 20, 30 });
    FrameTime = 0.05f;
    for (int i = 0; i < 10; i++) {
        e.Update();
    }
    ASSERT_EQ(e.ActiveCount(), 1);
    EXPECT_EQ(p->position, (Vec3 { 5, 6, 7 }));
    EXPECT_EQ(p->velocity, (Vec3 { 10, 20, 30 }));
}

TEST_F(Effects, SpinTurnsTheParticleEvenWhenHuge)
{
    ParticleEmitter e;
    e.spinBase = 1.0f; // a turn a second
    ASSERT_TRUE(e.AllocParticles(2));
    Particle *p = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    e.spinBase = 1e30f;
    Particle *wild = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    FrameTime = 0.25f;
    e.Update();
    EXPECT_EQ(p->rotation, 16383); // trunc(1 x 0.25 x 65535)
    EXPECT_EQ(e.ActiveCount(), 2); // and the huge spin wrapped without harm
    (void)wild;
}

TEST_F(Effects, PoolsNeverOverrun)
{
    ParticleEmitter e;
    EXPECT_FALSE(e.AllocParticles(-1));
    EXPECT_FALSE(e.AllocParticles(ParticleEmitter::MaxParticles + 1));
    EXPECT_EQ(e.PoolSize(), 0);
    EXPECT_EQ(e.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
    ASSERT_TRUE(e.AllocParticles(2));
    Particle *a = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    Particle *b = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    ASSERT_TRUE(a && b);
    EXPECT_EQ(e.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
    e.Free(a);
    EXPECT_EQ(e.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), a);
    // A particle whose life ended, freed again by its holder, is in the
    // free list once: the two slots give two particles, then none.
    e.SetLifetimeAndMaxSize(0.1f, 100.0f);
    e.Free(a);
    e.Free(b);
    a = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    FrameTime = 0.5f;
    e.Update();
    e.Free(a);
    e.Free(a);
    Particle *first = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    Particle *second = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    EXPECT_TRUE(first && second && first != second);
    EXPECT_EQ(e.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);

    FragmentEmitter f;
    ASSERT_TRUE(f.AllocFragments(1));
    EXPECT_NE(f.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
    EXPECT_EQ(f.Spawn({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
    Glow g;
    ASSERT_TRUE(g.AllocNodes(1));
    EXPECT_NE(g.AddNode({ 0, 0, 0 }), nullptr);
    EXPECT_EQ(g.AddNode({ 0, 0, 0 }), nullptr);
    ParticleEffect fx;
    ASSERT_TRUE(fx.AllocInstances(1));
    EXPECT_NE(fx.Start({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
    EXPECT_EQ(fx.Start({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
}

// A holder whose particle the emitter ended never reaches the particle that
// took its place: it sees none, and freeing leaves the new one live.
TEST_F(Effects, HeldParticleEndsWithItsLife)
{
    ParticleEmitter e;
    ASSERT_TRUE(e.AllocParticles(1));
    e.SetLifetimeAndMaxSize(0.1f, 100.0f);
    HeldParticle held;
    held.Spawn(e, { 1, 2, 3 }, { 0, 0, 0 });
    ASSERT_NE(held.Get(), nullptr);
    EXPECT_FLOAT_EQ(held.Get()->position.y, 2.0f);
    FrameTime = 0.5f;
    e.Update();
    EXPECT_EQ(held.Get(), nullptr);
    Particle *other = e.Spawn({ 4, 5, 6 }, { 0, 0, 0 });
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(held.Get(), nullptr); // the same slot, another life
    held.Free(&e);
    EXPECT_TRUE(other->live);
    EXPECT_EQ(e.ActiveCount(), 1);
    e.Free(other);
    held.Spawn(e, { 0, 0, 0 }, { 0, 0, 0 });
    ASSERT_NE(held.Get(), nullptr);
    held.Free(&e);
    EXPECT_EQ(held.Get(), nullptr);
    EXPECT_EQ(e.ActiveCount(), 0);
}

TEST_F(Effects, ListsHoldEveryLiveObject)
{
    auto count = [](auto *head) {
        int n = 0;
        for (; head; head = head->next) {
            n++;
        }
        return n;
    };
    const int emitters = count(LiveEffects.particleEmitters), glows = count(LiveEffects.glows);
    {
        ParticleEmitter a, b;
        Glow g;
        EXPECT_EQ(LiveEffects.particleEmitters, &b); // pushed on the front
        EXPECT_EQ(count(LiveEffects.particleEmitters), emitters + 2);
        EXPECT_EQ(count(LiveEffects.glows), glows + 1);
    }
    EXPECT_EQ(count(LiveEffects.particleEmitters), emitters);
    EXPECT_EQ(count(LiveEffects.glows), glows);
}

// What only the picture shows draws from the picture's own walk: the shared
// cursor, which the match's course follows, does not move.
TEST_F(Effects, SpawnsDrawFromThePicturesWalkNotTheSharedOne)
{
    MathTables::Cursor = 17;
    const int view = ViewRandom::Cursor();
    ParticleEmitter e;
    e.positionJitter = 2.0f;
    e.velocityJitter = 3.0f;
    e.spinRange = 1.0f;
    e.randomRotation = 1;
    e.AllocParticles(1);
    Particle p = *e.Spawn({ 1, 1, 1 }, { 0, 0, 1 });
    EXPECT_EQ(Random::Cursor(), 17);
    // Position, velocity, rotation and spin: four draws.
    EXPECT_EQ(ViewRandom::Cursor(), (view + 4) & 255);
    EXPECT_NE(p.position.x, 1.0f); // the jitter did move it
}

// ---- timed effects ----

TEST_F(Effects, LoopingEffectSpawnsOncePerCycle)
{
    ParticleEmitter e;
    e.fadeRate = 0.0001f;
    e.lifetime = 1000.0f;
    e.growth = 0;
    ASSERT_TRUE(e.AllocParticles(10));
    ParticleEffect fx;
    fx.duration = 5.0f;
    fx.flags = ParticleEffect::LoopFlag;
    fx.AddEmitter("Spark", 1.0f);
    fx.SetEmitter(0, &e);
    fx.SetEmitter(5, &e); // past the list: ignored
    ASSERT_TRUE(fx.AllocInstances(1));
    ASSERT_NE(fx.Start({ 0, 0, 0 }, { 0, 0, 0 }), nullptr);
    FrameTime = 0.25f;
    std::vector<float> spawnedAt;
    for (int frame = 1; frame <= 48; frame++) {
        int before = e.ActiveCount();
        fx.Update();
        if (e.ActiveCount() > before) {
            spawnedAt.push_back(0.25f * float(frame));
        }
    }
    // The first frame past 1.0 s of each 5 s cycle.
    EXPECT_EQ(spawnedAt, (std::vector<float> { 1.25f, 6.25f, 11.25f }));
}

TEST_F(Effects, FullEmitterIsRetriedNextFrame)
{
    ParticleEmitter e;
    e.fadeRate = 0.0001f;
    ASSERT_TRUE(e.AllocParticles(1));
    Particle *blocker = e.Spawn({ 0, 0, 0 }, { 0, 0, 0 });
    ParticleEffect fx;
    fx.AddEmitter("Spark", 0.0f);
    fx.SetEmitter(0, &e);
    ASSERT_TRUE(fx.AllocInstances(1));
    ParticleEffectInstance *k = fx.Start({ 3, 0, 0 }, { 0, 0, 0 });
    FrameTime = 0.1f;
    fx.Update();
    EXPECT_EQ(k->spawned[0], 0);
    e.Free(blocker);
    fx.Update();
    EXPECT_EQ(k->spawned[0], 1);
    EXPECT_EQ(e.FirstActive()->position, (Vec3 { 3, 0, 0 }));
}

TEST_F(Effects, OneShotEffectStopsAtItsDuration)
{
    ParticleEffect fx;
    fx.duration = 1.0f;
    fx.flags = ParticleEffect::MoveFlag;
    ASSERT_TRUE(fx.AllocInstances(1));
    ParticleEffectInstance *k = fx.Start({ 0, 0, 0 }, { 4, 0, 0 });
    FrameTime = 0.25f;
    for (int i = 0; i < 3; i++) {
        fx.Update();
    }
    EXPECT_EQ(fx.ActiveCount(), 1);
    EXPECT_FLOAT_EQ(k->position.x, 3.0f); // moving with its velocity
    fx.Update();
    EXPECT_EQ(fx.ActiveCount(), 0);
    EXPECT_EQ(k->active, 0);
    EXPECT_EQ(fx.Start({ 0, 0, 0 }, { 0, 0, 0 }), k);
}

// ---- fragments ----

TEST_F(Effects, FragmentsHoldThenFade)
{
    FragmentEmitter f;
    f.holdTime = 0.5f;
    f.fadeRate = 0.25f;
    f.velocityJitter = 0;
    ASSERT_TRUE(f.AllocFragments(1));
    Fragment *p = f.Spawn({ 0, 0, 0 }, { 2, 0, 0 });
    EXPECT_NEAR(std::sqrt(Dot(p->axis, p->axis)), 1.0f, 1e-3f);
    FrameTime = 0.125f;
    int lived = 0;
    while (f.ActiveCount() && lived < 100) {
        f.Update();
        lived += f.ActiveCount();
    }
    // Life 0.5 at 0.125 a frame: the fifth update would take it below 0.
    EXPECT_EQ(lived, 4);
    EXPECT_FLOAT_EQ(p->position.x, 1.0f);
}

TEST_F(Effects, DrawnColoursFollowTheFade)
{
    // A fragment's tip: opaque in the first half of its fade, then alpha / 128.
    EXPECT_EQ(FragmentTipAlpha(0x9000), 255u);
    EXPECT_EQ(FragmentTipAlpha(0x4000), 128u);
    const Color red { 1, 0, 0, 1 }, blue { 0, 0, 1, 0 };
    // Fresh: colour A (255 x 65535 >> 16 = 254); half way: an even blend.
    EXPECT_EQ(ParticleColor(red, blue, 0xFFFF), 0xFFFE0000u);
    EXPECT_EQ(ParticleColor(red, blue, 0x8000), 0x7F7F007Fu);
    // A colour from a file beyond 0..1 is held there: no overflow.
    const Color hot { 3, -1, 1, 7 };
    EXPECT_EQ(
        ParticleColor(hot, hot, 0xFFFF), ParticleColor({ 1, 0, 1, 1 }, { 1, 0, 1, 1 }, 0xFFFF));
}

// ---- glows ----

struct BlinkCase {
    const char *name;
    float on, off, timer, dt;
    const char *lit; // the lit state after each update
};

const BlinkCase kBlinks[] = {
    // Off time 0: the nodes keep the state they had.
    { "NeverBlinksWithoutOffTime", 0.5f, 0.0f, 0.0f, 0.25f, "11111111" },
    // Half a second on, half a second off.
    { "TogglesEveryHalfSecond", 0.5f, 0.5f, 0.0f, 0.25f, "11001100" },
    // Starting 0.25 s early it stays lit 0.75 s first.
    { "EarlyTimerStaysLitLonger", 0.5f, 0.5f, -0.25f, 0.25f, "11100110" },
    // A frame of many periods keeps only the remainder.
    { "LongFrameKeepsTheRemainder", 0.5f, 0.5f, 0.0f, 10.25f, "11001100" },
};

class GlowBlink : public Effects, public ::testing::WithParamInterface<BlinkCase> { };

TEST_P(GlowBlink, FollowsItsTimes)
{
    const BlinkCase &c = GetParam();
    Glow g;
    g.onTime = c.on;
    g.offTime = c.off;
    g.period = c.on + c.off;
    ASSERT_TRUE(g.AllocNodes(1));
    GlowNode *n = g.AddNode({ 0, 0, 0 });
    ASSERT_EQ(n->lit, 1);
    n->timer = c.timer;
    FrameTime = c.dt;
    std::string seen;
    for (std::size_t i = 0; i < std::strlen(c.lit); i++) {
        g.Update();
        seen += n->lit ? '1' : '0';
    }
    EXPECT_EQ(seen, c.lit);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlowBlink, ::testing::ValuesIn(kBlinks),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Effects, TinyPeriodAndHugeFrameStillEnd)
{
    Glow g;
    g.onTime = 0;
    g.offTime = 1e-6f;
    g.period = 1e-6f;
    ASSERT_TRUE(g.AllocNodes(1));
    GlowNode *n = g.AddNode({ 0, 0, 0 });
    FrameTime = 1e30f;
    g.Update(); // returns: the timer is reduced in one step
    EXPECT_TRUE(std::isfinite(n->timer));
    EXPECT_LE(n->timer, 1e-6f);
}

// ---- lazers ----

TEST_F(Effects, BeamsJoinAndLeaveTheirLazer)
{
    Lazer a, b;
    LazerBeam one, two;
    a.Add(one);
    a.Add(two);
    EXPECT_EQ(a.FirstBeam(), &two);
    EXPECT_EQ(two.next, &one);
    b.Add(two); // moves: it leaves a first
    EXPECT_EQ(a.FirstBeam(), &one);
    EXPECT_EQ(b.FirstBeam(), &two);
    EXPECT_EQ(two.owner, &b);
    // A beam that is not in the list only loses its owner and next.
    LazerBeam stray;
    stray.owner = &a;
    stray.next = &one;
    a.Remove(stray);
    EXPECT_EQ(stray.owner, nullptr);
    EXPECT_EQ(stray.next, nullptr);
    EXPECT_EQ(a.FirstBeam(), &one);
    {
        LazerBeam brief;
        a.Add(brief);
    } // a dying beam leaves the list
    EXPECT_EQ(a.FirstBeam(), &one);
    EXPECT_FLOAT_EQ(one.factors[0], 0.999f);
}

// ---- the pointer ----

TEST_F(Effects, PointerStaysInItsBox)
{
    struct Step {
        const char *name;
        std::function<void(Pointer &)> act;
        Vec2 want;
    };
    const Step steps[] = {
        { "MoveFarRight", [](Pointer &p) { p.Move(1000, 1000); }, { 639, 479 } },
        { "MoveFarLeft", [](Pointer &p) { p.Move(-5000, -1); }, { 0, 478 } },
        { "SetInside", [](Pointer &p) { p.SetPosition(100.5f, 20); }, { 100.5f, 20 } },
        { "ShrinkBox",
            [](Pointer &p) {
                p.SetBounds({ 200, 0 }, { 300, 10 });
            },
            { 200, 10 } },
    };
    Pointer p;
    EXPECT_EQ(p.previous, (Vec2 { -1, -1 }));
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act(p);
        EXPECT_EQ(p.current, s.want);
    }
    p.StorePrevious();
    EXPECT_EQ(p.previous, p.current);
}

TEST_F(Effects, NewCurrentPointerTakesOverThePosition)
{
    Pointer first;
    first.MakeCurrent(true);
    first.SetPosition(600, 400);
    {
        Pointer second;
        second.SetBounds({ 0, 0 }, { 319, 239 });
        second.MakeCurrent(true);
        EXPECT_EQ(CurrentPointer, &second);
        EXPECT_EQ(second.current, (Vec2 { 319, 239 }));
    }
    // Destroying the current pointer leaves none current.
    EXPECT_EQ(CurrentPointer, nullptr);
    first.MakeCurrent(true);
    first.MakeCurrent(false);
    EXPECT_EQ(CurrentPointer, nullptr);
}

// ---- records ----

ParticleEmitter &Filled(ParticleEmitter &e)
{
    e.colorA = { 0.1f, 0.2f, 0.3f, 0.4f };
    e.colorB = { 0.5f, 0.6f, 0.7f, 0.8f };
    e.sprite.Create(PixelFormat::A8R8G8B8, 4, 4);
    e.sprite.SetName("Dot");
    e.gravityFactor = 1.5f;
    e.drag = 0.25f;
    e.lifetime = 3;
    e.fadeRate = 0.75f;
    e.positionJitter = 2;
    e.velocityJitter = 4;
    e.randomRotation = 1;
    e.spinRange = 0.5f;
    e.initialSize = 6;
    e.growth = 7;
    e.spinBase = 8;
    e.maxSize = 9;
    e.depthBias = 10;
    e.streak = 1;
    return e;
}

TEST_F(Effects, RecordsRoundTripAndRefuseEveryShortCut)
{
    ParticleEmitter particle;
    Filled(particle);
    ParticleEffect composite;
    composite.duration = 2.5f;
    composite.flags = 3;
    composite.AddEmitter("Flash", 0);
    composite.AddEmitter("Smoke", 0.5f);
    FragmentEmitter fragment;
    fragment.colorA = { 1, 0, 0, 1 };
    fragment.spinRate = 3;
    fragment.reserved = 21;
    Glow glow;
    glow.color = { 0, 1, 0, 1 };
    glow.onTime = 0.25f;
    glow.offTime = 0.75f;
    glow.depthBias = 2;
    glow.bitmap.Create(PixelFormat::A8R8G8B8, 2, 2);
    glow.bitmap.SetName("GlowDot");
    struct Kind {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t> &, bool &)> reread;
    };
    auto via = [this](auto made) {
        return [this, made](const std::vector<std::uint8_t> &in, bool &ok) {
            auto object = made();
            ok = ReadBytes(*object, in);
            return ok ? BytesOf(*object) : std::vector<std::uint8_t> {};
        };
    };
    const Kind kinds[] = {
        { "PTX3", BytesOf(particle), via([] { return std::make_unique<ParticleEmitter>(); }) },
        { "PTC1", BytesOf(composite), via([] { return std::make_unique<ParticleEffect>(); }) },
        { "FRG1", BytesOf(fragment), via([] { return std::make_unique<FragmentEmitter>(); }) },
        { "GLW2", BytesOf(glow), via([] { return std::make_unique<Glow>(); }) },
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        bool ok = false;
        std::vector<std::uint8_t> again = k.reread(k.bytes, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(again, k.bytes);
        for (std::size_t cut = 0; cut < k.bytes.size(); cut++) {
            std::vector<std::uint8_t> shorter(k.bytes.begin(), k.bytes.begin() + long(cut));
            k.reread(shorter, ok);
            ASSERT_FALSE(ok) << "accepted " << cut << " of " << k.bytes.size() << " bytes";
        }
    }
    EXPECT_EQ(kinds[2].bytes.size(), 68u); // FRG1 is fixed

    // A composite keeps 254 characters of a longer name and reads on after it.
    Bytes longName;
    longName.U32(ParticleEffect::Magic).F32(2).U16(1).U16(2).Str(std::string(300, 'x')).F32(0.5f);
    longName.Str("Smoke").F32(1.5f);
    ParticleEffect read;
    ASSERT_TRUE(ReadBytes(read, longName.b));
    ASSERT_EQ(read.EmitterCount(), 2);
    EXPECT_EQ(std::string(read.EmitterName(0)), std::string(254, 'x'));
    EXPECT_EQ(read.StartTime(0), 0.5f);
    EXPECT_EQ(std::string(read.EmitterName(1)), "Smoke");
    EXPECT_EQ(read.StartTime(1), 1.5f);
    EXPECT_EQ(read.Emitter(1), nullptr);
}

TEST_F(Effects, OlderParticleRecordsTakeTheirDefaults)
{
    const std::vector<std::uint8_t> sprite = BytesOf(Bitmap {});
    // PTX1: no colour B, 12 ignored bytes in place of gravity, no rotation
    // or spin range, ignored words after the size and the spin, no depth bias.
    Bytes v1;
    v1.U32(ParticleEmitter::Magic1).F32(1).F32(0.5f).F32(0.25f).F32(0.75f).Raw(sprite).Zeros(12);
    v1.F32(0.1f).F32(2).F32(0.3f).F32(4).F32(5).F32(6).Zeros(4).F32(7).F32(8).Zeros(4).F32(9);
    v1.Zeros(2);
    ParticleEmitter a;
    a.depthBias = 99;
    ASSERT_TRUE(ReadBytes(a, v1.b));
    EXPECT_EQ(a.colorB.r, 1.0f);
    EXPECT_EQ(a.colorB.g, 0.5f);
    EXPECT_EQ(a.colorB.a, 0.0f); // colour A without alpha
    EXPECT_EQ(a.gravityFactor, 0.0f);
    EXPECT_EQ(a.lifetime, 2.0f);
    EXPECT_EQ(a.initialSize, 6.0f);
    EXPECT_EQ(a.growth, 7.0f);
    EXPECT_EQ(a.spinBase, 8.0f);
    EXPECT_EQ(a.maxSize, 9.0f);
    EXPECT_EQ(a.depthBias, 0.0f);
    EXPECT_EQ(a.streak, 0);

    // PTX2: colour B, gravity, rotation and spin range; no bias and no flags.
    Bytes v2;
    v2.U32(ParticleEmitter::Magic2).F32(1).F32(1).F32(1).F32(1).F32(0).F32(0).F32(1).F32(0.5f);
    v2.Raw(sprite).F32(3).F32(0.1f).F32(2).F32(0.3f).F32(4).F32(5).U8(1).F32(0.5f);
    v2.F32(6).F32(7).F32(8).F32(9);
    ParticleEmitter b;
    ASSERT_TRUE(ReadBytes(b, v2.b));
    EXPECT_EQ(b.colorB.a, 0.5f);
    EXPECT_EQ(b.gravityFactor, 3.0f);
    EXPECT_EQ(b.randomRotation, 1);
    EXPECT_EQ(b.spinRange, 0.5f);
    EXPECT_EQ(b.maxSize, 9.0f);
    EXPECT_EQ(b.depthBias, 0.0f);

    Bytes unknown;
    unknown.U32(0x50545834).Raw(v2.b);
    EXPECT_FALSE(ReadBytes(b, unknown.b));
}

TEST_F(Effects, GlowRecordsOldAndHostile)
{
    // GLW1: 35 bytes, no depth bias and no bitmap.
    Bytes v1;
    v1.U32(Glow::Magic1).F32(1).F32(0).F32(0).F32(1).F32(3).U16(8).U8(0).F32(0.5f).F32(0.25f);
    ASSERT_EQ(v1.b.size(), 35u);
    Glow g;
    g.depthBias = 5;
    g.bitmap.Create(PixelFormat::A8R8G8B8, 2, 2);
    ASSERT_TRUE(ReadBytes(g, v1.b));
    EXPECT_EQ(g.period, 0.75f);
    EXPECT_EQ(g.depthBias, 0.0f);
    EXPECT_EQ(g.bitmap.format, PixelFormat::None);
    EXPECT_EQ(g.segments, 8);
    // A negative on time would make the period useless: refused, glow unchanged.
    Bytes bad;
    bad.U32(Glow::Magic1).F32(1).F32(0).F32(0).F32(1).F32(3).U16(8).U8(0).F32(-1).F32(0.25f);
    EXPECT_FALSE(ReadBytes(g, bad.b));
    EXPECT_EQ(g.onTime, 0.5f);
}

} // namespace
