// The music thread, driven half by half from a manual output: each played
// half signals the thread, which refills it from the current piece; the test
// waits until the thread has served each event before it goes on, so every
// half's content and level are known.
#include "core/log.h"
#include "platform/audio/audio.h"
#include "sound/dsound.h"
#include "sound/wave_stream.h"
#include "tests/support/log_capture.h"
#include "tests/support/patience.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace audio = platform::audio;

namespace {

constexpr int kHalfFrames = 8192;

// Frame i of a piece: left 10000 + i, right its negative, so that every
// frame names its place in the piece.
int PieceValue(int frame)
{
    return 10000 + frame;
}

class MemoryStream : public SoundStream {
public:
    MemoryStream(int frames, int streamBits = 16, int streamChannels = 2, int streamRate = 22050)
        : frames_(frames)
        , bits_(streamBits)
        , channels_(streamChannels)
        , rate_(streamRate)
    {
        std::snprintf(fileName, sizeof fileName, "memory%d", frames);
    }
    ~MemoryStream() override { DropRegistration(); }

    bool Open() override
    {
        if (!open_) {
            open_ = true;
            position_ = 0;
            opens++;
        }
        bits = std::uint8_t(bits_);
        channels = std::uint8_t(channels_);
        rate = std::uint16_t(rate_);
        frameCount = std::uint32_t(frames_);
        return true;
    }
    int Read(void *buffer, int bytes) override
    {
        if (!open_) {
            return 0;
        }
        auto *out = static_cast<std::int16_t *>(buffer);
        int n = 0;
        for (; n + 4 <= bytes && position_ < frames_; n += 4, position_++) {
            *out++ = std::int16_t(PieceValue(position_));
            *out++ = std::int16_t(-PieceValue(position_));
        }
        return n;
    }
    bool Rewind() override
    {
        if (!open_) {
            return false;
        }
        position_ = 0;
        return true;
    }
    void Close() override { open_ = false; }

    int opens = 0;

private:
    int frames_;
    int bits_, channels_, rate_;
    bool open_ = false;
    int position_ = 0;
};

// The level after the k-th refill of a piece: VolumeToDecibels of
// min(1, k x 0.37151927 / 3), the three-second fade.
const int FadeLevels[] = { -1500, -2629, -2257, -1886, -1514, -1143, -771, -400, -28, 0 };

int FadeLevel(int refills)
{
    return refills < 10 ? FadeLevels[refills] : 0;
}

double Gain(int level)
{
    return std::pow(10.0, level / 2000.0);
}

class MusicTest : public testing::Test {
protected:
    void SetUp() override
    {
        audio::SetOutput(audio::Output::Manual);
        ASSERT_TRUE(sound.InitDevice());
    }

    // Waits until the thread has served n events in all.
    void WaitServed(int n)
    {
        ASSERT_TRUE(WaitUntil([&] { return sound.MusicEventsServed() >= n; }))
            << "the music thread is stuck";
        served = n;
    }
    // Plays one half and waits for its refill.
    std::vector<std::int16_t> Half()
    {
        std::vector<std::int16_t> out(kHalfFrames * 2);
        EXPECT_TRUE(audio::RenderOutput(out.data(), kHalfFrames));
        WaitServed(served + 1);
        return out;
    }
    void Request(bool ok)
    {
        EXPECT_TRUE(ok);
        WaitServed(served + 1);
    }
    // Checks a half against frames of the piece from a start, at a level.
    void ExpectPiece(const std::vector<std::int16_t> &out, int pieceFrames, int start, int level)
    {
        const double g = Gain(level);
        for (int f = 0; f < kHalfFrames; f++) {
            int v = PieceValue((start + f) % pieceFrames);
            ASSERT_NEAR(out[2 * f], v * g, 1.5) << "frame " << f;
            ASSERT_NEAR(out[2 * f + 1], -v * g, 1.5) << "frame " << f;
        }
    }
    static bool Silent(const std::vector<std::int16_t> &out)
    {
        for (std::int16_t v : out) {
            if (v != 0) {
                return false;
            }
        }
        return true;
    }

    DSound sound;
    int served = 0;
};

TEST_F(MusicTest, FadesInAndLoopsAPieceShorterThanAHalf)
{
    MemoryStream piece(5000);
    ASSERT_TRUE(sound.OpenStream(&piece));
    Request(sound.PlayMusic(&piece));
    // The two halves the buffer held before the piece are silent; then each
    // half holds the piece from where the last one stopped, looped without a
    // seam, at the level of the refills so far.
    EXPECT_TRUE(Silent(Half()));
    EXPECT_TRUE(Silent(Half()));
    for (int h = 2; h < 13; h++) {
        SCOPED_TRACE(h);
        ExpectPiece(Half(), 5000, (h - 2) * kHalfFrames, FadeLevel(h));
    }
    // PlayMusic with the current piece changes nothing: no event, no restart.
    EXPECT_TRUE(sound.PlayMusic(&piece));
    ExpectPiece(Half(), 5000, 11 * kHalfFrames, 0);
    EXPECT_EQ(piece.opens, 2); // the registration's test open, then the thread's
    sound.StopMusic();
}

TEST_F(MusicTest, QuietMusicPausesWhereItIsAndStopAndPlayRestart)
{
    MemoryStream piece(20000);
    ASSERT_TRUE(sound.OpenStream(&piece));
    sound.SetMusicVolume(1.0f);
    WaitServed(1);
    Request(sound.PlayMusic(&piece));
    for (int h = 0; h < 12; h++) {
        Half();
    }
    // Refills 1 to 12 have read twelve halves of the piece. At 0.04 the
    // refills write silence and the piece stands still.
    sound.SetMusicVolume(0.04f);
    WaitServed(served + 1);
    Half(); // filled before the change
    Half();
    EXPECT_TRUE(Silent(Half()));
    EXPECT_TRUE(Silent(Half()));
    sound.SetMusicVolume(0.05f);
    WaitServed(served + 1);
    Half(); // silence filled while quiet
    Half();
    // 0.05 is loud enough: the piece goes on from frame 12 x 8192. The level
    // is VolumeToDecibels(0.05) = trunc(150) - 3000.
    ExpectPiece(Half(), 20000, 12 * kHalfFrames, -2850);

    // After StopMusic the piece starts again from its beginning, faded in.
    sound.SetMusicVolume(1.0f);
    WaitServed(served + 1);
    sound.StopMusic();
    WaitServed(served + 1);
    Half();
    Half();
    EXPECT_TRUE(Silent(Half()));
    Request(sound.PlayMusic(&piece));
    Half();
    Half();
    ExpectPiece(Half(), 20000, 0, FadeLevel(2));
}

TEST_F(MusicTest, AnEmptyPieceIsSilenceAndNeverHoldsTheThread)
{
    MemoryStream empty(0);
    ASSERT_TRUE(sound.OpenStream(&empty));
    Request(sound.PlayMusic(&empty));
    int before = sound.MusicRefills();
    for (int h = 0; h < 4; h++) {
        EXPECT_TRUE(Silent(Half()));
    }
    EXPECT_EQ(sound.MusicRefills(), before + 4);
}

TEST_F(MusicTest, AnUnregisteredPieceIsNotRead)
{
    MemoryStream piece(5000);
    Request(sound.PlayMusic(&piece));
    for (int h = 0; h < 4; h++) {
        EXPECT_TRUE(Silent(Half()));
    }
    ASSERT_TRUE(sound.OpenStream(&piece));
    Half();
    Half();
    // Registered now: read from the start, where the silent refills left it.
    ExpectPiece(Half(), 5000, 0, FadeLevel(6));
}

TEST_F(MusicTest, WrongFormatsAreRefusedWithTheirLine)
{
    const struct {
        int bits, channels, rate;
    } cases[] = { { 8, 2, 22050 }, { 16, 1, 22050 }, { 16, 2, 44100 } };
    LogCapture log;
    for (const auto &c : cases) {
        MemoryStream piece(5000, c.bits, c.channels, c.rate);
        ASSERT_TRUE(sound.OpenStream(&piece));
        Request(sound.PlayMusic(&piece));
        Half();
        Half();
        EXPECT_TRUE(Silent(Half()));
    }
    EXPECT_EQ(log.Count("MusicThread: must be 16-bit, 22050Hz, Stereo: \"memory5000\"\n"), 3);
}

TEST_F(MusicTest, APieceDeletedWhilePlayingIsForgotten)
{
    auto piece = std::make_unique<MemoryStream>(5000);
    ASSERT_TRUE(sound.OpenStream(piece.get()));
    Request(sound.PlayMusic(piece.get()));
    Half();
    Half();
    piece.reset();
    Half(); // the two halves filled before the piece went
    Half();
    EXPECT_TRUE(Silent(Half()));
    EXPECT_TRUE(Silent(Half()));
}

// Main-thread requests, the output pulling from another thread and the
// music thread all at once; meant to run under ThreadSanitizer too.
TEST(MusicThreads, StartSwapFadeAndStopWithoutARace)
{
    audio::SetOutput(audio::Output::Manual);
    DSound sound;
    ASSERT_TRUE(sound.InitDevice());
    std::atomic<bool> stop { false };
    std::thread output([&] {
        std::vector<std::int16_t> out(512 * 2);
        while (!stop) {
            audio::RenderOutput(out.data(), 512);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    MemoryStream a(3000), b(40000);
    ASSERT_TRUE(sound.OpenStream(&a));
    ASSERT_TRUE(sound.OpenStream(&b));
    std::mt19937 random(7);
    for (int i = 0; i < 300; i++) {
        switch (random() % 8) {
        case 0:
            sound.PlayMusic(&a);
            break;
        case 1:
            sound.PlayMusic(&b);
            break;
        case 2:
            sound.StopMusic();
            break;
        case 3:
            sound.SetMusicVolume(float(random() % 21) * 0.05f);
            break;
        case 4:
            sound.PauseAll(true);
            break;
        case 5:
            sound.PauseAll(false);
            break;
        case 6: {
            MemoryStream brief(1000);
            sound.OpenStream(&brief);
            sound.PlayMusic(&brief);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            break; // deleted while it may be playing
        }
        default:
            sound.CloseStream(&a);
            sound.OpenStream(&a);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sound.PauseAll(false);
    sound.PlayMusic(&b);
    const int refills = sound.MusicRefills();
    EXPECT_TRUE(WaitUntil([&] { return sound.MusicRefills() >= refills + 4; }))
        << sound.MusicRefills() - refills << " refills";
    sound.Shutdown();
    stop = true;
    output.join();
}

} // namespace
