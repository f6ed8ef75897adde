// The cockpit's pages over the null display: the VDU look current, a string
// table the test fills and a font of its own.
#pragma once

#include "core/strings.h"
#include "display/font.h"
#include "tests/ui/ui_fixture.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"

#include <string>

// Pages over the null display, the VDU look current, a string table and a
// font of our own (every printable character 6 units wide, 8 high).
class PagesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        VduFactory.MakeCurrent();
        for (int c = 32; c <= 126; c++) {
            font.glyphs[c].advance = 6.0f / 0.35f; // 6 units at the VDU text scale
            font.glyphs[c].height = 8.0f / 0.35f;
        }
        assets.currentFonts[FontHUDMedium] = &font;
        assets.colors[ColorHUDOverlay] = { 0.2f, 0.9f, 0.3f, 1.0f };
        table.AddLanguage("English");
        assets.strings = &table;
        TheAssets = &assets;
    }
    void TearDown() override
    {
        assets.strings = nullptr;
        std::fill(std::begin(assets.currentFonts), std::end(assets.currentFonts), nullptr);
        TheAssets = nullptr;
        base.MakeCurrent();
        UiTest::TearDown();
    }
    void AddText(const char *key, const char *text) { table.SetText(table.AddEntry(key), 0, text); }
    static std::string TextOf(const Widget &page, int id)
    {
        const Widget *w = page.FindChild(id);
        return w ? w->text : "<none>";
    }
    static TextBox &Box(Widget &page, int id)
    {
        auto *box = static_cast<TextBox *>(page.FindChildOfType(id, KindTextBox));
        EXPECT_NE(box, nullptr) << id;
        return *box;
    }
    static Slider &SliderAt(Widget &page, int id)
    {
        auto *s = static_cast<Slider *>(page.FindChildOfType(id, KindSlider));
        EXPECT_NE(s, nullptr) << id;
        return *s;
    }

    Font font;
    StringTable table;
    AssetRegistry assets;
};
