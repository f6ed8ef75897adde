// The message list: wrapping at the line width, the oldest line falling off,
// the flash and fading over a line's age, and one beep per message type.
#include "sound/sample.h"
#include "tests/world/assets/asset_fixture.h"
#include "ui/message_list.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Feeds messages and time steps to a MessageList and reads back its lines, where index 0 is the
// top one. A sized list reports its full line count even when it holds nothing, so Texts strips
// the empty lines at the end and leaves those in use. Most tests pass MessageSilent; the beep test
// instead hangs a recording sound system and an asset registry on the program's globals and must
// take them off again.
std::vector<std::string> Texts(const MessageList &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.LineCount(); i++) {
        out.push_back(list.LineAt(i).text);
    }
    while (!out.empty() && out.back().empty()) {
        out.pop_back();
    }
    return out;
}

// Gives n characters without a blank, repeating after 26, so that wrapping finds no word end
// unless a test puts one in.
std::string Letters(int n, char first = 'a')
{
    std::string s;
    for (int i = 0; i < n; i++) {
        s += char(first + i % 26);
    }
    return s;
}

// One text and the lines it must become. A continuation line starts with a blank, which counts
// towards the width.
struct WrapCase {
    const char *name;
    int width;
    std::string text;
    std::vector<std::string> lines; // newest first
};

// Thirty letters, a blank and twelve more letters. At width 32 the break falls on the blank, which
// is dropped, and the second line is the indent plus those twelve.
std::string BlankAt30()
{
    std::string s = Letters(43);
    s[30] = ' ';
    return s;
}

// With words at width 12, the cut falls inside "three", so the line ends at the blank before it.
// The next line has 11 places after its indent and takes "three four". At width 2 the indent
// leaves one place, so each further line still uses up a letter.
const WrapCase WrapCases[] = {
    { "fits", 39, "Docked", { "Docked" } },
    { "exactly the width", 10, Letters(10), { Letters(10) } },
    { "60 without blanks at 39", 39, Letters(60), { Letters(39), " " + Letters(60).substr(39) } },
    { "blank at index 30 of 43 at 32", 32, BlankAt30(),
        { BlankAt30().substr(0, 30), " " + BlankAt30().substr(31) } },
    { "blank too far back is not used", 20, "ab " + Letters(30, 'c'),
        { ("ab " + Letters(30, 'c')).substr(0, 20), " " + ("ab " + Letters(30, 'c')).substr(20) } },
    { "words over three lines", 12, "one two three four five six",
        { "one two", " three four", " five six" } },
    { "width 2 still moves on", 2, "abcd", { "ab", " c", " d" } },
};

class Wrapping : public ::testing::TestWithParam<WrapCase> { };

TEST_P(Wrapping, SplitsIntoLinesWithTheFirstOnTop)
{
    const WrapCase &c = GetParam();
    MessageList list;
    list.Resize(8, c.width, true);
    list.Add(c.text.c_str(), MessageSilent);
    EXPECT_EQ(Texts(list), c.lines);
    // The output has just been compared with these lines, so this holds the table itself to the
    // width, indents included.
    for (const std::string &line : c.lines) {
        EXPECT_LE(int(line.size()), c.width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MessageList, Wrapping, ::testing::ValuesIn(WrapCases), [](const auto &info) {
        // GoogleTest does not accept blanks in a test name, so they become underscores; two cases
        // must not end up with the same name.
        std::string n = info.param.name;
        for (char &ch : n) {
            // The cast matters because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return n;
    });

TEST(MessageList, SizesOfTheFrontEndAndTheCraft)
{
    MessageList front, craft;
    front.Resize(MessageList::FrontEndLines, MessageList::FrontEndWidth, false);
    craft.Resize(MessageList::CraftLines, MessageList::CraftWidth, true);
    EXPECT_EQ(front.LineCount(), 9);
    EXPECT_EQ(front.LineWidth(), 32);
    EXPECT_FALSE(front.Fading());
    EXPECT_EQ(craft.LineCount(), 8);
    EXPECT_EQ(craft.LineWidth(), 39);
    EXPECT_TRUE(craft.Fading());
    // A list that was never resized has no lines, and adding to it must drop the text.
    MessageList none;
    none.Add("nowhere to go", MessageSilent);
    EXPECT_EQ(none.LineCount(), 0);
}

TEST(MessageList, TheOldestLineFallsOffTheEnd)
{
    MessageList list;
    list.Resize(8, 39, true);
    for (int i = 1; i <= 9; i++) {
        list.Add(("message " + std::to_string(i)).c_str(), MessageSilent);
    }
    std::vector<std::string> lines = Texts(list);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.front(), "message 9");
    EXPECT_EQ(lines.back(), "message 2");
    // A chat line thousands long fills the list with its first parts only.
    std::string chat = Letters(4000);
    list.Add(chat.c_str(), MessageSilent);
    lines = Texts(list);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], chat.substr(0, 39));
    EXPECT_EQ(lines[7], " " + chat.substr(39 + 38 * 6, 38));
}

TEST(MessageList, PrefixAndTextAndTheirColours)
{
    MessageList list;
    list.Resize(8, 39, true);
    list.AddPrefixed("Ann: ", nullptr, MessageSilent);
    EXPECT_EQ(Texts(list), std::vector<std::string> { "Ann: " });
    // With neither prefix nor text no line is added, so the count stays at one.
    list.AddPrefixed(nullptr, nullptr, MessageSilent);
    EXPECT_EQ(Texts(list).size(), 1u);
    list.AddPrefixedColored("Bob: ", "hi", { 0.2f, 0.4f, 0.6f, 1.0f }, MessageSilent);
    EXPECT_EQ(list.LineAt(0).text, "Bob: hi");
    EXPECT_FLOAT_EQ(list.LineAt(0).color.b, 0.6f);
    // The colour was passed with alpha 1, yet the line rests at the list's own 0.75.
    EXPECT_FLOAT_EQ(list.LineAt(0).color.a, 0.75f);
    EXPECT_FLOAT_EQ(list.LineAt(1).color.g, 0.5f); // the prefixed default, dark green
    // Text from a peer shows no control characters.
    list.AddPrefixed("Eve\x1b[2J: ", "a\nb\tc\x7f", MessageSilent);
    // Each control character becomes visible characters, so the text grows, here to 23, which
    // still fits one line of 39.
    EXPECT_EQ(list.LineAt(0).text, "Eve\\x1b[2J: a\\nb\\tc\\x7f");
    list.Clear();
    EXPECT_TRUE(Texts(list).empty());
}

// The alpha of line 0 at each age, stepped in 10 ms frames.
TEST(MessageList, FlashesStaysThenFadesAndGoes)
{
    MessageList list;
    list.Resize(8, 39, true);
    list.Add("Pod docked", MessageSilent);
    EXPECT_FLOAT_EQ(list.LineAt(0).color.a, 0.75f);
    struct Point {
        // Past age 10 the expected alpha is 0.75 * sqrt((13 - age) / 3): at 11.5 half of the fade
        // is left, at 12.9 a thirtieth.
        float age, alpha;
    };
    // Flash: on 0..0.25, off to 0.40, on to 0.65, off to 0.80, on to 1.05.
    const Point points[] = { { 0.1f, 1.0f }, { 0.3f, 0.75f }, { 0.5f, 1.0f }, { 0.7f, 0.75f },
        { 0.9f, 1.0f }, { 1.2f, 0.75f }, { 9.9f, 0.75f }, { 11.5f, 0.75f * std::sqrt(0.5f) },
        { 12.9f, 0.75f * std::sqrt(0.1f / 3.0f) } };
    float age = 0.0f;
    // The age carries over from point to point, so the points must be in rising order.
    for (const Point &p : points) {
        SCOPED_TRACE(p.age);
        // Stopping half a frame early keeps rounding in the summed age from adding one frame too
        // many.
        while (age < p.age - 0.005f) {
            list.Advance(0.01f);
            age += 0.01f;
        }
        EXPECT_NEAR(list.LineAt(0).color.a, p.alpha, 0.02f);
    }
    while (age < 13.1f) {
        list.Advance(0.01f);
        age += 0.01f;
    }
    EXPECT_TRUE(list.LineAt(0).text.empty());

    // The front end's list keeps its lines for ever at 0.75.
    MessageList front;
    front.Resize(9, 32, false);
    front.Add("Ann joined", MessageSilent);
    // 2000 steps make 20 s, well beyond the 13 s after which a fading line is gone.
    for (int i = 0; i < 2000; i++) {
        front.Advance(0.01f);
    }
    EXPECT_EQ(front.LineAt(0).text, "Ann joined");
    EXPECT_FLOAT_EQ(front.LineAt(0).color.a, 0.75f);
}

TEST(MessageList, OneBeepPerType)
{
    MathTables::Build();
    PlayRecorder sound;
    TheSoundSystem = &sound;
    AssetRegistry assets;
    TheAssets = &assets;
    Sample info, alert, success;
    assets.interfaceSounds[SoundUIInfo] = &info;
    assets.interfaceSounds[SoundUIAlert] = &alert;
    assets.interfaceSounds[SoundUISuccess] = &success;
    struct BeepCase {
        int type;
        const Sample *sample; // null: silent
    };
    // Types outside 1 to 3, the negative one included, must play nothing.
    const BeepCase cases[] = { { 0, nullptr }, { 1, &info }, { 2, &alert }, { 3, &success },
        { 4, nullptr }, { -1, nullptr } };
    MessageList list;
    list.Resize(8, 39, true);
    for (const BeepCase &c : cases) {
        SCOPED_TRACE(c.type);
        sound.played.clear();
        // These 56 characters take two lines at width 39, and the recorder must still hold exactly
        // one sample: the beep belongs to the message, not to the line.
        list.Add("a message long enough to wrap over two lines of the list", c.type);
        if (c.sample) {
            EXPECT_EQ(sound.played, std::vector<const Sample *> { c.sample });
        } else {
            EXPECT_TRUE(sound.played.empty());
        }
    }
    // The text takes the heads-up display's ink; a missing sound is silent.
    EXPECT_FLOAT_EQ(list.LineAt(0).color.r, assets.colors[ColorHUDOverlay].r);
    assets.interfaceSounds[SoundUIAlert] = nullptr;
    sound.played.clear();
    list.Add("quiet", MessageAlert);
    EXPECT_TRUE(sound.played.empty());
    // Both globals point at locals of this test and must be cleared before those go out of scope.
    TheAssets = nullptr;
    TheSoundSystem = nullptr;
}

} // namespace
