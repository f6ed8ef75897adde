// A sound held in memory as PCM frames: the payload of the archive's sound
// records ("SND1"), or made silent by code. Converts itself to the device's
// rate and layout, and scales itself into a sound buffer.
//
// SND1 record (little-endian): u32 'SND1', u8 bits, u8 channels, u16 rate,
// u32 frames, frames x channels x bits / 8 data bytes, u32 flags, and an f32
// volume when flags bit 0 is set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class File;
class SoundBuffer;

class Sample {
public:
    static constexpr std::uint32_t Magic = 0x534E4431; // 'SND1'
    static constexpr std::uint32_t FlagVolume = 0x1;
    // The rates a sample may have: from the lowest a sound buffer plays to
    // the largest the rate field holds.
    static constexpr int MinRate = 100;
    static constexpr int MaxRate = 65535;

    Sample();
    ~Sample();
    Sample(const Sample &) = delete;
    Sample &operator=(const Sample &) = delete;
    Sample(Sample &&) noexcept;
    Sample &operator=(Sample &&) noexcept;

    // False for another magic (nothing more read), and for a record whose
    // format, rate or size is not one a sound can have or which ends early;
    // the sample is unchanged then. The volume is clamped to 0..1.
    bool Read(File &file);
    // Always writes the flags word with the volume.
    bool Write(File &file);

    void CreateSilent(int code, int rate, std::uint32_t frames);
    void CreateSilentSeconds(int code, int rate, float seconds);
    // Deletes the buffer and the data: 16-bit stereo 22050 Hz, no frames.
    void Clear();
    void SetVolume(float volume); // clamped to 0..1
    int FormatCode() const;
    // Converts the data in place to the format code and rate; always true.
    bool ConvertFormat(int code, int rate);
    // Copies the sample's data into a sound buffer at the sample's volume.
    static void CopyScaled(void *destination, const Sample &sample);

    // Frame readers; frames past the last one read as silence.
    std::uint8_t ReadMono8(std::uint32_t frame) const;
    std::uint8_t ReadLeft8(std::uint32_t frame) const;
    std::uint8_t ReadRight8(std::uint32_t frame) const;
    std::int16_t ReadMono16(std::uint32_t frame) const;
    std::int16_t ReadLeft16(std::uint32_t frame) const;
    std::int16_t ReadRight16(std::uint32_t frame) const;
    // The reader's value at a position between frames, over a step: the mean
    // of the frames a step of 1 or more covers, else linear interpolation.
    std::uint8_t ResampleMono8(double position, double step) const;
    std::uint8_t ResampleLeft8(double position, double step) const;
    std::uint8_t ResampleRight8(double position, double step) const;
    std::int16_t ResampleMono16(double position, double step) const;
    std::int16_t ResampleLeft16(double position, double step) const;
    std::int16_t ResampleRight16(double position, double step) const;

    std::uint32_t DataBytes() const { return static_cast<std::uint32_t>(data.size()); }

    std::uint8_t bits = 16;
    std::uint8_t channels = 2;
    std::uint16_t rate = 22050;
    std::uint32_t frames = 0;
    // 8-bit unsigned (silence 128) or 16-bit signed little-endian, channels
    // interleaved, left first.
    std::vector<std::uint8_t> data;
    float volume = 1.0f;
    std::unique_ptr<SoundBuffer> buffer; // made by the sound system's LoadSample
};
