// What pods ask of a running match, which lives above the world: the match
// implements it and installs it in CurrentMatch while it runs. With no match
// (start-up, the front end, the tests) CurrentMatch is null and pods ask
// nothing.
#pragma once

#include "core/maths.h"

#include <cstdint>

class Asteroid;
class PlayerPod;
class Pod;
class Prisoner;

// What the computer opponents see of one castle slot.
struct CastleSense {
    Pod *castle = nullptr;
    // The castle's assembly; entry 0 is the castle itself.
    Pod *const *assembly = nullptr;
    int assemblyCount = 0;
    Vec3 centre;             // the assembly's centre
    float radius = 0.0f;     // the assembly's bounding radius
    float bodyRadius = 0.0f; // the collision radius of the castle body
    bool shielded = false;
    Vec3 shieldCentre;
    float shieldRadius = 0.0f;
};

// How far from the eye pods are drawn, and beyond which they draw their
// simpler model.
struct PodDrawRange {
    float draw = 1650.0f;
    float lod = 550.0f;
};

class MatchLink {
public:
    virtual ~MatchLink() = default;

    // Set each frame by the match's render pass from its fog and detail.
    PodDrawRange drawRange;

    // The network's queues of pod changes.
    virtual void QueuePodSync(Pod *pod) = 0;
    virtual void QueuePodUndock(Pod *pod) = 0;
    virtual void QueuePodExplode(Pod *pod, Pod *killer) = 0;
    // The game mode's events.
    virtual void OnPodDestroyed(Pod *pod, Pod *killer) = 0;
    virtual void OnPrisonerRescued(Prisoner *prisoner, Pod *capsule) = 0;
    // The nearest participant craft that is enabled and flying whose squared
    // distance from the point is below the limit; null when none.
    virtual Pod *NearestFlyingCraft(const Vec3 &point, float maxDistanceSquared) = 0;
    // A main pod's passenger list or a castle's prisoner list takes the
    // prisoner (false when full) or lets it go.
    virtual bool AcceptPrisoner(Pod *holder, Prisoner *prisoner) = 0;
    virtual void RemovePrisoner(Pod *holder, Prisoner *prisoner) = 0;
    // True when the castle holds a castle shield.
    virtual bool CastleHasShield(Pod *castle) = 0;
    // A craft's main pod was destroyed; the killer may be null.
    virtual void OnPlayerKilled(Pod *, Pod *) { }
    // The crafts, castles and saucers the weapons of that root may aim at:
    // with humans, the flying participant crafts that are not Indigo; with
    // robots, the flying Indigo crafts, the castles that are not dying and
    // the live saucers. The root itself is never among them. Writes at most
    // capacity and answers the count; none by default.
    virtual int WeaponTargets(const Pod *, bool, bool, Pod **, int) { return 0; }

    // A destroyed asteroid, before it is parked (the game mode's event, where
    // the match may split it) and queued for the network.
    virtual void OnAsteroidDestroyed(Asteroid *, Pod *) { }
    virtual void QueueAsteroidDestroy(Asteroid *, Pod *) { }
    // The first participant craft in slot order that is flying, is not an
    // enemy and whose squared distance from the point is below the limit;
    // null when none.
    virtual Pod *FirstFlyingPlayerNear(const Vec3 &, float) { return nullptr; }
    // That craft reached the goal marker.
    virtual void OnGoalReached(Pod *) { }

    // The craft the camera follows (its sounds, shakes and flashes are the
    // only ones heard and seen).
    virtual bool IsViewed(const Pod *) { return false; }
    // The mode places relaunching crafts at their stored starts; otherwise it
    // may move the placement it is given (the craft's current one).
    virtual bool UsesSpawnPoints() { return false; }
    virtual void AdjustRespawn(Pod *, Quaternion &, Quaternion &) { }
    // The mode's lives per craft; 0 when it does not count lives.
    virtual int GetLives() { return 0; }
    // Arcade and rescue matches, where only enemy turrets fire at players.
    virtual bool IsArcadeOrRescue() { return false; }
    // The match's pod table: its slot count and the pod in a slot (null for
    // an empty slot).
    virtual int PodTableSize() { return 0; }
    virtual Pod *PodTableAt(int) { return nullptr; }

    // The local player's controls do nothing this frame (free view, no
    // viewed participant, or the chat window shown).
    virtual bool ControlsBlocked() { return false; }
    // The match waits for the other machines before it plays on; crafts
    // take no controls and local castles and saucers hold still meanwhile.
    virtual bool WaitingForPeers() { return false; }

    // What the computer opponents sense. The participant slots in order
    // (null for an empty slot).
    virtual int ParticipantCount() { return 0; }
    virtual PlayerPod *Participant(int) { return nullptr; }
    // The castle slots in order: false for an empty slot.
    virtual int CastleSlotCount() { return 0; }
    virtual bool SenseCastle(int, CastleSense &) { return false; }
    // True when no rescue capsule is in use.
    virtual bool NoCapsuleActive() { return true; }
    // The pickup point of the waiting rescue capsule nearest to the point;
    // false when none waits.
    virtual bool NearestWaitingCapsule(const Vec3 &, Vec3 &) { return false; }
    // The zone of the king-of-the-zone mode; false when the game has none.
    virtual bool KingZone(Vec3 &, float &) { return false; }

    // A pod of that kind added to the match's pod table (reset and in the
    // world) for a castle's tree or its prisoners; null when none is left.
    virtual Pod *AddPod(int) { return nullptr; }
    // The match's castles in slot order, dead or alive; writes at most
    // capacity and answers the count.
    virtual int Castles(Pod **, int) { return 0; }
    // The local participant crafts that are flying, in the match's order;
    // writes at most capacity and answers the count.
    virtual int LocalFlyingCrafts(Pod **, int) { return 0; }
    // The match's n-th human participant craft, or null.
    virtual Pod *NthHumanPlayer(int) { return nullptr; }
    // The game mode's events of castles, saucers and the finale; the killer
    // may be null.
    virtual void OnCastleDestroyed(Pod *, Pod *) { }
    virtual void OnSaucerDestroyed(Pod *, Pod *) { }
    virtual void OnFinaleDestroyed(Pod *) { }

    // ---- network play ----
    // The object a network reference names: for system 0 the pod of the
    // match's pod table with that id; else the participant, castle or saucer
    // (searched in that order) that system owns under that object id. Null
    // when none.
    virtual Pod *ResolveObject(std::uint32_t, std::uint16_t) { return nullptr; }
    // The reference of a craft, castle or saucer of the match: this system
    // and its registered id when simulated here, the owner and the owner's
    // id for a proxy. False for any other pod.
    virtual bool ObjectNode(const Pod *, std::uint32_t &, std::uint16_t &) { return false; }
    // The castle now carries the goal marker.
    virtual void SetGoalMarker(Pod *) { }
    // The rescue capsule of that id takes the craft's prisoner; false when
    // the match has no such capsule.
    virtual bool CapsuleTakesPrisoner(int, Pod *) { return false; }
};

// The running match, or null.
extern MatchLink *CurrentMatch;
