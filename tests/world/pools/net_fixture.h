// What the network tests of the world share: a session of this machine and
// two others that records what goes out.
#pragma once

#include "tests/support/fake_network.h"

#include <cstdint>

// A session of this machine (system 1, the host) and two others (2 and 4)
// that records what goes out.
class RecordingNetwork : public FakeNetwork {
public:
    RecordingNetwork()
    {
        SetIds(1, 1);
        const std::uint8_t info[16] = {};
        AddSystemNoAddress(2, "owner", info);
        AddSystemNoAddress(4, "third", info);
    }
};
