// The front end's players and settings: the profiles in the "Player" folder
// (select, create, delete, list), the high-score page, and what the three
// settings trees exchange with the cockpit's pages.
#include "core/file.h"
#include "core/log.h"
#include "core/text.h"
#include "display/display.h"
#include "input/bindings.h"
#include "input/input.h"
#include "net/network.h"
#include "platform/window/window.h"
#include "session/front_end.h"
#include "ui/cockpit.h"
#include "ui/game_pages.h"
#include "ui/network_pages.h"
#include "ui/player_pages.h"
#include "world/effects/impact_effects.h"
#include "world/pods/projectiles.h"

#include <algorithm>

namespace {

// The current profile's name, empty without one.
std::string CurrentName()
{
    // The pointer starts null and is tested again after the lookup, so a found key without a value
    // still gives the empty string rather than a string built from null.
    const char *name = nullptr;
    if (CurrentProfile && CurrentProfile->GetString("Player0/Name", name) && name) {
        return name;
    }
    return {};
}

// Passes the name through PlayerName before storing it, so CurrentName gives back the adjusted
// form, which can differ from the argument. CurrentProfile is used without a test: each caller has
// to make sure that it exists.
void SetCurrentName(const std::string &name)
{
    CurrentProfile->SetString("Player0/Name", PlayerName(name.c_str()).c_str());
}

} // namespace

// False means that there is no profile object or that its load failed; the name is then left
// alone. Success fills the profile only, and ApplyProfile is a separate step that carries the
// settings into the game.
bool FrontEnd::LoadProfile(const char *name)
{
    if (!CurrentProfile || !CurrentProfile->Load(name)) {
        return false;
    }
    // A name is kept as the player page shows it.
    SetCurrentName(CurrentName());
    return true;
}

// Puts the profile back to defaults under the given name, with null counting as no name. Like
// LoadProfile it does not apply the result.
void FrontEnd::DefaultPlayer(const char *name)
{
    if (!CurrentProfile) {
        return;
    }
    CurrentProfile->Reset();
    SetCurrentName(name ? name : "");
    const std::string player = CurrentName();
    // The defaults are written only when no profile of that name exists, so a file already there
    // is not overwritten. The test uses the stored name, since SetCurrentName may have changed the
    // one passed in.
    if (!player.empty() && !Profile::Exists(player.c_str())) {
        CurrentProfile->Save();
    }
}

void FrontEnd::ApplyProfile()
{
    if (CurrentProfile) {
        CurrentProfile->ApplyToGame(*this);
    }
}

// The store has to come before the save: it brings the game's present settings into the profile,
// and without it the file would get the values of the last store.
void FrontEnd::SaveCurrentProfile()
{
    if (!CurrentProfile) {
        return;
    }
    CurrentProfile->StoreFromGame(*this);
    CurrentProfile->Save();
}

// Switches to the player chosen on the page: saves the outgoing profile, loads the chosen one or
// falls back to defaults, then applies the outcome. Nothing happens without a selection or a
// profile object.
void FrontEnd::SelectPlayer()
{
    PlayerPage &page = *cockpit_->Players();
    const char *selected = page.GetSelectedName();
    if (!selected || !CurrentProfile) {
        return;
    }
    // The name and path are copied out of the page here, so that the steps below, which save, load
    // and apply profiles, do not depend on the page's own pointers.
    const std::string name = selected;
    const char *file = page.GetSelectedFile();
    const std::string path = file ? file : "";
    // Choosing the player who is already current changes nothing, so settings altered since the
    // last save are not replaced by those in the file.
    if (SameText(name.c_str(), CurrentName().c_str())) {
        return;
    }
    // The outgoing player's settings must be written while the profile still holds them; the load
    // that follows replaces them.
    SaveCurrentProfile();
    // The row's file is preferred to the name, because a file need not be called after the name
    // stored in it. The name serves only when the row carries no path.
    const bool loaded = path.empty() ? CurrentProfile->Load(name.c_str())
                                     : CurrentProfile->LoadFile(path.c_str());
    if (loaded) {
        // A loaded file that stores no name takes the one shown in the list; otherwise the file's
        // own name is stored again in its adjusted form.
        SetCurrentName(CurrentName().empty() ? name : CurrentName());
        ShowLine(GetText(PlayerSelectText), ShowableText(name.c_str()).c_str(), MessageInfo);
    } else {
        // Defaults under the chosen name, so that the player stays the one
        // selected.
        CurrentProfile->Reset();
        SetCurrentName(name);
        AddLine(PlayerBadLoad, MessageAlert);
    }
    // Runs after a failed load too, so that the game receives the defaults instead of keeping the
    // previous player's settings.
    ApplyProfile();
}

void FrontEnd::CreatePlayer()
{
    if (!CurrentProfile) {
        return;
    }
    const std::string name = PlayerName(cockpit_->Players()->GetNameText());
    if (name.empty()) {
        return;
    }
    // The duplicate test comes before anything is saved or renamed, so a refused name leaves both
    // the current profile and the existing file as they were.
    if (Profile::Exists(name.c_str())) {
        AddLine(PlayerDuplicate, MessageAlert);
        return;
    }
    // Saved under the old name first. After the rename below, the same profile object stands for
    // the new player, and the old one's latest changes would miss their file.
    SaveCurrentProfile();
    // The new player starts with the current settings.
    SetCurrentName(name);
    if (CurrentProfile->Save()) {
        AddLine(PlayerCreated, MessageSuccess);
    } else {
        AddLine(PlayerBadSave, MessageAlert);
        // After a failed save the new name stays current but with default settings, and
        // ApplyProfile below passes those on to the game.
        CurrentProfile->Reset();
        SetCurrentName(name);
    }
    ApplyProfile();
    RefreshPlayerList();
}

// Removes the selected player's file. Only when that player is the current one is another profile
// loaded and applied; otherwise the list alone is refreshed.
void FrontEnd::DeletePlayer()
{
    PlayerPage &page = *cockpit_->Players();
    const char *selected = page.GetSelectedName();
    if (!selected || !CurrentProfile) {
        return;
    }
    const std::string name = selected;
    // A row without a path falls back to the file name derived from the player's name.
    const std::string path
        = page.GetSelectedFile() ? page.GetSelectedFile() : ProfileFileName(name.c_str());
    // If the file cannot be removed, the method stops before any change, so the list and the
    // current player still agree with the folder.
    if (!RemoveFile(path.c_str())) {
        Log::Printf("Front end: unable to remove %s\n", path.c_str());
        return;
    }
    AddLine(PlayerDeleted, MessageSuccess);
    if (SameText(name.c_str(), CurrentName().c_str())) {
        // The first other profile becomes the player; defaults when none.
        std::string next, nextPath;
        if (Profile::FindFirst()) {
            const char *found = nullptr;
            std::string foundPath;
            while (Profile::ReadNextName(found, foundPath)) {
                // Files with an empty name are passed over, as in RefreshPlayerList, so the
                // successor is one that the list can show.
                if (found && found[0]) {
                    next = found;
                    nextPath = foundPath;
                    break;
                }
            }
        }
        // The search is ended whether it found nothing, ran out or was left early by the break.
        Profile::EndFind();
        if (!next.empty() && CurrentProfile->LoadFile(nextPath.c_str())) {
            SetCurrentName(CurrentName().empty() ? next : CurrentName());
        } else {
            CurrentProfile->Reset();
            // Reached when no named profile is left, where next is empty, or when its file fails
            // to load, where the defaults go under its name.
            SetCurrentName(next);
        }
        const std::string player = CurrentName();
        // An empty name is not saved, and a profile that already exists is not overwritten by the
        // defaults.
        if (!player.empty() && !Profile::Exists(player.c_str())) {
            CurrentProfile->Save();
        }
        ApplyProfile();
    }
    RefreshPlayerList();
}

void FrontEnd::RefreshPlayerList()
{
    PlayerPage &page = *cockpit_->Players();
    page.ClearList();
    if (Profile::FindFirst()) {
        const char *name = nullptr;
        std::string path;
        int rows = 0;
        // The row limit is tested first, so no further file is read once the page is full.
        // Nameless files do not count towards the limit.
        while (rows < PlayerPage::MaxPlayers && Profile::ReadNextName(name, path)) {
            // A file that holds no name cannot be told from the others.
            if (name && name[0]) {
                page.AddPlayer(name, path.c_str());
                rows++;
            }
        }
    }
    Profile::EndFind();
    // Rows are sorted before the selection is made, so the current player is selected in the
    // list's final order.
    page.SortList();
    const std::string current = CurrentName();
    page.SelectPlayer(current.c_str());
}

void FrontEnd::ResetHighScores()
{
    HighScorePage &page = *cockpit_->HighScores();
    // The page is emptied first, because the high-score tree then takes its values from this
    // object, whose GetRow reads that page. The unlocked level is not touched here.
    for (int i = 0; i < HighScorePage::Rows; i++) {
        page.SetRow(i, "", 0);
    }
    if (TheHighScores) {
        TheHighScores->StoreFromGame(*this);
    }
}

// ---- the controls and the display ----

void FrontEnd::ApplyControllerChoice()
{
    ControlsPage &page = *cockpit_->Controls();
    const int device = page.GetSelectedDevice();
    // Leaves at most one joystick enabled. With device 2, joysticks 0, 1 and 3 are switched off;
    // with a negative device all four are, and the force feedback step is skipped.
    for (int i = 0; i < 4; i++) {
        EnableJoystick(i, i == device);
    }
    if (device >= 0) {
        SetForceFeedback(device, page.GetForceFeedback());
    }
    if (CurrentProfile) {
        CurrentProfile->StoreFromGame(*this);
    }
}

void FrontEnd::SetDetail(int detail)
{
    EffectDetailLevel = detail;
}

void FrontEnd::ChangeDisplayMode()
{
    Display &d = *TheDisplay;
    const int mode = cockpit_->DisplaySettings()->GetResolution();
    // From now on GetConfigValues reports the page's resolution; until this is set it leaves that
    // value out.
    resolutionChosen_ = true;
    if (d.IsFullscreen()) {
        // Choosing the mode already in use does not switch again. If the change fails, mode 2 is
        // requested in its place.
        if (mode != d.GetModeIndex() && !d.ChangeMode(mode)) {
            d.ChangeMode(2);
        }
    } else if (d.Window) {
        // The window takes the mode's size where it stands; the display
        // follows its client area.
        int x = 0, y = 0, w = 0, h = 0;
        platform::window::WindowRect(d.Window, x, y, w, h);
        platform::window::Move(d.Window, x, y, Display::ModeWidth(mode), Display::ModeHeight(mode));
        d.ChangeMode(0);
    }
    // Both are redone after either path, since the display may now have another size or mode.
    SetPointerBounds();
    SetLights();
}

// ---- the settings trees' view of the pages ----

void FrontEnd::GetConfigValues(ConfigValues &v)
{
    Cockpit &c = *cockpit_;
    const auto mode = [](const GameSettingsPage &page, ModePageValues &out) {
        out.lives = static_cast<std::int16_t>(page.GetLives());
        out.opponents = static_cast<std::int16_t>(page.GetOpponents());
        out.timeLimit = static_cast<std::int16_t>(page.GetTimeLimit());
        out.level = static_cast<std::int16_t>(page.GetLevel());
    };
    // The zoom set by hand is kept, not currentZoom, which automatic zoom may have moved for the
    // moment.
    v.cockpitZoom = manualZoom;
    v.gameMode = static_cast<std::int16_t>(c.GetGamePage());
    v.networkMode = static_cast<std::int16_t>(c.GetNetworkPage());
    v.playerMode = static_cast<std::int16_t>(c.GetPlayerPage());
    mode(*c.King(), v.king);
    mode(*c.Demolition(), v.demolition);
    mode(*c.Deathmatch(), v.deathmatch);
    const OptionsPage &o = *c.Options();
    v.musicVolume = o.GetMusicVolume();
    v.soundFXVolume = o.GetEffectsVolume();
    v.brightness = o.GetBrightness();
    v.enableLaunch = o.GetLaunchSequence();
    v.enableAttract = o.GetAttractMode();
    v.autoZoom = o.GetAutoZoom();
    // The page shows no radio for a window or a mode it does not list: the
    // file keeps its resolution until the player picks one.
    if (resolutionChosen_) {
        v.resolution = static_cast<std::int16_t>(c.DisplaySettings()->GetResolution());
    }
    v.detail = static_cast<std::int16_t>(c.DisplaySettings()->GetDetail());
    // The display page offers no language: the file keeps its own.
    v.netPort = c.Host()->GetPort();
    v.netMaxPlayers = static_cast<std::int16_t>(c.Host()->GetPlayers());
    v.netAddress = c.Join()->GetAddress();
}

// Each value is optional, and one that is absent leaves its page as it is. A partly filled set can
// therefore be applied without resetting the rest.
void FrontEnd::SetConfigValues(const ConfigValues &v)
{
    Cockpit &c = *cockpit_;
    const auto mode = [](GameSettingsPage &page, const ModePageValues &in) {
        if (in.lives) {
            page.SetLives(*in.lives);
        }
        if (in.opponents) {
            page.SetOpponents(*in.opponents);
        }
        if (in.timeLimit) {
            page.SetTimeLimit(*in.timeLimit);
        }
        if (in.level) {
            page.SetLevel(*in.level);
        }
    };
    // A value that differs from itself is NaN, which std::clamp would let through. Other values
    // are limited as the manual zoom controls are, so a stored 5.0 becomes 1.8. Setting
    // currentZoom as well makes the view start there instead of gliding to it.
    if (v.cockpitZoom && *v.cockpitZoom == *v.cockpitZoom) {
        manualZoom = currentZoom = std::clamp(*v.cockpitZoom, -1.4f, 1.8f);
    }
    if (v.gameMode) {
        c.SetGamePage(*v.gameMode);
    }
    // A number outside the accepted range is ignored, so the page shown before stays.
    if (v.networkMode && *v.networkMode >= 0 && *v.networkMode <= 2) {
        c.SetNetworkPage(*v.networkMode);
    }
    if (v.playerMode && *v.playerMode >= 0 && *v.playerMode <= 3) {
        c.SetPlayerPage(*v.playerMode);
    }
    mode(*c.King(), v.king);
    mode(*c.Demolition(), v.demolition);
    mode(*c.Deathmatch(), v.deathmatch);
    OptionsPage &o = *c.Options();
    if (v.musicVolume) {
        o.SetMusicVolume(*v.musicVolume);
    }
    if (v.soundFXVolume) {
        o.SetEffectsVolume(*v.soundFXVolume);
    }
    if (v.brightness) {
        o.SetBrightness(*v.brightness);
    }
    if (v.enableLaunch) {
        o.SetLaunchSequence(*v.enableLaunch);
    }
    if (v.enableAttract) {
        o.SetAttractMode(*v.enableAttract);
    }
    if (v.autoZoom) {
        o.SetAutoZoom(*v.autoZoom);
    }
    if (v.detail) {
        c.DisplaySettings()->SetDetail(*v.detail);
    }
    if (v.netPort) {
        c.Host()->SetPort(*v.netPort);
    }
    if (v.netMaxPlayers) {
        c.Host()->SetPlayers(*v.netMaxPlayers);
    }
    if (v.netAddress) {
        c.Join()->SetAddress(v.netAddress->c_str());
    }
}

std::int16_t FrontEnd::ControlsController()
{
    return static_cast<std::int16_t>(cockpit_->Controls()->GetSelectedDevice());
}

bool FrontEnd::ControlsForce()
{
    return cockpit_->Controls()->GetForceFeedback();
}

void FrontEnd::GetBindings(ProfileBindings &bindings)
{
    PlayerBindings.ToProfile(bindings);
}

// Only marks the row and hands the name to the network. Unlike the overload without arguments, it
// loads and saves nothing, so applying a profile can use it without starting another switch.
void FrontEnd::SelectPlayer(const char *name)
{
    cockpit_->Players()->SelectPlayer(name);
    if (NetworkInstance && name) {
        NetworkInstance->SetPlayerName(name);
    }
}

void FrontEnd::SetControlsController(std::int16_t controller)
{
    cockpit_->Controls()->SetSelectedDevice(controller);
}

// Indexes outside 0 to 3 and joysticks that are not present are ignored, so ApplyControllerChoice
// can run through all four slots. Enabling also sets the dead zone to 0.5; disabling leaves it.
void FrontEnd::EnableJoystick(int index, bool enable)
{
    if (!TheInput || index < 0 || index >= 4 || !TheInput->JoystickPresent(index)) {
        return;
    }
    TheInput->EnableJoystick(index, enable);
    if (enable) {
        TheInput->deadZone[index] = 0.5f;
    }
}

void FrontEnd::SetControlsForce(bool on)
{
    cockpit_->Controls()->SetForceFeedback(on);
}

void FrontEnd::SetForceFeedback(int joystick, bool on)
{
    if (TheInput && joystick >= 0 && joystick < 4 && TheInput->JoystickPresent(joystick)) {
        TheInput->EnableForceFeedback(joystick, on);
    }
}

void FrontEnd::SetBindings(const ProfileBindings &bindings)
{
    PlayerBindings.FromProfile(bindings);
}

bool FrontEnd::GetRow(int row, std::string &name, std::int32_t &score)
{
    return cockpit_->HighScores()->GetRow(row, name, score);
}

void FrontEnd::SetRow(int row, const char *name, std::int32_t score)
{
    cockpit_->HighScores()->SetRow(row, name, score);
}

std::int16_t FrontEnd::UnlockedLevel()
{
    return cockpit_->HighScores()->UnlockedLevel();
}

void FrontEnd::SetUnlockedLevel(std::int16_t level)
{
    cockpit_->HighScores()->SetUnlockedLevel(level);
}
