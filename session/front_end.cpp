// The front end's life: load, enter, leave, the frame's update and render.
#include "session/front_end.h"

#include "ui/cockpit.h"

FrontEnd *TheFrontEnd = nullptr;

const char *const FrontEnd::TextKeys[TextCount]
    = { "UIReady", "UIVersion", "UILaunchWait", "UILaunchAbort", "UIPlayerWait", "UINetworkAlert",
          "UIJoinAlert", "UIInProgress", "UIConnecting", "UIConnected", "UIDisconnected",
          "PlayerJoin", "PlayerLeave", "UILostConn", "ChatSent", "UIHostLaunch", "UIHostSelect",
          "UIGuestReady", "UIGuestIdle", "UIGuestPlay", "Arcade", "King", "Rescue", "Deathmatch",
          "UILocked", "PlayerBadLoad", "PlayerBadSave", "PlayerDuplicate", "PlayerCreated",
          "PlayerDeleted", "PlayerSelect", "ConfirmReset", "ConfirmDelete", "GameOver", "EndHost" };

FrontEnd::FrontEnd()
{
    TheFrontEnd = this;
    view = BuildView(true);
}

FrontEnd::~FrontEnd()
{
    if (TheFrontEnd == this) {
        TheFrontEnd = nullptr;
    }
}

bool FrontEnd::Load(GameData &)
{
    return false;
}
void FrontEnd::LoadStrings() { }
void FrontEnd::ApplyLanguage() { }
void FrontEnd::ApplyLanguage(int) { }
bool FrontEnd::Enter()
{
    return AppState::Enter();
}
void FrontEnd::Leave() { }
void FrontEnd::Update()
{
    AppState::Update();
}
void FrontEnd::Render() { }
void FrontEnd::RestoreScreen() { }
NetProxy *FrontEnd::RemotePlayerJoin(const char *, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return nullptr;
}
void FrontEnd::RemotePlayerLeave(NetProxy *) { }
void FrontEnd::JoinFailed() { }
void FrontEnd::JoinSucceeded() { }
void FrontEnd::HostFailed() { }
void FrontEnd::HostStarted() { }
void FrontEnd::SessionLost() { }
void FrontEnd::SystemJoined(NetSystem *) { }
void FrontEnd::SystemLeft(NetSystem *) { }
void FrontEnd::RecvMessage(const void *, int, std::uint32_t) { }
void FrontEnd::RecvText(const char *, const char *) { }
void FrontEnd::GetConfigValues(ConfigValues &) { }
void FrontEnd::SetConfigValues(const ConfigValues &) { }
std::int16_t FrontEnd::ControlsController()
{
    return -1;
}
bool FrontEnd::ControlsForce()
{
    return false;
}
void FrontEnd::GetBindings(ProfileBindings &) { }
void FrontEnd::SelectPlayer(const char *) { }
void FrontEnd::SetControlsController(std::int16_t) { }
void FrontEnd::EnableJoystick(int, bool) { }
void FrontEnd::SetControlsForce(bool) { }
void FrontEnd::SetForceFeedback(int, bool) { }
void FrontEnd::SetBindings(const ProfileBindings &) { }
bool FrontEnd::GetRow(int, std::string &, std::int32_t &)
{
    return false;
}
void FrontEnd::SetRow(int, const char *, std::int32_t) { }
std::int16_t FrontEnd::UnlockedLevel()
{
    return 0;
}
void FrontEnd::SetUnlockedLevel(std::int16_t) { }
void FrontEnd::HostGame(const char *, int) { }
void FrontEnd::JoinGame(const char *) { }
void FrontEnd::LeaveSession() { }
void FrontEnd::UpdateSessionParams() { }
void FrontEnd::SyncTab(std::uint32_t) { }
void FrontEnd::RequestTab() { }
void FrontEnd::OnLaunch() { }
void FrontEnd::CancelLaunch() { }
void FrontEnd::StartGame() { }
void FrontEnd::SelectPlayer() { }
void FrontEnd::CreatePlayer() { }
void FrontEnd::DeletePlayer() { }
void FrontEnd::RefreshPlayerList() { }
void FrontEnd::ResetHighScores() { }
void FrontEnd::CheckTextCodes() { }
void FrontEnd::DoAction(int) { }
Matrix FrontEnd::BuildView(bool) const
{
    return Matrix::IdentityMatrix;
}
const char *FrontEnd::GetText(int text) const
{
    return text >= 0 && text < TextCount ? texts_[text].c_str() : "";
}
