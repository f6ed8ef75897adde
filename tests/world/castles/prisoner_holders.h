// What the tests' matches answer when a prisoner is taken on board or leaves:
// a castle's or a main pod's passenger list holds it.
#pragma once

#include "world/castles/castle.h"
#include "world/pods/main_pod.h"
#include "world/pods/prisoner.h"

// The holder's passenger list takes the prisoner; false when it is full.
inline bool BoardPrisoner(Pod *holder, Prisoner *prisoner)
{
    if (holder->kind == CastleKind) {
        return static_cast<Castle *>(holder)->AddPrisoner(prisoner);
    }
    return static_cast<MainPod *>(holder)->AddPrisoner(prisoner);
}

// The prisoner leaves the holder's passenger list.
inline void UnboardPrisoner(Pod *holder, Prisoner *prisoner)
{
    if (holder->kind == CastleKind) {
        static_cast<Castle *>(holder)->RemovePrisoner(prisoner);
    } else {
        static_cast<MainPod *>(holder)->RemovePrisoner(prisoner);
    }
}
