// netpeer: hosts or joins a network session without the game.
//
//   netpeer host [--port P] [--max N] [--name NAME] [--quit-after SECONDS]
//   netpeer join ADDRESS[:PORT] [--port P] [--name NAME] [--quit-after SECONDS]
//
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
// starting with '@' (see PeerContext). The program ends when its input ends,
// when the session is lost or cannot start, or after --quit-after seconds.
#include "core/app.h"
#include "core/log.h"
#include "net/sock_network.h"
#include "net/wire.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void Event(const char *format, ...) __attribute__((format(printf, 1, 2)));

void Event(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputc('@', stdout);
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(args);
}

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
        Event("object-message proxy=%s from=%u len=%d", name_, sender, length);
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
        Event("object-message object=%s from=%u len=%d", name_, sender, length);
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
        Event("proxy-join owner=%u kind=%u name=%s", systemId, kind, name);
        proxies.push_back(std::make_unique<Proxy>(name));
        return proxies.back().get();
    }
    void RemotePlayerLeave(NetProxy *proxy) override
    {
        Event("proxy-leave owner=%u name=%s", proxy->GetOwnerSystem(), proxy->GetName());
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
        Event("system-joined id=%u name=%s", system->systemId, system->name);
    }
    void SystemLeft(NetSystem *system) override
    {
        Event("system-left id=%u name=%s", system->systemId, system->name);
    }
    void RecvMessage(const void *message, int length, std::uint32_t sender) override
    {
        const auto *p = static_cast<const std::uint8_t *>(message);
        int type = p[0] | ((p[1] & 0x0F) << 8);
        Event("message from=%u type=%d len=%d hex=%s", sender, type, length,
            Hex(p + kMessageHeaderSize, length - kMessageHeaderSize).c_str());
    }
    void RecvText(const char *text, const char *senderName) override
    {
        Event("text from=%s text=%s", senderName, text);
    }
};

// Lines of standard input, read on a thread of their own so that the loop
// never waits for them.
class InputLines {
public:
    InputLines()
    {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }).detach();
    }
    bool Next(std::string &line, bool &ended)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = ended_ && lines_.empty();
        if (lines_.empty()) {
            return false;
        }
        line = lines_.front();
        lines_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

void PrintSystems(Network &net)
{
    std::string list;
    for (int i = 0; i < net.CountSystems(); ++i) {
        NetSystem *s = net.GetSystem(i);
        char item[64];
        std::snprintf(item, sizeof item, "%s%u:%s:%u", list.empty() ? "" : ",", s->systemId,
            s->name, s->status);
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        return Usage();
    }
    std::string mode = argv[1];
    SessionParams params;
    std::string name = "Player";
    double quitAfter = -1.0;
    int first = 2;
    if (mode == "join") {
        if (argc < 3) {
            return Usage();
        }
        std::snprintf(params.address, sizeof params.address, "%s", argv[2]);
        first = 3;
    } else if (mode != "host") {
        return Usage();
    }
    for (int i = first; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        const char *value = argv[i + 1];
        if (key == "--port") {
            params.port = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (key == "--max") {
            params.maxPlayers = static_cast<std::uint16_t>(std::strtoul(value, nullptr, 10));
        } else if (key == "--name") {
            name = value;
        } else if (key == "--quit-after") {
            quitAfter = std::strtod(value, nullptr);
        } else {
            return Usage();
        }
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
    network.SetPlayerName(name.c_str());
    network.SetContext(&context);
    bool started = mode == "host" ? network.HostSession(&params) : network.JoinSession(&params);
    if (!started) {
        Event("%s", mode == "host" ? "host-failed" : "join-failed");
        network.Stop();
        return 2;
    }

    InputLines input;
    std::vector<std::unique_ptr<LocalObject>> objects;
    bool quit = false;
    while (!quit && !context.ended) {
        FrameTimer::Tick();
        network.Pump();
        std::string line;
        bool inputEnded = false;
        while (!context.ended && input.Next(line, inputEnded)) {
            if (line.empty()) {
                continue;
            }
            if (line[0] != '/') {
                if (!network.SendTextAll(line.c_str())) {
                    Event("send-failed");
                }
                continue;
            }
            char word[32] = {};
            std::sscanf(line.c_str(), "/%31s", word);
            std::string rest;
            size_t space = line.find(' ');
            if (space != std::string::npos) {
                rest = line.substr(space + 1);
            }
            std::string cmd = word;
            if (cmd == "quit") {
                quit = true;
                break;
            } else if (cmd == "to") {
                unsigned mask = 0;
                char text[1024] = {};
                if (std::sscanf(rest.c_str(), "%x %1023[^\n]", &mask, text) == 2
                    && !network.SendTextTo(mask, text)) {
                    Event("send-failed");
                }
            } else if (cmd == "game") {
                unsigned mask = 0, type = 0;
                char how[16] = {}, hex[2048] = {};
                int n = std::sscanf(rest.c_str(), "%x %u %15s %2047s", &mask, &type, how, hex);
                if (n < 2) {
                    continue;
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
                    continue;
                }
                int size = static_cast<int>(message.size());
                bool ok = mask == 0 ? network.SendAll(message.data(), size, reliable)
                                    : network.SendTo(mask, message.data(), size, reliable);
                if (!ok) {
                    Event("send-failed");
                }
            } else if (cmd == "name") {
                network.SetPlayerName(rest.c_str());
            } else if (cmd == "status") {
                network.SetStatusFlags(
                    static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 10)));
            } else if (cmd == "register") {
                char objectName[24] = {};
                unsigned kind = 0;
                std::sscanf(rest.c_str(), "%23s %u", objectName, &kind);
                objects.push_back(std::make_unique<LocalObject>(objectName, kind));
                network.RegisterObject(objects.back().get());
                Event("registered id=%u name=%s", objects.back()->GetObjectId(), objectName);
            } else if (cmd == "unregister") {
                if (!objects.empty()) {
                    objects.pop_back();
                }
            } else if (cmd == "systems") {
                PrintSystems(network);
            } else if (cmd == "kick") {
                auto id = static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 0));
                if (!network.KickSystem(id)) {
                    Event("kick-failed");
                }
            } else {
                Event("unknown-command %s", cmd.c_str());
            }
        }
        if (inputEnded) {
            quit = true;
        }
        if (quitAfter >= 0 && ElapsedTime.load() > quitAfter) {
            Event("quit-after");
            quit = true;
        }
        SleepMs(5);
    }
    objects.clear();
    network.CloseSession();
    network.Stop();
    context.proxies.clear();
    Event("ended");
    std::fflush(stdout);
    // The input thread may still wait for a line; it ends with the process.
    std::_Exit(context.exitCode);
}
