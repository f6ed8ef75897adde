// What the cockpit reads, from the game data the build makes: the three
// fonts, the string table, the heads-up display's colour and its pieces that
// the information screens draw with, and both looks; on whichever display
// the test made. The view puts the whole model in a 640 x 480 window.
#pragma once

#include "core/gamedata.h"
#include "display/display.h"
#include "display/font.h"
#include "display/records.h"
#include "sound/sound_records.h"
#include "ui/hud.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

class CockpitAssets {
public:
    // Fills the registry and makes it current; a test failure on any miss.
    void Open(Display &display)
    {
        display_ = &display;
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        TheAssets = &assets;
        ASSERT_NO_FATAL_FAILURE(LinkFonts(data, assets, display));
        const Color *overlay = data.GetColor("HUDOverlay");
        ASSERT_NE(overlay, nullptr);
        assets.colors[ColorHUDOverlay] = *overlay;
        assets.strings = data.GetStringTable("Strings");
        ASSERT_NE(assets.strings, nullptr);
        auto hud = std::make_unique<Hud>();
        ASSERT_TRUE(hud->Load(data));
        assets.InstallHud(std::move(hud));
        VduSkin::Load(data);
        CockpitSkin::Load(data);
        UiPulse::Reset();
    }
    // Before the display goes; the cockpit must be gone first.
    void Close()
    {
        assets.hud.reset();
        assets.strings = nullptr;
        VduSkin::Free();
        CockpitSkin::Free();
        CurrentWidgetFactory = nullptr;
        UnlinkFonts(assets, display_);
        TheAssets = nullptr;
        data.Reset();
    }
    // The data's three fonts made the registry's current ones and linked to the
    // display; a test failure on any miss.
    static void LinkFonts(GameData &data, AssetRegistry &assets, Display &display)
    {
        const char *fonts[FontAssetCount] = { "HUDMedium", "UIButton", "UILabel" };
        for (int i = 0; i < FontAssetCount; i++) {
            assets.currentFonts[i] = data.Get<Font>(NodeType::Font, fonts[i]);
            ASSERT_NE(assets.currentFonts[i], nullptr) << fonts[i];
            display.LinkFont(*assets.currentFonts[i]);
        }
    }
    // The fonts unlinked from the display (when there is one) and the registry's cleared.
    static void UnlinkFonts(AssetRegistry &assets, Display *display)
    {
        for (Font *f : assets.currentFonts) {
            if (f && display) {
                display->UnlinkFont(*f);
            }
        }
        std::fill(std::begin(assets.currentFonts), std::end(assets.currentFonts), nullptr);
    }
    // The model (x -1.6..2.92, y -0.6..1.07 on z = 0) seen head-on from -z,
    // lit by a white ambient light (its faces have no normals).
    static void ViewCockpit(Display &display)
    {
        Matrix view;
        view.FromTranslation({ -0.66f, -0.235f, 4.15f });
        display.SetAmbient({ 1.0f, 1.0f, 1.0f, 1.0f });
        display.SetCamera(view);
        display.World.Reset();
    }

    GameData data;
    AssetRegistry assets;

private:
    Display *display_ = nullptr;
};
