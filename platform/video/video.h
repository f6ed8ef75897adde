// Video files: a decoder that opens a file and hands out its pictures one
// after another, in order, as 32-bit BGRA pixels (0xAARRGGBB words, rows
// top-down) with their presentation times; and a writer that encodes
// generated pictures into a small AVI file (for the build's stand-in intro
// movie and for tests).
//
// The real decoder reads AVI files from the local file system only: no
// other protocol, no other container, pictures at most MaxSide pixels on a
// side. Frames are decoded on demand by the caller's thread. A fake decoder
// made from a function of the frame number stands in for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::video {

// Results, logged by callers as eight hex digits.
using Result = std::uint32_t;
constexpr Result Ok = 0;
constexpr Result EndOfStream = 0x00040003; // no more pictures: not a failure
constexpr Result ErrGeneric = 0x80004005;
constexpr Result ErrNotFound = 0x80070002;
constexpr Result ErrBadFormat = 0x8004022F; // not a video this decoder plays
constexpr Result ErrOutOfMemory = 0x8007000E;
constexpr Result ErrInvalidArg = 0x80070057;

constexpr int MaxSide = 4096;

struct Frame {
    int width = 0;
    int height = 0;
    double time = 0.0; // seconds from the start of the video
    std::vector<std::uint32_t> argb;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Pictures per second as the file states it (0 when unknown).
    virtual double FrameRate() const = 0;
    // The next picture; EndOfStream after the last one, or a failure.
    virtual Result Next(Frame &frame) = 0;
};

// Opens a video file by its game path (as the file layer takes it: "\\" for
// "/", names found whatever their case); null with the result on failure.
std::unique_ptr<Decoder> OpenFile(const std::string &path, Result &result);

// The sound track of a video file, decoded whole into 16-bit stereo frames
// (left, right) at a rate; Ok with no frames when the file has no sound.
// At most MaxSoundSeconds are kept.
constexpr int MaxSoundSeconds = 600;
Result DecodeSound(const std::string &path, int rate, std::vector<std::int16_t> &stereo);

// Where a video player sends its sound: whoever owns the player plays it
// through the program's sound system.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Starts the track at once; false when it cannot play.
    virtual bool Play(const std::vector<std::int16_t> &stereo, int rate) = 0;
    virtual void Stop() = 0;
};

// A decoder of count pictures of width x height at a rate, drawn by fill
// (frame number, pixels); when failAt is not negative, picture failAt fails
// with ErrGeneric instead.
using FillFunction = std::function<void(int frame, std::uint32_t *argb)>;
std::unique_ptr<Decoder> MakeFakeDecoder(
    int width, int height, int count, double rate, FillFunction fill, int failAt = -1);

// Where OpenFile goes instead of the file system while set (tests; such
// videos have no sound); an empty function restores the real decoder.
using OpenFunction = std::function<std::unique_ptr<Decoder>(const std::string &, Result &)>;
void SetOpenFunction(OpenFunction open);

// Encodes pictures into an AVI file (MPEG-4 part 2 at a high quality),
// with a sound track of 16-bit stereo PCM when a sound rate is given.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Width and height must be even.
    Result Open(const std::string &path, int width, int height, int rate, int soundRate = 0);
    // One picture of width x height 0xAARRGGBB words.
    Result Write(const std::uint32_t *argb);
    // Sound frames (left, right) that follow the ones written before.
    Result WriteSound(const std::int16_t *stereo, int frames);
    // Flushes the encoder and finishes the file.
    Result Close();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace platform::video
