// RIFF chunk reading on a buffered C stream.
#include "platform/audio/riff.h"

#include "platform/files/files.h"

#include <string>

namespace platform::audio {

namespace {

// Walks the chunks of a RIFF stream by file offset. Open puts a buffered C stream over a regular
// file, Descend reads headers until one fits and stops at its data, Read takes bytes from there,
// and Ascend jumps behind the chunk. The stream position is what links these calls, while the
// caller keeps the RiffChunk records, so the parent and the chunk to ascend from must be ones that
// Descend filled in.
constexpr std::uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kList = FourCC('L', 'I', 'S', 'T');

// Builds the value low byte first whatever the host's byte order, as FourCC does, so ids compare
// directly. The bytes 24 08 00 00 give 0x824, or 2084. A short read leaves v untouched.
bool ReadU32(std::FILE *f, std::uint32_t &v)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) {
        return false;
    }
    v = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16)
        | (std::uint32_t(b[3]) << 24);
    return true;
}

} // namespace

RiffFile::~RiffFile()
{
    Close();
}

std::uint32_t RiffFile::Open(const char *name, std::size_t bufferBytes)
{
    Close();
    if (!name || !*name) {
        return kErrCannotOpen;
    }
    namespace files = platform::files;
    files::Handle fd = files::OpenRegular(files::NativePath(name), files::OpenMode::ReadShared);
    if (fd == files::InvalidHandle) {
        return kErrCannotOpen;
    }
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails must
    // it be closed by hand.
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        files::Close(fd);
        return kErrCannotOpen;
    }
    std::setvbuf(file_, nullptr, _IOFBF, bufferBytes);
    return 0;
}

void RiffFile::Close()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::uint32_t RiffFile::Descend(RiffChunk &chunk, const RiffChunk *parent, std::uint32_t flags)
{
    if (!file_) {
        return kErrCannotRead;
    }
    // The parent's end; its data starts at the form type.
    long long end = parent ? (long long)parent->dataOffset + parent->size : -1;
    const std::uint32_t wantId = chunk.id;
    const std::uint32_t wantForm = chunk.formType;
    for (;;) {
        long here = std::ftell(file_);
        if (here < 0) {
            return kErrCannotSeek;
        }
        // A header takes 8 bytes and must fit inside the parent. With data at 8 and size 36 the
        // parent ends at 44, so a header at 36 is still read and one at 37 is not. Without a
        // parent, end is -1 and the search may run to the end of the file.
        if (end >= 0 && here + 8 > end) {
            return kErrChunkNotFound;
        }
        RiffChunk c;
        if (!ReadU32(file_, c.id) || !ReadU32(file_, c.size)) {
            // Running out of bytes during a search means there is no such chunk; with flags 0 the
            // caller wanted this very header, so it counts as a read error.
            return flags ? kErrChunkNotFound : kErrCannotRead;
        }
        c.dataOffset = std::uint32_t(here + 8);
        bool hasForm = c.id == kRiff || c.id == kList;
        if (hasForm && !ReadU32(file_, c.formType)) {
            return flags ? kErrChunkNotFound : kErrCannotRead;
        }
        bool match = flags == 0 || ((flags & kFindChunk) && c.id == wantId)
            || ((flags & kFindRiff) && c.id == kRiff && c.formType == wantForm);
        if (match) {
            // chunk is written only on a match, so after a failed search it still holds what was
            // asked for.
            chunk = c;
            return 0;
        }
        // Skip this chunk and its pad byte.
        long long next = (long long)c.dataOffset + c.size + (c.size & 1);
        if (next > 0x7FFFFFFFLL || std::fseek(file_, long(next), SEEK_SET) != 0) {
            return kErrChunkNotFound;
        }
    }
}

std::uint32_t RiffFile::Ascend(const RiffChunk &chunk)
{
    if (!file_) {
        return kErrCannotSeek;
    }
    // Works from the record, not the stream position, so it does not matter how much of the data
    // was read. Data at 44 with size 5 leads to 44 + 5 + 1 = 50.
    long long next = (long long)chunk.dataOffset + chunk.size + (chunk.size & 1);
    if (next > 0x7FFFFFFFLL || std::fseek(file_, long(next), SEEK_SET) != 0) {
        return kErrCannotSeek;
    }
    return 0;
}

long RiffFile::Read(void *buffer, long bytes)
{
    if (!file_ || bytes < 0) {
        return -1;
    }
    std::size_t got = std::fread(buffer, 1, std::size_t(bytes), file_);
    if (got < std::size_t(bytes) && std::ferror(file_)) {
        // Clearing the error flag keeps a later short read at the end of the file from being taken
        // for a failure.
        std::clearerr(file_);
        return -1;
    }
    return long(got);
}

long RiffFile::Seek(long offset, int origin)
{
    if (!file_ || std::fseek(file_, offset, origin) != 0) {
        return -1;
    }
    return std::ftell(file_);
}

} // namespace platform::audio
