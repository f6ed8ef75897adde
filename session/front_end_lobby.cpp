// The front end's lobby: hosting, joining and leaving sessions, the network's
// callbacks, the mode pages kept alike on host and guests, the launch, the
// cockpit's action codes and the name box's hidden codes.
#include "core/app.h"
#include "core/log.h"
#include "core/text.h"
#include "display/display.h"
#include "input/input.h"
#include "input/keycodes.h"
#include "net/wire.h"
#include "session/deathmatch_game.h"
#include "session/front_end.h"
#include "session/game_play.h"
#include "session/match_network.h"
#include "session/result_table.h"
#include "sound/sound_system.h"
#include "ui/cockpit.h"
#include "ui/controls_dialog.h"
#include "ui/game_pages.h"
#include "ui/ingame_dialogs.h"
#include "ui/looks.h"
#include "ui/network_pages.h"
#include "ui/player_pages.h"
#include "world/physics/physics_world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int TabMessageSize = kMessageHeaderSize;
// The eight bytes past the header are four 16-bit values: lives, opponents, time limit and level.
// SyncTab writes them and RecvMessage reads them in that order, so a new field means changing this
// size and both ends together.
constexpr int DeathmatchTabSize = kMessageHeaderSize + 8;

// A lobby message's header: the game family's type word and this machine's clock.
void WriteHeader(WireWriter &w, std::uint16_t type)
{
    // The family bits share one word with the type; RecvMessage strips them again with kTypeMask
    // before it compares types.
    w.U16(static_cast<std::uint16_t>(kFamilyGame | type));
    w.F32(ElapsedTime.load());
}

// A null on either side, or on both, counts as different, so a missing text never matches a code.
bool SameName(const char *a, const char *b)
{
    return a && b && SameText(a, b);
}

} // namespace

// The gate for whatever only a host may send. It is false offline and on guests, which lets
// callers such as SyncTab be called from shared paths without asking first.
bool FrontEnd::IsSessionHost()
{
    return NetworkInstance->IsActive() && NetworkInstance->IsHost();
}

// Puts the host and join pages back to their state without a session, undoing what HostAt and
// JoinGame hide or disable. Anything more those two switch off has to be switched on again here,
// or it stays off after the session ends.
void FrontEnd::ResetSessionPages()
{
    Cockpit &c = *cockpit_;
    HostPage &host = *c.Host();
    JoinPage &join = *c.Join();
    host.ShowOpen(true);
    host.ShowClose(false);
    join.ShowJoin(true);
    join.EnableAddress(true);
    join.ShowLeave(false);
    host.SetStatus(nullptr);
    join.SetStatus(nullptr);
    host.SetEnabled(true);
    join.SetEnabled(true);
    c.Main()->EnableGameModes(true);
    c.Main()->EnablePlayerButtons(true);
    c.EnableGamePages(true);
}

void FrontEnd::HostGame(const char *text, int maxPlayers)
{
    // The result can be dropped because HostAt has already put its failure into the message list.
    HostAt(text, DefaultPort, maxPlayers);
}

bool FrontEnd::HostAt(const char *text, int port, int maxPlayers)
{
    // An old session has to go first: this also resets the pages, so a failure below leaves them
    // ready for another try.
    LeaveSession();
    FrameTimer::Reset();
    params_.Reset();
    params_.port = static_cast<std::uint32_t>(port);
    // Clamped before the cast to 16 bits: 0 becomes 1, and 70000 becomes 65535 where a bare cast
    // would wrap it to 4464.
    params_.maxPlayers = static_cast<std::uint16_t>(std::clamp(maxPlayers, 1, 0xFFFF));
    params_.modeTab = cockpit_->GetGamePage();
    // Cuts a text that is too long to the array and always terminates it; a null text gives an
    // empty one.
    std::snprintf(params_.address, sizeof params_.address, "%s", text ? text : "");
    if (!NetworkInstance->HostSession(&params_)) {
        AddLine(UINetworkAlert, MessageAlert);
        return false;
    }
    Cockpit &c = *cockpit_;
    c.Host()->SetStatus(GetText(UIConnecting));
    // Neither button shows while the attempt runs. HostStarted brings up the close button, and
    // HostFailed brings back the open one through LeaveSession.
    c.Host()->ShowOpen(false);
    c.Host()->ShowClose(false);
    c.Join()->SetEnabled(false);
    c.Main()->EnableGameModes(true);
    return true;
}

bool FrontEnd::HostFromPage()
{
    HostPage &host = *cockpit_->Host();
    return HostAt("", host.GetPort(), host.GetPlayers());
}

// Begins the attempt only; the outcome arrives later as JoinSucceeded or JoinFailed. The pages are
// switched over only once the network has accepted the request, so a refusal leaves them as
// LeaveSession reset them.
void FrontEnd::JoinGame(const char *address)
{
    LeaveSession();
    FrameTimer::Reset();
    params_.Reset();
    params_.port = DefaultPort;
    std::snprintf(params_.address, sizeof params_.address, "%s", address ? address : "");
    if (!NetworkInstance->JoinSession(&params_)) {
        AddLine(UINetworkAlert, MessageAlert);
        return;
    }
    Cockpit &c = *cockpit_;
    JoinPage &join = *c.Join();
    join.ShowJoin(false);
    join.EnableAddress(false);
    join.ShowLeave(false);
    c.Host()->SetEnabled(false);
    // A guest's game page follows the host's messages, so the local controls for choosing it are
    // disabled until the session is left.
    c.Main()->EnableGameModes(false);
    c.EnableGamePages(false);
    join.SetStatus(GetText(UIConnecting));
}

void FrontEnd::JoinFromPage()
{
    JoinGame(cockpit_->Join()->GetAddress());
}

// Usable in any state: with no session and no attempt running it only resets the pages. Hosting,
// joining and the failure callbacks all rely on that.
void FrontEnd::LeaveSession()
{
    Network &net = *NetworkInstance;
    if (net.IsActive() || net.IsConnecting()) {
        // An attempt that ends before this machine has a system id closes without the
        // "disconnected" line.
        if (net.GetOwnSystemId() != 0) {
            AddLine(UIDisconnected, MessageInfo);
        }
        net.CloseSession();
    }
    ResetSessionPages();
}

// Refreshes the player limit and the page number in the running session. The port and address stay
// as HostAt stored them.
void FrontEnd::UpdateSessionParams()
{
    if (!IsSessionHost()) {
        return;
    }
    params_.maxPlayers = static_cast<std::uint16_t>(std::max(1, cockpit_->Host()->GetPlayers()));
    params_.modeTab = cockpit_->GetGamePage();
    NetworkInstance->UpdateSession(&params_);
}

void FrontEnd::SyncTab(std::uint32_t systemId)
{
    if (!IsSessionHost()) {
        return;
    }
    // Sized for the longest message; length below decides how much of it is sent, so an arcade
    // page goes out as the bare header.
    std::uint8_t message[DeathmatchTabSize] = {};
    WireWriter w(message, sizeof message);
    int length = 0;
    switch (cockpit_->GetGamePage()) {
    case 0:
        WriteHeader(w, ArcadeTabMessage);
        length = TabMessageSize;
        break;
    case 3: {
        const DeathmatchPage &page = *cockpit_->Deathmatch();
        WriteHeader(w, DeathmatchTabMessage);
        w.U16(static_cast<std::uint16_t>(page.GetLives()));
        w.U16(static_cast<std::uint16_t>(page.GetOpponents()));
        w.U16(static_cast<std::uint16_t>(page.GetTimeLimit()));
        w.U16(static_cast<std::uint16_t>(page.GetLevel()));
        length = DeathmatchTabSize;
        break;
    }
    // The other pages have no message of their own, so nothing is sent for them and guests keep
    // the page they have.
    default:
        return;
    }
    if (systemId != 0) {
        NetworkInstance->SendTo(systemId, message, length, true);
    } else {
        NetworkInstance->SendAll(message, length, true);
    }
}

// The host answers through SyncTab to the sender alone, and the reply comes back into RecvMessage
// as an ordinary page message. Nothing is sent while the host's id is still 0.
void FrontEnd::RequestTab()
{
    Network &net = *NetworkInstance;
    if (!net.IsActive() || net.IsHost() || net.GetHostSystemId() == 0) {
        return;
    }
    std::uint8_t message[TabMessageSize] = {};
    WireWriter w(message, sizeof message);
    WriteHeader(w, RequestTabMessage);
    net.SendTo(net.GetHostSystemId(), message, TabMessageSize, true);
}

// ---- the network's callbacks ----

NetProxy *FrontEnd::RemotePlayerJoin(
    const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system)
{
    // A machine that entered the match first attaches its craft while this
    // one is still here: its stand-in goes into the match's tables now, so
    // the match, as it starts, finds it and (on the host) sends it the world.
    return MatchNetwork::AddRemoteObject(name, kind, info, system);
}

void FrontEnd::RemotePlayerLeave(NetProxy *proxy)
{
    if (!proxy) {
        return;
    }
    // The system whose object went may have missed the shown game page.
    SyncTab(proxy->GetOwnerSystem());
    MatchNetwork::RemoveRemoteObject(proxy);
}

void FrontEnd::JoinFailed()
{
    // Leaving first resets the pages and puts any "disconnected" line ahead of the alert.
    LeaveSession();
    AddLine(UIJoinAlert, MessageAlert);
    cockpit_->Join()->SetStatus(nullptr);
}

void FrontEnd::JoinSucceeded()
{
    JoinPage &join = *cockpit_->Join();
    join.ShowLeave(true);
    join.SetStatus(GetText(UIConnected));
    AddLine(UIConnected, MessageSuccess);
    joinTries_ = 0;
}

void FrontEnd::HostFailed()
{
    LeaveSession();
    AddLine(UINetworkAlert, MessageAlert);
    cockpit_->Host()->SetStatus(nullptr);
}

void FrontEnd::HostStarted()
{
    HostPage &host = *cockpit_->Host();
    host.ShowClose(true);
    host.SetStatus(GetText(UIConnected));
    AddLine(UIPlayerWait, MessageSuccess);
}

void FrontEnd::SessionLost()
{
    // Shown before leaving, so the reason stands above the "disconnected" line that LeaveSession
    // may add.
    AddLine(UILostConn, MessageAlert);
    LeaveSession();
}

void FrontEnd::SystemJoined(NetSystem *system)
{
    if (!system) {
        return;
    }
    // The name may fill its whole field without a terminator; the extra zero byte here ends it in
    // that case.
    char name[sizeof system->name + 1] = {};
    std::memcpy(name, system->name, sizeof system->name);
    ShowLine(GetText(PlayerJoin), ShowableText(name).c_str(), MessageInfo);
    // Gives the newcomer the host's page without waiting for its request. On a guest this does
    // nothing.
    SyncTab(system->systemId);
}

void FrontEnd::SystemLeft(NetSystem *system)
{
    if (!system) {
        return;
    }
    char name[sizeof system->name + 1] = {};
    std::memcpy(name, system->name, sizeof system->name);
    ShowLine(GetText(PlayerLeave), ShowableText(name).c_str(), MessageInfo);
}

void FrontEnd::RecvMessage(const void *message, int length, std::uint32_t sender)
{
    if (!message || length < kMessageHeaderSize) {
        return;
    }
    WireReader r(message, length);
    const int type = r.U16() & kTypeMask;
    // The sender's clock is not used, but it has to be read to bring the reader to the values
    // behind it.
    r.F32();
    Network &net = *NetworkInstance;
    // The mode pages are the host's to set: from anyone else they are ignored.
    const bool fromHost
        = net.IsActive() && !net.IsHost() && sender != 0 && sender == net.GetHostSystemId();
    Cockpit &c = *cockpit_;
    switch (type) {
    case RequestTabMessage:
        if (IsSessionHost()) {
            SyncTab(sender);
        }
        break;
    case ArcadeTabMessage:
        if (!fromHost) {
            break;
        }
        // The line appears only when the page really changes, so a repeated sync stays quiet.
        if (c.GetGamePage() != 0) {
            ShowLine(GetText(UIHostSelect), GetText(ArcadeText), MessageInfo);
        }
        ShowGamePage(0);
        break;
    case DeathmatchTabMessage: {
        if (!fromHost || length < DeathmatchTabSize) {
            break;
        }
        // Separate declarators are evaluated from left to right, which keeps the reads in wire
        // order. As arguments of one call their order would not be fixed.
        const int lives = r.U16(), opponents = r.U16(), minutes = r.U16(), level = r.U16();
        if (c.GetGamePage() != 3) {
            ShowLine(GetText(UIHostSelect), GetText(DeathmatchText), MessageInfo);
        }
        ShowGamePage(3);
        DeathmatchPage &page = *c.Deathmatch();
        // The page's setters keep each value within its slider, so what
        // arrives can never reach the arenas out of range.
        const int before[4]
            = { page.GetLives(), page.GetOpponents(), page.GetTimeLimit(), page.GetLevel() };
        page.SetLives(lives);
        page.SetOpponents(opponents);
        page.SetTimeLimit(minutes);
        page.SetLevel(level);
        const int after[4]
            = { page.GetLives(), page.GetOpponents(), page.GetTimeLimit(), page.GetLevel() };
        // Compared after the setters have limited the values: with a slider already at its top, a
        // still larger number from the host changes nothing and makes no sound.
        if (!std::equal(std::begin(before), std::end(before), std::begin(after))) {
            VduSkin::PlaySliderSound();
        }
        break;
    }
    case SpectatorClaimMessage:
        // Shifting a 32-bit value by 32 or more is undefined, hence the test. Sender 5 sets 0x20,
        // and a repeated claim sets the same bit again.
        if (sender < 32) {
            spectatorClaims_ |= 1u << sender;
        }
        break;
    default:
        break;
    }
}

// Switches the page without leaving the keyboard focus on a hidden widget. Whether the focus lies
// in one of the game pages is noted before the switch; focus elsewhere is left alone.
void FrontEnd::ShowGamePage(int page)
{
    Cockpit &c = *cockpit_;
    const bool focusHere = FocusedWidget
        && (FocusedWidget->InTreeOf(c.HighScores()) || FocusedWidget->InTreeOf(c.Demolition())
            || FocusedWidget->InTreeOf(c.King()) || FocusedWidget->InTreeOf(c.Deathmatch()));
    c.SetGamePage(page);
    // Tested again because the switch itself may have moved or cleared the focus.
    if (focusHere && FocusedWidget && !FocusedWidget->IsVisible()) {
        Widget::SetFocus(c.Main()->FindChild(MainScreen::LaunchCheck));
    }
}

void FrontEnd::RecvText(const char *text, const char *senderName)
{
    if (!text) {
        return;
    }
    char name[22] = {};
    // At most 21 characters are read, so an unterminated name stops there.
    std::snprintf(name, sizeof name, "%.21s", senderName ? senderName : "");
    const std::string line = ShowableText(name) + ": ";
    ShowLine(line.c_str(), ShowableText(text).c_str(), MessageInfo, &ColorWhite);
}

// ---- the launch ----

void FrontEnd::OnLaunch()
{
    Network &net = *NetworkInstance;
    MainScreen &main = *cockpit_->Main();
    if (net.IsActive() && net.AnySystemStatusAtLeast(2)) {
        AddLine(UIInProgress, MessageAlert);
        // The launch check is already on when this runs, so a refused launch has to turn it off
        // again.
        main.SetLaunchState(false);
        return;
    }
    if (net.IsConnecting()) {
        main.SetLaunchState(false);
        return;
    }
    // Offline nobody else launches: the match starts at once.
    if (net.IsActive()) {
        AddLine(UILaunchWait, MessageInfo);
    }
    // The page goes out before the ready flag is raised, so guests are sent the host's current
    // settings ahead of its readiness.
    SyncTab(0);
    // The match tables are emptied by every match as it leaves; the claims
    // to watch are the lobby's own.
    spectatorClaims_ = 0;
    // Only marks this machine ready; the match begins when StartGame finds the flags complete.
    net.SetStatusFlags(1);
}

void FrontEnd::CancelLaunch()
{
    AddLine(UILaunchAbort, MessageInfo);
    NetworkInstance->SetStatusFlags(0);
}

void FrontEnd::StartGame()
{
    Network &net = *NetworkInstance;
    const bool session = net.IsActive();
    // This machine must be ready, and in a session all the others too: host at 1 and a guest at 0
    // means waiting. Offline the own flag is enough, so the function can be called repeatedly
    // until it passes.
    if (net.GetStatusFlags() < 1 || (session && !net.AllSystemsStatusAtLeast(1))) {
        return;
    }
    TheMatch.computerOnly = false;
    ClearResultTitle();
    Cockpit &c = *cockpit_;
    switch (c.GetGamePage()) {
    case 0:
        // The launch sequence needs both the option and no session; a networked arcade match goes
        // straight to the game.
        nextState = c.Options()->GetLaunchSequence() && !session ? NextState::LaunchSequence
                                                                 : NextState::ArcadeGame;
        break;
    case 3: {
        // Each machine copies the limits from its own page, so guests depend on the values SyncTab
        // sent them.
        const DeathmatchPage &page = *c.Deathmatch();
        deathmatch_.lives = page.GetLives();
        deathmatch_.opponents = page.GetOpponents();
        deathmatch_.minutes = page.GetTimeLimit();
        deathmatch_.level = page.GetLevel();
        nextState = NextState::DeathmatchGame;
        break;
    }
    default:
        break;
    }
}

// ---- the cockpit's actions ----

void FrontEnd::DoAction(int code)
{
    Cockpit &c = *cockpit_;
    Widget *hostRadio = c.Main()->FindChild(MainScreen::HostRadio);
    Widget *joinRadio = c.Main()->FindChild(MainScreen::JoinRadio);
    switch (code) {
    case 1000:
        ExitNextState = NextState::Stay;
        nextState = NextState::ExitPicture;
        break;
    case 1001:
        // The check has already changed when the action arrives: on means launch, off means
        // cancel.
        if (c.Main()->GetLaunchState()) {
            OnLaunch();
        } else {
            CancelLaunch();
        }
        break;
    case 1002:
        nextState = NextState::Credits;
        break;
    case 2001:
        UpdateSessionParams();
        break;
    case 2002:
        // The focus goes to the radio first, because hosting hides the open button and leaving
        // hides the close button.
        Widget::SetFocus(hostRadio);
        HostFromPage();
        break;
    case 2003:
        Widget::SetFocus(hostRadio);
        LeaveSession();
        break;
    case 2005:
        Widget::SetFocus(joinRadio);
        JoinFromPage();
        break;
    case 2006:
        Widget::SetFocus(joinRadio);
        LeaveSession();
        break;
    case 3000:
        // The session's parameters carry only the page's number; its values travel in the page
        // message, so a page change needs both and code 3001 only the message.
        UpdateSessionParams();
        SyncTab(0);
        break;
    case 3001:
        SyncTab(0);
        break;
    case 3002:
        OpenConfirm(ConfirmReset, ConfirmDialog::ResetHighScores);
        break;
    case 4001:
        SelectPlayer();
        break;
    case 4002:
        CreatePlayer();
        break;
    case 4003:
        OpenConfirm(ConfirmDelete, ConfirmDialog::DeletePlayer);
        break;
    case 4005:
        ApplyControllerChoice();
        break;
    case 4006:
        TheSoundSystem->SetEffectsVolume(c.Options()->GetEffectsVolume());
        TheSoundSystem->SetMusicVolume(c.Options()->GetMusicVolume());
        break;
    case 4007:
        TheDisplay->SetBrightness(c.Options()->GetBrightness());
        break;
    case 4009:
        ChangeDisplayMode();
        break;
    case 4010:
        SetDetail(c.DisplaySettings()->GetDetail());
        break;
    case 4011:
        ApplyLanguage();
        break;
    case 4012:
        OpenControls(ControlsDialog::KeyboardPage);
        break;
    case 4013:
        OpenControls(ControlsDialog::JoystickPage);
        break;
    case 5000:
        if (focusMemory_) {
            focusMemory_ = nullptr;
        } else {
            autoTurn = 1.0f;
        }
        break;
    default:
        break;
    }
}

void FrontEnd::CheckTextCodes()
{
    // F1 counts on its release, and Ctrl must still be held at that moment.
    if (!TheInput->keyState[KeyCode::Ctrl] || !TheInput->KeyReleased(KeyCode::F1)) {
        return;
    }
    const char *text = cockpit_->Players()->GetNameText();
    if (SameName(text, "glassybrookes")) {
        PlayMessageBeep(MessageSuccess);
    } else if (SameName(text, "marble")) {
        Network &net = *NetworkInstance;
        // A guest stops here without the beep, since the session's parameters are the host's;
        // offline the code goes on.
        if (net.IsActive() && !net.IsHost()) {
            return;
        }
        params_.maxPlayers
            = static_cast<std::uint16_t>(std::max(1, cockpit_->Host()->GetPlayers()));
        // Only the parameters get this number. The cockpit keeps its page, SyncTab sends that
        // page, and the next UpdateSessionParams on a host writes the shown page's number back.
        params_.modeTab = 4;
        net.UpdateSession(&params_);
        SyncTab(0);
        PlayMessageBeep(MessageSuccess);
    }
}
