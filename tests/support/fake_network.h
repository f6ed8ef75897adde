// A network with no transport beneath it, for the tests and benchmarks that
// need one: every session call succeeds at once, every send is accepted (and
// kept, unless told not to), and the test says which system this machine and
// the host are and whether the session runs.
#pragma once

#include "net/network.h"

#include <cstdint>
#include <vector>

class FakeNetwork : public Network {
public:
    // One message handed to the transport.
    struct Sent {
        std::uint32_t to; // the mask of systems it went to; 0 when sent to all
        bool all;         // sent to all
        bool reliable;
        std::vector<std::uint8_t> bytes;
        // The whole type word (family bits included); -1 for a message too short.
        int Type() const { return bytes.size() >= 2 ? (bytes[0] | (bytes[1] << 8)) : -1; }
    };

    void SetIds(std::uint32_t own, std::uint32_t host)
    {
        ownSystemId_ = own;
        hostSystemId_ = host;
    }

    bool HostSession(const SessionParams *) override { return true; }
    bool UpdateSession(const SessionParams *) override { return true; }
    bool IsHost() override { return ownSystemId_ != 0 && ownSystemId_ == hostSystemId_; }
    bool ResetSession() override { return true; }
    bool JoinSession(const SessionParams *) override { return true; }
    void CloseSession() override { }
    bool KickSystem(std::uint32_t) override { return false; }
    bool IsActive() override { return active; }
    bool IsConnecting() override { return false; }
    // Each send is counted, kept while keep holds, and stamped on the systems
    // it went to, as the transport stamps them.
    bool SendTo(std::uint32_t mask, const void *data, int length, bool reliable) override
    {
        Record(mask, false, data, length, reliable);
        StampSend(mask, false);
        return true;
    }
    bool SendAll(const void *data, int length, bool reliable) override
    {
        Record(0, true, data, length, reliable);
        StampSend(0, true);
        return true;
    }
    bool SendTextTo(std::uint32_t, const char *) override { return true; }
    bool SendTextAll(const char *) override { return true; }
    void Pump() override { }
    bool CreateDevice() override { return true; }
    void DestroyDevice() override { }
    bool AnnounceName() override { return true; }

    // The object messages kept, of that type (the low 12 bits of the type word).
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
    bool keep = true; // false: sends are only counted (a benchmark keeps none)
    int sendCount = 0;
    std::vector<Sent> sent;

private:
    void Record(std::uint32_t mask, bool all, const void *data, int length, bool reliable)
    {
        ++sendCount;
        if (keep) {
            const auto *p = static_cast<const std::uint8_t *>(data);
            sent.push_back({ mask, all, reliable, std::vector<std::uint8_t>(p, p + length) });
        }
    }
};
