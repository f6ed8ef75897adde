// The castle pool: the shields and the goal marker.
#include "world/castles/castle_pool.h"

// Holds three castle shields and one goal marker, made by CreateCastleRows and lent to castles by
// attaching them.
CastlePool *TheCastlePool = nullptr;

void CastlePool::CreateCastleRows()
{
    castleShields.Make(3);
    goalMarkers.Make(1);
    goalMarkers.items[0].Setup();
}

void CastlePool::FreeCastleRows()
{
    if (goalMarkers.count) {
        // The marker is detached while it still exists, before its row is freed.
        goalMarkers.items[0].Detach();
    }
    goalMarkers.Free();
    castleShields.Free();
}

CastleShield *CastlePool::AllocCastleShield(Pod *castle)
{
    // Takes the first shield not in the world; with all three in use the caller gets null.
    CastleShield *s = castleShields.First(NotInWorld<CastleShield>);
    if (s) {
        s->Attach(castle);
    }
    return s;
}

GoalMarker *CastlePool::AttachGoalMarker(Pod *castle)
{
    if (!goalMarkers.count) {
        return nullptr;
    }
    goalMarkers.items[0].Attach(castle);
    return &goalMarkers.items[0];
}

void CastlePool::DetachGoalMarker()
{
    if (goalMarkers.count) {
        goalMarkers.items[0].Detach();
    }
}
