// Buffered reading of RIFF files (WAV): descending into chunks, finding a
// chunk among its siblings, ascending out of one, reading and seeking.
// Chunks of odd size are followed by a pad byte, which is skipped.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform::audio {

// A four-character code as stored: 'R','I','F','F' is the bytes "RIFF".
constexpr std::uint32_t FourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8)
        | (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

struct RiffChunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;       // bytes of data (for RIFF and LIST, the form type included)
    std::uint32_t formType = 0;   // RIFF and LIST only
    std::uint32_t dataOffset = 0; // file offset of the data (of the form type for RIFF/LIST)
};

class RiffFile {
public:
    // Results besides kOk.
    static constexpr std::uint32_t kErrCannotOpen = 259;
    static constexpr std::uint32_t kErrCannotRead = 261;
    static constexpr std::uint32_t kErrCannotSeek = 263;
    static constexpr std::uint32_t kErrChunkNotFound = 265;
    // Descend flags.
    static constexpr std::uint32_t kFindChunk = 0x10; // a chunk of the given id
    static constexpr std::uint32_t kFindRiff = 0x20;  // a RIFF chunk of the given form type

    RiffFile() = default;
    ~RiffFile();
    RiffFile(const RiffFile &) = delete;
    RiffFile &operator=(const RiffFile &) = delete;

    // Opens for reading through a buffer of that many bytes; the name is a
    // game path (see platform/files).
    std::uint32_t Open(const char *name, std::size_t bufferBytes);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Reads the chunk header at the current position (flags 0), or searches
    // from there for the chunk asked for in chunk.id (kFindChunk) or
    // chunk.formType (kFindRiff), not past the end of parent when one is
    // given. Leaves the position at the chunk's data (past the form type).
    std::uint32_t Descend(RiffChunk &chunk, const RiffChunk *parent, std::uint32_t flags);
    // Moves to the first byte after the chunk and its pad byte.
    std::uint32_t Ascend(const RiffChunk &chunk);

    // Bytes read, fewer at the end of the file; -1 on a read error.
    long Read(void *buffer, long bytes);
    // The new position from the start, or -1.
    long Seek(long offset, int origin); // SEEK_SET, SEEK_CUR, SEEK_END

private:
    std::FILE *file_ = nullptr;
};

} // namespace platform::audio
