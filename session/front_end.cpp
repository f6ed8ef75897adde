// The front end's life: load, enter (with the last match's results), leave,
// the frame's update and render, the dialogs it runs, the roster and the
// language switch.
#include "session/front_end.h"

#include "core/app.h"
#include "core/escaped_text.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/display.h"
#include "display/pointer.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/keycodes.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "session/arcade_game.h"
#include "session/game_over.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "sound/sample.h"
#include "sound/sound_system.h"
#include "ui/cockpit.h"
#include "ui/controls_dialog.h"
#include "ui/game_pages.h"
#include "ui/info_screens.h"
#include "ui/ingame_dialogs.h"
#include "ui/looks.h"
#include "ui/network_pages.h"
#include "ui/player_pages.h"
#include "world/assets/asset_registry.h"
#include "world/crafts/player_pod.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs the lobby screen around a cockpit of pages. Load must succeed before Enter, since without a
// cockpit the other steps return early. In a frame, Update serves the network, moves the view and
// counts the timers; Render then lets the pages take input, may start a game, and draws the scene
// with dialogs and roster on top. Dialogs share one focus memory and report their results while
// being drawn. Leave saves settings and profile and records the session state, which the next
// Enter compares with the network before it merges the match's results.
FrontEnd *TheFrontEnd = nullptr;

// The position of a key is the text number that GetText takes, so the order here must stay in step
// with the text constants.
const char *const FrontEnd::TextKeys[TextCount]
    = { "UIReady", "UIVersion", "UILaunchWait", "UILaunchAbort", "UIPlayerWait", "UINetworkAlert",
          "UIJoinAlert", "UIInProgress", "UIConnecting", "UIConnected", "UIDisconnected",
          "PlayerJoin", "PlayerLeave", "UILostConn", "ChatSent", "UIHostLaunch", "UIHostSelect",
          "UIGuestReady", "UIGuestIdle", "UIGuestPlay", "Arcade", "King", "Rescue", "Deathmatch",
          "UILocked", "PlayerBadLoad", "PlayerBadSave", "PlayerDuplicate", "PlayerCreated",
          "PlayerDeleted", "PlayerSelect", "ConfirmReset", "ConfirmDelete", "GameOver", "EndHost" };

namespace {

// The profile's joystick, -1 for none.
int ProfileStick()
{
    const int stick = ProfileControllerType();
    // Types outside 0 to 3 become -1, so callers test for stick >= 0 before they ask the input
    // about a joystick.
    return stick >= 0 && stick < 4 ? stick : -1;
}

Pointer *RegistryPointer()
{
    return TheAssets ? TheAssets->pointer.get() : nullptr;
}

} // namespace

FrontEnd::FrontEnd(DeathmatchSettings &deathmatch)
    : deathmatch_(deathmatch)
{
    TheFrontEnd = this;
    view = BuildView(true);
}

FrontEnd::~FrontEnd()
{
    // Each registration is withdrawn only while it still names this object, so a successor that
    // has already registered keeps its place.
    if (TheFrontEnd == this) {
        TheFrontEnd = nullptr;
    }
    if (NetworkInstance && NetworkInstance->GetContext() == this) {
        NetworkInstance->SetContext(nullptr);
    }
    if (TheDisplay && TheDisplay->RestoreListener == this) {
        TheDisplay->SetRestoreListener(nullptr);
    }
}

bool FrontEnd::Load(GameData &data)
{
    messages_.Resize(MessageList::FrontEndLines, MessageList::FrontEndWidth, false);
    cockpit_ = std::make_unique<Cockpit>();
    // The cockpit comes first because the profile, player list and command line steps below are of
    // use only with pages to run; a failure here skips them all.
    if (!cockpit_->Load(data)) {
        // Without its model the front end has no pages to run.
        cockpit_.reset();
        return false;
    }
    const char *ambientNames[2] = { "UIAmbientA", "UIAmbientB" };
    for (int i = 0; i < 2; i++) {
        ambient_[i] = data.Get<Sample>(NodeType::Sound, ambientNames[i]);
        if (ambient_[i]) {
            TheSoundSystem->LoadSample(ambient_[i], false, false);
        } else if (TheAssets) {
            TheAssets->ReportMissing("sound", ambientNames[i]);
        }
    }

    const char *last = nullptr;
    // The last player is used only if the setting exists, is not empty and its profile loads. When
    // one of these fails, a default player named after the system's user takes its place.
    if (!(TheConfig && TheConfig->GetString("LastPlayer", last) && last && last[0]
            && LoadProfile(last))) {
        DefaultPlayer(SysInfo::UserName);
    }
    RefreshPlayerList();
    ApplyProfile();
    LoadStrings();
    ReadCommandLine();
    return true;
}

void FrontEnd::LoadStrings()
{
    for (int i = 0; i < TextCount; i++) {
        const char *text
            = TheAssets && TheAssets->strings ? TheAssets->strings->Get(TextKeys[i]) : nullptr;
        // A missing string is kept as an empty one, so GetText hands out a valid pointer even
        // before a string table exists.
        texts_[i] = text ? text : "";
    }
}

const char *FrontEnd::GetText(int text) const
{
    return text >= 0 && text < TextCount ? texts_[text].c_str() : "";
}

void FrontEnd::AddLine(int text, int type, const char *suffix)
{
    // With a suffix the translated text becomes the prefix and the suffix the body; without one
    // the translated text is itself the body.
    ShowLine(suffix ? GetText(text) : nullptr, suffix ? suffix : GetText(text), type);
}

void FrontEnd::ShowLine(const char *prefix, const char *text, int type, const Color *color)
{
    // The coloured form takes the prefix as it is, null included; the plain forms need separate
    // calls for with and without a prefix.
    if (color) {
        messages_.AddPrefixedColored(prefix, text, *color, type);
    } else if (prefix) {
        messages_.AddPrefixed(prefix, text, type);
    } else {
        messages_.Add(text, type);
    }
    // The log keeps what the lobby showed, for whoever reads the run later.
    Log::Printf("Lobby: %s%s\n", prefix ? prefix : "", text ? text : "");
}

void FrontEnd::ReadCommandLine()
{
    // A token longer than the session keeps is refused whole: cut, it could
    // name another machine.
    const auto take = [this](const char *token, const char *sw) {
        if (std::strlen(token) > std::size_t(MaxCommandText)) {
            Log::Printf("Command-line: %s argument longer than %d characters: ignored\n", sw,
                MaxCommandText);
            return false;
        }
        std::snprintf(commandText_, sizeof commandText_, "%s", token);
        return true;
    };
    const int join = CmdLine::Find("/join");
    const char *address = join >= 0 ? CmdLine::Arg(join + 1) : nullptr;
    // A /join with an address settles the matter, even if the address is refused: /host is then
    // not looked at. A /join without an address falls through to /host.
    if (address) {
        if (take(address, "/join")) {
            joinTries_ = 2;
            joinTimer_ = 3.0f;
            Log::Printf("Command-line: /join %s\n", Escaped(commandText_).c_str());
        }
        return;
    }
    const int host = CmdLine::Find("/host");
    if (host < 0) {
        return;
    }
    const char *name = CmdLine::Arg(host + 1);
    // The text is emptied first because /host works without a name and then hosts with an empty
    // one. A name that is too long cancels the hosting altogether.
    commandText_[0] = '\0';
    if (name && !take(name, "/host")) {
        return;
    }
    hostTries_ = 1;
    hostTimer_ = 0.25f;
    Log::Printf("Command-line: /host %s\n", Escaped(commandText_).c_str());
}

void FrontEnd::CommandLineStep(float dt)
{
    if (joinTries_ > 0) {
        // A session that has come up by any route ends the tries. Otherwise the first join comes
        // after about 3 seconds and the second about 6 seconds later, which gives the first one
        // time to connect.
        if (NetworkInstance->IsActive()) {
            joinTries_ = 0;
        } else {
            joinTimer_ -= dt;
            if (joinTimer_ < 0.0f) {
                joinTries_--;
                joinTimer_ = 6.0f;
                JoinGame(commandText_);
            }
        }
    }
    if (hostTries_ > 0) {
        if (NetworkInstance->IsActive()) {
            hostTries_ = 0;
        } else {
            hostTimer_ -= dt;
            if (hostTimer_ < 0.0f) {
                hostTries_--;
                hostTimer_ = 0.5f;
                // The single try comes after about a quarter of a second of updates.
                HostGame(commandText_, 4);
            }
        }
    }
}

void FrontEnd::ApplyLanguage()
{
    // Without a cockpit the id is 0, which the switch below treats as English.
    ApplyLanguage(cockpit_ ? cockpit_->DisplaySettings()->GetLanguage() : 0);
}

void FrontEnd::ApplyLanguage(int id)
{
    const char *language = "English";
    int script = FontSetLatin;
    switch (id) {
    case 2:
        language = "French";
        break;
    case 3:
        language = "German";
        break;
    case 4:
        language = "Spanish";
        break;
    case 5:
        language = "Italian";
        break;
    case 13:
        language = "Greek";
        script = FontSetGreek;
        break;
    case 14:
        language = "Russian";
        script = FontSetCyrillic;
        break;
    // Ids without a case of their own keep English and the Latin font set chosen above.
    default:
        break;
    }
    if (TheAssets) {
        if (TheAssets->strings) {
            // The table's language has to change before the loaders below run, as they copy or
            // look up their texts from it. Calling them earlier would leave the screens in the old
            // language.
            TheAssets->strings->SetLanguage(language);
        }
        TheAssets->SelectFontSet(script);
    }
    if (TheInput) {
        TheInput->SetKeyboardLayout(id);
    }
    LoadPodKindNames();
    LoadCockpitMessages();
    GamePlay::LoadMessageStrings();
    GameOver::LoadStrings();
    LoadStrings();
    if (TheDialogs.pause) {
        TheDialogs.pause->Localise();
    }
    if (TheDialogs.controls) {
        TheDialogs.controls->Localise();
    }
    if (TheDialogs.settings) {
        TheDialogs.settings->Localise();
    }
    if (TheDialogs.confirm) {
        TheDialogs.confirm->Localise();
    }
    if (cockpit_) {
        cockpit_->LocaliseTexts();
    }
    // Lines already shown are in the former language and cannot be translated afterwards, so the
    // list starts afresh with the version and ready lines.
    messages_.Clear();
    AddLine(UIVersion, MessageSilent);
    AddLine(UIReady, MessageSilent);
}

bool FrontEnd::Enter()
{
    AppState::Enter();
    // Without its cockpit (a failed Load) the screen has nothing to show.
    if (!cockpit_) {
        return false;
    }
    Cockpit &c = *cockpit_;
    OptionsPage &options = *c.Options();
    // On the first entry the saved settings go to the pages and from there to sound and display.
    // On later entries the flow is reversed: a match may have changed volumes or brightness, so
    // the pages take over the values now in force.
    if (firstEntry) {
        firstEntry = false;
        if (TheConfig) {
            TheConfig->ApplyToGame(*this);
        }
        if (TheHighScores) {
            TheHighScores->ApplyToGame(*this);
        }
        // The cap is read from the high scores page, so it has to follow the step that fills that
        // page from the stored scores.
        c.Demolition()->SetLevelCap(c.HighScores()->UnlockedLevel());
        TheSoundSystem->SetMusicVolume(options.GetMusicVolume());
        TheSoundSystem->SetEffectsVolume(options.GetEffectsVolume());
        TheDisplay->SetBrightness(options.GetBrightness());
        SetDetail(c.DisplaySettings()->GetDetail());
        ApplyLanguage();
    } else {
        options.SetMusicVolume(TheSoundSystem->GetMusicVolume());
        options.SetEffectsVolume(TheSoundSystem->GetEffectsVolume());
        options.SetBrightness(TheDisplay->Brightness);
    }

    NetworkInstance->SetContext(this);
    TheDisplay->SetRestoreListener(this);
    SetPointerBounds();
    if (TheInput->HasKeyboard()) {
        TheInput->EnableKeyboard(true);
    }
    if (TheInput->HasMouse()) {
        TheInput->EnableMouse(true);
    }
    const int stick = ProfileStick();
    if (stick >= 0) {
        TheInput->EnableJoystick(stick, true);
        TheInput->deadZone[stick] = 0.5f;
    }

    SetLights();
    TheDisplay->StartShake(0.0f, 0.0f);
    TheDisplay->StartFade(FadeIn, 2.0f, ColorBlack);
    NetworkInstance->SetStatusFlags(0);
    RequestTab();
    SyncTab(0);
    c.Reset();
    Widget::SetFocus(c.Main()->FindChild(MainScreen::LaunchCheck));
    if (TheAssets && TheAssets->music[MusicCockpit]) {
        TheSoundSystem->PlayMusic(TheAssets->music[MusicCockpit]);
    }
    ambientTimer_ = 10.0f + 10.0f * Random::AbsFloat();

    // The session was alive when this screen was left but ended during the match, so its leftovers
    // are cleared before the results are shown.
    if (wasInSession_ && !NetworkInstance->IsActive()) {
        LeaveSession();
    }
    MergeResults();

    spectatorClaims_ = 0;
    yawRate = pitchRate = autoTurn = 0.0f;
    idleTimer_ = 0.0f;
    rosterLogged_.clear();
    Log::Printf("Front end entered\n");
    return true;
}

void FrontEnd::MergeResults()
{
    // A modeId of 0 means that there is nothing to merge, as on the first entry without a match or
    // after a demonstration.
    if (Results.modeId == 0) {
        return;
    }
    Cockpit &c = *cockpit_;
    // The count is limited to the table's size before it serves as an index, since the table may
    // have been filled from the network.
    const int rows = std::clamp(Results.rowCount, 0, ResultTable::MaxRows);
    if (rows > 0) {
        ShowLine(nullptr, "", MessageSilent);
        // Rows are added from last to first, which makes row 0 the newest line in the list.
        for (int i = rows - 1; i >= 0; i--) {
            ResultRow &row = Results.rows[i];
            // Rows may come from the network: terminated before use.
            row.name[ResultRow::NameSize - 1] = '\0';
            row.scoreText[ResultRow::ScoreTextSize - 1] = '\0';
            const std::string line = ShowableText(row.name) + ": " + row.scoreText;
            ShowLine(nullptr, line.c_str(), MessageSilent);
        }
        if (Results.modeId == MatchMode::Arcade) {
            for (int i = 0; i < rows; i++) {
                c.HighScores()->InsertScore(
                    Results.rows[i].name, static_cast<std::int32_t>(Results.rows[i].score));
            }
            // Unlocking comes before the cap is read back, so a level reached in the match just
            // ended can be chosen straight away.
            c.HighScores()->UnlockLevel(CurrentArcadeLevel);
            c.Demolition()->SetLevelCap(c.HighScores()->UnlockedLevel());
        }
        Results.Clear();
        if (TheHighScores) {
            TheHighScores->StoreFromGame(*this);
        }
        AddLine(GameOverLine, MessageSilent);
    } else if (Results.final) {
        // A match that ended with nobody in its table (a goal reached
        // without participants) still ended: it was not the host leaving.
        AddLine(GameOverLine, MessageSilent);
    } else {
        const bool host = NetworkInstance->IsActive() && NetworkInstance->IsHost();
        // An empty, unfinished table means the match was broken off. The line is left out only for
        // a player who quit without being the host of a live session, since that player ended just
        // their own part.
        if (host || !Results.quit) {
            AddLine(EndHost, MessageSilent);
        }
    }
    // Marks the results as merged; otherwise the next Enter would report the same match again.
    Results.modeId = 0;
}

void FrontEnd::Leave()
{
    if (!cockpit_) {
        return;
    }
    if (TheConfig) {
        // The pages' values are gathered before the file is written. A failed save is only logged,
        // so that it does not keep the player on this screen.
        TheConfig->StoreFromGame(*this);
        if (!TheConfig->Save()) {
            Log::Printf("Front end: unable to save %s\n", ConfigFileName);
        }
    }
    if (CurrentProfile) {
        CurrentProfile->StoreFromGame(*this);
        if (!CurrentProfile->Save()) {
            Log::Printf("Front end: unable to save the player profile\n");
        }
    }
    // Noted now because the session may end during the match; Enter compares this with the
    // network's state on return.
    wasInSession_ = NetworkInstance->IsActive();
    wasHost_ = wasInSession_ && NetworkInstance->IsHost();
    if (NetworkInstance->GetContext() == this) {
        NetworkInstance->SetContext(nullptr);
    }
    if (TheDisplay->RestoreListener == this) {
        TheDisplay->SetRestoreListener(nullptr);
    }
    TheInput->SetKeyListener(nullptr);
    if (CurrentPointer) {
        CurrentPointer->MakeCurrent(false);
    }
    // Closing a hidden dialog does nothing, so all four can be passed without a check. This comes
    // before the focus memory is emptied because closing a visible one uses it.
    CloseDialog(TheDialogs.chat);
    CloseDialog(TheDialogs.confirm);
    CloseDialog(TheDialogs.controls);
    CloseDialog(TheDialogs.keyboard);
    focusMemory_ = nullptr;
}

void FrontEnd::RestoreScreen()
{
    if (cockpit_) {
        cockpit_->RestoreDeviceResources();
    }
}

void FrontEnd::SetPointerBounds()
{
    Pointer *pointer = RegistryPointer();
    if (!pointer) {
        return;
    }
    pointer->SetBounds(Vec2 { 0.0f, 0.0f }, Vec2 { TheDisplay->SizeF[0], TheDisplay->SizeF[1] });
    if (TheInput->HasMouse()) {
        pointer->MakeCurrent(true);
        if (TheDisplay->IsFullscreen()) {
            // At the centre, wherever the system's cursor was left: in a
            // corner the screen's edges would turn the view away at once.
            // A picture scaled onto the desktop follows the cursor, which
            // goes there too.
            pointer->SetPosition(TheDisplay->HalfWidth, TheDisplay->HalfHeight);
            platform::window::WarpCursor(
                TheDisplay->Window, int(TheDisplay->HalfWidth), int(TheDisplay->HalfHeight));
        } else {
            // In a window it goes to the cursor, or stays at the centre
            // while the cursor is elsewhere.
            pointer->SetPosition(TheDisplay->HalfWidth, TheDisplay->HalfHeight);
            pointer->Follow(TheDisplay->Window, false, 0.0f, 0.0f);
        }
        // Entering is no motion: a control that happens to lie under the
        // resting pointer does not take the focus from Launch.
        pointer->StorePrevious();
    }
}

void FrontEnd::SetLights()
{
    Display &d = *TheDisplay;
    const Color overlay = TheAssets ? TheAssets->colors[ColorHUDOverlay] : ColorWhite;
    // Each channel is averaged with white, and the colours are then cut to a quarter: an overlay
    // red of 0.5 gives 0.1875, while an alpha of 0.5 gives 0.75. Even a black overlay thus leaves
    // some ambient light.
    d.SetAmbient({ (overlay.r + 1.0f) * 0.5f * 0.25f, (overlay.g + 1.0f) * 0.5f * 0.25f,
        (overlay.b + 1.0f) * 0.5f * 0.25f, (overlay.a + 1.0f) * 0.5f });
    d.SetLightType(0, 2);
    d.SetLightDirection(0, { 0.0f, -1.0f, 0.0f });
    d.SetLightDiffuse(0, { 0.3f, 0.3f, 0.3f, 1.0f });
    d.SetLightSpecular(0, ColorBlack);
    d.SetLightType(1, 0);
    // The cockpit is updated and drawn 1100 units up, so this light sits 1.5 above its origin. If
    // that height changes in Render, this position must change with it.
    d.SetLightPosition(1, { 0.0f, 1101.5f, -0.5f });
    d.SetLightDiffuse(1, ColorWhite);
    d.SetLightSpecular(1, ColorWhite);
    d.SetLightRange(1, 20.0f);
    d.SetLightType(2, 2);
    d.SetLightDirection(2, { 0.0f, 0.7071068f, -0.7071068f });
    // The third light takes its tint from the overlay colour, with the diffuse part at three
    // tenths of it.
    d.SetLightDiffuse(2, { overlay.r * 0.3f, overlay.g * 0.3f, overlay.b * 0.3f, overlay.a });
    d.SetLightSpecular(2, overlay);
    d.SetLighting(true);
    d.SetSpecular(true);
    d.SetDither(d.Depth == 16);
    d.SetDepthRange(0.1f, 20.0f);
    d.SetFog(false);
    d.SetFiltering(true, true);
    d.SetCullMode(2);
    d.SetClearColor(ColorBlack);
}

void FrontEnd::Update()
{
    // The network is served before the pause check, so a session goes on being pumped while the
    // screen is paused or has no cockpit.
    NetworkInstance->Pump();
    if (paused || !cockpit_) {
        return;
    }
    AppState::Update();
    const float dt = FrameTime;
    Pointer *pointer = RegistryPointer();
    if (pointer) {
        // The old position has to be stored before Follow moves the pointer, or this frame's
        // motion would be lost.
        pointer->StorePrevious();
    }
    if (ThePhysicsWorld) {
        ThePhysicsWorld->Step();
    }
    TheDisplay->UpdateEffects();
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    UiPulse::Update();
    messages_.Update();
    // The info page works on its own copy, refreshed here each frame; lines written straight to
    // the page would be overwritten.
    cockpit_->Info()->Lines() = messages_;
    if (pointer) {
        pointer->Follow(
            TheDisplay->Window, TheDisplay->IsFullscreen(), TheInput->mouseDX, TheInput->mouseDY);
    }

    // Kept from before the keys are handled, so that UpdateIdle can tell whether the view has
    // turned in this frame.
    const float oldYaw = yaw, oldPitch = pitch;
    UpdateKeys(dt);
    UpdateAutoZoom(dt);
    // Built after the steps that may turn or zoom, so Render draws with this frame's values.
    view = BuildView(true);
    UpdateAmbient(dt);
    CommandLineStep(dt);
    UpdateIdle(dt, oldYaw, oldPitch);
    CheckTextCodes();
}

bool FrontEnd::CloseKeyReleased() const
{
    const int stick = ProfileStick();
    // Goes by the pressed state of Pause, Escape, mouse button 1 or button 9 of the profile's
    // joystick. That joystick button also toggles the launch in Render, but there only while no
    // dialog is visible.
    return TheInput->KeyPressed(KeyCode::Pause) || TheInput->KeyPressed(KeyCode::Escape)
        || TheInput->MouseButtonPressed(1)
        || (stick >= 0 && TheInput->JoystickButtonPressed(stick, 9));
}

void FrontEnd::UpdateKeys(float dt)
{
    // The four states are read once at the top, so a dialog opened or closed further down does not
    // change which branch this frame takes.
    const bool chat = TheDialogs.chat && TheDialogs.chat->visible;
    const bool keyboard = TheDialogs.keyboard && TheDialogs.keyboard->visible;
    const bool controls = TheDialogs.controls && TheDialogs.controls->visible;
    const bool confirm = TheDialogs.confirm && TheDialogs.confirm->visible;
    UpdateView(dt, !chat && !keyboard && !controls && !confirm);
    if (chat) {
        if (CloseKeyReleased()) {
            CloseDialog(TheDialogs.chat);
        }
    } else if (!keyboard && !controls) {
        if (confirm) {
            if (CloseKeyReleased()) {
                CloseDialog(TheDialogs.confirm);
            }
        } else {
            // Chat needs a live session, and no text box may have the focus: there the same key
            // could be meant as typing.
            if (NetworkInstance->IsActive() && !TextBoxFocused()
                && PlayerBindings.Pressed(ControlAction::Chat, ProfileStick())) {
                OpenDialog(TheDialogs.chat);
                TheDialogs.chat->Clear();
            }
        }
    }
    // The controls dialog closes here by Escape alone, not by the wider set that closes chat and
    // confirm.
    if (controls && TheInput->KeyPressed(KeyCode::Escape)) {
        CloseDialog(TheDialogs.controls);
    }
}

void FrontEnd::UpdateAmbient(float dt)
{
    ambientTimer_ -= dt;
    if (ambientTimer_ >= 0.0f) {
        return;
    }
    // The timer restarts before the sample is checked, so a missing sound just skips its turn
    // instead of being tried again every frame.
    ambientTimer_ = 10.0f + 10.0f * Random::AbsFloat();
    Sample *sample = ambient_[(Random::Int() & 1) != 0 ? 1 : 0];
    const float pan = Random::Float();
    if (!sample) {
        return;
    }
    // At the music's volume: the effects volume lent for the start.
    const float effects = TheSoundSystem->GetEffectsVolume();
    TheSoundSystem->SetEffectsVolume(TheSoundSystem->GetMusicVolume());
    if (sample->buffer) {
        sample->buffer->SetPan(pan);
    }
    TheSoundSystem->PlaySample(sample);
    TheSoundSystem->SetEffectsVolume(effects);
}

void FrontEnd::UpdateIdle(float dt, float oldYaw, float oldPitch)
{
    const int stick = ProfileStick();
    const bool input = TheInput->KeyPressed(-1) || TheInput->MouseButtonPressed(-1)
        || (stick >= 0 && TheInput->JoystickButtonPressed(stick, -1));
    // A session, a connection attempt, the attract mode being off, a turned view or any press
    // restarts the count. The demonstration therefore needs an unbroken idle stretch.
    if (NetworkInstance->IsActive() || NetworkInstance->IsConnecting()
        || !cockpit_->Options()->GetAttractMode() || yaw != oldYaw || pitch != oldPitch || input) {
        idleTimer_ = 0.0f;
        return;
    }
    idleTimer_ += dt;
    if (idleTimer_ > IdleSeconds) {
        idleTimer_ = 0.0f;
        // The exit picture comes next and reads ExitNextState when its time is up, so both values
        // have to be set together.
        ExitNextState = NextState::DemoGame;
        nextState = NextState::ExitPicture;
    }
}

bool FrontEnd::AnyDialogVisible() const
{
    // Counts only the four dialogs that DrawDialogs runs; the pause and settings dialogs have no
    // effect on this answer.
    for (const DialogPanel *d : { static_cast<const DialogPanel *>(TheDialogs.chat),
             static_cast<const DialogPanel *>(TheDialogs.confirm),
             static_cast<const DialogPanel *>(TheDialogs.controls),
             static_cast<const DialogPanel *>(TheDialogs.keyboard) }) {
        if (d && d->visible) {
            return true;
        }
    }
    return false;
}

bool FrontEnd::TextBoxFocused() const
{
    return FocusedWidget && FocusedWidget->kind == KindTextBox;
}

void FrontEnd::OpenDialog(DialogPanel *dialog)
{
    if (!dialog) {
        return;
    }
    // There is one slot for the focus, so opening a second dialog over a first replaces the widget
    // remembered for the first.
    focusMemory_ = FocusedWidget;
    dialog->SetVisible(true);
    TheInput->SetKeyListener(dialog);
}

void FrontEnd::CloseDialog(DialogPanel *dialog)
{
    if (!dialog || !dialog->visible) {
        return;
    }
    dialog->SetVisible(false);
    Widget *focus = focusMemory_;
    // With nothing remembered the focus goes to the launch control, so that the keyboard still has
    // a place to start from.
    if (!focus && cockpit_ && cockpit_->Main()) {
        focus = cockpit_->Main()->FindChild(MainScreen::LaunchCheck);
    }
    focusMemory_ = nullptr;
    Widget::SetFocus(focus);
    // The listener is withdrawn only if it is this dialog; another that has taken over since keeps
    // the keys.
    if (TheInput->listener == dialog) {
        TheInput->SetKeyListener(nullptr);
    }
    TheInput->Reset();
}

void FrontEnd::OpenConfirm(int text, int action)
{
    if (!TheDialogs.confirm) {
        return;
    }
    TheDialogs.confirm->SetMessage(GetText(text));
    // The action waits in the dialog until Yes is chosen, when DrawDialogs hands it to
    // RunConfirmed. Message and action are set first, so the dialog never appears with those of an
    // earlier question.
    TheDialogs.confirm->SetAction(action);
    OpenDialog(TheDialogs.confirm);
}

void FrontEnd::OpenControls(int page)
{
    if (!TheDialogs.controls) {
        return;
    }
    TheDialogs.controls->SetDevice(page);
    OpenDialog(TheDialogs.controls);
}

void FrontEnd::Render()
{
    if (paused || !cockpit_) {
        return;
    }
    Display &d = *TheDisplay;
    d.SetSolid(true);
    d.SetTextScale(0.4f);
    if (TheAssets) {
        d.SetFont(TheAssets->currentFonts[FontHUDMedium]);
    }
    d.SetCamera(view);
    // The pages take input under the same shift as they are drawn with. This push is popped before
    // BeginScene, so the early return there leaves the stack balanced.
    d.World.PushMoveY(1100.0f);
    // While a dialog is visible the pages are not updated, so one press cannot work both the
    // dialog and the page behind it.
    if (!AnyDialogVisible()) {
        DoAction(cockpit_->Update(ProfileStick()));
        const int stick = ProfileStick();
        if (stick >= 0 && TheInput->JoystickButtonPressed(stick, 9)) {
            MainScreen &main = *cockpit_->Main();
            main.SetLaunchState(!main.GetLaunchState());
            if (main.GetLaunchState()) {
                OnLaunch();
            } else {
                CancelLaunch();
            }
        }
    }
    if (autoTurn != 0.0f) {
        ComputeAutoTurn();
    }
    d.World.Pop();
    // Asked on every frame while the launch state is on, whether a page or the joystick button set
    // it.
    if (cockpit_->Main()->GetLaunchState()) {
        StartGame();
    }

    if (!d.BeginScene(true)) {
        SleepMs(200);
        return;
    }
    for (int i = 0; i < 3; i++) {
        d.EnableLight(i, true);
    }
    d.World.PushMoveY(1100.0f);
    cockpit_->Draw();
    d.World.Pop();
    d.DrawEffects();

    d.Set2D(true);
    d.SetTextScale(0.7f);
    d.SetZTest(false);
    if (!AnyDialogVisible()) {
        const float s = float(d.Height) / 600.0f;
        // The right bar is the left one mirrored, which turns its winding
        // round: drawn without culling, or it would be dropped.
        d.SetCullMode(0);
        for (int side = 0; side < 2; side++) {
            // With a half width of 400 the bars stand at -390 and 390, ten units in from the
            // edges.
            d.World.PushTranslate(
                Vec3 { side == 0 ? 10.0f - d.HalfWidth : d.HalfWidth - 10.0f, 0.0f, 0.0f });
            d.World.PushScaleXYZ(Vec3 { side == 0 ? 1.0f : -1.0f, 1.0f, 1.0f });
            VduSkin::DrawQuad(VduSkin::QuadSidePanel, 0.0f, -100.0f * s, 30.0f * s, 200.0f * s);
            d.World.Pop(2);
        }
        d.SetCullMode(2);
    }
    d.Set2D(false);
    // Dialogs come after the cockpit and side bars so that they lie on top.
    DrawDialogs();
    DrawRoster();
    DrawFrameRate();
    d.EndScene();
}

int FrontEnd::RunDialog(DialogPanel &panel, bool chat)
{
    Display &d = *TheDisplay;
    const float h = float(d.Height);
    d.Set2D(true);
    d.SetZTest(false);
    // Font and text scale are put back at the end, so a dialog does not change how the roster and
    // frame rate are drawn.
    Font *font = d.CurrentFont;
    const float textScale = d.TextScale;
    int levels = 1;
    if (chat) {
        // Three lines above the bottom edge, clear of the caption drawn
        // there at the end of the frame, in the heads-up font at 0.7.
        d.World.PushScale(h / 600.0f);
        // A panel height of 20 gives 60 - 300 = -240, which is 60 units above the bottom edge at
        // -300. The two pushes here are why levels becomes 2.
        d.World.PushMoveY(3.0f * panel.height - 300.0f);
        levels = 2;
        if (TheAssets) {
            d.SetFont(TheAssets->currentFonts[FontHUDMedium]);
        }
        d.SetTextScale(0.7f);
    } else {
        // The fading dialogs are centred on their origin, in units of
        // 1/250 of the screen's height.
        d.World.PushScale(h * 0.004f);
    }
    // Input is handled under the transform the panel is drawn with, and the result is read before
    // drawing; the caller acts on it after the transforms are popped.
    panel.HandleInput(ProfileStick());
    const int result = panel.result;
    // A quad of the look's atlas at no size puts the normal blend back for
    // the dialog's fills.
    VduSkin::DrawQuad(VduSkin::QuadButton, 0.0f, 0.0f, 0.0f, 0.0f);
    panel.DrawTree();
    panel.DrawOverlayTree();
    d.World.Pop(levels);
    d.SetFont(font);
    d.SetTextScale(textScale);
    d.Set2D(false);
    return result;
}

void FrontEnd::DrawDialogs()
{
    if (TheDialogs.chat && TheDialogs.chat->visible
        && RunDialog(*TheDialogs.chat, true) == ChatWindow::Send) {
        // The text is copied out before the window closes. An empty message closes the window but
        // sends and shows nothing.
        const std::string text = TheDialogs.chat->GetText();
        CloseDialog(TheDialogs.chat);
        if (!text.empty()) {
            NetworkInstance->SendTextAll(text.c_str());
            const Color grey { 0.7f, 0.7f, 0.7f, 1.0f };
            // The network gets the text as typed; only the local line goes through ShowableText.
            ShowLine(GetText(ChatSent), ShowableText(text.c_str()).c_str(), MessageInfo, &grey);
        }
    }
    if (TheDialogs.controls && TheDialogs.controls->visible) {
        const int r = RunDialog(*TheDialogs.controls, false);
        if (r == ControlsDialog::Accept) {
            CloseDialog(TheDialogs.controls);
            // The dialog edits a working copy, so the bindings in use change only on Accept and
            // Cancel needs no undoing. The profile takes them over here, while this screen writes
            // its file in Leave.
            PlayerBindings = TheDialogs.controls->working;
            if (CurrentProfile) {
                CurrentProfile->StoreFromGame(*this);
            }
        } else if (r == ControlsDialog::Cancel) {
            CloseDialog(TheDialogs.controls);
        }
    }
    if (TheDialogs.confirm && TheDialogs.confirm->visible) {
        const int r = RunDialog(*TheDialogs.confirm, false);
        if (r == ConfirmDialog::Yes) {
            // Closed first, so the focus is already restored when the action runs.
            CloseDialog(TheDialogs.confirm);
            RunConfirmed(TheDialogs.confirm->GetAction());
        } else if (r == ConfirmDialog::No) {
            CloseDialog(TheDialogs.confirm);
        }
    }
    if (TheDialogs.keyboard && TheDialogs.keyboard->visible) {
        const int r = RunDialog(*TheDialogs.keyboard, false);
        if (r == KeyboardDialog::Done || r == KeyboardDialog::Cancelled) {
            CloseDialog(TheDialogs.keyboard);
        }
    }
}

void FrontEnd::RunConfirmed(int action)
{
    if (action == ConfirmDialog::ResetHighScores) {
        ResetHighScores();
    } else if (action == ConfirmDialog::DeletePlayer) {
        DeletePlayer();
    }
}

const char *FrontEnd::StatusText(std::uint32_t status) const
{
    // 0 is idle and 1 is ready; any other value, such as 2 or an unexpected one from the network,
    // reads as playing.
    return GetText(status == 0 ? UIGuestIdle : status == 1 ? UIGuestReady : UIGuestPlay);
}

void FrontEnd::DrawRoster()
{
    Network &net = *NetworkInstance;
    if (!net.IsActive()) {
        // Forgetting the logged rows makes the next session log its roster even if it looks the
        // same as the last.
        rosterLogged_.clear();
        return;
    }
    Display &d = *TheDisplay;
    const float s = float(d.Height) / 600.0f;
    d.SetColor(ColorGreen);
    d.SetTextScale(0.6f * s);
    if (TheAssets) {
        d.SetFont(TheAssets->currentFonts[FontHUDMedium]);
    }
    d.SetTextStyle(TextPlain);
    // The rows as the log keeps them: without the latency, which changes
    // all the time.
    std::string rows;
    char line[128];
    // The own row comes first and has no latency. Text beyond the buffer's 127 characters is cut.
    std::snprintf(line, sizeof line, "%c %s <%s>", net.IsHost() ? '*' : ' ',
        ShowableText(net.GetPlayerName()).c_str(), StatusText(net.GetStatusFlags()));
    rows += std::string("Roster: ") + line + "\n";
    float y = 10.0f * s;
    d.DrawText2D(line, 10.0f * s, y);
    for (int i = 0; i < Network::kMaxSystems; i++) {
        NetSystem *system = net.GetSystem(i);
        // Skips unused slots, which have id 0, and the own system, whose row is already drawn.
        if (!system || system->systemId == 0 || system->systemId == net.GetOwnSystemId()) {
            continue;
        }
        // One byte longer than the field and zeroed, so a name that fills the whole field is still
        // terminated.
        char name[sizeof system->name + 1] = {};
        std::memcpy(name, system->name, sizeof system->name);
        const std::string shown = ShowableText(name);
        const char host = net.IsHostSystem(system) ? '*' : ' ';
        const char *status = StatusText(system->status);
        y += 20.0f * s;
        // Latency is kept in seconds and shown in whole milliseconds: 0.25 appears as 250.
        std::snprintf(line, sizeof line, "%c %s <%s, %d>", host, shown.c_str(), status,
            static_cast<int>(system->latency * 1000.0f));
        d.DrawText2D(line, 10.0f * s, y);
        std::snprintf(line, sizeof line, "%c %s <%s>", host, shown.c_str(), status);
        rows += std::string("Roster: ") + line + "\n";
    }
    // The roster is built every frame but logged only when a name, a status, the host mark or the
    // set of systems changes.
    if (rows != rosterLogged_) {
        rosterLogged_ = rows;
        Log::Printf("%s", rows.c_str());
    }
}
