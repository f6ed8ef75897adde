// Fuzzes the decoders of network input: whole frames as a host and as a
// client receive them (frame types, system messages, names, text, status,
// clocks), the session layer's message handlers, the handshake record and
// the datagram ring.
#include "core/app.h"
#include "net/message_fifo.h"
#include "net/sock_network.h"
#include "net/wire.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class PoolProxy : public NetProxy {
public:
    const char *GetName() override { return "proxy"; }
    void Receive(const void *message, int length, std::uint32_t) override
    {
        // Handlers may read every byte of what they are given.
        const auto *p = static_cast<const std::uint8_t *>(message);
        for (int i = 0; i < length; ++i) {
            sum += p[i];
        }
    }
    bool used = false;
    unsigned sum = 0;
};

// Hands out proxies from a fixed pool, as the player pool does.
class FuzzContext : public NetworkContext {
public:
    PoolProxy pool[16];
    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        (void)std::strlen(name);
        for (PoolProxy &p : pool) {
            if (!p.used) {
                p.used = true;
                return &p;
            }
        }
        return nullptr;
    }
    void RemotePlayerLeave(NetProxy *proxy) override
    {
        static_cast<PoolProxy *>(proxy)->used = false;
    }
    void SessionLost() override { }
    void SystemJoined(NetSystem *s) override { (void)std::strlen(s->name); }
    void SystemLeft(NetSystem *s) override { (void)std::strlen(s->name); }
    void RecvMessage(const void *message, int length, std::uint32_t) override
    {
        const auto *p = static_cast<const std::uint8_t *>(message);
        for (int i = 0; i < length; ++i) {
            sum += p[i];
        }
    }
    void RecvText(const char *text, const char *sender) override
    {
        sum += static_cast<unsigned>(std::strlen(text) + std::strlen(sender));
    }
    unsigned sum = 0;
};

class LocalObject : public NetObject {
public:
    std::uint32_t GetKind() override { return 0; }
    const char *GetName() override { return "local"; }
    void Receive(const void *message, int length, std::uint32_t) override
    {
        const auto *p = static_cast<const std::uint8_t *>(message);
        for (int i = 0; i < length; ++i) {
            sum += p[i];
        }
    }
    unsigned sum = 0;
};

const std::uint8_t kInfo[16] = {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static SockNetwork *net = new SockNetwork; // never started: sends go nowhere
    static FuzzContext *context = new FuzzContext;
    if (size < 1) {
        return 0;
    }
    net->CloseSession();
    net->SetContext(context);
    ElapsedTime.store(50.0f);
    int mode = data[0] % 4;
    data += 1;
    size -= 1;

    if (mode <= 1) {
        // A host (mode 0) or a client (mode 1) with a few systems and an
        // object of its own; then the input as back-to-back frames.
        bool host = mode == 0;
        net->SetSessionIdsForTest(host ? 1 : 2, 1);
        net->AddSystem(host ? 2 : 1, "first", kInfo, 0, 0);
        net->AddSystem(4, "second", kInfo, 0x7F000001, 27941);
        LocalObject object;
        net->RegisterObject(&object);
        std::size_t at = 0;
        while (at + 1 < size) {
            bool udp = data[at] & 1;
            ++at;
            std::size_t n = size - at;
            if (n >= static_cast<std::size_t>(kFrameHeaderSize)) {
                std::size_t claimed = kFrameHeaderSize + (data[at + 2] | (data[at + 3] << 8));
                if (claimed <= n) {
                    n = claimed;
                }
            }
            if (n > static_cast<std::size_t>(kMaxFrame)) {
                n = kMaxFrame;
            }
            std::vector<std::uint8_t> frame(data + at, data + at + n);
            net->ProcessFrame(frame.data(), static_cast<int>(frame.size()),
                udp ? SockNetwork::kUdp : SockNetwork::kTcp, 0x7F000001, 27941);
            at += n;
        }
        net->UnregisterObject(&object);
    } else if (mode == 2) {
        // The session layer's handlers on one message of exact length.
        net->SetSessionIdsForTest(2, 1);
        net->AddSystem(1, "host", kInfo, 0, 0);
        std::vector<std::uint8_t> m(data, data + size);
        int length = static_cast<int>(m.size());
        net->RecvSystemMessage(m.data(), length, 1);
        net->RouteObjectMessage(m.data(), length, 1);
        net->RecvGameMessage(m.data(), length, 1);
        net->RecvTimeReply(m.data(), length, 1);
        net->RecvStatusFlags(m.data(), length, 1);
    } else {
        // The handshake record, and the ring with entries the input sizes.
        if (size >= static_cast<std::size_t>(kHelloSize)) {
            NetHello h;
            h.Decode(data);
            (void)std::strlen(h.name);
        }
        MessageFIFO q;
        std::uint8_t out[MessageFIFO::kMaxFrame];
        std::uint8_t frame[MessageFIFO::kMaxFrame + 1] = {};
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            int n = (data[i] | (data[i + 1] << 8)) % (MessageFIFO::kMaxFrame + 2);
            if (n & 1) {
                q.Put(static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(n), frame, n);
            } else {
                std::uint32_t a;
                std::uint16_t p;
                int got;
                if (q.Get(a, p, out, got) && got > MessageFIFO::kMaxFrame) {
                    __builtin_trap();
                }
            }
        }
    }
    net->CloseSession();
    return 0;
}
