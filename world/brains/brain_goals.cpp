// The goals of the computer opponents and the four brain kinds.
#include "world/brains/brain_goals.h"

#include "core/app.h"
#include "world/match_link.h"
#include "world/physics/physics_world.h"
#include "world/pods/projectiles.h"
#include "world/pods/torch.h"

#include <algorithm>
#include <cmath>

// Scores and carries out the goals of the computer opponents and builds each brain kind from a set
// of them. A goal's Score reads the brain's sensed lists, the match or the physics world and
// returns a value scaled mostly to about 1, with 0 for not applicable. Where it has to pick a
// target it stores the pick in the goal, and Act reads it back, so Act belongs right after Score,
// before the lists change. Act then steers through the brain's SteerTo, GoTo and Chase.
float FirepowerStep(int count, float base, float step)
{
    if (count <= 0) {
        return base;
    }
    // With base 0.8 and step 0.05, two items give 0.9 and four give 1.0. More than four add
    // nothing, so the factor never passes 1.
    return count >= 4 ? 1.0f : base + step * static_cast<float>(count);
}

namespace {

// Halves a score about every 400 units, since exp(-400 * 0.001733) is close to 0.5.
constexpr float Falloff = 0.001733f;

bool HasSolar(const PlayerPod &c)
{
    return c.solarCount > 0;
}
bool Has(const PlayerPod &c, MainPod::ListKind list)
{
    return ListCount(c, list) > 0;
}

// The unit vector of v, or zero for a vector too short to have a direction.
Vec3 Unit(const Vec3 &v, float length)
{
    // The caller passes the length it already has. It must belong to v, or the result is not a
    // unit vector.
    return length > 1e-6f ? v * (1.0f / length) : Vec3::Zero;
}

} // namespace

// ---- AttackCraftGoal ----

float AttackCraftGoal::Score()
{
    target = -1;
    const PlayerPod &self = *brain.Self();
    // Two factors, for solar panels and for weapons of all three lists together. A craft with
    // neither gets 0.8 * 0.8 = 0.64, a full one 1.0.
    const float k = FirepowerStep(self.solarCount, 0.8f, 0.05f)
        * FirepowerStep(ListCount(self, MainPod::MissileList)
                + ListCount(self, MainPod::ClusterList) + ListCount(self, MainPod::CannonList),
            0.8f, 0.05f);
    float best = 0.0f;
    for (int i = 0; i < brain.hostileCount; i++) {
        const Brain::CraftEntry &entry = brain.hostiles[i];
        const PlayerPod &other = *entry.craft;
        // A hostile near a sensed castle counts by that distance alone, without the firepower and
        // health factors: 1.0 within 100 units, about 0.5 at 500. Another hostile must then beat
        // that value outright.
        for (int c = 0; c < brain.castleCount; c++) {
            const float g = (other.position - brain.castles[c].castle->position).Length();
            const float h = g <= 100.0f ? 1.0f : std::exp(-(g - 100.0f) * Falloff);
            if (h > best) {
                target = i;
                best = h;
            }
        }
        float h = entry.cost <= 50.0f ? 1.0f : std::exp(-(entry.cost - 50.0f) * Falloff);
        // The entry's direction points toward the hostile, so a positive product means it is
        // flying away. The ratio then favours the larger assembly: 10 own parts against 30 give
        // 0.98 / 0.94, about 1.04.
        if (Dot(entry.direction, other.worldVelocity) > 0.0f) {
            h *= (1.0f - 0.002f * static_cast<float>(self.assemblyCount))
                / (1.0f - 0.002f * static_cast<float>(other.assemblyCount));
        }
        // Small crafts are worth a little less: 5 parts give 0.9, and 10 or more give 1.0.
        float v = h * k
            * (other.assemblyCount > 9 ? 1.0f
                                       : 0.8f + 0.02f * static_cast<float>(other.assemblyCount));
        const float t = self.health, u = other.health;
        // The weaker side holds back: own health 0.2 against a healthier craft multiplies by 0.7.
        // A nearly dead target that is no healthier than the own craft is worth half as much
        // again.
        if (t < u && t < 0.5f) {
            v *= t + 0.5f;
        } else if (t >= u && u < 0.1f) {
            v *= 1.5f;
        }
        if (other.prisonerCount > 0) {
            v *= 1.5f;
        }
        if (v > best) {
            target = i;
            best = v;
        }
    }
    return best * weight;
}

void AttackCraftGoal::Act()
{
    if (target < 0 || target >= brain.hostileCount) {
        return;
    }
    const PlayerPod &self = *brain.Self();
    const Pod &aim = *brain.hostiles[target].aim;
    const PlayerPod &other = *brain.hostiles[target].craft;
    // Leads the target by 0.005 time units per unit of distance: at 200 units it aims where the
    // part will be after 1.0.
    const Vec3 lead
        = aim.position + aim.worldVelocity * (0.005f * (aim.position - self.position).Length());
    Vec3 v = lead - self.position;
    float d = v.Length();

    // s is the distance to keep from the lead point. Torch distance is the default; farther out,
    // with solar panels, the first weapon held in the order cannon, cluster, missile sets it.
    float s = 0.6f * Torch::Reach;
    if (d > 1.6f * Torch::Reach && HasSolar(self)) {
        if (Has(self, MainPod::CannonList)) {
            s = 0.75f * CannonShell::Range;
        } else if (Has(self, MainPod::ClusterList)) {
            s = 1.2f * ClusterBomblet::MinRange;
        } else if (Has(self, MainPod::MissileList) && d > Missile::MinRange) {
            s = 1.2f * Missile::MinRange;
        }
    }
    // Never more than the present distance, so a craft already closer than s is not sent
    // backwards: its stand-off point becomes its own position and it chases.
    s = std::min(s, d);

    strafeTimer -= FrameTime;
    if (strafeTimer < 0.0f) {
        strafeTimer = 3.0f;
        strafe = !strafe;
    }
    // The last test holds when the target's axis 2 points back at this craft within about 15
    // degrees, as 0.966 is the cosine of that angle.
    if (strafe && HasSolar(other) && Has(other, MainPod::CannonList) && d < CannonShell::Range
        && Dot(v, MatrixAxis(other.worldMatrix, 2)) < -0.966f * d) {
        // Slide across the line of its guns rather than into them.
        const Vec3 w = self.worldVelocity - other.worldVelocity;
        const Vec3 up = MatrixAxis(other.worldMatrix, 1);
        // Turns v at right angles to the line between the crafts. The stand-off point is
        // subtracted along v, so with both crafts upright alike the sign chosen puts it on the
        // side the craft is already drifting to.
        v = Dot(Cross(w, v), brain.UpAxis()) > 0.0f ? Cross(up, v) : Cross(v, up);
        // Measured again because v has changed and Unit needs its true length.
        d = v.Length();
        s = std::max(s, Torch::Reach);
    }
    const Vec3 standOff = lead - Unit(v, d) * s;
    // Close enough means within 25 units, or within s when that is smaller. From there the craft
    // chases the aimed part itself.
    const float r = std::min(s, 25.0f);
    if ((self.position - standOff).Length() < r) {
        brain.Chase(aim.position, aim.worldVelocity);
    } else {
        brain.SteerTo(standOff, aim.worldVelocity);
    }
}

// ---- InterceptGoal ----

float InterceptGoal::Score()
{
    intruder = castle = -1;
    if (brain.firstGroupCount == 0 || brain.castleCount == 0) {
        return 0.0f;
    }
    const PlayerPod &self = *brain.Self();
    float best = 0.0f;
    for (int i = 0; i < brain.firstGroupCount; i++) {
        const PlayerPod &other = *brain.firstGroup[i].craft;
        const float b = (other.position - self.position).Length();
        // f is the distance from the castle at which this intruder counts most, taken from the
        // first weapon it holds; 100 without solar panels or weapons.
        float f = 100.0f;
        if (HasSolar(other)) {
            if (Has(other, MainPod::CannonList)) {
                f = 200.0f;
            } else if (Has(other, MainPod::ClusterList)) {
                f = Lerp(ClusterBomblet::MinRange, ClusterBomblet::MaxRange, 0.5f);
            } else if (Has(other, MainPod::MissileList)) {
                f = Lerp(Missile::MinRange, Missile::MaxRange, 0.5f);
            }
        }
        for (int k = 0; k < brain.castleCount; k++) {
            const Vec3 v = other.position - brain.castles[k].castle->position;
            const float c = v.Length();
            // The speed at which the intruder closes on the castle, negative when it leaves. It
            // maps -100 to 50 onto 0.25 to 1, so -25 gives 0.625.
            const float a = c > 1e-6f ? -Dot(v, other.worldVelocity) / c : 0.0f;
            const float e = a < -100.0f
                ? 0.25f
                : (a > 50.0f ? 1.0f : Lerp(0.25f, 1.0f, (a + 100.0f) / 150.0f));
            // Peaks at c equal to f. With f at 200 and e at 1, both 600 and 100 units give 0.5.
            // More than 800 units beyond f the value is negative and cannot win.
            float value = c >= f ? e * (1.0f - (c - f) * 0.00125f) : e * c / f;
            // Intruders nearer to this craft than 300 units count less: half at 150.
            value *= b >= 300.0f ? 1.0f : b / 300.0f;
            if (value > best) {
                intruder = i;
                castle = k;
                best = value;
            }
        }
    }
    if (castle >= 0) {
        const Vec3 &at = brain.castles[castle].castle->position;
        for (int i = 0; i < brain.secondGroupCount; i++) {
            const Vec3 d = brain.secondGroup[i].craft->position - at;
            // One craft of the second group near the castle lowers the score. The break keeps
            // several of them from lowering it again.
            if (Dot(d, d) < 300.0f * 300.0f) {
                best *= 0.8f;
                break;
            }
        }
    }
    return best * weight;
}

void InterceptGoal::Act()
{
    if (intruder < 0 || castle < 0) {
        return;
    }
    const Vec3 &who = brain.firstGroup[intruder].craft->position;
    const Vec3 &home = brain.castles[castle].castle->position;
    const Vec3 v = who - home;
    const float length = v.Length();
    // Stands between castle and intruder, at most 200 units out: for an intruder at 500 the guard
    // point lies at 200, for one at 150 it is the intruder itself.
    const Vec3 guard = length > 200.0f ? home + v * (200.0f / length) : who;
    if ((brain.Self()->position - guard).Length() >= 30.0f) {
        brain.SteerTo(guard, Vec3::Zero);
    } else {
        brain.brake = true;
        brain.Chase(who, Vec3::Zero);
    }
}

// ---- FetchPrisonerGoal, CollectPodGoal, DeliverPrisonerGoal ----

float FetchPrisonerGoal::Score()
{
    // Score and Act both use the first entry of the list, so no target needs to be stored.
    return brain.prisonerCount > 0 ? brain.prisoners[0].score * weight : 0.0f;
}

void FetchPrisonerGoal::Act()
{
    if (brain.prisonerCount == 0) {
        return;
    }
    const Pod &prisoner = *brain.prisoners[0].object;
    if (steering) {
        brain.SteerTo(prisoner.position, prisoner.worldVelocity);
    } else {
        brain.GoTo(prisoner.position);
    }
}

float CollectPodGoal::Score()
{
    return brain.wantedPodCount > 0 ? brain.wantedPods[0].score * weight : 0.0f;
}

void CollectPodGoal::Act()
{
    if (brain.wantedPodCount > 0) {
        const Pod &pod = *brain.wantedPods[0].object;
        brain.SteerTo(pod.position, pod.worldVelocity);
    }
}

float DeliverPrisonerGoal::Score()
{
    const bool carries = brain.Self()->prisonerCount > 0;
    // All or nothing: the full weight while a prisoner is aboard and the match has an active
    // capsule.
    return carries && CurrentMatch && !CurrentMatch->NoCapsuleActive() ? weight : 0.0f;
}

void DeliverPrisonerGoal::Act()
{
    Vec3 pickup;
    if (CurrentMatch && CurrentMatch->NearestWaitingCapsule(brain.Self()->position, pickup)) {
        brain.GoTo(pickup);
    }
}

// ---- EvadeMissileGoal ----

float EvadeMissileGoal::Score()
{
    // Cleared on every scoring, so Act never follows a missile remembered from an earlier think.
    missile = nullptr;
    PhysicsWorld *world = ThePhysicsWorld;
    if (!world) {
        return 0.0f;
    }
    const Vec3 &own = brain.Self()->position;
    // The threshold is the cosine of 45 degrees: a close missile counts only when its course is
    // within 45 degrees of the line to this craft.
    float best = 0.7071f;
    world->BeginRays();
    for (RaySegment *ray = world->NextRay(); ray; ray = world->NextRay()) {
        if (ray->CollisionType() != CollisionType::Missile) {
            continue;
        }
        const Vec3 v = own - ray->origin;
        const float d = v.Length();
        if (!(d < Missile::MaxRange)) {
            continue;
        }
        const float q = d > 1e-6f ? Dot(v, ray->direction) / d : 1.0f;
        // Falls from 1 at 100 units to 0 at the maximum range. A missile coming straight in
        // therefore triggers the goal only in about the nearest 29 percent of that span.
        const float f = d <= 100.0f ? 1.0f : 1.0f - (d - 100.0f) / (Missile::MaxRange - 100.0f);
        if (f * q > best) {
            // The cast relies on the collision type tested at the top of the loop.
            missile = static_cast<Missile *>(ray);
            best = f * q;
        }
    }
    return missile ? best * weight : 0.0f;
}

void EvadeMissileGoal::Act()
{
    if (!missile) {
        return;
    }
    const PlayerPod &self = *brain.Self();
    const Vec3 m = missile->direction;
    Vec3 point;
    // A missile flying roughly the same way is answered by holding the present course, with a
    // point 100 units ahead.
    if (Dot(m, self.worldVelocity) > 0.0f) {
        Vec3 ahead = self.worldVelocity;
        point = self.position + ahead.SetLength(100.0f);
    } else {
        Vec3 at = missile->origin;
        at.SetLength(1100.0f);
        const float d = (at - self.position).Length();
        Vec3 side = Cross(at, m);
        side.SetLength(0.342f * d);
        // Normally the side the craft faces is taken. With d under 100 and a speed above 80, sigma
        // turns the choice round.
        const float sigma = d < 100.0f && self.speed > 80.0f ? -1.0f : 1.0f;
        point = sigma * Dot(side, brain.ForwardAxis()) > 0.0f ? at + side : at - side;
    }
    brain.SteerTo(point, Vec3::Zero);
}

// ---- RetreatGoal ----

float RetreatGoal::Score()
{
    target = -1;
    const float own = WeakestHealth(*brain.Self());
    if (own > 0.9f) {
        return 0.0f;
    }
    float best = 0.0f;
    for (int i = 0; i < brain.hostileCount; i++) {
        const Brain::CraftEntry &entry = brain.hostiles[i];
        if (entry.cost > 200.0f) {
            continue;
        }
        const PlayerPod &other = *entry.craft;
        // Greatest when the hostile faces this craft and least when it faces away. With own health
        // 0.5, cost 100 and a healthy hostile facing it, the value is 2 * 0.5 * 100 * 0.005 * 0.5
        // = 0.25.
        const float a = (1.0f - Dot(entry.direction, MatrixAxis(other.worldMatrix, 2)))
            * (1.0f - own) * (200.0f - entry.cost) * 0.005f * WeakestHealth(other) * 0.5f;
        if (a > best) {
            target = i;
            best = a;
        }
    }
    return best;
}

void RetreatGoal::Act()
{
    if (target < 0) {
        return;
    }
    const Vec3 d = brain.hostiles[target].direction;
    const Vec3 f = MatrixAxis(brain.hostiles[target].craft->worldMatrix, 2);
    // Heads 100 units straight away from the hostile. The bracket adds at most one unit, pointing
    // against the part of d that lies across the hostile's axis.
    brain.GoTo(brain.Self()->position - d * 100.0f + (f * Dot(d, f) - d));
}

// ---- WanderGoal, GuardCastleGoal ----

float WanderGoal::Score()
{
    // Small enough that nearly any other goal that applies wins.
    return brain.castleCount == 0 ? 0.01f * weight : 0.0f;
}

void WanderGoal::Act()
{
    const PlayerPod &self = *brain.Self();
    // A craft almost at rest has no usable direction of travel, so its facing is taken instead.
    Vec3 heading = Dot(self.worldVelocity, self.worldVelocity) > 1.0f ? self.worldVelocity
                                                                      : brain.ForwardAxis();
    heading.SetLength(200.0f);
    brain.SteerTo(self.position + heading, Vec3::Zero);
    // Last, because SteerTo writes the thrust too and would replace the limited one.
    brain.Throttle(70.0f);
}

float GuardCastleGoal::Score()
{
    target = -1;
    if (brain.firstGroupCount > 0 || brain.castleCount == 0) {
        return 0.0f;
    }
    float best = 0.0f;
    for (int i = 0; i < brain.castleCount; i++) {
        const Vec3 d = brain.castles[i].castle->position - brain.Self()->position;
        // About 0.37 at 200 units. The floor of 0.01, reached near 430 units, keeps a distant
        // castle eligible; among several that far the first is taken.
        const float value = std::max(std::exp(-Dot(d, d) * 0.000025f), 0.01f);
        if (value > best) {
            target = i;
            best = value;
        }
    }
    return best * weight;
}

void GuardCastleGoal::Act()
{
    if (target < 0) {
        return;
    }
    const Vec3 &home = brain.castles[target].castle->position;
    const Vec3 v = home - brain.Self()->position;
    // A point 200 units from the castle on the craft's own side. A craft nearer than that is sent
    // outward.
    brain.SteerTo(home - Unit(v, v.Length()) * 200.0f, Vec3::Zero);
}

// ---- AttackCastleGoal ----

float AttackCastleGoal::Score()
{
    target = -1;
    float best = 0.0f;
    for (int i = 0; i < brain.castleCount; i++) {
        const float value = std::exp(-brain.castles[i].cost * Falloff);
        if (value > best) {
            target = i;
            best = value;
        }
    }
    const PlayerPod &self = *brain.Self();
    // Without solar panels and counted weapons the factors give 0.7 * 0.7 = 0.49, so the goal
    // still applies at about half value.
    float score = best * FirepowerStep(self.solarCount, 0.7f, 0.075f)
        * FirepowerStep(
            ListCount(self, MainPod::MissileList) + ListCount(self, MainPod::CannonList), 0.7f,
            0.075f)
        * weight;
    if (self.health < 0.5f) {
        score *= 0.5f;
    }
    return score;
}

void AttackCastleGoal::Act()
{
    if (target < 0) {
        return;
    }
    const PlayerPod &self = *brain.Self();
    const Brain::CastleEntry &c = brain.castles[target];
    const Pod &aim = c.shielded ? *c.castle : *c.aim;
    // The distance from the aimed point to the surface in the way: the shield, the castle body, or
    // nothing for another part.
    const float extra = c.shielded ? c.shieldRadius : (&aim == c.castle ? c.bodyRadius : 0.0f);
    const Vec3 v = aim.position - self.position;
    const float d = v.Length();
    float s = 0.5f * Torch::Reach + extra;
    if (d > Torch::Reach + s && HasSolar(self)) {
        if (Has(self, MainPod::CannonList)) {
            s = 0.75f * CannonShell::Range;
        } else if (Has(self, MainPod::ClusterList)) {
            s = 1.2f * ClusterBomblet::MinRange;
        } else if (!Has(self, MainPod::MissileList) || d <= Missile::MinRange) {
            s = 0.5f * Torch::Reach;
        } else {
            s = 1.2f * Missile::MinRange;
        }
        // Added after the weapon choice, so that the chosen range is counted from that surface and
        // not from the centre.
        s += extra;
    }
    s = std::min(s, d);
    const Vec3 standOff = aim.position - Unit(v, d) * s;
    if ((self.position - standOff).Length() < std::min(s, 25.0f)) {
        brain.Chase(aim.position, Vec3::Zero);
    } else {
        brain.SteerTo(standOff, Vec3::Zero);
    }
}

// ---- the king goals ----

namespace {

bool Zone(Vec3 &centre, float &radius)
{
    // Without a match the arguments stay as they were, so callers use them only after a true
    // result.
    return CurrentMatch && CurrentMatch->KingZone(centre, radius);
}

} // namespace

float HoldZoneGoal::Score()
{
    Vec3 z;
    float r = 0.0f;
    if (!Zone(z, r)) {
        return 0.0f;
    }
    if (brain.firstGroupCount == 0) {
        return weight;
    }
    float least = 1.0f;
    for (int i = 0; i < brain.firstGroupCount; i++) {
        const float d = (brain.firstGroup[i].craft->position - z).Length();
        // The nearest craft of the first group decides. Inside the zone it brings the score to 0;
        // 100 units outside it leaves about half the weight.
        least = std::min(least, d <= r ? 0.0f : 1.0f - std::exp(-(d - r) * 0.006931f));
    }
    return weight * least;
}

void HoldZoneGoal::Act()
{
    Vec3 z;
    float r = 0.0f;
    if (!Zone(z, r)) {
        return;
    }
    if ((brain.Self()->position - z).Length() >= 20.0f) {
        brain.SteerTo(z, Vec3::Zero);
    } else {
        // Turn and thrust were zeroed before the goal acts, so the craft simply brakes near the
        // centre.
        brain.brake = true;
    }
}

float ZoneAttackGoal::Score()
{
    target = -1;
    Vec3 z;
    float r = 0.0f;
    const PlayerPod &self = *brain.Self();
    // Applies only from inside the zone, with solar panels and a cannon or cluster weapon.
    if (!Zone(z, r) || !HasSolar(self)
        || !(Has(self, MainPod::CannonList) || Has(self, MainPod::ClusterList))
        || (self.position - z).Length() > r) {
        return 0.0f;
    }
    float best = 0.0f;
    for (int i = 0; i < brain.firstGroupCount; i++) {
        const Brain::CraftEntry &entry = brain.firstGroup[i];
        const float c = (entry.craft->position - z).Length();
        if (c < r) {
            continue;
        }
        const float a = -Dot(entry.direction, entry.craft->worldVelocity);
        // The faster a craft approaches, the farther out it is considered: 400 units from the
        // centre when leaving at over 100, 600 at no closing speed, 800 when approaching at over
        // 100.
        const float e = a < -100.0f
            ? 400.0f
            : (a > 100.0f ? 800.0f : Lerp(400.0f, 800.0f, (a + 100.0f) * 0.005f));
        if (c <= e) {
            const float value
                = std::min(1.0f, 0.8f + 0.025f * static_cast<float>(entry.craft->assemblyCount));
            if (value > best) {
                target = i;
                best = value;
            }
        }
    }
    return best * weight;
}

void ZoneAttackGoal::Act()
{
    Vec3 z;
    float r = 0.0f;
    if (target < 0 || !Zone(z, r)) {
        return;
    }
    const PlayerPod &self = *brain.Self();
    const Vec3 &t = brain.firstGroup[target].craft->position;
    const Vec3 v = t - z;
    const float b = v.Length();
    float s = 3.0f;
    if (b > 0.3f * CannonShell::Range && HasSolar(self)) {
        if (Has(self, MainPod::CannonList)) {
            s = 0.75f * CannonShell::Range;
        } else if (Has(self, MainPod::MissileList) && b > Missile::MinRange) {
            s = 1.1f * Missile::MinRange;
        }
    }
    s = std::min(s, b);
    // Against a target outside, the craft waits half a radius from the centre on the target's side
    // and so stays in the zone. Otherwise it stops s short of the target, on the line from the
    // centre.
    const Vec3 point = b >= r ? z + Unit(v, b) * (0.5f * r) : t - Unit(v, b) * s;
    if ((self.position - point).Length() >= 20.0f) {
        brain.SteerTo(point, Vec3::Zero);
    } else {
        brain.Chase(t, Vec3::Zero);
        // Set after Chase, which writes the brake as well.
        brain.brake = true;
    }
}

float ZoneRamGoal::Score()
{
    target = -1;
    Vec3 z;
    float r = 0.0f;
    if (!Zone(z, r)) {
        return 0.0f;
    }
    for (int i = 0; i < brain.firstGroupCount && target < 0; i++) {
        if ((brain.firstGroup[i].craft->position - z).Length() <= r) {
            target = i;
        }
    }
    // Only for a craft at or outside the edge while another is inside; the first one found inside
    // is the target.
    return target >= 0 && (brain.Self()->position - z).Length() >= r ? weight : 0.0f;
}

void ZoneRamGoal::Act()
{
    if (target >= 0) {
        brain.SteerTo(brain.firstGroup[target].craft->position, Vec3::Zero);
    }
}

// ---- the brain kinds ----

IndigoBrain::IndigoBrain()
{
    // On equal scores the goal added first wins, so the order here matters as well as the weights.
    AddGoal(std::make_unique<AttackCraftGoal>(*this));
    AddGoal(std::make_unique<InterceptGoal>(*this));
    AddGoal(std::make_unique<FetchPrisonerGoal>(*this, true));
    AddGoal(std::make_unique<EvadeMissileGoal>(*this));
    AddGoal(std::make_unique<CollectPodGoal>(*this, 0.7f));
    AddGoal(std::make_unique<WanderGoal>(*this));
    AddGoal(std::make_unique<GuardCastleGoal>(*this));
}

void IndigoBrain::Reset()
{
    // The base must go first: it fills in the general counts, which the Indigo ones then replace.
    Brain::Reset();
    ApplyIndigoWanted();
}

ArcadeBrain::ArcadeBrain()
{
    AddGoal(std::make_unique<AttackCastleGoal>(*this));
    AddGoal(std::make_unique<EvadeMissileGoal>(*this));
    AddGoal(std::make_unique<CollectPodGoal>(*this, 0.7f));
    AddGoal(std::make_unique<FetchPrisonerGoal>(*this, false));
    AddGoal(std::make_unique<DeliverPrisonerGoal>(*this));
}

DeathmatchBrain::DeathmatchBrain()
{
    AddGoal(std::make_unique<AttackCraftGoal>(*this));
    AddGoal(std::make_unique<WanderGoal>(*this));
    AddGoal(std::make_unique<RetreatGoal>(*this));
    AddGoal(std::make_unique<EvadeMissileGoal>(*this));
    AddGoal(std::make_unique<CollectPodGoal>(*this, 0.7f));
}

KingBrain::KingBrain()
{
    AddGoal(std::make_unique<AttackCraftGoal>(*this));
    // A craft of the first group inside the zone brings HoldZoneGoal to 0, so 0.52 is enough for
    // ramming to outrank holding.
    AddGoal(std::make_unique<ZoneRamGoal>(*this, 0.52f));
    AddGoal(std::make_unique<ZoneAttackGoal>(*this, 0.8f));
    AddGoal(std::make_unique<HoldZoneGoal>(*this, 0.7f));
    AddGoal(std::make_unique<RetreatGoal>(*this));
    AddGoal(std::make_unique<EvadeMissileGoal>(*this));
    AddGoal(std::make_unique<CollectPodGoal>(*this, 0.7f));
}

std::unique_ptr<Brain> NewBrain(int kind)
{
    switch (kind) {
    case IndigoBrainKind:
        return std::make_unique<IndigoBrain>();
    case ArcadeBrainKind:
        return std::make_unique<ArcadeBrain>();
    case DeathmatchBrainKind:
        return std::make_unique<DeathmatchBrain>();
    case KingBrainKind:
        return std::make_unique<KingBrain>();
    default:
        // Kinds outside 1 to 4 give null, which the caller has to check.
        return nullptr;
    }
}
