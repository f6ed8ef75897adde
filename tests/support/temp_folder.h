// Temporary folders for tests: a folder of its own under the system's temporary folder,
// removed with everything in it when the object goes. Its name carries a prefix, the running
// test's name (when there is one) and a random part, so that test processes running side by
// side never share one.
#pragma once

#include <filesystem>
#include <string>

class TempFolder {
public:
    explicit TempFolder(const std::string &prefix);
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &Path() const { return path; }
    // The path of a file in the folder, as the file layer takes it.
    std::string PathOf(const std::string &name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// A temporary folder that is the working folder for its life; the old working folder comes
// back when it goes, however the test ends.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string &prefix);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    const std::filesystem::path &Path() const { return folder.Path(); }
    std::string PathOf(const std::string &name) const { return folder.PathOf(name); }

private:
    TempFolder folder;
    std::filesystem::path previous;
};
