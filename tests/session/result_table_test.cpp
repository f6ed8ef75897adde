// The results of a match: the order of the rows, the title texts, the
// 308-byte results message against a layout written with Python's struct,
// hostile messages (unterminated names, too many rows, short messages, a
// title past the text table) read without a read past their bytes, the
// arcade new-high-score test and the clipboard text.
#include "session/game_play.h"
#include "session/result_table.h"
#include "tests/support/log_capture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// GameMessageTexts with a recognisable text per index, restored afterwards.
class Titles : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < GameText::Count; i++) {
            saved[i] = GameMessageTexts[i];
            // The table of texts holds bare pointers, so the strings live in the fixture and are
            // not changed once their c_str has been handed out.
            texts[i] = "Text " + std::to_string(i);
            GameMessageTexts[i] = texts[i].c_str();
        }
        GameMessageTexts[GameText::EndRescue] = "prisoners rescued";
    }
    void TearDown() override
    {
        // Puts the old pointers back before the fixture's strings are destroyed, so the global
        // table never points at freed text.
        for (int i = 0; i < GameText::Count; i++) {
            GameMessageTexts[i] = saved[i];
        }
    }
    // Returns a std::string, so the text is copied out before the local buffer goes.
    std::string Title(int index, std::uint32_t value)
    {
        char out[ResultTitleSize];
        FormatResultTitle(index, value, out, sizeof out);
        return out;
    }
    LogCapture log;
    const char *saved[GameText::Count] = {};
    std::string texts[GameText::Count];
};

TEST_F(Titles, EachIndexGivesItsText)
{
    struct Case {
        int index;
        std::uint32_t value;
        std::string want;
        bool logged;
    };
    // The value appears only in the rescue title: 3 becomes "3 prisoners rescued", while the 7
    // given with index 1 leaves no trace.
    const Case cases[] = {
        // 17 is the rescue count before the text.
        { 17, 3, "3 prisoners rescued", false },
        { 1, 7, "Text 1", false },
        { 19, 0, "Text 19", false },
        { 20, 0, "Text 20", false },
        // 0 and 255 are "no title".
        { 0, 0, "", false },
        { 255, 0, "", false },
        // Past the 21 texts: empty, and said so.
        { 21, 0, "", true },
        { 200, 0, "", true },
        { -1, 0, "", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Title(c.index, c.value), c.want);
        // One capture serves all the cases. The line contains the index, and each index occurs
        // once, so the counts do not add up across cases.
        EXPECT_EQ(log.Count("Results: title " + std::to_string(c.index) + " names no text\n"),
            c.logged ? 1 : 0);
    }
}

TEST(ResultTitleBuffer, KeepsAtMost255Characters)
{
    const std::string longer(400, 'x');
    SetResultTitle(longer.c_str());
    // The buffer has 256 characters, and the last is kept for the terminator, so 145 of the 400
    // are dropped.
    EXPECT_EQ(std::string(Results.title), std::string(255, 'x'));
    SetResultTitle("short");
    EXPECT_STREQ(Results.title, "short");
    // "short" fills 0 to 4 and its terminator is at 5. Index 6 would still hold an x if only the
    // new text had been copied.
    EXPECT_EQ(Results.title[6], '\0') << "the rest of the old title is cleared";
    SetResultTitle(nullptr);
    EXPECT_STREQ(Results.title, "");
    SetResultTitle("again");
    ClearResultTitle();
    for (char c : Results.title) {
        ASSERT_EQ(c, '\0');
    }
}

TEST(ResultOrder, HighestFirstHumansFirstOnATieThenSlotOrder)
{
    // The entries hold name, score, whether human, and slot. Four of them tie at 5.0: the humans
    // of slots 1 and 5 come first, then the robots of slots 0 and 4, each pair in slot order.
    std::vector<ResultEntry> e = {
        { "robot a", 5.0f, false, 0 },
        { "human a", 5.0f, true, 1 },
        { "low", 1.0f, true, 2 },
        { "top", 9.0f, false, 3 },
        { "robot b", 5.0f, false, 4 },
        { "human b", 5.0f, true, 5 },
    };
    SortResultEntries(e.data(), int(e.size()));
    const char *want[] = { "top", "human a", "human b", "robot a", "robot b", "low" };
    for (std::size_t i = 0; i < e.size(); i++) {
        EXPECT_STREQ(e[i].name, want[i]) << i;
    }
}

// The second row has the score 80.5 but the text "80", so a message that built the text from the
// number, or the number from the text, would not pass.
ResultsMessage Sample()
{
    ResultsMessage m;
    m.clock = 1.5f;
    m.final = 1;
    m.titleIndex = 17;
    m.value = 3;
    m.winner = { 2, 0x1234 };
    m.modeId = 1;
    m.rowCount = 2;
    std::snprintf(m.rows[0].name, sizeof m.rows[0].name, "Ann");
    m.rows[0].score = 120.0f;
    std::snprintf(m.rows[0].scoreText, sizeof m.rows[0].scoreText, "120");
    std::snprintf(m.rows[1].name, sizeof m.rows[1].name, "Robot #1");
    m.rows[1].score = 80.5f;
    std::snprintf(m.rows[1].scoreText, sizeof m.rows[1].scoreText, "80");
    return m;
}

// Takes two digits per byte. A single digit left at the end is ignored.
std::vector<std::uint8_t> FromHex(const std::string &hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(ResultsMessageLayout, MatchesTheLayoutWrittenWithPythonStruct)
{
    // struct.pack('<Hf', 0x4004, 1.5) + struct.pack('<BBIIHBB', 1, 17, 3, 2, 0x1234, 1, 2)
    // + struct.pack('<20sf12s', b'Ann', 120.0, b'120')
    // + struct.pack('<20sf12s', b'Robot #1', 80.5, b'80'), then zeros to 308 bytes.
    const std::vector<std::uint8_t> want = FromHex(
        "04400000c03f0111030000000200000034120102416e6e00000000000000000000000000000000000000"
        "f042313230000000000000000000526f626f742023310000000000000000000000000000a1423830");
    std::uint8_t bytes[ResultsMessage::Size];
    // Filled with a value other than zero, so a byte that Encode fails to write shows up as 0xEE
    // where zero is expected.
    std::memset(bytes, 0xEE, sizeof bytes);
    Sample().Encode(bytes);
    for (std::size_t i = 0; i < sizeof bytes; i++) {
        // The expected bytes stop at the last one that is not zero. From there to the end of the
        // message, zero is required.
        ASSERT_EQ(bytes[i], i < want.size() ? want[i] : 0) << "byte " << i;
    }
    ResultsMessage back;
    ASSERT_TRUE(back.Decode(bytes, sizeof bytes));
    EXPECT_EQ(back.clock, 1.5f);
    EXPECT_EQ(back.final, 1);
    EXPECT_EQ(back.titleIndex, 17);
    EXPECT_EQ(back.value, 3u);
    // The extra parentheses keep the comma inside the braces from being read as a second macro
    // argument.
    EXPECT_TRUE(back.winner == (ObjectRef { 2, 0x1234 }));
    EXPECT_EQ(back.modeId, 1);
    ASSERT_EQ(back.rowCount, 2);
    EXPECT_STREQ(back.rows[1].name, "Robot #1");
    EXPECT_EQ(back.rows[1].score, 80.5f);
    EXPECT_STREQ(back.rows[1].scoreText, "80");
}

TEST(ResultsMessageLayout, HostileMessagesAreReadWithinTheirBytes)
{
    // Every byte of the rows set: no name or score text is terminated.
    std::vector<std::uint8_t> bytes(ResultsMessage::Size, 'A');
    // Sits just before the rows, which start at 20. The claimed 255 rows would need far more than
    // the 308 bytes there are.
    bytes[19] = 255; // row count
    ResultsMessage m;
    ASSERT_TRUE(m.Decode(bytes.data(), int(bytes.size())));
    EXPECT_EQ(m.rowCount, 8) << "at most the eight rows the message holds";
    for (const ResultRow &row : m.rows) {
        // The name field has 20 bytes and the score text 12. Decode gives up the last one of each
        // for a terminator, which leaves 19 and 11 characters.
        EXPECT_EQ(std::string(row.name), std::string(19, 'A'));
        EXPECT_EQ(std::string(row.scoreText), std::string(11, 'A'));
    }
    // Too short by one byte: refused, and nothing read past the end (the
    // vector is exactly that long).
    std::vector<std::uint8_t> shorter(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(m.Decode(shorter.data(), int(shorter.size())));
    // The length is right here, so the null pointer alone has to cause the refusal.
    EXPECT_FALSE(m.Decode(nullptr, ResultsMessage::Size));
}

TEST(ResultsMessageLayout, UnusedRowsAreZeroAndRowsPastEightAreNotWritten)
{
    ResultsMessage m = Sample();
    m.rowCount = 200;
    std::uint8_t bytes[ResultsMessage::Size];
    m.Encode(bytes);
    EXPECT_EQ(bytes[19], 8);
    m.rowCount = 1;
    // Writes into the buffer that still holds eight rows, and the sample's second row is filled in
    // too. Both must give way to zeros, since only the first row counts now.
    m.Encode(bytes);
    // 20 bytes of header and fields and one row of 36 are in use, so the zeros start at 56.
    for (int i = 20 + 36; i < ResultsMessage::Size; i++) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
}

TEST(ArcadeHighScore, TheFirstScoreTruncatedAgainstTheBest)
{
    struct Case {
        float score;
        bool haveBest;
        std::int32_t best;
        bool want;
    };
    // The score loses its fraction before it is compared, and equalling the best is enough: 5000.9
    // becomes 5000 and passes against 5000.
    const Case cases[] = {
        { 5000.9f, true, 5000, true },
        { 4999.9f, true, 5000, false }, // truncated to 4999
        { 0.0f, true, 0, true },
        // Without "Arcade/Score00" the bar is 999999.
        { 999998.0f, false, 0, false },
        { 999999.0f, false, 0, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(MakesNewHighScore(c.score, c.haveBest, c.best), c.want);
    }
}

TEST(ResultsClipboard, TitleThenOneLinePerRowWithCrLfAndTab)
{
    ResultTable t;
    EXPECT_EQ(std::string(t.rows[0].name), "");
    char out[900];
    // The returned length leaves out the terminator, so it can be used directly to build the
    // string.
    int n = ResultsClipboardText(t, "Time is up", out, sizeof out);
    EXPECT_EQ(std::string(out, std::size_t(n)), "Time is up\r\n")
        << "no rows: the title and one line end";
    t.rowCount = 2;
    std::snprintf(t.rows[0].name, sizeof t.rows[0].name, "Ann");
    std::snprintf(t.rows[0].scoreText, sizeof t.rows[0].scoreText, "120");
    std::snprintf(t.rows[1].name, sizeof t.rows[1].name, "Bob");
    std::snprintf(t.rows[1].scoreText, sizeof t.rows[1].scoreText, "80");
    n = ResultsClipboardText(t, "Time is up", out, sizeof out);
    EXPECT_EQ(std::string(out, std::size_t(n)), "Time is up\r\nAnn\t120\r\nBob\t80\r\n");
}

TEST(ResultsClipboard, UnterminatedRowsAndALongTitleStayInTheBuffer)
{
    ResultTable t;
    // More rows are claimed than the table holds. The writer must stop at eight, as the length
    // further down shows.
    t.rowCount = 99;
    for (ResultRow &row : t.rows) {
        // No zero is left in the field, so its size is the only thing that ends the name.
        std::memset(row.name, 'N', sizeof row.name);
        std::memset(row.scoreText, 'S', sizeof row.scoreText);
    }
    const std::string title(600, 'T');
    char out[64];
    int n = ResultsClipboardText(t, title.c_str(), out, sizeof out);
    // 63 characters and the terminator fill the 64 bytes, so the title is cut even before its own
    // limit of 255.
    EXPECT_EQ(n, 63);
    EXPECT_EQ(out[63], '\0');
    char big[900];
    n = ResultsClipboardText(t, title.c_str(), big, sizeof big);
    // 255 of the title, CR LF, then 8 rows of 19 + 1 + 11 + 2 bytes.
    EXPECT_EQ(n, 255 + 2 + 8 * 33);
    // The first row starts at 257, after the 255 characters of the title and its CR LF. Its name
    // stops at 19 characters, with the tab directly behind.
    EXPECT_EQ(std::string(big + 257, 20), std::string(19, 'N') + "\t");
}

} // namespace
