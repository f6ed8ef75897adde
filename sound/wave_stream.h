// Streamed music: a SoundStream is a source the music thread reads from, and
// WaveStream, the only kind, reads the PCM data of a RIFF WAVE file. The
// archive's music records ("MUS1") name the WAV file of each piece.
//
// MUS1 record (little-endian): u32 'MUS1', u32 0 (not read), u16 n, then n
// bytes of file name without terminator.
#pragma once

#include "platform/audio/riff.h"

#include <cstdint>
#include <memory>
#include <vector>

class File;

class SoundStream {
public:
    static constexpr int MaxFileName = 46;

    SoundStream() = default;
    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;
    // Drops the registration: the sound system no longer reads the stream.
    virtual ~SoundStream();

    virtual bool Open() = 0;
    // Bytes read into the buffer, 0 when not open or on any error.
    virtual int Read(void *buffer, int bytes) = 0;
    virtual bool Rewind() = 0;
    virtual void Close() = 0;

    std::uint8_t bits = 8;
    std::uint8_t channels = 1;
    std::uint16_t rate = 22050;
    std::uint32_t frameCount = 0;
    char fileName[MaxFileName + 2] = {};
    // Set by the sound system's OpenStream, cleared by CloseStream; only a
    // registered stream is read by the music thread.
    bool registered = false;

protected:
    void DropRegistration();
};

// Errors of the WAV reader besides the RIFF reader's own.
namespace WaveError {
enum : std::uint32_t {
    NoMemory = 0xE000,
    CannotOpen = 0xE100,
    NotWave = 0xE101,   // not RIFF WAVE, "fmt " under 16 bytes, short extra bytes, block align 0
    BadFormat = 0xE102, // the 16 format bytes or the extra count cannot be read
    EndOfFile = 0xE103, // the file ends inside the data
};
}

// The "fmt " chunk as read.
struct WaveFormatRecord {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::uint16_t extraBytes = 0;
    std::vector<std::uint8_t> extra;
};

using WaveHandle = std::unique_ptr<platform::audio::RiffFile>;
using WaveFormatPtr = std::unique_ptr<WaveFormatRecord>;
constexpr std::size_t WaveInputBuffer = 16384;

// Opens a RIFF WAVE file and reads its format; on failure nothing stays open.
// 0 or an error code.
std::uint32_t WaveOpenFile(
    const char *name, WaveHandle &handle, WaveFormatPtr &format, platform::audio::RiffChunk &riff);
// Finds the "data" chunk of the file.
std::uint32_t WaveFindData(platform::audio::RiffFile &handle,
    const platform::audio::RiffChunk &riff, platform::audio::RiffChunk &data);
// Reads up to n bytes of what is left of the working chunk (whose size falls
// by what is taken); bytes gets the count.
std::uint32_t WaveReadData(platform::audio::RiffFile &handle, std::uint32_t n, void *buffer,
    platform::audio::RiffChunk &work, std::uint32_t &bytes);
bool WaveSeekData(platform::audio::RiffFile &handle, const platform::audio::RiffChunk &data);
void WaveClose(WaveHandle &handle, WaveFormatPtr &format);

class WaveStream : public SoundStream {
public:
    static constexpr std::uint32_t Magic = 0x4D555331; // 'MUS1'

    WaveStream() = default;
    ~WaveStream() override;

    // The file is found in the working folder, which is the program's: a name
    // that is not a plain file name (a separator, "." or "..") never opens.
    bool Open() override;
    int Read(void *buffer, int bytes) override;
    bool Rewind() override;
    void Close() override;
    bool IsOpen() const { return handle_ != nullptr; }

    // The archive record: false for another magic; keeps at most 46
    // characters of the name.
    bool ReadRecord(File &file);
    bool WriteRecord(File &file);
    void SetFileName(const char *name);

private:
    WaveHandle handle_;
    WaveFormatPtr format_;
    platform::audio::RiffChunk data_;
    platform::audio::RiffChunk work_;
};
