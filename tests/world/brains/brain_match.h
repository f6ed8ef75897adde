// The match the computer opponents sense in the tests and benchmarks: the
// crafts, castles and pods they set up, and switches for the capsules and the
// zone.
#pragma once

#include "tests/world/quiet_match.h"
#include "world/crafts/player_pod.h"
#include "world/match_link.h"

#include <vector>

// A craft whose pod acceptance the test decides.
class TestCraft : public PlayerPod {
public:
    bool CanAcceptPod(Pod *) override { return accepts; }
    bool accepts = true;
};

// The match the brains sense.
class BrainMatch : public QuietMatch {
public:
    bool AcceptPrisoner(Pod *, Prisoner *) override { return true; }
    int ParticipantCount() override { return static_cast<int>(crafts.size()); }
    PlayerPod *Participant(int i) override { return crafts[i]; }
    int CastleSlotCount() override { return static_cast<int>(castles.size()); }
    bool SenseCastle(int i, CastleSense &out) override
    {
        out = castles[i];
        return out.castle != nullptr;
    }
    int PodTableSize() override { return static_cast<int>(pods.size()); }
    Pod *PodTableAt(int i) override { return pods[i]; }
    bool NoCapsuleActive() override { return !capsuleInUse; }
    bool NearestWaitingCapsule(const Vec3 &, Vec3 &out) override
    {
        if (capsuleWaiting) {
            out = pickup;
        }
        return capsuleWaiting;
    }
    bool KingZone(Vec3 &centre, float &radius) override
    {
        centre = zoneCentre;
        radius = zoneRadius;
        return hasZone;
    }

    std::vector<PlayerPod *> crafts;
    std::vector<CastleSense> castles;
    std::vector<Pod *> pods;
    bool capsuleInUse = false, capsuleWaiting = false;
    Vec3 pickup;
    bool hasZone = false;
    Vec3 zoneCentre;
    float zoneRadius = 0.0f;
};
