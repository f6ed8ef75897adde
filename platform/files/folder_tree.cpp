// POSIX backend of FolderTree: descriptors of the folder and its parent, and
// the *at calls that never follow a link.
#include "platform/files/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::files {
namespace {

// Opens a folder relative to its parent and later empties and removes it through the two
// descriptors. Open sets parent_, folder_ and name_ together or leaves the tree closed, and the
// other calls do nothing or answer false while it is closed. Remove empties the folder depth
// first, then compares device and inode numbers before it deletes the name in the parent, and
// closes both descriptors.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Every entry of the open folder whose name does not begin with '.'.
void RemoveEntries(int folder)
{
    // All names are read before anything is deleted, since readdir need not give a steady listing
    // of a folder that changes under it.
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so a duplicate is listed and the
    // caller's stays open for the *at calls below.
    const int listing = ::dup(folder);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        // This also skips "." and "..", which would lead the recursion back into the folder or up
        // into its parent.
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string &n : names) {
        struct stat st { };
        if (::fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(folder, n.c_str(), 0);
            continue;
        }
        const int sub = ::openat(folder, n.c_str(), FolderFlags);
        if (sub >= 0) {
            RemoveEntries(sub);
            ::close(sub);
        }
        ::unlinkat(folder, n.c_str(), AT_REMOVEDIR); // stays when something in it stays
    }
}

} // namespace

FolderTree::~FolderTree()
{
    Close();
}

void FolderTree::Close()
{
    for (int *fd : { &folder_, &parent_ }) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool FolderTree::Open(const std::string &path)
{
    namespace fs = std::filesystem;
    Close();
    fs::path p = fs::path(path).lexically_normal();
    if (!p.has_filename() && p.has_parent_path()) {
        p = p.parent_path(); // "a/b/" names "a/b"
    }
    // "/" and an empty path have no name in a parent, so there would be nothing for openat and
    // unlinkat to work on.
    if (p.empty() || p == p.root_path() || !p.has_filename()) {
        return false;
    }
    name_ = p.filename().string();
    const std::string above = p.has_parent_path() ? p.parent_path().string() : ".";
    parent_ = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder_ = parent_ < 0 ? -1 : ::openat(parent_, name_.c_str(), FolderFlags);
    // The text test above misses a path such as "../.." that climbs to the root, so the opened
    // folder itself is compared with "/".
    if (folder_ < 0 || IsNamedBy("/")) {
        Close();
    }
    return IsOpen();
}

bool FolderTree::IsNamedBy(const std::string &path) const
{
    struct stat mine {
    }, named {};
    return IsOpen() && !path.empty() && ::fstat(folder_, &mine) == 0
        && ::stat(path.c_str(), &named) == 0 && SameFile(mine, named);
}

bool FolderTree::HoldsFile(const char *name) const
{
    struct stat st { };
    return IsOpen() && ::fstatat(folder_, name, &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode);
}

void FolderTree::Remove()
{
    if (IsOpen()) {
        RemoveEntries(folder_);
        // The name may have been given to another folder since Open; only a matching device and
        // inode pair lets it be deleted.
        struct stat mine {
        }, named {};
        if (::fstat(folder_, &mine) == 0
            && ::fstatat(parent_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && SameFile(mine, named)) {
            ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
        }
    }
    Close();
}

} // namespace platform::files
