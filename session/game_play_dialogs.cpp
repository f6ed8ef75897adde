// The match's pause, settings and chat panels: opening and closing them,
// the settings sliders, and drawing each while it is visible.
#include "core/app.h"
#include "core/config.h"
#include "display/display.h"
#include "session/game_play.h"
#include "sound/sound_system.h"
#include "ui/dialog_panel.h"
#include "ui/standard_widgets.h"

#include <algorithm>
#include <cmath>

namespace {

// The pause dialog's and the settings dialog's controls.
enum : int {
    PauseContinue = 2,
    PauseQuitProgram = 3,
    PauseSettings = 4,
    PauseEndMatch = 8,
    SettingsDone = 2,
    SettingsEffects = 1062,
    SettingsMusic = 1063,
    SettingsBrightness = 1069,
    ChatSend = 1,
};
constexpr int PauseDialogId = 104;
constexpr int SettingsDialogId = 120;

} // namespace

void GamePlay::BuildDialogs()
{
    if (pause_) {
        return;
    }
    WidgetFactory *previous = CurrentWidgetFactory;
    if (!previous) {
        plainFactory_.MakeCurrent();
    }
    pause_ = std::make_unique<DialogPanel>(PauseDialogId);
    settings_ = std::make_unique<DialogPanel>(SettingsDialogId);
    chat_ = std::make_unique<DialogPanel>("Chat");
    for (DialogPanel *p : { pause_.get(), settings_.get(), chat_.get() }) {
        p->visible = 0;
    }
    if (!previous) {
        CurrentWidgetFactory = nullptr;
    }
}

bool GamePlay::PauseVisible() const
{
    return pause_ && pause_->visible;
}

bool GamePlay::SettingsVisible() const
{
    return settings_ && settings_->visible;
}

bool GamePlay::ChatVisible() const
{
    return chat_ && chat_->visible;
}

void GamePlay::OpenPauseDialog()
{
    BuildDialogs();
    chat_->visible = 0;
    pause_->visible = 1;
    // It slides in from its own height below its place.
    pauseSlide_ = pause_->height;
    if (Widget *resume = pause_->FindChild(PauseContinue)) {
        Widget::SetFocus(resume);
    }
    TheInput->SetKeyListener(pause_.get());
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    ShowViewedMessage(GameText::GamePaused, 1);
}

namespace {
// The settings sliders: effects and music volume in twentieths, brightness
// as 0.5 + 0.1 x the position.
struct SliderSetting {
    int id;
    int maximum;
    const char *key;
};
const SliderSetting SettingSliders[3] = {
    { SettingsEffects, 20, "SoundFXVolume" },
    { SettingsMusic, 20, "MusicVolume" },
    { SettingsBrightness, 10, "Brightness" },
};

Slider *SliderOf(DialogPanel &panel, int id)
{
    return dynamic_cast<Slider *>(panel.FindChild(id));
}
} // namespace

void GamePlay::LoadSettingsSliders()
{
    const float values[3] = { TheSoundSystem->GetEffectsVolume() * 20.0f,
        TheSoundSystem->GetMusicVolume() * 20.0f, (TheDisplay->Brightness - 0.5f) * 10.0f };
    for (int i = 0; i < 3; i++) {
        sliderValues_[i] = std::clamp(int(std::lround(values[i])), 0, SettingSliders[i].maximum);
        if (Slider *s = SliderOf(*settings_, SettingSliders[i].id)) {
            s->SetRange(0, SettingSliders[i].maximum);
            s->SetValue(sliderValues_[i]);
        }
    }
}

void GamePlay::ApplySettingsSliders()
{
    for (int i = 0; i < 3; i++) {
        Slider *s = SliderOf(*settings_, SettingSliders[i].id);
        if (!s || s->value == sliderValues_[i]) {
            continue;
        }
        sliderValues_[i] = s->value;
        float value = float(s->value) / float(SettingSliders[i].maximum);
        switch (SettingSliders[i].id) {
        case SettingsEffects:
            TheSoundSystem->SetEffectsVolume(value);
            break;
        case SettingsMusic:
            TheSoundSystem->SetMusicVolume(value);
            break;
        default:
            value = 0.5f + 0.1f * float(s->value);
            TheDisplay->SetBrightness(value);
            break;
        }
        if (TheConfig) {
            TheConfig->SetFloat(SettingSliders[i].key, value);
        }
    }
}

void GamePlay::OpenSettingsDialog()
{
    BuildDialogs();
    LoadSettingsSliders();
    chat_->visible = 0;
    settings_->visible = 1;
    settingsSlide_ = settings_->height;
    TheInput->SetKeyListener(settings_.get());
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
}

void GamePlay::OpenChatWindow()
{
    BuildDialogs();
    chat_->visible = 1;
    TheInput->SetKeyListener(chat_.get());
}

namespace {
void CloseDialog(DialogPanel *panel, KeyListener *match)
{
    if (!panel || !panel->visible) {
        return;
    }
    panel->visible = 0;
    TheInput->SetKeyListener(match);
    TheInput->Reset();
}
} // namespace

void GamePlay::ClosePauseDialog()
{
    CloseDialog(pause_.get(), this);
}

void GamePlay::CloseSettingsDialog()
{
    CloseDialog(settings_.get(), this);
}

void GamePlay::CloseChatWindow()
{
    CloseDialog(chat_.get(), this);
}

void GamePlay::RenderDialog(DialogPanel &panel, float &slide)
{
    Display &d = *TheDisplay;
    const float unit = float(d.Height) / 600.0f;
    d.Set2D(true);
    d.SetZTest(false);
    d.World.PushScale(unit);
    d.World.PushMoveY(-300.0f);
    d.World.PushScale(2.3f);
    d.World.PushTranslate(Vec3 { -panel.width / 2.0f, panel.height - slide, 0.0f });
    slide = std::max(0.0f, slide - 200.0f * FrameTime);
    panel.HandleInput(ProfileControllerType());
    panel.DrawTree();
    panel.DrawOverlayTree();
    d.World.Pop(4);
    d.Set2D(false);
}

void GamePlay::RenderDialogs(float)
{
    if (PauseVisible()) {
        RenderDialog(*pause_, pauseSlide_);
        const int result = pause_->result;
        pause_->result = 0;
        switch (result) {
        case PauseContinue:
            ClosePauseDialog();
            break;
        case PauseQuitProgram:
            QuitApp();
            break;
        case PauseSettings:
            ClosePauseDialog();
            OpenSettingsDialog();
            break;
        case PauseEndMatch:
            ExitNextState = NextState::FrontEnd;
            nextState = NextState::ExitPicture;
            ClosePauseDialog();
            break;
        default:
            break;
        }
    }
    if (SettingsVisible()) {
        RenderDialog(*settings_, settingsSlide_);
        ApplySettingsSliders();
        const int result = settings_->result;
        settings_->result = 0;
        if (result == SettingsDone) {
            CloseSettingsDialog();
        }
    }
    if (ChatVisible()) {
        float none = 0.0f;
        RenderDialog(*chat_, none);
        if (chat_->result == ChatSend) {
            chat_->result = 0;
            CloseChatWindow();
        }
    }
}
