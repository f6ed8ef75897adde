/*
 * Draws three see-through cockpit panels through the heads-up display and the global display
 * object, both looked up again on each draw, so whatever depends on a missing one is skipped. The
 * text lines have to be sized by LoadLines and the status labels fetched by LocaliseTexts before
 * they can show. The globe and the ship status move the origin to the panel's centre on the world
 * matrix stack, then scale by the panel's height, and pop exactly what they pushed.
 */
#include "ui/info_screens.h"

#include "core/app.h"
#include "display/display.h"
#include "ui/hud.h"
#include "ui/looks.h"
#include "ui/page_text.h"
#include "ui/text_scope.h"
#include "world/assets/asset_registry.h"

namespace {

constexpr float TwoPi = 6.28318531f;

Font *HudFont()
{
    return TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr;
}

// The ship-status labels: key, anchor and leader line, in units of the
// screen's height from its centre.
struct StatusLabel {
    const char *key;
    Vec2 anchor;
    Vec2 from, to;
};
// The row number is also the index into texts_, so a label's text, anchor and leader line stay
// together only while both are walked in this order.
constexpr StatusLabel StatusLabels[ShipStatusScreen::TextCount] = {
    { "UIDamage", { -0.27f, 0.45f }, { -0.27f, 0.36f }, { -0.17f, 0.23f } },
    { "UIHealth", { -0.27f, -0.34f }, { -0.27f, -0.32f }, { -0.16f, 0.0f } },
    { "UIPower", { 0.27f, 0.45f }, { 0.27f, 0.36f }, { 0.17f, 0.23f } },
    { "UIFuel", { 0.27f, -0.34f }, { 0.27f, -0.32f }, { 0.16f, 0.0f } },
    { "UIWeapon", { 0.0f, -0.42f }, { 0.0f, -0.4f }, { 0.0f, -0.27f } },
};

} // namespace

Hud *CurrentHud()
{
    // The registry holds the display under a more general type. The cast gives null for an empty
    // slot as well as for another type, so callers need only one test.
    return TheAssets ? dynamic_cast<Hud *>(TheAssets->hud.get()) : nullptr;
}

// ---- the info screen ----

InfoScreen::InfoScreen()
    : DialogPanel("InfoScreen")
{
    PageText::MakeSeeThrough(*this);
    width = 340.0f;
    height = 160.0f;
}

void InfoScreen::LoadLines()
{
    lines_.Resize(MessageList::FrontEndLines, MessageList::FrontEndWidth, false);
}

void InfoScreen::DrawContent()
{
    Hud *hud = CurrentHud();
    if (!hud || !TheDisplay) {
        return;
    }
    TextScope keep(HudFont(), TheDisplay->TextScale, TextPlain);
    // Larger than in a match: the screen is small in the cockpit, and every
    // confirmation, network message and result is read here. The lines'
    // pitch of 18 still holds them apart.
    hud->DrawTextLinesAt(&lines_, 12.0f, 17.0f, lines_.LineCount(), 1.05f);
}

// ---- the globe screen ----

float GlobeScreen::SpinAngle = 0.0f;

GlobeScreen::GlobeScreen()
    : DialogPanel("GlobeScreen")
{
    PageText::MakeSeeThrough(*this);
}

void GlobeScreen::DrawContent()
{
    // The angle moves before the null checks, so the globe keeps turning while nothing can be
    // drawn. At 0.1 radians a second a full turn takes about 63 seconds; two globes drawn in one
    // frame would advance it twice.
    SpinAngle += 0.1f * FrameTime;
    if (SpinAngle > TwoPi) {
        SpinAngle -= TwoPi;
    }
    Hud *hud = CurrentHud();
    if (!hud || !TheDisplay) {
        return;
    }
    MatrixStack &world = TheDisplay->World;
    // Translation comes before scaling, so the planet is scaled about the panel's centre and not
    // about its corner.
    world.PushTranslate({ width / 2.0f, height / 2.0f, 0.0f });
    world.PushScale(0.35f * height);
    hud->DrawPlanet(SpinAngle);
    world.Pop(2);
}

// ---- the ship-status screen ----

ShipStatusScreen::ShipStatusScreen()
    : DialogPanel("ShipStatusScreen")
{
    PageText::MakeSeeThrough(*this);
}

void ShipStatusScreen::LocaliseTexts()
{
    for (int i = 0; i < TextCount; i++) {
        // Only the pointer is kept, so the string table must outlive its use here, and this has to
        // run again after the table is replaced.
        texts_[i] = PageText::Find(StatusLabels[i].key);
    }
}

void ShipStatusScreen::DrawContent()
{
    if (!TheDisplay) {
        return;
    }
    Display &d = *TheDisplay;
    MatrixStack &world = d.World;
    world.PushTranslate({ width / 2.0f, height / 2.0f, 0.0f });
    if (Hud *hud = CurrentHud()) {
        // The diagram has its own scale, popped before the labels' scale goes on; otherwise the
        // two would multiply.
        world.PushScale(0.35f * height);
        hud->DrawStatic();
        world.Pop();
    }
    // One unit is now the panel's height: at a height of 200, the anchor (-0.27, 0.45) lies 54
    // left of the centre and 90 above it.
    world.PushScale(height);
    {
        TextScope keep(HudFont(), TextScale, TextPlain);
        Color ink = VduSkin::LookColor();
        ink.a = 0.6f;
        d.SetColor(ink);
        for (int i = 0; i < TextCount; i++) {
            if (!texts_[i]) {
                continue;
            }
            float w = 0.0f, h = 0.0f;
            d.MeasureText2D(texts_[i], w, h);
            d.DrawText(texts_[i], StatusLabels[i].anchor.x - w / 2.0f, StatusLabels[i].anchor.y);
        }
        // Two points make one leader line, so DrawLines gets the number of lines, not of points.
        // The lines appear even for labels whose text is missing.
        Vec3 points[2 * TextCount];
        for (int i = 0; i < TextCount; i++) {
            points[2 * i] = { StatusLabels[i].from.x, StatusLabels[i].from.y, 0.0f };
            points[2 * i + 1] = { StatusLabels[i].to.x, StatusLabels[i].to.y, 0.0f };
        }
        d.DrawLines(points, TextCount);
    }
    world.Pop(2);
}
