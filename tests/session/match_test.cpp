// The match screen in a small world of code-built models on the null display:
// the contact callbacks' effects per pair of kinds, the time limit's
// warnings, the offline pause, the Camera binding, points and extra lives,
// the deathmatch's end, the pod table and the respawn, and the local craft
// flown by an SDL virtual joystick.
#include "core/config.h"
#include "input/keycodes.h"
#include "platform/input/sdl_input.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "session/cameras.h"
#include "session/deathmatch_game.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "sound/mmv_clip.h"
#include "tests/world/crafts/craft_fixture.h"
#include "tests/world/pools/net_fixture.h"
#include "ui/ingame_dialogs.h"
#include "world/crafts/player_craft.h"
#include "world/layouts/level_layout.h"
#include "world/pods/prisoner.h"
#include "world/pods/torch.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// Runs a real match through a mode object whose limits are fields, stepping it frame by frame with
// its Update and reading the outcome back from globals such as TheMatch, TheCameras and Results.
// The fixture builds the layout, the player pool and the dialogs. A test then sets the limits,
// enters the match, feeds it keys, stick input or network state, and checks what changed. Because
// those globals outlive a single test, the fixture resets some of them and leaves a running match
// before its parts are destroyed. Rules that need no match, such as scoring and arena choice, are
// called directly with tables of cases.
extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

// Keyboard scan codes, as the scripted backend takes them: the Camera binding and the Pause key.
constexpr std::uint8_t ScanV = 0x2F, ScanPause = 0xC5;

// The mode under test: its limits are fields.
class TestMode : public GamePlay {
public:
    // The mode identifies itself as a deathmatch, but its limits come from the overrides below.
    TestMode()
        : GamePlay(MatchMode::Deathmatch)
    {
    }
    int GetLives() override { return lives; }
    int GetOpponents() override { return opponents; }
    // In minutes: 2 starts the clock at 120 seconds, and 0 means a match without a limit.
    int GetTimeLimit() override { return minutes; }
    int GetLevel() override { return 1; }

    // Set these before Enter, which builds the participants and starts the clock from them. The
    // defaults give the local craft alone, with no time limit.
    int lives = 3, opponents = 0, minutes = 0;
};

// The match's contact callbacks, with the effects they would play recorded
// by row.
class RecordingContacts : public MatchContacts {
public:
    // Only the final playing step is replaced, so the choice of effect, the distance gate and the
    // cooldowns under test are still those of MatchContacts. The position arguments are dropped
    // because the cases compare rows alone.
    void PlayImpact(int row, const Vec3 &, const Vec3 &) override { played.push_back(row); }

    std::vector<int> played;
};

// A stand-alone collider in which only the kind varies. The other answers are fixed, so a
// difference between two cases comes from the kinds, the magnitude or the distance.
class TypedCollider : public Collider {
public:
    // The leading :: is needed because the method CollisionType hides the enum of the same name
    // inside the class.
    explicit TypedCollider(::CollisionType t)
        : type(t)
    {
    }
    Vec3 GetVelocity() const override { return {}; }
    const SphereSet *GetShape() const override { return nullptr; }
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return 1.0f; }
    ::CollisionType CollisionType() const override { return type; }
    void Update() override { }
    ::CollisionType type;
    Matrix matrix;
};

class TypedRay : public RaySegment {
public:
    // The owner is a borrowed pointer: the pod must outlive the ray, which never deletes it.
    TypedRay(::CollisionType t, Pod *o)
        : type(t)
        , owner(o)
    {
    }
    ::CollisionType CollisionType() const override { return type; }
    Pod *Owner() const override { return owner; }
    ::CollisionType type;
    Pod *owner;
};

// Its centre stays at the origin; the contact point is handed to the callback separately.
class TypedSphere : public GrowingSphere {
public:
    explicit TypedSphere(::CollisionType t)
        : type(t)
    {
    }
    Vec3 Centre() const override { return {}; }
    ::CollisionType CollisionType() const override { return type; }
    ::CollisionType type;
};

class MatchTest : public CraftWorld {
protected:
    // The order matters: the base fixture comes first because the player pool is created from its
    // data, and the dialogs come last. The pool is destroyed and created again so that a test
    // starts with none of its crafts taken.
    void SetUp() override
    {
        CraftWorld::SetUp();
        CurrentMatch = nullptr;
        ThePlayerPool.Destroy();
        ASSERT_TRUE(ThePlayerPool.Create(data));
        GamePlay::LoadMessageStrings();
        for (int i = 0; i < 4; i++) {
            // Four starts, 0.3 apart in their first coordinate, so that the crafts of a small
            // match don't share one place.
            layout.starts.push_back({ 0.3f * float(i), 0.1f, 0.0f });
        }
        // The mode keeps a pointer to the fixture's layout, so a test can still change the layout
        // up to the moment it uses it. The layout is declared before the mode and is therefore
        // destroyed after it.
        mode.level = &layout;
        // With a default camera matrix the distance of a contact can be given simply as its z
        // coordinate.
        display.SetCamera(Matrix {});
        // Start-up's dialogs, which the match shows.
        CreateInGameDialogs();
    }
    void TearDown() override
    {
        // A test may end inside a match, or return early from a failed assertion. The match is
        // left here, while the dialogs and the base fixture's world still exist.
        if (CurrentGame) {
            mode.Leave();
        }
        DeleteInGameDialogs();
        CraftWorld::TearDown();
    }
    // Presses and releases a key with one frame for each, so that the match sees both changes. A
    // tap therefore costs two updates, which counts when a test compares clocks or frames.
    void Tap(std::uint8_t scan)
    {
        backend.Key(scan, true);
        mode.Update();
        backend.Key(scan, false);
        mode.Update();
    }

    LevelLayout layout;
    TestMode mode;
};

// Which of the four callbacks a case goes through: a ray inside a growing sphere, a collider
// inside one, a ray hitting a collider, or two colliders touching.
enum class Call { RayInSphere, ColliderInSphere, RayHit, Pair };
// Marks a case that must play nothing; no expected effect row is negative.
constexpr int None = -1;

struct ContactCase {
    const char *name;
    Call call;
    CollisionType first, second; // collider or ray, and the other
    // Matters only to the pair cases, where it is the strength of the collision; the others pass
    // 0.
    float magnitude;
    float distance; // of the contact from the camera
    int row;
};

using T = CollisionType;
// The cases sit just inside and just outside each gate: 790 and 810 for a shot on a shield, 190
// and 210 for blasts, 240 and 260 for ray hits, 290 and 310 for collisions. The strength picks the
// row too: two pods at 21 play the hard effect, an asteroid and a pod at 10 the small one, two
// pods at 2 none. The cooldown test picks entries by index, so a new case belongs at the end.
const ContactCase ContactCases[] = {
    { "ShieldHitByAShot", Call::RayInSphere, T::CannonShell, T::CastleShield, 0, 790,
        WorldPool::PoolImpactShield },
    { "ShieldShotTooFar", Call::RayInSphere, T::CannonShell, T::CastleShield, 0, 810, None },
    { "ShotInAMineBlastIsNothing", Call::RayInSphere, T::CannonShell, T::Mine, 0, 10, None },
    { "PodInAMineBlast", Call::ColliderInSphere, T::Pod, T::Mine, 0, 190,
        WorldPool::PoolImpactExplosion },
    { "PodInABombBlast", Call::ColliderInSphere, T::Pod, T::Bomb, 0, 190,
        WorldPool::PoolImpactNuke },
    { "PodInAShield", Call::ColliderInSphere, T::Pod, T::CastleShield, 0, 190,
        WorldPool::PoolImpactShield },
    { "BlastTooFar", Call::ColliderInSphere, T::Pod, T::Mine, 0, 210, None },
    { "TorchHit", Call::RayHit, T::Pod, T::Torch, 0, 240, WorldPool::PoolImpactTorch },
    { "CannonHit", Call::RayHit, T::Pod, T::CannonShell, 0, 240, WorldPool::PoolImpactCannon },
    { "TurretHit", Call::RayHit, T::Asteroid, T::TurretShell, 0, 240, WorldPool::PoolImpactTurret },
    { "MissileRayHitIsNothing", Call::RayHit, T::Pod, T::Missile, 0, 10, None },
    { "HitTooFar", Call::RayHit, T::Pod, T::CannonShell, 0, 260, None },
    { "HardPodCollision", Call::Pair, T::Pod, T::Pod, 21, 290, WorldPool::PoolImpactPod },
    { "SoftPodCollision", Call::Pair, T::Asteroid, T::Pod, 10, 290, WorldPool::PoolImpactPodSmall },
    { "GentlePodCollision", Call::Pair, T::Pod, T::Pod, 2, 10, None },
    { "SolarPanelCollision", Call::Pair, T::SolarPanel, T::Pod, 3, 10, WorldPool::PoolImpactSolar },
    { "GentleSolarPanel", Call::Pair, T::Pod, T::SolarPanel, 2, 10, None },
    { "BombletEvenGentle", Call::Pair, T::Bomblet, T::Pod, 0, 10, WorldPool::PoolImpactCluster },
    { "BombletBeforeSolarPanel", Call::Pair, T::SolarPanel, T::Bomblet, 30, 10,
        WorldPool::PoolImpactCluster },
    { "ChunksAreSilent", Call::Pair, T::Chunk, T::Pod, 50, 10, None },
    { "MissilesAreSilent", Call::Pair, T::Pod, T::Missile, 50, 10, None },
    { "CollisionTooFar", Call::Pair, T::Pod, T::Pod, 50, 310, None },
};

// As after the first frame of a match: every cooldown has just run out.
void Ready(ImpactCooldowns &c)
{
    // Clearing alone is not enough: the small advance afterwards puts the cooldowns in the state
    // they have once a first frame has passed.
    c.Clear();
    c.Advance(0.001f);
}

// Builds the participants on the stack and sends them through the callback the case names. They
// are gone on return, so the callbacks may not keep pointers to them.
void Contact(MatchContacts &match, const ContactCase &c, Pod *owner)
{
    const Vec3 point { 0.0f, 0.0f, c.distance };
    TypedCollider collider(c.first), other(c.second);
    // The ray is the first kind when it meets a sphere, but the second when it hits a collider,
    // since the collider then comes first.
    TypedRay ray(c.call == Call::RayInSphere ? c.first : c.second, owner);
    TypedSphere sphere(c.second);
    switch (c.call) {
    case Call::RayInSphere:
        match.OnRayInSphere(&ray, &sphere, point, c.magnitude);
        break;
    case Call::ColliderInSphere:
        match.OnColliderInSphere(&collider, &sphere, point, c.magnitude);
        break;
    case Call::RayHit:
        match.OnRayHit(&collider, &ray, point, c.magnitude);
        break;
    case Call::Pair:
        match.OnContact(&collider, &other, point, c.magnitude);
        break;
    }
}

TEST_F(MatchTest, ContactEffectsPerPairOfKinds)
{
    RecordingContacts contacts;
    // Owner of the rays, so that a callback asking who fired gets a real pod.
    CargoPod shooter;
    for (const ContactCase &c : ContactCases) {
        SCOPED_TRACE(c.name);
        contacts.played.clear();
        // Without this, an effect played by one case could silence the next one that shares its
        // cooldown.
        Ready(contacts.cooldowns);
        Contact(contacts, c, &shooter);
        if (c.row == None) {
            EXPECT_TRUE(contacts.played.empty());
        } else {
            ASSERT_EQ(contacts.played.size(), 1u);
            EXPECT_EQ(contacts.played[0], c.row);
        }
    }
}

TEST_F(MatchTest, ContactEffectsWaitForTheirCooldowns)
{
    struct Repeat {
        const char *name;
        ContactCase contact;
        float ready; // seconds until the second plays
    };
    // Indices into ContactCases: 12 is the hard pod collision, 15 the solar panel, 3 the mine
    // blast, and 7 to 9 the torch, cannon and turret hits.
    const Repeat repeats[] = {
        { "Pod", ContactCases[12], 0.25f },
        { "Solar", ContactCases[15], 0.5f },
        { "Blast", ContactCases[3], 0.25f },
        { "Torch", ContactCases[7], 0.2f },
        { "Cannon", ContactCases[8], 0.1f },
        { "Turret", ContactCases[9], 0.1f },
    };
    RecordingContacts contacts;
    CargoPod shooter;
    for (const Repeat &r : repeats) {
        SCOPED_TRACE(r.name);
        Ready(contacts.cooldowns);
        contacts.played.clear();
        Contact(contacts, r.contact, &shooter);
        Contact(contacts, r.contact, &shooter);
        EXPECT_EQ(contacts.played.size(), 1u) << "a second effect at once";
        // Brackets the end of the cooldown. For the pod's 0.25 the third contact comes at 0.24
        // seconds and must stay silent; another 0.02 makes 0.26, and the fourth must play. The
        // silent attempts must not restart the wait, or the fourth would fail.
        contacts.cooldowns.Advance(r.ready - 0.01f);
        Contact(contacts, r.contact, &shooter);
        EXPECT_EQ(contacts.played.size(), 1u) << "a second effect before the cooldown ends";
        contacts.cooldowns.Advance(0.02f);
        Contact(contacts, r.contact, &shooter);
        EXPECT_EQ(contacts.played.size(), 2u) << "no effect after the cooldown";
    }
    // A contact beyond the gate leaves the cooldown as it was.
    Ready(contacts.cooldowns);
    contacts.played.clear();
    ContactCase far = ContactCases[12];
    far.distance = 400.0f;
    Contact(contacts, far, &shooter);
    // The far contact at 400 played nothing, so the near one must sound at once. Had the far one
    // started the cooldown, the count would be 0.
    Contact(contacts, ContactCases[12], &shooter);
    EXPECT_EQ(contacts.played.size(), 1u);
}

TEST_F(MatchTest, TimeWarningsOnceBelowSixtyAndTwentySeconds)
{
    MatchClock clock;
    float left = 65.0f;
    std::vector<float> warnedAt;
    // 400 steps of a quarter second are 100 seconds, well past the 65 on the clock, so the loop
    // also shows that a clock standing at 0 gives no further warning.
    for (int i = 0; i < 400; i++) {
        if (clock.Advance(left, 0.25f)) {
            warnedAt.push_back(left);
        }
    }
    ASSERT_EQ(warnedAt.size(), 2u);
    // Quarter seconds are exact in binary, so the clock does stand at exactly 60 after 20 steps.
    // The warning comes one step later, at 59.75, which shows that the comparison is strictly
    // below the threshold.
    EXPECT_FLOAT_EQ(warnedAt[0], 59.75f);
    EXPECT_FLOAT_EQ(warnedAt[1], 19.75f);
    EXPECT_EQ(left, 0.0f) << "the clock stops at exactly 0";
}

// The settings of the pause menu: a slider moved by a key sets the sound
// system and the configuration in the frame's drawing, where the dialogs
// take their input.
TEST_F(MatchTest, ASettingsSliderMovedIsAppliedAndStored)
{
    // The dialogs from the program's templates with the plain controls.
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    WidgetFactory plain;
    plain.MakeCurrent();
    // The fixture's dialogs were built before this resource module and widget factory were set, so
    // they are thrown away and created again.
    DeleteInGameDialogs();
    CreateInGameDialogs();
    Config config;
    Config *saved = TheConfig;
    // The global points at a local configuration for the length of the test, which keeps the
    // stored values apart. The old pointer has to be put back before the local one goes out of
    // scope.
    TheConfig = &config;
    ASSERT_TRUE(mode.Enter());
    silent.SetMusicVolume(0.7f);
    mode.OpenSettingsDialog();
    ASSERT_TRUE(mode.SettingsVisible());
    Widget *music = TheDialogs.settings->FindChild(SettingsSliders::MusicSlider);
    ASSERT_NE(music, nullptr);
    EXPECT_STREQ(TheDialogs.settings->FindChild(SettingsSliders::MusicLabel)->text, "70");
    // The injected key goes to the focused widget, so the focus must be set first.
    Widget::SetFocus(music);
    TheInput->InjectKey(KeyCode::Right);
    mode.Render();
    // One key press moves the slider by 5 of its 100 steps: 0.7 shows as 70 and becomes 75, stored
    // as 0.75.
    EXPECT_STREQ(TheDialogs.settings->FindChild(SettingsSliders::MusicLabel)->text, "75");
    float stored = 0.0f;
    EXPECT_TRUE(config.GetFloat("MusicVolume", stored));
    EXPECT_FLOAT_EQ(stored, 0.75f);
    EXPECT_FLOAT_EQ(silent.GetMusicVolume(), 0.75f);
    // Opening again loads the sliders without storing anything.
    mode.CloseSettingsDialog();
    // The stored value now differs from the 0.75 the sound system was given. If opening the dialog
    // wrote its slider positions back, this 0.5 would be overwritten.
    config.SetFloat("MusicVolume", 0.5f);
    mode.OpenSettingsDialog();
    mode.Render();
    EXPECT_TRUE(config.GetFloat("MusicVolume", stored));
    EXPECT_FLOAT_EQ(stored, 0.5f);
    mode.CloseSettingsDialog();
    TheConfig = saved;
}

// The pause menu's End (or Leave) quits the match: the results say so, and
// the exit picture leads back to the front end.
TEST_F(MatchTest, ThePauseMenusEndQuitsTheMatch)
{
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    WidgetFactory plain;
    plain.MakeCurrent();
    DeleteInGameDialogs();
    CreateInGameDialogs();
    ASSERT_TRUE(mode.Enter());
    // Results is global and may still carry the flag from an earlier match, so it is cleared
    // before the quit that should set it.
    Results.quit = false;
    mode.OpenPauseDialog();
    ASSERT_TRUE(mode.PauseVisible());
    Widget *end = TheDialogs.pause->FindChild(PauseDialog::EndGame);
    ASSERT_NE(end, nullptr);
    Widget::SetFocus(end);
    // Enter pressed and released (the return key's scan code), a frame each.
    for (bool down : { true, false }) {
        backend.Key(0x1C, down);
        mode.Update();
        // Update delivers the key and Render lets the dialog act on it, so each half of the key
        // press needs both calls.
        mode.Render();
    }
    EXPECT_TRUE(Results.quit);
    EXPECT_EQ(mode.nextState, NextState::ExitPicture);
    EXPECT_EQ(ExitNextState, NextState::FrontEnd);
}

TEST_F(MatchTest, OfflinePauseStopsTheWorldAndTheClock)
{
    // Two minutes, so the clock starts at 120 and is far from running out in these few frames.
    mode.minutes = 2;
    ASSERT_TRUE(mode.Enter());
    ASSERT_NE(TheMatch.participants[0], nullptr);
    for (int i = 0; i < 10; i++) {
        mode.Update();
    }
    const float running = TheMatch.timeLeft;
    EXPECT_LT(running, 120.0f);

    Tap(ScanPause);
    ASSERT_TRUE(mode.PauseVisible());
    // Read after the tap, not before it: the clock may still move until the pause takes hold.
    const float clock = TheMatch.timeLeft;
    const int frames = mode.frame;
    const Vec3 at = TheMatch.participants[0]->position;
    const float radius = TheMatch.participants[0]->radius;
    for (int i = 0; i < 20; i++) {
        mode.Update();
    }
    // Compared exactly, without a tolerance, because a paused match must not take even one small
    // step.
    EXPECT_EQ(TheMatch.timeLeft, clock);
    EXPECT_EQ(mode.frame, frames) << "the world stepped while paused";
    EXPECT_EQ(TheMatch.participants[0]->position, at);
    EXPECT_EQ(TheMatch.participants[0]->radius, radius);

    Tap(ScanPause);
    EXPECT_FALSE(mode.PauseVisible());
    mode.Update();
    EXPECT_LT(TheMatch.timeLeft, clock);
    // The craft is still launching and its radius grows during the launch, so a larger radius
    // proves that the world moves again as well as the clock.
    EXPECT_GT(TheMatch.participants[0]->radius, radius) << "the launch goes on";
}

TEST_F(MatchTest, WithoutATimeLimitTheClockNeverRuns)
{
    mode.minutes = 0;
    ASSERT_TRUE(mode.Enter());
    for (int i = 0; i < 50; i++) {
        mode.Update();
    }
    // The clock stands at 0 from the start here. The second check shows that this is read as no
    // limit and not as time expired, which would end the match.
    EXPECT_EQ(TheMatch.timeLeft, 0.0f);
    EXPECT_EQ(mode.nextState, NextState::Stay);
}

TEST_F(MatchTest, CameraBindingWithOneParticipantKeepsTheFirst)
{
    ASSERT_TRUE(mode.Enter());
    ASSERT_EQ(PlayerCount(), 1);
    Tap(ScanV);
    EXPECT_EQ(TheMatch.viewedPlayer, 0);
    EXPECT_EQ(TheMatch.viewedCraft, TheMatch.participants[0]);
}

TEST_F(MatchTest, CameraBindingStepsThroughTheParticipants)
{
    mode.opponents = 2;
    ASSERT_TRUE(mode.Enter());
    ASSERT_EQ(PlayerCount(), 3);
    // With three participants the index goes from 0 to 1, 2 and back to 0.
    const int expected[] = { 1, 2, 0 };
    for (int viewed : expected) {
        Tap(ScanV);
        EXPECT_EQ(TheMatch.viewedPlayer, viewed);
    }
    // Stands for a viewed participant who no longer exists; the next update must correct the index
    // by itself.
    TheMatch.viewedPlayer = 7;
    mode.Update();
    EXPECT_EQ(TheMatch.viewedPlayer, 0) << "an index past the participants is reset";
}

TEST(MatchScoring, TenThousandPointsGiveOneLife)
{
    struct Case {
        const char *name;
        float before, points;
        int lives;
    };
    // The life is given for the crossing, not per ten thousand points: 9990 plus 20 passes the
    // mark and gives one, 9999 plus 1 reaches it exactly and also counts, 10000 plus 5000 starts
    // on it and gives none, and 50000 at once still gives only one.
    const Case cases[] = {
        { "BelowStaysBelow", 9000.0f, 500.0f, 3 },
        { "CrossingGivesALife", 9990.0f, 20.0f, 4 },
        { "ExactlyTenThousand", 9999.0f, 1.0f, 4 },
        { "AlreadyAbove", 10000.0f, 5000.0f, 3 },
        { "FarPastInOneAward", 0.0f, 50000.0f, 4 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float score = c.before;
        int lives = 3;
        AwardPoints(score, lives, c.points);
        EXPECT_EQ(score, c.before + c.points);
        EXPECT_EQ(lives, c.lives);
    }
}

TEST(DeathmatchArenas, LevelsOutsideTheTablePlayTheNearestArena)
{
    // Pairs of level and expected index. Levels count from 1 and arenas from 0, so level 5 is
    // arena 4; 0 and below fall to arena 0, and 6 and above stay at arena 4.
    const int levels[][2] = { { -3, 0 }, { 0, 0 }, { 1, 0 }, { 5, 4 }, { 6, 4 }, { 1000, 4 } };
    for (const auto &l : levels) {
        EXPECT_EQ(DeathmatchGame::ArenaIndex(l[0]), l[1]) << l[0];
    }
}

// The deathmatch's end with crafts of the pool whose lives the test sets.
class DeathmatchEnd : public MatchTest { };

TEST_F(DeathmatchEnd, LastCraftStandingScoresAndEnds)
{
    const DeathmatchSettings limits;
    struct Case {
        const char *name;
        std::vector<int> lives;
        int title;
        std::vector<float> scores;
    };
    // A title of -1 means the match goes on. A single participant is a special case: being the
    // only one with lives does not end the match, since there was nobody to outlast. With several,
    // the last one standing gets one point, and if nobody stands nobody scores.
    const Case cases[] = {
        { "OneWithLivesPlaysOn", { 1 }, -1, { 0 } },
        { "OneWithoutLivesEnds", { 0 }, GameText::EndOppDead, { 0 } },
        { "TwoStandingPlayOn", { 2, 1, 0 }, -1, { 0, 0, 0 } },
        { "TheSurvivorScores", { 0, 2, 0 }, GameText::EndOppDead, { 0, 1, 0 } },
        { "NobodyLeft", { 0, 0 }, GameText::EndOppDead, { 0, 0 } },
    };
    DeathmatchGame match { limits };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.lives.size(); i++) {
            PlayerPod *p = ThePlayerPool.TakeRobot("Robot", 0);
            ASSERT_NE(p, nullptr);
            p->lives = c.lives[i];
            p->score = 0.0f;
            TheMatch.participants[i] = p;
        }
        // Starts at a value other than 0 so that the check below proves CheckEnd writes it, also
        // when the match goes on.
        int value = 5;
        EXPECT_EQ(match.CheckEnd(value), c.title);
        EXPECT_EQ(value, 0);
        for (std::size_t i = 0; i < c.lives.size(); i++) {
            EXPECT_EQ(TheMatch.participants[i]->score, c.scores[i]);
            ThePlayerPool.ReturnPlayer(TheMatch.participants[i]);
            // Empties the slot as well as returning the craft. The case with two crafts follows
            // one with three, and would otherwise find a returned craft in slot 2.
            TheMatch.participants[i] = nullptr;
        }
    }
}

} // namespace

namespace {

TEST_F(MatchTest, TheHudSeesTheViewedCraftsCandidateChargeAndClip)
{
    ASSERT_TRUE(mode.Enter());
    auto *craft = dynamic_cast<PlayerCraft *>(TheMatch.participants[0]);
    ASSERT_NE(craft, nullptr);
    FrameTime = 1.0f / 60.0f;
    // Every frame the candidate box follows the craft's docking candidate,
    // named by its kind; with the torch selected nothing charges.
    for (int i = 0; i < 60 * 12; i++) {
        mode.Update();
        const HudView &v = mode.HudViewNow();
        // An assertion and not an expectation, so that a mismatch stops at the first bad frame
        // instead of repeating for hundreds.
        ASSERT_EQ(v.candidate.present, craft->dockCandidate != nullptr) << "frame " << i;
        if (craft->dockCandidate) {
            EXPECT_EQ(v.candidate.identity, craft->dockCandidate);
            EXPECT_STREQ(
                v.candidate.typeName, HudRules::ObjectTypeName(craft->dockCandidate->kind));
        }
        EXPECT_EQ(v.charge, 1.0f);
        EXPECT_EQ(v.clip, nullptr);
    }
    EXPECT_STREQ(HudRules::ObjectTypeName(13), "ClusterPod");
    EXPECT_STREQ(HudRules::ObjectTypeName(15), "");
    EXPECT_EQ(craft->state, PlayerPod::StateFlying) << "the launch never ended";
    // A queued clip reaches the movie screen, which gives it back.
    std::vector<std::vector<std::uint8_t>> frames(2, std::vector<std::uint8_t>(128 * 128, 9));
    const auto record = MmvClip::Write(128, 128, 1.0f, 0.1f, frames, 11025, {});
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    craft->SetHudClip(&clip);
    mode.Update();
    const HudView &v = mode.HudViewNow();
    ASSERT_EQ(v.clip, &clip);
    ASSERT_TRUE(bool(v.clearClip));
    // The view gives the clip back through this callback, after which the craft no longer points
    // at it. That has to happen inside the test, because the clip is a local and the match is left
    // only afterwards, in TearDown.
    v.clearClip();
    EXPECT_EQ(craft->GetHudClip(), nullptr);
}

TEST_F(MatchTest, AddPodEntersOnlyPodsThePoolGives)
{
    struct Case {
        const char *name;
        int kind;
        bool entered;
    };
    // A kind the pool doesn't hold, or a number that is no kind at all, must give null and leave
    // the table's count alone. A null entered in the table would reach the code that walks it.
    const Case cases[] = {
        { "Cargo", CargoPodKind, true },
        { "Satellite", SatelliteKind, true },
        { "MainPodIsNotPooled", MainPodKind, false },
        { "CastleIsNotPooled", CastleKind, false },
        { "SaucerIsNotPooled", SaucerKind, false },
        { "KindFromAFile", 99, false },
        { "NegativeKind", -1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = TheMatch.pods.count;
        Pod *pod = mode.AddPod(c.kind);
        EXPECT_EQ(pod != nullptr, c.entered);
        EXPECT_EQ(TheMatch.pods.count, before + (c.entered ? 1 : 0));
        for (Pod *p : TheMatch.pods) {
            EXPECT_NE(p, nullptr) << "a null in the pod table";
        }
    }
    mode.ClearPods();
    EXPECT_EQ(TheMatch.pods.count, 0);
}

TEST_F(MatchTest, RespawnChoosesTheScarcestKindWithAQuota)
{
    struct Case {
        const char *name;
        bool regions;
        std::vector<std::pair<int, int>> quotaAndLive; // by kind from 0
        int kind;                                      // -1: none respawns
    };
    // The scarcest kind has the lowest share of its quota alive: 3 of 4 is 0.75 and 1 of 2 is 0.5,
    // so kind 2 is chosen. With 2 of 4 and 1 of 2 both are 0.5 and the lower kind wins. A quota of
    // 0 leaves a kind out, and so does a full one. The last case gives a quota to kind 14 alone,
    // the prisoners, and still nothing respawns.
    const Case cases[] = {
        { "NoSpawnRegions", false, { { 0, 0 }, { 4, 0 } }, -1 },
        { "NoQuotaNeverRespawns", true, { { 0, 0 }, { 0, 0 }, { 0, 0 } }, -1 },
        { "AllAliveIsNotChosen", true, { { 0, 0 }, { 4, 4 }, { 2, 2 } }, -1 },
        { "TheLowestRatio", true, { { 0, 0 }, { 4, 3 }, { 2, 1 } }, 2 },
        { "TiesGoToTheLowerKind", true, { { 0, 0 }, { 4, 2 }, { 2, 1 } }, 1 },
        { "PrisonersNeverRespawn", true,
            { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 },
                { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 5, 0 } },
            -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        layout.spawnRegions.clear();
        if (c.regions) {
            layout.spawnRegions.push_back({ 0.0f, 0.0f, 0.1f });
        }
        // The cases list only the first few kinds, so the rest are zeroed here or they would keep
        // the numbers of the case before.
        for (int k = 0; k < PodKindCount; k++) {
            mode.podQuota[k] = mode.livePods[k] = 0;
        }
        for (std::size_t k = 0; k < c.quotaAndLive.size(); k++) {
            mode.podQuota[k] = std::uint16_t(c.quotaAndLive[k].first);
            mode.livePods[k] = std::uint16_t(c.quotaAndLive[k].second);
        }
        Quaternion placement;
        int kind = -1;
        const bool chosen = mode.RespawnPod(placement, kind);
        EXPECT_EQ(chosen ? kind : -1, c.kind);
        if (chosen) {
            // Within the region's disc round its centre (the pole).
            Matrix m;
            m.FromQuaternion(placement);
            // Elements 4 to 6 are the matrix's up axis, which points from the planet's centre to
            // the place chosen. Its angle to the pole may not exceed the region's radius of 0.1
            // radians; the small addition allows for rounding.
            const Vec3 up { m.m[4], m.m[5], m.m[6] };
            EXPECT_LE(up.AngleTo(Vec3::UnitY), 0.1f + 1e-4f);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The local craft flown by an SDL virtual joystick through the input layer's
// SDL backend, frame by frame in a running match.

namespace {

// Only an active window acquires the stick, and without a window manager
// (Xvfb, or no display at all) only test mode counts the window as active:
// the switch is set here too, for this program run by hand outside CTest
// (which sets it for every test).
const int TestSwitch = ::setenv("TETHERIX_TEST", "1", 1);

class JoystickMatch : public MatchTest {
protected:
    void SetUp() override
    {
        MatchTest::SetUp();
        // The SDL backend in place of the scripted one, with one virtual stick.
        di.reset();
        platform::input::SetBackend(nullptr);
        stick
            = std::make_unique<platform::input::VirtualJoystick>("Virtual Flight Stick", 4, 16, 1);
        ASSERT_TRUE(stick->Attached());
        di = std::make_unique<DI>();
        ASSERT_TRUE(di->Init(window));
        // Searched by name, because a real stick plugged into the machine may hold a lower index.
        for (int i = 0; i < 4; i++) {
            if (di->JoystickName(i) && std::string(di->JoystickName(i)) == "Virtual Flight Stick") {
                index = i;
            }
        }
        ASSERT_GE(index, 0);
        ASSERT_TRUE(di->EnableJoystick(index, true));
        FrameTime = 1.0f / 60.0f;
        FrameRate = 60.0f;
    }
    void TearDown() override
    {
        // Taken down in the reverse order of use: the match while its input still exists, then the
        // input layer, then the stick it read from, and the base fixture last.
        if (CurrentGame) {
            mode.Leave();
        }
        di.reset();
        stick.reset();
        MatchTest::TearDown();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            platform::window::Message m;
            // Drains the window's messages before each frame, as a program's main loop would, so
            // that window and input events are handled between updates.
            while (platform::window::PeekMessage(m)) { }
            mode.Update();
        }
    }
    Vec3 Nose() const
    {
        const float *m = craft->worldMatrix.m;
        // Elements 8 to 10 of the world matrix are the craft's forward axis.
        return { m[8], m[9], m[10] };
    }

    std::unique_ptr<platform::input::VirtualJoystick> stick;
    int index = -1;
    PlayerCraft *craft = nullptr;
};

TEST_F(JoystickMatch, TheStickFliesTheLocalCraft)
{
    ASSERT_TRUE(mode.Enter());
    craft = dynamic_cast<PlayerCraft *>(TheMatch.participants[0]);
    ASSERT_NE(craft, nullptr);
    // The craft is bound to the stick by its index in the input layer, the one found in SetUp.
    ASSERT_TRUE(craft->SetController(index));
    // Eight seconds for the launch, during which the stick is left alone.
    Frames(60 * 8);
    ASSERT_EQ(craft->state, PlayerPod::StateFlying) << "the launch never ended";

    // Thrust (button 1): the craft moves along its nose.
    const Vec3 start = craft->position, nose = Nose();
    stick->SetButton(1, true);
    Frames(60);
    stick->SetButton(1, false);
    Frames(10);
    // The dot product measures only the movement along the nose as it was at the start, so a drift
    // sideways doesn't count.
    EXPECT_GT(Dot(craft->position - start, nose), 5.0f);

    // Stick to the left: the nose turns.
    const Vec3 before = Nose();
    // The lowest value of a 16-bit axis, full deflection to the left.
    stick->SetAxis(0, -32768);
    Frames(45);
    stick->SetAxis(0, 0);
    Frames(5);
    // For unit vectors a dot product of 0.98 is a turn of about 11 degrees, so the nose must have
    // turned further than that.
    EXPECT_LT(Dot(Nose(), before), 0.98f);

    // Fire (button 7) lights the torch while held.
    stick->SetButton(7, true);
    bool burned = false;
    for (int i = 0; i < 30; i++) {
        Frames(1);
        // Looked at after each frame and remembered, because it is enough that the torch draws in
        // some of the 30 frames.
        burned = burned || (craft->torch && craft->torch->IsDrawing());
    }
    stick->SetButton(7, false);
    Frames(5);
    EXPECT_TRUE(burned);

    // Hyperspace (button 4): far across the planet, one jump fewer.
    const Vec3 here = craft->position;
    const int jumps = craft->hyperspaceJumps;
    stick->SetButton(4, true);
    Frames(2);
    stick->SetButton(4, false);
    Frames(2);
    EXPECT_GT(craft->position.Distance(here), 300.0f);
    // The button was held for two frames, yet only one jump may be used up.
    EXPECT_EQ(craft->hyperspaceJumps, jumps - 1);
}

} // namespace

namespace {

TEST_F(MatchTest, EnemyStartsCutTheRobotsSoEightCraftsAtMost)
{
    struct Case {
        const char *name;
        int enemyStarts, opponents;
        int robots, enemies;
    };
    // Eight slots, one of them the local craft's, leave seven. Enemies take theirs first and
    // robots get the rest: 3 enemies and 6 robots asked for give 3 and 4, and 9 enemy starts are
    // cut to 7 with no robot left.
    const Case cases[] = {
        { "NoEnemies", 0, 3, 3, 0 },
        { "EnemiesAndRobots", 2, 3, 3, 2 },
        { "TooManyAsked", 3, 6, 4, 3 },
        { "EnemiesFillTheTable", 9, 2, 0, 7 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        layout.enemyStarts.clear();
        for (int i = 0; i < c.enemyStarts; i++) {
            layout.enemyStarts.push_back({ 0.5f * float(i), 1.0f, 0.0f });
        }
        mode.opponents = c.opponents;
        ASSERT_TRUE(mode.Enter());
        int robots = 0, enemies = 0;
        for (PlayerPod *p : TheMatch.participants) {
            if (p && p->IsComputerControlled()) {
                (p->IsIndigo() ? enemies : robots)++;
            }
        }
        EXPECT_EQ(robots, c.robots);
        EXPECT_EQ(enemies, c.enemies);
        EXPECT_FALSE(TheMatch.participants[0]->IsComputerControlled())
            << "slot 0 is the local craft";
        // Left in each round, so that the next case enters with its own starts and opponents.
        mode.Leave();
    }
}

} // namespace

namespace {

constexpr std::uint8_t ScanPadPlus = 0x4E, ScanPadMinus = 0x4A;

TEST_F(MatchTest, ChaseDistanceKeysAndTheHomeKey)
{
    ASSERT_TRUE(mode.Enter());
    // The cameras are global, so the distance an earlier test left behind has to be reset.
    TheCameras.Init();
    // Waits for flight, with a limit of 400 frames so that a launch that never ends fails the next
    // assertion instead of hanging.
    for (int i = 0; i < 400 && TheMatch.participants[0]->state != PlayerPod::StateFlying; i++) {
        mode.Update();
    }
    ASSERT_EQ(TheMatch.participants[0]->state, PlayerPod::StateFlying);
    struct Step {
        const char *name;
        std::uint8_t key; // 0: the Home character
        float seconds;
        float distance;
    };
    // The steps build on one another: plus brings the camera in to 30 after a second and then
    // stops it at 20, Home sets 50, and minus starts from there and stops at 150.
    const Step steps[] = {
        { "PlusForOneSecond", ScanPadPlus, 1.0f, 30.0f },
        { "PlusStopsAtTwenty", ScanPadPlus, 10.0f, 20.0f },
        { "HomeRestoresFifty", 0, 0.0f, 50.0f },
        { "MinusStopsAtOneHundredFifty", ScanPadMinus, 10.0f, 150.0f },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.key == 0) {
            mode.OnChar(KeyCode::Home, false);
            EXPECT_EQ(TheCameras.chase.distance, s.distance);
            continue;
        }
        backend.Key(s.key, true);
        // The seconds become a number of frames, rounded to the nearest, so a step lasts as long
        // at any frame time.
        for (int i = 0; i < int(s.seconds / FrameTime + 0.5f); i++) {
            mode.Update();
        }
        backend.Key(s.key, false);
        mode.Update();
        EXPECT_NEAR(TheCameras.chase.distance, s.distance, 0.5f);
        // The flight camera sits 30 degrees above the craft's horizon.
        EXPECT_NEAR(
            TheCameras.flight.height, TheCameras.chase.distance * std::sin(0.5235988f), 1e-3f);
    }
}

TEST_F(MatchTest, TheDownCameraTakesOverWithoutAJump)
{
    ASSERT_TRUE(mode.Enter());
    for (int i = 0; i < 400 && TheMatch.participants[0]->state != PlayerPod::StateFlying; i++) {
        mode.Update();
    }
    ASSERT_EQ(TheMatch.participants[0]->state, PlayerPod::StateFlying);
    for (int i = 0; i < 50; i++) {
        mode.Update();
    }
    // Taken just before the craft goes down, as the place the picture was last seen from.
    const Vec3 flight = TheCameras.flight.position;
    TheMatch.participants[0]->SetState(PlayerPod::StateDying);
    mode.Update();
    EXPECT_LT(TheCameras.down.position.Distance(flight), 5.0f);
    // The other two cameras are moved along with the down camera, so a later change back to either
    // starts from the same place.
    EXPECT_EQ(TheCameras.flight.position, TheCameras.down.position);
    EXPECT_EQ(TheCameras.launch.position, TheCameras.down.position);
}

} // namespace

namespace {

TEST_F(MatchTest, TheClockWarnsTwiceThenEndsTheMatch)
{
    mode.minutes = 1;
    ASSERT_TRUE(mode.Enter());
    EXPECT_EQ(TheMatch.timeLeft, 60.0f);
    // Put just above sixty so that the clock crosses both thresholds during the run, the first
    // about a second in.
    TheMatch.timeLeft = 61.0f;
    std::vector<float> warnings;
    int shown = 0;
    // Ends when the match asks for another state; the limit of 4000 frames keeps a clock that
    // never runs out from looping forever.
    for (int i = 0; i < 4000 && mode.nextState == NextState::Stay; i++) {
        mode.Update();
        // The warnings are given inside Update, so the counter is compared after each frame. The
        // time noted can be up to a frame below the threshold, hence the tolerance.
        if (mode.warningsShown != shown) {
            shown = mode.warningsShown;
            warnings.push_back(TheMatch.timeLeft);
        }
    }
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NEAR(warnings[0], 60.0f, 0.05f);
    EXPECT_NEAR(warnings[1], 20.0f, 0.05f);
    EXPECT_EQ(TheMatch.timeLeft, 0.0f);
    EXPECT_EQ(mode.nextState, NextState::ExitPicture);
    EXPECT_EQ(ExitNextState, NextState::FrontEnd);
    // The end left its results: the time-out title and a row per non-enemy
    // participant, in the match's mode.
    EXPECT_STREQ(Results.title, GameMessageTexts[GameText::EndTimeExp]);
    EXPECT_EQ(Results.modeId, mode.modeId);
    EXPECT_EQ(Results.rowCount, std::min(NonEnemyCount(), ResultTable::MaxRows));
    EXPECT_GT(Results.rowCount, 0);
}

// The system messages of that type the network sent.
int SystemMessages(const RecordingNetwork &network, int type)
{
    int n = 0;
    for (const RecordingNetwork::Sent &s : network.sent) {
        // The first two bytes hold a 12-bit type, low byte first, with its top four bits in the
        // low half of the second byte; bit 0x10 there marks a system message. The bytes 0x0A and
        // 0x10 thus make a system message of type 10. The length is tested first, so a short
        // packet is never indexed.
        n += s.bytes.size() >= 6 && (s.bytes[1] & 0x10)
            && (s.bytes[0] | (s.bytes[1] & 0x0F) << 8) == type;
    }
    return n;
}

TEST_F(MatchTest, OnlineTheMatchRegistersItsCraftsNamesThemAndLetsThemGo)
{
    // Has to exist before Enter, where the crafts are attached to the network.
    RecordingNetwork network; // this machine is system 1, the host
    mode.opponents = 2;
    ASSERT_TRUE(mode.Enter());
    EXPECT_EQ(SystemMessages(network, 10), 3); // attach: the player and two robots
    PlayerPod *human = TheMatch.participants[0];
    ASSERT_NE(human, nullptr);
    std::uint32_t system = 0;
    std::uint16_t id = 0;
    ASSERT_TRUE(mode.ObjectNode(human, system, id));
    EXPECT_EQ(system, 1u);
    EXPECT_EQ(id, human->GetNetObject()->GetObjectId());
    // The pair of system and object id must lead back to the same craft. The same id under system
    // 4, which has no craft here, must give nothing.
    EXPECT_EQ(mode.ResolveObject(system, id), human);
    EXPECT_EQ(mode.ResolveObject(4, id), nullptr);
    EXPECT_EQ(TheMatch.participants[1]->GetNetObject()->GetKind(), PodNetObject::ComputerCraft);
    // Other pods go by (0, pod id); (0, 0) names nothing.
    Pod *pod = mode.AddPod(CargoPodKind);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(ObjectRefOf(pod), (ObjectRef { 0, pod->objectId }));
    EXPECT_EQ(mode.ResolveObject(0, pod->objectId), pod);
    EXPECT_EQ(mode.ResolveObject(0, 0), nullptr);
    // Left here and not in TearDown, because the network is a local of this test and has to be
    // alive to receive the detach messages.
    mode.Leave();
    EXPECT_EQ(SystemMessages(network, 11), 3); // detach
    EXPECT_EQ(human->GetNetObject()->GetNetwork(), nullptr);
}

TEST_F(MatchTest, OfflineNothingIsRegistered)
{
    ASSERT_TRUE(mode.Enter());
    ASSERT_NE(TheMatch.participants[0], nullptr);
    // Without a network the craft still has its net object, but that object belongs to no network.
    EXPECT_EQ(TheMatch.participants[0]->GetNetObject()->GetNetwork(), nullptr);
}

TEST_F(MatchTest, APrisonerBoardingACraftJoinsItsPassengerList)
{
    ASSERT_TRUE(mode.Enter());
    PlayerPod *craft = TheMatch.participants[0];
    ASSERT_NE(craft, nullptr);
    Prisoner *p = TheWorldPool.AllocPrisoner();
    Prisoner *second = TheWorldPool.AllocPrisoner();
    ASSERT_TRUE(p && second);
    ASSERT_TRUE(p->Dock(craft, -1));
    ASSERT_EQ(craft->prisonerCount, 1);
    EXPECT_EQ(craft->prisoners[0], p);
    // One at a time.
    EXPECT_FALSE(second->Dock(craft, -1));
    p->Undock(false);
    EXPECT_EQ(craft->prisonerCount, 0);
}

} // namespace
