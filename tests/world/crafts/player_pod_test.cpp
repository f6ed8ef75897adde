// The craft base on code-built models in a small match: the state machine
// through launch, flight, death and relaunch under a fixed step, the sharing
// of energy, weapon selection and firing, hyperspace, the choice of the pod
// to dock and of its site, pod selection, damage feedback and the wreck's
// chunk bursts.
#include "core/strings.h"
#include "sound/sample.h"
#include "tests/world/pods/pod_fixture.h"
#include "world/crafts/engine_sound_emitter.h"
#include "world/crafts/landing_gear.h"
#include "world/crafts/player_pod.h"
#include "world/effects/chunk.h"
#include "world/pods/prisoner.h"
#include "world/pods/utility_pods.h"
#include "world/pods/weapon_pods.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A match that says which craft is viewed, counts lives or not and offers
// its pod table.
class CraftMatch : public RecordingMatch {
public:
    // With the default null `viewed` no real craft matches, so effects reserved for the viewed
    // craft stay off until a test points this at its craft.
    bool IsViewed(const Pod *craft) override { return craft == viewed; }
    // Zero stands for a mode that does not count lives; three is just a number above zero, as the
    // craft's own count comes from Spawn.
    int GetLives() override { return countsLives ? 3 : 0; }
    bool IsArcadeOrRescue() override { return arcade; }
    int PodTableSize() override { return int(podTable.size()); }
    // The index is not checked, so a caller has to stay below PodTableSize.
    Pod *PodTableAt(int i) override { return podTable[std::size_t(i)]; }

    const Pod *viewed = nullptr;
    bool countsLives = true;
    bool arcade = false;
    // Borrowed pointers to pool pods. Tests assign the whole list before a search, so a pod
    // missing from it cannot become the dock candidate even when it is in the world.
    std::vector<Pod *> podTable;
};

// Fixture with one craft that is already set up, reset and registered with the physics. Tests
// drive it either through Update alone, when only the craft's own clock matters, or through Frame
// when the physics must move too.
class PlayerPodTest : public PodWorld {
protected:
    void SetUp() override
    {
        PodWorld::SetUp();
        // The recorder replaces the base fixture's sound object only after the base SetUp has run;
        // TearDown puts that object back before the base cleans up.
        TheSoundSystem = &playing;
        CreatePoolOnCodeModels();
        ASSERT_TRUE(craft.Setup());
        craft.Reset();
        CurrentMatch = &match;
        physics.AddCollider(&craft);
        // Much of the arithmetic below rests on this step: 10 updates make a second, a launch at
        // 10 units a second rises one unit per update, and exp(-0.4) in the thrust test is one
        // step of easing.
        FrameTime = 0.1f;
    }
    void TearDown() override
    {
        // Undoes SetUp while the match and the recorder are still in place. The globals must let
        // go of `match` and `playing` here, because members of this class are destroyed before
        // those of the base fixture.
        physics.RemoveCollider(&craft);
        craft.Reset();
        CurrentMatch = nullptr;
        TheSoundSystem = &sound;
        PodWorld::TearDown();
    }

    // Launched and flying at radius 1100 over the identity place.
    void Fly(int lives = 3)
    {
        // Runs updates without physics steps until the launch is over. The rise of 60 units takes
        // about 60 updates, so the limit of 100 ends the loop if the state machine gets stuck.
        craft.Spawn(Quaternion::Identity, Quaternion::Identity, lives);
        for (int i = 0; i < 100 && craft.state != PlayerPod::StateFlying; i++) {
            craft.Update(false);
        }
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_EQ(craft.state, PlayerPod::StateFlying);
    }
    // One fixed step of the match: the craft's update, then the physics.
    void Frame()
    {
        // The update comes first so that the step integrates the forces and state of the same
        // frame; figures that depend on the frame count assume this order.
        craft.Update(false);
        physics.Step();
    }

    // A pool pod of that kind loose in the world at (x, z) over the shell.
    Pod *Loose(int kind, float x = 300.0f, float z = 300.0f)
    {
        // An empty pool is reported as a failure but returns null instead of stopping, so callers
        // test the pointer.
        Pod *p = TheWorldPool.AllocPod(kind);
        EXPECT_NE(p, nullptr);
        if (!p) {
            return nullptr;
        }
        Place(*p, x, z);
        // Without spin the pod keeps the orientation that Place gave it, which keeps docking and
        // distances repeatable.
        p->spin = Vec3::Zero;
        // A pod that already belongs to a world must not be registered a second time.
        if (!p->World()) {
            physics.AddCollider(p);
        }
        return p;
    }
    // Docks the pod where the craft's rules choose; false when it cannot.
    bool DockOn(Pod *p)
    {
        // Success is read from the growth of the assembly, not from a return value. The comparison
        // is "greater" and not "one more", since a pod can bring a whole subtree with it.
        const int before = craft.assemblyCount;
        craft.dockCandidate = p;
        // -1 means that no site is chosen yet, so ChooseDockSite starts afresh instead of from the
        // site of an earlier candidate.
        craft.dockSiteIndex = -1;
        craft.ChooseDockSite();
        craft.DockCandidate();
        return craft.assemblyCount > before;
    }
    // Docks a new pod of that kind, first docking cargo pods until the craft
    // offers a site it takes (cannons and missiles sit on top of others).
    Pod *DockNew(int kind)
    {
        // The wanted pod is allocated once and offered again after every cargo pod added. The
        // craft may thus end up with more pods than the caller asked for, so tests read
        // assemblyCount instead of assuming it.
        Pod *p = Loose(kind);
        for (int tries = 0; p && tries < 6; tries++) {
            if (DockOn(p)) {
                return p;
            }
            // A cargo pod that finds no site would not be helped by more cargo pods, so that kind
            // gives up at once; other kinds give up when the helper pod cannot dock.
            if (kind == CargoPodKind || !DockOn(Loose(CargoPodKind))) {
                break;
            }
        }
        return nullptr;
    }
    std::string Newest() const
    {
        return craft.messages.LineCount() > 0 ? craft.messages.LineAt(0).text : "";
    }
    // Whether the newest line is that text, added in the last update.
    bool JustAdded(const std::string &text) const
    {
        // The age tells a repeated message from an old line with the same text: a line from an
        // earlier update has aged above zero, so the exact comparison is intended.
        return craft.messages.LineCount() > 0 && craft.messages.LineAt(0).age == 0.0f
            && craft.messages.LineAt(0).text == text;
    }

    // Declared before the craft, so the recorder and the match are destroyed after it.
    PlayRecorder playing;
    CraftMatch match;
    PlayerPod craft;
};

// ---- the state machine ----

TEST_F(PlayerPodTest, LaunchFlightDeathAndRelaunchCountLivesDown)
{
    struct Row {
        float time;
        int state;
        int lives;
        float radius; // 0: not checked
    };
    // Launch rises 10 units a second from 1040 to 1100 (6 s); a death at
    // 8 s sinks the wreck for 2.5 s, then the pilot sinks back to 1040 at
    // 10 units a second and a new launch starts while lives are left.
    const Row rows[] = {
        { 0.05f, PlayerPod::StateLaunch, 2, 1041.0f },
        { 3.0f, PlayerPod::StateLaunch, 2, 1070.0f },
        { 6.5f, PlayerPod::StateFlying, 2, 1100.0f },
        { 9.0f, PlayerPod::StateDying, 2, 0.0f },
        { 11.0f, PlayerPod::StateDown, 1, 0.0f },
        { 17.0f, PlayerPod::StateLaunch, 1, 0.0f },
        { 23.5f, PlayerPod::StateFlying, 1, 1100.0f },
        { 25.0f, PlayerPod::StateDying, 1, 0.0f },
        { 27.5f, PlayerPod::StateDown, 0, 0.0f },
        { 40.0f, PlayerPod::StateDown, 0, 1040.0f },
    };
    // Both times fall while the craft is flying: the first launch ends at 6 s, and the second,
    // started at about 16.5 s, ends at about 22.5 s.
    const float kills[] = { 8.0f, 24.0f };

    // The two lives last for exactly the two kills. A life goes when the wreck phase ends and not
    // at the kill, so the rows in StateDying still show the old count.
    craft.Spawn(Quaternion::Identity, Quaternion::Identity, 2);
    ASSERT_EQ(craft.state, PlayerPod::StateLaunch);
    EXPECT_FLOAT_EQ(craft.radius, PlayerPod::FloorRadius);
    int frame = 0;
    for (const Row &row : rows) {
        // Rows share one running clock, so they must stay sorted by time. A row at 0.05 s runs one
        // frame and finds 1041; a row at 3.0 s has run 30 and finds 1070.
        while (float(frame) * FrameTime < row.time) {
            for (float k : kills) {
                // The tolerance absorbs rounding in frame * 0.1 and is far smaller than a step, so
                // every kill time matches a single frame.
                if (std::fabs(float(frame) * FrameTime - k) < 0.01f) {
                    craft.Kill(nullptr);
                }
            }
            Frame();
            frame++;
        }
        SCOPED_TRACE(row.time);
        EXPECT_EQ(craft.state, row.state);
        EXPECT_EQ(craft.lives, row.lives);
        if (row.radius > 0.0f) {
            EXPECT_NEAR(craft.radius, row.radius, 0.05f);
        }
    }
}

// Varies what the timeline above holds fixed: the enemy flag, a mode that counts no lives, and a
// kill before flight height is reached.
TEST_F(PlayerPodTest, TheOtherLifeRulesAndAKillDuringLaunch)
{
    struct Case {
        const char *name;
        bool indigo, countsLives;
        float killAt;   // during launch (< 6 s) or flight
        int livesAfter; // once down
        bool relaunches;
    };
    const Case cases[] = {
        { "an enemy loses every life", true, true, 1.0f, 0, false },
        { "a mode without lives never counts down", false, false, 7.0f, 2, true },
        { "a kill during launch sinks from the launch height", false, true, 3.0f, 1, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        craft.Reset();
        match.countsLives = c.countsLives;
        craft.indigo = c.indigo ? 1 : 0;
        craft.Spawn(Quaternion::Identity, Quaternion::Identity, 2);
        // An enemy craft skips the rise and starts at flight height, so its kill at 1 s is not a
        // kill during launch.
        EXPECT_FLOAT_EQ(craft.radius, c.indigo ? PlayerPod::FlightRadius : PlayerPod::FloorRadius);
        int frame = 0;
        float heightAtKill = 0.0f;
        for (; float(frame) * FrameTime < c.killAt; frame++) {
            Frame();
        }
        // Taken before the kill. For the kill at 3 s this is about 1070, which shows that the
        // wreck sinks from where it was and does not jump to flight height first.
        heightAtKill = craft.radius;
        craft.Kill(nullptr);
        EXPECT_EQ(craft.state, PlayerPod::StateDying);
        Frame();
        EXPECT_LT(craft.radius, heightAtKill);
        // The wreck starts sinking slowly: in its first 0.1 s it drops by less than 0.1 units.
        EXPECT_GT(craft.radius, heightAtKill - 0.1f);
        // Killing a wreck again does nothing.
        craft.Kill(nullptr);
        EXPECT_EQ(craft.state, PlayerPod::StateDying);
        // 30 frames are 3 s, past the 2.5 s of the wreck.
        for (int i = 0; i < 30; i++) {
            Frame();
        }
        EXPECT_EQ(craft.state, PlayerPod::StateDown);
        EXPECT_EQ(craft.lives, c.livesAfter);
        bool launched = false;
        // 20 s cover the pilot's sinking, at most 60 units or 6 s, and the start of a new launch.
        // The launch is remembered in a flag because it is over again before the loop ends.
        for (int i = 0; i < 200; i++) {
            Frame();
            launched = launched || craft.state == PlayerPod::StateLaunch;
        }
        EXPECT_EQ(launched, c.relaunches);
    }
}

TEST_F(PlayerPodTest, TheLaunchStageFoldsItsLegsThenFallsAwayAndSinks)
{
    // An empty sample is enough, as the recorder is searched for its address and not for its
    // contents.
    Sample doors;
    assets.capsuleDoors = &doors;
    match.viewed = &craft;
    struct Row {
        float time;
        int state;
        float legAngle; // < 0: not checked
    };
    // The craft rises 10 units a second from 1040: the legs fold from 0.35
    // of the 60-unit rise (2.1 s) and the stage lets go at 0.75 (4.5 s),
    // first rising on its start speed, then falling under the surface.
    const Row rows[] = {
        { 1.0f, LandingGear::Attached, 0.0f },
        { 3.05f, LandingGear::Folding, (0.5f - 0.35f) * 2.243995f },
        { 4.3f, LandingGear::Folding, 0.7853982f },
        { 5.0f, LandingGear::Falling, -1.0f },
        { 14.0f, LandingGear::Falling, -1.0f },
        { 17.0f, LandingGear::Idle, -1.0f },
    };
    craft.Spawn(Quaternion::Identity, Quaternion::Identity, 1);
    // One reference serves for the whole test, since the gear moves through its states in place
    // and is not replaced.
    const LandingGear &gear = *craft.landingGear;
    EXPECT_EQ(gear.state, LandingGear::Attached);
    // The fall speed counts downwards, so a negative start carries the stage up for a while after
    // it lets go.
    EXPECT_FLOAT_EQ(gear.fallSpeed, -6.0f);
    int frame = 0;
    float highest = 0.0f;
    for (const Row &row : rows) {
        while (float(frame) * FrameTime < row.time) {
            Frame();
            frame++;
            // Heights count only after release; before that the stage rides up with the craft,
            // which would say nothing about its own motion.
            if (gear.state == LandingGear::Falling) {
                highest = std::max(highest, gear.height);
            }
        }
        SCOPED_TRACE(row.time);
        EXPECT_EQ(gear.state, row.state);
        if (row.legAngle >= 0.0f) {
            // The fold turns 2.243995 radians per full rise. Halfway up that gives 0.15 * 2.243995
            // = 0.337; the stop at 0.7853982 is reached 0.35 of the rise after the fold begins, at
            // 0.70, so the legs rest at 4.3 s just before release at 0.75.
            EXPECT_NEAR(gear.legAngle, row.legAngle, 0.03f);
        }
    }
    // Release is at 1040 + 45 = 1085, so the stage has to climb more than one further unit on its
    // own to pass 1086.
    EXPECT_GT(highest, 1040.0f + 0.75f * 60.0f + 1.0f);
    // The sound belongs to one moment of the sequence and must not repeat on the frames that
    // follow.
    EXPECT_EQ(std::count(playing.played.begin(), playing.played.end(), &doors), 1);
    // The sample is local to this test, so the shared assets must drop its address before it goes
    // out of scope.
    assets.capsuleDoors = nullptr;
}

// Checks one call of ApplyThrust from rest. The input is eased first, then split into the main
// pod's thrust and that of the engine pods; only the second part costs fuel.
TEST_F(PlayerPodTest, ThrustEasesInAndBurnsFuelOnlyForEnginePods)
{
    struct Case {
        const char *name;
        float input;
        bool engine;
        float fuel;         // of the one fuel pod
        float noseSpeed;    // along the nose, as a share of the top speed
        float engineThrust; // after one step
        bool pushes;
        float fuelAfter;
    };
    // The easing starts at 0.05 of the input and closes in exponentially at 4 a second: 1 - 0.95 *
    // 0.67032 = 0.3632. Full input therefore gives a main thrust of 1.0896 and an engine thrust of
    // 0.5448 after this step.
    const float k = 1.0f - 0.95f * std::exp(-0.4f); // one 0.1 s step
    // Fuel burnt is thrust * 0.01 * time, here 0.5448 * 0.01 * 0.1 = 0.000545. A pod at 0.02
    // already counts as empty and keeps that rest. At top speed the force stops but the engine
    // still burns; in reverse the main pod pushes alone.
    const Case cases[] = {
        { "the main pod alone", 1.0f, false, 1.0f, 0.0f, 0.0f, true, 1.0f },
        { "an engine pod with fuel", 1.0f, true, 1.0f, 0.0f, 1.5f * k, true,
            1.0f - 1.5f * k * 0.01f * 0.1f },
        { "an engine pod without fuel", 1.0f, true, 0.02f, 0.0f, 0.0f, true, 0.02f },
        { "at top speed", 1.0f, true, 1.0f, 1.0f, 1.5f * k, false, 1.0f - 1.5f * k * 0.01f * 0.1f },
        { "reverse at top speed forward", -1.0f, true, 1.0f, 1.0f, 0.0f, true, 1.0f },
        { "no input", 0.0f, true, 1.0f, 0.0f, 0.0f, false, 1.0f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected values assume that the easing starts from zero, so nothing may carry over
        // from the case before.
        craft.Reset();
        Fly();
        auto *fuel = static_cast<FuelPod *>(DockNew(FuelPodKind));
        ASSERT_NE(fuel, nullptr);
        fuel->fuel = c.fuel;
        if (c.engine) {
            ASSERT_NE(DockNew(EnginePodKind), nullptr);
        }
        // Every pod beyond the main one lowers the top speed by 0.7692308: a craft with one docked
        // pod reaches 100.2298. It is computed after docking because DockNew may have added cargo
        // pods.
        const float vmax = 100.999f - 0.7692308f * float(craft.assemblyCount - 1);
        craft.worldVelocity = Vec3 { 0.0f, 0.0f, 1.0f } * (c.noseSpeed * vmax);
        // Docking and flight may have left a force behind; cleared, so that whatever is found
        // afterwards comes from this call.
        craft.force = Vec3::Zero;
        craft.thrustInput = c.input;
        craft.ApplyThrust();
        EXPECT_NEAR(craft.easedThrust, c.input * k, 1e-5f);
        EXPECT_NEAR(craft.engineThrust, c.engineThrust, 1e-5f);
        EXPECT_NEAR(craft.mainThrust, 3.0f * c.input * k, 1e-5f);
        EXPECT_EQ(craft.force.Length() > 0.0f, c.pushes);
        EXPECT_NEAR(fuel->fuel, c.fuelAfter, 1e-6f);
    }
}

// The craft borrows one emitter of every kind when it joins the physics and gives them back when
// it leaves, so the test triggers both by adding and removing the collider.
TEST_F(PlayerPodTest, EngineSoundsComeFromThePoolAndFollowTheEngines)
{
    class Source : public EngineSoundSource {
    public:
        EngineSoundEmitter *TakeEngineSound(EngineSoundKind kind) override
        {
            taken[kind]++;
            return &emitters[kind];
        }
        void ReturnEngineSound(EngineSoundKind kind, EngineSoundEmitter *e) override
        {
            EXPECT_EQ(e, &emitters[kind]);
            // The craft has to give up ownership before it returns the emitter, so that the next
            // user finds it free.
            EXPECT_EQ(e->owner, nullptr);
            returned[kind]++;
        }
        EngineSoundEmitter emitters[EngineSoundKindCount];
        int taken[EngineSoundKindCount] = {}, returned[EngineSoundKindCount] = {};
    } source;
    // SetUp registered the craft while no source was installed. It has to leave and join again to
    // take its sounds from this one.
    physics.RemoveCollider(&craft);
    EngineSounds = &source;
    physics.AddCollider(&craft);
    for (int k = 0; k < EngineSoundKindCount; k++) {
        EXPECT_EQ(craft.engineSounds[k], &source.emitters[k]);
        EXPECT_EQ(source.emitters[k].owner, &craft);
        // The addresses are compared, not the coordinates: the emitter refers to the craft's own
        // position and so follows it without being updated.
        EXPECT_EQ(source.emitters[k].GetPosition(), &craft.position);
    }
    Fly();
    // The main pod's own thrust and a turn: the ion and control sounds swell
    // at 5 a second; the external engines stay silent.
    for (int i = 0; i < 3; i++) {
        // A step changes the volume by 5 * 0.1 = 0.5. Two steps reach the full 1.0, and the third
        // shows that it stays there.
        craft.thrustInput = 1.0f;
        craft.turnInput = 1.0f;
        craft.ApplyThrust();
        physics.Step();
    }
    EXPECT_FLOAT_EQ(source.emitters[EngineIon].volume, 1.0f);
    EXPECT_FLOAT_EQ(source.emitters[EngineControl].volume, 1.0f);
    EXPECT_FLOAT_EQ(source.emitters[EngineExt].volume, 0.0f);
    craft.thrustInput = craft.turnInput = 0.0f;
    craft.ApplyThrust();
    physics.Step();
    // One step without input takes 0.5 off again, so the sound fades instead of stopping dead.
    EXPECT_FLOAT_EQ(source.emitters[EngineIon].volume, 0.5f);

    physics.RemoveCollider(&craft);
    for (int k = 0; k < EngineSoundKindCount; k++) {
        EXPECT_EQ(source.taken[k], 1);
        EXPECT_EQ(source.returned[k], 1);
        EXPECT_EQ(craft.engineSounds[k], nullptr);
    }
    // The source is local, so the global is cleared before the craft joins again; it joins so that
    // TearDown finds it registered as usual.
    EngineSounds = nullptr;
    physics.AddCollider(&craft);
}

// Covers both ways a text is found: from the table when it has an entry, and otherwise the key
// itself, which is what the other tests here compare with.
TEST_F(PlayerPodTest, CockpitTextsComeFromTheStringTableOrShowTheirKeys)
{
    StringTable table;
    table.AddLanguage("English");
    table.SetText(table.AddEntry("Startup0"), 0, "Systems check");
    table.SetText(table.AddEntry("PodConn"), 0, " docked");
    table.SetLanguage("English");
    assets.strings = &table;
    // Has to follow the assignment of the table, from which it fills the message texts. Startup1
    // has no entry, so its key shows instead.
    LoadCockpitMessages();
    EXPECT_STREQ(CockpitText(MsgStartup0), "Systems check");
    EXPECT_STREQ(CockpitText(MsgStartup1), "Startup1");

    // The first startup text comes as the launch starts; a docked pod is
    // named by its kind.
    craft.Spawn(Quaternion::Identity, Quaternion::Identity, 1);
    craft.Update(false);
    EXPECT_EQ(Newest(), "Systems check");
    Fly();
    ASSERT_NE(DockNew(CargoPodKind), nullptr);
    // The table text carries its own leading space, as the name of the kind is simply put in front
    // of it.
    EXPECT_EQ(Newest(), std::string(PodKindName(CargoPodKind)) + " docked");

    assets.strings = nullptr;
    // The loaded texts are global and would outlive this table, so later tests that expect a key
    // such as "PodDisconn" could meet them; they are emptied here.
    for (std::string &text : CockpitMessages) {
        text.clear();
    }
}

// Without a match neither Spawn nor Kill may act: the craft stays down and its health stays whole.
TEST_F(PlayerPodTest, NothingChangesStateOutsideAMatch)
{
    CurrentMatch = nullptr;
    craft.Spawn(Quaternion::Identity, Quaternion::Identity, 3);
    EXPECT_EQ(craft.state, PlayerPod::StateDown);
    craft.Kill(nullptr);
    EXPECT_EQ(craft.state, PlayerPod::StateDown);
    EXPECT_FLOAT_EQ(craft.health, 1.0f);
}

TEST_F(PlayerPodTest, TheNameKeepsNineteenCharacters)
{
    craft.SetName("A name far longer than nineteen");
    // Cut after 19 characters, spaces counted, with the end of the string still in place. A null
    // name gives an empty one.
    EXPECT_STREQ(craft.name, "A name far longer t");
    craft.SetName(nullptr);
    EXPECT_STREQ(craft.name, "");
}

// ---- energy and weapons ----

TEST_F(PlayerPodTest, EnergyGoesToTheSelectedWeaponFirst)
{
    // The intervals are seconds between shots, so a weapon short of energy gets a longer one. The
    // selected weapon is served in full before the rest share what is left.
    struct Case {
        const char *name;
        int cannons, missiles, clusters;
        int weapon;
        float power;
        float cannonInterval, missileInterval, clusterInterval;
    };
    // Stands for a weapon that gets no energy or has no pod aboard: its next shot never comes due.
    const float none = FLT_MAX;
    // One cannon takes 0.75 for an interval of 0.25 s and a missile pod 2.0 for 1 s. Four cannons
    // fire 1.75 times as fast for 1.3125, so 0.65625 doubles their interval. With a cannon first,
    // 2.0 - 0.75 leaves 1.25 and the missile waits 2.0 / 1.25 = 1.6 s.
    const Case cases[] = {
        { "four cannons with power enough", 4, 0, 0, 1, 2.0f, 0.25f / 1.75f, none, none },
        { "four cannons with half the power", 4, 0, 0, 1, 0.65625f, 0.5f / 1.75f, none, none },
        { "one cannon", 1, 0, 0, 1, 1.0f, 0.25f, none, none },
        { "cannon first, the missile short", 1, 1, 0, 1, 2.0f, 0.25f, 2.0f / 1.25f, none },
        { "missile first takes it all", 1, 1, 0, 3, 2.0f, none, 1.0f, none },
        { "cluster first, then missile, then cannon", 1, 1, 1, 2, 3.75f, 0.25f, 1.0f, 0.2f },
        { "no power", 1, 1, 1, 1, 0.0f, none, none, none },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        craft.Reset();
        Fly();
        for (int i = 0; i < c.cannons; i++) {
            ASSERT_NE(DockNew(CannonPodKind), nullptr);
        }
        for (int i = 0; i < c.missiles; i++) {
            ASSERT_NE(DockNew(MissilePodKind), nullptr);
        }
        for (int i = 0; i < c.clusters; i++) {
            ASSERT_NE(DockNew(ClusterPodKind), nullptr);
        }
        // Docking can select a weapon by itself, so the choice for the case is made after the last
        // pod is aboard.
        craft.SelectWeapon(c.weapon);
        ASSERT_EQ(craft.selectedWeapon, c.weapon);
        // Replaces the power that the docked pods add up to, so that the shares follow from the
        // number in the table alone.
        craft.summedPower = c.power;
        craft.DistributeEnergy();
        EXPECT_NEAR(craft.fireInterval[PlayerPod::WeaponCannon], c.cannonInterval, 1e-5f);
        EXPECT_NEAR(craft.fireInterval[PlayerPod::WeaponMissile], c.missileInterval, 1e-5f);
        EXPECT_NEAR(craft.fireInterval[PlayerPod::WeaponCluster], c.clusterInterval, 1e-5f);
        EXPECT_EQ(craft.fireInterval[PlayerPod::WeaponMine], none);
        // The torch is not part of the sharing: it keeps -1 even when there is no power, where
        // other weapons get FLT_MAX.
        EXPECT_EQ(craft.fireInterval[PlayerPod::WeaponTorch], -1.0f);
    }
}

TEST_F(PlayerPodTest, LeftoverEnergyFillsTurretsAndFuelHalfAUnitEach)
{
    Fly();
    Pod *fuel = DockNew(FuelPodKind);
    ASSERT_NE(fuel, nullptr);
    static_cast<FuelPod *>(fuel)->fuel = 0.0f;
    // Less than the half unit that one pod may take, so the single fuel pod absorbs all of it and
    // nothing is left over.
    craft.summedPower = 0.3f;
    craft.DistributeEnergy();
    EXPECT_GT(static_cast<FuelPod *>(fuel)->fuel, 0.0f);
    EXPECT_FLOAT_EQ(craft.energyLeft, 0.0f);
}

TEST_F(PlayerPodTest, WeaponSelectionSkipsEmptyKindsAndSaysSo)
{
    Sample select[SelectSoundCount];
    for (int i = 0; i < SelectSoundCount; i++) {
        // One sample per weapon, so the address that was played tells which weapon's sound it was.
        assets.selectSounds[i] = &select[i];
    }
    match.viewed = &craft;
    Fly();
    ASSERT_NE(DockNew(CannonPodKind), nullptr);
    ASSERT_NE(DockNew(MissilePodKind), nullptr);
    // The first cannon chose the cannon; the first missile, with a cannon
    // aboard, the missile.
    EXPECT_EQ(craft.selectedWeapon, PlayerPod::WeaponMissile);

    struct Step {
        const char *name;
        int op; // 0..5 select that weapon, 6 next, 7 previous
        int weapon;
        const char *message; // null: no new message
    };
    // The steps form a chain, each starting from the weapon the last one left. The cycle runs
    // torch, cannon, cluster, missile, mine, bomb and skips kinds without a pod. The last step
    // uses 9 because 6 and 7 mean next and previous in this table.
    const Step steps[] = {
        { "no cluster pod", PlayerPod::WeaponCluster, PlayerPod::WeaponMissile, nullptr },
        { "the torch always", PlayerPod::WeaponTorch, PlayerPod::WeaponTorch, "WpnSelCutter" },
        { "the same again", PlayerPod::WeaponTorch, PlayerPod::WeaponTorch, nullptr },
        { "next: cannon", 6, PlayerPod::WeaponCannon, "WpnSelCannon" },
        { "next skips the cluster", 6, PlayerPod::WeaponMissile, "WpnSelMissile" },
        { "next wraps past mine and bomb", 6, PlayerPod::WeaponTorch, "WpnSelCutter" },
        { "previous wraps back", 7, PlayerPod::WeaponMissile, "WpnSelMissile" },
        { "previous: cannon", 7, PlayerPod::WeaponCannon, "WpnSelCannon" },
        { "no bomb pod", PlayerPod::WeaponBomb, PlayerPod::WeaponCannon, nullptr },
        { "out of range", 9, PlayerPod::WeaponCannon, nullptr },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Text and sounds are cleared before every step, so an empty list afterwards proves that a
        // refused or repeated selection stays silent.
        craft.messages.Clear();
        playing.played.clear();
        if (s.op == 6) {
            craft.NextWeapon();
        } else if (s.op == 7) {
            craft.PrevWeapon();
        } else {
            craft.SelectWeapon(s.op);
        }
        EXPECT_EQ(craft.selectedWeapon, s.weapon);
        if (s.message) {
            EXPECT_EQ(Newest(), s.message);
            ASSERT_EQ(playing.played.size(), 1u);
            EXPECT_EQ(playing.played[0], &select[s.weapon]);
        } else {
            EXPECT_EQ(Newest(), "");
            EXPECT_TRUE(playing.played.empty());
        }
    }
    // The samples are local; the shared assets must not keep their addresses.
    for (int i = 0; i < SelectSoundCount; i++) {
        assets.selectSounds[i] = nullptr;
    }
}

TEST_F(PlayerPodTest, MissilesFireRoundRobinAndAChargingPodLosesItsTurn)
{
    Fly();
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(DockNew(MissilePodKind), nullptr);
    }
    craft.SelectWeapon(PlayerPod::WeaponMissile);
    ASSERT_EQ(craft.lists[MainPod::MissileList].count, 3);
    // Remembers the order of the craft's own missile list, which is the order of the turns.
    Pod *listed[3];
    for (int i = 0; i < 3; i++) {
        listed[i] = craft.ListPod(MainPod::MissileList, i);
    }
    // Sets the charge of the three pods at once, so that a test step decides which pod is ready
    // instead of waiting for the pods to charge.
    auto charge = [&](float c) {
        for (Pod *p : listed) {
            static_cast<WeaponPod *>(p)->charge = c;
        }
    };
    // With a zero interval the timer does not hold a shot back, which leaves the order of turns as
    // the one thing under test.
    craft.fireInterval[PlayerPod::WeaponMissile] = 0.0f;
    charge(1.0f);
    const int expected[] = { 0, 1, 2, 0 };
    for (int e : expected) {
        SCOPED_TRACE(e);
        // Asked before the shot, this names the pod whose turn it is; the shot must then come from
        // the same pod, and it moves the turn on.
        EXPECT_EQ(craft.GetWeaponPod(), listed[e]);
        Pod *fired = nullptr;
        int index = -1;
        ASSERT_TRUE(craft.FireWeapon(fired, index));
        EXPECT_EQ(fired, listed[e]);
        EXPECT_GE(index, 0);
        // Recharges the pods after the shot so that a spent pod does not lose its turn in this
        // part.
        charge(1.0f);
    }
    // The second pod is charging: its turn fails and passes; the timer is
    // not restarted, so the next attempt fires the third.
    craft.fireInterval[PlayerPod::WeaponMissile] = 0.5f;
    // The timer stands at 0.6 against an interval of 0.5, so a refusal can only come from the
    // uncharged pod. The last round ended with pod 0, which makes it the turn of pod 1.
    craft.fireTimer[PlayerPod::WeaponMissile] = 0.6f;
    static_cast<WeaponPod *>(listed[1])->charge = 0.0f;
    Pod *fired = nullptr;
    int index = -1;
    EXPECT_FALSE(craft.FireWeapon(fired, index));
    EXPECT_FLOAT_EQ(craft.fireTimer[PlayerPod::WeaponMissile], 0.6f);
    ASSERT_TRUE(craft.FireWeapon(fired, index));
    EXPECT_EQ(fired, listed[2]);
    EXPECT_FLOAT_EQ(craft.fireTimer[PlayerPod::WeaponMissile], 0.0f);
    // And the timer holds the next shot back until the interval has passed.
    charge(1.0f);
    EXPECT_FALSE(craft.FireWeapon(fired, index));
    // Six steps bring the timer from 0 to 0.6, clear of the 0.5 interval whatever the rounding.
    for (int i = 0; i < 6; i++) {
        craft.AdvanceWeaponTimers();
    }
    EXPECT_TRUE(craft.FireWeapon(fired, index));
}

// The torch is part of the main pod. With no pods docked the craft names itself as the weapon's
// pod, and it is ready without any energy having been shared out.
TEST_F(PlayerPodTest, TheTorchFiresTheCraftItself)
{
    Fly();
    Pod *fired = nullptr;
    int index = -1;
    ASSERT_TRUE(craft.FireWeapon(fired, index));
    EXPECT_EQ(fired, &craft);
    EXPECT_EQ(craft.fireFlag, 1);
    EXPECT_EQ(craft.GetWeaponPod(), &craft);
    EXPECT_TRUE(craft.IsWeaponReady());
}

// Picking up a weapon selects it only when it is the first of its kind. The flags behind this
// survive a death and are cleared by Reset.
TEST_F(PlayerPodTest, OnlyTheFirstPodOfAKindSinceResetChoosesItsWeapon)
{
    Fly();
    ASSERT_NE(DockNew(CannonPodKind), nullptr);
    EXPECT_EQ(craft.selectedWeapon, PlayerPod::WeaponCannon);
    craft.SelectWeapon(PlayerPod::WeaponTorch);
    ASSERT_NE(DockNew(CannonPodKind), nullptr);
    EXPECT_EQ(craft.selectedWeapon, PlayerPod::WeaponTorch);

    // A death and relaunch keep the flags.
    craft.Kill(nullptr);
    // 200 updates are 20 s, enough for 2.5 s of wreck, up to 6 s of sinking and 6 s of launch.
    for (int i = 0; i < 200 && craft.state != PlayerPod::StateFlying; i++) {
        craft.Update(false);
    }
    ASSERT_EQ(craft.state, PlayerPod::StateFlying);
    // The death has stripped the craft, so the next cannon is the only one aboard and yet does not
    // count as the first since the reset.
    ASSERT_EQ(craft.assemblyCount, 1);
    ASSERT_NE(DockNew(CannonPodKind), nullptr);
    EXPECT_EQ(craft.selectedWeapon, PlayerPod::WeaponTorch);

    // After a reset, a subtree that brings two cannons at once marks the
    // kind without choosing it.
    craft.Reset();
    Fly();
    Pod *cargo = Loose(CargoPodKind);
    Pod *side = Loose(CargoPodKind);
    Pod *a = Loose(CannonPodKind);
    Pod *b = Loose(CannonPodKind);
    ASSERT_TRUE(cargo && side && a && b);
    // Index of the first dock point on that side, or -1 if the pod has none there.
    const auto point = [](const Pod *p, int s) {
        for (int i = 0; i < p->dockPointCount; i++) {
            if (p->dockPoints[i].Side() == s) {
                return i;
            }
        }
        return -1;
    };
    // Builds a group of four apart from the craft: a cargo pod with a cannon on top and a second
    // cargo pod at its left, which carries the other cannon. Docking the first cargo pod then
    // brings both cannons in one step.
    ASSERT_TRUE(a->Dock(cargo, point(cargo, DockTop)));
    ASSERT_TRUE(side->Dock(cargo, point(cargo, DockLeft)));
    ASSERT_TRUE(b->Dock(side, point(side, DockTop)));
    ASSERT_TRUE(DockOn(cargo));
    EXPECT_EQ(craft.lists[MainPod::CannonList].count, 2);
    EXPECT_EQ(craft.selectedWeapon, PlayerPod::WeaponTorch);
    EXPECT_EQ(craft.firstPodSeen[CannonPodKind], 1);
}

// ---- hyperspace ----

TEST_F(PlayerPodTest, AHyperspaceJumpKeepsTenPodsAtOneTenthHealth)
{
    Fly();
    // Well above the number kept, so that the cut is certain to take place.
    while (craft.assemblyCount < 25) {
        ASSERT_NE(DockNew(CargoPodKind), nullptr) << int(craft.assemblyCount);
    }
    Pod *kept[PlayerPod::HyperspaceKeep];
    // Copied before the jump, so that the check covers which pods remain and in which order, not
    // just how many.
    std::copy(craft.assembly, craft.assembly + PlayerPod::HyperspaceKeep, kept);
    const Vec3 before = craft.position;
    craft.hyperspaceJumps = 1;
    craft.Hyperspace();
    EXPECT_EQ(craft.hyperspaceJumps, 0);
    ASSERT_EQ(craft.assemblyCount, PlayerPod::HyperspaceKeep);
    for (int i = 0; i < craft.assemblyCount; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(craft.assembly[i], kept[i]);
        EXPECT_LE(craft.assembly[i]->health, 0.1f);
    }
    // Height and place are checked apart: the craft stays on the flight sphere but must have moved
    // across it.
    EXPECT_NEAR(craft.position.Length(), PlayerPod::FlightRadius, 0.01f);
    EXPECT_GT((craft.position - before).Length(), 1.0f);
    EXPECT_FLOAT_EQ(craft.speed, 0.0f);

    // Without jumps nothing moves.
    const Vec3 after = craft.position;
    craft.Hyperspace();
    EXPECT_EQ(craft.position.x, after.x);
    EXPECT_EQ(craft.position.z, after.z);
}

// ---- docking ----

TEST_F(PlayerPodTest, TheCandidateIsTheNearestAcceptablePodWithinReachOfTheProbe)
{
    Fly();
    // The probe is 27 units ahead along the nose (+Z at the identity place).
    struct Case {
        const char *name;
        int kind;
        float sideways;
        bool chosen;
    };
    const Case cases[] = {
        { "a cargo pod 24 units from the probe", CargoPodKind, 24.0f, true },
        { "a cargo pod 26 units from the probe", CargoPodKind, 26.0f, false },
        // The lone main pod's only site leads to the cell behind it, which
        // takes no engine.
        { "an engine pod no site accepts", EnginePodKind, 2.0f, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Placed level with the probe along the nose, so the sideways offset is by itself the
        // distance to the probe.
        Pod *p = Loose(c.kind, c.sideways, 27.0f);
        match.podTable = { p };
        // An earlier candidate is favoured by the search, so it is cleared to let the case stand
        // alone.
        craft.dockCandidate = nullptr;
        craft.dockSiteIndex = -1;
        craft.FindDockCandidate();
        EXPECT_EQ(craft.dockCandidate, c.chosen ? p : nullptr);
        EXPECT_EQ(craft.dockSiteIndex >= 0, c.chosen);
        // Takes the pod out of the physics again so that it is not in the way of the next one.
        physics.RemoveCollider(p);
    }
}

// The favour shown to the earlier candidate keeps the choice from flickering between two pods at
// nearly the same distance.
TEST_F(PlayerPodTest, ThePreviousCandidateKeepsItsPlaceNearTheProbe)
{
    Fly();
    Pod *first = Loose(CargoPodKind, 4.0f, 27.0f);
    Pod *second = Loose(CargoPodKind, 1.0f, 27.0f);
    Pod *far = Loose(CargoPodKind, 12.0f, 27.0f);
    match.podTable = { first };
    craft.FindDockCandidate();
    ASSERT_EQ(craft.dockCandidate, first);
    // Within 5 units of the probe it wins outright over a nearer pod.
    match.podTable = { second, first };
    craft.FindDockCandidate();
    EXPECT_EQ(craft.dockCandidate, first);
    // Farther off it competes with its distance less 5: 7 beats 9 ...
    Place(*first, 12.0f, 27.0f);
    Place(*second, 9.0f, 27.0f);
    craft.FindDockCandidate();
    EXPECT_EQ(craft.dockCandidate, first);
    // ... and loses to 6.
    Place(*second, 6.0f, 27.0f);
    // `far` sits at the same 12 units as `first` but gets no favour; the best value for the
    // earlier candidate is 12 - 5 = 7, and 6 beats it.
    match.podTable = { second, first, far };
    craft.FindDockCandidate();
    EXPECT_EQ(craft.dockCandidate, second);
    // A free prisoner near the point 10 units ahead boards at once.
    auto *prisoner = static_cast<Prisoner *>(Loose(PrisonerKind, 3.0f, 10.0f));
    ASSERT_NE(prisoner, nullptr);
    // The state is set by hand, as the search picks up prisoners that are free. Boarding happens
    // inside the search itself, without a docking command.
    prisoner->state = Prisoner::Free;
    match.podTable = { prisoner };
    craft.messages.Clear();
    craft.FindDockCandidate();
    EXPECT_EQ(prisoner->state, Prisoner::Carried);
    EXPECT_EQ(prisoner->parent, &craft);
    EXPECT_EQ(Newest(), "PrisonerPickup");
    // In pod-select mode there is no candidate.
    craft.EnterPodSelect();
    craft.FindDockCandidate();
    EXPECT_EQ(craft.dockCandidate, nullptr);
}

// Several sites can lead to the same cell of the craft's grid, so the steps are judged by cell and
// not by site index.
TEST_F(PlayerPodTest, TheSiteIsTheBestScoredAndStepsMoveToOtherCells)
{
    Fly();
    // Two cargo pods give the craft several sites to choose from and to step through.
    ASSERT_NE(DockNew(CargoPodKind), nullptr);
    ASSERT_NE(DockNew(CargoPodKind), nullptr);
    Pod *p = Loose(CargoPodKind);
    craft.dockCandidate = p;
    craft.dockSiteIndex = -1;
    craft.ChooseDockSite();
    ASSERT_GE(craft.dockSiteIndex, 0);
    float best = 0.0f;
    for (int i = 0; i < craft.dockSiteCount; i++) {
        best = std::max(best, craft.DockScore(craft.dockSites[i], p));
    }
    // Compares the scores and not the indices, since sites with equal scores would be equally
    // good.
    EXPECT_FLOAT_EQ(craft.DockScore(craft.dockSites[craft.dockSiteIndex], p), best);

    // Stepping forward visits only sites that take the pod and lead to a
    // cell other than the one before, and comes back round.
    for (int step = 0; step < craft.dockSiteCount; step++) {
        int x0, y0, x1, y1;
        MainPod::SiteCell(craft.dockSites[craft.dockSiteIndex], x0, y0);
        craft.NextDockSite();
        const DockSite &now = craft.dockSites[craft.dockSiteIndex];
        MainPod::SiteCell(now, x1, y1);
        EXPECT_TRUE(craft.CanDockAt(now, p));
        EXPECT_TRUE(x0 != x1 || y0 != y1);
    }
    // A step back from a step forward returns to the same cell.
    int x0, y0, x1, y1;
    MainPod::SiteCell(craft.dockSites[craft.dockSiteIndex], x0, y0);
    // The way back may end at another site of the same cell, so again just the cells are compared.
    craft.NextDockSite();
    craft.PrevDockSite();
    MainPod::SiteCell(craft.dockSites[craft.dockSiteIndex], x1, y1);
    EXPECT_EQ(x0, x1);
    EXPECT_EQ(y0, y1);

    Pod *site = nullptr;
    int index = -1;
    // Asked before docking, because docking uses up the candidate and with it the chosen site.
    ASSERT_TRUE(craft.GetDockSite(site, index));
    craft.DockCandidate();
    EXPECT_EQ(p->parent, site);
    EXPECT_EQ(p->parentDockIndex, index);
    EXPECT_EQ(craft.dockCandidate, nullptr);
}

// Selection walks the docked pods in a ring that leaves out the main pod, and ejecting acts on the
// pod selected at that time.
TEST_F(PlayerPodTest, PodSelectionStepsThroughDockedPodsAndEjects)
{
    Fly();
    // A lone main pod has nothing to select or eject.
    craft.EnterPodSelect();
    EXPECT_EQ(craft.GetSelectedPod(), nullptr);
    craft.NextPod();
    craft.PrevPod();
    EXPECT_EQ(craft.GetSelectedPod(), nullptr);
    craft.messages.Clear();
    craft.EjectPod();
    EXPECT_EQ(craft.assemblyCount, 1);
    EXPECT_EQ(Newest(), "");

    // Leaves the mode by hand so that the pods can be docked and the mode entered afresh with
    // something to select.
    craft.podSelectMode = 0;
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(DockNew(CargoPodKind), nullptr);
    }
    craft.EnterPodSelect();
    Pod *seen[3];
    for (Pod *&s : seen) {
        craft.NextPod();
        s = craft.GetSelectedPod();
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s, &craft);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    // The fourth step comes back to the first pod, and one step back from there gives the last, so
    // the ring closes in both directions.
    craft.NextPod();
    EXPECT_EQ(craft.GetSelectedPod(), seen[0]);
    craft.PrevPod();
    EXPECT_EQ(craft.GetSelectedPod(), seen[2]);

    Pod *out = craft.GetSelectedPod();
    craft.EjectPod();
    EXPECT_EQ(out->parent, nullptr);
    EXPECT_EQ(craft.GetSelectedPod(), nullptr);
    // Asks for fewer pods, not for exactly one less, which leaves room for pods that hang on the
    // ejected one.
    EXPECT_LT(craft.assemblyCount, 4);
    EXPECT_NE(Newest().find("PodDisconn"), std::string::npos);
}

// ---- damage feedback ----

TEST_F(PlayerPodTest, HitsFlashTheSixtyDegreeSectorTheyCameFrom)
{
    Fly();
    const Vec3 centre = craft.AssemblyCentre();
    for (int sector = 0; sector < PlayerPod::HitSectors; sector++) {
        SCOPED_TRACE(sector);
        // At the identity place the nose is +Z and the right +X.
        const float a = float(sector) * 1.0471976f;
        std::fill(std::begin(craft.hitFlash), std::end(craft.hitFlash), 0.0f);
        // The direction is taken from the centre of the assembly, so the hit point is offset from
        // there and not from the craft's position.
        craft.MarkHitSector(centre + Vec3 { std::sin(a), 0.0f, std::cos(a) } * 5.0f);
        for (int s = 0; s < PlayerPod::HitSectors; s++) {
            EXPECT_FLOAT_EQ(craft.hitFlash[s], s == sector ? 1.0f : 0.0f);
        }
    }
    // A hit at the centre itself has no direction and flashes nothing.
    std::fill(std::begin(craft.hitFlash), std::end(craft.hitFlash), 0.0f);
    craft.MarkHitSector(centre);
    for (float f : craft.hitFlash) {
        EXPECT_EQ(f, 0.0f);
    }
    // Flashes fade by 2 a second.
    craft.hitFlash[2] = 1.0f;
    // A quarter of a second at 2 a second takes 0.5 off a full flash.
    FrameTime = 0.25f;
    craft.UpdateHealthStats();
    EXPECT_FLOAT_EQ(craft.hitFlash[2], 0.5f);
}

// A warning is due at once and then repeats every 10 s while the damage lasts. The table also
// fixes the order: a main pod at 0.4 is reported ahead of a docked pod at 0.1.
TEST_F(PlayerPodTest, DamageMessagesComeAtMostEveryTenSeconds)
{
    struct Case {
        const char *name;
        float mainHealth;
        float dockedHealth; // < 0: a lone main pod
        const char *message;
    };
    const Case cases[] = {
        { "main pod below 0.2", 0.15f, -1.0f, "DamageMain1" },
        { "main pod below 0.5", 0.4f, 0.1f, "DamageMain0" },
        { "a docked pod below 0.3", 1.0f, 0.2f, "DamageShip1" },
        { "a docked pod below 0.5", 1.0f, 0.45f, "DamageShip0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        craft.Reset();
        match.viewed = &craft;
        Fly();
        Pod *docked = c.dockedHealth >= 0.0f ? DockNew(CargoPodKind) : nullptr;
        // 25 s: at 0, 10 and 20 s.
        std::vector<int> frames;
        for (int i = 0; i < 250; i++) {
            // The healths are written again before every update, so that nothing that changes them
            // in between can move the case to another message.
            craft.health = c.mainHealth;
            if (docked) {
                docked->health = c.dockedHealth;
            }
            craft.Update(false);
            if (JustAdded(c.message)) {
                frames.push_back(i);
            }
        }
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0], 0);
        // The second and third warnings may slip by a frame each, as the timer adds up rounded 0.1
        // s steps.
        EXPECT_NEAR(frames[1], 100, 1);
        EXPECT_NEAR(frames[2], 200, 2);
    }
    // A whole lone main pod never reports a damaged ship.
    craft.Reset();
    Fly();
    // 15 s are longer than the 10 s between warnings, so a false report would have had its chance
    // to appear.
    for (int i = 0; i < 150; i++) {
        craft.Update(false);
        EXPECT_FALSE(JustAdded("DamageShip0") || JustAdded("DamageShip1"));
    }
    EXPECT_FLOAT_EQ(craft.weakestHealth, 1.0f);
}

TEST_F(PlayerPodTest, TheWreckThrowsOnlyTheChunksItsModelHas)
{
    // The code-built model has two chunk parts (0 and 1): of the four bursts
    // only the third names them.
    auto chunksInWorld = [] {
        int n = 0;
        for (Chunk *c = Chunk::First(); c; c = c->Next()) {
            n += c->World() ? 1 : 0;
        }
        return n;
    };
    Fly();
    // The result is taken as a difference, so chunks already flying do not matter.
    const int before = chunksInWorld();
    craft.Kill(nullptr);
    // 2.4 s stay inside the 2.5 s of the wreck, and the four bursts are over by then.
    for (int i = 0; i < 24; i++) {
        craft.Update(false);
    }
    EXPECT_EQ(craft.burstsDone, PlayerPod::BurstCount);
    EXPECT_EQ(chunksInWorld() - before, 2);
}

// First checks what Render shows in the different states, then which ghost DrawExtras adds.
TEST_F(PlayerPodTest, DrawingFollowsTheStateAndShowsGhostsWhereTheyBelong)
{
    Group *pilot = model->root->AddChild("dude01");
    pilot->hidden = 1;
    Fly();
    // The camera stands 50 units behind the craft, looking along its nose. SetCamera takes the
    // view matrix, which is the inverse of that placement.
    Matrix view;
    view.FromTranslation(craft.position - Vec3 { 0, 0, 50 });
    view.InvertRigid();
    display.SetCamera(view);
    // Forgets earlier drawing, runs the call and reports whether the craft's root and the pilot
    // were drawn, in that order.
    auto drawnBy = [&](auto draw) {
        display.drawn.clear();
        draw();
        return std::pair { display.Drew(model->root), display.Drew(pilot) };
    };
    const auto render = [&] { craft.Render(); };

    // Flying, launching and dying show the craft; the pilot only once down.
    EXPECT_EQ(drawnBy(render), std::pair(true, false));
    craft.Kill(nullptr);
    EXPECT_EQ(drawnBy(render), std::pair(true, false));
    // After 2 s the bursts are done and the wreck is no longer drawn, though the state is still
    // dying; the next 10 updates pass the 2.5 s mark and bring up the pilot.
    for (int i = 0; i < 20; i++) {
        craft.Update(false);
    }
    ASSERT_EQ(craft.burstsDone, PlayerPod::BurstCount);
    EXPECT_EQ(drawnBy(render), std::pair(false, false));
    for (int i = 0; i < 10; i++) {
        craft.Update(false);
    }
    ASSERT_EQ(craft.state, PlayerPod::StateDown);
    EXPECT_EQ(drawnBy(render), std::pair(false, true));
    // An enemy craft that is down shows no pilot.
    craft.indigo = 1;
    EXPECT_EQ(drawnBy(render), std::pair(false, false));

    // The dock candidate's ghost at its site, the selected pod's while the
    // blink is on; nothing but the torch otherwise.
    craft.Reset();
    Fly();
    Pod *docked = DockNew(CargoPodKind);
    Pod *loose = Loose(CargoPodKind);
    ASSERT_TRUE(docked && loose);
    // Both pods share this group as their ghost, so one check serves for the candidate and for the
    // selected pod.
    Group *ghost = model->root->AddChild("ghost_for_test");
    docked->ghost = ghost;
    loose->ghost = ghost;
    const auto extras = [&] {
        display.drawn.clear();
        display.drawnAt.clear();
        craft.DrawExtras();
        return display.Drew(ghost);
    };
    EXPECT_FALSE(extras());
    craft.dockCandidate = loose;
    craft.ChooseDockSite();
    ASSERT_GE(craft.dockSiteIndex, 0);
    EXPECT_TRUE(extras());
    // Where the pod will be once docked there.
    const Matrix ghostAt = display.drawnAt.back();
    Pod *site = nullptr;
    int index = -1;
    ASSERT_TRUE(craft.GetDockSite(site, index));
    const int siteIndex = craft.dockSiteIndex;
    craft.DockCandidate();
    ASSERT_EQ(loose->parent, site);
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(ghostAt.m[i], loose->worldMatrix.m[i], 1e-3f) << i;
    }
    loose->Undock(true);
    craft.dockCandidate = loose;
    craft.ChooseDockSite();
    // The same site is found again, so the missing ghost below is due to the cleared index and not
    // to a pod that fits nowhere.
    ASSERT_EQ(craft.dockSiteIndex, siteIndex);
    craft.dockSiteIndex = -1;
    EXPECT_FALSE(extras());
    craft.EnterPodSelect();
    ASSERT_EQ(craft.GetSelectedPod(), docked);
    // The selected pod's ghost blinks. The phase is forced here so that the check does not depend
    // on time.
    craft.blink.Reset(true);
    EXPECT_TRUE(extras());
    craft.blink.Reset(false);
    EXPECT_FALSE(extras());
    docked->ghost = loose->ghost = nullptr;
}

// Near the camera the stage draws its detailed parts, farther off the simple ones, and beyond that
// nothing. The distances tested lie well inside these ranges.
TEST_F(PlayerPodTest, TheLaunchStageDrawsItsBodyAndThreeLegsByDistance)
{
    LaunchStage &stage = assets.launchStages[0];
    stage.model = model.get();
    Group *parts[8];
    const char *names[8] = { "stage_body", "stage_body_lod", "leg1", "leg2", "leg3", "leg1_lod",
        "leg2_lod", "leg3_lod" };
    for (int i = 0; i < 8; i++) {
        parts[i] = model->root->AddChild(names[i]);
    }
    // The order follows `names`: body, simple body, three legs, three simple legs. Hence leg i is
    // part 2 + i and its simple form part 5 + i.
    stage.body = parts[0];
    stage.bodyLod = parts[1];
    for (int i = 0; i < 3; i++) {
        stage.capsules[i] = parts[2 + i];
        stage.capsuleLods[i] = parts[5 + i];
    }
    craft.Spawn(Quaternion::Identity, Quaternion::Identity, 1);
    struct Case {
        float back; // the camera's distance behind the stage
        bool near, far;
    };
    const Case cases[]
        = { { 50.0f, true, false }, { 800.0f, false, true }, { 2000.0f, false, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.back);
        Matrix view;
        view.FromTranslation(craft.position - Vec3 { 0, 0, c.back });
        view.InvertRigid();
        display.SetCamera(view);
        display.drawn.clear();
        craft.landingGear->Render();
        for (int i = 0; i < 8; i++) {
            const bool lod = i == 1 || i >= 5;
            EXPECT_EQ(display.Drew(parts[i]), lod ? c.far : c.near) << names[i];
        }
    }
    // A stage that has been reset is idle and must draw nothing, even though its model is still
    // there.
    craft.landingGear->Reset();
    display.drawn.clear();
    craft.landingGear->Render();
    EXPECT_TRUE(display.drawn.empty());
    // The parts belong to this test's model, so the shared entry is emptied and keeps no pointers
    // to them.
    stage = LaunchStage {};
}

TEST_F(PlayerPodTest, TheNosePointsUpDuringTheRiseAndLevelsOutOverItsLastFifth)
{
    struct Row {
        float radius;
        float upness; // the nose's component along the outward direction
    };
    // The full pitch is 1.4922565 radians, about 85.5 degrees. The last fifth of the rise begins
    // at 1088; at 1094 a tenth is left, and 0.1 * 5 halves the angle to 0.746, with a sine of
    // 0.679.
    const Row rows[] = {
        { 1070.0f, std::sin(1.4922565f) },
        { 1094.0f, std::sin(0.1f * 5.0f * 1.4922565f) },
        { 1100.0f, 0.0f },
    };
    craft.Spawn(Quaternion::Identity, Quaternion::Identity, 1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.radius);
        // The small margin keeps rounding from adding one more step of a whole unit after the
        // row's height has been reached.
        for (int i = 0; i < 100 && craft.radius < row.radius - 0.01f; i++) {
            Frame();
        }
        // The world is centred on the origin, so the direction of the position is the outward one.
        Vec3 up = craft.position;
        up.Normalise();
        // Elements 8 to 10 hold the matrix's Z axis, along which the nose points.
        const Vec3 nose { craft.worldMatrix.m[8], craft.worldMatrix.m[9], craft.worldMatrix.m[10] };
        EXPECT_NEAR(Dot(nose, up), row.upness, 0.02f);
    }
}

TEST_F(PlayerPodTest, OnlyTheViewedCraftShakesTheCameraAndFlashesTheScreen)
{
    struct Case {
        const char *name;
        bool viewed;
        int event; // 0 impact on a part, 1 blast on a part, 2 death, 3 hyperspace
        float amplitude, duration;
        int fade;
    };
    // A blast shakes twice as hard and twice as long as an impact; a jump fades the screen in
    // without any shake.
    const Case cases[] = {
        { "an impact", true, 0, 0.004f, 0.1f, FadeNone },
        { "a blast", true, 1, 0.008f, 0.2f, FadeNone },
        { "a death", true, 2, 0.03f, 3.0f, FadeNone },
        { "a jump", true, 3, 0.0f, 0.0f, FadeIn },
        { "a death not viewed", false, 2, 0.0f, 0.0f, FadeNone },
        { "a jump not viewed", false, 3, 0.0f, 0.0f, FadeNone },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        craft.Reset();
        Fly();
        match.viewed = c.viewed ? &craft : nullptr;
        // Set back after the launch and before the event, so a zero afterwards means that the
        // event itself left the display alone.
        display.ShakeAmplitude = display.ShakeDuration = 0.0f;
        display.FadeKind = FadeNone;
        const Vec3 at = craft.position + Vec3 { 3.0f, 0.0f, 0.0f };
        switch (c.event) {
        case 0:
            craft.OnPartImpact(nullptr, at);
            break;
        case 1:
            craft.OnPartBlast(nullptr, at);
            break;
        case 2:
            craft.Kill(nullptr);
            break;
        default:
            craft.hyperspaceJumps = 1;
            craft.Hyperspace();
            break;
        }
        EXPECT_FLOAT_EQ(display.ShakeAmplitude, c.amplitude);
        EXPECT_FLOAT_EQ(display.ShakeDuration, c.duration);
        EXPECT_EQ(display.FadeKind, c.fade);
    }
}

TEST_F(PlayerPodTest, TurretPolicyByModeAndEnemyFlag)
{
    struct Case {
        bool arcade, indigo, humans, robots;
    };
    // An enemy's turrets aim at humans only, in either mode. Otherwise robots are fair game in
    // both, and humans just outside the arcade mode.
    const Case cases[] = {
        { false, false, true, true },
        { false, true, true, false },
        { true, false, false, true },
        { true, true, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.arcade << c.indigo);
        match.arcade = c.arcade;
        craft.indigo = c.indigo ? 1 : 0;
        EXPECT_EQ(craft.TurretTargetsHumans(), c.humans);
        EXPECT_EQ(craft.TurretTargetsRobots(), c.robots);
    }
}

// Needs no craft or world. It changes the global step and has to put it back, since no fixture
// does so here.
TEST(EngineSoundEmitterTest, TheVolumeRampsAtFivePerSecondAndThePitchJumps)
{
    const float saved = FrameTime;
    FrameTime = 0.05f;
    EngineSoundEmitter e;
    EXPECT_FLOAT_EQ(e.GetVolume(), 0.0f);
    EXPECT_FLOAT_EQ(e.GetPitch(), 1.0f);
    const struct {
        float target, pitch, volume;
    } steps[] = { { 1.0f, 1.2f, 0.25f }, { 1.0f, 1.2f, 0.5f }, { 0.6f, 0.9f, 0.6f },
        { 0.0f, 1.0f, 0.35f } };
    for (const auto &s : steps) {
        e.RampTo(s.target, s.pitch);
        EXPECT_FLOAT_EQ(e.GetVolume(), s.volume);
        EXPECT_FLOAT_EQ(e.GetPitch(), s.pitch);
    }
    // Set bypasses the ramp: the volume goes from 0.35 to 0.8 at once, more than a step would
    // allow.
    e.Set(0.8f, 1.1f);
    EXPECT_FLOAT_EQ(e.GetVolume(), 0.8f);
    FrameTime = saved;
}

} // namespace
