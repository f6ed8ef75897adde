// The program's one binary-file type and the file-system helpers around it.
// Every record of the archive, the settings files and the profiles is read
// and written through File. Numbers are little-endian as stored; File never
// converts. Paths may use backslashes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace platform::files {
class Replacement;
}

// Reads go through a read-ahead buffer, so the many small reads of a record
// (a type word, a counted string) cost no system call each; seeks inside the
// buffered bytes cost none either. Writes go straight to the file unless the
// writer asks to gather them (BufferWrites) and then checks Flush.
class File {
public:
    File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    virtual ~File();

    // Each open closes any file already open first.
    virtual bool OpenRead(const char *name);     // existing, shared for reading
    virtual bool OpenWrite(const char *name);    // created or truncated
    virtual bool OpenExisting(const char *name); // existing, for writing, not truncated
    // For writing the file anew: the bytes go to a temporary file beside it,
    // which replaces it at Commit. Until then, on a close without Commit and
    // when Commit fails, the old file stays whole.
    bool OpenReplacement(const char *name);
    // Every byte written, flushed and renamed over the old file; the file is
    // closed either way.
    bool Commit();
    virtual void Close();
    virtual bool IsOpen() const;

    // Byte counts; 0 when closed, on failure or at end of file. Reads that
    // the read-ahead holds are served here, without a call.
    int Read(void *buffer, int n)
    {
        if (n > 0 && n <= bufferEnd_ - bufferPos_) {
            std::memcpy(buffer, buffer_.get() + bufferPos_, static_cast<std::size_t>(n));
            bufferPos_ += n;
            return n;
        }
        return ReadMore(buffer, n);
    }
    int Write(const void *buffer, int n);
    // From now until Close, small writes are gathered and reach the file in
    // large pieces: at Flush, a seek, or Close. A write that fails then makes
    // the later writes return 0 and Flush false.
    void BufferWrites();
    bool Flush(); // true when every gathered byte reached the file
    // New position from the start of the file (0 when closed).
    int Seek(int position);
    int SeekRelative(int distance);
    int Tell();

    // Counted string: u16 length, then the bytes, no terminator. Keeps at most
    // size - 1 bytes, always terminated, and skips what did not fit so that
    // the fields after it stay in place. Returns the bytes consumed (2 + the
    // length), 0 when the length word cannot be read (buffer untouched).
    int ReadString(char *buffer, int size);
    // Writes strlen(text) (0 for null) and the bytes; 2 + bytes written, 0 when
    // the length word cannot be written. Texts over 65535 bytes are cut.
    int WriteString(const char *text);

    // Typed helpers over Read and Write: true when every byte moved.
    template <typename T> bool ReadValue(T &value)
    {
        return Read(&value, sizeof value) == int(sizeof value);
    }
    template <typename T> bool WriteValue(const T &value)
    {
        return Write(&value, sizeof value) == int(sizeof value);
    }

private:
    static constexpr int ReadAheadBytes = 32 * 1024;
    int ReadMore(void *buffer, int n); // what the read-ahead does not hold
    // Gives the unread bytes back (the system position moves to the logical
    // one) before a write or a seek outside the buffer.
    void DropReadAhead();

    bool WriteGathered(); // the gathered bytes to the file

    int handle_ = -1;
    std::unique_ptr<platform::files::Replacement> replacement_; // owns handle_ when set
    std::unique_ptr<char[]> buffer_;                            // made at the first small read
    std::int64_t bufferStart_ = 0;                              // file offset of buffer_[0]
    int bufferPos_ = 0, bufferEnd_ = 0; // bytes [pos, end) are next; empty when equal
    std::unique_ptr<char[]> gathered_;  // writes not yet in the file, once BufferWrites
    int gatheredBytes_ = 0;
    bool gathering_ = false;
    bool writeFailed_ = false;
};

bool FileExists(const char *name);
std::uint32_t FileSize(const char *name);   // low 32 bits; 0 when it cannot be opened
std::uint64_t FileSize64(const char *name); // the whole size; 0 when it cannot be opened
bool RemoveFile(const char *name);
// The current folder without a trailing separator ("/" stays "/").
bool GetWorkingDirectory(char *buffer, int size);
bool MakeDirectory(const char *path); // false also when it already exists

// One global search at a time. FindFiles starts it (true when something
// matched); NextFoundFile returns each name in a static buffer, ending the
// search after the last one, then null.
bool FindFiles(const char *pattern);
const char *NextFoundFile();
void EndFindFiles();
