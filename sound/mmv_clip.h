// The game data's small movie clips ("MMV1" records, held in binary blobs):
// one-colour run-length animations in 16 shades over transparency, with
// 8-bit mono sound. A clip decodes its frames into a picture that its user
// draws as a texture, and converts its sound into a Sample that its user
// plays.
//
// MMV1 record (little-endian):
//   0  u32 'MMV1'         4 u32 unused       8 u32 width      12 u32 height
//   16 f32 aspect         20 u32 frames      24 f32 frame time (seconds)
//   28 u32 F frame bytes  32 u32 audio rate  36 u32 A audio bytes
//   40 F bytes of frames, then A bytes of 8-bit unsigned mono sound.
// Each frame byte is a run of (high nibble + 1) pixels of shade (low
// nibble); a frame is the runs that cover width x height pixels, row after
// row, and the next frame starts with the next byte.
//
// The clip reads the record in place and never copies or frees it; the
// record must outlive the clip's use of it. Every size is checked against
// the record's length, so a damaged record is refused or ends early and
// nothing past its end is read.
//
// The clip lives with the sound and takes its picture as a plain pixel
// view, so that it needs nothing of the display: PictureOf(bitmap) makes the
// view of a display Bitmap.
#pragma once

#include "core/strings.h"

#include <cstdint>
#include <vector>

class Sample;

// The pixels a clip decodes into: format codes as the image records store
// them (4 A1R5G5B5, 7 A8R8G8B8, 8 A4R4G4B4), rows top-down, no padding.
struct ClipPicture {
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    std::uint8_t *pixels = nullptr;
};

// The view of any image with format, width, height and pixels fields.
template <class Image> ClipPicture PictureOf(Image &image)
{
    return { image.format, int(image.width), int(image.height), image.pixels };
}

class MmvClip {
public:
    static constexpr std::uint32_t Magic = 0x4D4D5631; // 'MMV1'
    static constexpr std::uint32_t HeaderSize = 40;
    static constexpr std::uint32_t FormatA1R5G5B5 = 4;
    static constexpr std::uint32_t FormatA8R8G8B8 = 7;
    static constexpr std::uint32_t FormatA4R4G4B4 = 8;

    MmvClip();

    // Reset, then take the record of size bytes. False for another magic, a
    // header or data that does not fit in size, or a frame time that is not
    // a positive number (the clip is left reset).
    bool Load(const std::uint8_t *record, std::uint64_t size);
    // Builds the three shade tables from one colour, each part 0..1.
    void SetColor(const Color &color);
    // Rewind to time 0, then the sound into the sample.
    void Start(const ClipPicture &picture, Sample &sample);
    // To before the first frame, the picture cleared to transparent, playing
    // from the given time.
    void Rewind(const ClipPicture &picture, float time);
    // Once per frame: the play time moves on by the frame's time and every
    // frame up to the one due is decoded in order. True when the picture
    // changed. The clip stops after its last frame, and when a frame needs
    // more bytes than the record has.
    bool Advance(const ClipPicture &picture);
    // As Advance, with the frame's time given.
    bool AdvanceBy(const ClipPicture &picture, float seconds);
    void Stop();
    // The frame shown at a time, or -1 before the start or after the end.
    int FrameAt(float time) const;
    // Decodes the next frame. False for a picture of another size or format,
    // or when the frame data runs out (the clip is then exhausted).
    bool DecodeFrame(const ClipPicture &picture);
    // Fills the sample (which keeps its format, rate and length) with the
    // clip's sound, nearest sample first; silence past the clip's sound.
    void ConvertAudio(Sample &sample) const;
    void Reset();

    // The same on an image (a display Bitmap) through its pixel view.
    template <class Image> void Start(Image &image, Sample &sample)
    {
        Start(PictureOf(image), sample);
    }
    template <class Image> void Rewind(Image &image, float time) { Rewind(PictureOf(image), time); }
    template <class Image> bool Advance(Image &image) { return Advance(PictureOf(image)); }
    template <class Image> bool DecodeFrame(Image &image) { return DecodeFrame(PictureOf(image)); }

    // The record writer for the content builder: frames of width x height
    // shade levels (0..15) each, encoded into runs, and 8-bit sound.
    static std::vector<std::uint8_t> Write(int width, int height, float aspect, float frameTime,
        const std::vector<std::vector<std::uint8_t>> &frames, std::uint32_t audioRate,
        const std::vector<std::uint8_t> &audio);
    // Appends one frame's runs.
    static void EncodeFrame(
        const std::uint8_t *levels, std::uint64_t count, std::vector<std::uint8_t> &out);

    int Width() const { return int(width); }
    int Height() const { return int(height); }
    float Aspect() const { return aspect; }
    int FrameCount() const { return int(frameCount); }
    float FrameTime() const { return frameTime; }
    std::uint32_t AudioRate() const { return audioRate; }
    std::uint32_t AudioBytes() const { return audioSize; }
    float PlayTime() const { return playTime; }
    int CurrentFrame() const { return currentFrame; }
    bool IsPlaying() const { return playing; }
    // Bytes of frame data read so far.
    std::uint64_t ReadOffset() const
    {
        return readPointer ? std::uint64_t(readPointer - frameData) : 0;
    }
    std::uint16_t Shade1555(int level) const { return shades1555[level & 15]; }
    std::uint16_t Shade4444(int level) const { return shades4444[level & 15]; }
    std::uint32_t Shade8888(int level) const { return shades8888[level & 15]; }

private:
    std::uint32_t width = 0, height = 0;
    float aspect = 1.0f;
    std::uint32_t frameCount = 0;
    float frameTime = 0.1f;
    std::uint32_t frameSize = 0;
    const std::uint8_t *frameData = nullptr;
    std::uint32_t audioRate = 11025;
    std::uint32_t audioSize = 0;
    const std::uint8_t *audioData = nullptr;
    std::uint16_t shades1555[16] = {};
    std::uint16_t shades4444[16] = {};
    std::uint32_t shades8888[16] = {};
    float playTime = -1.0f;
    int currentFrame = -1;
    const std::uint8_t *readPointer = nullptr;
    bool playing = false;
    bool exhausted = false;
};
