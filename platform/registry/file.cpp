// The registry file: read whole, parsed only when it changed, and rewritten
// through a temp file and a rename.
#include "platform/files/files.h"
#include "platform/registry/store.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {

using namespace detail;

namespace {

namespace files = platform::files;

// A registry file is a few hundred bytes; anything this large is not one.
constexpr std::size_t MaxStoreBytes = 4u << 20;

// What shows a later use that the file is still the one last read. Any change
// sets a file's ctime to the present, for good; when it lay over two seconds
// (any file system's tick) before the read, a later write shows. A file changed
// since may change again unseen within its tick: its bytes are compared.
struct FileStamp {
    bool settled = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0, changed = 0;

    bool operator==(const FileStamp &) const = default;
};

FileStamp StampOf(const struct stat &st, bool settled)
{
    const auto ns
        = [](const timespec &t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return { settled, st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim) };
}

// The file's bytes, read whole into out, and its stamp. A missing file (or
// no path at all) reads as empty; one that cannot be read is IoError, one
// larger than a registry file can be Damaged, either with the reason in why.
Status ReadFile(const std::string &path, std::string &out, FileStamp &stamp, std::string &why)
{
    out.clear();
    stamp = FileStamp {};
    why.clear();
    // The clock the file system stamps its times by.
    const auto readStart = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const files::Handle fd = path.empty()
        ? files::InvalidHandle
        : files::OpenRegular(path, files::OpenMode::ReadShared, &why);
    if (fd == files::InvalidHandle) {
        const bool missing = path.empty() || errno == ENOENT;
        why = missing ? "" : why;
        return missing ? Status::Ok : Status::IoError;
    }
    // Room for the whole file and one byte more, so that one read takes it
    // and the next finds its end; a file that grows meanwhile gets more.
    struct stat st { };
    const bool statted = ::fstat(fd, &st) == 0;
    out.resize(std::min<std::size_t>(statted ? st.st_size : 0, MaxStoreBytes) + 1);
    std::size_t size = 0;
    for (ssize_t n = 1; n != 0 && size <= MaxStoreBytes;) {
        if (size == out.size()) {
            out.resize(std::min(out.size() * 2, MaxStoreBytes + 1));
        }
        n = ::read(fd, out.data() + size, out.size() - size);
        if (n < 0 && errno != EINTR) {
            why = std::strerror(errno);
            files::Close(fd);
            return Status::IoError;
        }
        size += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
    files::Close(fd);
    out.resize(size);
    if (statted) {
        stamp = StampOf(st, false);
        stamp.settled = stamp.changed + 2000000000 < readStart.count();
    }
    why = size > MaxStoreBytes ? "larger than a registry file can be (4 MiB)" : "";
    return size > MaxStoreBytes ? Status::Damaged : Status::Ok;
}

// The file as last read and parsed: read again unless its stamp shows it
// unchanged, parsed only when its bytes or the path changed.
struct StoreCache {
    bool filled = false;
    std::string path;
    std::string bytes;          // what the store was parsed from
    std::string fresh;          // the last read, when it matched bytes
    FileStamp stamp;            // of the last read
    Status status = Status::Ok; // of the read: Ok, Damaged or IoError
    std::string why;            // the reason of an IoError, or of a file too large
    Store store;
};
StoreCache Cached;
std::string Override;

} // namespace

Store &detail::LoadStore(Status &status)
{
    std::string path = StorePath();
    status = Status::Ok;
    struct stat st { }; // the file is without a doubt the one last read, unchanged since
    if (Cached.filled && path == Cached.path && Cached.stamp.settled
        && ::stat(path.c_str(), &st) == 0 && StampOf(st, true) == Cached.stamp) {
        return Cached.store;
    }
    // Another file, or a store already changed, is parsed whatever it holds.
    const bool parse = !Cached.filled || path != Cached.path;
    const Status s = ReadFile(path, parse ? Cached.bytes : Cached.fresh, Cached.stamp, Cached.why);
    if (parse || s != Cached.status || Cached.fresh != Cached.bytes) {
        if (!parse) {
            std::swap(Cached.fresh, Cached.bytes);
        }
        Cached.store.Clear();
        if (s == Status::Ok) {
            Parse(Cached.bytes, Cached.store);
        }
        Cached.store.badLine = s == Status::Damaged ? 1 : Cached.store.badLine;
        Cached.store.rewritable = s != Status::Damaged;
        Cached.filled = true;
        Cached.path = std::move(path);
        Cached.status = s;
    }
    status = s == Status::IoError ? s : Status::Ok;
    return Cached.store;
}

void detail::ForgetStore()
{
    Cached.filled = false;
}

Status detail::SaveStore(const Store &store)
{
    const std::string target = StorePath();
    // A file the reader would refuse is never written: the old one stays.
    const std::string text = Serialize(store);
    if (target.empty() || text.size() > MaxStoreBytes) {
        return Status::IoError;
    }
    for (std::size_t slash = target.find('/', 1); slash != std::string::npos;
         slash = target.find('/', slash + 1)) {
        if (::mkdir(target.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
            break;
        }
    }
    return files::ReplaceContents(target, text) ? Status::Ok : Status::IoError;
}

std::string StorePath()
{
    const char *env = std::getenv("TETHERIX_REGISTRY");
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    if (!Override.empty()) {
        return Override;
    } else if (env && *env) {
        return env;
    } else if (xdg && xdg[0] == '/') { // a relative one is to be ignored
        return std::string(xdg) + "/tetherix/registry.reg";
    } else if (home && *home) {
        return std::string(home) + "/.config/tetherix/registry.reg";
    }
    return {};
}

void SetStorePath(const std::string &path)
{
    Override = path;
}

std::string StoreReadError()
{
    return Cached.why;
}

} // namespace platform::registry
