// File and the file-system helpers, over the platform file layer.
#include "core/file.h"

#include "platform/files/files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace files = platform::files;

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

void File::Close()
{
    if (handle_ >= 0) {
        files::Close(handle_);
        handle_ = -1;
    }
}

bool File::IsOpen() const
{
    return handle_ >= 0;
}

int File::Read(void *buffer, int n)
{
    if (!IsOpen() || n <= 0) {
        return 0;
    }
    return static_cast<int>(files::Read(handle_, buffer, static_cast<std::size_t>(n)));
}

int File::Write(const void *buffer, int n)
{
    if (!IsOpen() || n <= 0) {
        return 0;
    }
    return static_cast<int>(files::Write(handle_, buffer, static_cast<std::size_t>(n)));
}

int File::Seek(int position)
{
    if (!IsOpen()) {
        return 0;
    }
    std::int64_t p = files::Seek(handle_, position, files::SeekFrom::Start);
    return p < 0 ? 0 : static_cast<int>(p);
}

int File::SeekRelative(int distance)
{
    if (!IsOpen()) {
        return 0;
    }
    std::int64_t p = files::Seek(handle_, distance, files::SeekFrom::Current);
    return p < 0 ? 0 : static_cast<int>(p);
}

int File::Tell()
{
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
