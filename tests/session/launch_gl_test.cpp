// The launch cinematic drawn through OpenGL from the generated game data and
// read back by ImageMagick: on the pad and in orbit, the picture is there
// between two black bars that bring the 640 x 480 window to 16:9.
#include "session/launch_sequence.h"
#include "tests/input/scripted_fixture.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/temp_folder.h"
#include "tests/world/assets/asset_fixture.h"

namespace {

class LaunchGl : public GlDisplayTest {
protected:
    void SetUp() override
    {
        SetUpWithDisplay(0);
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        TheSoundSystem = &sound;
        TheAssets = &assets;
        platform::input::SetBackend(&backend);
        di = std::make_unique<DI>();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(di->Init(reinterpret_cast<platform::window::Window *>(&windowStandIn)));
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        ASSERT_TRUE(assets.Load(data));
        ASSERT_TRUE(launch.Load(data));
    }
    void TearDown() override
    {
        launch.Leave();
        assets.Free();
        data.Reset();
        TheAssets = nullptr;
        TheSoundSystem = nullptr;
        di.reset();
        platform::input::SetBackend(nullptr);
        GlDisplayTest::TearDown();
    }
    // Runs the cinematic at 50 frames a second up to the time, then saves
    // the frame drawn there.
    std::string ShotAt(float seconds, const std::string &name)
    {
        while (elapsed + 0.01f < seconds) {
            FrameTime = 0.02f;
            launch.Update();
            launch.Render();
            elapsed += 0.02f;
        }
        std::string path = folder.PathOf(name + ".bmp");
        SaveBackBuffer(display, path);
        return path;
    }

    RecordingSound sound;
    GameData data;
    AssetRegistry assets;
    LaunchSequence launch;
    platform::input::ScriptedInput backend;
    std::unique_ptr<DI> di;
    int windowStandIn = 0;
    TempFolder folder { "tetherix_launch" };
    float elapsed = 0.0f;
};

TEST_F(LaunchGl, PadAndOrbitBetweenTheLetterboxBars)
{
    if (!HaveImageMagick()) {
        return;
    }
    ASSERT_TRUE(launch.Enter());
    const std::string scratch = folder.PathOf("mean.txt");
    struct Shot {
        float at;
        const char *name;
        int stage;
    };
    for (const Shot &s : { Shot { 5.5f, "pad", 0 }, Shot { 32.0f, "orbit", 6 } }) {
        SCOPED_TRACE(s.name);
        const std::string shot = ShotAt(s.at, s.name);
        ASSERT_EQ(launch.Stage(), s.stage);
        // 60 rows of black above and below (their edge rows left aside).
        for (int y : { 5, 55, 425, 475 }) {
            Rgb bar = RegionMean(shot, 320, y, 2, scratch);
            EXPECT_LT(bar.r + bar.g + bar.b, 3.0) << "bar at row " << y;
        }
        // Between them a picture with more than one colour in it.
        Rgb top = RegionMean(shot, 320, 90, 20, scratch);
        Rgb middle = RegionMean(shot, 320, 240, 20, scratch);
        EXPECT_GT(top.r + top.g + top.b, 30.0) << "not black";
        EXPECT_GT(
            std::abs(top.r - middle.r) + std::abs(top.g - middle.g) + std::abs(top.b - middle.b),
            10.0)
            << "not one flat colour";
    }
}

} // namespace
