// The launch cinematic on the null display with the generated game data and
// the input on its scripted backend: its eight stages in their lengths under
// a fixed step, what each one's end changes, the skip on a release, the
// letterbox, and a cinematic without its data still running to its end.
#include "session/launch_sequence.h"
#include "tests/input/scripted_fixture.h"
#include "tests/world/assets/asset_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t ScanEscape = 0x01, ScanA = 0x1E;
constexpr float Step = 0.02f;

class Launch : public AssetsOnNullDisplay {
protected:
    void SetUp() override
    {
        AssetsOnNullDisplay::SetUp();
        platform::input::SetBackend(&backend);
        di = std::make_unique<DI>();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(di->Init(reinterpret_cast<platform::window::Window *>(&windowStandIn)));
        ::testing::internal::GetCapturedStdout();
        di->EnableKeyboard(true);
        di->EnableMouse(true);
        TheAssets = &assets;
    }
    void TearDown() override
    {
        launch.reset();
        TheAssets = nullptr;
        di.reset();
        platform::input::SetBackend(nullptr);
        AssetsOnNullDisplay::TearDown();
    }
    void LoadGenerated()
    {
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        ASSERT_TRUE(assets.Load(data));
        ASSERT_TRUE(launch->Load(data));
    }
    // One frame: Update, then Render, as the application runs a screen.
    void Frame()
    {
        FrameTime = Step;
        launch->Update();
        launch->Render();
    }

    platform::input::ScriptedInput backend;
    std::unique_ptr<DI> di;
    int windowStandIn = 0;
    std::unique_ptr<LaunchSequence> launch = std::make_unique<LaunchSequence>();
};

TEST_F(Launch, EightStagesInTheirLengthsThenTheArcadeGame)
{
    LoadGenerated();
    ASSERT_TRUE(launch->Enter());
    EXPECT_EQ(launch->LastCue(), 1);
    EXPECT_EQ(launch->ExhaustsOn(0), 4);
    EXPECT_TRUE(launch->SmokeOn());

    // What each stage starts with: its start time, the engine's volume
    // factor and frequency, the cue, and the exhausts burning per model.
    struct Entry {
        float at;
        float volume, frequency;
        int cue;
        int exhausts[LaunchSequence::ModelCount];
        bool smoke;
    };
    const Entry want[] = {
        { 0.0f, 0.9f, 1.0f, 1, { 4, 0, 0, 0, 0 }, true },
        { 7.0f, 1.0f, 1.15f, 2, { 4, 0, 0, 0, 0 }, true },
        { 10.5f, 0.9f, 0.8f, 3, { 4, 0, 0, 0, 0 }, false },
        { 14.0f, 1.0f, 1.5f, 4, { 4, 0, 0, 0, 0 }, false },
        { 21.0f, 0.9f, 1.0f, 5, { 4, 0, 0, 0, 0 }, false },
        { 23.5f, 0.8f, 1.0f, 6, { 0, 0, 1, 0, 0 }, false },
        { 30.5f, 0.9f, 1.25f, 7, { 0, 0, 1, 0, 0 }, false },
        { 33.5f, 1.0f, 1.5f, 8, { 0, 0, 0, 0, 1 }, false },
    };
    int stage = 0;
    float t = 0.0f;
    for (int frame = 0; frame < 3000 && launch->nextState == NextState::Stay; frame++) {
        Frame();
        t += Step;
        if (launch->Stage() != stage) {
            stage = launch->Stage();
            ASSERT_EQ(stage, int(&want[stage] - want)) << "one stage at a time";
            const Entry &e = want[stage];
            SCOPED_TRACE(stage);
            EXPECT_NEAR(t, e.at, Step * 1.5f);
            EXPECT_NEAR(launch->EngineVolume(), e.volume, 1e-6f);
            EXPECT_NEAR(launch->EngineFrequency(), e.frequency, 1e-6f);
            EXPECT_EQ(launch->LastCue(), e.cue);
            for (int m = 0; m < LaunchSequence::ModelCount; m++) {
                EXPECT_EQ(launch->ExhaustsOn(m), e.exhausts[m]) << "model " << m;
            }
            EXPECT_EQ(launch->SmokeOn(), e.smoke);
        }
    }
    EXPECT_EQ(launch->nextState, NextState::ArcadeGame);
    EXPECT_EQ(stage, 7);
    EXPECT_NEAR(t, 41.5f, Step * 1.5f);
    EXPECT_NEAR(launch->EngineVolume(), 0.0f, 0.05f) << "the engine dies away at the end";
    launch->Leave();
    for (int m = 0; m < LaunchSequence::ModelCount; m++) {
        EXPECT_EQ(launch->ExhaustsOn(m), 0);
    }
    EXPECT_FALSE(launch->SmokeOn());
}

TEST_F(Launch, TheRocketWaitsFourSecondsThenClimbsUp)
{
    LoadGenerated();
    ASSERT_TRUE(launch->Enter());
    const float padHeight = launch->RocketMatrix().m[13];
    // Its nose points up.
    EXPECT_NEAR(launch->RocketMatrix().m[9], 1.0f, 1e-5f);
    for (int i = 0; i < 200; i++) { // 4 s
        Frame();
    }
    EXPECT_NEAR(launch->RocketMatrix().m[13], padHeight, 1e-4f);
    EXPECT_EQ(launch->FlightTime(), 0.0f);
    float last = padHeight;
    for (int i = 0; i < 150; i++) { // to 7 s: speeding up
        Frame();
        EXPECT_GE(launch->RocketMatrix().m[13], last);
        last = launch->RocketMatrix().m[13];
    }
    EXPECT_GT(last, padHeight + 20.0f);
    EXPECT_NEAR(launch->Speed(), 6.0f * 3.0f, 0.2f);
    // After the third stage the speed is held at 80.
    while (launch->Stage() < 4) {
        Frame();
    }
    EXPECT_NEAR(launch->Speed(), 80.0f, 1e-4f);
    Frame();
    EXPECT_NEAR(launch->Speed(), 80.0f, 1e-4f);
}

TEST_F(Launch, AReleaseSkipsItAPressOrAHeldKeyDoesNot)
{
    LoadGenerated();
    struct Case {
        const char *name;
        std::uint8_t scan; // 0: the left mouse button
        bool skips;
    };
    const Case cases[] = { { "Escape", ScanEscape, true }, { "Enter", 0x1C, true },
        { "Space", 0x39, true }, { "mouse button", 0, true }, { "A", ScanA, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto press = [&](bool down) {
            if (c.scan) {
                backend.Key(c.scan, down);
            } else {
                backend.MouseButton(0, down);
            }
        };
        // Held from the screen before: the screen change forgets it, so
        // neither holding it nor letting it go skips.
        press(true);
        Frame();
        ASSERT_TRUE(launch->Enter());
        for (int i = 0; i < 10; i++) {
            Frame();
        }
        press(false);
        Frame();
        EXPECT_EQ(launch->nextState, NextState::Stay);
        // Pressed during the cinematic: the press does not skip, the
        // release does.
        press(true);
        Frame();
        EXPECT_EQ(launch->nextState, NextState::Stay);
        press(false);
        Frame();
        EXPECT_EQ(launch->nextState, c.skips ? NextState::ArcadeGame : NextState::Stay);
        launch->Leave();
    }
}

TEST(LaunchLetterbox, BlackRowsBringTheScreenTo16By9)
{
    struct Case {
        int w, h;
        float rows;
    };
    const Case cases[] = { { 640, 480, 60.0f }, { 1024, 768, 96.0f }, { 800, 600, 75.0f },
        { 1280, 720, 0.0f }, { 2560, 1080, 0.0f }, { 641, 362, 0.0f }, { 640, 364, 2.0f } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(LaunchSequence::LetterboxRows(c.w, c.h), c.rows, 1e-4f);
    }
}

TEST_F(Launch, WithoutItsDataItSaysWhatIsMissingAndStillRunsToItsEnd)
{
    FixtureArchive a;
    a.Strings();
    ASSERT_TRUE(a.Open(data));
    ASSERT_TRUE(launch->Load(data));
    for (const char *line :
        { "Missing Model Ground", "Missing Model stage01", "Missing Model Horizon",
            "Launch: Sound/LaunchEngine missing", "Launch: Sound/Launch8 missing" }) {
        EXPECT_NE(log.Text().find(line), std::string::npos) << line;
    }
    ASSERT_TRUE(launch->Enter());
    int frames = 0;
    while (launch->nextState == NextState::Stay && frames < 3000) {
        Frame();
        frames++;
    }
    EXPECT_EQ(launch->nextState, NextState::ArcadeGame);
    EXPECT_NEAR(float(frames) * Step, 41.5f, Step * 1.5f);
    launch->Leave();
}

} // namespace
