// The log, the command-line tokens and the pieces of the system report.
#include "core/log.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>

// The text is cut into tokens at runs of blanks: the double blanks here give three tokens, not
// five. Token 0 is the program path, so the first argument has index 1. Find compares whatever the
// case and gives the token's index, or -1 when no token matches.
TEST(CmdLine, SplitsAtBlanksOnly)
{
    CmdLine::SetText("C:\\Games\\Tetherix.exe  /host  Bob");
    EXPECT_EQ(CmdLine::Count(), 3);
    EXPECT_EQ(CmdLine::Find("/HOST"), 1);
    EXPECT_STREQ(CmdLine::Arg(2), "Bob");
    // Index 3 equals the count, one past the last token, and must give null rather than an empty
    // string.
    EXPECT_EQ(CmdLine::Arg(3), nullptr);
    EXPECT_EQ(CmdLine::Find("/join"), -1);

    // Quotes and tabs are not special: a quoted path with a blank splits.
    CmdLine::SetText("\"C:\\Program Files\\T.exe\"\t/join");
    // The one blank, inside "Program Files", makes two tokens; the tab before /join stays within
    // the second.
    EXPECT_EQ(CmdLine::Count(), 2);
    EXPECT_STREQ(CmdLine::Arg(0), "\"C:\\Program");
    EXPECT_STREQ(CmdLine::Arg(1), "Files\\T.exe\"\t/join");

    CmdLine::SetText("");
    EXPECT_EQ(CmdLine::Count(), 1); // the program path always counts
}

TEST(CmdLine, CutsAt255CharactersBeforeSplitting)
{
    std::string text(250, 'p');
    text += " abcdefghij"; // the token starts at 251; only 4 characters survive
    CmdLine::SetText(text.c_str());
    // The cut falls inside the second token, 250 characters and a blank in, so 255 - 251 = 4
    // letters are left and the count is still 2.
    EXPECT_EQ(CmdLine::Count(), 2);
    EXPECT_STREQ(CmdLine::Arg(1), "abcd");
}

TEST(CmdLine, SetJoinsArguments)
{
    const char *argv[] = { "Tetherix", "/join", "host" };
    // After Set, the arguments answer to the same Find and Arg as a text given to SetText, with
    // argv[0] as token 0.
    CmdLine::Set(3, argv);
    EXPECT_EQ(CmdLine::Find("/JOIN"), 1);
    EXPECT_STREQ(CmdLine::Arg(0), "Tetherix");
}

TEST(SysInfo, ProgramTextIsCutTo31Characters)
{
    // 32 bytes hold 31 characters and the closing null. The first text below needs 25 and fits
    // whole.
    char out[32];
    SysInfo::MakeProgramText("Tetherix Demo", "1.0", "7", out, sizeof out);
    EXPECT_STREQ(out, "Tetherix Demo 1.0 build 7");
    // A product name of 31 characters leaves no room for anything else.
    std::string name(31, 'N');
    SysInfo::MakeProgramText(name.c_str(), "1.0", "7", out, sizeof out);
    // The name alone fills the buffer, so version and build are dropped and the null still fits.
    EXPECT_EQ(std::string(out), name);
}

TEST(SysInfo, LanguageFromLocale)
{
    // The language code decides, with or without a country or encoding after it: "es" alone gives
    // 4, and nb and nn share 8. A matching start is not enough, as "english" gives 0, the value
    // for every locale here without a number of its own.
    const struct {
        const char *locale;
        int language;
    } cases[] = { { "en_US.UTF-8", 1 }, { "fr_FR", 2 }, { "de_DE.UTF-8", 3 }, { "es", 4 },
        { "it_IT", 5 }, { "da_DK", 6 }, { "nl_NL", 7 }, { "nb_NO", 8 }, { "nn_NO", 8 },
        { "sv_SE", 9 }, { "pt_BR", 10 }, { "cs_CZ", 11 }, { "pl_PL", 12 }, { "el_GR", 13 },
        { "ru_RU.UTF-8", 14 }, { "ja_JP", 0 }, { "C", 0 }, { "POSIX", 0 }, { "", 0 },
        { "english", 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(SysInfo::LanguageFromLocale(c.locale), c.language);
    }
}

TEST(SysInfo, DirectXVersionAndSpeed)
{
    // The second field of the version is the result: "4.07" gives 7. Text that is no version gives
    // 0.
    EXPECT_EQ(SysInfo::ParseDirectXVersion("4.07.00.0700"), 7);
    EXPECT_EQ(SysInfo::ParseDirectXVersion("4.06.00.0000"), 6);
    EXPECT_EQ(SysInfo::ParseDirectXVersion("garbage"), 0);
    EXPECT_EQ(SysInfo::ParseDirectXVersion(""), 0);

    // 4.5 GHz for one second: more than 2^32 ticks, which a 32-bit
    // difference would wrap to about 205 MHz.
    EXPECT_EQ(SysInfo::MHzFromCounts(4500000000ull, 1000), 4513u); // 4.5e9 / 997000
    // No elapsed time gives 0 MHz instead of a division by zero.
    EXPECT_EQ(SysInfo::MHzFromCounts(100, 0), 0u);

    // The pairs 410/411 and 610/611 stand on either side of the two limits, so moving a limit by
    // one MHz fails here.
    const struct {
        int mhz, speedClass;
    } speeds[] = { { 0, 0 }, { 410, 0 }, { 411, 1 }, { 610, 1 }, { 611, 2 }, { 4000, 2 } };
    // CpuMHz is shared by the whole program. The loop uses EXPECT, not ASSERT, so a failed case
    // still reaches the line that restores it.
    int saved = SysInfo::CpuMHz;
    for (const auto &s : speeds) {
        SysInfo::CpuMHz = s.mhz;
        EXPECT_EQ(SysInfo::SpeedClass(), s.speedClass) << s.mhz;
    }
    SysInfo::CpuMHz = saved;
}

TEST(Log, WritesFileAndStandardOutput)
{
    TempFolder folder("tetherix_log");
    const std::filesystem::path path = folder.Path() / "log.txt";
    Log::Open(path.c_str());
    ASSERT_TRUE(Log::IsOpen());
    ::testing::internal::CaptureStdout();
    Log::Printf("Rand seed: %d\n", 44);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Unbuffered: the line is in the file before the log is closed.
    std::ifstream in(path);
    std::string line;
    // getline drops the newline, which is why the file's line is compared without it and standard
    // output with it.
    std::getline(in, line);
    EXPECT_EQ(line, "Rand seed: 44");
    EXPECT_EQ(out, "Rand seed: 44\n");
    Log::Close();
}

TEST(Log, UnopenableFileCostsOneLineOnStandardError)
{
    ::testing::internal::CaptureStderr();
    Log::Open("/nonexistent-folder/TetherixLog.txt");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unable to open log \"/nonexistent-folder/TetherixLog.txt\"!\n");
    EXPECT_FALSE(Log::IsOpen());
    ::testing::internal::CaptureStdout();
    // With no file open, Printf still writes to standard output.
    Log::Printf("still here\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still here\n");
}

TEST(Log, AFifoInItsPlaceIsRefusedWithoutWaiting)
{
    // Nobody reads the FIFO: opening it for writing would wait for ever.
    TempFolder folder("tetherix_log");
    const std::string path = folder.PathOf("TetherixLog.txt");
    ASSERT_TRUE(MakeFifo(path));
    ::testing::internal::CaptureStderr();
    // Nothing here limits the time: an Open that waited for a reader would hang the test, not fail
    // it.
    Log::Open(path.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Log::IsOpen());
    EXPECT_EQ(err, "Unable to open log \"" + path + "\"!\n");
    ::testing::internal::CaptureStdout();
    Log::Printf("still here\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still here\n");
}

TEST(Log, LongLinesReachTheFileWhole)
{
    TempFolder folder("tetherix_log");
    const std::string path = folder.PathOf("log.txt");
    Log::Open(path.c_str());
    ASSERT_TRUE(Log::IsOpen());
    const std::string longText(5000, 'x');
    ::testing::internal::CaptureStdout();
    // The "|7" after the 5000 characters shows that what follows a long argument is kept too.
    Log::Printf("%s|%d\n", longText.c_str(), 7);
    ::testing::internal::GetCapturedStdout();
    Log::Close();
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, longText + "|7");
}

TEST(SysInfo, ReportHasEveryLineInOrder)
{
    // Gather comes first because WriteReport prints what it collected. With false, the report is
    // expected to show a speed of 0.
    SysInfo::Gather(false);
    ::testing::internal::CaptureStdout();
    SysInfo::WriteReport();
    std::string out = ::testing::internal::GetCapturedStdout();
    std::regex block("\n==================== SYSTEM\n"
                     "Time/Date:  \t[0-9]+:[0-9]{2} on [0-9]+/[0-9]+/[0-9]{4}\n"
                     "Platform/OS:\tPC/[^\n]+\n"
                     "System Name:\t[^\n]*\n"
                     "User Name:  \t[^\n]*\n"
                     "Program:    \t[^\n]+\n"
                     "CPU speed:  \t~0MHz\n"
                     "RAM size:   \t[0-9]+Mb, free: [0-9]+Mb\n"
                     "Mem size:   \t[0-9]+Mb, free: [0-9]+Mb\n"
                     "Disk size:  \t[0-9]+Mb, free: [0-9]+Mb\n"
                     "DirectX:    \t7\n");
    // regex_match must cover the whole output, so a missing, extra or swapped line fails. The
    // system and user names may be empty, the program line may not.
    EXPECT_TRUE(std::regex_match(out, block)) << out;
}

// Text from outside (a name, a chat line, a command-line argument) may carry
// terminal commands and bells; they reach neither the file nor standard
// output as they are. The program's own newlines and tabs pass, also for
// texts longer than the writer's first buffer.
TEST(Log, ControlBytesAreWrittenAsEscapes)
{
    TempFolder folder("tetherix_log");
    const std::string path = folder.PathOf("log.txt");
    Log::Open(path.c_str());
    ASSERT_TRUE(Log::IsOpen());
    const std::string longText(600, 'y');
    // The bytes C2 9B are one control character in UTF-8, and both are escaped. C2 A0, a no-break
    // space with the same first byte, passes, so the second byte has to be looked at. The literal
    // is split before "2J" because the compiler would otherwise read the 2 as part of the hex
    // escape.
    struct Case {
        std::string given, written;
    } const cases[] = {
        { "\x1b]0;owned\x07", "\\x1b]0;owned\\x07" },
        { "a\rb\x7f", "a\\x0db\\x7f" },
        { "\xc2\x9b"
          "2J \xc2\xa0 ok",
            "\\xc2\\x9b2J \xc2\xa0 ok" },
        { "C:\\Games\tok", "C:\\Games\tok" },
        { longText + "\x1b", longText + "\\x1b" },
    };
    std::string expected;
    ::testing::internal::CaptureStdout();
    for (const Case &c : cases) {
        Log::Printf("\nPlayer: %s\n", c.given.c_str());
        expected += "\nPlayer: " + c.written + "\n";
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    Log::Close();
    std::ifstream in(path, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    // File and standard output are held to the same text, so a change that escapes for only one of
    // them fails.
    EXPECT_EQ(out, expected);
    EXPECT_EQ(file.str(), expected);
}
