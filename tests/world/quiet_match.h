// A match for the tests and benchmarks that has nothing to queue, report or
// decide: every duty a match must take is a no-op, no craft flies, no
// prisoner is taken and no castle is shielded. A test derives from it and
// answers what it needs to.
#pragma once

#include "world/match_link.h"

class QuietMatch : public MatchLink {
public:
    void QueuePodSync(Pod *) override { }
    void QueuePodUndock(Pod *) override { }
    void QueuePodExplode(Pod *, Pod *) override { }
    void OnPodDestroyed(Pod *, Pod *) override { }
    void OnPrisonerRescued(Prisoner *, Pod *) override { }
    Pod *NearestFlyingCraft(const Vec3 &, float) override { return nullptr; }
    bool AcceptPrisoner(Pod *, Prisoner *) override { return false; }
    void RemovePrisoner(Pod *, Prisoner *) override { }
    bool CastleHasShield(Pod *) override { return false; }
};
