// The video player on the X display (Xvfb with Mesa in the test runs): the
// build's intro movie over the whole window, pictures that follow the
// source's frames, its end, missing and damaged files, a decoder that fails
// mid-way, and the crop to the screen's aspect.
#include "display/movie.h"
#include "platform/gfx/gfx.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/movie/intro_frames.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gfx = platform::gfx;
namespace video = platform::video;

namespace {

class MovieGl : public GlDisplayTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpWithDisplay(0));
        gfx::CapturePresented(true);
    }
    void TearDown() override
    {
        video::SetOpenFunction(nullptr);
        gfx::CapturePresented(false);
        GlDisplayTest::TearDown();
    }

    std::vector<std::uint32_t> Presented()
    {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(gfx::LastPresented(pixels, w, h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        return pixels;
    }

    // Opens the movie on the test's clock: the seconds PlayUntil has played
    // since, 20 ms a frame, whatever pace the machine allows.
    bool Open(Movie &movie, const char *path)
    {
        played = 0.0;
        movie.SetClock([this] { return played; });
        return movie.Open(path);
    }
    // Runs the movie's frames for seconds more or until its end; false at the end.
    bool PlayUntil(Movie &movie, double seconds)
    {
        for (const double end = played + seconds; played < end; played += 0.02) {
            if (!movie.Update()) {
                return false;
            }
            EXPECT_TRUE(movie.Draw());
        }
        return true;
    }
    double played = 0.0;
};

// A sound output that keeps what it is given.
struct RecordingSound : video::SoundOutput {
    bool Play(const std::vector<std::int16_t> &stereo, int rate) override
    {
        track = stereo;
        this->rate = rate;
        plays++;
        return true;
    }
    void Stop() override { stops++; }
    std::vector<std::int16_t> track;
    int rate = 0, plays = 0, stops = 0;
};

// Share of the window's pixels within a tolerance of a source frame
// stretched over it, sampled away from the frame's edges.
double Match(const std::vector<std::uint32_t> &screen, int frame)
{
    std::vector<std::uint32_t> source(std::size_t(intro::Width) * intro::Height);
    intro::DrawFrame(frame, source.data());
    int close = 0, total = 0;
    for (int y = 4; y < 480; y += 8) {
        for (int x = 4; x < 640; x += 8) {
            std::uint32_t a = screen[std::size_t(y * 640 + x)];
            std::uint32_t b = source[std::size_t((y / 2) * intro::Width + x / 2)];
            int worst = 0;
            for (int shift : { 0, 8, 16 }) {
                worst = std::max(worst, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
            }
            close += worst <= 24;
            total++;
        }
    }
    return double(close) / total;
}

// The window's pixels as the X server holds them, through ImageMagick.
std::vector<std::uint32_t> Screenshot(platform::window::Window *window)
{
    TempFolder folder("movie_shot");
    const std::string path = folder.PathOf("shot.rgb");
    const gfx::Rect r = gfx::ClientRectOnScreen(window);
    const std::string command = "import -window root -crop 640x480+" + std::to_string(r.left) + "+"
        + std::to_string(r.top) + " +repage -depth 8 'rgb:" + path + "'";
    std::vector<std::uint32_t> pixels;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        return pixels;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> rgb { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    if (rgb.size() != 640u * 480u * 3u) {
        ADD_FAILURE() << "screenshot of " << rgb.size() << " bytes";
        return pixels;
    }
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        pixels.push_back(0xFF000000u | std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8
            | rgb[i + 2]);
    }
    return pixels;
}

// The least Match of a picture of the movie with its own source frame.
constexpr double MatchOfAFrame = 0.965;

// The source frame the window shows best, and how well.
int BestFrame(const std::vector<std::uint32_t> &screen, double &match)
{
    int best = -1;
    match = 0.0;
    for (int f = 0; f < intro::FrameCount; f++) {
        double m = Match(screen, f);
        if (m > match) {
            match = m;
            best = f;
        }
    }
    return best;
}

TEST_F(MovieGl, IntroMoviePlaysOverTheWholeWindowAndEnds)
{
    Movie movie;
    RecordingSound sound;
    movie.SetSoundOutput(&sound);
    ASSERT_TRUE(Open(movie, TETHERIX_INTRO_FILE)) << log.Text();
    // Its sound track is handed over whole, as it was made.
    ASSERT_EQ(sound.plays, 1);
    EXPECT_EQ(sound.rate, 22050);
    ASSERT_EQ(sound.track.size(), std::size_t(intro::SoundFrames) * 2);
    for (int i = 0; i < intro::SoundFrames; i += 101) {
        ASSERT_EQ(sound.track[std::size_t(2 * i)], intro::SoundAt(i, 0)) << i;
        ASSERT_EQ(sound.track[std::size_t(2 * i + 1)], intro::SoundAt(i, 1)) << i;
    }
    EXPECT_EQ(movie.VideoWidth(), intro::Width);
    EXPECT_EQ(movie.VideoHeight(), intro::Height);
    ASSERT_TRUE(PlayUntil(movie, 0.5));
    const auto early = Presented();
    ASSERT_TRUE(PlayUntil(movie, 1.5));
    const auto late = Presented();
    EXPECT_NE(early, late);
    double earlyMatch = 0, lateMatch = 0;
    int earlyFrame = BestFrame(early, earlyMatch);
    int lateFrame = BestFrame(late, lateMatch);
    // The movie's colours are kept at half resolution: where the green
    // bar's edge falls inside a pair of rows, a sampled row at that edge is
    // off, one row of the 60 sampled (a match of 0.967 on every fourth
    // picture); a neighbouring picture matches 0.963 at most.
    EXPECT_GE(earlyMatch, MatchOfAFrame) << "frame " << earlyFrame;
    EXPECT_GE(lateMatch, MatchOfAFrame) << "frame " << lateFrame;
    // Half a second and two seconds in, at ten pictures a second.
    EXPECT_NEAR(earlyFrame, 5, 3);
    EXPECT_NEAR(lateFrame, 20, 3);
    EXPECT_GT(lateFrame, earlyFrame);
    // What the X server shows agrees: the same picture, taken by ImageMagick.
    const auto shot = Screenshot(window);
    ASSERT_FALSE(shot.empty());
    double shotMatch = 0;
    EXPECT_EQ(BestFrame(shot, shotMatch), lateFrame);
    EXPECT_GE(shotMatch, MatchOfAFrame);
    // The whole window is covered: every corner shows the picture's sky.
    for (std::size_t i :
        { std::size_t(0), std::size_t(639), std::size_t(479 * 640), std::size_t(480 * 640 - 1) }) {
        EXPECT_NE(late[i] & 0xFFFFFF, 0u) << i;
    }
    // Three seconds long: Update ends it, and it stays ended.
    EXPECT_FALSE(PlayUntil(movie, 5.0));
    EXPECT_FALSE(movie.Update());
    EXPECT_FALSE(movie.Draw());
    EXPECT_FALSE(movie.IsOpen());
    EXPECT_EQ(sound.stops, 1); // the sound ends with the movie, once
}

TEST_F(MovieGl, MissingOrDamagedFileFailsAndTheNextOneStillPlays)
{
    Movie movie;
    RecordingSound sound;
    movie.SetSoundOutput(&sound);
    EXPECT_FALSE(Open(movie, "/nonexistent/TetherixIntro.avi"));
    EXPECT_TRUE(log.Has("MOVIE: Error opening file (80070002)\n")) << log.Text();
    EXPECT_EQ(sound.plays, 0);
    EXPECT_FALSE(movie.Update());
    EXPECT_FALSE(movie.Draw());

    // The intro's first part only: it opens or not, but ends or fails early.
    TempFolder folder("movie");
    std::ifstream in(TETHERIX_INTRO_FILE, std::ios::binary);
    std::vector<char> bytes { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    ASSERT_GT(bytes.size(), 4000u);
    for (std::size_t keep : { std::size_t(100), bytes.size() / 3 }) {
        SCOPED_TRACE(keep);
        std::string path = folder.PathOf("cut.avi");
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(keep));
        if (Open(movie, path.c_str())) {
            EXPECT_FALSE(PlayUntil(movie, 5.0));
        } else {
            EXPECT_TRUE(log.Has("MOVIE: Error opening file (")) << log.Text();
        }
        EXPECT_FALSE(movie.IsOpen());
    }

    // The program goes on: the good file plays after all that.
    ASSERT_TRUE(Open(movie, TETHERIX_INTRO_FILE));
    EXPECT_TRUE(PlayUntil(movie, 0.3));
    movie.Stop();
    EXPECT_FALSE(movie.Update());
}

TEST_F(MovieGl, DecoderFailureMidWayIsLoggedAndEndsTheMovie)
{
    video::SetOpenFunction([](const std::string &, video::Result &r) {
        r = video::Ok;
        return video::MakeFakeDecoder(
            32, 24, 50, 100.0,
            [](int, std::uint32_t *argb) {
                for (int i = 0; i < 32 * 24; i++) {
                    argb[i] = 0xFF20A040u;
                }
            },
            4);
    });
    Movie movie;
    ASSERT_TRUE(Open(movie, "fake"));
    EXPECT_FALSE(PlayUntil(movie, 2.0));
    EXPECT_TRUE(log.Has("MOVIE: Error updating video sample (80004005)\n")) << log.Text();
    EXPECT_EQ(Presented()[240 * 640 + 320], 0xFF20A040u);
}

TEST(MovieCrop, SourceKeepsTheScreensAspect)
{
    struct Case {
        const char *name;
        int vw, vh, sw, sh;
        int top, bottom;
    };
    const Case cases[] = {
        { "same aspect", 320, 240, 640, 480, 0, 240 },
        { "wider screen", 320, 240, 640, 400, 20, 220 },
        { "narrower screen: all rows", 320, 240, 480, 480, 0, 240 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Rect r = Movie::SourceRect(c.vw, c.vh, c.sw, c.sh);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, c.vw);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.bottom, c.bottom);
    }
}

} // namespace
