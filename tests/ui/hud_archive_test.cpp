// The heads-up display loaded from the archive the build makes, on the null
// graphics backend: every picture and model it reads is there, and a frame
// drawn from a view survives a loss and restore of its display lists.
#include "tests/world/assets/asset_fixture.h"
#include "ui/hud.h"
#include "ui/message_list.h"

#include <memory>

namespace {

class HudArchive : public AssetsOnNullDisplay { };

TEST_F(HudArchive, EveryItemItReadsIsInTheArchive)
{
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE));
    TheAssets = &assets;
    auto owned = std::make_unique<Hud>();
    Hud *hud = owned.get();
    assets.InstallHud(std::move(owned));
    ASSERT_TRUE(assets.Load(data)) << log.Text();
    const char *items[] = { "bitmap GlobeMapBezel", "bitmap RadarBlips",
        "bitmap ShipStatusBackground", "bitmap ShipStatusBezel", "bitmap ShipStatusWeapon0",
        "bitmap ShipStatusWeapon5", "bitmap CandidateInfo", "bitmap IconPlayer", "model HudGlobe" };
    for (const char *item : items) {
        EXPECT_FALSE(HasMiss(assets, item)) << item;
    }

    HudView view;
    view.present = true;
    view.slots[0].occupied = true;
    view.slots[0].local = true;
    view.slots[0].lives = 1;
    view.timeLimit = true;
    view.secondsLeft = 30.0f;
    MessageList messages;
    messages.Resize(MessageList::CraftLines, MessageList::CraftWidth, true);
    messages.Add("Hello", MessageSilent);
    view.messages = &messages;
    for (int frame = 0; frame < 3; frame++) {
        ASSERT_TRUE(display.BeginScene(true));
        hud->Update(view, 0.02f);
        hud->Draw(view);
        ASSERT_TRUE(display.EndScene());
        if (frame == 1) {
            hud->Release();
            assets.RestoreDeviceResources();
        }
    }
    EXPECT_EQ(hud->TimerString(), " 0:30.0");
    assets.Free();
    TheAssets = nullptr;
}

} // namespace
