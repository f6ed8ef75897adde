// File and the file-system helpers, over the platform file layer.
#include "core/file.h"

#include "platform/files/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace files = platform::files;

// Gives buffered reads and, on request, gathered writes over one platform file handle, and wraps
// the platform's existence, size, directory and search calls. While the read-ahead buffer holds
// bytes, the system position stands at the buffer's end rather than at the caller's position, so
// writes and seeks settle that difference first. Gathered writes go out before a seek, a large
// write or a close, and one failed write sticks until Close. A replacement owns its handle, so
// Close leaves the closing to that object. The file search is separate and lives in one global
// record.
File::File() = default;

File::~File()
{
    Close();
}

bool File::OpenRead(const char *name)
{
    Close();
    handle_ = files::Open(name, files::OpenMode::ReadShared);
    return IsOpen();
}

bool File::OpenWrite(const char *name)
{
    Close();
    handle_ = files::Open(name, files::OpenMode::WriteCreate);
    return IsOpen();
}

bool File::OpenExisting(const char *name)
{
    Close();
    handle_ = files::Open(name, files::OpenMode::WriteExisting);
    return IsOpen();
}

bool File::OpenReplacement(const char *name)
{
    Close();
    replacement_ = std::make_unique<files::Replacement>();
    handle_ = replacement_->Open(files::NativePath(name));
    // A replacement that did not open is dropped at once, so a later Commit or Close finds nothing
    // to finish.
    if (!IsOpen()) {
        replacement_.reset();
    }
    return IsOpen();
}

bool File::Commit()
{
    // A file opened in another way has nothing to commit: it is closed all the same and the result
    // is false.
    if (!replacement_ || !IsOpen()) {
        Close();
        return false;
    }
    // If the gathered bytes do not all go out, the commit is not tried and the Close below
    // discards the replacement.
    const bool ok = WriteGathered() && replacement_->Commit();
    handle_ = -1; // closed by the commit, or by the close below
    Close();
    return ok;
}

void File::Close()
{
    if (handle_ >= 0) {
        // The result is dropped here, so a writer that must know its bytes arrived calls Flush or
        // Commit first.
        WriteGathered();
        if (!replacement_) {
            files::Close(handle_);
        }
        handle_ = -1;
    }
    replacement_.reset(); // a replacement not committed goes
    bufferPos_ = bufferEnd_ = 0;
    gatheredBytes_ = 0;
    gathering_ = writeFailed_ = false;
}

bool File::IsOpen() const
{
    return handle_ >= 0;
}

void File::DropReadAhead()
{
    // Once the buffer is used up, the system position already equals the caller's. Otherwise it is
    // moved back: with bufferStart_ 1000 and bufferPos_ 50, to 1050.
    if (bufferPos_ < bufferEnd_) {
        files::Seek(handle_, bufferStart_ + bufferPos_, files::SeekFrom::Start);
    }
    bufferPos_ = bufferEnd_ = 0;
}

// Takes what the buffer still holds, then fetches the rest: 32768 bytes or more go straight to the
// caller's memory, less refills the buffer. With 100 bytes buffered and 300 asked for, 100 are
// copied, the buffer is refilled and 200 more come from its start.
int File::ReadMore(void *buffer, int n)
{
    if (!IsOpen() || n <= 0) {
        return 0;
    }
    auto *out = static_cast<char *>(buffer);
    int done = std::min(n, bufferEnd_ - bufferPos_);
    if (done > 0) {
        std::memcpy(out, buffer_.get() + bufferPos_, static_cast<std::size_t>(done));
        bufferPos_ += done;
    }
    int rest = n - done;
    if (rest == 0) {
        return done;
    }
    // The buffer is used up here, so the system position is the logical one.
    if (rest >= ReadAheadBytes) {
        bufferPos_ = bufferEnd_ = 0;
        return done
            + static_cast<int>(files::Read(handle_, out + done, static_cast<std::size_t>(rest)));
    }
    if (!buffer_) {
        buffer_ = std::make_unique<char[]>(ReadAheadBytes);
    }
    // The position before the read becomes bufferStart_, from which later seeks tell whether their
    // target lies in the buffer.
    std::int64_t start = files::Seek(handle_, 0, files::SeekFrom::Current);
    int got = static_cast<int>(files::Read(handle_, buffer_.get(), ReadAheadBytes));
    if (start < 0 || got <= 0) {
        bufferPos_ = bufferEnd_ = 0;
        return done;
    }
    bufferStart_ = start;
    bufferEnd_ = got;
    bufferPos_ = std::min(rest, got);
    std::memcpy(out + done, buffer_.get(), static_cast<std::size_t>(bufferPos_));
    return done + bufferPos_;
}

int File::Write(const void *buffer, int n)
{
    if (!IsOpen() || n <= 0) {
        return 0;
    }
    DropReadAhead();
    if (!gathering_) {
        return static_cast<int>(files::Write(handle_, buffer, static_cast<std::size_t>(n)));
    }
    // Earlier bytes go out before a write that does not fit beside them, which keeps the file in
    // write order. With 32000 bytes gathered, 768 more still fit exactly, while 769 force them out
    // first.
    if (writeFailed_ || (gatheredBytes_ + n > ReadAheadBytes && !WriteGathered())) {
        return 0;
    }
    if (n >= ReadAheadBytes) {
        int done = static_cast<int>(files::Write(handle_, buffer, static_cast<std::size_t>(n)));
        writeFailed_ = done != n;
        return done;
    }
    if (!gathered_) {
        gathered_ = std::make_unique<char[]>(ReadAheadBytes);
    }
    std::memcpy(gathered_.get() + gatheredBytes_, buffer, static_cast<std::size_t>(n));
    gatheredBytes_ += n;
    return n;
}

void File::BufferWrites()
{
    gathering_ = IsOpen();
}

bool File::WriteGathered()
{
    if (gatheredBytes_ > 0) {
        auto n = static_cast<std::size_t>(gatheredBytes_);
        // An earlier failure is kept, and the gathered bytes are dropped even when this write
        // fails, so they are not sent twice.
        writeFailed_ = files::Write(handle_, gathered_.get(), n) != n || writeFailed_;
        gatheredBytes_ = 0;
    }
    return !writeFailed_;
}

bool File::Flush()
{
    return IsOpen() && WriteGathered();
}

int File::Seek(int position)
{
    if (!IsOpen()) {
        return 0;
    }
    WriteGathered();
    // The buffer's end counts as inside: the system position is already there, so the next read
    // refills from the right place.
    if (bufferEnd_ > 0 && position >= bufferStart_ && position <= bufferStart_ + bufferEnd_) {
        bufferPos_ = static_cast<int>(position - bufferStart_);
        return position;
    }
    bufferPos_ = bufferEnd_ = 0;
    std::int64_t p = files::Seek(handle_, position, files::SeekFrom::Start);
    return p < 0 ? 0 : static_cast<int>(p);
}

int File::SeekRelative(int distance)
{
    if (!IsOpen()) {
        return 0;
    }
    WriteGathered();
    if (bufferEnd_ > 0) {
        std::int64_t target = bufferStart_ + bufferPos_ + distance;
        if (target >= bufferStart_ && target <= bufferStart_ + bufferEnd_) {
            bufferPos_ = static_cast<int>(target - bufferStart_);
            return static_cast<int>(target);
        }
        // The distance counts from the caller's position, so the system position has to be brought
        // back there first.
        DropReadAhead();
    }
    std::int64_t p = files::Seek(handle_, distance, files::SeekFrom::Current);
    return p < 0 ? 0 : static_cast<int>(p);
}

int File::Tell()
{
    // Going through SeekRelative sends gathered bytes out first, so the result includes them.
    return SeekRelative(0);
}

int File::ReadString(char *buffer, int size)
{
    std::uint16_t stored = 0;
    if (Read(&stored, 2) != 2) {
        return 0;
    }
    if (size <= 0) {
        SeekRelative(stored);
        return 0;
    }
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    // The length word is taken unsigned: a negative count must never reach
    // Read. What does not fit is skipped, so later fields stay aligned.
    int n = stored;
    // One byte is kept for the terminator. With size 8 and a stored length of 20, keep is 7, 13
    // bytes are skipped and the result is 22.
    int keep = n < size ? n : size - 1;
    int got = Read(buffer, keep);
    if (got < keep) {
        buffer[got > 0 ? got : 0] = '\0';
        return 2 + (got > 0 ? got : 0);
    }
    if (n > keep) {
        SeekRelative(n - keep);
    }
    return 2 + n;
}

int File::WriteString(const char *text)
{
    std::size_t len = text ? std::strlen(text) : 0;
    if (len > 0xFFFF) {
        len = 0xFFFF;
    }
    std::uint16_t n = static_cast<std::uint16_t>(len);
    if (Write(&n, 2) != 2) {
        return 0;
    }
    // A short write of the text shows as a result below 2 plus its length.
    return 2 + (n ? Write(text, n) : 0);
}

bool FileExists(const char *name)
{
    return files::Exists(name);
}

std::uint32_t FileSize(const char *name)
{
    std::uint64_t size = 0;
    if (!files::Size(name, size)) {
        return 0;
    }
    return static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
}

std::uint64_t FileSize64(const char *name)
{
    std::uint64_t size = 0;
    return files::Size(name, size) ? size : 0;
}

bool RemoveFile(const char *name)
{
    return files::Remove(name);
}

bool GetWorkingDirectory(char *buffer, int size)
{
    std::string cwd;
    if (size <= 0 || !files::GetWorkingDirectory(cwd)) {
        return false;
    }
    if (cwd.size() > 1 && cwd.back() == '/') {
        cwd.pop_back();
    }
    // The terminator needs room too: a path of 9 characters takes a size of at least 10.
    if (static_cast<int>(cwd.size()) >= size) {
        return false;
    }
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return true;
}

bool MakeDirectory(const char *path)
{
    return files::MakeDirectory(path);
}

namespace {

// The one global search: its matches and the next one to hand out.
struct FileSearch {
    // True only while names[next] exists, so NextFoundFile can index the list without a further
    // check.
    bool open = false;
    std::vector<std::string> names;
    std::size_t next = 0;
    char found[260] = {};
};
FileSearch Search;

} // namespace

bool FindFiles(const char *pattern)
{
    EndFindFiles();
    Search.names = files::FindMatching(pattern);
    if (Search.names.empty()) {
        return false;
    }
    Search.open = true;
    return true;
}

const char *NextFoundFile()
{
    if (!Search.open) {
        return nullptr;
    }
    // The name is copied out because the list is cleared after the last match; the next call
    // overwrites the copy.
    std::snprintf(Search.found, sizeof Search.found, "%s", Search.names[Search.next].c_str());
    if (++Search.next >= Search.names.size()) {
        Search.open = false;
        Search.names.clear();
        Search.next = 0;
    }
    return Search.found;
}

void EndFindFiles()
{
    Search.open = false;
    Search.names.clear();
    Search.next = 0;
}
