// The built game data's "Cockpit" model makes the main screen's controls: the
// owner finds each one by its text and kind, and every control has its normal
// and pressed looks.
#include "core/gamedata.h"
#include "display/records.h"
#include "tests/ui/ui_fixture.h"

#include <string>

namespace {

struct MainScreenControl {
    const char *text;
    int kind;
    bool looks; // has "_N" and "N_Alt" groups
};

const MainScreenControl Controls[] = {
    { "Solo", KindRadio, true },
    { "Host", KindRadio, true },
    { "Join", KindRadio, true },
    { "Arcade", KindRadio, true },
    { "King", KindRadio, true },
    { "Demolition", KindRadio, true },
    { "Deathmatch", KindRadio, true },
    { "Player", KindRadio, true },
    { "Controls", KindRadio, true },
    { "Settings", KindRadio, true },
    { "Options", KindRadio, true },
    { "Credits", KindButton, true },
    { "Exit", KindButton, true },
    { "Launch", KindCheckBox, true },
    { "globe", KindLabel, false },
    { "shipstatus", KindLabel, false },
    { "infoscreen", KindLabel, false },
    { "controlbtns", KindLabel, false },
    { "Clock", KindLabel, false },
    { "Screen_Network", KindPlain, false },
    { "Screen_Game", KindPlain, false },
    { "Screen_Player", KindPlain, false },
    { "Screen_Infoscreen", KindPlain, false },
    { "Screen_Globe", KindPlain, false },
    { "Screen_Shipstatus", KindPlain, false },
};

using CockpitContent = UiTest;

TEST_F(CockpitContent, MainScreenControlsComeFromTheModel)
{
    RegisterGraphicsPayloads();
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    Mesh *cockpit = data.Get<Mesh>(NodeType::Model, "Cockpit");
    ASSERT_NE(cockpit, nullptr);
    ModelPanel panel(*cockpit);
    for (const MainScreenControl &c : Controls) {
        SCOPED_TRACE(c.text);
        Widget *w = panel.FindByNameAndType(c.text, c.kind);
        ASSERT_NE(w, nullptr);
        EXPECT_GT(w->width, 0.0f);
        EXPECT_GT(w->height, 0.0f);
        EXPECT_EQ(w->normalGroup != nullptr && w->alternateGroup != nullptr, c.looks);
    }
    // The three radio groups: network, mode and player.
    auto *solo = static_cast<RadioButton *>(panel.FindByNameAndType("Solo", KindRadio));
    auto *arcade = static_cast<RadioButton *>(panel.FindByNameAndType("Arcade", KindRadio));
    EXPECT_EQ(solo->nextRadio->text, std::string("Host"));
    EXPECT_EQ(arcade->previousRadio, nullptr);
    data.Reset();
}

} // namespace
