// The file system as the game sees it: Windows-style paths with backslashes,
// names that match whatever their case, plain handles with exact-size
// reads and writes. Backed by POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::files {

// Turns a game path ("Player\\Bob.plr") into a native one: backslashes become
// slashes, and each component that does not exist under its exact name is
// looked up ignoring case. Components that match nothing are kept as given.
std::string NativePath(const char *path);

enum class OpenMode {
    ReadShared,    // existing file, read only, others may read too
    WriteCreate,   // create or truncate, write only
    WriteExisting, // existing file, write only, not truncated
};

using Handle = int; // -1 when invalid
constexpr Handle InvalidHandle = -1;

// Opens a game path (through NativePath). Only regular files open: a folder,
// a FIFO or a device fails like a missing file, and opening never waits.
Handle Open(const char *path, OpenMode mode);
// The one way every file is opened, here and by the other platform readers
// (registry, sounds), on a native path: open never waits (a FIFO without a
// writer or a device would block it) and anything but a regular file is
// refused. On failure InvalidHandle, errno as open left it (EINVAL for a
// file that is not a regular one), and why holds the reason when given.
Handle OpenRegular(const std::string &nativePath, OpenMode mode, std::string *why = nullptr);
// An output file (the log) on a native path, created or emptied for
// writing. Opening never waits: a FIFO without a reader fails, and writes to
// anything but a regular file fail rather than wait.
Handle OpenOutput(const std::string &nativePath);
void Close(Handle h);

// A file rewritten whole without the old one ever being lost: the new bytes
// go to a temporary file in the same folder, which is flushed to the disk
// and renamed over the old file only once all of them were written. Until
// then, and whenever anything fails, the old file stays as it was and the
// temporary one goes. A link in the path's place stays: the file it leads to
// is replaced. The new file keeps the old one's mode (a new one gets 0666
// less the umask); a path that holds anything but a regular file is refused.
class Replacement {
public:
    Replacement() = default;
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;
    ~Replacement(); // abandons what was not committed

    // The temporary file for a native path, open for writing; InvalidHandle
    // on failure, with the reason in why when given.
    Handle Open(const std::string &nativePath, std::string *why = nullptr);
    Handle Get() const { return handle_; }
    // Flushes the temporary file and renames it over the old one; false,
    // with the old file whole and the temporary one removed, on any failure.
    bool Commit(std::string *why = nullptr);
    void Abandon(); // closes and removes the temporary file

private:
    Handle handle_ = InvalidHandle;
    std::string temp_, target_;
};

// The file's new contents, whole, through a Replacement.
bool ReplaceContents(
    const std::string &nativePath, const std::string &bytes, std::string *why = nullptr);
// Byte counts; 0 on failure or at end of file. Retried on interruption.
std::size_t Read(Handle h, void *buffer, std::size_t n);
std::size_t Write(Handle h, const void *buffer, std::size_t n);

enum class SeekFrom { Start, Current, End };
// The new position, or -1 on failure.
std::int64_t Seek(Handle h, std::int64_t offset, SeekFrom from);

bool Exists(const char *path); // a file or a folder
bool Size(const char *path, std::uint64_t &size);
bool Remove(const char *path);
bool MakeDirectory(const char *path); // false also when it exists
bool GetWorkingDirectory(std::string &out);

// Names (not paths) in the folder of the pattern whose last component matches
// it, ignoring case, with * and ? as wildcards; folders match too. Sorted,
// so that listings are the same on every machine.
std::vector<std::string> FindMatching(const char *pattern);

} // namespace platform::files
