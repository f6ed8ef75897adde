// The front end on the null display with the archive the build makes, the
// program's dialog templates, scripted input on a fixed step and a network
// that records what goes out and lets a test call the lobby's callbacks: the
// command line's tries, the idle demonstration, the cockpit's action codes,
// the launch, the results merged on entry, the hidden codes, the lobby's
// messages from host and others, and the profiles in a temporary folder.
#include "core/log.h"
#include "display/pointer.h"
#include "input/keycodes.h"
#include "net/wire.h"
#include "platform/resources/resources.h"
#include "session/arcade_game.h"
#include "session/deathmatch_game.h"
#include "session/front_end.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "tests/session/screen_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/world/pools/net_fixture.h"
#include "ui/cockpit.h"
#include "ui/controls_dialog.h"
#include "ui/game_pages.h"
#include "ui/hud.h"
#include "ui/ingame_dialogs.h"
#include "ui/looks.h"
#include "ui/network_pages.h"
#include "ui/player_pages.h"
#include "ui/standard_widgets.h"
#include "world/effects/impact_effects.h"
#include "world/pods/projectiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Drives a real FrontEnd through its frames and checks what it leaves in the cockpit's pages, the
// message list, the files and the globals. The fixture builds the surroundings in SetUp, Start
// loads and enters the screen, and Run or Frame then moves time on while a test presses scripted
// keys, calls the front end directly or hands it a message. FakeNetwork and VolumeSound take the
// place of the real services and note each call with its time or volume. Larger groups are tables
// of cases with one shared body. Much of the state is global, so the order of setting up and
// taking down matters.
extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

// Keyboard scan codes; the extended keys have 0x80 added, so Right is 0x4D + 0x80 = 0xCD and Home
// is 0x47 + 0x80 = 0xC7.
constexpr std::uint8_t ScanCtrl = 0x1D, ScanF1 = 0x3B, ScanRight = 0xCD, ScanHome = 0xC7;

// A network whose sessions open at once (or fail when told), that records
// what goes out, and whose peers a test adds; no session at first.
class FakeNetwork : public RecordingNetwork {
public:
    // A session call with a copy of its parameters and the clock's reading when it came, so that a
    // test can check both after the run is over.
    struct Call {
        SessionParams params;
        float at;
    };

    // Empties the system table and clears the ids and the active flag, so that a test begins
    // offline whatever the base class has set up.
    FakeNetwork()
    {
        DestroyAllSystems();
        ownSystemId_ = hostSystemId_ = 0;
        active = false;
    }
    // Notes the call before it decides, so a refused try is counted too. On success this machine
    // is system 1 and its own host; on failure the state stays as it was.
    bool HostSession(const SessionParams *p) override
    {
        hosts.push_back({ *p, now });
        if (hostOk) {
            active = host = true;
            ownSystemId_ = hostSystemId_ = 1;
        }
        return hostOk;
    }
    // Notes the call even without a session and then answers false. A test that finds the list
    // empty has therefore shown that the front end did not ask, not merely that the network
    // refused.
    bool UpdateSession(const SessionParams *p) override
    {
        updates.push_back({ *p, now });
        return active;
    }
    bool IsHost() override { return host; }
    // A true answer means only that the try has begun: the session stays closed until the test
    // calls Joined, much as a real answer arrives some time after the request.
    bool JoinSession(const SessionParams *p) override
    {
        joins.push_back({ *p, now });
        return joinOk;
    }
    // The join's answer: this machine system 2 of host 1.
    void Joined()
    {
        active = true;
        host = false;
        ownSystemId_ = 2;
        hostSystemId_ = 1;
        // The host needs an entry whose id equals hostSystemId_, because the roster tests look it
        // up with FindSystem(1) and change its latency or status.
        AddPeer(1, "Hostess");
    }
    // Takes the systems away along with the session, so pointers from AddPeer must not be used
    // after it. The counter lets a test see that the session was closed exactly once.
    void CloseSession() override
    {
        closes++;
        active = host = false;
        DestroyAllSystems();
        ownSystemId_ = hostSystemId_ = 0;
    }
    bool IsConnecting() override { return connecting; }
    bool SendTextAll(const char *text) override
    {
        texts.push_back(text);
        return true;
    }

    // Adds a system and returns the network's entry for it, through which tests later change
    // status and latency. Status 0 shows in the roster as Idle, 1 as Ready and 2 as Playing.
    NetSystem *AddPeer(std::uint32_t id, const char *name, std::uint32_t status = 0)
    {
        const std::uint8_t info[16] = {};
        AddSystemNoAddress(id, name, info);
        NetSystem *s = FindSystem(id);
        s->status = status;
        return s;
    }
    // The game messages of that type sent.
    std::vector<Sent> Games(int type) const
    {
        std::vector<Sent> out;
        for (const Sent &s : sent) {
            // The first two bytes are a little-endian word: bit 0x4000 marks a game message and
            // the low 12 bits are its type. For type 24 the bytes 0x18 0x40 make 0x4018, and
            // 0x4018 & 0x0FFF is 24. The size is tested first so that a shorter message is not
            // read past its end.
            if (s.bytes.size() >= 2 && (s.bytes[1] & 0x40) != 0
                && ((s.bytes[0] | s.bytes[1] << 8) & 0x0FFF) == type) {
                out.push_back(s);
            }
        }
        return out;
    }

    bool host = false, connecting = false;
    bool hostOk = true, joinOk = true;
    int closes = 0;
    // The clock in seconds for the recorded calls. Run moves it on before its frames; a frame made
    // directly with Frame leaves it where it is.
    float now = 0.0f;
    std::vector<Call> hosts, joins, updates;
    std::vector<std::string> texts;
};

// Sound that keeps its volumes and records what it played.
class VolumeSound : public PlayRecorder {
public:
    void SetEffectsVolume(float v) override { effects = v; }
    float GetEffectsVolume() override { return effects; }
    void SetMusicVolume(float v) override { music = v; }
    float GetMusicVolume() override { return music; }
    // Keeps the effects volume at the moment of the start, since the front end may change it for
    // one sound and put it back at once. The entries are compared by index with those in played,
    // so a test that clears one list must clear the other.
    bool PlaySample(Sample *sample) override
    {
        playedAtEffects.push_back(effects);
        return PlayRecorder::PlaySample(sample);
    }
    float effects = 0.9f, music = 0.7f;
    std::vector<float> playedAtEffects;
};

// A lobby message as another machine sends it.
std::vector<std::uint8_t> Lobby(int type, std::vector<std::uint16_t> values = {})
{
    // Two bytes of type word and four of a float come first, then two for each value. With four
    // values that makes 6 + 2 x 4 = 14 bytes, the size the Sliders case expects of the front end's
    // own message.
    std::vector<std::uint8_t> m(kMessageHeaderSize + 2 * values.size());
    WireWriter w(m.data(), int(m.size()));
    w.U16(static_cast<std::uint16_t>(kFamilyGame | type));
    w.F32(1.0f);
    for (std::uint16_t v : values) {
        w.U16(v);
    }
    return m;
}

// The fixture for all the tests below. The front end is not made in SetUp but by Start, so that a
// test can first write profiles, change the configuration or set how the network will answer.
class FrontEndTest : public ScreenOnNullDisplay {
protected:
    void SetUp() override
    {
        ScreenOnNullDisplay::SetUp();
        // A fatal check in the base class returns only from the base's SetUp, so this function has
        // to look for the failure itself before it builds on a half-made display or missing game
        // data.
        if (HasFatalFailure()) {
            return;
        }
        // The temporary folder comes before the profile and configuration objects, because both
        // kinds of file are found by paths relative to the working folder, such as Player/ and
        // Tetherix.cfg.
        folder = std::make_unique<WorkingFolder>("frontend");
        TheSoundSystem = &volumes;
        // The resources must be in place before CreateInGameDialogs, which needs the program's
        // dialog templates.
        platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
        auto hud = std::make_unique<Hud>();
        ASSERT_TRUE(hud->Load(data));
        assets.InstallHud(std::move(hud));
        VduSkin::Load(data);
        CockpitSkin::Load(data);
        VduFactory.MakeCurrent();
        CreateInGameDialogs();
        CreateProfileDefaults();
        CreateConfigGlobals();
        net = std::make_unique<FakeNetwork>();
        // From here on globals are set that outlive a test in the same process. A known value for
        // each keeps one test's command line, results or next screen from showing up in another.
        // Tester is the name for which the first start makes a profile.
        CmdLine::SetText("Tetherix.exe");
        std::snprintf(SysInfo::UserName, sizeof SysInfo::UserName, "%s", "Tester");
        PlayerPage::RowsFitted = false;
        Results = ResultTable {};
        ExitNextState = NextState::FrontEnd;
    }
    void TearDown() override
    {
        // The front end goes first, while the network, configuration and dialogs it works with
        // still exist. The rest follows from the users to what they use.
        fe.reset();
        net.reset();
        DestroyConfigGlobals();
        DestroyProfileDefaults();
        DeleteInGameDialogs();
        CurrentWidgetFactory = nullptr;
        VduSkin::Free();
        CockpitSkin::Free();
        Results = ResultTable {};
        CmdLine::SetText("");
        // The global pointer goes back to the base fixture's sound, since volumes is a member of
        // this object and dies with it.
        TheSoundSystem = &sound;
        folder.reset();
        ScreenOnNullDisplay::TearDown();
    }
    // The front end loaded and entered with the command line.
    void Start(const char *commandLine = "Tetherix.exe")
    {
        // The command line is set before the screen is made and entered, because the tries it asks
        // for are timed from Enter.
        CmdLine::SetText(commandLine);
        fe = std::make_unique<FrontEnd>(deathmatch);
        ASSERT_TRUE(fe->Load(data)) << log.Text();
        ASSERT_TRUE(fe->Enter());
    }
    Cockpit &C() { return *fe->GetCockpit(); }
    // Frames of the fixed step for that long, the network's clock with them.
    void Run(float seconds, const std::function<void()> &each = nullptr)
    {
        // Ending half a step early keeps the rounding in the summed time from adding or losing a
        // frame: 0.5 s at a step of 0.02 s is 25 frames, with t running from 0 to 0.48. The
        // callback runs after the frame, so it sees that frame's result.
        for (float t = 0.0f; t < seconds - Step / 2; t += Step) {
            net->now += Step;
            Frame(*fe);
            if (each) {
                each();
            }
        }
    }
    // The lines of the message list, newest first.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        for (int i = 0; i < fe->Messages().LineCount(); i++) {
            out.push_back(fe->Messages().LineAt(i).text);
        }
        return out;
    }
    // The line is the text, or the first piece of a text the list wrapped
    // at its 32 characters.
    static bool Shows(const std::string &line, const std::string &text)
    {
        // A wrapped text is known by its first piece, as "Waiting for the other players to" for
        // the 39 characters that end in "launch". The lower bound of 16 is needed because an empty
        // or very short line is also the beginning of many texts and would match wrongly.
        return line == text || (text.size() > 32 && line.size() >= 16 && text.rfind(line, 0) == 0);
    }
    bool HasLine(const std::string &text)
    {
        for (const std::string &l : Lines()) {
            if (Shows(l, text)) {
                return true;
            }
        }
        return false;
    }
    // Looks at the top line alone, where HasLine searches the whole list. With an empty text it
    // asks whether the top line is blank, which is how a test shows that nothing was reported
    // after a Clear.
    bool Newest(const std::string &text) { return Shows(Lines()[0], text); }
    void SetNameBox(const char *text)
    {
        // Casting a null pointer gives null again, so the check below still catches a page without
        // this control.
        auto *box = static_cast<TextBox *>(C().Players()->FindChild(1091));
        ASSERT_NE(box, nullptr);
        box->SetText(text);
    }

public:
    // Saves a profile in which this function sets nothing but the name. It is public and static
    // because the table's lambdas, which are not members of the fixture, call it too.
    static void WriteProfile(const char *name)
    {
        Profile p;
        p.SetString("Player0/Name", name);
        ASSERT_TRUE(p.Save()) << name;
    }

protected:
    std::unique_ptr<WorkingFolder> folder;
    VolumeSound volumes;
    std::unique_ptr<FakeNetwork> net;
    // What the lobby chose for the next deathmatch.
    DeathmatchSettings deathmatch;
    // Declared after deathmatch and net so that it is destroyed before them: the launch writes its
    // settings into deathmatch through the reference given to the constructor.
    std::unique_ptr<FrontEnd> fe;
};

// ---- the command line ----

struct CommandLineCase {
    const char *name;
    const char *line;
    std::vector<float> joinsAt; // seconds after Enter
    std::vector<float> hostsAt;
    const char *text;       // what the tries use
    // Part of the log to look for. With null the test instead makes sure that no line beginning
    // "Command-line: /" was written.
    const char *logLine;    // null: no "Command-line" line
    bool sessionAfterFirst; // a session exists after the first try
};

class CommandLine : public FrontEndTest, public ::testing::WithParamInterface<CommandLineCase> { };

TEST_P(CommandLine, TriesAtTheirTimes)
{
    const CommandLineCase &c = GetParam();
    net->joinOk = true;
    Start(c.line);
    if (c.logLine) {
        EXPECT_NE(log.Text().find(c.logLine), std::string::npos) << log.Text();
    } else {
        EXPECT_EQ(log.Text().find("Command-line: /"), std::string::npos) << log.Text();
    }
    // Twelve seconds reach well past the last expected try at 9 s, so a further one within that
    // time would spoil the count. Where the case asks for it, the callback opens the session right
    // after the first join, which must keep the second from being made.
    Run(12.0f, [&] {
        if (c.sessionAfterFirst && !net->joins.empty() && !net->active) {
            net->Joined();
        }
    });
    ASSERT_EQ(net->joins.size(), c.joinsAt.size());
    for (std::size_t i = 0; i < c.joinsAt.size(); i++) {
        // The clock stands at 0 when Start enters the screen, so the recorded time is the delay
        // since Enter. Three steps, 0.06 s, are allowed for the frame in which the try falls due.
        EXPECT_NEAR(net->joins[i].at, c.joinsAt[i], 3 * Step) << i;
        EXPECT_STREQ(net->joins[i].params.address, c.text);
        // The port stays 27940 even for the case host:4000: the text after the switch goes to the
        // network whole, with its own port still inside the address.
        EXPECT_EQ(net->joins[i].params.port, 27940u);
    }
    ASSERT_EQ(net->hosts.size(), c.hostsAt.size());
    for (std::size_t i = 0; i < c.hostsAt.size(); i++) {
        EXPECT_NEAR(net->hosts[i].at, c.hostsAt[i], 3 * Step) << i;
        EXPECT_STREQ(net->hosts[i].params.address, c.text);
        EXPECT_EQ(net->hosts[i].params.maxPlayers, 4);
    }
}

const std::string Long40(40, 'a');
// The case keeps a bare pointer from c_str(), so the string has to live as long as the table does;
// at namespace scope it lasts to the end of the program. Its 40 letters are beyond the limit of
// 31.
const std::string LongJoin = "Tetherix.exe /join " + Long40;

// Switches are taken in any mix of capitals and logged in small letters. A /join without an
// address makes no try and no log line, while a /host without a name opens a session with an empty
// one, which explains the space before the line end in its log text.
INSTANTIATE_TEST_SUITE_P(FrontEnd, CommandLine,
    ::testing::Values(
        // A join that never answers: two tries, 3 s and 6 s apart.
        CommandLineCase { "JoinTwice", "Tetherix.exe /join 10.0.0.7", { 3.0f, 9.0f }, {},
            "10.0.0.7", "Command-line: /join 10.0.0.7\n", false },
        CommandLineCase { "JoinStopsOnceInSession", "Tetherix.exe /JOIN host:4000", { 3.0f }, {},
            "host:4000", "Command-line: /join host:4000\n", true },
        CommandLineCase { "JoinAloneNothing", "Tetherix.exe /join", {}, {}, "", nullptr, false },
        CommandLineCase { "JoinWinsOverHost", "Tetherix.exe /join 10.0.0.7 /host", { 3.0f, 9.0f },
            {}, "10.0.0.7", "Command-line: /join 10.0.0.7\n", false },
        // A host that opens stays; a failing one has only its one try.
        CommandLineCase {
            "HostOnce", "Tetherix.exe /Host", {}, { 0.25f }, "", "Command-line: /host \n", false },
        CommandLineCase { "HostWithName", "Tetherix.exe /host Lobby", {}, { 0.25f }, "Lobby",
            "Command-line: /host Lobby\n", false },
        CommandLineCase { "LongAddressRefused", LongJoin.c_str(), {}, {}, "",
            "argument longer than 31 characters: ignored", false },
        // The name goes to the network as given; the log shows its control bytes escaped.
        CommandLineCase { "HostNameWithControlBytes", "Tetherix.exe /host Bo\x1b[2J\x07\r\nb", {},
            { 0.25f }, "Bo\x1b[2J\x07\r\nb", "Command-line: /host Bo\\x1b[2J\\x07\\r\\nb\n",
            false }),
    [](const auto &info) { return std::string(info.param.name); });

// The refused try is recorded at 0.25 s, and the run goes on to 3 s to give a second one time to
// appear. The player is told by a line in the list.
TEST_F(FrontEndTest, AFailedHostIsNotTriedAgain)
{
    net->hostOk = false;
    Start("Tetherix.exe /host");
    Run(3.0f);
    EXPECT_EQ(net->hosts.size(), 1u);
    EXPECT_TRUE(HasLine("Unable to start the network game"));
}

// ---- idle ----

struct IdleCase {
    const char *name;
    bool attract;
    // Makes the input and, if a key has to be let go afterwards, stores the function that does so
    // in the second argument. Null for a case without input.
    std::function<void(FrontEndTest &, std::function<void()> &)> interrupt;
    bool demo; // code 11 within 61 s
};

class Idle : public FrontEndTest, public ::testing::WithParamInterface<IdleCase> {
public:
    // The table's lambdas get a FrontEndTest and cannot reach its protected backend. They cast it
    // to Idle, which is right because the running test object is one.
    platform::input::ScriptedInput &Backend() { return backend; }
};

TEST_P(Idle, AMinuteWithoutInputStartsTheDemonstration)
{
    const IdleCase &c = GetParam();
    Start();
    C().Options()->SetAttractMode(c.attract);
    float at = -1.0f, t = 0.0f;
    int frame = 0;
    for (; t < 61.0f && fe->nextState == NextState::Stay; t += Step, frame++) {
        // At 40 s, the case's input for a moment.
        if (frame == 2000 && c.interrupt) {
            // One extra frame, not counted in t, sees the key held down; then it is released. If
            // the input starts the minute again at 40 s, the demonstration is due at about 100 s,
            // far beyond the 61 s watched here.
            std::function<void()> undo;
            c.interrupt(*this, undo);
            Frame(*fe);
            if (undo) {
                undo();
            }
        }
        Frame(*fe);
        if (fe->nextState != NextState::Stay) {
            at = t;
        }
    }
    if (c.demo) {
        EXPECT_NEAR(at, 60.0f, 2 * Step);
        // The way leads through the exit picture: nextState names the picture, and ExitNextState
        // tells that screen what follows it.
        EXPECT_EQ(fe->nextState, NextState::ExitPicture);
        EXPECT_EQ(ExitNextState, NextState::DemoGame);
    } else {
        EXPECT_EQ(fe->nextState, NextState::Stay) << "after " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, Idle,
    ::testing::Values(IdleCase { "Untouched", true, nullptr, true },
        IdleCase { "AttractOff", false, nullptr, false },
        IdleCase { "KeyResets", true,
            [](FrontEndTest &t, std::function<void()> &undo) {
                auto &b = static_cast<Idle &>(t).Backend();
                b.Key(0xB7, true); // Print Screen
                // The capture refers to the fixture's backend itself, not to the local name b, so
                // it stays usable after this lambda has returned.
                undo = [&b] { b.Key(0xB7, false); };
            },
            false },
        IdleCase { "ViewTurnResets", true,
            [](FrontEndTest &t, std::function<void()> &undo) {
                auto &b = static_cast<Idle &>(t).Backend();
                b.Key(ScanRight, true);
                undo = [&b] { b.Key(ScanRight, false); };
            },
            false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FrontEndTest, NoIdleEndDuringASession)
{
    Start();
    // The flag is set by hand, with no host and no peers. What holds the demonstration back is
    // therefore the open session and not some message or key.
    net->active = true;
    Run(61.0f);
    EXPECT_EQ(fe->nextState, NextState::Stay);
}

// ---- the action codes ----

struct ActionCase {
    const char *name;
    int code;
    // Prepares the pages, network or profiles once the screen has been entered; null where the
    // state after Start will do. The check that follows runs without a frame in between.
    std::function<void(FrontEndTest &)> before;
    std::function<void(FrontEndTest &)> check;
};

// Opens the fixture's protected members to the table's lambdas under short names. They are reached
// through A below, which casts the plain fixture they are given.
class Action : public FrontEndTest, public ::testing::WithParamInterface<ActionCase> {
public:
    FakeNetwork &Net() { return *net; }
    FrontEnd &Fe() { return *fe; }
    Cockpit &Pit() { return C(); }
    bool Line(const char *text) { return HasLine(text); }
    VolumeSound &Sound() { return volumes; }
    Display &Shown() { return display; }
    void Name(const char *text) { SetNameBox(text); }
    std::vector<std::string> Lines() { return FrontEndTest::Lines(); }
};

TEST_P(Action, HasItsEffect)
{
    const ActionCase &c = GetParam();
    Start();
    // Whatever entering the screen may have sent is dropped, so a case counts only the messages
    // from its own preparation and its action code.
    net->sent.clear();
    if (c.before) {
        c.before(*this);
    }
    // The code goes straight to the handler and no frame follows, so the check sees what the
    // action does at once.
    fe->DoAction(c.code);
    c.check(*this);
}

// The cast is right only in tests of the Action suite, where the object really is an Action.
Action &A(FrontEndTest &t)
{
    return static_cast<Action &>(t);
}

void HostSession(FrontEndTest &t)
{
    A(t).Fe().HostGame("", 4);
    // Only the sent messages are dropped. The updates stay, so a case that wants exactly one also
    // shows that hosting by itself makes none.
    A(t).Net().sent.clear();
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, Action,
    ::testing::Values(ActionCase { "Exit", 1000, nullptr,
                          [](FrontEndTest &t) {
                              EXPECT_EQ(A(t).Fe().nextState, NextState::ExitPicture);
                              // SetUp had put FrontEnd here, so Stay shows that the action wrote
                              // the value: no other screen is to follow the picture.
                              EXPECT_EQ(ExitNextState, NextState::Stay);
                          } },
        ActionCase { "LaunchOnInASession", 1001,
            [](FrontEndTest &t) {
                HostSession(t);
                // This ticks the box without running its action. Code 1001 serves both directions
                // and reads the box to learn whether the player is ready or has changed his mind.
                A(t).Pit().Main()->SetLaunchState(true);
            },
            [](FrontEndTest &t) {
                EXPECT_TRUE(A(t).Line("Waiting for the other players to launch"));
                EXPECT_EQ(A(t).Net().GetStatusFlags(), 1u);
            } },
        ActionCase { "LaunchOnOffline", 1001,
            [](FrontEndTest &t) { A(t).Pit().Main()->SetLaunchState(true); },
            [](FrontEndTest &t) {
                EXPECT_FALSE(A(t).Line("Waiting for the other players to launch"))
                    << "nobody else launches offline";
                EXPECT_EQ(A(t).Net().GetStatusFlags(), 1u);
            } },
        ActionCase { "LaunchOff", 1001,
            [](FrontEndTest &t) {
                A(t).Pit().Main()->SetLaunchState(true);
                // The first call makes this machine ready, with status flag 1. Code 1001 with the
                // box cleared must then take the flag back to 0.
                A(t).Fe().OnLaunch();
                A(t).Pit().Main()->SetLaunchState(false);
            },
            [](FrontEndTest &t) {
                EXPECT_TRUE(A(t).Line("Launch cancelled"));
                EXPECT_EQ(A(t).Net().GetStatusFlags(), 0u);
            } },
        ActionCase { "Credits", 1002, nullptr,
            [](FrontEndTest &t) { EXPECT_EQ(A(t).Fe().nextState, NextState::Credits); } },
        ActionCase { "HostPlayers", 2001,
            [](FrontEndTest &t) {
                HostSession(t);
                A(t).Pit().Host()->SetPlayers(3);
            },
            [](FrontEndTest &t) {
                ASSERT_EQ(A(t).Net().updates.size(), 1u);
                // Outside a session the same code must not call the network, as the next case
                // shows. Here the new limit comes from the host page.
                EXPECT_EQ(A(t).Net().updates[0].params.maxPlayers, 3);
            } },
        ActionCase { "HostPlayersOfflineNothing", 2001, nullptr,
            [](FrontEndTest &t) { EXPECT_TRUE(A(t).Net().updates.empty()); } },
        ActionCase { "Open", 2002,
            [](FrontEndTest &t) {
                A(t).Pit().Host()->SetPort(31000);
                A(t).Pit().Host()->SetPlayers(3);
            },
            [](FrontEndTest &t) {
                ASSERT_EQ(A(t).Net().hosts.size(), 1u);
                EXPECT_EQ(A(t).Net().hosts[0].params.port, 31000u);
                EXPECT_EQ(A(t).Net().hosts[0].params.maxPlayers, 3);
                EXPECT_EQ(FocusedWidget->id, MainScreen::HostRadio);
            } },
        ActionCase { "Close", 2003, HostSession,
            [](FrontEndTest &t) {
                EXPECT_EQ(A(t).Net().closes, 1);
                EXPECT_TRUE(A(t).Line("Disconnected"));
                EXPECT_EQ(FocusedWidget->id, MainScreen::HostRadio);
            } },
        ActionCase { "Join", 2005,
            [](FrontEndTest &t) { A(t).Pit().Join()->SetAddress("192.168.1.9:28000"); },
            [](FrontEndTest &t) {
                ASSERT_EQ(A(t).Net().joins.size(), 1u);
                EXPECT_STREQ(A(t).Net().joins[0].params.address, "192.168.1.9:28000");
                EXPECT_EQ(FocusedWidget->id, MainScreen::JoinRadio);
            } },
        ActionCase { "Leave", 2006, [](FrontEndTest &t) { A(t).Net().Joined(); },
            [](FrontEndTest &t) {
                EXPECT_EQ(A(t).Net().closes, 1);
                EXPECT_EQ(FocusedWidget->id, MainScreen::JoinRadio);
            } },
        ActionCase { "ModeRadios", 3000, HostSession,
            [](FrontEndTest &t) {
                EXPECT_EQ(A(t).Net().updates.size(), 1u);
                // The arcade page is announced as type 21, the deathmatch page as type 24 with its
                // values. Target 0 is not the id of one guest, unlike the answer to a request,
                // which goes to the asker.
                ASSERT_EQ(A(t).Net().Games(21).size(), 1u);
                EXPECT_EQ(A(t).Net().Games(21)[0].to, 0u);
                EXPECT_TRUE(A(t).Net().Games(21)[0].reliable);
            } },
        ActionCase { "Sliders", 3001,
            [](FrontEndTest &t) {
                HostSession(t);
                A(t).Pit().SetGamePage(3);
                A(t).Pit().Deathmatch()->SetLives(7);
            },
            [](FrontEndTest &t) {
                const auto sent = A(t).Net().Games(24);
                ASSERT_EQ(sent.size(), 1u);
                // Six bytes of header and four 16-bit values make 14. The first value is the
                // lives, so its low byte, 7, stands right behind the header at index 6.
                ASSERT_EQ(sent[0].bytes.size(), 14u);
                EXPECT_EQ(sent[0].bytes[6], 7);
            } },
        ActionCase { "ResetAsks", 3002, nullptr,
            [](FrontEndTest &) {
                ASSERT_TRUE(TheDialogs.confirm->visible);
                // The code only opens the question. The dialog keeps the code of the action it
                // asks about, and the scores stay until the player agrees.
                EXPECT_EQ(TheDialogs.confirm->GetAction(), 3002);
            } },
        ActionCase { "Select", 4001,
            [](FrontEndTest &t) {
                FrontEndTest::WriteProfile("Zed");
                // The profile was written after the screen had read the folder, so the list has to
                // be filled again before the new name can be selected.
                A(t).Fe().RefreshPlayerList();
                A(t).Pit().Players()->SelectPlayer("Zed");
            },
            [](FrontEndTest &t) { EXPECT_TRUE(A(t).Line("Player selected: Zed")); } },
        ActionCase { "Create", 4002, [](FrontEndTest &t) { A(t).Name("Newbie"); },
            [](FrontEndTest &t) {
                EXPECT_TRUE(Profile::Exists("Newbie"));
                EXPECT_TRUE(A(t).Line("Player created"));
            } },
        ActionCase { "DeleteAsks", 4003, nullptr,
            [](FrontEndTest &) {
                ASSERT_TRUE(TheDialogs.confirm->visible);
                EXPECT_EQ(TheDialogs.confirm->GetAction(), 4003);
            } },
        ActionCase { "Controller", 4005, nullptr,
            [](FrontEndTest &) {
                // Starts at a value other than the expected -1, so a read that leaves the variable
                // alone cannot pass.
                std::int16_t controller = 5;
                ASSERT_TRUE(CurrentProfile->GetShort("Player0/Controller", controller));
                EXPECT_EQ(controller, -1) << "the keyboard, as the page shows";
            } },
        ActionCase { "Volumes", 4006,
            [](FrontEndTest &t) {
                A(t).Pit().Options()->SetMusicVolume(0.25f);
                A(t).Pit().Options()->SetEffectsVolume(0.5f);
            },
            [](FrontEndTest &t) {
                EXPECT_FLOAT_EQ(A(t).Sound().music, 0.25f);
                EXPECT_FLOAT_EQ(A(t).Sound().effects, 0.5f);
            } },
        ActionCase { "Brightness", 4007,
            [](FrontEndTest &t) { A(t).Pit().Options()->SetBrightness(1.2f); },
            [](FrontEndTest &t) { EXPECT_NEAR(A(t).Shown().Brightness, 1.2f, 1e-5f); } },
        ActionCase { "DisplayModeWindowed", 4009,
            [](FrontEndTest &t) {
                // Mode 3 (800 x 600) on the display page.
                auto *radio = dynamic_cast<RadioButton *>(
                    A(t).Pit().DisplaySettings()->FindChild(DisplayPage::ResolutionRadios[1]));
                ASSERT_NE(radio, nullptr);
                radio->SetChecked(true);
                // Makes sure that this radio button really means mode 3 before the action is
                // judged by the size of 800 x 600.
                ASSERT_EQ(A(t).Pit().DisplaySettings()->GetResolution(), 3);
            },
            [](FrontEndTest &t) {
                // A windowed display stays windowed: the action changes the size alone.
                EXPECT_FALSE(A(t).Shown().IsFullscreen());
                EXPECT_EQ(A(t).Shown().Width, 800);
                EXPECT_EQ(A(t).Shown().Height, 600);
                ASSERT_NE(CurrentPointer, nullptr);
                EXPECT_EQ(CurrentPointer->boxMax.x, 800.0f) << "the pointer takes the new size";
            } },
        ActionCase { "Detail", 4010,
            [](FrontEndTest &t) { A(t).Pit().DisplaySettings()->SetDetail(0); },
            [](FrontEndTest &) {
                EXPECT_EQ(EffectDetailLevel, 0) << "and so no projectile trails";
            } },
        ActionCase { "Language", 4011, [](FrontEndTest &t) { A(t).Fe().RecvText("x", "Bob"); },
            [](FrontEndTest &t) { EXPECT_EQ(A(t).Lines()[0], "Ready"); } },
        ActionCase { "KeyboardControls", 4012, nullptr,
            [](FrontEndTest &) {
                ASSERT_TRUE(TheDialogs.controls->visible);
                EXPECT_EQ(TheDialogs.controls->mode, ControlsDialog::KeyboardPage);
            } },
        ActionCase { "JoystickControls", 4013, nullptr,
            [](FrontEndTest &) {
                ASSERT_TRUE(TheDialogs.controls->visible);
                EXPECT_EQ(TheDialogs.controls->mode, ControlsDialog::JoystickPage);
            } },
        ActionCase { "FocusMovedTurns", 5000, nullptr,
            [](FrontEndTest &t) { EXPECT_EQ(A(t).Fe().autoTurn, 1.0f); } },
        ActionCase { "OtherCodesNothing", 4008, nullptr,
            [](FrontEndTest &t) {
                EXPECT_EQ(A(t).Fe().nextState, NextState::Stay);
                EXPECT_TRUE(A(t).Net().sent.empty());
                EXPECT_FALSE(TheDialogs.confirm->visible);
            } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FrontEndTest, ConfirmedResetEmptiesTheHighScores)
{
    Start();
    C().HighScores()->SetRow(0, "Ann", 500);
    fe->DoAction(3002);
    ASSERT_TRUE(TheDialogs.confirm->visible);
    // Called directly in place of the dialog's yes, since code 3002 by itself goes no further than
    // asking.
    fe->ResetHighScores();
    std::string name;
    std::int32_t score = -1;
    ASSERT_TRUE(C().HighScores()->GetRow(0, name, score));
    EXPECT_EQ(name, "");
    EXPECT_EQ(score, 0);
    std::int32_t stored = -1;
    // The page and the stored table are checked separately: clearing the rows on show would not be
    // enough if the old scores came back from the file. Starting at -1 proves that a 0 was read.
    ASSERT_TRUE(TheHighScores->GetInt("Arcade/Score00", stored));
    EXPECT_EQ(stored, 0);
}

// ---- the launch ----

TEST_F(FrontEndTest, LaunchWhileAPeerPlaysIsRefused)
{
    Start();
    net->Joined();
    // Status 2 is playing. One such peer is enough to refuse the launch, to clear the box again
    // and to leave this machine's own flag at 0.
    net->AddPeer(4, "Busy", 2);
    C().Main()->SetLaunchState(true);
    fe->DoAction(1001);
    EXPECT_TRUE(HasLine("A game is already in progress"));
    EXPECT_FALSE(C().Main()->GetLaunchState());
    EXPECT_EQ(net->GetStatusFlags(), 0u);
}

TEST_F(FrontEndTest, LaunchWaitsForEveryoneThenStartsTheDeathmatch)
{
    Start();
    fe->HostGame("", 4);
    // Status 0 is idle, so this peer holds up the launch until the test raises it to 1, ready.
    NetSystem *peer = net->AddPeer(4, "Slow", 0);
    C().SetGamePage(3);
    DeathmatchPage &page = *C().Deathmatch();
    page.SetLives(3);
    page.SetOpponents(2);
    page.SetTimeLimit(15);
    page.SetLevel(2);
    C().Main()->SetLaunchState(true);
    fe->DoAction(1001);
    Run(0.5f);
    EXPECT_EQ(fe->nextState, NextState::Stay) << "the peer is not ready";
    peer->status = 1;
    // The host's own entry counts too.
    for (int i = 0; i < Network::kMaxSystems; i++) {
        if (NetSystem *s = net->GetSystem(i)) {
            // Taking the larger value lifts an idle system to ready without lowering one that is
            // further on. GetSystem gives null for free places, which are passed over.
            s->status = std::max<std::uint32_t>(s->status, 1);
        }
    }
    // Whether everyone is ready is looked at in the frame, not in the action, so one more frame
    // has to run before the next screen is set.
    Frame(*fe);
    EXPECT_EQ(fe->nextState, NextState::DeathmatchGame);
    // The front end was given this structure at its making and fills it from the page's sliders.
    // The four values differ from one another, so two mixed up would be noticed.
    EXPECT_EQ(deathmatch.lives, 3);
    EXPECT_EQ(deathmatch.opponents, 2);
    EXPECT_EQ(deathmatch.minutes, 15);
    EXPECT_EQ(deathmatch.level, 2);
    EXPECT_FALSE(TheMatch.computerOnly);
}

struct ArcadeLaunchCase {
    const char *name;
    bool enableLaunch;
    bool session;
    // The next state wanted. The launch sequence needs both the option and no session: with a
    // session open, the game starts directly even if the option is on.
    std::int32_t code;
};

class ArcadeLaunch : public FrontEndTest,
                     public ::testing::WithParamInterface<ArcadeLaunchCase> { };

TEST_P(ArcadeLaunch, GoesToTheCinematicOnlyOffline)
{
    const ArcadeLaunchCase &c = GetParam();
    Start();
    if (c.session) {
        net->hostOk = true;
        fe->HostGame("", 4);
    }
    C().Options()->SetLaunchSequence(c.enableLaunch);
    C().SetGamePage(0);
    C().Main()->SetLaunchState(true);
    fe->DoAction(1001);
    // One frame is enough in these cases, because even the hosted session has no other system to
    // wait for.
    Frame(*fe);
    EXPECT_EQ(fe->nextState, c.code);
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, ArcadeLaunch,
    ::testing::Values(ArcadeLaunchCase { "Cinematic", true, false, NextState::LaunchSequence },
        ArcadeLaunchCase { "NoCinematic", false, false, NextState::ArcadeGame },
        ArcadeLaunchCase { "InASession", true, true, NextState::ArcadeGame }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the results merged on entry ----

struct MergeCase {
    const char *name;
    int mode;
    int rows;
    bool final;
    // Matters while the results are not final: a guest that quit by himself gets no line, whereas
    // a host that quit, or a guest that did not, reads that the host has ended the game.
    bool quit;
    bool host;
    std::vector<std::string> lines; // newest first, as the list holds them
};

class Merge : public FrontEndTest, public ::testing::WithParamInterface<MergeCase> { };

TEST_P(Merge, LinesAndHighScores)
{
    const MergeCase &c = GetParam();
    Start();
    // Results are merged in Enter, so the screen is left, the table filled as a game would leave
    // it, and the screen entered again. Hosting adds lines of its own, hence the second Clear
    // further down.
    fe->Leave();
    fe->Messages().Clear();
    if (c.host) {
        fe->HostGame("", 4);
        fe->Messages().Clear();
    }
    const char *names[3] = { "Ann", "Bob", "Cid" };
    // The fraction in 3000.7 tells cutting from rounding: both the line and the high score must
    // say 3000, not 3001.
    const float scores[3] = { 3000.7f, 2000.0f, 1000.0f };
    Results.Clear();
    Results.modeId = c.mode;
    for (int i = 0; i < c.rows; i++) {
        std::snprintf(Results.rows[i].name, ResultRow::NameSize, "%s", names[i]);
        Results.rows[i].score = scores[i];
        std::snprintf(Results.rows[i].scoreText, ResultRow::ScoreTextSize, "%d", int(scores[i]));
    }
    Results.rowCount = c.rows;
    Results.final = c.final;
    Results.quit = c.quit;
    CurrentArcadeLevel = 6;
    ASSERT_TRUE(fe->Enter());
    std::vector<std::string> lines = Lines();
    // Compares just as many of the newest lines as the case lists. If the list were shorter,
    // resize would fill up with empty strings, so a final "" in a case means that nothing more was
    // written there.
    lines.resize(c.lines.size());
    EXPECT_EQ(lines, c.lines);
    // The mode goes back to 0 once the results are merged, and 0 means that there is no match, so
    // entering again would not add the same scores twice.
    EXPECT_EQ(Results.modeId, 0);
    if (c.mode == MatchMode::Arcade && c.rows == 3) {
        for (int i = 0; i < 3; i++) {
            std::string name;
            std::int32_t score = 0;
            ASSERT_TRUE(C().HighScores()->GetRow(i, name, score));
            EXPECT_EQ(name, names[i]);
            // Scores go in as whole numbers.
            EXPECT_EQ(score, std::int32_t(scores[i]));
        }
        // The level reached, set in CurrentArcadeLevel before the entry, is kept with the scores
        // as the highest one open to the player.
        EXPECT_EQ(C().HighScores()->UnlockedLevel(), 6);
        const char *stored = nullptr;
        ASSERT_TRUE(TheHighScores->GetString("Arcade/Name00", stored));
        EXPECT_STREQ(stored, "Ann");
        EXPECT_EQ(Results.rowCount, 0) << "the table is cleared";
    }
}

// The list's newest line first: after the rows, from the last to the first,
// comes "Game Over".
INSTANTIATE_TEST_SUITE_P(FrontEnd, Merge,
    ::testing::Values(MergeCase { "ArcadeThreeRows", MatchMode::Arcade, 3, true, false, false,
                          { "Game Over", "Ann: 3000", "Bob: 2000", "Cid: 1000", "" } },
        MergeCase { "DeathmatchRows", MatchMode::Deathmatch, 2, true, false, false,
            { "Game Over", "Ann: 3000", "Bob: 2000", "" } },
        MergeCase { "NotFinalShowsEndHost", MatchMode::Deathmatch, 0, false, false, false,
            { "The host has ended the game" } },
        MergeCase {
            "GuestThatQuitSeesNothing", MatchMode::Deathmatch, 0, false, true, false, { "" } },
        MergeCase { "HostThatQuitSeesEndHost", MatchMode::Deathmatch, 0, false, true, true,
            { "The host has ended the game" } },
        MergeCase { "FinalWithoutRowsIsGameOver", MatchMode::King, 0, true, false, false,
            { "Game Over", "" } },
        MergeCase { "NoMatchNothing", 0, 0, false, false, false, { "" } }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- hidden codes ----

struct CodeCase {
    const char *name;
    const char *text;
    bool ctrl;
    bool guest;
    bool beep;
    // True if the text must lead to a session update, which is seen in the network's list and not
    // on the screen.
    bool marble;
};

class HiddenCode : public FrontEndTest, public ::testing::WithParamInterface<CodeCase> { };

TEST_P(HiddenCode, OnlyWithCtrl)
{
    const CodeCase &c = GetParam();
    Start();
    if (c.guest) {
        net->Joined();
    } else {
        fe->HostGame("", 4);
    }
    SetNameBox(c.text);
    C().Host()->SetPlayers(3);
    // Hosting and setting the player count come first. Clearing the lists after them leaves only
    // what the key press itself causes.
    net->updates.clear();
    net->sent.clear();
    volumes.played.clear();
    if (c.ctrl) {
        backend.Key(ScanCtrl, true);
    }
    // Ctrl, where the case uses it, goes down before F1 and comes up after it. It is therefore
    // held both when F1 is pressed and when it is released, and the result does not hang on which
    // of the two the screen listens to.
    backend.Key(ScanF1, true);
    Frame(*fe);
    backend.Key(ScanF1, false);
    Frame(*fe);
    backend.Key(ScanCtrl, false);
    Frame(*fe);
    const Sample *success = assets.interfaceSounds[SoundUISuccess];
    // A missing sound must stop the test here, since a null pointer could otherwise be found, or
    // not found, in the list of played sounds by accident.
    ASSERT_NE(success, nullptr);
    const bool beeped
        = std::find(volumes.played.begin(), volumes.played.end(), success) != volumes.played.end();
    EXPECT_EQ(beeped, c.beep);
    EXPECT_EQ(!net->updates.empty(), c.marble);
    if (c.marble) {
        EXPECT_EQ(net->updates.back().params.modeTab, 4);
        // An update sends a full set of parameters, so the count of 3 chosen on the host page has
        // to go along with the new mode tab and must not fall back to another number.
        EXPECT_EQ(net->updates.back().params.maxPlayers, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, HiddenCode,
    ::testing::Values(CodeCase { "Beep", "GlassyBrookes", true, false, true, false },
        CodeCase { "BeepNeedsCtrl", "glassybrookes", false, false, false, false },
        CodeCase { "MarbleOnHost", "MARBLE", true, false, true, true },
        CodeCase { "MarbleNotOnGuest", "marble", true, true, false, false },
        CodeCase { "MarbleNeedsCtrl", "marble", false, false, false, false },
        CodeCase { "OtherText", "granite", true, false, false, false }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the lobby's messages ----

struct MessageCase {
    const char *name;
    std::vector<std::uint8_t> message;
    // Sender 4 is a known peer but not the host, so the same bytes must have no effect when they
    // come from it.
    std::uint32_t sender; // the host is 1
    int page;             // the game page after
    int lives, opponents, minutes, level;
};

class LobbyMessage : public FrontEndTest, public ::testing::WithParamInterface<MessageCase> { };

TEST_P(LobbyMessage, AGuestTakesOnlyWhatTheHostSends)
{
    const MessageCase &c = GetParam();
    Start();
    net->Joined();
    net->AddPeer(4, "Other");
    C().SetGamePage(0);
    DeathmatchPage &page = *C().Deathmatch();
    // The starting values 5, 2, 10 and 1 differ from the 3, 4, 20 and 2 in the messages. Finding
    // them unchanged afterwards shows that a message was ignored as a whole, not taken in part.
    page.SetLives(5);
    page.SetOpponents(2);
    page.SetTimeLimit(10);
    page.SetLevel(1);
    fe->RecvMessage(c.message.data(), int(c.message.size()), c.sender);
    EXPECT_EQ(C().GetGamePage(), c.page);
    EXPECT_EQ(page.GetLives(), c.lives);
    EXPECT_EQ(page.GetOpponents(), c.opponents);
    EXPECT_EQ(page.GetTimeLimit(), c.minutes);
    EXPECT_EQ(page.GetLevel(), c.level);
}

// Shortens a copy of a message to its first n bytes. Cut to 13 of 14, the deathmatch message lacks
// the last byte of its level; cut to 5, the other lacks the end of its header.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> m, std::size_t n)
{
    m.resize(n);
    return m;
}

// The values come in the order lives, opponents, minutes, level. Each is limited on its own, so {
// 99, 9, 1000, 7 } becomes 10, 4, 60 and 4.
INSTANTIATE_TEST_SUITE_P(FrontEnd, LobbyMessage,
    ::testing::Values(
        MessageCase { "DeathmatchFromHost", Lobby(24, { 3, 4, 20, 2 }), 1, 3, 3, 4, 20, 2 },
        // Lives 99 and level 7 are beyond the sliders: kept at their ends.
        MessageCase { "OutOfRangeClamped", Lobby(24, { 99, 9, 1000, 7 }), 1, 3, 10, 4, 60, 4 },
        MessageCase {
            "ShortDeathmatchIgnored", Cut(Lobby(24, { 3, 4, 20, 2 }), 13), 1, 0, 5, 2, 10, 1 },
        MessageCase {
            "DeathmatchFromAGuestIgnored", Lobby(24, { 3, 4, 20, 2 }), 4, 0, 5, 2, 10, 1 },
        MessageCase { "HeaderOnlyIgnored", Cut(Lobby(21), 5), 1, 0, 5, 2, 10, 1 },
        MessageCase { "UnknownIgnored", Lobby(77, { 1, 2 }), 1, 0, 5, 2, 10, 1 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FrontEndTest, ArcadeTabFromTheHostShowsTheArcadePageWithALine)
{
    Start();
    net->Joined();
    // The deathmatch page is put up first, so that page 0 afterwards can only have come from the
    // message.
    C().SetGamePage(3);
    const auto m = Lobby(21);
    fe->RecvMessage(m.data(), int(m.size()), 1);
    EXPECT_EQ(C().GetGamePage(), 0);
    EXPECT_TRUE(Newest("The host selected Arcade")) << Lines()[0];
    // From a guest: nothing.
    C().SetGamePage(3);
    fe->RecvMessage(m.data(), int(m.size()), 4);
    EXPECT_EQ(C().GetGamePage(), 3);
}

TEST_F(FrontEndTest, RequestTabIsAnsweredOnlyByTheHost)
{
    Start();
    fe->HostGame("", 4);
    net->AddPeer(4, "Guest");
    // The answer depends on the page shown: with the deathmatch page up it is type 24.
    C().SetGamePage(3);
    net->sent.clear();
    const auto m = Lobby(20);
    fe->RecvMessage(m.data(), int(m.size()), 4);
    auto answers = net->Games(24);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].to, 4u);
    // A guest does not answer.
    fe->LeaveSession();
    net->Joined();
    net->sent.clear();
    fe->RecvMessage(m.data(), int(m.size()), 4);
    EXPECT_TRUE(net->Games(24).empty());
    // Both kinds of answer are looked for, so a guest is silent whichever page it shows.
    EXPECT_TRUE(net->Games(21).empty());
}

TEST_F(FrontEndTest, ChatLinesShowTheSenderCutAndNoControlBytes)
{
    Start();
    // The escape ends before the t, which is no hexadecimal digit, so the text holds the single
    // byte 0x01 between "hi" and "there".
    fe->RecvText("hi\x01there", "AVeryLongPlayerNameOfMany");
    // The name is cut to 21 characters; the line wraps after it.
    EXPECT_EQ(Lines()[0], "AVeryLongPlayerNameOf:");
    for (const std::string &line : Lines()) {
        EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
    }
    EXPECT_NE(Lines()[1].find("hi"), std::string::npos) << Lines()[1];
}

TEST_F(FrontEndTest, JoinAndHostCallbacksReportAndResetThePages)
{
    Start();
    fe->JoinGame("10.1.1.1");
    // A pending join disables the host page, which keeps the player from opening a session at the
    // same time. A failed join has to enable it again, or he could do neither.
    EXPECT_FALSE(C().Host()->enabled);
    fe->JoinFailed();
    EXPECT_TRUE(HasLine("Unable to join the game"));
    EXPECT_TRUE(C().Host()->enabled);
    fe->JoinGame("10.1.1.1");
    net->Joined();
    fe->JoinSucceeded();
    EXPECT_TRUE(Newest("Connected")) << Lines()[0];
    fe->SessionLost();
    EXPECT_TRUE(HasLine("Connection lost"));
    // The front end must close the session after the loss; in this network only CloseSession
    // clears the flag.
    EXPECT_FALSE(net->active);
    NetSystem *s = net->AddPeer(6, "Newcomer");
    net->sent.clear();
    fe->HostGame("", 4);
    fe->SystemJoined(s);
    EXPECT_TRUE(Newest("Player joined: Newcomer")) << Lines()[0];
    fe->SystemLeft(s);
    EXPECT_TRUE(Newest("Player left: Newcomer")) << Lines()[0];
}

// ---- profiles ----

TEST_F(FrontEndTest, FirstStartMakesTheUsersProfile)
{
    Start();
    EXPECT_TRUE(Profile::Exists("Tester"));
    EXPECT_STREQ(C().Players()->GetSelectedName(), "Tester");
}

TEST_F(FrontEndTest, ALongUserNameIsCutToNineteen)
{
    // Of these 26 letters the first 19 are kept, a to s, with no error and no other name in their
    // place.
    std::snprintf(SysInfo::UserName, sizeof SysInfo::UserName, "%s", "abcdefghijklmnopqrstuvwxyz");
    Start();
    const char *name = nullptr;
    ASSERT_TRUE(CurrentProfile->GetString("Player0/Name", name));
    EXPECT_STREQ(name, "abcdefghijklmnopqrs");
}

TEST_F(FrontEndTest, TheListShowsTheNamesStoredInTheFiles)
{
    WriteProfile("Bea");
    WriteProfile("al");
    // A file renamed by hand keeps its player's name; one without a name is left out.
    std::filesystem::rename("Player/Bea.plr", "Player/renamed.plr");
    std::ofstream("Player/empty.plr", std::ios::binary) << "";
    Start();
    const PlayerPage &page = *C().Players();
    std::vector<std::string> rows;
    for (const char *n : { "al", "Bea", "Tester" }) {
        // The list is read by selecting one name at a time and asking which is selected. That
        // proves the names are there and how they are spelt, but says nothing about their order.
        C().Players()->SelectPlayer(n);
        ASSERT_NE(page.GetSelectedName(), nullptr) << n;
        rows.push_back(page.GetSelectedName());
    }
    EXPECT_EQ(rows, (std::vector<std::string> { "al", "Bea", "Tester" }));
    C().Players()->SelectPlayer("Bea");
    ASSERT_NE(page.GetSelectedFile(), nullptr);
    EXPECT_EQ(std::string(page.GetSelectedFile()), "Player\\renamed.plr");
    // Selecting it loads that file.
    fe->SelectPlayer();
    const char *name = nullptr;
    ASSERT_TRUE(CurrentProfile->GetString("Player0/Name", name));
    EXPECT_STREQ(name, "Bea");
    EXPECT_TRUE(Newest("Player selected: Bea")) << Lines()[0];
}

TEST_F(FrontEndTest, CreateRefusesADuplicateAndTakesTheCurrentSettings)
{
    WriteProfile("Ace");
    Start();
    // Small letters against the stored "Ace": names that differ only in capitals count as the same
    // player.
    SetNameBox("ace");
    fe->CreatePlayer();
    EXPECT_TRUE(Newest("A player of that name already exists")) << Lines()[0];
    SetNameBox("");
    fe->CreatePlayer();
    EXPECT_TRUE(Newest("A player of that name already exists")) << Lines()[0] << "empty: nothing";
    // A changed binding in memory must go into the new profile, which starts from the settings in
    // use and not from the defaults.
    PlayerBindings.keys[0] = 90;
    SetNameBox("Deuce");
    fe->CreatePlayer();
    EXPECT_TRUE(Newest("Player created")) << Lines()[0];
    // A second object loaded from disk shows that the binding was saved, not just held in the
    // current profile.
    Profile deuce;
    ASSERT_TRUE(deuce.Load("Deuce"));
    std::int16_t key = 0;
    ASSERT_TRUE(deuce.GetShort("Player0/KeyTorch", key));
    EXPECT_EQ(key, 90);
    EXPECT_STREQ(C().Players()->GetSelectedName(), "Deuce");
}

TEST_F(FrontEndTest, SelectInOtherCaseIsTheSamePlayer)
{
    Start();
    C().Players()->SelectPlayer("TESTER");
    // With the list empty, a blank top line afterwards proves that no message was added, neither a
    // success nor an error.
    fe->Messages().Clear();
    fe->SelectPlayer();
    EXPECT_TRUE(Newest("")) << Lines()[0] << "nothing happens";
}

TEST_F(FrontEndTest, DeletingTheCurrentPlayerLoadsTheNext)
{
    WriteProfile("Ace");
    Start();
    C().Players()->SelectPlayer("Tester");
    fe->DeletePlayer();
    EXPECT_FALSE(Profile::Exists("Tester"));
    EXPECT_TRUE(HasLine("Player deleted"));
    const char *name = nullptr;
    ASSERT_TRUE(CurrentProfile->GetString("Player0/Name", name));
    EXPECT_STREQ(name, "Ace");
    EXPECT_STREQ(C().Players()->GetSelectedName(), "Ace");
    // The last one gone: defaults without a name, and an empty list.
    fe->DeletePlayer();
    EXPECT_FALSE(Profile::Exists("Ace"));
    // Null, not an empty string, is what the page gives when no row is selected.
    EXPECT_EQ(C().Players()->GetSelectedName(), nullptr);
}

TEST_F(FrontEndTest, ACorruptProfileGivesDefaults)
{
    WriteProfile("Broken");
    // The screen reads the folder while the file is still good, so the name gets into the list.
    // The file is spoilt only afterwards, and the error comes from loading it.
    Start();
    {
        std::ofstream f("Player/Broken.plr", std::ios::binary | std::ios::trunc);
        f << "\x07\x00garbage that is no settings tree";
    }
    // Moves the binding away from its default of 49, so that the checks at the end can tell
    // restored defaults from settings that were simply left alone.
    PlayerBindings.keys[0] = 90;
    C().Players()->SelectPlayer("Broken");
    fe->SelectPlayer();
    EXPECT_TRUE(Newest("Unable to load the player")) << Lines()[0];
    std::int16_t key = 0;
    ASSERT_TRUE(CurrentProfile->GetShort("Player0/KeyTorch", key));
    EXPECT_EQ(key, 49) << "the default key";
    EXPECT_EQ(PlayerBindings.keys[0], 49);
}

// ---- the configuration written by Leave ----

class FrontEndConfig : public FrontEndTest { };

TEST_F(FrontEndConfig, LeaveWritesLastPlayerAndThePages)
{
    WriteProfile("Ace");
    Start();
    C().Players()->SelectPlayer("Ace");
    fe->SelectPlayer();
    C().Deathmatch()->SetLives(7);
    C().Deathmatch()->SetLevel(3);
    C().Options()->SetAttractMode(false);
    C().Host()->SetPort(30001);
    C().Join()->SetAddress("10.9.8.7");
    fe->Leave();
    ASSERT_TRUE(std::filesystem::exists("Tetherix.cfg"));
    ASSERT_TRUE(Profile::Exists("Ace"));
    // For the independent reader (run by CTest after this test).
    if (const char *out = std::getenv("TETHERIX_FRONT_END_CFG")) {
        std::filesystem::create_directories(std::filesystem::path(out).parent_path());
        std::filesystem::copy_file(
            "Tetherix.cfg", out, std::filesystem::copy_options::overwrite_existing);
    }
    // A fresh object read from the file shows what was really written; TheConfig would show only
    // what is in memory.
    Config readBack;
    ASSERT_TRUE(readBack.Load());
    const char *last = nullptr;
    ASSERT_TRUE(readBack.GetString("LastPlayer", last));
    EXPECT_STREQ(last, "Ace");
}

} // namespace

namespace {

// ---- the dialogs, the roster, the ambience and the view ----

TEST_F(FrontEndTest, TheChatBindingOpensTheChatWindowWhichSendsALine)
{
    Start();
    constexpr std::uint8_t ScanT = 0x14, ScanH = 0x23, ScanI = 0x17;
    Tap(ScanT, *fe);
    EXPECT_FALSE(TheDialogs.chat->visible) << "offline there is no chat";
    net->Joined();
    Tap(ScanT, *fe);
    ASSERT_TRUE(TheDialogs.chat->visible);
    Tap(ScanH, *fe);
    Tap(ScanI, *fe);
    // The T that opened the window must not appear in its text.
    EXPECT_STREQ(TheDialogs.chat->GetText(), "hi");
    Tap(ScanEnter, *fe);
    EXPECT_FALSE(TheDialogs.chat->visible);
    ASSERT_EQ(net->texts.size(), 1u);
    EXPECT_EQ(net->texts[0], "hi");
    // The own line is put into the list by the front end itself, since this network only records
    // what is sent and brings nothing back.
    EXPECT_TRUE(Newest("You: hi")) << Lines()[0];
    EXPECT_EQ(FocusedWidget, C().Main()->FindChild(MainScreen::LaunchCheck))
        << "the focus comes back to where it was";
    // Escape closes it without sending.
    Tap(ScanT, *fe);
    ASSERT_TRUE(TheDialogs.chat->visible);
    Tap(ScanEscape, *fe);
    EXPECT_FALSE(TheDialogs.chat->visible);
    // Still one text, the earlier "hi": Escape has added none.
    EXPECT_EQ(net->texts.size(), 1u);
}

TEST_F(FrontEndTest, TheRosterListsThisMachineThenTheOthers)
{
    Start();
    net->Joined();
    // Latency is kept in seconds and shown in thousandths, so 0.025 reads 25 and 0.1 reads 100.
    // This machine's own row has no such number, and the star marks the host.
    net->FindSystem(1)->latency = 0.025f;
    net->AddPeer(4, "Third", 2)->latency = 0.1f;
    display.texts.clear();
    Frame(*fe);
    std::vector<std::string> roster;
    for (const auto &t : display.texts) {
        // Roster rows are told from the other texts of the frame by the angle bracket around the
        // status.
        if (t.text.find('<') != std::string::npos) {
            roster.push_back(t.text);
            EXPECT_EQ(t.color.g, 1.0f);
            EXPECT_EQ(t.color.r, 0.0f);
        }
    }
    EXPECT_EQ(roster,
        (std::vector<std::string> {
            "  Tester <Idle>", "* Hostess <Idle, 25>", "  Third <Playing, 100>" }));
    // Offline: no roster.
    fe->LeaveSession();
    display.texts.clear();
    Frame(*fe);
    for (const auto &t : display.texts) {
        EXPECT_EQ(t.text.find('<'), std::string::npos) << t.text;
    }
}

TEST_F(FrontEndTest, AnAmbientSoundPlaysEveryTenToTwentySecondsAtTheMusicVolume)
{
    Start();
    const Sample *a = data.Get<Sample>(NodeType::Sound, "UIAmbientA");
    const Sample *b = data.Get<Sample>(NodeType::Sound, "UIAmbientB");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The two volumes are set apart so that 0.4 can only be the music's. The sound is started as
    // an effect, with the effects volume changed to the music's for that moment and then put back
    // to 0.8.
    volumes.music = 0.4f;
    volumes.effects = 0.8f;
    volumes.played.clear();
    volumes.playedAtEffects.clear();
    C().Options()->SetAttractMode(false);
    std::vector<float> at;
    float t = 0.0f;
    Run(45.0f, [&] {
        t += Step;
        if (!volumes.played.empty() && at.size() < volumes.played.size()) {
            at.push_back(t);
        }
    });
    // Pauses of at most 20 s put the second sound no later than about 40 s, inside the 45 s that
    // are run.
    ASSERT_GE(at.size(), 2u);
    EXPECT_GE(at[0], 10.0f - Step);
    EXPECT_LE(at[0], 20.0f + Step);
    for (std::size_t i = 0; i < volumes.played.size(); i++) {
        EXPECT_TRUE(volumes.played[i] == a || volumes.played[i] == b);
        EXPECT_FLOAT_EQ(volumes.playedAtEffects[i], 0.4f);
    }
    EXPECT_FLOAT_EQ(volumes.effects, 0.8f) << "restored after the start";
}

TEST_F(FrontEndTest, TheViewTurnsByKeysWithinItsLimitsAndHomeResetsIt)
{
    Start();
    const float pitch0 = fe->pitch;
    backend.Key(ScanRight, true);
    Run(0.5f);
    // The rate reaches 0.9 after 0.45 s at 2 per second.
    EXPECT_NEAR(fe->yawRate, 0.9f, 1e-4f);
    // Without a limit the turn would come to about 2.9 radians after 3.5 s in all, so it is the
    // limit of a quarter turn, about 1.57, that stops it.
    Run(3.0f);
    EXPECT_FLOAT_EQ(fe->yaw, 3.14159265f / 2.0f) << "held at the limit";
    backend.Key(ScanRight, false);
    EXPECT_EQ(fe->pitch, pitch0);
    // Moved away from its resting value, so that the 0.6 after Home is seen to be a reset.
    fe->manualZoom = 1.5f;
    Tap(ScanHome, *fe);
    EXPECT_FLOAT_EQ(fe->pitch, -0.6f);
    EXPECT_FLOAT_EQ(fe->manualZoom, 0.6f);
    EXPECT_EQ(fe->yawRate, 0.0f);
}

TEST_F(FrontEndTest, TheViewMatrixPutsTheHeadInTheRoom)
{
    Start();
    fe->yaw = fe->pitch = fe->phase1 = fe->phase2 = 0.0f;
    fe->currentZoom = 0.5f;
    Vec3 t;
    // No turn: back 2.5 up, 2.5 forward, the room's radius down.
    fe->BuildView(false).GetTranslation(t);
    EXPECT_NEAR(t.x, 0.0f, 1e-4f);
    // The matrix takes the world into the head's view, so the head's place appears with its sign
    // turned: 1100 of radius and 2.5 above it give -1102.5.
    EXPECT_NEAR(t.y, -1102.5f, 1e-3f);
    EXPECT_NEAR(t.z, 2.5f, 1e-4f);
    // The zoom moves the head along its view.
    fe->BuildView(true).GetTranslation(t);
    // With true the current zoom is applied as well: 2.5 less the zoom of 0.5 leaves 2.0.
    EXPECT_NEAR(t.z, 2.0f, 1e-4f);
    // A quarter turn: the sideways step is 1.25 (c = -yaw x 1.25 x 2/pi).
    fe->yaw = 3.14159265f / 2.0f;
    Vec3 turned;
    fe->BuildView(false).GetTranslation(turned);
    // Turning mixes x and z but keeps their length, so the length is compared: a step of 1.25 to
    // the side and 2.5 back give about 2.795.
    EXPECT_NEAR(std::sqrt(turned.x * turned.x + turned.z * turned.z),
        std::sqrt(1.25f * 1.25f + 2.5f * 2.5f), 1e-3f);
}

TEST_F(FrontEndTest, LeaveClosesTheDialogsAndRemembersTheSession)
{
    Start();
    fe->HostGame("", 4);
    fe->DoAction(3002);
    ASSERT_TRUE(TheDialogs.confirm->visible);
    fe->Leave();
    EXPECT_FALSE(TheDialogs.confirm->visible);
    EXPECT_TRUE(fe->WasInSession());
    EXPECT_TRUE(fe->WasHost());
    // Once the screen is left, the network must hold no pointer to it, or its callbacks would
    // reach a screen that is not running. Enter puts the pointer back.
    EXPECT_EQ(net->GetContext(), nullptr);
    // Back with the session gone: the pages are reset.
    net->active = false;
    ASSERT_TRUE(fe->Enter());
    EXPECT_EQ(net->GetContext(), fe.get());
    EXPECT_TRUE(C().Join()->enabled);
}

} // namespace

namespace {

TEST_F(FrontEndTest, WithoutTheCockpitModelLoadFailsAndEnterRefuses)
{
    GameData empty;
    FrontEnd screen(deathmatch);
    EXPECT_FALSE(screen.Load(empty));
    EXPECT_EQ(screen.GetCockpit(), nullptr);
    EXPECT_FALSE(screen.Enter());
    // These three must do nothing on a screen that was never loaded, as there is no cockpit for
    // them to use.
    screen.Update();
    screen.Render();
    screen.Leave();
}

} // namespace

namespace {

TEST_F(FrontEndTest, TheLogKeepsTheEntryTheLinesAndTheRosterOnceAChange)
{
    Start();
    EXPECT_NE(log.Text().find("Front end entered\n"), std::string::npos);
    net->Joined();
    fe->JoinSucceeded();
    EXPECT_NE(log.Text().find("Lobby: Connected\n"), std::string::npos);
    fe->RecvText("hello", "Bob");
    EXPECT_NE(log.Text().find("Lobby: Bob: hello\n"), std::string::npos);
    // A chat line cannot fake a line of the log nor reach a terminal as a command.
    fe->RecvText("hi\nFront end entered\x1b[31m", "Eve");
    EXPECT_NE(log.Text().find("Lobby: Eve: hi\\nFront end entered\\x1b[31m\n"), std::string::npos)
        << log.Text();
    // Two frames with the same roster: the second must not log it again. A later change of status
    // makes the new rows appear.
    Frame(*fe);
    Frame(*fe);
    const std::string rows = "Roster:   Tester <Idle>\nRoster: * Hostess <Idle>\n";
    const std::string text = log.Text();
    const std::size_t first = text.find(rows);
    ASSERT_NE(first, std::string::npos) << text;
    // The search goes on one character after the first find, so it can only hit a second copy of
    // the rows.
    EXPECT_EQ(text.find(rows, first + 1), std::string::npos) << "logged once";
    net->FindSystem(1)->status = 1;
    Frame(*fe);
    EXPECT_NE(log.Text().find("Roster: * Hostess <Ready>\n"), std::string::npos);
}

} // namespace

namespace {

TEST_F(FrontEndTest, APageHiddenByTheHostGivesTheFocusToLaunch)
{
    Start();
    net->Joined();
    C().SetGamePage(3);
    Widget *inPage = C().Deathmatch()->FirstFocusable();
    ASSERT_NE(inPage, nullptr);
    // The focus is put on a control of the deathmatch page. The host's message then shows the
    // arcade page instead, and keys must not go on working a control that can't be seen.
    Widget::SetFocus(inPage);
    const auto m = Lobby(21);
    fe->RecvMessage(m.data(), int(m.size()), 1);
    EXPECT_EQ(FocusedWidget, C().Main()->FindChild(MainScreen::LaunchCheck));
}

struct LanguageCase {
    const char *name;
    // The number given to ApplyLanguage. A number without a language of its own, as 9 here, gives
    // English with the Latin fonts.
    int id;
    const char *language;
    int fonts;
};

class Language : public FrontEndTest, public ::testing::WithParamInterface<LanguageCase> { };

TEST_P(Language, PicksTheColumnAndTheFontsAndStartsTheLinesAgain)
{
    const LanguageCase &c = GetParam();
    Start();
    // A line from before the change, which must be gone afterwards: the list is started again, not
    // just added to.
    fe->RecvText("old", "Bob");
    fe->ApplyLanguage(c.id);
    const StringTable &strings = *assets.strings;
    EXPECT_STREQ(strings.LanguageName(strings.SelectedLanguage()), c.language);
    EXPECT_EQ(assets.currentFonts[FontHUDMedium], assets.fonts[c.fonts][FontHUDMedium]);
    // The newest line first: the version, then "Ready".
    EXPECT_EQ(Lines()[0], "Ready");
    EXPECT_TRUE(HasLine("Tetherix Demo version 1.0"));
    EXPECT_FALSE(HasLine("Bob: old"));
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, Language,
    ::testing::Values(LanguageCase { "French", 2, "French", FontSetLatin },
        LanguageCase { "Italian", 5, "Italian", FontSetLatin },
        LanguageCase { "Greek", 13, "Greek", FontSetGreek },
        LanguageCase { "Russian", 14, "Russian", FontSetCyrillic },
        LanguageCase { "OtherIsEnglish", 9, "English", FontSetLatin }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Where the widget's centre lands on the screen, horizontally from the centre.
float ScreenOffset(Display &d, const FrontEnd &fe, const Widget &w)
{
    // The camera is set from the front end's current view, so that view has to be up to date: a
    // caller that changes yaw or pitch must first run a frame or build the view. Negative results
    // lie to the left.
    Matrix m;
    w.GetWorldTransform(m);
    Vec3 centre, screen;
    m.TransformPoint(Vec3 { w.width / 2.0f, w.height / 2.0f, 0.0f }, centre);
    // The view lifts the head by the room's radius of 1100, as the view matrix test shows, so the
    // widget's point has to be lifted by the same amount before it is projected.
    centre.y += 1100.0f;
    d.SetCamera(fe.view);
    if (d.ProjectPoint(centre, screen) <= 0.0f) {
        // A point behind the camera has no useful place on the screen. The huge value marks it,
        // and callers leave out results of 1e8 and more.
        return 1e9f;
    }
    return screen.x - d.HalfWidth;
}

TEST_F(FrontEndTest, TheAutoTurnTurnsTheViewTowardTheFocusedWidget)
{
    Start();
    // Turned to the right, and far to the left: the control of the main
    // screen or of a shown page farthest from the screen's centre, to the
    // left and then to the right.
    std::vector<Widget *> candidates;
    for (int id : MainScreen::FocusOrder) {
        candidates.push_back(C().Main()->FindChild(id));
    }
    for (int i = Cockpit::SoloPageIndex; i < Cockpit::PageCount; i++) {
        // Hidden pages are left out, since the player could not move the focus to their controls.
        if (C().Page(i)->IsVisible()) {
            candidates.push_back(C().Page(i)->FirstFocusable());
        }
    }
    for (float startYaw : { 0.9f, -1.2f }) {
        SCOPED_TRACE(startYaw);
        fe->yaw = startYaw;
        fe->yawRate = fe->autoTurn = 0.0f;
        // One frame builds the view for the new yaw; without it the offsets would be measured from
        // the old direction.
        Frame(*fe);
        Widget *far = nullptr;
        float from = 0.0f;
        for (Widget *w : candidates) {
            const float off = w ? ScreenOffset(display, *fe, *w) : 1e9f;
            // Picks the control farthest off to either side by its absolute distance but keeps the
            // sign, which is needed below to check the side. Missing controls and those behind the
            // camera carry 1e9 and drop out.
            if (std::abs(off) < 1e8f && std::abs(off) > std::abs(from)) {
                far = w, from = off;
            }
        }
        ASSERT_NE(far, nullptr);
        ASSERT_GT(std::abs(from), 100.0f) << "a control well off the centre";
        EXPECT_EQ(from > 0.0f, startYaw < 0.0f) << "the side the case means";
        Widget::SetFocus(far);
        // Moving the focus directly does not start the turn. Code 5000, which tells the front end
        // that the focus has moved, sets autoTurn to 1.
        fe->DoAction(5000);
        Run(1.5f);
        const float after = ScreenOffset(display, *fe, *far);
        // Asks for a clear approach, not for arrival: a control 500 off the centre must come
        // within 400 of it after 1.5 s.
        EXPECT_LT(std::abs(after), std::abs(from) * 0.8f)
            << "from " << from << " to " << after << " at yaw " << fe->yaw;
    }
}

} // namespace

namespace {

TEST_F(FrontEndTest, AutoZoomMovesInTowardAPageAtTheCentre)
{
    Start();
    // The yaw and pitch at which the solo page's centre comes nearest the
    // screen's centre.
    const DialogPanel &solo = *C().Page(Cockpit::SoloPageIndex);
    // A plain search over yaw and pitch in steps of 0.05. It finds where the page lies from the
    // projection itself, so no angles need to be written down here.
    float bestYaw = 0.0f, bestPitch = 0.0f, best = 1e9f;
    for (float yaw = -1.5f; yaw <= 1.5f; yaw += 0.05f) {
        for (float pitch = -1.0f; pitch <= 0.4f; pitch += 0.05f) {
            fe->yaw = yaw, fe->pitch = pitch;
            // No frame runs during the search, so the view is built by hand for each pair of
            // angles. It is taken without zoom, as the zoom is what the test measures later.
            fe->view = fe->BuildView(false);
            const float off = std::abs(ScreenOffset(display, *fe, solo));
            Matrix m;
            solo.GetWorldTransform(m);
            Vec3 centre, screen;
            m.TransformPoint(Vec3 { solo.width / 2.0f, solo.height / 2.0f, 0.0f }, centre);
            centre.y += 1100.0f;
            // A page behind the camera is skipped here, so the marker value that ScreenOffset gave
            // for it does not enter the comparison.
            if (display.ProjectPoint(centre, screen) > 0.0f) {
                const float dy = screen.y - display.HalfHeight;
                const float d = std::sqrt(off * off + dy * dy);
                if (d < best) {
                    best = d, bestYaw = yaw, bestPitch = pitch;
                }
            }
        }
    }
    ASSERT_LT(best, display.SizeF[0] / 8.0f) << "the page can be looked at";
    struct Case {
        bool autoZoom;
        float after04, after2;
    };
    // Up at 1.5 a second from the manual 0.6: 1.2 after 0.4 s, 1.8 at the end.
    for (const Case c : { Case { true, 1.2f, 1.8f }, Case { false, 0.6f, 0.6f } }) {
        SCOPED_TRACE(c.autoZoom);
        C().Options()->SetAutoZoom(c.autoZoom);
        fe->yaw = bestYaw, fe->pitch = bestPitch;
        fe->manualZoom = fe->currentZoom = 0.6f;
        // Leftover turning would carry the head away from the page, and the automatic zoom would
        // have nothing in front of it. Both cases thus begin from the same rest, though the first
        // ends at a zoom of 1.8.
        fe->yawRate = fe->pitchRate = fe->autoTurn = 0.0f;
        Run(0.4f);
        // One frame moves the zoom by 1.5 x 0.02 = 0.03, so 0.05 allows for a frame more or less.
        // After 2 s it has settled, and 0.01 is enough.
        EXPECT_NEAR(fe->currentZoom, c.after04, 0.05f);
        Run(1.6f);
        EXPECT_NEAR(fe->currentZoom, c.after2, 0.01f);
    }
}

} // namespace

namespace {

TEST_F(FrontEndTest, TheResolutionIsKeptUntilThePlayerPicksOne)
{
    // Windowed (0): the display page has no radio for it.
    TheConfig->SetShort("Resolution", 0);
    Start();
    // Leaving writes the configuration. As the page cannot show 0, taking the value from its
    // radios would replace it with a mode the player never chose.
    fe->Leave();
    std::int16_t resolution = -1;
    ASSERT_TRUE(TheConfig->GetShort("Resolution", resolution));
    EXPECT_EQ(resolution, 0);
    ASSERT_TRUE(fe->Enter());
    auto *radio = dynamic_cast<RadioButton *>(
        C().DisplaySettings()->FindChild(DisplayPage::ResolutionRadios[1]));
    ASSERT_NE(radio, nullptr);
    radio->SetChecked(true);
    // After the player's choice and the action for it, the page's value counts, and the next Leave
    // stores 3.
    fe->DoAction(4009);
    fe->Leave();
    ASSERT_TRUE(TheConfig->GetShort("Resolution", resolution));
    EXPECT_EQ(resolution, 3);
}

} // namespace

// ---- the view ----

namespace {

// Left alone with the pointer resting at the centre, the head settles and
// then keeps still: no turn, tilt or zoom creeps in over the seconds.
TEST_F(FrontEndTest, TheViewKeepsStillWithoutInput)
{
    Start();
    if (Pointer *pointer = TheAssets->pointer.get()) {
        pointer->SetPosition(TheDisplay->HalfWidth, TheDisplay->HalfHeight);
        // Makes the previous position equal to the new one, so the jump to the centre does not
        // count as a movement of the pointer.
        pointer->StorePrevious();
    }
    // Gives the head time to settle; the values taken after it are the ones it has to keep.
    Run(3.0f);
    const float yaw = fe->yaw, pitch = fe->pitch, zoom = fe->currentZoom;
    float most = 0.0f;
    Run(8.0f, [&] {
        // Keeps the greatest distance found in any frame of the 8 s. Comparing only the end would
        // miss a view that sways and comes back.
        most = std::max({ most, std::fabs(fe->yaw - yaw), std::fabs(fe->pitch - pitch),
            std::fabs(fe->currentZoom - zoom) });
    });
    EXPECT_LT(most, 1e-4f) << "yaw " << fe->yaw - yaw << ", pitch " << fe->pitch - pitch
                           << ", zoom " << fe->currentZoom - zoom;
    EXPECT_EQ(fe->yawRate, 0.0f);
    EXPECT_EQ(fe->pitchRate, 0.0f);
}

} // namespace
