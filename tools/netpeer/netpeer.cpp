// netpeer: hosts or joins a network session without the game.
//
//   netpeer host [--port P] [--max N] [--name NAME] [--quit-after SECONDS]
//   netpeer join ADDRESS[:PORT] [--port P] [--name NAME] [--quit-after SECONDS]
//
// P is a port from 1 to 65535, N the players of a session from 1 to 8.
// Standard input: a line is chat to everybody; a line starting with '/' is a
// command:
//   /to MASK TEXT       chat to the systems of a mask (hex)
//   /game MASK TYPE [reliable] [HEX]   a game message to a mask; MASK 0: all
//   /name NAME          change the player name
//   /status N           set the status flags
//   /register NAME [KIND]  share a local object; /unregister drops the last
//   /systems            print the system table
//   /kick ID            (host) drop a system
//   /quit               leave the session and end
// Standard output: the network's log lines, and one line per event, each
// starting with '@' (see PeerContext); names and text from peers are shown
// with their control characters escaped, so each event stays one line. The program ends when its input ends,
// when the session is lost or cannot start, or after --quit-after seconds.
#include "core/app.h"
#include "core/escaped_text.h"
#include "core/log.h"
#include "net/sock_network.h"
#include "net/wire.h"
#include "platform/system/system.h"
#include "tools/netpeer/peer_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Hex(const void *data, int length)
{
    static const char digits[] = "0123456789abcdef";
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::string s;
    for (int i = 0; i < length; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

bool ParseHex(const std::string &text, std::vector<std::uint8_t> &out)
{
    if (text.size() % 2) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = { text[i], text[i + 1], 0 };
        char *end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (*end) {
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

// A stand-in for another system's object: it only reports what it hears.
class Proxy : public NetProxy {
public:
    explicit Proxy(const char *name) { std::snprintf(name_, sizeof name_, "%s", name); }
    const char *GetName() override { return name_; }
    void Receive(const void *, int length, std::uint32_t sender) override
    {
        Event("object-message proxy=%s from=%u len=%d", Escaped(name_).c_str(), sender, length);
    }

private:
    char name_[24];
};

class LocalObject : public NetObject {
public:
    LocalObject(const char *name, std::uint32_t kind)
        : kind_(kind)
    {
        std::snprintf(name_, sizeof name_, "%s", name);
    }
    std::uint32_t GetKind() override { return kind_; }
    const char *GetName() override { return name_; }
    void Receive(const void *, int length, std::uint32_t sender) override
    {
        Event("object-message object=%s from=%u len=%d", Escaped(name_).c_str(), sender, length);
    }

private:
    char name_[24];
    std::uint32_t kind_;
};

class PeerContext : public NetworkContext {
public:
    bool ended = false;
    int exitCode = 0;
    std::vector<std::unique_ptr<Proxy>> proxies;

    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t kind, std::uint32_t, std::uint32_t systemId) override
    {
        Event("proxy-join owner=%u kind=%u name=%s", systemId, kind, Escaped(name).c_str());
        proxies.push_back(std::make_unique<Proxy>(name));
        return proxies.back().get();
    }
    void RemotePlayerLeave(NetProxy *proxy) override
    {
        Event("proxy-leave owner=%u name=%s", proxy->GetOwnerSystem(),
            Escaped(proxy->GetName()).c_str());
        for (auto it = proxies.begin(); it != proxies.end(); ++it) {
            if (it->get() == proxy) {
                proxies.erase(it);
                break;
            }
        }
    }
    void JoinFailed() override
    {
        Event("join-failed");
        ended = true;
        exitCode = 2;
    }
    void JoinSucceeded() override { Event("joined id=%u", NetworkInstance->GetOwnSystemId()); }
    void HostFailed() override
    {
        Event("host-failed");
        ended = true;
        exitCode = 2;
    }
    void HostStarted() override { Event("hosting id=%u", NetworkInstance->GetOwnSystemId()); }
    void SessionLost() override
    {
        Event("session-lost");
        ended = true;
        exitCode = 3;
    }
    void SystemJoined(NetSystem *system) override
    {
        Event("system-joined id=%u name=%s", system->systemId, Escaped(system->name).c_str());
    }
    void SystemLeft(NetSystem *system) override
    {
        Event("system-left id=%u name=%s", system->systemId, Escaped(system->name).c_str());
    }
    void RecvMessage(const void *message, int length, std::uint32_t sender) override
    {
        const auto *p = static_cast<const std::uint8_t *>(message);
        NetMessage header;
        int type = header.Decode(message, length) ? header.typeWord & kTypeMask : 0;
        Event("message from=%u type=%d len=%d hex=%s", sender, type, length,
            Hex(p + kMessageHeaderSize, length - kMessageHeaderSize).c_str());
    }
    void RecvText(const char *text, const char *senderName) override
    {
        Event("text from=%s text=%s", Escaped(senderName).c_str(), Escaped(text).c_str());
    }
};

void PrintSystems(Network &net)
{
    std::string list;
    for (int i = 0; i < net.CountSystems(); ++i) {
        NetSystem *s = net.GetSystem(i);
        char item[160];
        std::snprintf(item, sizeof item, "%s%u:%s:%u", list.empty() ? "" : ",", s->systemId,
            Escaped(s->name).c_str(), s->status);
        list += item;
    }
    Event("systems own=%u host=%u list=%s", net.GetOwnSystemId(), net.GetHostSystemId(),
        list.c_str());
}

int Usage()
{
    std::fputs(
        "usage: netpeer host [--port P] [--max N] [--name NAME] [--quit-after SECONDS]\n"
        "       netpeer join ADDRESS[:PORT] [--port P] [--name NAME] [--quit-after SECONDS]\n",
        stderr);
    return 64;
}

// --- the command line ------------------------------------------------------

struct Options {
    bool host = false;
    SessionParams params;
    std::string name = "Player";
    double quitAfter = -1.0;
};

// A whole number from min to max, or false.
bool ParseNumber(const char *text, long min, long max, long &out)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

// Fills options from the arguments; false, having said why, when they are
// not a valid command.
bool ParseArguments(int argc, char **argv, Options &options)
{
    if (argc < 2) {
        return false;
    }
    std::string mode = argv[1];
    int first = 2;
    if (mode == "join") {
        if (argc < 3) {
            return false;
        }
        std::snprintf(options.params.address, sizeof options.params.address, "%s", argv[2]);
        first = 3;
    } else if (mode != "host") {
        return false;
    }
    options.host = mode == "host";
    for (int i = first; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        const char *value = argv[i + 1];
        long number = 0;
        if (key == "--port") {
            if (!ParseNumber(value, 1, 65535, number)) {
                std::fprintf(stderr, "netpeer: --port takes a number from 1 to 65535\n");
                return false;
            }
            options.params.port = static_cast<std::uint32_t>(number);
        } else if (key == "--max") {
            // The host and up to the peer slots of a session.
            if (!ParseNumber(value, 1, SockNetwork::kMaxPeers + 1, number)) {
                std::fprintf(stderr, "netpeer: --max takes a number from 1 to %d\n",
                    SockNetwork::kMaxPeers + 1);
                return false;
            }
            options.params.maxPlayers = static_cast<std::uint16_t>(number);
        } else if (key == "--name") {
            options.name = value;
        } else if (key == "--quit-after") {
            char *end = nullptr;
            options.quitAfter = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(options.quitAfter >= 0.0)) {
                std::fprintf(stderr, "netpeer: --quit-after takes a number of seconds\n");
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// --- commands from standard input ------------------------------------------

struct Session {
    SockNetwork &network;
    PeerContext &context;
    std::vector<std::unique_ptr<LocalObject>> objects;
    bool quit = false;
};

void Quit(Session &s, const std::string &)
{
    s.quit = true;
}

void SendTextToMask(Session &s, const std::string &rest)
{
    unsigned mask = 0;
    char text[1024] = {};
    if (std::sscanf(rest.c_str(), "%x %1023[^\n]", &mask, text) == 2
        && !s.network.SendTextTo(mask, text)) {
        Event("send-failed");
    }
}

void SendGameMessage(Session &s, const std::string &rest)
{
    unsigned mask = 0, type = 0;
    char how[16] = {}, hex[2048] = {};
    int n = std::sscanf(rest.c_str(), "%x %u %15s %2047s", &mask, &type, how, hex);
    if (n < 2) {
        return;
    }
    bool reliable = n >= 3 && std::strcmp(how, "reliable") == 0;
    std::vector<std::uint8_t> message(kMessageHeaderSize);
    NetMessage header;
    header.typeWord = static_cast<std::uint16_t>(kFamilyGame | (type & kTypeMask));
    header.clock = ElapsedTime.load();
    header.Encode(message.data());
    std::string body = n >= 4 ? hex : (n == 3 && !reliable ? how : "");
    if (!ParseHex(body, message)) {
        Event("bad-hex");
        return;
    }
    int size = static_cast<int>(message.size());
    bool ok = mask == 0 ? s.network.SendAll(message.data(), size, reliable)
                        : s.network.SendTo(mask, message.data(), size, reliable);
    if (!ok) {
        Event("send-failed");
    }
}

void Rename(Session &s, const std::string &rest)
{
    s.network.SetPlayerName(rest.c_str());
}

void SetStatus(Session &s, const std::string &rest)
{
    s.network.SetStatusFlags(static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 10)));
}

void Register(Session &s, const std::string &rest)
{
    char objectName[24] = {};
    unsigned kind = 0;
    std::sscanf(rest.c_str(), "%23s %u", objectName, &kind);
    s.objects.push_back(std::make_unique<LocalObject>(objectName, kind));
    s.network.RegisterObject(s.objects.back().get());
    Event("registered id=%u name=%s", s.objects.back()->GetObjectId(), Escaped(objectName).c_str());
}

void Unregister(Session &s, const std::string &)
{
    if (!s.objects.empty()) {
        s.objects.pop_back();
    }
}

void ListSystems(Session &s, const std::string &)
{
    PrintSystems(s.network);
}

void Kick(Session &s, const std::string &rest)
{
    auto id = static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 0));
    if (!s.network.KickSystem(id)) {
        Event("kick-failed");
    }
}

struct Command {
    const char *name;
    void (*run)(Session &, const std::string &rest);
};
constexpr Command kCommands[] = {
    { "quit", Quit },
    { "to", SendTextToMask },
    { "game", SendGameMessage },
    { "name", Rename },
    { "status", SetStatus },
    { "register", Register },
    { "unregister", Unregister },
    { "systems", ListSystems },
    { "kick", Kick },
};

// One line of input: chat to everybody, or a command.
void HandleLine(Session &s, const std::string &line)
{
    if (line.empty()) {
        return;
    }
    if (line[0] != '/') {
        if (!s.network.SendTextAll(line.c_str())) {
            Event("send-failed");
        }
        return;
    }
    char word[32] = {};
    std::sscanf(line.c_str(), "/%31s", word);
    std::string rest;
    size_t space = line.find(' ');
    if (space != std::string::npos) {
        rest = line.substr(space + 1);
    }
    for (const Command &c : kCommands) {
        if (std::strcmp(c.name, word) == 0) {
            c.run(s, rest);
            return;
        }
    }
    Event("unknown-command %s", Escaped(word).c_str());
}

// The socket layer's own lines (its test switches) join the log.
void LayerLine(const char *line)
{
    Log::Printf("%s", line);
}

} // namespace

int main(int argc, char **argv)
{
    platform::SetLogSink(LayerLine);
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        return Usage();
    }

    FrameTimer::Init();
    SockNetwork network;
    PeerContext context;
    if (!network.Start(NetworkAppId)) {
        Log::Printf("Unable to initialize Network\n");
        return 1;
    }
    std::uint8_t info[16] = {};
    network.SetPlayerInfo(info);
    network.SetPlayerName(options.name.c_str());
    network.SetContext(&context);
    bool started = options.host ? network.HostSession(&options.params)
                                : network.JoinSession(&options.params);
    if (!started) {
        Event("%s", options.host ? "host-failed" : "join-failed");
        network.Stop();
        return 2;
    }

    InputLines input;
    Session session { network, context, {} };
    while (!session.quit && !context.ended) {
        FrameTimer::Tick();
        network.Pump();
        std::string line;
        bool inputEnded = false;
        while (!session.quit && !context.ended && input.Next(line, inputEnded)) {
            HandleLine(session, line);
        }
        if (inputEnded) {
            session.quit = true;
        }
        if (options.quitAfter >= 0 && ElapsedTime.load() > options.quitAfter) {
            Event("quit-after");
            session.quit = true;
        }
        SleepMs(5);
    }
    session.objects.clear();
    network.CloseSession();
    network.Stop();
    context.proxies.clear();
    Event("ended");
    std::fflush(stdout);
    // The input thread may still wait for a line; it ends with the process.
    std::_Exit(context.exitCode);
}
