// The intro movie with a stand-in player: where the file is looked for (the
// medium's folder first, then the working folder, a path too long for the
// medium not tried), the log line without one, and the ways to the front
// end: the player's end, a failed picture, a key or button let go.
#include "session/intro_movie.h"
#include "tests/session/screen_fixture.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <fstream>

namespace {

// Records what the screen asks of it; plays while opened, until told not to.
struct StandInMovie : MovieBase {
    bool Open(const char *path) override
    {
        opened.push_back(path);
        playing = true;
        return false; // the screen does not look at it
    }
    bool Update() override
    {
        updates++;
        return playing && !endNow;
    }
    bool Draw() override { return !drawFails; }
    void Stop() override
    {
        stops++;
        playing = false;
    }
    std::vector<std::string> opened;
    bool playing = false, endNow = false, drawFails = false;
    int updates = 0, stops = 0;
};

class IntroScreen : public ScreenOnNullDisplay {
protected:
    void SetUp() override
    {
        ScreenOnNullDisplay::SetUp();
        TheConfig = &config;
        std::strcpy(config.CDPath, "cd");
        auto owned = std::make_unique<StandInMovie>();
        movie = owned.get();
        intro = std::make_unique<IntroMovie>(std::move(owned));
    }
    void TearDown() override
    {
        intro.reset();
        TheConfig = nullptr;
        ScreenOnNullDisplay::TearDown();
    }
    static void Touch(const std::filesystem::path &file)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "stand-in";
    }

    WorkingFolder work { "intro" };
    Config config;
    StandInMovie *movie = nullptr;
    std::unique_ptr<IntroMovie> intro;
};

TEST_F(IntroScreen, TheMediumsFileComesFirstThenTheWorkingFolders)
{
    Touch(work.Path() / "TetherixIntro.avi");
    ASSERT_TRUE(intro->Enter());
    ASSERT_EQ(movie->opened.size(), 1u);
    EXPECT_EQ(movie->opened[0], "TetherixIntro.avi");
    intro->Leave();

    Touch(work.Path() / "cd" / "TetherixIntro.avi");
    ASSERT_TRUE(intro->Enter());
    ASSERT_EQ(movie->opened.size(), 2u);
    EXPECT_EQ(movie->opened[1], "cd\\TetherixIntro.avi");
    EXPECT_EQ(log.Count("not found"), 0);
}

TEST_F(IntroScreen, WithoutTheFileItIsLoggedAndTheFirstUpdateGoesOn)
{
    ASSERT_TRUE(intro->Enter()) << "Enter is true whatever happens";
    EXPECT_TRUE(movie->opened.empty());
    EXPECT_EQ(log.Count("TetherixIntro.avi not found.\n"), 1);
    Frame(*intro);
    EXPECT_EQ(intro->nextState, NextState::FrontEnd);
    intro->Leave();
    EXPECT_EQ(movie->stops, 1) << "Leave stops the player even when it never played";
}

TEST_F(IntroScreen, TheEndOfTheMovieOrAFailedPictureLeadToTheFrontEnd)
{
    Touch(work.Path() / "TetherixIntro.avi");
    struct Case {
        const char *name;
        bool endNow, drawFails;
    };
    for (const Case &c :
        { Case { "the end", true, false }, Case { "a failed picture", false, true } }) {
        SCOPED_TRACE(c.name);
        movie->endNow = movie->drawFails = false;
        ASSERT_TRUE(intro->Enter());
        for (int i = 0; i < 5; i++) {
            Frame(*intro);
        }
        EXPECT_EQ(intro->nextState, NextState::Stay);
        movie->endNow = c.endNow;
        movie->drawFails = c.drawFails;
        Frame(*intro);
        EXPECT_EQ(intro->nextState, NextState::FrontEnd);
        intro->Leave();
    }
}

TEST_F(IntroScreen, AReleasedKeyOrButtonStopsItPausedOrNot)
{
    Touch(work.Path() / "TetherixIntro.avi");
    struct Case {
        const char *name;
        std::uint8_t scan; // 0: the left mouse button
        bool leaves;
    };
    const Case cases[] = { { "Escape", ScanEscape, true }, { "Enter", ScanEnter, true },
        { "mouse button", 0, true }, { "A", ScanA, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(intro->Enter());
        // The movie plays on while the window is not active.
        intro->paused = true;
        const int stops = movie->stops;
        Frame(*intro);
        if (c.scan) {
            backend.Key(c.scan, true);
        } else {
            backend.MouseButton(0, true);
        }
        Frame(*intro);
        EXPECT_EQ(intro->nextState, NextState::Stay);
        if (c.scan) {
            backend.Key(c.scan, false);
        } else {
            backend.MouseButton(0, false);
        }
        Frame(*intro);
        EXPECT_EQ(intro->nextState, c.leaves ? NextState::FrontEnd : NextState::Stay);
        EXPECT_EQ(movie->stops - stops, c.leaves ? 1 : 0);
        intro->Leave();
        intro->paused = false;
    }
}

} // namespace
