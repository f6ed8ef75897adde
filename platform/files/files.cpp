// POSIX backend of the file layer.
#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {
namespace {

bool PathExists(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Finds an entry of folder dir whose name equals name ignoring case.
bool FindCaseless(const std::string &dir, const std::string &name, std::string &found)
{
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        return false;
    }
    bool ok = false;
    while (dirent *e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

} // namespace

std::string NativePath(const char *path)
{
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || PathExists(p)) {
        return p;
    }
    // Walk the components, fixing the case of each one that is missing.
    std::string out;
    std::size_t pos = 0;
    if (p[0] == '/') {
        out = "/";
        pos = 1;
    }
    while (pos <= p.size()) {
        std::size_t next = p.find('/', pos);
        if (next == std::string::npos) {
            next = p.size();
        }
        std::string part = p.substr(pos, next - pos);
        if (!part.empty()) {
            std::string candidate = out + part;
            std::string found;
            if (!PathExists(candidate) && part != "." && part != ".."
                && FindCaseless(out.empty() ? "." : out, part, found)) {
                candidate = out + found;
            }
            out = candidate;
            if (next < p.size()) {
                out += '/';
            }
        }
        pos = next + 1;
    }
    return out;
}

Handle OpenRegular(const std::string &nativePath, OpenMode mode, std::string *why)
{
    // O_NONBLOCK keeps open from waiting for the other end of a FIFO; the
    // check below refuses such a file before anything reads from it.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
    case OpenMode::ReadShared:
        flags |= O_RDONLY;
        break;
    case OpenMode::WriteCreate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case OpenMode::WriteExisting:
        flags |= O_WRONLY;
        break;
    }
    int fd = ::open(nativePath.c_str(), flags, 0644);
    if (fd < 0) {
        if (why) {
            *why = std::strerror(errno);
        }
        return InvalidHandle;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) {
            *why = "not a regular file";
        }
        errno = EINVAL;
        return InvalidHandle;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (mode == OpenMode::ReadShared) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return fd;
}

Handle OpenOutput(const std::string &nativePath)
{
    int fd = ::open(
        nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        return InvalidHandle;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

Handle Open(const char *path, OpenMode mode)
{
    return OpenRegular(NativePath(path), mode);
}

void Close(Handle h)
{
    if (h >= 0) {
        ::close(h);
    }
}

std::size_t Read(Handle h, void *buffer, std::size_t n)
{
    if (h < 0) {
        return 0;
    }
    std::size_t done = 0;
    auto *b = static_cast<char *>(buffer);
    while (done < n) {
        ssize_t r = ::read(h, b + done, n - done);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        done += static_cast<std::size_t>(r);
    }
    return done;
}

std::size_t Write(Handle h, const void *buffer, std::size_t n)
{
    if (h < 0) {
        return 0;
    }
    std::size_t done = 0;
    const auto *b = static_cast<const char *>(buffer);
    while (done < n) {
        ssize_t r = ::write(h, b + done, n - done);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        done += static_cast<std::size_t>(r);
    }
    return done;
}

std::int64_t Seek(Handle h, std::int64_t offset, SeekFrom from)
{
    if (h < 0) {
        return -1;
    }
    int whence = from == SeekFrom::Start ? SEEK_SET
        : from == SeekFrom::Current      ? SEEK_CUR
                                         : SEEK_END;
    return ::lseek(h, offset, whence);
}

bool Exists(const char *path)
{
    return PathExists(NativePath(path));
}

bool Size(const char *path, std::uint64_t &size)
{
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool Remove(const char *path)
{
    return ::unlink(NativePath(path).c_str()) == 0;
}

bool MakeDirectory(const char *path)
{
    return ::mkdir(NativePath(path).c_str(), 0755) == 0;
}

bool GetWorkingDirectory(std::string &out)
{
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) {
        return false;
    }
    out = buf;
    return true;
}

std::vector<std::string> FindMatching(const char *pattern)
{
    std::string p = pattern ? pattern : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string dir, mask = p;
    std::size_t slash = p.rfind('/');
    if (slash != std::string::npos) {
        dir = NativePath(p.substr(0, slash).c_str());
        if (dir.empty()) {
            dir = "/";
        }
        mask = p.substr(slash + 1);
    }
    std::vector<std::string> names;
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        return names;
    }
    while (dirent *e = ::readdir(d)) {
        if (std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..") {
            continue;
        }
        if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD | FNM_NOESCAPE) == 0) {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform::files
