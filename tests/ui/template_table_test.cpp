// Every dialog template of the program, compiled by the resource compiler
// into the program's resources, builds the panel its owners look controls up
// in: each control's id, kind, place, size and visibility, in template order.
// A missing template leaves an empty panel.
#include "tests/ui/ui_fixture.h"

#include <string>
#include <vector>

namespace {

struct ControlRow {
    int id;
    int kind;
    float x, y, w, h; // widget frame: y up from the panel's bottom
    bool visible;
    const char *text;
};

struct TemplateRow {
    int dialog;
    float width, height;
    const char *title;
    std::vector<ControlRow> controls;
};

// clang-format off
const TemplateRow Catalogue[] = {
    { 104, 76, 90, "Pause",
        {
            { 3, KindButton, 8, 68, 60, 14, true, "PauseExit" },
            { 4, KindButton, 8, 48, 60, 14, true, "PauseSettings" },
            { 8, KindButton, 8, 28, 60, 14, true, "PauseEnd" },
            { 2, KindButton, 8, 8, 60, 14, true, "PauseContinue" },
        } },
    { 120, 168, 74, "",
        {
            { 1086, KindLabel, 6, 58, 50, 10, true, "CockMusic" },
            { 1063, KindSlider, 58, 56, 80, 12, true, "" },
            { 1058, KindLabel, 142, 58, 20, 10, true, "0" },
            { 1087, KindLabel, 6, 40, 50, 10, true, "CockSoundFX" },
            { 1062, KindSlider, 58, 38, 80, 12, true, "" },
            { 1059, KindLabel, 142, 40, 20, 10, true, "0" },
            { 1089, KindLabel, 6, 22, 50, 10, true, "CockBrightness" },
            { 1069, KindSlider, 58, 20, 80, 12, true, "" },
            { 1070, KindLabel, 142, 22, 20, 10, true, "0" },
            { 2, KindButton, 54, 2, 60, 14, true, "PauseContinue" },
        } },
    { 119, 156, 61, "Confirm",
        {
            { 1098, KindLabel, 6, 31, 144, 24, true, "Message" },
            { 1, KindButton, 20, 7, 50, 14, true, "OK" },
            { 2, KindButton, 86, 7, 50, 14, true, "Cancel" },
        } },
    { 134, 207, 115, "",
        {
            { 1087, KindLabel, 6, 101, 195, 10, true, "Title" },
            { 1088, KindTextBox, 6, 87, 195, 12, true, "" },
            { 1077, KindButton, 6, 69, 18, 14, true, "1" },
            { 1078, KindButton, 26, 69, 18, 14, true, "2" },
            { 1080, KindButton, 46, 69, 18, 14, true, "3" },
            { 1079, KindButton, 66, 69, 18, 14, true, "4" },
            { 1082, KindButton, 86, 69, 18, 14, true, "5" },
            { 1085, KindButton, 106, 69, 18, 14, true, "6" },
            { 1084, KindButton, 126, 69, 18, 14, true, "7" },
            { 1083, KindButton, 146, 69, 18, 14, true, "8" },
            { 1081, KindButton, 166, 69, 18, 14, true, "9" },
            { 1076, KindButton, 186, 69, 18, 14, true, "0" },
            { 1048, KindButton, 6, 53, 18, 14, true, "A" },
            { 1049, KindButton, 26, 53, 18, 14, true, "B" },
            { 1050, KindButton, 46, 53, 18, 14, true, "C" },
            { 1051, KindButton, 66, 53, 18, 14, true, "D" },
            { 1052, KindButton, 86, 53, 18, 14, true, "E" },
            { 1053, KindButton, 106, 53, 18, 14, true, "F" },
            { 1054, KindButton, 126, 53, 18, 14, true, "G" },
            { 1055, KindButton, 146, 53, 18, 14, true, "H" },
            { 1056, KindButton, 166, 53, 18, 14, true, "I" },
            { 1057, KindButton, 186, 53, 18, 14, true, "J" },
            { 1058, KindButton, 6, 37, 18, 14, true, "K" },
            { 1059, KindButton, 26, 37, 18, 14, true, "L" },
            { 1060, KindButton, 46, 37, 18, 14, true, "M" },
            { 1061, KindButton, 66, 37, 18, 14, true, "N" },
            { 1062, KindButton, 86, 37, 18, 14, true, "O" },
            { 1063, KindButton, 106, 37, 18, 14, true, "P" },
            { 1064, KindButton, 126, 37, 18, 14, true, "Q" },
            { 1065, KindButton, 146, 37, 18, 14, true, "R" },
            { 1066, KindButton, 166, 37, 18, 14, true, "S" },
            { 1067, KindButton, 186, 37, 18, 14, true, "T" },
            { 1068, KindButton, 6, 21, 18, 14, true, "U" },
            { 1069, KindButton, 26, 21, 18, 14, true, "V" },
            { 1070, KindButton, 46, 21, 18, 14, true, "W" },
            { 1071, KindButton, 66, 21, 18, 14, true, "X" },
            { 1072, KindButton, 86, 21, 18, 14, true, "Y" },
            { 1073, KindButton, 106, 21, 18, 14, true, "Z" },
            { 1086, KindButton, 126, 21, 18, 14, true, "." },
            { 1074, KindButton, 146, 21, 18, 14, true, "SP" },
            { 1075, KindButton, 166, 21, 18, 14, true, "BK" },
            { 1, KindButton, 40, 3, 50, 14, true, "OK" },
            { 2, KindButton, 116, 3, 50, 14, true, "Cancel" },
        } },
    { 125, 208, 181, "Controller Config",
        {
            { 1109, KindLabel, 6, 164, 46, 10, true, "CtrlWNext" },
            { 1120, KindTextBox, 54, 163, 50, 12, true, "" },
            { 1108, KindLabel, 108, 164, 46, 10, true, "CtrlWFire" },
            { 1121, KindTextBox, 156, 163, 50, 12, true, "" },
            { 1110, KindLabel, 6, 149, 46, 10, true, "CtrlForward" },
            { 1122, KindTextBox, 54, 148, 50, 12, true, "" },
            { 1111, KindLabel, 108, 149, 46, 10, true, "CtrlReverse" },
            { 1123, KindTextBox, 156, 148, 50, 12, true, "" },
            { 1112, KindLabel, 6, 134, 46, 10, true, "CtrlLeft" },
            { 1124, KindTextBox, 54, 133, 50, 12, true, "" },
            { 1113, KindLabel, 108, 134, 46, 10, true, "CtrlRight" },
            { 1125, KindTextBox, 156, 133, 50, 12, true, "" },
            { 1114, KindLabel, 6, 119, 46, 10, true, "CtrlBrake" },
            { 1126, KindTextBox, 54, 118, 50, 12, true, "" },
            { 1115, KindLabel, 108, 119, 46, 10, true, "CtrlDockL" },
            { 1127, KindTextBox, 156, 118, 50, 12, true, "" },
            { 1116, KindLabel, 6, 104, 46, 10, true, "CtrlSelect" },
            { 1128, KindTextBox, 54, 103, 50, 12, true, "" },
            { 1117, KindLabel, 108, 104, 46, 10, true, "CtrlDockR" },
            { 1129, KindTextBox, 156, 103, 50, 12, true, "" },
            { 1118, KindLabel, 6, 89, 46, 10, true, "CtrlRemove" },
            { 1130, KindTextBox, 54, 88, 50, 12, true, "" },
            { 1119, KindLabel, 108, 89, 46, 10, true, "CtrlHyper" },
            { 1131, KindTextBox, 156, 88, 50, 12, true, "" },
            { 1132, KindLabel, 6, 74, 46, 10, true, "CtrlCamera" },
            { 1133, KindTextBox, 54, 73, 50, 12, true, "" },
            { 1134, KindLabel, 108, 74, 46, 10, true, "CtrlHUD" },
            { 1135, KindTextBox, 156, 73, 50, 12, true, "" },
            { 1139, KindLabel, 6, 57, 196, 10, true, "CtrlWheel" },
            { 1136, KindRadio, 6, 41, 64, 12, true, "CtrlNoFunc" },
            { 1137, KindRadio, 72, 41, 64, 12, true, "CtrlSteerFunc" },
            { 1138, KindRadio, 138, 41, 64, 12, true, "CtrlDockFunc" },
            { 1107, KindButton, 6, 7, 60, 14, true, "CtrlDefault" },
            { 1, KindButton, 74, 7, 60, 14, true, "OK" },
            { 2, KindButton, 142, 7, 60, 14, true, "Cancel" },
        } },
    { 139, 164, 112, "",
        {
            { 1055, KindLabel, 4, 98, 90, 10, true, "Title" },
            { 1056, KindLabel, 4, 82, 90, 10, true, "Line1" },
            { 1057, KindLabel, 4, 70, 90, 10, true, "Line2" },
            { 1058, KindLabel, 4, 58, 90, 10, true, "Line3" },
            { 1059, KindLabel, 100, 98, 60, 10, true, "0" },
            { 1060, KindLabel, 100, 86, 60, 10, true, "0" },
        } },
    { 115, 164, 112, "",
        {
            { 1092, KindLabel, 6, 96, 60, 10, true, "CockPort" },
            { 1121, KindTextBox, 70, 96, 40, 12, true, "" },
            { 1091, KindLabel, 6, 80, 60, 10, true, "CockNPlayers" },
            { 1065, KindSlider, 70, 80, 60, 12, true, "" },
            { 1066, KindLabel, 134, 80, 20, 10, true, "4" },
            { 1067, KindButton, 6, 58, 80, 14, true, "CockOpenGame" },
            { 1068, KindButton, 6, 58, 80, 14, true, "CockCloseGame" },
            { 1051, KindLabel, 6, 42, 150, 10, true, "Status" },
            { 1089, KindLabel, 6, 26, 60, 10, false, "Name" },
            { 1090, KindTextBox, 70, 26, 80, 12, false, "" },
        } },
    { 124, 164, 112, "",
        {
            { 1105, KindLabel, 6, 96, 60, 10, true, "CockAddress" },
            { 1013, KindTextBox, 6, 82, 150, 12, true, "" },
            { 1033, KindButton, 6, 62, 80, 14, true, "CockJoinGame" },
            { 1034, KindButton, 6, 62, 80, 14, true, "CockLeaveGame" },
            { 1051, KindLabel, 6, 46, 150, 10, true, "Status" },
        } },
    { 111, 176, 132, "",
        {
            { 1052, KindLabel, 6, 118, 164, 10, true, "CockHighscores" },
            { 65535, KindLabel, 6, 104, 16, 10, true, "1>" },
            { 1054, KindLabel, 24, 104, 90, 10, true, "Name" },
            { 1076, KindLabel, 116, 104, 54, 10, true, "0" },
            { 65535, KindLabel, 6, 92, 16, 10, true, "2>" },
            { 1077, KindLabel, 24, 92, 90, 10, true, "Name" },
            { 1078, KindLabel, 116, 92, 54, 10, true, "0" },
            { 65535, KindLabel, 6, 80, 16, 10, true, "3>" },
            { 1079, KindLabel, 24, 80, 90, 10, true, "Name" },
            { 1080, KindLabel, 116, 80, 54, 10, true, "0" },
            { 65535, KindLabel, 6, 68, 16, 10, true, "4>" },
            { 1081, KindLabel, 24, 68, 90, 10, true, "Name" },
            { 1082, KindLabel, 116, 68, 54, 10, true, "0" },
            { 65535, KindLabel, 6, 56, 16, 10, true, "5>" },
            { 1083, KindLabel, 24, 56, 90, 10, true, "Name" },
            { 1084, KindLabel, 116, 56, 54, 10, true, "0" },
            { 65535, KindLabel, 6, 44, 16, 10, true, "6>" },
            { 1085, KindLabel, 24, 44, 90, 10, true, "Name" },
            { 1086, KindLabel, 116, 44, 54, 10, true, "0" },
            { 65535, KindLabel, 6, 32, 16, 10, true, "7>" },
            { 1087, KindLabel, 24, 32, 90, 10, true, "Name" },
            { 1088, KindLabel, 116, 32, 54, 10, true, "0" },
            { 65535, KindLabel, 6, 20, 16, 10, true, "8>" },
            { 1089, KindLabel, 24, 20, 90, 10, true, "Name" },
            { 1090, KindLabel, 116, 20, 54, 10, true, "0" },
            { 1064, KindButton, 58, 4, 60, 14, true, "CockReset" },
        } },
    { 113, 176, 132, "",
        {
            { 1078, KindLabel, 6, 113, 60, 10, true, "CockLives" },
            { 1070, KindSlider, 70, 112, 76, 12, true, "" },
            { 1071, KindLabel, 150, 113, 20, 10, true, "0" },
            { 1079, KindLabel, 6, 91, 60, 10, true, "CockOpponents" },
            { 1072, KindSlider, 70, 90, 76, 12, true, "" },
            { 1059, KindLabel, 150, 91, 20, 10, true, "0" },
            { 1082, KindLabel, 6, 69, 60, 10, true, "CockTimelimit" },
            { 1075, KindSlider, 70, 68, 76, 12, true, "" },
            { 1062, KindLabel, 150, 69, 20, 10, true, "0" },
            { 1056, KindLabel, 6, 47, 60, 10, true, "CockLevel" },
            { 1057, KindSlider, 70, 46, 76, 12, true, "" },
            { 1058, KindLabel, 150, 47, 20, 10, true, "0" },
        } },
    { 114, 176, 132, "",
        {
            { 1078, KindLabel, 6, 113, 60, 10, true, "CockLives" },
            { 1070, KindSlider, 70, 112, 76, 12, true, "" },
            { 1071, KindLabel, 150, 113, 20, 10, true, "0" },
            { 1079, KindLabel, 6, 91, 60, 10, true, "CockOpponents" },
            { 1072, KindSlider, 70, 90, 76, 12, true, "" },
            { 1059, KindLabel, 150, 91, 20, 10, true, "0" },
            { 1082, KindLabel, 6, 69, 60, 10, true, "CockTimelimit" },
            { 1075, KindSlider, 70, 68, 76, 12, true, "" },
            { 1062, KindLabel, 150, 69, 20, 10, true, "0" },
            { 1056, KindLabel, 6, 47, 60, 10, true, "CockLevel" },
            { 1057, KindSlider, 70, 46, 76, 12, true, "" },
            { 1058, KindLabel, 150, 47, 20, 10, true, "0" },
        } },
    { 117, 176, 132, "",
        {
            { 1078, KindLabel, 6, 113, 60, 10, true, "CockLives" },
            { 1070, KindSlider, 70, 112, 76, 12, true, "" },
            { 1071, KindLabel, 150, 113, 20, 10, true, "0" },
            { 1079, KindLabel, 6, 91, 60, 10, true, "CockOpponents" },
            { 1072, KindSlider, 70, 90, 76, 12, true, "" },
            { 1059, KindLabel, 150, 91, 20, 10, true, "0" },
            { 1082, KindLabel, 6, 69, 60, 10, true, "CockTimelimit" },
            { 1075, KindSlider, 70, 68, 76, 12, true, "" },
            { 1062, KindLabel, 150, 69, 20, 10, true, "0" },
            { 1056, KindLabel, 6, 47, 60, 10, true, "CockLevel" },
            { 1057, KindSlider, 70, 46, 76, 12, true, "" },
            { 1058, KindLabel, 150, 47, 20, 10, true, "0" },
        } },
    { 110, 172, 124, "",
        {
            { 1054, KindList, 6, 62, 148, 56, true, "" },
            { 1044, KindScrollBar, 154, 62, 12, 56, true, "" },
            { 1092, KindCheckBox, 6, 46, 80, 12, true, "Spectator" },
            { 1069, KindButton, 6, 28, 60, 14, true, "CockDelete" },
            { 1014, KindButton, 70, 28, 60, 14, true, "CockCreate" },
            { 1091, KindTextBox, 6, 12, 100, 12, true, "" },
        } },
    { 112, 172, 124, "",
        {
            { 1100, KindPlain, 12, 84, 148, 36, true, "" },
            { 1046, KindRadio, 6, 66, 80, 12, true, "CockKeyboard" },
            { 1047, KindRadio, 6, 52, 80, 12, false, "CockJoystick" },
            { 1048, KindRadio, 6, 38, 80, 12, false, "CockController" },
            { 1106, KindButton, 100, 64, 60, 14, true, "Configure" },
            { 1107, KindButton, 100, 50, 60, 14, false, "Configure" },
            { 1108, KindButton, 100, 36, 60, 14, false, "Configure" },
            { 1051, KindCheckBox, 6, 18, 100, 12, true, "CockForce" },
        } },
    { 121, 172, 124, "",
        {
            { 1086, KindLabel, 6, 108, 50, 10, true, "CockMusic" },
            { 1063, KindSlider, 58, 106, 80, 12, true, "" },
            { 1058, KindLabel, 142, 108, 20, 10, true, "0" },
            { 1087, KindLabel, 6, 90, 50, 10, true, "CockSoundFX" },
            { 1062, KindSlider, 58, 88, 80, 12, true, "" },
            { 1059, KindLabel, 142, 90, 20, 10, true, "0" },
            { 1089, KindLabel, 6, 72, 50, 10, true, "CockBrightness" },
            { 1069, KindSlider, 58, 70, 80, 12, true, "" },
            { 1070, KindLabel, 142, 72, 20, 10, true, "0" },
            { 1064, KindCheckBox, 6, 50, 80, 12, true, "EnableLaunch" },
            { 1067, KindCheckBox, 88, 50, 80, 12, true, "EnableAttract" },
            { 1068, KindCheckBox, 6, 34, 80, 12, true, "FutureEra" },
            { 1104, KindCheckBox, 88, 34, 80, 12, true, "AutoZoom" },
        } },
    { 122, 172, 124, "",
        {
            { 1088, KindLabel, 6, 110, 160, 10, true, "CockDisplay" },
            { 1060, KindRadio, 6, 96, 80, 12, true, "640 * 480" },
            { 1061, KindRadio, 88, 96, 80, 12, true, "800 * 600" },
            { 1066, KindRadio, 6, 82, 80, 12, true, "1024 * 768" },
            { 1065, KindRadio, 88, 82, 80, 12, true, "1280 * 720" },
            { 1068, KindRadio, 6, 68, 80, 12, true, "1280 * 1024" },
            { 1067, KindRadio, 88, 68, 80, 12, true, "1600 * 1200" },
            { 1101, KindLabel, 6, 52, 60, 10, true, "CockDetail" },
            { 1102, KindSlider, 70, 52, 70, 12, true, "" },
            { 1103, KindLabel, 144, 52, 20, 10, true, "0" },
            { 1099, KindButton, 56, 10, 60, 14, false, "Apply" },
        } },
    { 118, 152, 186, "Summary",
        {
            { 1055, KindLabel, 6, 172, 140, 10, true, "Game Over" },
            { 1056, KindLabel, 6, 160, 140, 10, true, "Reason" },
            { 1057, KindLabel, 6, 148, 140, 10, true, "New High Score!" },
            { 1054, KindTextBox, 6, 128, 90, 14, true, "" },
            { 1076, KindTextBox, 100, 128, 46, 14, true, "" },
            { 1077, KindTextBox, 6, 111, 90, 14, true, "" },
            { 1078, KindTextBox, 100, 111, 46, 14, true, "" },
            { 1079, KindTextBox, 6, 94, 90, 14, true, "" },
            { 1080, KindTextBox, 100, 94, 46, 14, true, "" },
            { 1081, KindTextBox, 6, 77, 90, 14, true, "" },
            { 1082, KindTextBox, 100, 77, 46, 14, true, "" },
            { 1083, KindTextBox, 6, 60, 90, 14, true, "" },
            { 1084, KindTextBox, 100, 60, 46, 14, true, "" },
            { 1085, KindTextBox, 6, 43, 90, 14, true, "" },
            { 1086, KindTextBox, 100, 43, 46, 14, true, "" },
            { 1087, KindTextBox, 6, 26, 90, 14, true, "" },
            { 1088, KindTextBox, 100, 26, 46, 14, true, "" },
            { 1089, KindTextBox, 6, 9, 90, 14, true, "" },
            { 1090, KindTextBox, 100, 9, 46, 14, true, "" },
        } },
};
// clang-format on

using TemplateTable = UiTest;

TEST_F(TemplateTable, EveryTemplateBuildsItsControls)
{
    for (const TemplateRow &t : Catalogue) {
        SCOPED_TRACE("dialog " + std::to_string(t.dialog));
        DialogPanel panel(t.dialog);
        EXPECT_EQ(panel.kind, KindPanel);
        EXPECT_EQ(panel.width, t.width);
        EXPECT_EQ(panel.height, t.height);
        EXPECT_STREQ(panel.text, t.title);
        const Widget *w = panel.firstChild;
        for (const ControlRow &c : t.controls) {
            SCOPED_TRACE("control " + std::to_string(c.id));
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->id, c.id);
            EXPECT_EQ(w->kind, c.kind);
            Vec3 at;
            w->placement.GetTranslation(at);
            EXPECT_EQ(at.x, c.x);
            EXPECT_EQ(at.y, c.y);
            EXPECT_EQ(w->width, c.w);
            EXPECT_EQ(w->height, c.h);
            EXPECT_EQ(w->visible != 0, c.visible);
            bool hasText = c.kind == KindLabel || c.kind == KindButton || c.kind == KindCheckBox
                || c.kind == KindRadio;
            EXPECT_STREQ(w->text, hasText ? c.text : "");
            w = w->nextSibling;
        }
        EXPECT_EQ(w, nullptr) << "more controls than the catalogue lists";
    }
}

TEST_F(TemplateTable, RadioGroupsStartAtTheirGroupItem)
{
    DialogPanel display122(122);
    auto *first = static_cast<RadioButton *>(display122.FindChild(1060));
    ASSERT_NE(first, nullptr);
    int members = 0;
    for (RadioButton *r = first; r; r = r->nextRadio) {
        members++;
    }
    EXPECT_EQ(members, 6);
    EXPECT_EQ(first->previousRadio, nullptr);

    // The controller dialog's radios after the check-box-free rows: one group.
    DialogPanel controller(125);
    auto *none = static_cast<RadioButton *>(controller.FindChild(1136));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->previousRadio, nullptr);
    ASSERT_NE(none->nextRadio, nullptr);
    EXPECT_EQ(none->nextRadio->id, 1137);
}

TEST_F(TemplateTable, EditAndLabelStylesReachTheWidgets)
{
    DialogPanel controller(125);
    auto *box = static_cast<TextBox *>(controller.FindChildOfType(1120, KindTextBox));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->readOnly);
    EXPECT_EQ(box->alignment, AlignCentre);
    DialogPanel summary(118);
    auto *score = static_cast<TextBox *>(summary.FindChild(1076));
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->alignment, AlignRight);
    DialogPanel solo(139);
    EXPECT_EQ(static_cast<Label *>(solo.FindChild(1059))->alignment, AlignRight);
    // The scroll bar is vertical (SBS_VERT), the trackbars horizontal.
    DialogPanel player(110);
    EXPECT_TRUE(static_cast<Slider *>(player.FindChild(1044))->vertical);
    DialogPanel settings(120);
    EXPECT_FALSE(static_cast<Slider *>(settings.FindChild(1063))->vertical);
}

TEST_F(TemplateTable, MissingTemplateLeavesAnEmptyPanel)
{
    DialogPanel panel(4242);
    EXPECT_EQ(panel.firstChild, nullptr);
    EXPECT_EQ(panel.width, 64.0f);
    EXPECT_EQ(panel.height, 64.0f);
    EXPECT_EQ(panel.FindChild(1), nullptr);
    EXPECT_TRUE(log.Has("Missing dialog template 4242"));
}

} // namespace
