// The front end: the screen the program starts on and returns to after every
// match. It shows the cockpit as a room seen from a moving head, carries out
// the actions of the cockpit's pages, runs the lobby (roster, lines, chat and
// the mode pages kept alike on host and guests), keeps the player profiles,
// merges the last match's results into the high-score page, starts the
// demonstration after a minute without input, and acts on the "/host" and
// "/join" switches of the command line. Main thread only; the network's
// callbacks arrive inside the pump at the start of Update.
#pragma once

#include "core/config.h"
#include "core/maths.h"
#include "net/network.h"
#include "session/app_state.h"
#include "ui/message_list.h"

#include <cstdint>
#include <memory>
#include <string>

class Cockpit;
struct DeathmatchSettings;
class DialogPanel;
class GameData;
class Sample;
class Widget;

class FrontEnd : public AppState,
                 public NetworkContext,
                 public ConfigFrontEnd,
                 public ProfileFrontEnd,
                 public HighScoreFrontEnd {
public:
    static constexpr int DefaultPort = 27940;
    static constexpr float IdleSeconds = 60.0f;
    // The longest address or session name the command line and the session
    // keep (the session's address holds 31 characters and its terminator).
    static constexpr int MaxCommandText = 31;
    // Lobby game messages.
    enum LobbyMessage : std::uint16_t {
        RequestTabMessage = 20,
        ArcadeTabMessage = 21,
        DeathmatchTabMessage = 24,
        SpectatorClaimMessage = 50,
    };
    // The front end's texts, in the order LoadStrings fetches them.
    enum Text : int {
        UIReady,
        UIVersion,
        UILaunchWait,
        UILaunchAbort,
        UIPlayerWait,
        UINetworkAlert,
        UIJoinAlert,
        UIInProgress,
        UIConnecting,
        UIConnected,
        UIDisconnected,
        PlayerJoin,
        PlayerLeave,
        UILostConn,
        ChatSent,
        UIHostLaunch,
        UIHostSelect,
        UIGuestReady,
        UIGuestIdle,
        UIGuestPlay,
        ArcadeText,
        KingText,
        RescueText,
        DeathmatchText,
        UILocked,
        PlayerBadLoad,
        PlayerBadSave,
        PlayerDuplicate,
        PlayerCreated,
        PlayerDeleted,
        PlayerSelectText,
        ConfirmReset,
        ConfirmDelete,
        GameOverLine,
        EndHost,
        TextCount
    };
    static const char *const TextKeys[TextCount];

    // The lobby writes a deathmatch's limits into the application's settings
    // when it starts one.
    explicit FrontEnd(DeathmatchSettings &deathmatch);
    ~FrontEnd() override;
    FrontEnd(const FrontEnd &) = delete;
    FrontEnd &operator=(const FrontEnd &) = delete;

    // Once at start-up, with the VDU factory current: the message list, the
    // cockpit, the ambient sounds, the last player's profile, the player
    // list, the texts and the command line. False (with the cockpit's log
    // line) when the cockpit cannot be built; the front end is then unusable.
    bool Load(GameData &data);
    // The front end's texts from the string table again (missing: empty).
    void LoadStrings();
    // The display page's language: the string-table column, the fonts, the
    // keyboard layout, every text of the game fetched again, and the message
    // list cleared to "UIVersion" and "UIReady".
    void ApplyLanguage();
    void ApplyLanguage(int id);

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Render() override;
    void RestoreScreen() override;

    // ---- the network while this screen is current ----
    // A remote object attached now is the coming match's: its stand-in goes
    // into the match tables (and out again as it detaches).
    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t systemId) override;
    void RemotePlayerLeave(NetProxy *proxy) override;
    void JoinFailed() override;
    void JoinSucceeded() override;
    void HostFailed() override;
    void HostStarted() override;
    void SessionLost() override;
    void SystemJoined(NetSystem *system) override;
    void SystemLeft(NetSystem *system) override;
    void RecvMessage(const void *message, int length, std::uint32_t sender) override;
    void RecvText(const char *text, const char *senderName) override;

    // ---- the settings trees' view of the pages ----
    void GetConfigValues(ConfigValues &values) override;
    void SetConfigValues(const ConfigValues &values) override;
    std::int16_t ControlsController() override;
    bool ControlsForce() override;
    void GetBindings(ProfileBindings &bindings) override;
    void SelectPlayer(const char *name) override;
    void SetControlsController(std::int16_t controller) override;
    void EnableJoystick(int index, bool enable) override;
    void SetControlsForce(bool on) override;
    void SetForceFeedback(int joystick, bool on) override;
    void SetBindings(const ProfileBindings &bindings) override;
    bool GetRow(int row, std::string &name, std::int32_t &score) override;
    void SetRow(int row, const char *name, std::int32_t score) override;
    std::int16_t UnlockedLevel() override;
    void SetUnlockedLevel(std::int16_t level) override;

    // ---- the lobby ----
    void HostGame(const char *text, int maxPlayers);
    void JoinGame(const char *address);
    void LeaveSession();
    void UpdateSessionParams();
    // Host only: the shown game page to one system (0: all).
    void SyncTab(std::uint32_t systemId);
    // Guest only: asks the host for its game page.
    void RequestTab();
    void OnLaunch();
    void CancelLaunch();
    void StartGame();

    // ---- players and high scores ----
    void SelectPlayer();
    void CreatePlayer();
    void DeletePlayer();
    void RefreshPlayerList();
    void ResetHighScores();

    // The Ctrl+F1 codes of the player page's name box.
    void CheckTextCodes();
    // One action code of the cockpit (the table of the cockpit's results).
    void DoAction(int code);
    // The view's matrix, with or without the zoom move.
    Matrix BuildView(bool withZoom) const;

    // ---- what the application and the tests read ----
    Cockpit *GetCockpit() const { return cockpit_.get(); }
    MessageList &Messages() { return messages_; }
    const char *GetText(int text) const;
    const SessionParams &Params() const { return params_; }
    float IdleTimer() const { return idleTimer_; }
    int JoinTries() const { return joinTries_; }
    int HostTries() const { return hostTries_; }
    float JoinTimer() const { return joinTimer_; }
    float HostTimer() const { return hostTimer_; }
    const char *CommandText() const { return commandText_; }
    bool WasInSession() const { return wasInSession_; }
    bool WasHost() const { return wasHost_; }
    // The systems that claimed to watch the next match (bit n: system id n,
    // ids above 31 are not kept). The networked match reads them.
    std::uint32_t SpectatorClaims() const { return spectatorClaims_; }
    // The view.
    float yaw = 0.0f, pitch = -0.6f;
    float manualZoom = 0.6f, currentZoom = 0.6f;
    float yawRate = 0.0f, pitchRate = 0.0f, autoTurn = 0.0f;
    float phase1 = 0.0f, phase2 = 0.0f;
    Matrix view;
    // Whether the next Enter is the first after start-up.
    bool firstEntry = true;

private:
    DeathmatchSettings &deathmatch_;

    void ReadCommandLine();
    void CommandLineStep(float dt);
    void UpdateKeys(float dt);
    bool CloseKeyReleased() const;
    void OpenConfirm(int text, int action);
    void OpenControls(int page);
    int RunDialog(DialogPanel &panel, bool chat);
    void RunConfirmed(int action);
    const char *StatusText(std::uint32_t status) const;
    void SetDetail(int detail);
    // The view controls' target rates (keys, stick, screen edges, zoom keys,
    // the reset), then the head's motion; without controls only the motion.
    void ViewTargets(float dt, float &x, float &y);
    void UpdateView(float dt, bool controls);
    void UpdateAutoZoom(float dt);
    void UpdateAmbient(float dt);
    void UpdateIdle(float dt, float oldYaw, float oldPitch);
    void ComputeAutoTurn();
    void MergeResults();
    void SetLights();
    void ChangeDisplayMode();
    void SetPointerBounds();
    void DrawDialogs();
    void DrawRoster();
    void OpenDialog(DialogPanel *dialog);
    void CloseDialog(DialogPanel *dialog);
    bool AnyDialogVisible() const;
    bool TextBoxFocused() const;
    bool IsSessionHost();
    bool HostFromPage();
    bool HostAt(const char *text, int port, int maxPlayers);
    void ShowGamePage(int page);
    void SaveCurrentProfile();
    void ApplyControllerChoice();
    void JoinFromPage();
    void ResetSessionPages();
    void AddLine(int text, int type, const char *suffix = nullptr);
    // Adds prefix and text to the lobby's lines (in the colour, when given)
    // and logs them as "Lobby: ...".
    void ShowLine(const char *prefix, const char *text, int type, const Color *color = nullptr);
    bool LoadProfile(const char *name);
    void DefaultPlayer(const char *name);
    void ApplyProfile();

    std::unique_ptr<Cockpit> cockpit_;
    MessageList messages_;
    std::string texts_[TextCount];
    SessionParams params_;
    bool wasInSession_ = false;
    bool wasHost_ = false;
    Widget *focusMemory_ = nullptr;
    Sample *ambient_[2] = {};
    float ambientTimer_ = 10.0f;
    float idleTimer_ = 0.0f;
    int joinTries_ = 0;
    float joinTimer_ = 0.0f;
    int hostTries_ = 0;
    float hostTimer_ = 0.0f;
    char commandText_[MaxCommandText + 1] = {};
    // Bit n: the system of id n claimed to watch the next match.
    std::uint32_t spectatorClaims_ = 0;
    // The player picked a resolution on the display page in this run.
    bool resolutionChosen_ = false;
    // The roster's rows as last logged.
    std::string rosterLogged_;
};

// The one front end, set by its construction (null before and after).
extern FrontEnd *TheFrontEnd;
