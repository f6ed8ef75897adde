// The credits on the null display with the generated game data: how the text
// splits into lines (indent, colour, line ends, the text after the last LF),
// which lines are looked up and in which font and colour each is drawn, the
// timing of the end, and the keys that leave.
#include "session/credits.h"
#include "tests/session/screen_fixture.h"

#include <string>
#include <vector>

namespace {

struct ParsedLine {
    std::string text;
    bool indent, colour;
};

struct ParseCase {
    const char *name;
    std::string blob;
    std::vector<ParsedLine> lines;
};

const ParseCase kParseCases[] = {
    { .name = "TabThenHashThenKey",
        .blob = "\t#CredProgram\n",
        .lines = { { "CredProgram", true, true } } },
    { .name = "HashOnly", .blob = "#Colour\n", .lines = { { "Colour", false, true } } },
    { .name = "TabOnly", .blob = "\tIndented\n", .lines = { { "Indented", true, false } } },
    // The colour mark counts only after the indent mark, never before it.
    { .name = "HashThenTab", .blob = "#\tx\n", .lines = { { "\tx", false, true } } },
    { .name = "CrLfAndLf",
        .blob = "one\r\ntwo\nthree\r\n",
        .lines = { { "one", false, false }, { "two", false, false }, { "three", false, false } } },
    // A CR that is not just before the LF stays.
    { .name = "InnerCr", .blob = "a\rb\n", .lines = { { "a\rb", false, false } } },
    { .name = "NoFinalLf", .blob = "shown\nnever shown", .lines = { { "shown", false, false } } },
    // The only byte is the LF: nothing before the blob is looked at.
    { .name = "OneLf", .blob = "\n", .lines = { { "", false, false } } },
    { .name = "EmptyLines",
        .blob = "\n\r\n\n",
        .lines = { { "", false, false }, { "", false, false }, { "", false, false } } },
    { .name = "MarksOnly", .blob = "\t#\n", .lines = { { "", true, true } } },
    // A zero byte cuts its line's text short, not the lines after it.
    { .name = "ZeroByte",
        .blob = std::string("a\0b\nc\n", 6),
        .lines = { { "a", false, false }, { "c", false, false } } },
    { .name = "Empty", .blob = "", .lines = {} },
    { .name = "NoLf", .blob = "just text", .lines = {} },
};

class CreditsParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(CreditsParse, SplitsLinesAtLf)
{
    const ParseCase &c = GetParam();
    // The blob's bytes on the heap at their exact size, so that a read on
    // either side of them is caught by the address sanitizer.
    std::vector<std::uint8_t> bytes(c.blob.begin(), c.blob.end());
    const std::vector<std::uint8_t> before = bytes;
    Credits credits;
    credits.LoadText(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    EXPECT_EQ(bytes, before) << "the source bytes are not edited";
    ASSERT_EQ(credits.LineCount(), int(c.lines.size()));
    for (int i = 0; i < credits.LineCount(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(credits.LineAt(i).text, c.lines[i].text);
        EXPECT_EQ(credits.LineAt(i).indent, c.lines[i].indent);
        EXPECT_EQ(credits.LineAt(i).colour, c.lines[i].colour);
        EXPECT_EQ(credits.LineAt(i).lookedUp, nullptr) << "looked up only at Enter";
    }
}

INSTANTIATE_TEST_SUITE_P(Blobs, CreditsParse, ::testing::ValuesIn(kParseCases),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

class CreditsScreen : public ScreenOnNullDisplay {
protected:
    void Load(const std::string &blob)
    {
        credits.LoadText(reinterpret_cast<const std::uint8_t *>(blob.data()), blob.size());
    }
    // The frame's texts once the first lines have risen into the screen.
    std::vector<RecordingDisplay::Text2D> TextsAfter(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += Step) {
            Frame(credits);
        }
        display.texts.clear();
        Frame(credits);
        return display.texts;
    }
    Credits credits;
};

TEST_F(CreditsScreen, KeysAreLookedUpWholeAndDrawnInTheirFontAndColour)
{
    // The Russian texts: the current font is then the Cyrillic one, so the
    // two fonts differ.
    ASSERT_TRUE(assets.strings->SetLanguage("Russian"));
    assets.SelectFontSet(FontSetCyrillic);
    Font *current = assets.currentFonts[FontHUDMedium];
    Font *latin = assets.fonts[FontSetLatin][FontHUDMedium];
    ASSERT_NE(current, latin);
    Load("\t#CredProgram\n\t#CredNoSuchKey\nTethered\nCre\nPlain\n");
    ASSERT_TRUE(credits.Enter());
    EXPECT_STREQ(credits.LineAt(0).lookedUp, "Programmirovanie");
    EXPECT_EQ(credits.LineAt(1).lookedUp, nullptr);
    EXPECT_EQ(credits.LineAt(2).lookedUp, nullptr);
    EXPECT_EQ(log.Count("Not in StringTable: \"CredNoSuchKey\"\n"), 1);
    // Any line with one of the two prefixes is a key, even ordinary text.
    EXPECT_EQ(log.Count("Not in StringTable: \"Tethered\"\n"), 1);
    EXPECT_EQ(log.Count("Not in StringTable: \"Cre\"\n"), 0) << "three characters are no key";
    EXPECT_EQ(log.Count("Not in StringTable: \"Plain\"\n"), 0);

    // After 6 s the text has risen 180 units: all five lines are on a
    // 480-row screen (s = 0.8), the last at (630 - 180 + 120) x 0.8 = 456.
    const auto texts = TextsAfter(6.0f);
    ASSERT_EQ(texts.size(), 5u);
    const float s = 480.0f / 600.0f;
    const float scroll = credits.Scroll();
    Color overlay = assets.colors[ColorHUDOverlay];
    struct Want {
        const char *text;
        float x;
        const Font *font;
        bool overlay;
    };
    const Want want[] = {
        { "Programmirovanie", 100.0f, current, true },
        { "CredNoSuchKey", 100.0f, latin, true },
        { "Tethered", 40.0f, latin, false },
        { "Cre", 40.0f, latin, false },
        { "Plain", 40.0f, latin, false },
    };
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(texts[i].text, want[i].text);
        EXPECT_FLOAT_EQ(texts[i].x, want[i].x * s);
        EXPECT_NEAR(texts[i].y, (630.0f - scroll + 30.0f * float(i)) * s, 1e-3f);
        EXPECT_EQ(texts[i].font, want[i].font);
        const Color c = texts[i].color;
        if (want[i].overlay) {
            EXPECT_FLOAT_EQ(c.r, overlay.r);
            EXPECT_FLOAT_EQ(c.g, overlay.g);
            EXPECT_FLOAT_EQ(c.b, overlay.b);
            EXPECT_FLOAT_EQ(c.a, 0.7f);
        } else {
            EXPECT_EQ(c.r + c.g + c.b + c.a, 4.0f) << "white";
        }
    }
    // A second Enter looks the keys up again: the miss is logged again.
    credits.Leave();
    ASSERT_TRUE(credits.Enter());
    EXPECT_EQ(log.Count("Not in StringTable: \"CredNoSuchKey\"\n"), 2);
}

TEST_F(CreditsScreen, TenLinesEndThirtyOneSecondsAfterEnter)
{
    std::string blob;
    for (int i = 0; i < 10; i++) {
        blob += "Line " + std::to_string(i) + "\n";
    }
    Load(blob);
    ASSERT_TRUE(credits.Enter());
    // (10 + 1) x 30 + 600 = 930 units at 30 a second.
    const float t = RunUntilNextState(credits, 60.0f);
    EXPECT_EQ(credits.nextState, NextState::FrontEnd);
    EXPECT_NEAR(t, 31.0f, 1.5f * Step);
    EXPECT_GT(credits.Scroll(), 930.0f);
    EXPECT_NEAR(credits.Fade(), 0.5f, 1e-6f) << "the veil stops at half";
}

TEST_F(CreditsScreen, WithoutTheTextTheyEndAfterTwentyOneSeconds)
{
    Load("");
    ASSERT_TRUE(credits.Enter());
    const float t = RunUntilNextState(credits, 60.0f);
    EXPECT_NEAR(t, 21.0f, 1.5f * Step);
}

TEST_F(CreditsScreen, EscapeOrEnterReleasedEndThemAtOnceAPressDoesNot)
{
    Load("a\nb\n");
    struct Case {
        const char *name;
        std::uint8_t scan;
        bool ends;
    };
    const Case cases[]
        = { { "Escape", ScanEscape, true }, { "Enter", ScanEnter, true }, { "A", ScanA, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(credits.Enter());
        Frame(credits);
        backend.Key(c.scan, true);
        Frame(credits);
        EXPECT_EQ(credits.nextState, NextState::Stay);
        backend.Key(c.scan, false);
        Frame(credits);
        EXPECT_EQ(credits.nextState, c.ends ? NextState::FrontEnd : NextState::Stay);
        credits.Leave();
    }
}

TEST_F(CreditsScreen, TheGeneratedTextLoadsAndLooksItsKeysUp)
{
    // The stand-in text has both line ends and text after its last LF.
    BinaryBlob *blob = data.GetBinary("Credits");
    ASSERT_NE(blob, nullptr);
    const std::string bytes(reinterpret_cast<const char *>(blob->Data()), blob->Size());
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\n\t#"), std::string::npos);
    EXPECT_NE(bytes.back(), '\n');
    ASSERT_TRUE(credits.Load(data));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(blob->Data()), blob->Size()), bytes)
        << "the game data's bytes stay as read";
    ASSERT_GT(credits.LineCount(), 5);
    ASSERT_TRUE(credits.Enter());
    int lookedUp = 0;
    for (int i = 0; i < credits.LineCount(); i++) {
        lookedUp += credits.LineAt(i).lookedUp != nullptr;
    }
    EXPECT_GE(lookedUp, 5);
    EXPECT_EQ(log.Count("Not in StringTable:"), 0)
        << "every key of the shipped text is in the table";
    credits.Leave();

    // A key the table lacks is logged once.
    const std::string missing = "\tCredNotInTable\n";
    credits.LoadText(reinterpret_cast<const std::uint8_t *>(missing.data()), missing.size());
    ASSERT_TRUE(credits.Enter());
    EXPECT_EQ(log.Count("Not in StringTable: \"CredNotInTable\"\n"), 1);
}

TEST_F(CreditsScreen, OnlyTheLinesOnTheScreenAreDrawn)
{
    std::string blob;
    for (int i = 0; i < 1000; i++) {
        blob += "Line\n";
    }
    Load(blob);
    ASSERT_TRUE(credits.Enter());
    // 100 s: 3000 units up; on a 600-unit screen at 30 units a line about
    // 20 lines show.
    const auto texts = TextsAfter(100.0f);
    EXPECT_GE(texts.size(), 19u);
    EXPECT_LE(texts.size(), 24u);
    for (const auto &t : texts) {
        EXPECT_LT(t.y, 480.0f);
        EXPECT_GT(t.y, -60.0f);
    }
}

} // namespace
