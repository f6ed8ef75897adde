// Fuzzes the settings-file reader over the configuration, profile and
// high-score trees. Besides not crashing, whatever a load leaves in a tree
// must save and load back to the very same bytes.
#include "core/config.h"
#include "core/file.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A folder for the run's scratch files; it goes, with them, when the fuzzer exits.
const TempFolder &Scratch()
{
    static const TempFolder folder("tetherix_settings_fuzz");
    return folder;
}

std::string ScratchPath(const char *suffix)
{
    return Scratch().PathOf(std::string("settings") + suffix);
}

std::vector<char> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<char> SaveToBytes(SettingsRoot &tree, const std::string &path)
{
    File f;
    if (!f.OpenWrite(path.c_str()) || !tree.Save(f)) {
        __builtin_trap();
    }
    f.Close();
    return ReadAll(path);
}

template <typename Tree> void Check(const std::string &input)
{
    Tree tree;
    {
        File f;
        if (!f.OpenRead(input.c_str())) {
            __builtin_trap();
        }
        tree.Load(f);
    }
    const std::string out = ScratchPath(".out");
    std::vector<char> first = SaveToBytes(tree, out);
    Tree again;
    {
        File f;
        if (!f.OpenRead(out.c_str()) || !again.Load(f)) {
            __builtin_trap();
        }
    }
    if (SaveToBytes(again, out) != first) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input = ScratchPath(".in");
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    Check<Config>(input);
    Check<Profile>(input);
    Check<HighScores>(input);
    return 0;
}
