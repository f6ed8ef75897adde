// Large and hostile files through the core: File's read-ahead against a
// model of the file, sizes past 4 GiB, the settings file read once at
// start-up, an unreadable registry file, and a log that cannot be written.
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "platform/registry/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace registry = platform::registry;

namespace {

class LargeFiles : public ::testing::Test {
protected:
    void TearDown() override { registry::SetStorePath(""); }
    static void WriteBytes(const char *name, const std::string &bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    WorkingFolder folder { "tetherix_large" };
};

void Put16(std::string &out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// A short entry of the root: type 3, the name, the value.
std::string ShortEntry(const std::string &name, std::int16_t value)
{
    std::string out;
    Put16(out, 3);
    Put16(out, static_cast<std::uint16_t>(name.size()));
    out += name;
    Put16(out, static_cast<std::uint16_t>(value));
    return out;
}

} // namespace

// Reads of every size, seeks inside and outside the read-ahead, back and
// forth, counted strings across its edges and past the end: each gives the
// bytes and positions of the file itself.
TEST_F(LargeFiles, ReadAheadMatchesTheFile)
{
    std::mt19937 random(29);
    std::string bytes(300000, '\0');
    for (char &c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    WriteBytes("data.bin", bytes);
    File file;
    ASSERT_TRUE(file.OpenRead("data.bin"));
    const int size = static_cast<int>(bytes.size());
    int position = 0;
    for (int step = 0; step < 5000; step++) {
        SCOPED_TRACE("step " + std::to_string(step) + " at " + std::to_string(position));
        switch (random() % 6) {
        case 0:
        case 1: { // small or large reads
            int n = random() % 4 == 0 ? static_cast<int>(random() % 80000)
                                      : static_cast<int>(random() % 40);
            std::vector<char> got(static_cast<std::size_t>(n) + 1);
            int want = std::max(0, std::min(n, size - position));
            ASSERT_EQ(file.Read(got.data(), n), want);
            ASSERT_EQ(std::memcmp(got.data(), bytes.data() + position, want), 0);
            position += want;
            break;
        }
        case 2: { // absolute seeks, near and far
            int target = random() % 2
                ? std::max(0, position + static_cast<int>(random() % 2000) - 1000)
                : static_cast<int>(random() % size);
            ASSERT_EQ(file.Seek(target), target);
            position = target;
            break;
        }
        case 3: { // relative seeks
            int distance = static_cast<int>(random() % 70000) - 35000;
            if (position + distance < 0) {
                distance = -position;
            }
            ASSERT_EQ(file.SeekRelative(distance), position + distance);
            position += distance;
            break;
        }
        case 4:
            ASSERT_EQ(file.Tell(), position);
            break;
        case 5: { // a counted string: its length word is whatever the bytes say
            if (position + 2 > size) {
                break;
            }
            unsigned stored = static_cast<unsigned char>(bytes[position])
                | static_cast<unsigned char>(bytes[position + 1]) << 8;
            char text[64];
            int consumed = file.ReadString(text, sizeof text);
            int keep = std::min<int>(static_cast<int>(stored), 63);
            if (position + 2 + keep > size) {
                // The file ends inside the kept part: what was there.
                int got = size - position - 2;
                ASSERT_EQ(consumed, 2 + got);
                position = size;
                ASSERT_EQ(file.Seek(position), position);
                break;
            }
            ASSERT_EQ(consumed, 2 + static_cast<int>(stored));
            ASSERT_EQ(std::memcmp(text, bytes.data() + position + 2, keep), 0);
            position += 2 + static_cast<int>(stored);
            break;
        }
        }
    }
}

// Writing after reading in the same open file is not possible (files open
// either way), but reopening for writing must not carry read-ahead along.
TEST_F(LargeFiles, ReopeningDropsTheReadAhead)
{
    WriteBytes("a.bin", std::string(1000, 'a'));
    WriteBytes("b.bin", std::string(1000, 'b'));
    File file;
    char c = 0;
    ASSERT_TRUE(file.OpenRead("a.bin"));
    ASSERT_EQ(file.Read(&c, 1), 1);
    ASSERT_TRUE(file.OpenRead("b.bin"));
    ASSERT_EQ(file.Read(&c, 1), 1);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(file.Tell(), 1);
    ASSERT_TRUE(file.OpenExisting("a.bin"));
    EXPECT_EQ(file.Write("z", 1), 1);
    file.Close();
    std::ifstream in("a.bin", std::ios::binary);
    EXPECT_EQ(in.get(), 'z');
}

// A save gathers its many small writes, and still reports a write that did
// not reach the file: here the process may not write past 100 bytes (as on a
// full disk), so a configuration of some 500 bytes cannot be saved.
TEST_F(LargeFiles, ASaveReportsAWriteThatFailed)
{
    ChildRun run = RunInChild([](std::string &) {
        if (!LimitFileSize(100)) {
            return 3;
        }
        Config config;
        File file;
        bool opened = file.OpenWrite("limited.cfg");
        bool saved = opened && config.Save(file);
        return !opened ? 2 : saved ? 1 : 0;
    });
    ASSERT_TRUE(run.ended && run.exited);
    EXPECT_EQ(run.status, 0) << "1: the save claimed success, 2: no file, 3: no limit";

    // Without the limit the same save succeeds, whole.
    Config config;
    File file;
    ASSERT_TRUE(file.OpenWrite("whole.cfg"));
    EXPECT_TRUE(config.Save(file));
    EXPECT_EQ(file.Tell(), static_cast<int>(fs::file_size("whole.cfg")));
    file.Close();
    EXPECT_EQ(fs::file_size("whole.cfg"), 508u);
}

// A save that fails part way (a full disk: here no byte, or 100 of some 500,
// may be written) reports it, and leaves the old file whole and no
// temporary file beside it. One that succeeds replaces the file.
TEST_F(LargeFiles, AFailedSaveKeepsTheOldFile)
{
    const auto slurp = [](const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto listing = [] {
        std::vector<std::string> names;
        for (const auto &e : fs::recursive_directory_iterator(".")) {
            names.push_back(e.path().lexically_normal().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    Config old;
    old.SetFloat("MusicVolume", 0.25f);
    ASSERT_TRUE(old.Save());
    Profile bob;
    bob.SetString("Player0/Name", "Bob");
    bob.SetShort("Player0/KeyFire", 99);
    ASSERT_TRUE(bob.Save());
    const std::string config = slurp(ConfigFileName), profile = slurp("Player/Bob.plr");
    ASSERT_GT(config.size(), 100u);
    ASSERT_GT(profile.size(), 100u);
    const std::vector<std::string> files = listing();
    for (std::uint64_t limit : { 0u, 100u }) {
        SCOPED_TRACE(limit);
        ChildRun run = RunInChild(
            [&](std::string &) {
                if (!LimitFileSize(limit)) {
                    return 4;
                }
                Config fresh;
                Profile defaults;
                defaults.SetString("Player0/Name", "Bob");
                return (fresh.Save() ? 1 : 0) + (defaults.Save() ? 2 : 0);
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(run.ended && run.exited);
        EXPECT_EQ(run.status, 0) << "1: the settings, 2: the profile claimed success, 4: no limit";
        EXPECT_EQ(slurp(ConfigFileName), config);
        EXPECT_EQ(slurp("Player/Bob.plr"), profile);
        EXPECT_EQ(listing(), files);
    }
    Config fresh;
    ASSERT_TRUE(fresh.Save());
    EXPECT_NE(slurp(ConfigFileName), config);
    EXPECT_EQ(listing(), files);
}

// The installation check compares whole sizes: a file 4 GiB longer than
// another (sparse, so it takes no disk) has another size.
TEST_F(LargeFiles, SizesPastFourGiB)
{
    WriteBytes("big.gdt", "1234");
    fs::resize_file("big.gdt", (std::uint64_t(1) << 32) + 4);
    EXPECT_EQ(FileSize64("big.gdt"), (std::uint64_t(1) << 32) + 4);
    EXPECT_EQ(FileSize("big.gdt"), 4u); // the low 32 bits, as the archive reader takes it
    EXPECT_EQ(FileSize64("missing.gdt"), 0u);
}

// Start-up reads the settings file once; the measured detail level and
// language then fill in only what the file did not hold, so values in the
// file still win, as the old second load made them.
TEST_F(LargeFiles, MeasuredValuesYieldToTheSettingsFile)
{
    struct Case {
        const char *name;
        std::string file;
        std::int16_t detail, language;
    };
    std::string truncated = ShortEntry("Detail", 1);
    truncated.pop_back(); // the file ends inside the value
    const Case cases[] = {
        { "no file", "", 2, 9 },
        { "both in the file",
            ShortEntry("Detail", 1) + ShortEntry("Language", 0) + std::string("\0\0", 2), 1, 0 },
        { "only the detail", ShortEntry("Detail", 0) + std::string("\0\0", 2), 0, 9 },
        { "detail of another type",
            std::string("\x04\x00\x06\x00"
                        "Detail"
                        "\x01\x00\x00\x00\x00\x00",
                16),
            2, 9 },
        { "a value cut short", truncated, 2, 9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ConfigFileName);
        if (!c.file.empty()) {
            WriteBytes(ConfigFileName, c.file);
        }
        registry::SetStorePath((folder.Path() / "registry.reg").string());
        Config config;
        config.Load();
        config.SetMeasured(2, 9);
        std::int16_t detail = 0, language = 0;
        ASSERT_TRUE(config.GetShort("Detail", detail));
        ASSERT_TRUE(config.GetShort("Language", language));
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(language, c.language);
    }
}

// A registry file that cannot be read, or that holds no values of the game,
// leaves the installation values empty (the installation check then fails)
// and the log says why.
TEST_F(LargeFiles, AnUnreadableRegistryFileIsLoggedWithItsReason)
{
    const std::string path = (folder.Path() / "registry.reg").string();
    const std::string other = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"A\"=\"1\"\n";
    struct Case {
        const char *name;
        std::function<void()> make;
        std::string line;
    } const cases[] = {
        { "a folder", [] { fs::create_directory("registry.reg"); },
            "Unable to read the registry file \"" + path + "\": not a regular file\n" },
        { "over the size cap",
            [&] { WriteBytes("registry.reg", other + ";" + std::string(5u << 20, 'x') + "\n"); },
            "Unable to read the registry file \"" + path
                + "\": larger than a registry file can be (4 MiB)\n" },
        { "without the game's key", [&] { WriteBytes("registry.reg", other); },
            "The registry file \"" + path + "\" holds no key " + ProductRegistryKey + "\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("registry.reg");
        c.make();
        registry::SetStorePath(path);
        Config config;
        ::testing::internal::CaptureStdout();
        config.Load();
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_STREQ(config.Version, "");
        EXPECT_STREQ(config.CDPath, ".");
        EXPECT_NE(out.find(c.line), std::string::npos) << out.substr(0, 2000);
    }
    SysInfo::Gather(false);
    EXPECT_EQ(SysInfo::DirectXVersion, 7);
}

// A log on a full disk says so once on standard error, however many lines
// follow; the lines still reach standard output.
TEST_F(LargeFiles, ALogThatCannotBeWrittenSaysSoOnce)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    Log::Open("/dev/full");
    for (int i = 0; i < 5; i++) {
        Log::Printf("line %d\n", i);
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    Log::Close();
    EXPECT_EQ(err, "Unable to write log \"/dev/full\"!\n");
    EXPECT_NE(out.find("line 4\n"), std::string::npos);

    // A log that cannot be opened (a missing or read-only folder) says so
    // once, when it is opened.
    ::testing::internal::CaptureStderr();
    Log::Open("/nonexistent-folder/TetherixLog.txt");
    Log::Printf("more\n");
    Log::Printf("more\n");
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unable to open log \"/nonexistent-folder/TetherixLog.txt\"!\n");
}
