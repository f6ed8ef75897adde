// The exit picture on the null display: three seconds, then the screen that
// ExitNextState names, or (for 0) the quit message on every frame until the
// program ends; its picture blitted without clearing, or a cleared screen
// without one.
#include "display/bitmap.h"
#include "session/exit_picture.h"
#include "tests/session/screen_fixture.h"

namespace {

class ExitPictureScreen : public ScreenOnNullDisplay {
protected:
    void TearDown() override
    {
        ExitNextState = 0;
        ScreenOnNullDisplay::TearDown();
    }
    // Quit messages waiting in the window's queue, taken out.
    int QuitsPosted()
    {
        int n = 0;
        platform::window::Message m;
        while (platform::window::PeekMessage(m)) {
            n += m.kind == platform::window::Message::Kind::Quit;
        }
        return n;
    }
    ExitPicture picture;
};

TEST_F(ExitPictureScreen, AfterThreeSecondsTheNextStateIsExitNextState)
{
    for (std::int32_t next : { NextState::DemoGame, NextState::FrontEnd }) {
        SCOPED_TRACE(next);
        ExitNextState = next;
        ASSERT_TRUE(picture.Enter());
        QuitsPosted();
        const float t = RunUntilNextState(picture, 10.0f);
        EXPECT_EQ(picture.nextState, next);
        EXPECT_NEAR(t, 3.0f, 1.5f * Step);
        EXPECT_EQ(QuitsPosted(), 0);
        picture.Leave();
    }
}

TEST_F(ExitPictureScreen, ZeroPostsTheQuitMessageOnEveryFrameAfterThreeSeconds)
{
    ExitNextState = 0;
    ASSERT_TRUE(picture.Enter());
    QuitsPosted();
    int frames = 0;
    for (; frames < 200 && QuitsPosted() == 0; frames++) {
        Frame(picture);
    }
    EXPECT_NEAR(frames * Step, 3.0f, 1.5f * Step);
    EXPECT_EQ(picture.nextState, NextState::Stay) << "the screen stays until the loop ends";
    for (int i = 0; i < 3; i++) {
        Frame(picture);
        EXPECT_EQ(QuitsPosted(), 1) << "frame " << i;
    }
}

TEST_F(ExitPictureScreen, ThePictureIsBlittedOrTheScreenCleared)
{
    SurfaceBitmap *loading
        = static_cast<SurfaceBitmap *>(data.Get<Bitmap>(NodeType::Bitmap, "Loading"));
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(display.LoadBitmap(*loading));
    struct Case {
        const char *name;
        SurfaceBitmap *bitmap;
        bool clears;
    };
    for (const Case &c :
        { Case { "with the picture", loading, false }, Case { "without", nullptr, true } }) {
        SCOPED_TRACE(c.name);
        picture.loading = c.bitmap;
        ASSERT_TRUE(picture.Enter());
        platform::gfx::ClearCalls();
        Frame(picture);
        std::string calls;
        for (const std::string &call : platform::gfx::Calls()) {
            calls += call + "\n";
        }
        EXPECT_EQ(platform::gfx::CountCalls("Device.Clear target") > 0, c.clears) << calls;
        // From the picture's copy in video memory, made at its first blit.
        EXPECT_EQ(platform::gfx::CountCalls("Blt offscreen<-texture"), c.clears ? 0 : 1) << calls;
        EXPECT_EQ(picture.nextState, NextState::Stay);
        EXPECT_EQ(display.CurrentBitmap, nullptr) << "no bitmap stays selected";
        picture.Leave();
    }
    display.UnloadBitmap(*loading);
}

} // namespace
