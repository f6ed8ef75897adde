// File, counted strings and the file-system helpers, on a temporary folder.
#include "core/file.h"
#include "tests/support/temp_folder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks File and the file-system helpers against real files that the tests make under bare
// relative names. WriteBytes and ReadBytes go through the standard streams, so what File reads or
// writes is compared with bytes it had no part in. The string tests build a length word and
// characters by hand, then look at the buffer, the returned byte count and the position left
// behind. The remaining tests cover opening modes, path helpers and the file search, whose state
// lives between calls.
class FileTest : public ::testing::Test {
protected:
    static void WriteBytes(const char *name, const std::vector<unsigned char> &bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test opens the same name with File.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<unsigned char> ReadBytes(const char *name)
    {
        std::ifstream in(name, std::ios::binary);
        // Stream-buffer iterators take the bytes as they are, whitespace included; a file that did
        // not open gives an empty vector.
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
    WorkingFolder folder { "tetherix_file" };
};

// A counted string of n 'a's followed by a marker byte.
std::vector<unsigned char> StringThenMarker(unsigned n)
{
    // The length word is stored low byte first: n = 300 gives 0x2C, 0x01. Two bytes hold lengths
    // up to 65535.
    std::vector<unsigned char> b
        = { static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8) };
    b.insert(b.end(), n, 'a');
    b.push_back(0x5A);
    return b;
}

} // namespace

TEST_F(FileTest, ReadStringKeepsWhatFitsAndSkipsTheRest)
{
    struct Case {
        const char *name;
        unsigned stored;
        int size;
        std::size_t kept;
    } cases[] = {
        // A buffer of 31 holds 30 characters and the terminator.
        { "fits exactly", 30, 31, 30 },
        { "one too long", 31, 31, 30 },
        { "empty", 0, 31, 0 },
        { "much too long", 300, 16, 15 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("s.bin", StringThenMarker(c.stored));
        File f;
        ASSERT_TRUE(f.OpenRead("s.bin"));
        char buf[400];
        // With the buffer full of 'x', strlen finds the right end only if ReadString wrote the
        // terminator itself.
        std::memset(buf, 'x', sizeof buf);
        // The result counts bytes consumed from the file, not characters kept: 300 stored with a
        // size of 16 gives 302, while the buffer holds 15.
        EXPECT_EQ(f.ReadString(buf, c.size), static_cast<int>(2 + c.stored));
        EXPECT_EQ(std::strlen(buf), c.kept);
        // The field after the string is where it belongs.
        unsigned char marker = 0;
        EXPECT_EQ(f.Read(&marker, 1), 1);
        EXPECT_EQ(marker, 0x5A);
    }
}

TEST_F(FileTest, ReadStringWithHighLengthWordIsSafe)
{
    // 0x8000 and 0xFFFF would be negative as signed 16-bit lengths; the file
    // holds only a few bytes after them.
    for (unsigned len : { 0x8000u, 0xFFFFu }) {
        SCOPED_TRACE(len);
        WriteBytes("h.bin",
            { static_cast<unsigned char>(len & 0xFF), static_cast<unsigned char>(len >> 8), 'a',
                'b', 'c' });
        File f;
        ASSERT_TRUE(f.OpenRead("h.bin"));
        char buf[8];
        int used = f.ReadString(buf, sizeof buf);
        EXPECT_EQ(std::string(buf), "abc");
        // Two bytes of length word plus the three characters present; the end of the file stops
        // the read, as the buffer still had room.
        EXPECT_EQ(used, 5);
    }
}

TEST_F(FileTest, ReadStringWithoutLengthWordLeavesBufferAlone)
{
    // One byte is only half a length word.
    WriteBytes("one.bin", { 7 });
    File f;
    ASSERT_TRUE(f.OpenRead("one.bin"));
    char buf[4] = "xyz";
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "xyz");
}

TEST_F(FileTest, WriteStringOfEmptyAndNullWritesOnlyTheLength)
{
    File f;
    ASSERT_TRUE(f.OpenWrite("w.bin"));
    EXPECT_EQ(f.WriteString(""), 2);
    EXPECT_EQ(f.WriteString(nullptr), 2);
    EXPECT_EQ(f.WriteString("Hi"), 4);
    f.Close();
    // The returned 2 + 2 + 4 match these eight bytes; a null string is stored just like an empty
    // one.
    EXPECT_EQ(ReadBytes("w.bin"), (std::vector<unsigned char> { 0, 0, 0, 0, 2, 0, 'H', 'i' }));
}

TEST_F(FileTest, ReadWriteSeekTell)
{
    File f;
    EXPECT_EQ(f.Read(nullptr, 4), 0); // closed
    EXPECT_EQ(f.Tell(), 0);
    ASSERT_TRUE(f.OpenWrite("d.bin"));
    std::uint32_t v = 0x11223344;
    EXPECT_TRUE(f.WriteValue(v));
    EXPECT_EQ(f.Tell(), 4);
    ASSERT_TRUE(f.OpenRead("d.bin")); // reopening closes the writer first
    // The value lies in the file as 44 33 22 11, so offset 2 leaves 0x22 and 0x11 to read.
    EXPECT_EQ(f.Seek(2), 2);
    unsigned char b[4] = {};
    EXPECT_EQ(f.Read(b, 4), 2); // short read at the end
    EXPECT_EQ(b[0], 0x22);
    EXPECT_EQ(f.Read(b, 1), 0); // end of file
    // Unlike OpenWrite, this mode must keep the old contents and start at offset 0: one written
    // byte replaces 0x44 and the other three stay.
    ASSERT_TRUE(f.OpenExisting("d.bin"));
    EXPECT_EQ(f.Write("\x55", 1), 1);
    f.Close();
    EXPECT_EQ(ReadBytes("d.bin"), (std::vector<unsigned char> { 0x55, 0x33, 0x22, 0x11 }));
    EXPECT_FALSE(f.OpenExisting("missing.bin"));
}

TEST_F(FileTest, HelpersAndBackslashPaths)
{
    EXPECT_EQ(FileSize("missing.bin"), 0u);
    EXPECT_FALSE(FileExists("missing.bin"));
    EXPECT_TRUE(MakeDirectory("Player"));
    EXPECT_FALSE(MakeDirectory("Player")); // already there
    WriteBytes("Player/Bob.plr", { 1, 2, 3 });
    // Windows-style paths and the wrong case still find the file.
    EXPECT_TRUE(FileExists("Player\\Bob.plr"));
    EXPECT_EQ(FileSize("player\\BOB.PLR"), 3u);
    EXPECT_TRUE(RemoveFile("Player\\bob.plr"));
    EXPECT_FALSE(FileExists("Player\\Bob.plr"));

    char cwd[4096];
    ASSERT_TRUE(GetWorkingDirectory(cwd, sizeof cwd));
    EXPECT_EQ(fs::path(cwd), fs::current_path());
    EXPECT_NE(cwd[std::strlen(cwd) - 1], '/');
}

TEST_F(FileTest, FindFilesWalksMatchesAndEnds)
{
    MakeDirectory("Player");
    for (const char *n : { "Player/b.plr", "Player/A.PLR", "Player/y.plrx" }) {
        WriteBytes(n, { 0 });
    }
    MakeDirectory("Player/x.plr"); // folders match too, as on the original system

    ASSERT_TRUE(FindFiles("Player\\*.plr"));
    std::vector<std::string> names;
    while (const char *n = NextFoundFile()) {
        // Each name is copied at once, so the list does not depend on how long the returned
        // pointer stays valid.
        names.emplace_back(n);
    }
    // The result is sorted, since b.plr was created before A.PLR; y.plrx shows that the pattern
    // must match to the end of the name.
    EXPECT_EQ(names, (std::vector<std::string> { "A.PLR", "b.plr", "x.plr" }));
    EXPECT_EQ(NextFoundFile(), nullptr);

    EXPECT_FALSE(FindFiles("Player\\*.sav"));
    EXPECT_EQ(NextFoundFile(), nullptr);
    ASSERT_TRUE(FindFiles("Player\\*.plr"));
    // Ending a search early drops its pending matches, so the next call gives null although three
    // files matched.
    EndFindFiles();
    EXPECT_EQ(NextFoundFile(), nullptr);
}
