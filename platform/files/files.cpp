// POSIX backend of the file layer.
#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {
namespace {

// Carries the game's file operations over to POSIX calls. Functions that take a game path first
// run it, or its folder part, through NativePath, while those that take a native path use it as
// given. Open leads to OpenRegular, which checks the file after opening it; Read, Write and Seek
// then work on the plain descriptor. Replacement keeps a temporary file between its Open and
// Commit, with Abandon as the shared cleanup, and ReplaceContents runs that whole sequence.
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
        // The first match in folder order wins, so among names that differ only in case the choice
        // depends on the file system.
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

// Null becomes an empty path. If only player/BOB.PLR exists, "Player\\Bob.plr" becomes
// Player/Bob.plr; the first pass finds "player" and the second looks inside it and finds
// "BOB.PLR". Each component is looked up in the already corrected folder, so the walk must go from
// left to right.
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
    // pos may equal the size, as after a trailing slash; the part is then empty and is skipped.
    // Doubled slashes collapse the same way.
    while (pos <= p.size()) {
        std::size_t next = p.find('/', pos);
        if (next == std::string::npos) {
            next = p.size();
        }
        std::string part = p.substr(pos, next - pos);
        if (!part.empty()) {
            std::string candidate = out + part;
            std::string found;
            // An exact name goes before one that differs in case. A missing last component stays
            // as given, so a new file can be created under its own name in a folder whose case was
            // corrected.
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
    // Checks the open descriptor rather than the path, so the file examined is the one that will
    // be used, even if the name is changed meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) {
            *why = "not a regular file";
        }
        // Set after close, which could otherwise overwrite it.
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
    // Unlike OpenRegular, this also accepts other kinds of file. Those keep O_NONBLOCK, so a full
    // pipe makes Write stop with a short count; only a regular file has the flag removed below.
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
    // Ignores a negative handle, so the result of a failed open can be passed in.
    if (h >= 0) {
        ::close(h);
    }
}

Replacement::~Replacement()
{
    Abandon();
}

Handle Replacement::Open(const std::string &nativePath, std::string *why)
{
    // One object holds one temporary file at most, so a second Open drops the first, uncommitted
    // one.
    Abandon();
    const auto fail = [&](const char *reason) {
        if (why) {
            *why = reason;
        }
        Abandon();
        return InvalidHandle;
    };
    target_ = nativePath;
    struct stat st { };
    // lstat sees the link itself where stat would follow it. The target is resolved because rename
    // would replace the link, not the file behind it. A link that leads nowhere makes realpath
    // fail, and the path is refused.
    if (!target_.empty() && ::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        target_ = ::realpath(target_.c_str(), resolved) ? resolved : "";
    }
    if (target_.empty()) {
        return fail(nativePath.empty() ? "no path" : std::strerror(errno));
    }
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        return fail("not a regular file");
    }
    // The temporary file sits beside the target because rename works only within one file system.
    // mkostemp fills in the six X's in place, so temp_ then holds the real name for Commit and
    // Abandon.
    temp_ = target_ + ".XXXXXX";
    handle_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (handle_ < 0) {
        // No file was created, so Abandon must not find a name to unlink.
        temp_.clear();
        return fail(std::strerror(errno));
    }
    // The umask can only be read by setting it; it is put back at once.
    const mode_t mask = exists ? 0 : ::umask(0);
    if (!exists) {
        ::umask(mask);
    }
    // mkostemp creates the file for its owner only, and fchmod does not apply the umask, so the
    // mode is worked out here. For a new file, a umask of 022 gives 0666 & ~022 = 0644.
    if (::fchmod(handle_, exists ? st.st_mode & 07777 : 0666 & ~mask) != 0) {
        return fail(std::strerror(errno));
    }
    return handle_;
}

bool Replacement::Commit(std::string *why)
{
    if (handle_ < 0) {
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    bool ok = ::fsync(handle_) == 0;
    // close stands before ok so that it runs even when fsync failed. The handle is then forgotten
    // either way, which keeps Abandon from closing it twice.
    ok = ::close(handle_) == 0 && ok;
    handle_ = InvalidHandle;
    if (!ok || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        if (why) {
            *why = std::strerror(errno);
        }
        Abandon();
        return false;
    }
    temp_.clear();
    // The rename itself reaches the disk with the folder.
    const std::size_t slash = target_.rfind('/');
    // "save/a.plr" gives "save" and a bare name gives ".". For "/a.plr" the slash is at 0, and the
    // minimum length of 1 keeps "/" instead of an empty name.
    const std::string dir
        = slash == std::string::npos ? "." : target_.substr(0, std::max<std::size_t>(slash, 1));
    // A failure from here on is not reported, since the new file is already in place.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Can be called in any state and more than once. After a successful Commit both members are clear,
// so the destructor does nothing.
void Replacement::Abandon()
{
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = InvalidHandle;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool ReplaceContents(const std::string &nativePath, const std::string &bytes, std::string *why)
{
    Replacement file;
    const Handle h = file.Open(nativePath, why);
    if (h == InvalidHandle) {
        return false;
    }
    if (Write(h, bytes.data(), bytes.size()) != bytes.size()) {
        if (why) {
            *why = std::strerror(errno);
        }
        // Returning without Commit is enough, because the destructor of file removes the temporary
        // one.
        return false;
    }
    return file.Commit(why);
}

std::size_t Read(Handle h, void *buffer, std::size_t n)
{
    if (h < 0) {
        return 0;
    }
    std::size_t done = 0;
    auto *b = static_cast<char *>(buffer);
    // One read may return fewer bytes than asked for, so it repeats until n bytes, the end of the
    // file or an error. Bytes read before an error are still counted.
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
        // A count below n tells the caller that the write failed partway.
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
    // A folder gives false, and size is left unchanged on failure.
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
    // If the folder exists in another case, NativePath returns that name and mkdir fails, so no
    // second folder differing only in case appears.
    return ::mkdir(NativePath(path).c_str(), 0755) == 0;
}

bool GetWorkingDirectory(std::string &out)
{
    // A path that does not fit the buffer gives false and leaves out unchanged.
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
        // The mask * also matches names that begin with a dot, so these two entries have to be
        // left out by hand.
        if (std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..") {
            continue;
        }
        if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD | FNM_NOESCAPE) == 0) {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    // Folder order is unspecified. The sort compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform::files
