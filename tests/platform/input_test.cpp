// The device layer's own pieces: axis shaping, XKB layout names to
// language identifiers, and the keyboard defaults file.
#include "platform/input/input.h"

#include <gtest/gtest.h>

namespace {

namespace input = platform::input;

struct ShapeCase {
    const char *name;
    int raw;
    std::int32_t expected;
};
// Dead zone 1000 and saturation 7000 of 10000, range -100..100: up to 10 %
// of the travel is the centre, from 70 % on the end, linear between with
// rounding to the nearest step.
const ShapeCase ShapeCases[] = {
    { "Centre", 0, 0 },
    { "InsideDeadZone", 3276, 0 },
    { "Sixteen", 5243, 10 }, // (0.16 - 0.1) / 0.6 = 10 %
    { "Forty", 13107, 50 },
    { "MinusForty", -13107, -50 },
    { "Seventy", 22937, 100 },
    { "FullForward", 32767, 100 },
    { "FullBack", -32768, -100 },
};

class Shape : public ::testing::TestWithParam<ShapeCase> { };

TEST_P(Shape, DeadZoneSaturationRange)
{
    EXPECT_EQ(input::ShapeAxis(GetParam().raw, 1000, 7000, -100, 100), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(InputShape, Shape, ::testing::ValuesIn(ShapeCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InputShapeAxis, OtherRanges)
{
    // Without shaping the full raw range maps onto itself.
    EXPECT_EQ(input::ShapeAxis(12345, 0, 10000, -32768, 32767), 12345);
    EXPECT_EQ(input::ShapeAxis(0, 0, 10000, -32768, 32767), 0);
    // An off-centre range: 0..1000 rests at 500.
    EXPECT_EQ(input::ShapeAxis(0, 1000, 7000, 0, 1000), 500);
    EXPECT_EQ(input::ShapeAxis(32767, 1000, 7000, 0, 1000), 1000);
    // A dead zone at or above the saturation switches at the dead zone.
    EXPECT_EQ(input::ShapeAxis(16000, 5000, 5000, -100, 100), 0);
    EXPECT_EQ(input::ShapeAxis(17000, 5000, 5000, -100, 100), 100);
}

struct XkbCase {
    const char *name;
    const char *layouts, *variants;
    int group;
    std::uint16_t language;
};
// Language identifiers: primary language in the low 10 bits, sublanguage
// above (0x0407 German, 0x0C1A Serbian in Cyrillic, 0x081A in Latin).
const XkbCase XkbCases[] = {
    { "Us", "us", "", 0, 0x0409 },
    { "German", "de", "", 0, 0x0407 },
    { "GermanNoDeadKeys", "de", "nodeadkeys", 0, 0x0407 },
    { "Austrian", "at", "", 0, 0x0C07 },
    { "French", "fr", "", 0, 0x040C },
    { "FrenchSwiss", "ch", "fr", 0, 0x100C },
    { "GermanSwiss", "ch", "", 0, 0x0807 },
    { "Canadian", "ca", "", 0, 0x0C0C },
    { "CanadianEnglish", "ca", "eng", 0, 0x1009 },
    { "Serbian", "rs", "", 0, 0x0C1A },
    { "SerbianLatin", "rs", "latinyz", 0, 0x081A },
    { "Greek", "gr", "", 0, 0x0408 },
    { "SecondGroupRussian", "us,ru", ",", 1, 0x0419 },
    { "FirstGroupOfTwo", "us,ru", "", 0, 0x0409 },
    { "GroupPastTheList", "de", "", 3, 0x0407 },
    { "AzeriCyrillic", "az", "cyrillic", 0, 0x082C },
    { "UzbekLatin", "uz", "latin", 0, 0x0443 },
    { "Unknown", "jp", "", 0, 0x0409 },
    { "Empty", "", "", 0, 0x0409 },
};

class Xkb : public ::testing::TestWithParam<XkbCase> { };

TEST_P(Xkb, LanguageOfTheActiveGroup)
{
    const XkbCase &c = GetParam();
    std::string layout, variant;
    input::PickXkbGroup(c.layouts, c.variants, c.group, layout, variant);
    EXPECT_EQ(input::LanguageForXkbLayout(layout, variant), c.language);
}

INSTANTIATE_TEST_SUITE_P(InputXkb, Xkb, ::testing::ValuesIn(XkbCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InputKeyboardDefaults, FirstLayoutAndVariant)
{
    std::string layout, variant;
    EXPECT_TRUE(input::ParseKeyboardDefaults("# comment\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"de,us\"\n"
                                             "XKBVARIANT=\"nodeadkeys,\"\nXKBOPTIONS=\"\"\n",
        layout, variant));
    EXPECT_EQ(layout, "de");
    EXPECT_EQ(variant, "nodeadkeys");
    EXPECT_TRUE(input::ParseKeyboardDefaults("  XKBLAYOUT='fr'\r\n", layout, variant));
    EXPECT_EQ(layout, "fr");
    EXPECT_EQ(variant, "");
    EXPECT_FALSE(input::ParseKeyboardDefaults("XKBMODEL=pc105\n", layout, variant));
    EXPECT_FALSE(input::ParseKeyboardDefaults("XKBLAYOUT=\"\"\n", layout, variant));
    EXPECT_FALSE(input::ParseKeyboardDefaults(std::string("\0\0\0", 3), layout, variant));
}

} // namespace
