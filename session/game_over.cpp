// The game-over screen.
#include "session/game_over.h"

#include "core/app.h"
#include "core/strings.h"
#include "display/display.h"
#include "platform/window/window.h"
#include "session/code_page.h"
#include "session/game_play.h"
#include "session/match_network.h"
#include "session/menu_screen.h"
#include "session/result_table.h"
#include "sound/sound_system.h"
#include "ui/dialog_panel.h"
#include "ui/looks.h"
#include "ui/standard_widgets.h"
#include "world/assets/asset_registry.h"

#include <algorithm>

namespace {

// The "GameOver" and "HighScore" texts of the string table (null until
// LoadStrings finds them).
const char *GameOverText = nullptr;
const char *HighScoreText = nullptr;

constexpr int SummaryDialogId = 118;
constexpr float KeysAfter = 1.0f; // seconds before a release leaves
constexpr float GiveUpAfter = 120.0f;
constexpr float SlideSpeed = 200.0f; // panel units a second
constexpr float RevealEvery = 0.05f;
// The darkening grows by 0.5 a second up to 0.5, so it is complete after one second.
constexpr float FadeSpeed = 0.5f, FadeMax = 0.5f;

// The font set whose fonts are current; Latin when none is.
int CurrentFontSet()
{
    // One font stands for its whole set: the current medium HUD font is compared by pointer with
    // that of each set in turn, and the first match gives the index.
    if (TheAssets) {
        for (int set = 0; set < FontSetCount; set++) {
            if (TheAssets->currentFonts[FontHUDMedium] == TheAssets->fonts[set][FontHUDMedium]) {
                return set;
            }
        }
    }
    return FontSetLatin;
}

// The kind is checked before the cast, which is what makes the cast valid. Null covers a missing
// panel, a missing control and a control of another kind, so callers test the result.
TextBox *Box(const GameOver &screen, int id)
{
    Widget *w = screen.Control(id);
    return w && w->kind == KindTextBox ? static_cast<TextBox *>(w) : nullptr;
}

} // namespace

GameOver::GameOver() = default;
GameOver::~GameOver() = default;

bool GameOver::Load(GameData &)
{
    panel_ = std::make_unique<DialogPanel>(SummaryDialogId);
    panel_->fillColor = panel_->borderColor = ColorTransparent;
    panel_->visible = 0;
    return true;
}

void GameOver::LoadStrings()
{
    const StringTable *strings = TheAssets ? TheAssets->strings : nullptr;
    // The table's own pointers are kept and Enter hands them to the controls, so a change of
    // language shows once this has run again and the screen is entered anew.
    GameOverText = strings ? strings->Get("GameOver") : nullptr;
    HighScoreText = strings ? strings->Get("HighScore") : nullptr;
}

Widget *GameOver::Control(int id) const
{
    return panel_ ? panel_->FindChild(id) : nullptr;
}

bool GameOver::Enter()
{
    AppState::Enter();
    MenuScreen::GrabBackbuffer();
    MenuScreen::ShowPointer();
    if (NetworkInstance) {
        NetworkInstance->SetContext(this);
    }
    TheDisplay->SetRestoreListener(this);
    TheInput->SetKeyListener(this);
    if (NetworkInstance) {
        NetworkInstance->SetStatusFlags(0);
    }
    if (panel_) {
        panel_->SetVisible(true);
    }
    if (Widget *title = Control(TitleId)) {
        title->SetText(GameOverText);
        title->textScale = 1.6f;
    }
    if (Widget *reason = Control(ReasonId)) {
        reason->SetText(Results.title);
        reason->textScale = 1.0f;
    }
    // The clamp keeps a row count outside the table from showing rows that do not exist. With 3
    // rows, the boxes of rows 0 to 2 are visible but empty, for Update to fill, and the rest are
    // hidden.
    const int rows = std::clamp(Results.rowCount, 0, ResultTable::MaxRows);
    for (int i = 0; i < ResultTable::MaxRows; i++) {
        for (int id : { NameIds[i], ScoreIds[i] }) {
            if (TextBox *box = Box(*this, id)) {
                box->SetText("");
                box->SetVisible(i < rows);
            }
        }
    }
    if (TheAssets && TheAssets->music[MusicSummary] && TheSoundSystem) {
        TheSoundSystem->PlayMusic(TheAssets->music[MusicSummary]);
    }
    if (Widget *w = panel_ ? panel_->FindChildOfType(HighScoreId, KindLabel) : nullptr) {
        w->SetText(HighScoreText);
        if (auto *label = dynamic_cast<VduLabel *>(w)) {
            label->pulse = 1;
        }
        w->SetVisible(Results.newHighScore);
    }
    // The same object can be entered again, so the slide, the veil and the reveal start from
    // nothing each time.
    fade_ = slide_ = elapsed_ = revealTimer_ = 0.0f;
    revealCount_ = 0;
    return true;
}

void GameOver::Leave()
{
    if (panel_) {
        panel_->SetVisible(false);
    }
    // Context and listeners are given up only while they still point here; a screen that has
    // already put itself in their place keeps them.
    if (NetworkInstance && NetworkInstance->GetContext() == this) {
        NetworkInstance->SetContext(nullptr);
    }
    if (TheDisplay->RestoreListener == this) {
        TheDisplay->SetRestoreListener(nullptr);
    }
    if (TheInput->listener == this) {
        TheInput->SetKeyListener(nullptr);
    }
    MenuScreen::HidePointer();
}

void GameOver::Update()
{
    if (!MenuScreen::StartUpdate(*this)) {
        return;
    }
    if (TheSoundSystem) {
        TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    }
    UiPulse::Update();
    MenuScreen::PointerFollowsMouse();
    const float dt = FrameTime;
    elapsed_ += dt;
    if (elapsed_ > GiveUpAfter) {
        nextState = NextState::FrontEnd;
    }
    // Releases in the first second are passed over, so a key still held from the match does not
    // close the summary at once.
    if (elapsed_ > KeysAfter && MenuScreen::LeaveReleased()) {
        nextState = NextState::FrontEnd;
    }
    fade_ = std::min(FadeMax, fade_ + dt * FadeSpeed);
    const float height = panel_ ? panel_->height : 0.0f;
    slide_ += dt * SlideSpeed;
    // No text appears until the panel has come in by its full height. After that the addition
    // above carries slide_ past the height again on each frame with a positive dt, the clamp
    // brings it back, and the reveal goes on.
    if (slide_ <= height) {
        return;
    }
    slide_ = height;
    revealTimer_ += dt;
    if (revealTimer_ <= RevealEvery) {
        return;
    }
    // Reset to zero rather than reduced by the interval, so a frame reveals at most one text. At
    // 0.02 s a frame the timer passes 0.05 on the third frame, and texts come 0.06 s apart.
    revealTimer_ = 0.0f;
    // Even counts are names and odd ones scores: a count of 5 gives row 2 and its score.
    const int row = revealCount_ / 2;
    if (row >= ResultTable::MaxRows || row >= Results.rowCount) {
        return;
    }
    const bool name = revealCount_ % 2 == 0;
    if (TextBox *box = Box(*this, name ? NameIds[row] : ScoreIds[row])) {
        box->SetText(name ? Results.rows[row].name : Results.rows[row].scoreText);
    }
    // Counted even when the control is missing, so one absent box cannot hold up the texts after
    // it.
    revealCount_++;
}

void GameOver::Render()
{
    if (!MenuScreen::BeginVeiledScene(*this, fade_)) {
        return;
    }
    Display &d = *TheDisplay;
    const float w = float(d.Width), h = float(d.Height);
    // Makes the screen 600 units high whatever its resolution; at 1280 by 960 it is 800 units
    // wide, and the panel's x below comes to 32 - 400 = -368.
    d.World.PushScale(h / 600.0f);
    d.Set2D(true);
    d.SetZTest(false);
    d.SetZWrite(false);
    if (panel_) {
        // The panel's origin is its lower-left corner: at rest its top edge
        // lies 32 units below the top of the screen and 32 from the left.
        d.World.PushTranslate(Vec3 { 32.0f - 300.0f * w / h, 268.0f, 0.0f });
        d.World.PushScale(2.3f);
        // Pushed inside the scale, so slide_ counts panel units: 200 of them a second are 460
        // screen units.
        d.World.PushMoveY(-slide_);
        panel_->DrawTree();
        panel_->DrawOverlayTree();
        // Takes off the translation, the scale and the slide; the Pop after the block takes off
        // the 600-unit scale, which is pushed with or without a panel.
        d.World.Pop(3);
    }
    d.Set2D(false);
    d.World.Pop();
    d.EndScene();
}

void GameOver::OnChar(int code, bool ctrlDown)
{
    if (!ctrlDown || (code != 'C' && code != 'c')) {
        return;
    }
    char text[ClipboardSize];
    ResultsClipboardText(Results, Results.title, text, ClipboardSize);
    // The texts are in the current fonts' code page; the system clipboard
    // takes UTF-8. A clipboard that cannot be opened leaves everything as
    // it was.
    platform::window::SetClipboardUtf8(CodePageToUtf8(text, CurrentFontSet()).c_str());
}

NetProxy *GameOver::RemotePlayerJoin(
    const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system)
{
    return MatchNetwork::AddRemoteObject(name, kind, info, system);
}

void GameOver::RemotePlayerLeave(NetProxy *proxy)
{
    MatchNetwork::RemoveRemoteObject(proxy);
}
