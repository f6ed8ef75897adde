// The credits screen: the lines of the "Credits" text, rising.
#include "session/credits.h"

#include "core/app.h"
#include "core/gamedata.h"
#include "core/strings.h"
#include "display/font.h"
#include "net/network.h"
#include "session/menu_screen.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/physics/physics_world.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float LineSpacing = 30.0f; // units of a 600-unit screen
constexpr float ScrollSpeed = 30.0f; // units a second
constexpr float StartY = 630.0f;     // the first line starts below the bottom
constexpr float FadeSpeed = 0.5f, FadeMax = 0.5f;

bool IsKey(const char *text)
{
    return std::strncmp(text, "Cred", 4) == 0 || std::strncmp(text, "Teth", 4) == 0;
}

// The tallest glyph of the font, in text units.
float Tallest(const Font *font)
{
    float h = 0.0f;
    if (font) {
        for (const Glyph &g : font->glyphs) {
            h = std::max(h, g.height);
        }
    }
    return h;
}

} // namespace

bool Credits::Load(GameData &data)
{
    BinaryBlob *blob = data.GetBinary("Credits");
    if (blob && blob->Data()) {
        LoadText(blob->Data(), blob->Size());
    } else {
        LoadText(nullptr, 0);
    }
    return true;
}

void Credits::LoadText(const std::uint8_t *bytes, std::size_t size)
{
    // The screen splits its own copy: the game data's bytes stay as read.
    text_.assign(bytes, bytes + (bytes ? size : 0));
    text_.push_back('\0');
    lines_.assign(std::size_t(std::count(text_.begin(), text_.end() - 1, '\n')), Line {});
    char *p = text_.data();
    for (Line &line : lines_) {
        char *start = p;
        if (*p == '\t') {
            line.indent = true;
            p++;
        }
        if (*p == '#') {
            line.colour = true;
            p++;
        }
        line.text = p;
        // By bytes, not as a string: a zero byte in the text ends only the
        // drawn part of its line.
        char *end = text_.data() + text_.size();
        char *lf = static_cast<char *>(std::memchr(p, '\n', std::size_t(end - p)));
        // A CR lies only after the line's start: a first byte LF has none.
        if (lf > start && lf[-1] == '\r') {
            lf[-1] = '\0';
        }
        *lf = '\0';
        p = lf + 1;
    }
}

bool Credits::Enter()
{
    AppState::Enter();
    const StringTable *strings = TheAssets ? TheAssets->strings : nullptr;
    for (Line &line : lines_) {
        line.lookedUp
            = strings && line.text[0] && IsKey(line.text) ? strings->Get(line.text) : nullptr;
    }
    MenuScreen::GrabBackbuffer();
    MenuScreen::ShowPointer();
    if (NetworkInstance) {
        NetworkInstance->SetStatusFlags(0);
    }
    fade_ = 0.0f;
    scroll_ = 0.0f;
    return true;
}

void Credits::Leave()
{
    MenuScreen::HidePointer();
}

void Credits::Update()
{
    if (!MenuScreen::StartUpdate(*this)) {
        return;
    }
    if (ThePhysicsWorld) {
        ThePhysicsWorld->Step();
    }
    TheDisplay->UpdateEffects();
    if (TheSoundSystem) {
        TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    }
    MenuScreen::PointerFollowsMouse();
    fade_ = std::min(FadeMax, fade_ + FrameTime * FadeSpeed);
    scroll_ += FrameTime * ScrollSpeed;
    if (scroll_ > float(LineCount() + 1) * LineSpacing + 600.0f) {
        nextState = NextState::FrontEnd;
    }
    if (MenuScreen::LeaveReleased()) {
        nextState = NextState::FrontEnd;
    }
}

void Credits::Render()
{
    drawn_ = 0;
    if (!MenuScreen::BeginVeiledScene(*this, fade_)) {
        return;
    }
    Display &d = *TheDisplay;
    const float s = float(d.Height) * 0.0016666667f;
    Font *current = TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr;
    Font *latin = TheAssets ? TheAssets->fonts[FontSetLatin][FontHUDMedium] : nullptr;
    d.SetTextScale(s);
    d.SetTextStyle(TextPlain);
    d.SetFont(current);
    d.SetZTest(false);
    d.SetZWrite(false);
    Color overlay = TheAssets ? TheAssets->colors[ColorHUDOverlay] : Color {};
    overlay.a = 0.7f;
    // Lines wholly above or below the screen are passed over; twice the
    // tallest glyph leaves room for any style's shadow.
    const float reach = 2.0f * std::max(Tallest(current), Tallest(latin)) * s;
    for (int i = 0; i < LineCount(); i++) {
        const float y = (StartY - scroll_ + LineSpacing * float(i)) * s;
        if (y >= float(d.Height)) {
            break;
        }
        if (y + reach <= 0.0f) {
            continue;
        }
        const Line &line = lines_[std::size_t(i)];
        Font *font = line.lookedUp ? current : latin;
        if (!font) {
            continue;
        }
        d.SetFont(font);
        d.SetColor(line.colour ? overlay : ColorWhite);
        d.DrawText2D(
            line.lookedUp ? line.lookedUp : line.text, (line.indent ? 100.0f : 40.0f) * s, y);
        drawn_++;
    }
    d.SetFont(current);
    d.EndScene();
}
