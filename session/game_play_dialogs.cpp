// The match's use of the start-up dialogs: the pause menu, the settings and
// the chat line opened and closed, each drawn while it is visible, and their
// results acted on.
#include "core/app.h"
#include "core/config.h"
#include "display/display.h"
#include "display/pointer.h"
#include "platform/window/window.h"
#include "session/game_play.h"
#include "sound/sound_system.h"
#include "ui/ingame_dialogs.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"
#include "world/crafts/player_craft.h"

#include <string>

bool GamePlay::PauseVisible() const
{
    return TheDialogs.pause && TheDialogs.pause->visible;
}

bool GamePlay::SettingsVisible() const
{
    return TheDialogs.settings && TheDialogs.settings->visible;
}

bool GamePlay::ChatVisible() const
{
    return TheDialogs.chat && TheDialogs.chat->visible;
}

namespace {

// What opening the pause or settings dialog shares: the chat line goes, the
// dialog slides in with Continue focused, the registry's pointer shows with
// a mouse, typed characters go to the dialog and the listener hears the
// menu's sounds from the origin.
void OpenSliding(SlidingDialog &dialog)
{
    if (TheDialogs.chat) {
        TheDialogs.chat->SetVisible(false);
    }
    dialog.SetVisible(true);
    dialog.BeginSlide();
    if (Widget *resume = dialog.FindChild(PauseDialog::Continue)) {
        Widget::SetFocus(resume);
    }
    if (TheAssets && TheAssets->pointer && TheInput->HasMouse()) {
        TheAssets->pointer->MakeCurrent(true);
    }
    TheInput->SetKeyListener(&dialog);
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
}

// Each close only when that dialog is visible: hidden, no pointer, typed
// characters back to the match, and no input state carried over.
void CloseDialog(DialogPanel *panel, KeyListener *match, bool dropFocus)
{
    if (!panel || !panel->visible) {
        return;
    }
    panel->SetVisible(false);
    if (CurrentPointer && TheAssets && CurrentPointer == TheAssets->pointer.get()) {
        CurrentPointer->MakeCurrent(false);
    }
    if (dropFocus && FocusedWidget && FocusedWidget->InTreeOf(panel)) {
        Widget::SetFocus(nullptr);
    }
    TheInput->SetKeyListener(match);
    TheInput->Reset();
}

} // namespace

void GamePlay::OpenPauseDialog()
{
    if (!TheDialogs.pause) {
        return;
    }
    OpenSliding(*TheDialogs.pause);
    ShowViewedMessage(GameText::GamePaused, 1);
}

void GamePlay::OpenSettingsDialog()
{
    if (!TheDialogs.settings) {
        return;
    }
    SettingsDialog &s = *TheDialogs.settings;
    s.SetEffectsVolume(TheSoundSystem->GetEffectsVolume());
    s.SetMusicVolume(TheSoundSystem->GetMusicVolume());
    s.SetBrightness(TheDisplay->Brightness);
    // Loading the sliders is no change of the player's.
    s.SetResult(0);
    OpenSliding(s);
}

void GamePlay::OpenChatWindow()
{
    if (!TheDialogs.chat) {
        return;
    }
    TheDialogs.chat->SetVisible(true);
    TheDialogs.chat->Clear();
    if (TheAssets && TheAssets->pointer && TheInput->HasMouse()) {
        TheAssets->pointer->MakeCurrent(true);
    }
    TheInput->SetKeyListener(TheDialogs.chat);
}

void GamePlay::ClosePauseDialog()
{
    CloseDialog(TheDialogs.pause, this, false);
}

void GamePlay::CloseSettingsDialog()
{
    CloseDialog(TheDialogs.settings, this, false);
}

void GamePlay::CloseChatWindow()
{
    CloseDialog(TheDialogs.chat, this, true);
}

int GamePlay::RenderDialog(DialogPanel &panel, SlidingDialog *sliding)
{
    Display &d = *TheDisplay;
    const float unit = float(d.Height) / 600.0f;
    d.Set2D(true);
    d.SetZTest(false);
    d.World.PushScale(unit);
    d.World.PushMoveY(-300.0f);
    int levels = 2;
    if (sliding) {
        // Raised by the slide offset, so that the dialog comes down from
        // above into its place.
        d.World.PushScale(2.3f);
        d.World.PushTranslate(
            Vec3 { -panel.width / 2.0f, panel.height + sliding->slideOffset, 0.0f });
        sliding->Slide(-200.0f * FrameTime);
        levels += 2;
    } else {
        // The chat line: three lines above the bottom edge, clear of the
        // caption drawn there at the end of the frame, centred by its own
        // placement, in the heads-up font at 0.7.
        d.World.PushMoveY(3.0f * panel.height);
        levels++;
    }
    const float textScale = d.TextScale;
    Font *font = d.CurrentFont;
    if (!sliding) {
        d.SetFont(TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr);
        d.TextScale = 0.7f;
    }
    panel.HandleInput(ProfileControllerType());
    const int result = panel.result;
    // The blend of the last texture drawn stays for untextured drawing (the
    // lens flare's adds): a quad of the look's atlas, drawn at no size, puts
    // the normal blend back for the dialog's fills.
    VduSkin::DrawQuad(VduSkin::QuadButton, 0.0f, 0.0f, 0.0f, 0.0f);
    panel.DrawTree();
    panel.DrawOverlayTree();
    d.TextScale = textScale;
    d.SetFont(font);
    d.World.Pop(levels);
    d.Set2D(false);
    return result;
}

void GamePlay::ApplySetting(int slider)
{
    const SettingsDialog &s = *TheDialogs.settings;
    const char *key = nullptr;
    float value = 0.0f;
    switch (slider) {
    case SettingsSliders::EffectsSlider:
        value = s.GetEffectsVolume();
        TheSoundSystem->SetEffectsVolume(value);
        key = "SoundFXVolume";
        break;
    case SettingsSliders::MusicSlider:
        value = s.GetMusicVolume();
        TheSoundSystem->SetMusicVolume(value);
        key = "MusicVolume";
        break;
    case SettingsSliders::BrightnessSlider:
        value = s.GetBrightness();
        TheDisplay->SetBrightness(value);
        key = "Brightness";
        break;
    default:
        return;
    }
    if (TheConfig) {
        TheConfig->SetFloat(key, value);
    }
}

void GamePlay::MovePointer()
{
    // Full screen by the mouse's motion, in a window at the cursor, so that
    // a dialog that opens finds it where the mouse is.
    Pointer *pointer = TheAssets ? TheAssets->pointer.get() : nullptr;
    if (!pointer) {
        return;
    }
    pointer->StorePrevious();
    pointer->Follow(TheWindow, TheDisplay->IsFullscreen(), TheInput->mouseDX, TheInput->mouseDY);
}

void GamePlay::RenderDialogs()
{
    if (PauseVisible()) {
        switch (RenderDialog(*TheDialogs.pause, TheDialogs.pause)) {
        case PauseDialog::Continue:
            ClosePauseDialog();
            break;
        case PauseDialog::ExitProgram:
            QuitApp();
            break;
        case PauseDialog::OpenSettings:
            ClosePauseDialog();
            OpenSettingsDialog();
            break;
        case PauseDialog::EndGame:
            // Ended alone or as host, or left as a client: the results say
            // the match was quit.
            net_.QuitMatch();
            ExitNextState = NextState::FrontEnd;
            nextState = NextState::ExitPicture;
            ClosePauseDialog();
            break;
        default:
            break;
        }
    }
    if (SettingsVisible()) {
        const int result = RenderDialog(*TheDialogs.settings, TheDialogs.settings);
        if (result == SettingsDialog::Back) {
            CloseSettingsDialog();
        } else {
            ApplySetting(result);
        }
    }
    if (ChatVisible()) {
        if (RenderDialog(*TheDialogs.chat, nullptr) == ChatWindow::Send) {
            const std::string line = TheDialogs.chat->GetText();
            CloseChatWindow();
            net_.SendChat(line.c_str());
        }
    }
}
