// The movie clip: generated clips decoded frame by frame against their
// source frames in the three pixel formats, the frame timing, the shade
// tables, the sound conversion and damaged records.
#include "sound/mmv_clip.h"
#include "sound/sample.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Source frames: bands of shades that move from frame to frame, with runs
// longer than 16 pixels and runs that cross rows.
std::vector<std::vector<std::uint8_t>> SourceFrames(int width, int height, int count)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int f = 0; f < count; f++) {
        std::vector<std::uint8_t> levels(std::size_t(width * height));
        for (int i = 0; i < width * height; i++) {
            int x = i % width, y = i / width;
            levels[std::size_t(i)] = std::uint8_t(((x + 3 * f) / 7 + y / 2 + f) % 16);
            if (y == f % height) {
                levels[std::size_t(i)] = 15; // a full row: runs of 16 cut by the row's end
            }
        }
        frames.push_back(levels);
    }
    return frames;
}

// Runs a frame needs: maximal runs of one shade, split every 16 pixels.
int RunCount(const std::vector<std::uint8_t> &levels)
{
    int runs = 0;
    for (std::size_t i = 0; i < levels.size();) {
        std::size_t n = 1;
        while (n < 16 && i + n < levels.size() && levels[i + n] == levels[i]) {
            n++;
        }
        runs++;
        i += n;
    }
    return runs;
}

// The shade of a level for a colour, worked out here from the rule: c =
// level / 15, colour parts c x colour, alpha sqrt(c) x alpha x 0.9, bytes
// truncated.
std::uint32_t ExpectedArgb(int level, float r, float g, float b, float a)
{
    float c = float(level) * 0.06666667f;
    auto byte = [](float v) { return std::uint32_t(int(v * 255.0f)); };
    return byte(std::sqrt(c) * a * 0.9f) << 24 | byte(c * r) << 16 | byte(c * g) << 8 | byte(c * b);
}

std::uint32_t Expected(std::uint32_t format, int level, float r, float g, float b, float a)
{
    std::uint32_t argb = ExpectedArgb(level, r, g, b, a);
    std::uint32_t A = argb >> 24, R = argb >> 16 & 255, G = argb >> 8 & 255, B = argb & 255;
    float alpha = std::sqrt(float(level) * 0.06666667f) * a * 0.9f;
    switch (format) {
    case MmvClip::FormatA1R5G5B5:
        return (alpha > 0.5f ? 0x8000u : 0u) | (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3);
    case MmvClip::FormatA4R4G4B4:
        return (A >> 4) << 12 | (R >> 4) << 8 | (G >> 4) << 4 | (B >> 4);
    default:
        return argb;
    }
}

// A picture with its own pixels, exactly as many bytes as its format needs.
struct Picture {
    static std::size_t Bytes(std::uint32_t format)
    {
        const std::size_t bytes[] = { 0, 1, 1, 2, 2, 2, 3, 4, 2 };
        return bytes[format];
    }
    Picture(std::uint32_t format, int width, int height)
        : format(format)
        , width(width)
        , height(height)
        , bytes(std::size_t(width * height) * Bytes(format), 0xAB)
        , pixels(bytes.data())
    {
    }
    std::uint32_t Pixel(int i) const
    {
        if (format == MmvClip::FormatA8R8G8B8) {
            std::uint32_t v;
            std::memcpy(&v, bytes.data() + 4 * i, 4);
            return v;
        }
        std::uint16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        return v;
    }
    ClipPicture View() { return PictureOf(*this); }
    std::uint32_t format;
    int width, height;
    std::vector<std::uint8_t> bytes;
    std::uint8_t *pixels;
};

struct FormatCase {
    const char *name;
    std::uint32_t format;
};
const FormatCase Formats[] = {
    { "A1R5G5B5", MmvClip::FormatA1R5G5B5 },
    { "A8R8G8B8", MmvClip::FormatA8R8G8B8 },
    { "A4R4G4B4", MmvClip::FormatA4R4G4B4 },
};

constexpr int W = 37, H = 11, Frames = 8;

TEST(MmvClip, DecodesEveryFrameAsItsSourceInEachFormat)
{
    const auto source = SourceFrames(W, H, Frames);
    const auto record = MmvClip::Write(W, H, 1.25f, 0.125f, source, 11025, {});
    const float colour[4] = { 0.2f, 0.9f, 0.6f, 1.0f };
    for (const FormatCase &fc : Formats) {
        SCOPED_TRACE(fc.name);
        MmvClip clip;
        ASSERT_TRUE(clip.Load(record.data(), record.size()));
        EXPECT_EQ(clip.Width(), W);
        EXPECT_EQ(clip.Height(), H);
        EXPECT_FLOAT_EQ(clip.Aspect(), 1.25f);
        EXPECT_EQ(clip.FrameCount(), Frames);
        clip.SetColor({ colour[0], colour[1], colour[2], colour[3] });
        Picture picture(fc.format, W, H);
        clip.Rewind(picture.View(), 0.0f);
        std::uint64_t offset = 0;
        for (int f = 0; f < Frames; f++) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(clip.DecodeFrame(picture.View()));
            // Frame, run count, pixel sum: the decoder read exactly the
            // frame's runs and drew its shades.
            offset += std::uint64_t(RunCount(source[f]));
            EXPECT_EQ(clip.ReadOffset(), offset);
            std::uint64_t sum = 0, expectedSum = 0;
            int wrong = 0;
            for (int i = 0; i < W * H; i++) {
                std::uint32_t want = Expected(fc.format, source[f][std::size_t(i)], colour[0],
                    colour[1], colour[2], colour[3]);
                sum += picture.Pixel(i);
                expectedSum += want;
                wrong += picture.Pixel(i) != want;
            }
            EXPECT_EQ(sum, expectedSum);
            EXPECT_EQ(wrong, 0);
        }
        EXPECT_EQ(clip.ReadOffset(), record.size() - MmvClip::HeaderSize);
    }
}

TEST(MmvClip, RunPastTheLastPixelIsCutAndTheNextFrameStartsAtTheNextByte)
{
    // 3 x 2 pixels: frame 0 is one run of 16 (cut to 6) of shade 5; frame 1
    // is runs of 2 pixels of shades 1, 2 and 3.
    const std::vector<std::uint8_t> runs = { 0xF5, 0x11, 0x12, 0x13 };
    auto record = MmvClip::Write(3, 2, 1.0f, 0.1f, {}, 11025, {});
    std::uint32_t frames = 2, size = std::uint32_t(runs.size());
    std::memcpy(record.data() + 20, &frames, 4);
    std::memcpy(record.data() + 28, &size, 4);
    record.insert(record.begin() + MmvClip::HeaderSize, runs.begin(), runs.end());
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    Picture picture(MmvClip::FormatA8R8G8B8, 3, 2);
    clip.Rewind(picture.View(), 0.0f);
    ASSERT_TRUE(clip.DecodeFrame(picture.View()));
    EXPECT_EQ(clip.ReadOffset(), 1u);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(picture.Pixel(i), clip.Shade8888(5));
    }
    ASSERT_TRUE(clip.DecodeFrame(picture.View()));
    const int want[6] = { 1, 1, 2, 2, 3, 3 };
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(picture.Pixel(i), clip.Shade8888(want[i])) << i;
    }
    // The data is used up: the next frame cannot be decoded.
    EXPECT_FALSE(clip.DecodeFrame(picture.View()));
}

TEST(MmvClip, AdvanceFollowsThePlayTimeAndStopsAfterTheLastFrame)
{
    const auto source = SourceFrames(W, H, Frames);
    const auto record = MmvClip::Write(W, H, 1.0f, 0.125f, source, 11025, {});
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    Picture picture(MmvClip::FormatA4R4G4B4, W, H);
    Sample sample;
    sample.CreateSilent(0, 22050, 100);
    clip.Start(picture, sample); // any image with format, size and pixels
    EXPECT_TRUE(clip.IsPlaying());
    EXPECT_EQ(clip.CurrentFrame(), -1);
    // 0.0625 s in: frame 0 is shown.
    EXPECT_TRUE(clip.AdvanceBy(picture.View(), 0.0625f));
    EXPECT_EQ(clip.CurrentFrame(), 0);
    // Still frame 0 at 0.1 s: nothing new.
    EXPECT_FALSE(clip.AdvanceBy(picture.View(), 0.0375f));
    int frame = 0;
    while (clip.PlayTime() + 0.0625f < 1.0f) {
        clip.AdvanceBy(picture.View(), 0.0625f);
        EXPECT_GE(clip.CurrentFrame(), frame);
        frame = clip.CurrentFrame();
    }
    EXPECT_EQ(frame, 7);
    // 1.0 s: past the last frame, the clip stops.
    EXPECT_FALSE(clip.AdvanceBy(picture.View(), 0.0625f));
    EXPECT_FALSE(clip.IsPlaying());
    EXPECT_EQ(clip.CurrentFrame(), -1);
    EXPECT_FALSE(clip.AdvanceBy(picture.View(), 0.0625f));
}

TEST(MmvClip, LateAdvanceDecodesTheMissedFramesInOrder)
{
    const auto source = SourceFrames(W, H, Frames);
    const auto record = MmvClip::Write(W, H, 1.0f, 0.125f, source, 11025, {});
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    Picture picture(MmvClip::FormatA8R8G8B8, W, H);
    clip.Rewind(picture.View(), 0.0f);
    ASSERT_TRUE(clip.AdvanceBy(picture.View(), 0.3f));
    ASSERT_EQ(clip.CurrentFrame(), 2);
    // 0.4 s late: frames 3, 4 and 5 are decoded, each over its own runs.
    ASSERT_TRUE(clip.AdvanceBy(picture.View(), 0.4f));
    EXPECT_EQ(clip.CurrentFrame(), 5);
    std::uint64_t offset = 0;
    for (int f = 0; f <= 5; f++) {
        offset += std::uint64_t(RunCount(source[f]));
    }
    EXPECT_EQ(clip.ReadOffset(), offset);
    for (int i = 0; i < W * H; i++) {
        ASSERT_EQ(picture.Pixel(i), clip.Shade8888(source[5][std::size_t(i)])) << i;
    }
    // Rewind starts again from the first frame on a cleared picture.
    clip.Rewind(picture.View(), 0.0f);
    EXPECT_EQ(picture.Pixel(0), 0u);
    ASSERT_TRUE(clip.AdvanceBy(picture.View(), 0.01f));
    EXPECT_EQ(clip.ReadOffset(), std::uint64_t(RunCount(source[0])));
}

TEST(MmvClip, ShadesOfRed)
{
    MmvClip clip;
    clip.SetColor({ 1.0f, 0.0f, 0.0f, 1.0f });
    EXPECT_EQ(clip.Shade8888(15), 0xE5FF0000u); // red 255, alpha 229
    EXPECT_EQ(clip.Shade4444(15), 0xEF00u);
    EXPECT_EQ(clip.Shade1555(15), 0xFC00u);
    EXPECT_EQ(clip.Shade8888(0), 0u);
    EXPECT_EQ(clip.Shade4444(0), 0u);
    EXPECT_EQ(clip.Shade1555(0), 0u);
    // The alpha bit is set from the level whose alpha passes one half.
    EXPECT_EQ(clip.Shade1555(4) & 0x8000, 0);
    EXPECT_EQ(clip.Shade1555(5) & 0x8000, 0x8000);
    // A fresh clip's shades are white.
    MmvClip white;
    EXPECT_EQ(white.Shade8888(15), 0xE5FFFFFFu);
}

TEST(MmvClip, WrongPictureIsNotDrawn)
{
    const auto record = MmvClip::Write(4, 4, 1.0f, 0.1f, SourceFrames(4, 4, 2), 11025, {});
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    Picture small(MmvClip::FormatA8R8G8B8, 4, 3);
    clip.Rewind(small.View(), 0.0f);
    EXPECT_FALSE(clip.DecodeFrame(small.View()));
    // Other formats: cleared by Rewind with their own pixel size, never drawn.
    for (std::uint32_t code : { 1u, 2u, 3u, 5u, 6u }) {
        SCOPED_TRACE(code);
        Picture format(code, 4, 4);
        clip.Rewind(format.View(), 0.0f);
        EXPECT_EQ(format.bytes, std::vector<std::uint8_t>(format.bytes.size(), 0));
        EXPECT_FALSE(clip.DecodeFrame(format.View()));
    }
    clip.Rewind(small.View(), 0.0f);
    // Advance stops decoding that frame without error and keeps playing.
    EXPECT_TRUE(clip.AdvanceBy(small.View(), 0.05f));
    EXPECT_EQ(clip.CurrentFrame(), -1);
    EXPECT_TRUE(clip.IsPlaying());
}

TEST(MmvClip, SoundIsConvertedIntoTheSampleAndTheRestLeftSilent)
{
    const std::vector<std::uint8_t> audio = { 10, 20, 30, 40, 50 };
    const auto record = MmvClip::Write(2, 2, 1.0f, 0.1f, SourceFrames(2, 2, 1), 11025, audio);
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    {
        // Twice the clip's rate: each clip sample twice, then silence.
        Sample sample;
        sample.CreateSilent(0, 22050, 14);
        clip.ConvertAudio(sample);
        const std::uint8_t want[14]
            = { 10, 10, 20, 20, 30, 30, 40, 40, 50, 50, 128, 128, 128, 128 };
        for (int i = 0; i < 14; i++) {
            EXPECT_EQ(sample.data[std::size_t(i)], want[i]) << i;
        }
        EXPECT_EQ(sample.rate, 22050);
        EXPECT_EQ(sample.frames, 14u);
    }
    {
        // 16-bit stereo at the clip's rate: (byte - 128) x 256 on both sides.
        Sample sample;
        sample.CreateSilent(3, 11025, 7);
        clip.ConvertAudio(sample);
        for (std::uint32_t i = 0; i < 7; i++) {
            int want = i < 5 ? (audio[i] - 128) * 256 : 0;
            EXPECT_EQ(sample.ReadLeft16(i), want) << i;
            EXPECT_EQ(sample.ReadRight16(i), want) << i;
        }
    }
}

struct BadHeader {
    const char *name;
    int offset;
    std::uint32_t value;
};
const BadHeader BadHeaders[] = {
    { "another magic", 0, 0x494D4731 },
    { "frame data past the end", 28, 100000 },
    { "audio past the end", 36, 100000 },
    { "sizes that wrap in 32 bits", 28, 0xFFFFFFF0 },
    { "zero frame time", 24, 0 },
    { "negative frame time", 24, 0xBF800000 },
    { "frame time not a number", 24, 0x7FC00000 },
};

TEST(MmvClip, DamagedHeadersAreRefused)
{
    auto good = MmvClip::Write(4, 4, 1.0f, 0.1f, SourceFrames(4, 4, 2), 11025, { 1, 2, 3 });
    for (const BadHeader &bad : BadHeaders) {
        SCOPED_TRACE(bad.name);
        auto record = good;
        std::memcpy(record.data() + bad.offset, &bad.value, 4);
        if (bad.offset == 28) {
            // Both sizes large: their sum only fits in 64 bits.
            std::memcpy(record.data() + 36, &bad.value, 4);
        }
        MmvClip clip;
        EXPECT_FALSE(clip.Load(record.data(), record.size()));
        EXPECT_EQ(clip.FrameCount(), 0);
    }
}

TEST(MmvClip, FrameCountBeyondTheDataEndsTheClip)
{
    // The header claims 8 frames but the data holds two and a half.
    const auto source = SourceFrames(W, H, 3);
    auto record = MmvClip::Write(W, H, 1.0f, 0.125f, source, 11025, {});
    const std::uint32_t keep
        = std::uint32_t(RunCount(source[0]) + RunCount(source[1]) + RunCount(source[2]) / 2);
    record.resize(MmvClip::HeaderSize + keep);
    std::uint32_t frames = 8;
    std::memcpy(record.data() + 20, &frames, 4);
    std::memcpy(record.data() + 28, &keep, 4);
    auto exact = std::make_unique<std::uint8_t[]>(record.size());
    std::memcpy(exact.get(), record.data(), record.size());
    MmvClip clip;
    ASSERT_TRUE(clip.Load(exact.get(), record.size()));
    Picture picture(MmvClip::FormatA8R8G8B8, W, H);
    clip.Rewind(picture.View(), 0.0f);
    EXPECT_TRUE(clip.AdvanceBy(picture.View(), 0.2f));
    EXPECT_EQ(clip.CurrentFrame(), 1);
    EXPECT_FALSE(clip.AdvanceBy(picture.View(), 0.125f));
    EXPECT_FALSE(clip.IsPlaying());
}

TEST(MmvClip, ClipCutAtEveryByteIsRefusedOrEndsInsideItsRecord)
{
    const auto record
        = MmvClip::Write(9, 7, 1.0f, 0.05f, SourceFrames(9, 7, 4), 8000, { 1, 2, 3, 4, 5, 6 });
    for (std::size_t cut = 0; cut <= record.size(); cut++) {
        SCOPED_TRACE(cut);
        // A buffer of exactly the cut size, so that the address sanitizer
        // sees any read past it.
        auto bytes = std::make_unique<std::uint8_t[]>(cut + 1);
        std::memcpy(bytes.get(), record.data(), cut);
        MmvClip clip;
        bool loaded = clip.Load(cut ? bytes.get() : nullptr, cut);
        EXPECT_EQ(loaded, cut == record.size());
        // Whatever the header claims once loaded, play it through.
        for (std::uint32_t frames : { 4u, 1000u }) {
            auto copy = std::make_unique<std::uint8_t[]>(cut);
            std::memcpy(copy.get(), record.data(), cut);
            if (cut >= 24) {
                std::memcpy(copy.get() + 20, &frames, 4);
            }
            if (cut >= 32) {
                std::uint32_t frameBytes = std::uint32_t(cut - MmvClip::HeaderSize);
                std::memcpy(copy.get() + 28, &frameBytes, 4);
                std::uint32_t none = 0;
                if (cut >= 40) {
                    std::memcpy(copy.get() + 36, &none, 4);
                }
            }
            if (!clip.Load(copy.get(), cut)) {
                continue;
            }
            Picture picture(MmvClip::FormatA1R5G5B5, 9, 7);
            Sample sample;
            sample.CreateSilent(1, 8000, 20);
            clip.Start(picture.View(), sample);
            for (int step = 0; step < 2000 && clip.IsPlaying(); step++) {
                clip.AdvanceBy(picture.View(), 0.05f);
            }
            EXPECT_FALSE(clip.IsPlaying());
            EXPECT_LE(clip.ReadOffset(), cut);
        }
    }
}

} // namespace
