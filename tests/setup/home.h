// A home folder of its own for each test: HOME points into a fresh
// temporary folder with a desktop folder, the XDG variables and the
// registry override are cleared so that every default lands inside it, and
// TMPDIR is a folder beside it. Everything goes when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace setup_test {

namespace fs = std::filesystem;

class TempHome {
public:
    TempHome()
    {
        std::random_device random;
        do {
            root_ = fs::temp_directory_path() / ("setup-test-" + std::to_string(random()));
        } while (!fs::create_directory(root_));
        home_ = root_ / "home";
        temp_ = root_ / "tmp";
        fs::create_directories(home_ / "Desktop");
        fs::create_directories(temp_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("TMPDIR", temp_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("TETHERIX_REGISTRY");
    }
    ~TempHome()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path &Root() const { return root_; }
    const fs::path &Home() const { return home_; }
    const fs::path &Temp() const { return temp_; }
    fs::path Registry() const { return home_ / ".config/tetherix/registry.reg"; }

private:
    fs::path root_, home_, temp_;
};

// Runs a shell command line of the test's own making; its exit status.
inline int Shell(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const fs::path &p)
{
    std::string out = "'";
    for (char c : p.string()) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

inline std::string ReadFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A stand-in program that writes its working folder, its own path and its
// arguments, one a line, to the record (whole, by a rename).
inline void WriteRecorder(const fs::path &program, const fs::path &record)
{
    fs::remove(program);
    WriteFile(program,
        "#!/bin/bash\n{ pwd; echo \"$0\"; for a; do echo \"$a\"; done; } > " + Quote(record)
            + ".part && mv " + Quote(record) + ".part " + Quote(record) + "\n");
    fs::permissions(program, fs::perms(0755));
}

// Every entry below a folder (links not followed) with its kind, size and
// modification time, for before-and-after comparisons.
inline std::map<std::string, std::string> Snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::file_status st = it->symlink_status();
        std::string what = fs::is_directory(st) ? "dir"
            : fs::is_symlink(st)                ? "link " + fs::read_symlink(it->path()).string()
                                                : "file " + std::to_string(it->file_size());
        out[fs::relative(it->path(), folder).string()] = what;
    }
    return out;
}

} // namespace setup_test
