// The sound system on a manual output: the volume scale, start-up, samples,
// voices and their placement round the listener, the playing list.
#include "core/app.h"
#include "core/log.h"
#include "platform/audio/audio.h"
#include "sound/dsound.h"
#include "sound/sample.h"
#include "sound/sound_emitter.h"
#include "tests/support/log_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace audio = platform::audio;

namespace {

// Drives the sound system by hand. The emitter below supplies position, volume and pitch and
// counts the calls it gets, while a manual output mixes only when a test pulls frames. Two clocks
// therefore run apart: pulled frames move the mixer, and FrameTime with UpdateVoices or
// SetListener moves the voices' bookkeeping. Tests set either one and compare the counters, the
// native buffer's settings or the mixed output. A voice needs its sample loaded and CreateVoice
// called before it can play.
class TestEmitter : public SoundEmitter {
public:
    const Vec3 *GetPosition() override
    {
        // The position is asked for once each time a voice is placed, so this counts placements.
        placements++;
        return &position;
    }
    float GetVolume() override { return volume; }
    float GetPitch() override { return pitch; }
    void OnStart() override { starts++; }
    void OnStop() override { stops++; }

    Vec3 position;
    float volume = 1.0f;
    float pitch = 1.0f;
    int placements = 0;
    int starts = 0;
    int stops = 0;
};

// A 16-bit mono sample of a constant value.
void Fill(Sample &s, float seconds, int value = 8000)
{
    s.CreateSilentSeconds(SampleFormat::Mono16, 22050, seconds);
    for (std::size_t i = 0; i + 1 < s.data.size(); i += 2) {
        // Low byte first, as 16-bit sample data is laid out.
        s.data[i] = std::uint8_t(value & 0xFF);
        s.data[i + 1] = std::uint8_t((value >> 8) & 0xFF);
    }
}

// Mixes this many stereo frames at once and moves every playing buffer on by them. Left and right
// alternate, so frame f has its left value at 2 * f, and [0] is the first left value.
std::vector<std::int16_t> Pull(int frames)
{
    std::vector<std::int16_t> out(std::size_t(frames) * 2);
    EXPECT_TRUE(audio::RenderOutput(out.data(), frames));
    return out;
}

// Valid only after CreateVoice has succeeded for the emitter, since the voice is followed without
// a check.
audio::Buffer &Native(SoundEmitter &e)
{
    return *e.voice->buffer;
}

// A running sound system on the manual output, listener at the origin
// looking along +z with +x to its right, in-game distances.
class SoundSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        audio::SetOutput(audio::Output::Manual);
        ASSERT_TRUE(sound.InitDevice());
        // The min distance is 25, up to which the gain is 1; the max is about 916.5, from which on
        // a voice is silent.
        sound.SetDistances(25.0f, 2.0f * std::sqrt(210000.0f));
        sound.SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
        // FrameTime is global and outlives a test, so each test here starts from the same value.
        FrameTime = 0.033f;
    }

    DSound sound;
};

TEST(SoundScale, VolumeToDecibels)
{
    // Levels are hundredths of a decibel on a straight line from -3000 to 0: 0.5 gives trunc(1500)
    // - 3000 = -1500. A tiny volume still gives -3000, but zero, negative values and NaN drop to
    // -10000.
    const struct {
        float v;
        int d;
    } cases[] = { { 0.0f, -10000 }, { 0.5f, -1500 }, { 1.0f, 0 }, { 0.0001f, -3000 },
        { -1.0f, -10000 }, { 2.0f, 0 }, { std::nanf(""), -10000 } };
    for (const auto &c : cases) {
        EXPECT_EQ(VolumeToDecibels(c.v), c.d) << c.v;
    }
    // The way back clamps at both ends: -3000 and everything below it is 0, and levels above 0 are
    // 1.
    const struct {
        int d;
        float v;
    } back[] = { { -3000, 0.0f }, { -1500, 0.5f }, { 200, 1.0f }, { -10000, 0.0f }, { 0, 1.0f } };
    for (const auto &c : back) {
        EXPECT_EQ(DecibelsToVolume(c.d), c.v) << c.d;
    }
}

TEST(SoundScale, FormatCodes)
{
    EXPECT_EQ(FormatCode(8, 1), SampleFormat::Mono8);
    EXPECT_EQ(FormatCode(16, 2), SampleFormat::Stereo16);
    // An unsupported depth has no code and gives -1; unknown codes in turn give 0 bits and 0
    // channels.
    EXPECT_EQ(FormatCode(24, 2), -1);
    EXPECT_EQ(FormatBits(SampleFormat::Stereo8), 8);
    EXPECT_EQ(FormatChannels(SampleFormat::Mono16), 1);
    EXPECT_EQ(FormatBits(4), 0);
    EXPECT_EQ(FormatChannels(-1), 0);
}

TEST(SoundStartup, HiddenWindowLeavesEverythingSilentAndHarmless)
{
    LogCapture log;
    audio::SetOutput(audio::Output::Manual);
    DSound sound;
    // The constructor alone sets the global pointer, before any device is started.
    EXPECT_EQ(TheSoundSystem, &sound);
    EXPECT_FALSE(sound.Init(nullptr));
    EXPECT_NE(log.Text().find("\n==================== SOUND\nInvalid (or invisible) window!\n"),
        std::string::npos);

    Sample sample;
    Fill(sample, 0.1f);
    TestEmitter e;
    // From here on there is no device. Calls that return a result must report failure, and the
    // others must simply return.
    EXPECT_FALSE(sound.LoadSample(&sample, true, true));
    EXPECT_FALSE(sound.CreateVoice(&e, &sample, true));
    EXPECT_FALSE(sound.PlayVoice(&e));
    EXPECT_FALSE(sound.LoopVoice(&e));
    EXPECT_FALSE(sound.PlaySample(&sample));
    EXPECT_FALSE(sound.LoopSample(&sample));
    EXPECT_FALSE(sound.OpenStream(nullptr));
    EXPECT_EQ(sound.GetMasterVolume(), 0.0f);
    sound.PauseAll(true);
    sound.StopMusic();
    sound.SetMusicVolume(0.5f);
    sound.SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    sound.Shutdown();
}

TEST(SoundStartup, LogsTheDeviceItOpens)
{
    LogCapture log;
    audio::SetOutput(audio::Output::Manual);
    {
        DSound sound;
        ASSERT_TRUE(sound.InitDevice());
        EXPECT_EQ(sound.DeviceFormat(), SampleFormat::Stereo16);
        EXPECT_EQ(sound.DeviceRate(), 22050);
        EXPECT_FALSE(sound.IsHardwareMixed());
    }
    std::string text = log.Text();
    // Each line is looked for by itself, so other log lines may stand between them and their order
    // is not tested.
    for (const char *line : { "EnumDSound: \"Primary Sound Driver\" ()\n",
             "DSoundCreate (primary device)\n", "DSoundCaps\n", "\tEmulated:    \tY\n",
             "\th/w mem:     \t0\n", "Primary Sound Buffer:\n", "\th/w mixing:  \tN\n",
             "\tFormat:\t  \tSTEREO,16bit,22050Hz\n" }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(SoundSystemTest, MasterAndEffectsVolumes)
{
    sound.SetMasterVolume(0.5f);
    EXPECT_EQ(sound.GetMasterVolume(), 0.5f);
    // A volume above 1 is clamped to 1, not refused.
    sound.SetEffectsVolume(1.5f);
    EXPECT_EQ(sound.GetEffectsVolume(), 1.0f);
    sound.SetEffectsVolume(0.5f);

    Sample s;
    Fill(s, 0.1f);
    ASSERT_TRUE(sound.LoadSample(&s, false, false));
    ASSERT_TRUE(sound.PlaySample(&s));
    int level = 0;
    // The level is read from the platform buffer beneath the sample's own, so this tests what the
    // mixer gets and not what the sound system remembers.
    static_cast<DSoundBuffer *>(s.buffer.get())->buffer->GetVolume(level);
    // A directly played sample starts at the effects volume.
    EXPECT_EQ(level, -1500);
}

TEST_F(SoundSystemTest, SamplesTakeTheDeviceRateAndKeepTheirDepthAndLayout)
{
    const struct {
        int code, rate;
        int bits, channels;
        std::uint32_t frames;
    } cases[] = {
        { SampleFormat::Mono8, 11025, 8, 1, 200 },
        { SampleFormat::Stereo8, 22050, 8, 2, 100 },
        { SampleFormat::Mono16, 44100, 16, 1, 50 },
        { SampleFormat::Stereo16, 22050, 16, 2, 100 },
    };
    // Duration is kept while the rate becomes 22050: 100 frames at 11025 turn into 200, and 100 at
    // 44100 into 50.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        Sample s;
        s.CreateSilent(c.code, c.rate, 100);
        ASSERT_TRUE(sound.LoadSample(&s, false, false));
        EXPECT_EQ(s.rate, 22050);
        EXPECT_EQ(s.bits, c.bits);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.frames, c.frames);
    }
}

TEST_F(SoundSystemTest, PausedOutputIsSilent)
{
    Sample s;
    Fill(s, 0.5f, 1000);
    ASSERT_TRUE(sound.LoadSample(&s, false, false));
    ASSERT_TRUE(sound.LoopSample(&s));
    // At full level the sample's value reaches the output unchanged, so the exact number can be
    // compared.
    EXPECT_EQ(Pull(4)[0], 1000);
    sound.PauseAll(true);
    EXPECT_EQ(Pull(4)[0], 0);
    sound.PauseAll(false);
    EXPECT_EQ(Pull(4)[0], 1000);
    sound.StopSample(&s);
    EXPECT_EQ(Pull(4)[0], 0);
}

// An emitter's state and the level, pan and frequency its voice must get. The frequency is 22050
// times the pitch with a floor of 100: pitch 2 gives 44100, while 0.001 would give 22 and is
// raised to 100.
struct PlaceCase {
    const char *name;
    Vec3 position;
    float volume;
    float pitch;
    int level, pan;
    std::uint32_t hz;
};
void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

const PlaceCase PlaceCases[] = {
    // Closer than one unit: centred, full level.
    { "AtTheListener", { 0.5f, 0.0f, 0.0f }, 1.0f, 1.0f, 0, 0, 22050 },
    // At the min distance the gain is still 1; pan (25 / 25) x 1.
    { "AtMinDistance", { 25.0f, 0.0f, 0.0f }, 1.0f, 1.0f, 0, 10000, 22050 },
    // Gain 25 / 100 = 0.25, pan 0.25, trunc(2000 log10 0.25) = -1204.
    { "HundredRight", { 100.0f, 0.0f, 0.0f }, 1.0f, 1.0f, -1204, 2500, 22050 },
    // Half volume is -1500 before the distance.
    { "HundredLeftHalfVolume", { -100.0f, 0.0f, 0.0f }, 0.5f, 1.0f, -2704, -2500, 22050 },
    // Straight ahead at 50: gain 0.5, trunc(2000 log10 0.5) = -602, centred.
    { "AheadAtFifty", { 0.0f, 0.0f, 50.0f }, 1.0f, 2.0f, -602, 0, 44100 },
    // From the max distance on, silent whatever the volume.
    { "AtMaxDistance", { 0.0f, 0.0f, 2.0f * std::sqrt(210000.0f) }, 1.0f, 1.0f, -10000, 0, 22050 },
    { "Beyond", { -3000.0f, 0.0f, 0.0f }, 1.0f, 0.001f, -10000, 0, 100 },
};

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class Placement : public SoundSystemTest, public testing::WithParamInterface<PlaceCase> { };

TEST_P(Placement, VolumePanAndPitch)
{
    const PlaceCase &c = GetParam();
    Sample s;
    Fill(s, 2.0f);
    ASSERT_TRUE(sound.LoadSample(&s, true, true));
    TestEmitter e;
    // Position, volume and pitch are set before PlayVoice, because starting a voice places it.
    e.position = c.position;
    e.volume = c.volume;
    e.pitch = c.pitch;
    ASSERT_TRUE(sound.CreateVoice(&e, &s, true));
    ASSERT_TRUE(sound.PlayVoice(&e));
    // None of the rows expects 1, or 0 Hz, so a getter that leaves its argument alone cannot pass
    // by chance.
    int level = 1, pan = 1;
    std::uint32_t hz = 0;
    Native(e).GetVolume(level);
    Native(e).GetPan(pan);
    Native(e).GetFrequency(hz);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(pan, c.pan);
    EXPECT_EQ(hz, c.hz);
}

INSTANTIATE_TEST_SUITE_P(SoundSystem, Placement, testing::ValuesIn(PlaceCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SoundSystemTest, ShortVoicesArePlacedOnlyAtTheirStart)
{
    Sample shortOne, longOne;
    Fill(shortOne, 0.5f);
    Fill(longOne, 1.0f);
    ASSERT_TRUE(sound.LoadSample(&shortOne, true, true));
    ASSERT_TRUE(sound.LoadSample(&longOne, true, true));
    TestEmitter a, b;
    ASSERT_TRUE(sound.CreateVoice(&a, &shortOne, true));
    ASSERT_TRUE(sound.CreateVoice(&b, &longOne, true));
    sound.LoopVoice(&a);
    sound.LoopVoice(&b);
    // A full second makes the round robin's share 1 + trunc(10 x 1 x n), more than the number of
    // voices, so a voice is skipped here only for being short.
    FrameTime = 1.0f;
    for (int i = 0; i < 3; i++) {
        sound.SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    }
    EXPECT_EQ(a.placements, 1);
    // One placement when the loop starts and one for each of the three listener updates. The
    // half-second voice gets only the first.
    EXPECT_EQ(b.placements, 4);
}

TEST_F(SoundSystemTest, RoundRobinPlacesAboutTenTimesPerVoiceAndSecond)
{
    Sample s;
    Fill(s, 1.0f);
    ASSERT_TRUE(sound.LoadSample(&s, true, true));
    std::vector<std::unique_ptr<TestEmitter>> emitters;
    for (int i = 0; i < 32; i++) {
        emitters.push_back(std::make_unique<TestEmitter>());
        ASSERT_TRUE(sound.CreateVoice(emitters.back().get(), &s, true));
        ASSERT_TRUE(sound.LoopVoice(emitters.back().get()));
    }
    // k = min(n, 1 + trunc(10 x frame time x n)).
    const struct {
        float frameTime;
        int placed;
    } cases[] = { { 0.0625f, 21 }, { 1.0f, 32 }, { 0.0f, 1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frameTime);
        for (auto &e : emitters) {
            // Starting the loop has already placed each voice once, so the counters are cleared
            // before measuring.
            e->placements = 0;
        }
        FrameTime = c.frameTime;
        sound.UpdateVoices();
        int placed = 0;
        for (auto &e : emitters) {
            // One update never places the same voice twice, even when its share exceeds the number
            // of voices.
            EXPECT_LE(e->placements, 1);
            placed += e->placements;
        }
        EXPECT_EQ(placed, c.placed);
    }
    // Round robin: the next frames place the voices not yet placed.
    for (auto &e : emitters) {
        e->placements = 0;
    }
    FrameTime = 0.0625f;
    sound.UpdateVoices();
    sound.UpdateVoices();
    int twice = 0, never = 0;
    for (auto &e : emitters) {
        twice += e->placements == 2;
        never += e->placements == 0;
    }
    // Two updates place 21 each; 42 - 32 leaves 10 voices with a second turn, and none without
    // one.
    EXPECT_EQ(twice, 10); // 42 placements over 32 voices
    EXPECT_EQ(never, 0);

    // A single voice is placed every frame.
    emitters.resize(1);
    emitters[0]->placements = 0;
    sound.UpdateVoices();
    sound.UpdateVoices();
    EXPECT_EQ(emitters[0]->placements, 2);
}

TEST_F(SoundSystemTest, PlayVoiceOnAPlayingEmitterDoesNotRestart)
{
    Sample s;
    Fill(s, 0.5f);
    ASSERT_TRUE(sound.LoadSample(&s, true, false));
    TestEmitter e;
    ASSERT_TRUE(sound.CreateVoice(&e, &s, true));
    ASSERT_TRUE(sound.PlayVoice(&e));
    Pull(100);
    EXPECT_TRUE(sound.PlayVoice(&e));
    std::uint32_t play = 0, write = 0;
    Native(e).GetCurrentPosition(play, write);
    EXPECT_EQ(play, 200u); // 100 frames of 2 bytes, not rewound
    // The second PlayVoice succeeds without calling OnStart again.
    EXPECT_EQ(e.starts, 1);
}

// A one-shot is busy for its length counted in frames' times, not for what
// the mixer thread has played: ahead or behind, the voice ends on the same
// frame, and plays again from its start.
TEST_F(SoundSystemTest, AOneShotVoiceIsBusyForItsLengthInFrameTimes)
{
    Sample s;
    Fill(s, 0.1f, 1234); // 2205 frames, 0.1 s
    ASSERT_TRUE(sound.LoadSample(&s, true, false));
    const struct {
        const char *name;
        // 2300 frames run past the sample's 2205, so the buffer has ended before the first update;
        // with 0 it has not begun. Both must give the same answers below.
        int mixed; // frames the mixer plays before each update
    } cases[] = { { "mixer ahead", 2300 }, { "mixer behind", 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEmitter e;
        // Ten units straight ahead lies within the min distance, so the voice is centred at full
        // level and 1234 comes out unchanged.
        e.position = { 0.0f, 0.0f, 10.0f };
        ASSERT_TRUE(sound.CreateVoice(&e, &s, true));
        ASSERT_TRUE(sound.PlayVoice(&e));
        FrameTime = 0.04f;
        Pull(c.mixed);
        sound.UpdateVoices(); // 0.04 of 0.1 s
        sound.UpdateVoices(); // 0.08
        EXPECT_TRUE(e.IsPlaying());
        sound.UpdateVoices(); // 0.12: over
        EXPECT_FALSE(e.IsPlaying());
        EXPECT_EQ(e.stops, 1);
        EXPECT_EQ(sound.PlayingList(), nullptr);
        ASSERT_TRUE(sound.PlayVoice(&e));
        // One frame more than the sample holds: frame 2204 is its last, and frame 2205 must be
        // silent. Had the voice gone on from where the mixer stood, the value would not end
        // exactly here.
        auto out = Pull(2206);
        EXPECT_EQ(out[2 * 2204], 1234); // from the start again
        EXPECT_EQ(out[2 * 2205], 0);
        // No update has counted the replay's time, so the voice still counts as playing although
        // the mixer has reached its end.
        sound.StopVoice(&e);
    }
    // A pitch of 2 halves the length.
    TestEmitter e;
    e.pitch = 2.0f;
    ASSERT_TRUE(sound.CreateVoice(&e, &s, true));
    ASSERT_TRUE(sound.PlayVoice(&e));
    // The length is now 0.1 / 2 = 0.05 s: one update of 0.04 falls short of it and the second, at
    // 0.08, passes it.
    FrameTime = 0.04f;
    sound.UpdateVoices();
    EXPECT_TRUE(e.IsPlaying());
    sound.UpdateVoices();
    EXPECT_FALSE(e.IsPlaying());
}

TEST_F(SoundSystemTest, ALoopingVoiceIsNeverDone)
{
    Sample s;
    Fill(s, 0.1f);
    ASSERT_TRUE(sound.LoadSample(&s, true, false));
    TestEmitter e;
    ASSERT_TRUE(sound.CreateVoice(&e, &s, true));
    ASSERT_TRUE(sound.LoopVoice(&e));
    // Three whole lengths of the sample, so the buffer has wrapped round when the update looks at
    // it.
    Pull(2205 * 3);
    sound.UpdateVoices();
    EXPECT_TRUE(e.IsPlaying());
    // Stop signals the end event, and StopVoice clears it again: a voice
    // looped afterwards is not taken for finished.
    sound.StopVoice(&e);
    EXPECT_FALSE(e.IsPlaying());
    EXPECT_EQ(e.stops, 1);
    ASSERT_TRUE(sound.LoopVoice(&e));
    // A few frames are mixed and an update run, so that an end event left over from the stop would
    // show up here.
    Pull(10);
    sound.UpdateVoices();
    EXPECT_TRUE(e.IsPlaying());
    EXPECT_EQ(Pull(1)[0], 8000);
}

TEST_F(SoundSystemTest, DestroyingAPlayingEmitterStopsItsSound)
{
    Sample s;
    Fill(s, 1.0f);
    ASSERT_TRUE(sound.LoadSample(&s, true, false));
    {
        // The emitter dies at the end of this block while still looping, without StopVoice. The
        // sample lives on outside, so the silence afterwards comes from the emitter's destructor.
        TestEmitter e;
        ASSERT_TRUE(sound.CreateVoice(&e, &s, true));
        ASSERT_TRUE(sound.LoopVoice(&e));
        EXPECT_EQ(sound.PlayingList(), &e);
        EXPECT_NE(Pull(1)[0], 0);
    }
    EXPECT_EQ(sound.PlayingList(), nullptr);
    EXPECT_EQ(Pull(1)[0], 0);
}

TEST_F(SoundSystemTest, EmittersOutliveTheirSoundSystem)
{
    Sample s;
    Fill(s, 1.0f);
    // Declared before the block so that the emitter and its sample are destroyed after the system
    // that played them. The system must stop the voice and call OnStop once as it goes, and the
    // emitter's own destructor then runs without that system.
    TestEmitter e;
    {
        DSound other;
        ASSERT_TRUE(other.InitDevice());
        ASSERT_TRUE(other.LoadSample(&s, true, false));
        ASSERT_TRUE(other.CreateVoice(&e, &s, true));
        ASSERT_TRUE(other.LoopVoice(&e));
    }
    EXPECT_FALSE(e.IsPlaying());
    EXPECT_EQ(e.stops, 1);
}

} // namespace
