// Golden images of both looks through OpenGL: every standard control in each
// of its states (normal, focused, pressed, on, disabled), drawn from the
// built game data's atlas, glow bitmap, colours and fonts.
#include "core/gamedata.h"
#include "display/font.h"
#include "display/records.h"
#include "sound/sound_records.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/ui/cockpit_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"

#include <memory>
#include <vector>

namespace {

// Builds a grid of widgets with one look's factory, draws it in a single scene and compares the
// back buffer with a stored picture. A test calls BuildGrid, Frame and Check in that order, on the
// fonts and skins that SetUp has loaded. Dress puts values, the on state and the disabled state
// into the widgets themselves, while focus and press are program-wide pointers that Frame sets
// again for each cell.
const std::string GoldenDir = std::string(TETHERIX_SOURCE_DIR) + "/tests/ui/golden/";

enum State { Normal, Focused, Pressed, On, Disabled, StateCount };
// Rows of the grid, one for each kind that Make knows, 0 to 7. A larger count without a new case
// in Make would only add rows of labels.
constexpr int KindsShown = 8;
constexpr float CellW = 60, CellH = 28;

class LooksGl : public GlDisplayTest {
protected:
    // A failed assertion returns at once, so the later steps never run without a display or an
    // open data file. GoogleTest still calls TearDown then, which must cope with a set-up that
    // stopped part way.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpWithDisplay(0));
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        TheAssets = &assets;
        ASSERT_NO_FATAL_FAILURE(CockpitAssets::LinkFonts(data, assets, display));
        VduSkin::Load(data);
        CockpitSkin::Load(data);
        // The pulses stand at fixed phases, so the highlights do not depend on when the picture is
        // taken.
        UiPulse::Reset();
        UiPulse::SetPhase(2, 1.5707964f); // the highlights at full strength
        UiPulse::SetPhase(1, 1.5707964f);
    }
    void TearDown() override
    {
        // The widgets go first, while the skins, fonts and game data they were drawn with still
        // exist.
        cells.clear();
        VduSkin::Free();
        CockpitSkin::Free();
        TheAssets = nullptr;
        CockpitAssets::UnlinkFonts(assets, &display);
        data.Reset();
        GlDisplayTest::TearDown();
    }

    // One cell: a root holding the control of that kind row in that state.
    struct Cell {
        std::unique_ptr<Widget> root;
        Widget *control = nullptr;
        State state = Normal;
    };
    void BuildGrid(WidgetFactory &f, bool glowSized)
    {
        for (int k = 0; k < KindsShown; k++) {
            for (int s = 0; s < StateCount; s++) {
                Cell c;
                c.root = std::make_unique<Widget>(nullptr, 0, nullptr);
                c.root->fillColor = ColorTransparent;
                c.root->borderColor = { 0.3f, 0.3f, 0.3f, 1 };
                c.root->width = CellW;
                c.root->height = CellH;
                // Kind 0 gets the highest row, at y = 7 * 28 = 196, and kind 7 the row at y = 0;
                // the states run along x, so Disabled starts at 4 * 60 = 240.
                c.root->placement.Translate(float(s) * CellW, float(KindsShown - 1 - k) * CellH, 0);
                c.state = State(s);
                c.control = Make(f, k, c.root.get());
                if (c.control) {
                    c.control->placement.Translate(4, 6, 0);
                    c.control->width = k == 6 ? 8 : CellW - 8; // the scroll bar stands
                    c.control->height = k == 4 || k == 6 ? 20 : 14;
                    if (glowSized && k <= 2) {
                        // A glow reaches 1.5 times the control's size beyond
                        // its centre: small controls keep the cells apart.
                        c.control->placement.Identity();
                        // Centres the control in its cell: 20 + 20 / 2 = 30 of 60 across and 11 +
                        // 6 / 2 = 14 of 28 up. The glow then reaches 30 sideways, just to the
                        // cell's edge, and 9 up and down.
                        c.control->placement.Translate(20, 11, 0);
                        c.control->width = 20;
                        c.control->height = 6;
                    }
                    Dress(*c.control, State(s));
                }
                // Moving a cell moves only its pointers, so control still points at the same
                // widget when the vector grows.
                cells.push_back(std::move(c));
            }
        }
    }
    static Widget *Make(WidgetFactory &f, int k, Widget *root)
    {
        switch (k) {
        case 0:
            return f.CreateButton(root, 1, "Button");
        case 1:
            return f.CreateCheckBox(root, 2, "Check");
        case 2:
            return f.CreateRadio(root, 3, "Radio", nullptr);
        case 3:
            return f.CreateTextBox(root, 4);
        case 4:
            return f.CreateList(root, 5);
        case 5:
            return f.CreateSlider(root, 6, false);
        case 6:
            return f.CreateScrollBar(root, 7, true);
        default:
            return f.CreateLabel(root, 8, "Label");
        }
    }
    // Kinds without a branch for On, such as the button and the label, look there as they do in
    // Normal. Focused and Pressed change nothing here, since Frame supplies them.
    static void Dress(Widget &w, State s)
    {
        if (w.kind == KindTextBox) {
            static_cast<TextBox &>(w).SetText("Text");
            static_cast<TextBox &>(w).cursor = 2;
        } else if (w.kind == KindList) {
            auto &list = static_cast<ListBox &>(w);
            list.SetCapacity(4, 16);
            list.AddRow("One", 1);
            list.AddRow("Two", 2);
            list.rowHeight = 6;
            list.visibleRows = 2;
            list.selected = s == On ? 1 : -1;
        } else if (w.kind == KindSlider || w.kind == KindScrollBar) {
            auto &slider = static_cast<Slider &>(w);
            slider.SetRange(0, 10);
            slider.SetValue(s == On ? 10 : 3);
            if (w.kind == KindScrollBar) {
                static_cast<ScrollBar &>(w).thumbFraction = 0.4f;
            }
        } else if ((w.kind == KindCheckBox || w.kind == KindRadio) && s == On) {
            static_cast<CheckBox &>(w).on = 1;
        }
        if (s == Disabled) {
            w.SetEnabled(false);
        }
    }
    void Frame(float textScale)
    {
        display.SetClearColor({ 0.02f, 0.02f, 0.04f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        Matrix view;
        // The middle of the grid: 5 * 60 / 2 = 150 and 8 * 28 / 2 = 112.
        view.FromTranslation({ -150, -112, 260 });
        display.SetCamera(view);
        display.SetZTest(false);
        display.SetCullMode(0);
        display.SetLighting(false);
        display.SetAlphaBlend(true);
        display.TextScale = textScale;
        for (Cell &c : cells) {
            // A pressed control also has the focus. Both pointers must be set before the cell's
            // two draw calls, and are null for the other states.
            FocusedWidget = c.state == Focused || c.state == Pressed ? c.control : nullptr;
            PressedWidget = c.state == Pressed ? c.control : nullptr;
            c.root->DrawTree();
            c.root->DrawOverlayTree();
        }
        // The pointers outlive this fixture, so they must not be left on widgets that TearDown
        // destroys.
        FocusedWidget = PressedWidget = nullptr;
        ASSERT_TRUE(display.EndScene());
    }
    // Reads the finished back buffer, so it belongs after Frame. The name picks both the
    // screenshot and the golden picture.
    void Check(const char *name)
    {
        std::string shot = ShotPath(name);
        SaveBackBuffer(display, shot);
        MatchGoldenImage(shot, GoldenDir + name + ".png", shot + ".ae");
    }

    GameData data;
    AssetRegistry assets;
    std::vector<Cell> cells;
};

TEST_F(LooksGl, VduLookDrawsEveryControlInEachState)
{
    if (!HaveImageMagick()) {
        return;
    }
    BuildGrid(VduFactory, false);
    Frame(1.0f);
    Check("vdu_look");
}

TEST_F(LooksGl, GlowLookDrawsEveryControlInEachState)
{
    if (!HaveImageMagick()) {
        return;
    }
    BuildGrid(CockpitFactory, true);
    Frame(0.2f);
    Check("glow_look");
}

} // namespace
