// Every dialog template of the program, compiled by the resource compiler
// into the program's resources, builds the panel its owners look controls up
// in: every template declared in resources/dialogs.rc is there and builds a
// well-formed panel, and a few representative ones build exactly their
// controls (id, kind, place, size, visibility, text, in template order). A
// missing template leaves an empty panel.
#include "tests/ui/ui_fixture.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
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

// A few templates in full, between them every kind of control, a hidden
// control and a title: each control's id, kind, place, size, visibility and
// text, in template order.
// clang-format off
const TemplateRow Representative[] = {
    { 104, 76, 90, "Pause",
        {
            { 3, KindButton, 8, 68, 60, 14, true, "PauseExit" },
            { 4, KindButton, 8, 48, 60, 14, true, "PauseSettings" },
            { 8, KindButton, 8, 28, 60, 14, true, "PauseEnd" },
            { 2, KindButton, 8, 8, 60, 14, true, "PauseContinue" },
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

// The id the resource compiler's convention gives static text that no owner
// looks up (-1 in 16 bits); the high-score page's rank captions carry it.
constexpr int StaticId = 0xFFFF;

// The ids of every dialog template in the program's resources.
std::vector<int> EveryTemplate()
{
    std::vector<int> ids;
    for (int id = 1; id <= 0xFFFF; id++) {
        if (platform::resources::FindDialog(platform::resources::Program(), std::uint16_t(id))) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The ids of the templates resources/dialogs.rc declares ("<id> DIALOG ...").
std::vector<int> DeclaredTemplates()
{
    std::vector<int> ids;
    std::ifstream rc(std::string(TETHERIX_SOURCE_DIR) + "/resources/dialogs.rc");
    std::string line;
    while (std::getline(rc, line)) {
        std::istringstream words(line);
        int id = 0;
        std::string keyword;
        if (words >> id >> keyword && keyword == "DIALOG") {
            ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

using TemplateTable = UiTest;

TEST_F(TemplateTable, EveryDeclaredTemplateIsInTheProgram)
{
    const std::vector<int> declared = DeclaredTemplates();
    ASSERT_FALSE(declared.empty()) << "no templates read from resources/dialogs.rc";
    EXPECT_EQ(EveryTemplate(), declared);
}

// What holds for every template: it builds a panel with controls, each
// control lies inside the panel, no two controls share an id (owners look
// them up by id; labels without one carry StaticId), and its radio buttons form groups of two or more, linked
// both ways in template order, that hold every radio of the panel.
TEST_F(TemplateTable, EveryTemplateBuildsAWellFormedPanel)
{
    for (int dialog : EveryTemplate()) {
        SCOPED_TRACE("dialog " + std::to_string(dialog));
        DialogPanel panel(dialog);
        EXPECT_EQ(panel.kind, KindPanel);
        EXPECT_GT(panel.width, 0.0f);
        EXPECT_GT(panel.height, 0.0f);
        EXPECT_NE(panel.firstChild, nullptr) << "a template without controls";
        std::set<int> ids;
        std::vector<const RadioButton *> radios;
        for (const Widget *w = panel.firstChild; w; w = w->nextSibling) {
            SCOPED_TRACE("control " + std::to_string(w->id));
            if (w->id == StaticId) {
                EXPECT_EQ(w->kind, KindLabel) << "only a label goes without an id";
            } else {
                EXPECT_TRUE(ids.insert(w->id).second) << "id used twice";
            }
            Vec3 at;
            w->placement.GetTranslation(at);
            EXPECT_GE(at.x, 0.0f);
            EXPECT_GE(at.y, 0.0f);
            EXPECT_GT(w->width, 0.0f);
            EXPECT_GT(w->height, 0.0f);
            EXPECT_LE(at.x + w->width, panel.width);
            EXPECT_LE(at.y + w->height, panel.height);
            if (w->kind == KindRadio) {
                radios.push_back(static_cast<const RadioButton *>(w));
            }
        }
        std::size_t grouped = 0;
        for (std::size_t i = 0; i < radios.size(); i++) {
            if (radios[i]->previousRadio) {
                continue; // not the first of its group
            }
            SCOPED_TRACE("group from radio " + std::to_string(radios[i]->id));
            std::size_t members = 0;
            for (const RadioButton *r = radios[i]; r && members <= radios.size();
                 r = r->nextRadio) {
                // In template order: the next radio of the panel.
                ASSERT_LT(i + members, radios.size());
                EXPECT_EQ(r, radios[i + members]);
                if (r->nextRadio) {
                    EXPECT_EQ(r->nextRadio->previousRadio, r);
                }
                members++;
            }
            EXPECT_GE(members, 2u) << "a radio button alone in its group";
            grouped += members;
        }
        EXPECT_EQ(grouped, radios.size()) << "radios outside every group";
    }
}

TEST_F(TemplateTable, RepresentativeTemplatesBuildTheirControls)
{
    for (const TemplateRow &t : Representative) {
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
        EXPECT_EQ(w, nullptr) << "more controls than the row lists";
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
