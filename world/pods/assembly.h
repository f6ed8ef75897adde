// The bookkeeping of an assembly (a root pod and the tree of pods docked
// onto it) that main pods and castles share: the per-kind lists of assembly
// indices and the walk that fills the assembly.
#pragma once

#include "world/pods/pod.h"

#include <cstdint>

// The assembly indices of one kind of pod, as many as there is room for.
template <int Capacity> struct AssemblyKindList {
    std::int8_t count = 0;
    std::int8_t index[Capacity] = {};

    void Add(int at)
    {
        if (count < Capacity) {
            index[count++] = std::int8_t(at);
        }
    }
};

// The per-kind list a main pod or a castle keeps the pods of that kind in, of
// the lists both keep (the owner's CannonList, ClusterList, MissileList and
// TurretList); -1 for any other kind.
template <typename Owner> int WeaponListOf(int kind)
{
    switch (kind) {
    case CannonPodKind:
        return Owner::CannonList;
    case ClusterPodKind:
        return Owner::ClusterList;
    case MissilePodKind:
        return Owner::MissileList;
    case TurretPodKind:
        return Owner::TurretList;
    default:
        return -1;
    }
}

// Adds the pod and, depth first, every pod docked below it to the assembly
// while it has room. Each pod is told to note(pod, at), with the index it
// takes, before it is stored there.
template <typename Note>
void AddDockTree(Pod *pod, Pod **assembly, std::int8_t &count, int capacity, const Note &note)
{
    if (!pod || count >= capacity) {
        return;
    }
    note(*pod, int(count));
    assembly[count++] = pod;
    for (int k = 0; k < pod->dockPointCount; k++) {
        AddDockTree(pod->dockPoints[k].attached, assembly, count, capacity, note);
    }
}
