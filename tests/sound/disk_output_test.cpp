// The whole path to a real SDL audio device: SDL's disk driver writes the
// device's stream to a file, in which a played sample, a placed voice and
// streamed music must appear at their levels, whole and in order.
#include "sound/dsound.h"
#include "sound/sample.h"
#include "sound/sound_emitter.h"
#include "sound/wave_stream.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace audio = platform::audio;

namespace {

constexpr int kSampleFrames = 2205; // 0.1 s
constexpr int kPieceFrames = 11025; // 0.5 s

int SampleValue(int i)
{
    return (i * 37) % 20001 - 10000;
}

// Frame i of the music: left i + 1, right -(i + 1): each frame names itself.
void WritePiece(const char *name)
{
    std::vector<std::uint8_t> data;
    for (int i = 0; i < kPieceFrames; i++) {
        for (int v : { i + 1, -(i + 1) }) {
            data.push_back(std::uint8_t(v & 0xFF));
            data.push_back(std::uint8_t((v >> 8) & 0xFF));
        }
    }
    auto put32
        = [](std::ofstream &o, std::uint32_t v) { o.write(reinterpret_cast<char *>(&v), 4); };
    auto put16
        = [](std::ofstream &o, std::uint16_t v) { o.write(reinterpret_cast<char *>(&v), 2); };
    std::ofstream o(name, std::ios::binary);
    o.write("RIFF", 4);
    put32(o, std::uint32_t(36 + data.size()));
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, 1);
    put16(o, 2);
    put32(o, 22050);
    put32(o, 88200);
    put16(o, 4);
    put16(o, 16);
    o.write("data", 4);
    put32(o, std::uint32_t(data.size()));
    o.write(reinterpret_cast<char *>(data.data()), std::streamsize(data.size()));
}

class Placed : public SoundEmitter {
public:
    const Vec3 *GetPosition() override { return &position; }
    Vec3 position { 100.0f, 0.0f, 0.0f };
};

template <typename Done> void WaitFor(Done done)
{
    ASSERT_TRUE(WaitUntil(done));
}

// The first frame from `from` on whose left or right is not zero.
std::size_t NextSound(const std::vector<std::int16_t> &out, std::size_t from)
{
    while (from < out.size() / 2 && out[2 * from] == 0 && out[2 * from + 1] == 0) {
        from++;
    }
    return from;
}

double Rms(const std::vector<std::int16_t> &out, std::size_t start, int frames, int channel)
{
    double sum = 0;
    for (int f = 0; f < frames; f++) {
        double v = out[2 * (start + f) + channel];
        sum += v * v;
    }
    return std::sqrt(sum / frames);
}

TEST(DiskOutput, SampleVoiceAndMusicLandInTheDeviceStream)
{
    // Leaves the folder however the test ends.
    WorkingFolder folder("tetherix_disk");
    const fs::path &dir = folder.Path();
    const fs::path raw = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    // 10 ms per 512-frame buffer: a little over twice real time.
    setenv("SDL_DISKAUDIODELAY", "10", 1);
    audio::SetOutput(audio::Output::Sdl);
    WritePiece("piece.wav");

    {
        DSound sound;
        ASSERT_TRUE(sound.InitDevice());
        sound.SetDistances(25.0f, 2.0f * std::sqrt(210000.0f));
        sound.SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);

        Sample sample;
        sample.CreateSilent(SampleFormat::Mono16, 22050, kSampleFrames);
        for (int i = 0; i < kSampleFrames; i++) {
            auto v = std::uint16_t(std::int16_t(SampleValue(i)));
            sample.data[2 * i] = std::uint8_t(v & 0xFF);
            sample.data[2 * i + 1] = std::uint8_t(v >> 8);
        }
        ASSERT_TRUE(sound.LoadSample(&sample, true, false));
        auto *buffer = static_cast<DSoundBuffer *>(sample.buffer.get());
        ASSERT_TRUE(sound.PlaySample(&sample));
        WaitFor([&] { return !buffer->IsPlaying(); });

        // 100 units to the right: gain 0.25 (-1204) and pan 0.25 (2500).
        Placed voice;
        ASSERT_TRUE(sound.CreateVoice(&voice, &sample, true));
        ASSERT_TRUE(sound.PlayVoice(&voice));
        WaitFor([&] {
            sound.UpdateVoices();
            return !voice.IsPlaying();
        });

        WaveStream piece;
        piece.SetFileName("piece.wav");
        ASSERT_TRUE(sound.OpenStream(&piece));
        ASSERT_TRUE(sound.PlayMusic(&piece));
        // Well past the fade, which is full from the ninth refill on.
        int start = sound.MusicRefills();
        WaitFor([&] { return sound.MusicRefills() >= start + 20; });
        sound.Shutdown();
    }

    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    const std::size_t frames = out.size() / 2;
    ASSERT_GE(frames, std::size_t(19 * 8192));

    // The sample, whole and exact at full level in both channels.
    std::size_t s = NextSound(out, 0);
    ASSERT_LT(s + kSampleFrames, frames);
    for (int i = 0; i < kSampleFrames; i++) {
        ASSERT_EQ(out[2 * (s + i)], SampleValue(i)) << "frame " << i;
        ASSERT_EQ(out[2 * (s + i) + 1], SampleValue(i)) << "frame " << i;
    }
    // The voice: right at 10^(-1204/2000) = 0.2500, left 25 dB lower again.
    std::size_t v = NextSound(out, s + kSampleFrames);
    ASSERT_LT(v + kSampleFrames, frames);
    const double right = std::pow(10.0, -1204 / 2000.0);
    const double left = right * std::pow(10.0, -2500 / 2000.0);
    for (int i = 0; i < kSampleFrames; i++) {
        ASSERT_NEAR(out[2 * (v + i)], SampleValue(i) * left, 1.0) << "frame " << i;
        ASSERT_NEAR(out[2 * (v + i) + 1], SampleValue(i) * right, 1.0) << "frame " << i;
    }
    EXPECT_NEAR(20 * std::log10(Rms(out, v, kSampleFrames, 0) / Rms(out, v, kSampleFrames, 1)),
        -25.0, 0.05);

    // The music after its fade: the piece's frames in order, looped without
    // a seam. Checked over two halves that end well before the file does.
    std::size_t m = frames - 2 * 8192 - 8192;
    ASSERT_GT(out[2 * m], 0);
    int frame = out[2 * m] - 1;
    for (int i = 0; i < 2 * 8192; i++) {
        int expected = (frame + i) % kPieceFrames + 1;
        ASSERT_EQ(out[2 * (m + i)], expected) << "frame " << i;
        ASSERT_EQ(out[2 * (m + i) + 1], -expected) << "frame " << i;
    }

    // The same levels as sox measures them: the voice's left channel 25 dB
    // below its right.
    if (std::system("sox --version > /dev/null 2>&1") == 0) {
        std::ostringstream cmd;
        cmd << "sox -t raw -r 22050 -e signed -b 16 -c 2 '" << raw.string() << "' -n trim " << v
            << "s " << kSampleFrames << "s stats 2> stats.txt";
        ASSERT_EQ(std::system(cmd.str().c_str()), 0);
        std::ifstream statsFile("stats.txt");
        std::string line;
        bool found = false;
        while (std::getline(statsFile, line)) {
            if (line.rfind("RMS lev dB", 0) == 0) {
                std::istringstream fields(line.substr(10));
                double all, l, r;
                fields >> all >> l >> r;
                EXPECT_NEAR(l - r, -25.0, 0.1) << line;
                found = true;
            }
        }
        EXPECT_TRUE(found);
    } else {
        ADD_FAILURE() << "sox is needed (Debian package sox)";
    }
}

} // namespace
