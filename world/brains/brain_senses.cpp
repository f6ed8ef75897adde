// A brain's senses (the scored lists it rebuilds on every thinking turn),
// its weapon choice and its steering.
#include "world/brains/brain.h"
#include "world/brains/brain_goals.h"
#include "world/match_link.h"
#include "world/pods/prisoner.h"
#include "world/pods/projectiles.h"
#include "world/pods/torch.h"

#include <cfloat>
#include <cmath>

namespace {

// At rest, a craft at this edge still scores 1 - 1562 / 2200 = 0.29, so crafts are cut off by
// distance before their score runs out.
constexpr float CraftRange = 1562.0f;
// Matches the 1 / 2200 in ScanScore: a still craft gives an object dead ahead at this distance a
// score of about 0.
constexpr float ObjectRange = 2200.0f;
constexpr float FullTurnAngle = 0.10471976f; // 6 degrees
constexpr float SteerDeadZone = 0.05235988f; // 3 degrees
// Half a degree, much tighter than SteerDeadZone, since Chase has to hold the nose on a target
// rather than merely head somewhere.
constexpr float ChaseDeadZone = 0.008726646f;

// Highest score first; equal scores keep their order.
template <typename Entry> void SortByScore(Entry *entries, int count)
{
    // An insertion sort; the strict comparison stops at an equal score, which is what keeps ties
    // in their order.
    for (int i = 1; i < count; i++) {
        Entry e = entries[i];
        int j = i;
        while (j > 0 && entries[j - 1].score < e.score) {
            entries[j] = entries[j - 1];
            j--;
        }
        entries[j] = e;
    }
}

// The distance of the target from the nose line, and how far ahead it lies.
float Lateral(const Vec3 &d, const Vec3 &forward)
{
    // With a unit forward this is the length of d times the sine of the angle. It is the same for
    // a point behind, so callers also test that the dot product is positive.
    return Cross(d, forward).Length();
}

} // namespace

Vec3 Brain::RightAxis() const
{
    return MatrixAxis(self->worldMatrix, 0);
}
Vec3 Brain::UpAxis() const
{
    return MatrixAxis(self->worldMatrix, 1);
}
Vec3 Brain::ForwardAxis() const
{
    return MatrixAxis(self->worldMatrix, 2);
}
Vec3 Brain::NosePoint() const
{
    return self->position + ForwardAxis() * 2.0f;
}
float Brain::YawSpin() const
{
    return self->spin.y;
}

// Turns distance into a score of 1 - cost / 2200. Out of range gives -1, a zero direction and the
// plain distance as cost. Flying toward the point lowers the cost, so a score can exceed 1. At
// rest, 1100 units away scores 0.5.
float Brain::ScanScore(const Vec3 &point, float range, Vec3 &direction, float &cost) const
{
    const Vec3 d = point - self->position;
    cost = d.Length();
    direction = Vec3::Zero;
    if (cost > range) {
        return -1.0f;
    }
    // An object at the own position lies dead ahead.
    direction = cost > 1e-6f ? d * (1.0f / cost) : ForwardAxis();
    // The weight of the closing speed: a craft with many pods and few engines changes course
    // slowly, so its present motion counts for more. One pod and no engines gives 2 * 10 / 10 = 2;
    // eleven pods and no engines give 4.
    const float f = 2.0f * (static_cast<float>(self->assemblyCount) + 9.0f)
        / (static_cast<float>(ListCount(*self, MainPod::EngineList)) + 10.0f);
    cost -= Dot(direction, self->worldVelocity) * f;
    // The constant is 2 / pi, so a quarter turn costs one times the speed: at speed 100, a point
    // straight to the side adds 100 and one behind adds 200.
    cost += std::fabs(Atan2Fast(Dot(direction, RightAxis()), Dot(direction, ForwardAxis())))
        * self->speed * 0.63661975f;
    return 1.0f - cost * 0.00045454546f;
}

namespace {

// The nearest, weakest pod of an assembly seen from the nose: the lowest
// distance + 3 x health, the root's value lowered by the bonus; a later pod
// replaces the choice only when strictly lower.
Pod *NearestWeakest(const Vec3 &nose, Pod *const *assembly, int count, float rootBonus)
{
    // Stays null when the assembly is empty or holds only null entries; both callers then fall
    // back to the whole target.
    Pod *choice = nullptr;
    float best = FLT_MAX;
    for (int i = 0; i < count; i++) {
        Pod *pod = assembly[i];
        if (!pod) {
            continue;
        }
        // A pod 10 away with health 4 is worth 22 and loses to one 15 away with health 2, worth
        // 21. With a bonus of 4, a root at 24 drops to 20 and beats both.
        const float value
            = (nose - pod->position).Length() + 3.0f * pod->health - (i == 0 ? rootBonus : 0.0f);
        if (value < best) {
            best = value;
            choice = pod;
        }
    }
    return choice;
}

} // namespace

// Falls back to the craft itself, so the aim stored by Scan is not null and AnyTarget can read its
// position without a check.
Pod *Brain::CraftAimPart(PlayerPod *target) const
{
    // Entry 0 of a craft's assembly is its main pod.
    Pod *part = NearestWeakest(NosePoint(), target->assembly, target->assemblyCount, 4.0f);
    return part ? part : target;
}

// The root gets no bonus here, and a castle without an assembly is aimed at as a whole. Scan has
// already rejected a null castle.
Pod *Brain::CastleAimPart(const CastleSense &castle) const
{
    Pod *part = castle.assembly
        ? NearestWeakest(NosePoint(), castle.assembly, castle.assemblyCount, 0.0f)
        : nullptr;
    return part ? part : castle.castle;
}

// Crafts are sensed before pods because the guard radii come from the hostile list. The entries
// hold raw pointers, so they are meant for the turn that built them.
void Brain::Scan()
{
    // Clearing comes before the early return, so a brain without a craft or match does not go on
    // with old entries, and the appends below start afresh.
    ClearLists();
    MatchLink *match = CurrentMatch;
    if (!self || !match) {
        return;
    }
    Vec3 direction;
    float cost = 0.0f;

    const int participants = match->ParticipantCount();
    for (int i = 0; i < participants; i++) {
        PlayerPod *other = match->Participant(i);
        if (!other || other == self || !IsFlying(*other)) {
            continue;
        }
        // A score of 0 or less drops crafts beyond the range as well as those whose cost reaches
        // 2200. The negated test also rejects a NaN.
        const float s = ScanScore(other->position, CraftRange, direction, cost);
        if (!(s > 0.0f)) {
            continue;
        }
        // The three craft lists stay in participant order, unsorted; once a list is full, later
        // crafts are dropped from it whatever their score.
        const CraftEntry entry { other, s, direction, cost, CraftAimPart(other) };
        const bool enemy = IsEnemy(*other);
        if (enemy && secondGroupCount < MaxGroupCrafts) {
            secondGroup[secondGroupCount++] = entry;
        } else if (!enemy && firstGroupCount < MaxGroupCrafts) {
            firstGroup[firstGroupCount++] = entry;
        }
        // The hostile list has its own limit, so a craft can be listed here even if its group is
        // full. For an ArcadeBrain, AttackSecondGroup lets the indigo crafts in.
        if ((enemy ? AttackSecondGroup() : AttackFirstGroup()) && hostileCount < MaxHostiles) {
            hostiles[hostileCount++] = entry;
        }
    }

    const int castleSlots = match->CastleSlotCount();
    // The loop stops when the list is full, before the sort, so with too many castles in range the
    // lower slots win over better scores.
    for (int i = 0; i < castleSlots && castleCount < MaxCastles; i++) {
        CastleSense sense;
        if (!match->SenseCastle(i, sense) || !sense.castle || !(sense.castle->health > 0.0f)) {
            continue;
        }
        const float s = ScanScore(sense.castle->position, ObjectRange, direction, cost);
        if (!(s > 0.0f)) {
            continue;
        }
        CastleEntry &entry = castles[castleCount++];
        entry.castle = sense.castle;
        entry.score = s;
        entry.direction = direction;
        entry.cost = cost;
        entry.aim = CastleAimPart(sense);
        entry.shielded = sense.shielded;
        entry.shieldCentre = sense.shieldCentre;
        entry.shieldRadius = sense.shieldRadius;
        entry.centre = sense.centre;
        entry.radius = sense.radius;
        entry.bodyRadius = sense.bodyRadius;
    }
    SortByScore(castles, castleCount);

    const int pods = match->PodTableSize();
    for (int i = 0; i < pods; i++) {
        Pod *pod = match->PodTableAt(i);
        if (!pod || !(pod->health > 0.0f)) {
            continue;
        }
        // Satellites and prisoners are kept even out of range, with score -1 and a zero direction,
        // so readers must check the score. The kind is tested before the cast to Prisoner, which
        // depends on it.
        if (pod->kind == SatelliteKind && satelliteCount < MaxSatellites) {
            ObjectEntry &entry = satellites[satelliteCount++];
            entry.object = pod;
            entry.score = ScanScore(pod->position, ObjectRange, entry.direction, entry.cost);
        } else if (pod->kind == PrisonerKind && prisonerCount < MaxPrisoners
            && static_cast<Prisoner *>(pod)->state == Prisoner::Free) {
            ObjectEntry &entry = prisoners[prisonerCount++];
            entry.object = pod;
            entry.score = ScanScore(pod->position, ObjectRange, entry.direction, entry.cost);
        }
    }
    SortByScore(prisoners, prisonerCount);

    // The kinds the craft still wants.
    bool wanted[PodKindCount] = {};
    // Indexed by pod kind, so the order must follow the kind numbers; the zeros fill kinds the
    // loop below does not ask about. With two engines held and three wanted, wanted[3] becomes
    // true.
    const int have[PodKindCount] = { 0, self->cargoCount, self->solarCount,
        ListCount(*self, MainPod::EngineList), ListCount(*self, MainPod::FuelList),
        ListCount(*self, MainPod::CannonList), ListCount(*self, MainPod::BombList),
        ListCount(*self, MainPod::MineList), ListCount(*self, MainPod::MissileList),
        ListCount(*self, MainPod::TurretList), 0, 0, 0, ListCount(*self, MainPod::ClusterList), 0 };
    for (int k : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13 }) {
        wanted[k] = have[k] < wantedCounts[k];
    }

    // Armed hostiles guard the pods around them.
    float guard[MaxHostiles] = {};
    // Only a hostile with both a solar panel and a cannon guards; the others keep radius 0, which
    // the pod loop reads as no guard.
    for (int h = 0; h < hostileCount; h++) {
        const PlayerPod &c = *hostiles[h].craft;
        if (c.solarCount > 0 && ListCount(c, MainPod::CannonList) > 0) {
            guard[h] = 0.75f * CannonShell::Range;
        }
    }

    ObjectEntry slots[PodKindCount];
    for (int i = 0; i < pods; i++) {
        Pod *pod = match->PodTableAt(i);
        // Docked and dead pods are passed over, and the kind's bounds must be tested before it is
        // used as an index into wanted.
        if (!pod || pod->IsDocked() || !(pod->health > 0.0f) || pod->kind < 0
            || pod->kind >= PodKindCount || !wanted[pod->kind]) {
            continue;
        }
        bool guarded = false;
        for (int h = 0; h < hostileCount && !guarded; h++) {
            const Vec3 d = pod->position - hostiles[h].craft->position;
            guarded = guard[h] > 0.0f && Dot(d, d) < guard[h] * guard[h];
        }
        if (guarded) {
            continue;
        }
        const float s = ScanScore(pod->position, ObjectRange, direction, cost);
        // One slot per kind holds the best pod found so far, so a crowd of pods of one kind cannot
        // push out the other kinds.
        ObjectEntry &slot = slots[pod->kind];
        if (s > slot.score) {
            slot = { pod, s, direction, cost };
        }
    }
    // Ten kinds at most can be wanted, so wantedPods receives ten entries at most. The distance
    // score is multiplied by the pod's worth to this craft.
    for (const ObjectEntry &slot : slots) {
        if (slot.object) {
            wantedPods[wantedPodCount] = slot;
            wantedPods[wantedPodCount].score *= ScorePod(slot.object);
            wantedPodCount++;
        }
    }
    SortByScore(wantedPods, wantedPodCount);
    // Capping after the sort keeps the order: a fuel pod at 0.6 * 2 = 1.2 stays ahead of an engine
    // pod at 1.0, though both end at 1.
    for (int i = 0; i < wantedPodCount; i++) {
        if (wantedPods[i].score > 1.0f) {
            wantedPods[i].score = 1.0f;
        }
    }
}

// The worth of a pod, used by Scan as a factor: 0 for one the craft cannot accept, and falling for
// most weapons and engines as more are held.
float Brain::ScorePod(Pod *pod)
{
    if (!self->CanAcceptPod(pod)) {
        return 0.0f;
    }
    const float n = static_cast<float>(self->assemblyCount);
    const int engines = ListCount(*self, MainPod::EngineList);
    const int fuel = ListCount(*self, MainPod::FuelList);
    switch (pod->kind) {
    case CargoPodKind:
        return 1.0f - 0.02f * n;
    case SolarPanelKind:
        // A craft of fewer than two pods gives panels no worth; otherwise the first is worth 1,
        // and with five held the next is worth 0.61.
        return n < 2.0f ? 0.0f : std::exp(-0.1f * static_cast<float>(self->solarCount));
    case EnginePodKind:
        // With fuel aboard, three engines leave a worth of 0.37; without fuel it starts at 0.5 and
        // falls faster, to 0.11 at three.
        return fuel > 0 ? std::exp(-static_cast<float>(engines) / 3.0f)
                        : 0.5f * std::exp(-0.5f * static_cast<float>(engines));
    case FuelPodKind:
        // Engines without fuel make a fuel pod worth 2, the highest factor here. With one held it
        // is worth 1, with two or more nothing.
        return fuel > 1 ? 0.0f : (engines > 0 && fuel == 0 ? 2.0f : 1.0f);
    case CannonPodKind:
        return std::exp(-static_cast<float>(ListCount(*self, MainPod::CannonList)) / 3.0f);
    case BombPodKind:
    case MinePodKind:
        return 0.005f * n;
    case MissilePodKind:
        return std::exp(-static_cast<float>(ListCount(*self, MainPod::MissileList)));
    case TurretPodKind:
        return 0.01f * n;
    case ClusterPodKind:
        return std::exp(-0.5f * static_cast<float>(ListCount(*self, MainPod::ClusterList)));
    default:
        return 1.0f;
    }
}

// ---- weapons ----

bool Brain::InTorchReach(const Vec3 &nose, const Vec3 &target) const
{
    const Vec3 d = target - nose;
    const Vec3 forward = ForwardAxis();
    // The target must lie ahead, within 5 units of the nose line.
    return d.Length() < Torch::Reach + 2.0f && Dot(d, forward) > 0.0f && Lateral(d, forward) < 5.0f;
}

bool Brain::InCannonRange(const Vec3 &nose, const Vec3 &target) const
{
    const Vec3 d = target - nose;
    const Vec3 forward = ForwardAxis();
    return d.Length() < CannonShell::Range && Dot(d, forward) > 0.0f && Lateral(d, forward) < 15.0f;
}

bool Brain::InClusterRange(const Vec3 &nose, const Vec3 &target) const
{
    const Vec3 d = target - nose;
    // A cone of about 45 degrees to each side replaces the fixed width, and targets nearer than
    // the minimum range are refused.
    const float length = d.Length();
    return length > ClusterBomblet::MinRange && length < ClusterBomblet::MaxRange
        && Dot(d, ForwardAxis()) > 0.707f * length;
}

bool Brain::InMissileRange(const Vec3 &nose, const Vec3 &target) const
{
    const Vec3 d = target - nose;
    // Besides a cone of about 30 degrees, this demands a nearly steady nose: a yaw spin above 0.2
    // either way rules missiles out.
    const float length = d.Length();
    return std::fabs(YawSpin()) <= 0.2f && length > Missile::MinRange && length < Missile::MaxRange
        && Dot(d, ForwardAxis()) > 0.866f * length;
}

bool Brain::InTorchReachOfShield(const Vec3 &nose, const Vec3 &centre, float radius) const
{
    // Measured to the shield's surface and without regard to direction, so a nose inside the
    // shield passes too.
    return (centre - nose).Length() < Torch::Reach + radius;
}

bool Brain::InCannonRangeOfShield(const Vec3 &nose, const Vec3 &centre, float radius) const
{
    // A sideways distance below the radius means the nose line itself cuts the shield.
    const Vec3 d = centre - nose;
    const Vec3 forward = ForwardAxis();
    return d.Length() < CannonShell::Range + radius && Dot(d, forward) > 0.0f
        && Lateral(d, forward) < radius;
}

bool Brain::InClusterRangeOfShield(const Vec3 &nose, const Vec3 &centre, float radius) const
{
    const Vec3 d = centre - nose;
    const Vec3 forward = ForwardAxis();
    return d.Length() < ClusterBomblet::MaxRange + radius && Dot(d, forward) > 0.0f
        && Lateral(d, forward) < radius;
}

void Brain::SetWeapon(int newWeapon)
{
    // Choosing the weapon already held does not restart the timer, so steady fire does not put off
    // the next change.
    if (newWeapon != weapon) {
        weapon = newWeapon;
        weaponTimer = AI::WeaponChangeDelay();
    }
}

namespace {

using PointTest = bool (Brain::*)(const Vec3 &, const Vec3 &) const;
using ShieldTest = bool (Brain::*)(const Vec3 &, const Vec3 &, float) const;

// The first target the test passes, in the order the weapons look: the
// first-group crafts, then the castles, then the second-group crafts.
bool AnyTarget(const Brain &b, const Vec3 &nose, PointTest point, ShieldTest shield)
{
    if (b.AttackFirstGroup()) {
        for (int i = 0; i < b.firstGroupCount; i++) {
            if ((b.*point)(nose, b.firstGroup[i].aim->position)) {
                return true;
            }
        }
    }
    if (b.AttackSecondGroup()) {
        for (int i = 0; i < b.castleCount; i++) {
            const Brain::CastleEntry &c = b.castles[i];
            // Without a shield test, as for missiles, a shielded castle is judged by its aim part
            // like a bare one.
            const bool hit = shield && c.shielded
                ? (b.*shield)(nose, c.shieldCentre, c.shieldRadius)
                : (b.*point)(nose, c.aim->position);
            if (hit) {
                return true;
            }
        }
        for (int i = 0; i < b.secondGroupCount; i++) {
            if ((b.*point)(nose, b.secondGroup[i].aim->position)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Tries torch, cannon, cluster and missile in that order, then prisoners. A weapon is considered
// if it is already held or the change timer has run out; when nothing passes, the weapon stays and
// fire is false.
void Brain::ChooseWeapon()
{
    fire = false;
    const Vec3 nose = NosePoint();
    const bool free = weaponTimer <= 0.0f;
    auto choose = [&](int w) {
        SetWeapon(w);
        fire = true;
    };
    if ((weapon == TorchWeapon || free)
        && AnyTarget(*this, nose, &Brain::InTorchReach, &Brain::InTorchReachOfShield)) {
        choose(TorchWeapon);
        return;
    }
    const bool solar = self->solarCount > 0;
    const bool cannon = ListCount(*self, MainPod::CannonList) > 0;
    if (solar) {
        if (cannon && (weapon == CannonWeapon || free)
            && AnyTarget(*this, nose, &Brain::InCannonRange, &Brain::InCannonRangeOfShield)) {
            choose(CannonWeapon);
            return;
        }
        if (ListCount(*self, MainPod::ClusterList) > 0 && (weapon == ClusterWeapon || free)
            && AnyTarget(*this, nose, &Brain::InClusterRange, &Brain::InClusterRangeOfShield)) {
            choose(ClusterWeapon);
            return;
        }
        if (ListCount(*self, MainPod::MissileList) > 0 && (weapon == MissileWeapon || free)
            && AnyTarget(*this, nose, &Brain::InMissileRange, nullptr)) {
            choose(MissileWeapon);
            return;
        }
    }
    // Prisoners come after every craft and castle, and only for brains that attack the first
    // group.
    if (AttackFirstGroup() && solar && cannon && (weapon == CannonWeapon || free)) {
        for (int i = 0; i < prisonerCount; i++) {
            if (InCannonRange(nose, prisoners[i].object->position)) {
                choose(CannonWeapon);
                return;
            }
        }
    }
    if (weapon != TorchWeapon && !free) {
        return;
    }
    if (AttackFirstGroup()) {
        for (int i = 0; i < prisonerCount; i++) {
            if (InTorchReach(nose, prisoners[i].object->position)) {
                choose(TorchWeapon);
                return;
            }
        }
    }
}

// ---- steering ----

void Brain::Turn(float angleError, float deadZone)
{
    // Spin damps the turn: an error of 0.06 with a spin of -0.3 gives 0, so turning stops before
    // the nose arrives.
    const float c = angleError + 0.2f * YawSpin();
    const float size = std::fabs(c);
    if (!(size > deadZone)) {
        return;
    }
    const float sign = c >= 0.0f ? -1.0f : 1.0f;
    // Rises from 0.3 at the dead zone to 1 at 6 degrees; with a dead zone of 3 degrees, 4.5 gives
    // 0.65. Inside the dead zone turn is left as it was.
    turn = sign
        * (size >= FullTurnAngle ? 1.0f
                                 : 0.3f + 0.7f * (size - deadZone) / (FullTurnAngle - deadZone));
}

namespace {

// The aim of a steering operation: the way to the point on the craft's own
// level, its length, how far ahead it lies, the angle to it and the unit
// vector to its side.
struct SteerGeometry {
    Vec3 r;
    float e = 0.0f;
    float x = 0.0f;
    float angle = 0.0f;
    Vec3 side;
    bool ahead = false;
};

SteerGeometry Geometry(
    const Vec3 &from, const Vec3 &point, const Vec3 &right, const Vec3 &up, const Vec3 &forward)
{
    SteerGeometry g;
    const Vec3 d = point - from;
    // The height difference is removed because steering only yaws; a point straight above ends up
    // with almost no length.
    g.r = d - up * Dot(d, up);
    g.e = g.r.Length();
    g.x = Dot(g.r, forward);
    g.angle = std::atan2(Dot(g.r, right), g.x);
    // Within a hair of the point there is no side to correct toward.
    g.ahead = g.x > 0.0f && g.e > 1e-4f;
    if (g.ahead) {
        // The side is set only when the point is ahead, so callers must check that flag before
        // using it or dividing by e.
        g.side = Cross(g.r, up);
        g.side.Normalise();
    }
    return g;
}

} // namespace

// Heads for a point that may move and brakes on arrival. An obstacle in the way takes over
// completely: the craft goes to the detour and the point's velocity is ignored.
void Brain::SteerTo(const Vec3 &point, const Vec3 &velocity)
{
    Vec3 detour = point;
    if (FindDetour(detour)) {
        GoTo(detour);
        return;
    }
    SteerGeometry g = Geometry(self->position, point, RightAxis(), UpAxis(), ForwardAxis());
    if (g.ahead) {
        const float t = Dot(velocity - self->worldVelocity, g.side);
        // Leads the point's sideways drift, more strongly when near: a drift of 10 at distance 100
        // shifts the angle by about 0.12 radians.
        g.angle -= std::atan2(0.01f * t, 1.0f) + 0.2f * t / g.e;
    }
    Turn(g.angle, SteerDeadZone);
    if (g.x <= 0.0f) {
        // Close to a point behind it and already moving backward at 10 or more, the craft coasts
        // instead of reversing harder.
        const bool backingIn = g.e <= 30.0f && Dot(self->worldVelocity, ForwardAxis()) <= -10.0f;
        thrust = backingIn ? 0.0f : -1.0f;
    } else if (g.e > 300.0f) {
        thrust = 1.0f;
    } else {
        // The closing speed sets the braking distance: at 60, braking starts within 35 units, with
        // reverse thrust as well because 60 is above 50. Here x is positive, so e is not zero.
        const float m = Dot(self->worldVelocity - velocity, g.r) / g.e;
        if (g.e < 0.5f * m + 5.0f) {
            brake = true;
            if (m > 50.0f) {
                thrust = -1.0f;
            }
        } else if (std::fabs(g.angle) < 0.5235988f) {
            // Full thrust only within 30 degrees of the point; otherwise thrust is left alone
            // while the craft turns.
            thrust = 1.0f;
        }
    }
}

// Passes through the point without braking, cancelling only the craft's own sideways drift. It
// looks for no detour, so SteerTo can use it for one. Thrust is set within 60 degrees of the nose.
void Brain::GoTo(const Vec3 &point)
{
    SteerGeometry g = Geometry(self->position, point, RightAxis(), UpAxis(), ForwardAxis());
    if (g.ahead) {
        const float t = -Dot(g.side, self->worldVelocity);
        g.angle -= std::atan2(0.01f * t, 1.0f) + 0.2f * t / g.e;
    }
    Turn(g.angle, SteerDeadZone);
    if (g.x > g.e * 0.5f) {
        thrust = 1.0f;
    }
}

void Brain::Chase(const Vec3 &point, const Vec3 &velocity)
{
    SteerGeometry g = Geometry(self->position, point, RightAxis(), UpAxis(), ForwardAxis());
    g.angle += aimJitter;
    if (g.ahead) {
        const float u = Dot(velocity - self->worldVelocity, g.side);
        g.angle -= 0.001f * u + 0.2f * u / g.e;
    }
    Turn(g.angle, ChaseDeadZone);
    const float w = Dot(self->worldVelocity - velocity, ForwardAxis());
    // Matches the target's speed along the nose: equal speeds give 0, 50 too fast gives -0.5, and
    // 100 too slow gives full thrust.
    thrust = w < -100.0f ? 1.0f : (w > 100.0f ? -1.0f : 1.0f - (w + 100.0f) * 0.01f);
}

// Overrides thrust, so it has to follow the steering call. With a limit of 50, the craft coasts at
// 55 and brakes at 61.
void Brain::Throttle(float speedLimit)
{
    if (self->speed > speedLimit) {
        thrust = 0.0f;
    }
    if (self->speed > speedLimit + 10.0f) {
        brake = true;
    }
}

// Replaces the point with one beside the nearest obstacle on the way, and leaves it untouched when
// returning false. Points closer than 10 units are not checked.
bool Brain::FindDetour(Vec3 &point) const
{
    const Vec3 d = point - self->position;
    const float d2 = Dot(d, d);
    if (d2 < 100.0f) {
        return false;
    }
    Vec3 side = Cross(d, UpAxis());
    side.Normalise();
    const float margin = self->boxRadius + 10.0f;
    float nearest = FLT_MAX;
    bool found = false;
    auto test = [&](const Vec3 &c, float r) {
        const Vec3 w = c - self->position;
        const float w2 = Dot(w, w);
        const float across = Dot(w, side);
        // Blocks only if it lies toward the point, no farther than the point or 300 units, and
        // within r sideways. Height is not part of the sideways test.
        if (Dot(w, d) >= 0.0f && w2 <= d2 && w2 <= 90000.0f && std::fabs(across) <= r
            && w2 <= nearest) {
            nearest = w2;
            // Passes on the side away from the obstacle's centre: one lying 5 to the side with r
            // 40 gives a point 35 to the other side of the line.
            point = across >= 0.0f ? c - side * r : c + side * r;
            found = true;
        }
    };
    if (AvoidFirstGroup()) {
        for (int i = 0; i < firstGroupCount; i++) {
            const PlayerPod &c = *firstGroup[i].craft;
            test(c.AssemblyCentre(), c.boxRadius + margin);
        }
    }
    if (AvoidSecondGroup()) {
        for (int i = 0; i < secondGroupCount; i++) {
            const PlayerPod &c = *secondGroup[i].craft;
            test(c.AssemblyCentre(), c.boxRadius + margin);
        }
    }
    if (AvoidSatellites()) {
        for (int i = 0; i < satelliteCount; i++) {
            test(satellites[i].object->position, margin + 3.0f);
        }
    }
    bool anyShield = false;
    for (int i = 0; i < castleCount; i++) {
        anyShield = anyShield || castles[i].shielded;
    }
    // A single shield brings all listed castles into the test, bare ones included, even for a
    // brain that does not avoid the second group.
    if (AvoidSecondGroup() || anyShield) {
        for (int i = 0; i < castleCount; i++) {
            const CastleEntry &c = castles[i];
            if (c.shielded) {
                test(c.shieldCentre, c.shieldRadius + margin);
            } else {
                test(c.centre, c.radius + margin);
            }
        }
    }
    return found;
}
