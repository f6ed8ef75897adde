// The software mixer behind the sound buffers, pulled frame by frame from a
// manual device: volume and pan laws, frequency, one-shot ends, loops,
// notifications, and the buffer rules the sound system relies on.
#include "platform/audio/audio.h"

#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace audio = platform::audio;

namespace {

constexpr std::uint32_t kAllControls = audio::kBufferCtrlVolume | audio::kBufferCtrlPan
    | audio::kBufferCtrlFrequency | audio::kBufferCtrlPositionNotify;

// A 16-bit buffer holding the given values (mono) or value pairs (stereo).
std::unique_ptr<audio::Buffer> MakeBuffer(
    audio::Device &device, const std::vector<int> &values, int channels = 1)
{
    audio::BufferDesc desc;
    desc.flags = kAllControls;
    desc.format = audio::PcmFormat(channels, 22050, 16);
    desc.bytes = std::uint32_t(values.size() * 2);
    std::unique_ptr<audio::Buffer> b;
    EXPECT_EQ(device.CreateBuffer(desc, b), audio::kOk);
    void *p = nullptr;
    std::uint32_t n = 0;
    EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, audio::kLockEntireBuffer), audio::kOk);
    for (std::size_t i = 0; i < values.size(); i++) {
        auto v = static_cast<std::int16_t>(values[i]);
        std::memcpy(static_cast<std::uint8_t *>(p) + 2 * i, &v, 2);
    }
    EXPECT_EQ(b->Unlock(p, n, nullptr, 0), audio::kOk);
    return b;
}

std::vector<std::int16_t> Render(audio::Device &device, int frames)
{
    std::vector<std::int16_t> out(std::size_t(frames) * 2);
    device.Render(out.data(), frames);
    return out;
}

struct Playing {
    std::unique_ptr<audio::Device> device = audio::Device::CreateManual();
    std::unique_ptr<audio::Buffer> primary;
    Playing()
    {
        audio::BufferDesc desc;
        desc.flags = audio::kBufferPrimary | audio::kBufferCtrlVolume;
        EXPECT_EQ(device->CreateBuffer(desc, primary), audio::kOk);
        EXPECT_EQ(primary->Play(audio::kPlayLooping), audio::kOk);
    }
};

struct LevelCase {
    const char *name;
    int volume;
    int pan;
    int master;
    int left; // output for a constant 10000
    int right;
};
void PrintTo(const LevelCase &c, std::ostream *os)
{
    *os << c.name;
}

// 2000 hundredths of a decibel is a factor of ten. A positive pan lowers the
// left channel by pan/100 dB, a negative one the right.
const LevelCase LevelCases[] = {
    { "Full", 0, 0, 0, 10000, 10000 },
    { "Minus20dB", -2000, 0, 0, 1000, 1000 },
    { "Minus6dB", -602, 0, 0, 5000, 5000 },
    { "Silent", -10000, 0, 0, 0, 0 },
    { "PanRight20dB", 0, 2000, 0, 1000, 10000 },
    { "PanLeft40dB", 0, -4000, 0, 10000, 100 },
    { "PanFullRight", 0, 10000, 0, 0, 10000 },
    { "PanFullLeft", 0, -10000, 0, 10000, 0 },
    { "VolumeAndPan", -2000, 2000, 0, 100, 1000 },
    { "MasterMinus20dB", 0, 0, -2000, 1000, 1000 },
    { "MasterSilent", 0, 0, -10000, 0, 0 },
};

class MixLevels : public testing::TestWithParam<LevelCase> { };

TEST_P(MixLevels, ConstantInput)
{
    const LevelCase &c = GetParam();
    Playing p;
    auto b = MakeBuffer(*p.device, std::vector<int>(100, 10000));
    ASSERT_EQ(b->SetVolume(c.volume), audio::kOk);
    ASSERT_EQ(b->SetPan(c.pan), audio::kOk);
    ASSERT_EQ(p.primary->SetVolume(c.master), audio::kOk);
    ASSERT_EQ(b->Play(audio::kPlayLooping), audio::kOk);
    auto out = Render(*p.device, 4);
    EXPECT_NEAR(out[0], c.left, 2);
    EXPECT_NEAR(out[1], c.right, 2);
}

INSTANTIATE_TEST_SUITE_P(Mixer, MixLevels, testing::ValuesIn(LevelCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Mixer, ControlRangesAreChecked)
{
    Playing p;
    auto b = MakeBuffer(*p.device, std::vector<int>(8, 0));
    struct {
        const char *name;
        std::uint32_t result;
        std::uint32_t expected;
    } cases[] = {
        { "volume -10001", b->SetVolume(-10001), audio::kErrInvalidParam },
        { "volume 1", b->SetVolume(1), audio::kErrInvalidParam },
        { "pan 10001", b->SetPan(10001), audio::kErrInvalidParam },
        { "frequency 99", b->SetFrequency(99), audio::kErrInvalidParam },
        { "frequency 100", b->SetFrequency(100), audio::kOk },
        { "frequency 100000", b->SetFrequency(100000), audio::kOk },
        { "frequency 100001", b->SetFrequency(100001), audio::kErrInvalidParam },
        { "frequency original", b->SetFrequency(audio::kFrequencyOriginal), audio::kOk },
        { "position past the end", b->SetCurrentPosition(16), audio::kErrInvalidParam },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    std::uint32_t hz = 0;
    ASSERT_EQ(b->GetFrequency(hz), audio::kOk);
    // The original frequency is the format's rate.
    EXPECT_EQ(hz, 22050u);
}

TEST(Mixer, FrequencySetsTheStepThroughTheData)
{
    // A ramp of 0, 100, 200, ...: at twice the output rate every other frame
    // is taken, at half of it each frame is followed by the midpoint.
    std::vector<int> ramp;
    for (int i = 0; i < 64; i++) {
        ramp.push_back(i * 100);
    }
    struct {
        std::uint32_t hz;
        std::vector<int> left;
        std::uint32_t positionAfter4;
    } cases[] = {
        { 22050, { 0, 100, 200, 300 }, 4 },
        { 44100, { 0, 200, 400, 600 }, 8 },
        { 11025, { 0, 50, 100, 150 }, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hz);
        Playing p;
        auto b = MakeBuffer(*p.device, ramp);
        ASSERT_EQ(b->SetFrequency(c.hz), audio::kOk);
        b->Play(0);
        auto out = Render(*p.device, 4);
        for (int f = 0; f < 4; f++) {
            EXPECT_EQ(out[2 * f], c.left[f]);
            EXPECT_EQ(out[2 * f + 1], c.left[f]);
        }
        std::uint32_t play = 0, write = 0;
        b->GetCurrentPosition(play, write);
        EXPECT_EQ(play, c.positionAfter4 * 2);
    }
}

TEST(Mixer, EightBitAndStereoSources)
{
    Playing p;
    audio::BufferDesc desc;
    desc.flags = kAllControls;
    desc.format = audio::PcmFormat(2, 22050, 8);
    desc.bytes = 4;
    std::unique_ptr<audio::Buffer> b;
    ASSERT_EQ(p.device->CreateBuffer(desc, b), audio::kOk);
    void *q = nullptr;
    std::uint32_t n = 0;
    b->Lock(0, 0, &q, &n, nullptr, nullptr, audio::kLockEntireBuffer);
    const std::uint8_t bytes[4] = { 255, 0, 128, 192 };
    std::memcpy(q, bytes, 4);
    b->Unlock(q, n, nullptr, 0);
    b->Play(0);
    auto out = Render(*p.device, 2);
    // 8-bit samples are unsigned around 128, scaled by 256.
    EXPECT_EQ(out[0], 127 * 256);
    EXPECT_EQ(out[1], -128 * 256);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 64 * 256);
}

TEST(Mixer, SumsAndClips)
{
    Playing p;
    auto a = MakeBuffer(*p.device, std::vector<int>(8, 30000));
    auto b = MakeBuffer(*p.device, std::vector<int>(8, 30000));
    auto c = MakeBuffer(*p.device, std::vector<int>(8, -1000));
    a->Play(0);
    b->Play(0);
    auto out = Render(*p.device, 1);
    EXPECT_EQ(out[0], 32767);
    a->Stop();
    b->Stop();
    c->Play(0);
    out = Render(*p.device, 1);
    EXPECT_EQ(out[0], -1000);
}

TEST(Mixer, OneShotEndsRewindsAndSignalsItsStop)
{
    Playing p;
    auto b = MakeBuffer(*p.device, { 1, 2, 3, 4, 5 });
    auto events = std::make_shared<audio::EventGroup>(1);
    ASSERT_EQ(b->SetNotificationPositions({ { audio::kOffsetStop, events, 0 } }), audio::kOk);
    b->Play(0);
    auto out = Render(*p.device, 8);
    const int expected[8] = { 1, 2, 3, 4, 5, 0, 0, 0 };
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(out[2 * f], expected[f]) << "frame " << f;
    }
    std::uint32_t status = 1, play = 9, write = 9;
    b->GetStatus(status);
    b->GetCurrentPosition(play, write);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(play, 0u);
    EXPECT_TRUE(events->TryConsume(0));
    // Playing again from the current position starts at the first frame.
    b->Play(0);
    out = Render(*p.device, 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 2);
}

TEST(Mixer, PlayOnAPlayingBufferDoesNotRestart)
{
    Playing p;
    auto b = MakeBuffer(*p.device, { 1, 2, 3, 4, 5, 6, 7, 8 });
    b->Play(0);
    Render(*p.device, 3);
    b->Play(audio::kPlayLooping); // only the loop flag changes
    auto out = Render(*p.device, 8);
    const int expected[8] = { 4, 5, 6, 7, 8, 1, 2, 3 };
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(out[2 * f], expected[f]) << "frame " << f;
    }
}

TEST(Mixer, StopKeepsThePositionAndSignalsBeforeItReturns)
{
    Playing p;
    auto b = MakeBuffer(*p.device, { 1, 2, 3, 4, 5, 6 });
    auto events = std::make_shared<audio::EventGroup>(1);
    b->SetNotificationPositions({ { audio::kOffsetStop, events, 0 } });
    b->Play(audio::kPlayLooping);
    Render(*p.device, 2);
    b->Stop();
    EXPECT_TRUE(events->IsSet(0));
    events->Reset(0);
    // Stopping a stopped buffer signals nothing.
    b->Stop();
    EXPECT_FALSE(events->IsSet(0));
    b->Play(0);
    auto out = Render(*p.device, 1);
    EXPECT_EQ(out[0], 3);
}

TEST(Mixer, LoopNotificationsFireOncePerPass)
{
    Playing p;
    std::vector<int> values(10);
    for (int i = 0; i < 10; i++) {
        values[i] = i + 1;
    }
    auto b = MakeBuffer(*p.device, values);
    auto events = std::make_shared<audio::EventGroup>(2);
    // Frame 4 (bytes 8 and 9) and the last frame.
    ASSERT_EQ(b->SetNotificationPositions({ { 9, events, 0 }, { 19, events, 1 } }), audio::kOk);
    b->Play(audio::kPlayLooping);
    struct {
        int frames;
        bool first;
        bool last;
    } steps[] = {
        { 4, false, false }, // frames 0..3 played
        { 1, true, false },  // frame 4 played: the notification at byte 9 fires
        { 4, false, false }, // frames 5..8
        { 1, false, true },  // frame 9: the end of the pass
        { 5, true, false },  // the second pass reaches frame 4 again
    };
    int frame = 0;
    for (const auto &s : steps) {
        auto out = Render(*p.device, s.frames);
        for (int f = 0; f < s.frames; f++) {
            EXPECT_EQ(out[2 * f], values[(frame + f) % 10]);
        }
        frame += s.frames;
        SCOPED_TRACE(frame);
        EXPECT_EQ(events->TryConsume(0), s.first);
        EXPECT_EQ(events->TryConsume(1), s.last);
    }
}

TEST(Mixer, HalfNotificationsOfAMusicSizedBuffer)
{
    // 65536 bytes of 16-bit stereo: bytes 0x7FFF and 0xFFFF end frames 8191
    // and 16383.
    Playing p;
    audio::BufferDesc desc;
    desc.flags = audio::kBufferCtrlVolume | audio::kBufferCtrlPositionNotify;
    desc.format = audio::PcmFormat(2, 22050, 16);
    desc.bytes = 65536;
    std::unique_ptr<audio::Buffer> b;
    ASSERT_EQ(p.device->CreateBuffer(desc, b), audio::kOk);
    auto events = std::make_shared<audio::EventGroup>(3);
    ASSERT_EQ(
        b->SetNotificationPositions({ { 0x7FFF, events, 1 }, { 0xFFFF, events, 2 } }), audio::kOk);
    b->Play(audio::kPlayLooping);
    Render(*p.device, 8191);
    EXPECT_FALSE(events->IsSet(1));
    Render(*p.device, 1);
    EXPECT_TRUE(events->TryConsume(1));
    Render(*p.device, 8191);
    EXPECT_FALSE(events->IsSet(2));
    Render(*p.device, 1);
    EXPECT_TRUE(events->TryConsume(2));
    EXPECT_FALSE(events->IsSet(1));
    // Notifications cannot change while the buffer plays.
    EXPECT_EQ(b->SetNotificationPositions({}), audio::kErrInvalidCall);
}

TEST(Mixer, PausedOutputIsSilentButTimeGoesOn)
{
    Playing p;
    auto b = MakeBuffer(*p.device, { 5, 5, 5, 5 });
    p.primary->Stop();
    b->Play(0);
    auto out = Render(*p.device, 2);
    EXPECT_EQ(out[0], 0);
    std::uint32_t play = 0, write = 0;
    b->GetCurrentPosition(play, write);
    EXPECT_EQ(play, 4u); // two frames of two bytes
}

TEST(Mixer, DuplicatesShareDataButPlayOnTheirOwn)
{
    Playing p;
    auto a = MakeBuffer(*p.device, { 10, 20, 30, 40 });
    a->SetVolume(-2000);
    std::unique_ptr<audio::Buffer> d;
    ASSERT_EQ(p.device->DuplicateBuffer(*a, d), audio::kOk);
    int level = 0;
    d->GetVolume(level);
    EXPECT_EQ(level, -2000);
    d->SetVolume(0);
    d->Play(0);
    auto out = Render(*p.device, 2);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[2], 20);
    std::uint32_t play = 0, write = 0;
    a->GetCurrentPosition(play, write);
    EXPECT_EQ(play, 0u);
    // A write to the original shows in the duplicate.
    void *q = nullptr;
    std::uint32_t n = 0;
    a->Lock(4, 2, &q, &n, nullptr, nullptr, 0);
    std::int16_t v = 99;
    std::memcpy(q, &v, 2);
    a->Unlock(q, n, nullptr, 0);
    out = Render(*p.device, 1);
    EXPECT_EQ(out[0], 99);
}

TEST(Mixer, LockedBytesReachTheMixOnlyOnUnlock)
{
    Playing p;
    auto b = MakeBuffer(*p.device, { 1, 2, 3, 4 });
    void *first = nullptr, *second = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    // Six bytes from byte 6 wrap round: two at the end, four at the start.
    ASSERT_EQ(b->Lock(6, 6, &first, &n1, &second, &n2, 0), audio::kOk);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 4u);
    EXPECT_EQ(b->Lock(0, 2, &first, &n1, nullptr, nullptr, 0), audio::kErrInvalidCall);
    std::int16_t v[3] = { -4, -1, -2 };
    std::memcpy(first, &v[0], 2);
    std::memcpy(second, &v[1], 4);
    b->Play(audio::kPlayLooping);
    auto out = Render(*p.device, 1);
    EXPECT_EQ(out[0], 1);
    ASSERT_EQ(b->Unlock(first, n1, second, n2), audio::kOk);
    out = Render(*p.device, 3);
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[4], -4);
}

TEST(Mixer, EventGroupServesTheLowestFirst)
{
    audio::EventGroup events(8);
    events.Set(6);
    events.Set(2);
    events.Set(2);
    EXPECT_EQ(events.WaitAny(0), 2);
    EXPECT_EQ(events.WaitAny(0), 6);
    EXPECT_EQ(events.WaitAny(0), audio::kWaitTimeout);
}

TEST(Mixer, BufferFormatsAreChecked)
{
    auto device = audio::Device::CreateManual();
    struct {
        const char *name;
        int channels, bits;
        std::uint32_t rate, bytes;
    } cases[] = {
        { "three channels", 3, 16, 22050, 600 },
        { "24-bit", 2, 24, 22050, 600 },
        { "rate 99", 1, 16, 99, 600 },
        { "rate 100001", 1, 16, 100001, 600 },
        { "empty", 1, 16, 22050, 0 },
        { "shorter than the minimum", 1, 8, 22050, 3 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        audio::BufferDesc desc;
        desc.format = audio::PcmFormat(c.channels, c.rate, c.bits);
        desc.bytes = c.bytes;
        std::unique_ptr<audio::Buffer> b;
        EXPECT_EQ(device->CreateBuffer(desc, b), audio::kErrInvalidParam);
        EXPECT_EQ(b, nullptr);
    }
}

} // namespace
