/*
 * Plays a run-length movie record straight from memory and, in the other direction, builds such
 * records. Load checks the sizes and points frameData and audioData into the record; Rewind or
 * Start must follow before a frame can be decoded, because they set the read pointer. Advance
 * turns elapsed time into a due frame through FrameAt and calls DecodeFrame until the clip has
 * caught up. Frames carry no index, so the read pointer moves forward only, and going back means
 * rewinding. Pixels come from the shade tables SetColor fills, which Load returns to white, so a
 * colour is set after loading.
 */
#include "sound/mmv_clip.h"

#include "core/app.h"
#include "sound/sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Built byte by byte, so the record may lie at any alignment and the host's byte order does not
// matter.
std::uint32_t Read32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

float ReadFloat(const std::uint8_t *p)
{
    std::uint32_t bits = Read32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void Put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

void PutFloat(std::vector<std::uint8_t> &out, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put32(out, bits);
}

// Bytes per pixel of the image records' format codes 1..8; 0 for others.
std::size_t BytesPerPixel(std::uint32_t format)
{
    static constexpr std::size_t bytes[] = { 0, 1, 1, 2, 2, 2, 3, 4, 2 };
    return format < std::size(bytes) ? bytes[format] : 0;
}

// Truncates and expects 0..1: 1.0 gives 255, while 1.1 gives 280, which wraps to 24.
std::uint8_t ToByte(float v)
{
    return std::uint8_t(int(v * 255.0f));
}

// Writes runs of the shades from the read pointer until the picture is
// covered; false when the data ends first (what was read is written).
template <class Pixel>
bool FillRuns(const Pixel *shades, Pixel *out, std::uint64_t count, const std::uint8_t *&read,
    const std::uint8_t *end)
{
    std::uint64_t done = 0;
    while (done < count) {
        if (read >= end) {
            return false;
        }
        // The caller's own pointer moves, so after a whole picture it stands on the next frame's
        // first byte. Byte 0x3A, for example, writes 4 pixels of shade 10.
        std::uint8_t run = *read++;
        std::uint64_t n = (run >> 4) + 1u;
        if (n > count - done) {
            n = count - done; // a run past the last pixel is cut there
        }
        const Pixel shade = shades[run & 15];
        for (std::uint64_t i = 0; i < n; i++) {
            out[done + i] = shade;
        }
        done += n;
    }
    return true;
}

} // namespace

MmvClip::MmvClip()
{
    Reset();
}

void MmvClip::Reset()
{
    width = height = 0;
    aspect = 1.0f;
    frameCount = 0;
    frameTime = 0.1f;
    frameSize = 0;
    frameData = nullptr;
    audioRate = 11025;
    audioSize = 0;
    audioData = nullptr;
    playTime = -1.0f;
    currentFrame = -1;
    readPointer = nullptr;
    playing = false;
    exhausted = false;
    SetColor(Color { 1.0f, 1.0f, 1.0f, 1.0f });
}

bool MmvClip::Load(const std::uint8_t *record, std::uint64_t size)
{
    Reset();
    if (!record || size < HeaderSize || Read32(record) != Magic) {
        return false;
    }
    // Kept in 64 bits so that the header and two 32-bit sizes cannot wrap when added below.
    const std::uint64_t frameBytes = Read32(record + 28);
    const std::uint64_t audioBytes = Read32(record + 36);
    const float time = ReadFloat(record + 24);
    // The negated comparison also refuses NaN. All checks come before the first field is stored,
    // so a refused record leaves the reset state.
    if (HeaderSize + frameBytes + audioBytes > size || !(time > 0.0f) || !std::isfinite(time)) {
        return false;
    }
    width = Read32(record + 8);
    height = Read32(record + 12);
    aspect = ReadFloat(record + 16);
    frameCount = Read32(record + 20);
    frameTime = time;
    frameSize = std::uint32_t(frameBytes);
    frameData = record + HeaderSize;
    audioRate = Read32(record + 32);
    audioSize = std::uint32_t(audioBytes);
    audioData = frameData + frameBytes;
    return true;
}

void MmvClip::SetColor(const Color &color)
{
    for (int l = 0; l < 16; l++) {
        const float c = float(l) * 0.06666667f;
        const std::uint32_t r = ToByte(c * color.r);
        const std::uint32_t g = ToByte(c * color.g);
        const std::uint32_t b = ToByte(c * color.b);
        // The square root lifts the faint shades. With color.a at 1, level 4 gets about 0.465 and
        // level 5 about 0.520, so the one-bit alpha of 1555 turns opaque from level 5 up. Level 0
        // is zero in each table, the same as a cleared picture.
        const float alpha = std::sqrt(c) * color.a * 0.9f;
        const std::uint32_t a = ToByte(alpha);
        shades1555[l] = std::uint16_t(
            (alpha > 0.5f ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        shades4444[l] = std::uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
        shades8888[l] = a << 24 | r << 16 | g << 8 | b;
    }
}

void MmvClip::Start(const ClipPicture &picture, Sample &sample)
{
    Rewind(picture, 0.0f);
    // The whole sound is converted at once; later Advance calls touch only the picture.
    ConvertAudio(sample);
}

// Decodes nothing itself: with a time past 0, the next AdvanceBy runs through the frames from the
// first up to the one due.
void MmvClip::Rewind(const ClipPicture &picture, float time)
{
    currentFrame = -1;
    readPointer = frameData;
    exhausted = false;
    const std::size_t bytes = BytesPerPixel(picture.format);
    if (picture.pixels && picture.width > 0 && picture.height > 0 && bytes > 0) {
        std::memset(
            picture.pixels, 0, std::size_t(picture.width) * std::size_t(picture.height) * bytes);
    }
    playing = true;
    playTime = time;
}

bool MmvClip::Advance(const ClipPicture &picture)
{
    // The global needs its qualifier, since the accessor of the same name hides it here.
    return AdvanceBy(picture, ::FrameTime);
}

bool MmvClip::AdvanceBy(const ClipPicture &picture, float seconds)
{
    if (!playing) {
        return false;
    }
    playTime += seconds;
    const int n = FrameAt(playTime);
    if (n == -1) {
        Stop();
        return false;
    }
    if (currentFrame >= n) {
        return false;
    }
    bool changed = false;
    // Late frames are decoded, not skipped, because the start of one is known only once the one
    // before is read. With a frame time of 0.1, a play time of 0.35 and frame 0 shown, this
    // decodes 1, 2 and 3.
    while (currentFrame < n && DecodeFrame(picture)) {
        currentFrame++;
        changed = true;
    }
    if (exhausted) {
        // The record ends inside a frame: the clip has nothing more to show.
        Stop();
        return changed;
    }
    return true;
}

// Leaves the picture and the record's fields alone, so a Rewind can play the clip again.
void MmvClip::Stop()
{
    currentFrame = -1;
    readPointer = nullptr;
    playing = false;
}

int MmvClip::FrameAt(float time) const
{
    // In double and compared before the conversion: a tiny frame time or a
    // huge play time must not overflow the frame number.
    const double n = std::trunc(double(time) / double(frameTime));
    if (!(n >= 0.0) || n >= double(frameCount)) {
        return -1;
    }
    return int(n);
}

bool MmvClip::DecodeFrame(const ClipPicture &picture)
{
    // This match keeps FillRuns inside the pixels, which must hold width x height of them. A
    // negative picture size becomes a huge value and cannot match.
    if (!picture.pixels || std::uint64_t(picture.width) != width
        || std::uint64_t(picture.height) != height || !readPointer) {
        return false;
    }
    const std::uint64_t count = std::uint64_t(width) * height;
    const std::uint8_t *end = frameData + frameSize;
    bool whole;
    switch (picture.format) {
    case FormatA1R5G5B5:
    case FormatA4R4G4B4: {
        const std::uint16_t *shades = picture.format == FormatA1R5G5B5 ? shades1555 : shades4444;
        whole = FillRuns(
            shades, reinterpret_cast<std::uint16_t *>(picture.pixels), count, readPointer, end);
        break;
    }
    case FormatA8R8G8B8:
        whole = FillRuns(
            shades8888, reinterpret_cast<std::uint32_t *>(picture.pixels), count, readPointer, end);
        break;
    default:
        // Returns before any byte is read, so the read pointer stays put and the clip is not
        // marked exhausted.
        return false;
    }
    if (!whole) {
        exhausted = true;
    }
    return whole;
}

void MmvClip::ConvertAudio(Sample &sample) const
{
    if (sample.rate == 0 || (sample.bits != 8 && sample.bits != 16)
        || (sample.channels != 1 && sample.channels != 2)) {
        return;
    }
    const std::uint64_t frameBytes = std::uint64_t(sample.channels) * (sample.bits / 8);
    std::uint64_t frames = sample.frames;
    // The frame count is cut to what the data can hold, so the writes below stay inside it.
    if (frames * frameBytes > sample.data.size()) {
        frames = sample.data.size() / frameBytes;
    }
    const double ratio = double(audioRate) / double(sample.rate);
    std::uint8_t *out = sample.data.data();
    for (std::uint64_t i = 0; i < frames; i++) {
        // From 11025 to 22050 Hz the ratio is 0.5, and outputs 0 to 3 take source bytes 0, 0, 1,
        // 1. Adding just under a half sends exact halves down.
        const double p = std::trunc(ratio * double(i) + 0.4999);
        const std::uint8_t byte = p < double(audioSize) ? audioData[std::uint64_t(p)] : 128;
        for (int c = 0; c < sample.channels; c++) {
            if (sample.bits == 8) {
                *out++ = byte;
            } else {
                // Moves the unsigned midpoint 128 to 0; byte 0 becomes -32768 and 255 becomes
                // 32512, stored low byte first.
                const auto v = std::uint16_t(std::int16_t((int(byte) - 128) * 256));
                *out++ = std::uint8_t(v & 0xFF);
                *out++ = std::uint8_t(v >> 8);
            }
        }
    }
}

void MmvClip::EncodeFrame(
    const std::uint8_t *levels, std::uint64_t count, std::vector<std::uint8_t> &out)
{
    std::uint64_t i = 0;
    while (i < count) {
        const std::uint8_t shade = levels[i] & 15;
        std::uint64_t n = 1;
        // A run stops at 16 because the high nibble holds the length less one. Twenty pixels of
        // shade 5 become 0xF5 and 0x35.
        while (n < 16 && i + n < count && (levels[i + n] & 15) == shade) {
            n++;
        }
        out.push_back(std::uint8_t((n - 1) << 4 | shade));
        i += n;
    }
}

std::vector<std::uint8_t> MmvClip::Write(int width, int height, float aspect, float frameTime,
    const std::vector<std::vector<std::uint8_t>> &frames, std::uint32_t audioRate,
    const std::vector<std::uint8_t> &audio)
{
    const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
    std::vector<std::uint8_t> runs;
    for (const auto &frame : frames) {
        // A short frame is padded with transparency so that every frame
        // covers the picture.
        std::vector<std::uint8_t> levels(frame.begin(),
            frame.begin() + std::ptrdiff_t(std::min<std::uint64_t>(frame.size(), count)));
        levels.resize(count, 0);
        EncodeFrame(levels.data(), count, runs);
    }
    std::vector<std::uint8_t> out;
    out.reserve(HeaderSize + runs.size() + audio.size());
    // The order must match the offsets Load reads: ten 32-bit values fill the 40 header bytes.
    Put32(out, Magic);
    Put32(out, 0);
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(height));
    PutFloat(out, aspect);
    Put32(out, std::uint32_t(frames.size()));
    PutFloat(out, frameTime);
    Put32(out, std::uint32_t(runs.size()));
    Put32(out, audioRate);
    Put32(out, std::uint32_t(audio.size()));
    out.insert(out.end(), runs.begin(), runs.end());
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}
