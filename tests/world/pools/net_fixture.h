// What the network tests of the world share: a network of this machine and
// two others that records what goes out.
#pragma once

#include "net/network.h"

#include <cstdint>
#include <vector>

// A network of this machine (system 1) and two others (2 and 4) that records
// what goes out.
class RecordingNetwork : public Network {
public:
    struct Sent {
        std::uint32_t to;
        std::vector<std::uint8_t> bytes;
        bool reliable;
    };
    RecordingNetwork()
    {
        ownSystemId_ = hostSystemId_ = 1;
        const std::uint8_t info[16] = {};
        AddSystemNoAddress(2, "owner", info);
        AddSystemNoAddress(4, "third", info);
    }
    bool HostSession(const SessionParams *) override { return true; }
    bool UpdateSession(const SessionParams *) override { return true; }
    bool IsHost() override { return true; }
    bool ResetSession() override { return true; }
    bool JoinSession(const SessionParams *) override { return true; }
    void CloseSession() override { }
    bool KickSystem(std::uint32_t) override { return false; }
    bool IsActive() override { return active; }
    bool IsConnecting() override { return false; }
    bool SendTo(std::uint32_t mask, const void *data, int length, bool reliable) override
    {
        const auto *p = static_cast<const std::uint8_t *>(data);
        sent.push_back({ mask, { p, p + length }, reliable });
        return true;
    }
    bool SendAll(const void *data, int length, bool reliable) override
    {
        return SendTo(0, data, length, reliable);
    }
    bool SendTextTo(std::uint32_t, const char *) override { return true; }
    bool SendTextAll(const char *) override { return true; }
    void Pump() override { }
    bool CreateDevice() override { return true; }
    void DestroyDevice() override { }
    bool AnnounceName() override { return true; }

    // The object messages sent, by type.
    std::vector<Sent> Objects(int type) const
    {
        std::vector<Sent> out;
        for (const Sent &s : sent) {
            if (s.bytes.size() >= 10 && (s.bytes[1] & 0x20)
                && (s.bytes[0] | (s.bytes[1] & 0x0F) << 8) == type) {
                out.push_back(s);
            }
        }
        return out;
    }

    bool active = true;
    std::vector<Sent> sent;
};
