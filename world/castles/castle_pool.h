// The pooled objects that serve castles, on top of the effect rows: the
// castle shields and the goal marker. The world pool is one, and installs
// itself as the pool that castles take their shields from.
#pragma once

#include "world/castles/castle_shield.h"
#include "world/castles/goal_marker.h"
#include "world/effects/effect_pool.h"

class CastlePool : public EffectPool {
public:
    CastleShield *AllocCastleShield(Pod *castle);
    GoalMarker *AttachGoalMarker(Pod *castle);
    void DetachGoalMarker();

    // ---- the rows, in creation order (after the effects') ----
    PoolRow<CastleShield> castleShields;
    PoolRow<GoalMarker> goalMarkers;

protected:
    void CreateCastleRows();
    // Lets the marker go and frees both rows in reverse order of creation.
    void FreeCastleRows();
};

// The pool that castles take their shields from: the world pool, set by its
// construction and cleared by its destruction.
extern CastlePool *TheCastlePool;
