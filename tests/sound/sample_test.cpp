// Samples: the SND1 record and its checks, the frame readers, conversion and
// the scaled copy.
#include "core/file.h"
#include "sound/sample.h"
#include "sound/sound_system.h"
#include "tests/support/temp_folder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <vector>

namespace {

// Tests samples in memory and as records on disk. Small helpers build samples and byte images by
// hand, so expected values do not depend on the code under test. Readers and record checks run
// from tables, one test per row; conversion, scaling, silence and writing have tests of their own.
// Record tests go through a real file in a temporary folder, because reading and writing take a
// File.
void WriteBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Low byte first, as the record stores it. Negative values come out in two's complement: -2 gives
// FE FF.
void Put16(std::vector<std::uint8_t> &v, int x)
{
    v.push_back(std::uint8_t(x & 0xFF));
    v.push_back(std::uint8_t((x >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    for (int i = 0; i < 4; i++) {
        v.push_back(std::uint8_t(x >> (8 * i)));
    }
}

// Values are interleaved by channel, so their number must be a multiple of the channel count: four
// values in stereo make two frames. For 8 bits they are the raw unsigned bytes, with 128 as
// silence; for 16 bits they are signed.
Sample Make(int bits, int channels, std::vector<int> values, int rate = 22050)
{
    Sample s;
    s.bits = std::uint8_t(bits);
    s.channels = std::uint8_t(channels);
    s.rate = std::uint16_t(rate);
    s.frames = std::uint32_t(values.size() / channels);
    for (int v : values) {
        if (bits == 8) {
            s.data.push_back(std::uint8_t(v));
        } else {
            Put16(s.data, v);
        }
    }
    return s;
}

// One source frame and what each of the six readers must return for it. A mono source gives the
// same value from mono, left and right. For stereo the sides stay apart: the bytes 200 and 100
// read as 16-bit give (200 - 128) << 8 = 18432 and (100 - 128) << 8 = -7168.
struct ReaderCase {
    const char *name;
    int bits, channels;
    std::vector<int> frame; // one frame
    int mono8, left8, right8, mono16, left16, right16;
};
// GoogleTest finds this by argument type and prints the row's name in a failure instead of its raw
// bytes.
void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// The readers' table, one source format per row.
const ReaderCase ReaderCases[] = {
    // 8-bit mono 200: as is for 8 bits; (200 - 128) << 8 = 18432 for 16.
    { "Mono8", 8, 1, { 200 }, 200, 200, 200, 18432, 18432, 18432 },
    // 8-bit stereo: mono8 (L + R) >> 1; mono16 (L + R - 256) << 7.
    { "Stereo8", 8, 2, { 200, 100 }, 150, 200, 100, 5632, 18432, -7168 },
    // 16-bit mono -1000: (s >> 8) + 128 = -4 + 128 (arithmetic shift).
    { "Mono16", 16, 1, { -1000 }, 124, 124, 124, -1000, -1000, -1000 },
    // 16-bit stereo 256, 256: (512 >> 9) + 128 = 129.
    { "Stereo16", 16, 2, { 256, 256 }, 129, 129, 129, 256, 256, 256 },
    // Extremes: (-65536 >> 9) + 128 = 0; (32767 >> 8) + 128 = 255.
    { "Stereo16Extremes", 16, 2, { -32768, 32767 }, 127, 0, 255, -1, -32768, 32767 },
};

class Readers : public testing::TestWithParam<ReaderCase> { };

TEST_P(Readers, FollowTheTable)
{
    const ReaderCase &c = GetParam();
    Sample s = Make(c.bits, c.channels, c.frame);
    EXPECT_EQ(s.ReadMono8(0), c.mono8);
    EXPECT_EQ(s.ReadLeft8(0), c.left8);
    EXPECT_EQ(s.ReadRight8(0), c.right8);
    EXPECT_EQ(s.ReadMono16(0), c.mono16);
    EXPECT_EQ(s.ReadLeft16(0), c.left16);
    EXPECT_EQ(s.ReadRight16(0), c.right16);
    // Past the last frame: silence.
    EXPECT_EQ(s.ReadMono8(1), 128);
    // Silence depends on the width asked for: 128 for the 8-bit readers, 0 for the 16-bit ones.
    EXPECT_EQ(s.ReadRight16(1), 0);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sample, Readers, testing::ValuesIn(ReaderCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Sample, ConvertHalvesTheRateByMeans)
{
    // The pairs are (100 + 200) / 2 = 150 and (-300 - 101) / 2 = -200.5, cut to -200. The fifth
    // value has no partner and is dropped.
    Sample s = Make(16, 1, { 100, 200, -300, -101, 7 });
    s.ConvertFormat(SampleFormat::Mono16, 11025);
    // trunc(5 / 2) frames, each the mean of a pair, truncated toward zero.
    ASSERT_EQ(s.frames, 2u);
    EXPECT_EQ(s.rate, 11025);
    EXPECT_EQ(s.ReadMono16(0), 150);
    EXPECT_EQ(s.ReadMono16(1), -200);
}

TEST(Sample, ConvertDoublesTheRateByInterpolation)
{
    // Each side is interpolated by itself. On the right, halfway from -100 to -301 is -200.5, cut
    // to -200, and halfway from -301 to silence is -150.5, cut to -150.
    Sample s = Make(16, 2, { 100, -100, 300, -301 });
    s.ConvertFormat(SampleFormat::Stereo16, 44100);
    ASSERT_EQ(s.frames, 4u);
    // Odd frames lie halfway; the last one halfway toward silence.
    const int left[4] = { 100, 200, 300, 150 };
    const int right[4] = { -100, -200, -301, -150 };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s.ReadLeft16(i), left[i]) << i;
        EXPECT_EQ(s.ReadRight16(i), right[i]) << i;
    }
}

TEST(Sample, ConvertLayoutAtTheSameRate)
{
    Sample s = Make(8, 2, { 200, 100, 0, 255 });
    s.ConvertFormat(SampleFormat::Mono16, 22050);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.channels, 1);
    ASSERT_EQ(s.data.size(), 4u);
    EXPECT_EQ(s.ReadMono16(0), 5632); // (300 - 256) << 7
    EXPECT_EQ(s.ReadMono16(1), -128); // (255 - 256) << 7
    // Converting to the format and rate a sample already has must leave its data alone.
    Sample same = Make(16, 1, { 5 });
    same.ConvertFormat(SampleFormat::Mono16, 22050);
    EXPECT_EQ(same.ReadMono16(0), 5);
}

TEST(Sample, CopyScaled)
{
    // Volume 0.5: scale 2048; 128 stays, 255 -> 128 + (127 * 2048 >> 12) = 191.
    Sample s8 = Make(8, 1, { 128, 255, 0 });
    s8.SetVolume(0.5f);
    // CopyScaled is given no size for its target, so the array must hold all the sample's data:
    // three bytes here, six for the 16-bit copy below.
    std::uint8_t out8[3];
    Sample::CopyScaled(out8, s8);
    EXPECT_EQ(out8[0], 128);
    EXPECT_EQ(out8[1], 191);
    // The scaling works round the 8-bit centre: 128 + (-128 * 2048 >> 12) = 64.
    EXPECT_EQ(out8[2], 64);

    // 16-bit: (s x scale) >> 12, arithmetic for negatives: -3 * 2048 >> 12 = -2.
    Sample s16 = Make(16, 1, { 1000, -3, -32768 });
    s16.SetVolume(0.5f);
    std::int16_t out16[3];
    Sample::CopyScaled(out16, s16);
    EXPECT_EQ(out16[0], 500);
    EXPECT_EQ(out16[1], -2);
    EXPECT_EQ(out16[2], -16384);

    // Full volume is a plain copy.
    s16.SetVolume(1.0f);
    Sample::CopyScaled(out16, s16);
    EXPECT_EQ(out16[1], -3);
}

TEST(Sample, VolumeIsClamped)
{
    Sample s;
    // NaN fails every comparison, so a plain clamp could let it through; it must end as 0.
    const float cases[][2] = { { 0.25f, 0.25f }, { -1.0f, 0.0f }, { 3.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto &c : cases) {
        s.SetVolume(c[0]);
        EXPECT_EQ(s.volume, c[1]) << c[0];
    }
}

TEST(Sample, SilentSamples)
{
    Sample s;
    s.CreateSilentSeconds(SampleFormat::Stereo8, 11025, 0.5f);
    // 11025 x 0.5 is 5512.5, and the half frame is cut off.
    EXPECT_EQ(s.frames, 5512u);
    EXPECT_EQ(s.data.size(), 5512u * 2);
    EXPECT_EQ(s.data[0], 0x80);
    s.CreateSilent(SampleFormat::Mono16, 22050, 3);
    // Three frames of two bytes each. Silence is the byte 0 at 16 bits but 0x80 at 8 bits.
    EXPECT_EQ(s.data, std::vector<std::uint8_t>(6, 0));
    s.Clear();
    // Clear does not keep the last format, Mono16 here, but returns to 16-bit stereo.
    EXPECT_EQ(s.FormatCode(), SampleFormat::Stereo16);
    EXPECT_EQ(s.frames, 0u);
}

TEST(Sample, WritesTheRecordLayout)
{
    Sample s = Make(16, 1, { 0x1234, -2 }, 11025);
    s.SetVolume(0.5f);
    TempFolder folder("tetherix_sample");
    const std::filesystem::path path = folder.Path() / "write.snd";
    {
        // The inner block ends this File's life before the path is read back.
        File f;
        ASSERT_TRUE(f.OpenWrite(path.string().c_str()));
        ASSERT_TRUE(s.Write(f));
    }
    // "1DNS", bits, channels, rate, frames, data, flags 1, 0.5f.
    const std::vector<std::uint8_t> expected = { '1', 'D', 'N', 'S', 16, 1, 0x11, 0x2B, 2, 0, 0, 0,
        0x34, 0x12, 0xFE, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0x3F };
    EXPECT_EQ(ReadBytes(path), expected);

    Sample back;
    File f;
    ASSERT_TRUE(f.OpenRead(path.string().c_str()));
    ASSERT_TRUE(back.Read(f));
    EXPECT_EQ(back.rate, 11025);
    EXPECT_EQ(back.data, s.data);
    EXPECT_EQ(back.volume, 0.5f);
}

struct RecordCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
    bool ok;
    float volume; // after reading into a sample of volume 0.75
};
void PrintTo(const RecordCase &c, std::ostream *os)
{
    *os << c.name;
}

// The frame count written in the header and the number of data bytes that follow are separate, so
// a record can claim more than it holds: "DataCutShort" claims 100 frames of 4 bytes but carries
// 40 bytes. The tail takes the flags and volume, whole or cut.
std::vector<std::uint8_t> Record(int bits, int channels, int rate, std::uint32_t frames,
    std::uint32_t dataBytes, std::vector<std::uint8_t> tail)
{
    std::vector<std::uint8_t> v
        = { '1', 'D', 'N', 'S', std::uint8_t(bits), std::uint8_t(channels) };
    Put16(v, rate);
    Put32(v, frames);
    v.insert(v.end(), dataBytes, 0);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

// With the first flag bit clear no volume follows, so these four bytes end the record; the two
// tails below set it and add a float.
const std::vector<std::uint8_t> Flags0 = { 0, 0, 0, 0 };
const std::vector<std::uint8_t> VolumeTwo = { 1, 0, 0, 0, 0, 0, 0, 0x40 };    // 2.0f
const std::vector<std::uint8_t> VolumeNaN = { 1, 0, 0, 0, 0, 0, 0xC0, 0x7F }; // NaN

const RecordCase RecordCases[] = {
    { "FlagsZeroKeepsTheVolume", Record(16, 2, 22050, 2, 8, Flags0), true, 0.75f },
    { "VolumeAboveOneIsClamped", Record(8, 1, 22050, 3, 3, VolumeTwo), true, 1.0f },
    { "NaNVolumeIsSilent", Record(8, 1, 22050, 3, 3, VolumeNaN), true, 0.0f },
    { "NoFrames", Record(16, 1, 22050, 0, 0, Flags0), true, 0.75f },
    { "OtherMagic", { '1', 'D', 'N', 'T', 16, 1, 0, 0 }, false, 0.75f },
    { "TwelveBits", Record(12, 1, 22050, 1, 2, Flags0), false, 0.75f },
    { "ThreeChannels", Record(16, 3, 22050, 1, 6, Flags0), false, 0.75f },
    { "RateZero", Record(16, 1, 0, 1, 2, Flags0), false, 0.75f },
    { "RateBelowTheLowest", Record(16, 1, 99, 1, 2, Flags0), false, 0.75f },
    // 0x40000000 frames of 16-bit stereo: 4 GiB, more than any buffer holds.
    { "SizeBeyondAnyBuffer", Record(16, 2, 22050, 0x40000000, 0, Flags0), false, 0.75f },
    { "DataCutShort", Record(16, 2, 22050, 100, 40, {}), false, 0.75f },
    { "NoFlags", Record(16, 1, 22050, 1, 2, {}), false, 0.75f },
    { "VolumeCutShort", Record(16, 1, 22050, 1, 2, { 1, 0, 0, 0, 0 }), false, 0.75f },
};

class Records : public testing::TestWithParam<RecordCase> { };

TEST_P(Records, AreCheckedBeforeUse)
{
    const RecordCase &c = GetParam();
    TempFolder folder("tetherix_sample");
    const std::filesystem::path path = folder.Path() / c.name;
    WriteBytes(path, c.bytes);
    Sample s;
    // 0.75 differs from both clamped results, 1 and 0, so a volume that was kept can be told from
    // one that was read.
    s.SetVolume(0.75f);
    File f;
    ASSERT_TRUE(f.OpenRead(path.string().c_str()));
    EXPECT_EQ(s.Read(f), c.ok);
    // Checked for refused records too: a failed read must not change the volume.
    EXPECT_EQ(s.volume, c.volume);
    if (!c.ok) {
        // A refused record leaves the sample as it was.
        EXPECT_EQ(s.frames, 0u);
        // The sample was empty before the read, so being unchanged means having no frames and no
        // data.
        EXPECT_TRUE(s.data.empty());
    }
    f.Close();
}

INSTANTIATE_TEST_SUITE_P(Sample, Records, testing::ValuesIn(RecordCases),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
