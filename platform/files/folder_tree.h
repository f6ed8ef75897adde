// A folder held open for removal: what is checked and what is removed is the
// folder that was opened, whatever its path names meanwhile, and a link is
// never followed out of it.
#pragma once

#include <string>

namespace platform::files {

class FolderTree {
public:
    FolderTree() = default;
    FolderTree(const FolderTree &) = delete;
    FolderTree &operator=(const FolderTree &) = delete;
    ~FolderTree();

    // The folder a native path names once "." and ".." are tidied away
    // ("a/b/.." is "a"), not through a link in its last component; false
    // when that is no folder, or is the root.
    bool Open(const std::string &path);
    bool IsOpen() const { return folder_ >= 0; }
    void Close();

    // Whether path, as the system resolves it (links, "..") names this
    // folder; false for an empty path or one that names nothing.
    bool IsNamedBy(const std::string &path) const;
    // Whether the folder holds a regular file (not a link) of that name.
    bool HoldsFile(const char *name) const;
    // Removes every entry whose name does not begin with '.': a folder by
    // the same procedure, anything else (a link too) deleted; then the
    // folder itself, while its name still names it. A folder is entered only
    // through a descriptor opened without following a link, so nothing
    // outside is reached even when an entry is replaced meanwhile. Failures
    // are passed over (what stays keeps its folders). Closes the tree.
    void Remove();

private:
    int parent_ = -1, folder_ = -1;
    std::string name_; // of the folder in its parent
};

} // namespace platform::files
