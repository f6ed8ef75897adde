// The physics world: its lists, the contact grid and the five passes of a step.
#include "world/physics/physics_world.h"

#include "core/app.h"
#include "core/log.h"
#include "world/physics/sphere_set.h"
#include "world/physics/transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Moves and collides the objects linked into a world. A step updates the colliders and files them
// by centre in a grid over x and z, tests neighbouring cells for contacts, then advances rays and
// growing spheres and tests them against the same cells. The narrow tests leave their result in
// one shared contact record, which the passes copy before the contact callbacks, as these may
// start another test. Lists are walked through member positions that removal moves on, so objects
// may leave in the middle of a pass. Until SetGrid has accepted a grid, a step updates objects but
// finds no contacts.
PhysicsWorld *ThePhysicsWorld = nullptr;

namespace {
inline Vec3 CentreOf(const Collider &c)
{
    Vec3 centre;
    c.GetMatrix().GetTranslation(centre);
    return centre;
}

// The box test that comes before every distance test.
inline bool OutOfReach(const Vec3 &d, float reach)
{
    // For a reach of 5, (6, 0, 0) fails the box test at once, while (4, 4, 0) passes it and is
    // refused by its squared length, 32 against 25.
    return std::fabs(d.x) > reach || std::fabs(d.y) > reach || std::fabs(d.z) > reach
        || Dot(d, d) > reach * reach;
}

} // namespace

// Removes an object from a singly linked list, keeping the tail right. False when it is not
// in the list.
template <typename T> bool PhysicsWorld::Unlink(T *&head, T *&tail, T *object)
{
    T *previous = nullptr;
    for (T *o = head; o; previous = o, o = o->next) {
        if (o == object) {
            (previous ? previous->next : head) = o->next;
            if (tail == o) {
                tail = previous;
            }
            return true;
        }
    }
    return false;
}

template <typename T> void PhysicsWorld::Link(T *&head, T *&tail, T *object, bool atTail)
{
    object->next = nullptr;
    if (!head) {
        head = tail = object;
    } else if (atTail) {
        tail->next = object;
        tail = object;
    } else {
        // An object put at the head during a pass over the same list waits for the next step. One
        // put at the tail is still reached, unless the pass was already at the last object and had
        // saved a null next.
        object->next = head;
        head = object;
    }
}

// Steps a saved position past an object about to leave. It reads the object's next, so it has to
// run before the removal clears that link.
template <typename T> void PhysicsWorld::MoveOn(T *&position, T *removed)
{
    if (position == removed) {
        position = removed->next;
    }
}

CollisionListener::~CollisionListener() = default;
void CollisionListener::OnRayInSphere(RaySegment *, GrowingSphere *, const Vec3 &, float) { }
void CollisionListener::OnColliderInSphere(Collider *, GrowingSphere *, const Vec3 &, float) { }
void CollisionListener::OnRayHit(Collider *, RaySegment *, const Vec3 &, float) { }
void CollisionListener::OnContact(Collider *, Collider *, const Vec3 &, float) { }

PhysicsWorld::PhysicsWorld()
{
    ThePhysicsWorld = this;
}

PhysicsWorld::~PhysicsWorld()
{
    // A newer world may have taken the global over, and must keep it.
    if (ThePhysicsWorld == this) {
        ThePhysicsWorld = nullptr;
    }
    // The objects are not owned: they are let go without OnDetach and may outlive the world.
    // Clearing their world pointer keeps their destructors from calling a world that is gone.
    while (Collider *c = colliders) {
        colliders = c->next;
        c->next = nullptr;
        c->nextInCell = nullptr;
        c->cell = -1;
        c->world = nullptr;
    }
    while (RaySegment *r = rays) {
        rays = r->next;
        r->next = nullptr;
        r->world = nullptr;
    }
    while (GrowingSphere *s = spheres) {
        spheres = s->next;
        s->next = nullptr;
        s->world = nullptr;
    }
}

void PhysicsWorld::ResetGravity()
{
    gravity = kDefaultGravity;
}

void PhysicsWorld::ResetAirDensity()
{
    airDensity = kDefaultAirDensity;
}

void PhysicsWorld::ResetWaterDensity()
{
    waterDensity = kDefaultWaterDensity;
}

void PhysicsWorld::SetListener(CollisionListener *l)
{
    // The listener is not owned; null turns the reports off.
    listener = l;
}

// ---------------------------------------------------------------------------------------------
// Lists

void PhysicsWorld::AddCollider(Collider *c, bool atTail)
{
    if (c->world) {
        Log::Printf("PhysicsWorld: collider already in a world, not added again\n");
        return;
    }
    Link(colliders, collidersTail, c, atTail);
    // It joins a cell when UpdateColliders next reaches it; a collider added after that pass takes
    // no part in this step's contacts.
    c->nextInCell = nullptr;
    c->cell = -1;
    c->world = this;
    c->OnAttach();
}

void PhysicsWorld::AddRay(RaySegment *r, bool atTail)
{
    if (r->world) {
        Log::Printf("PhysicsWorld: ray already in a world, not added again\n");
        return;
    }
    Link(rays, raysTail, r, atTail);
    r->world = this;
    r->OnAttach();
}

void PhysicsWorld::AddSphere(GrowingSphere *s, bool atTail)
{
    if (s->world) {
        Log::Printf("PhysicsWorld: sphere already in a world, not added again\n");
        return;
    }
    Link(spheres, spheresTail, s, atTail);
    s->world = this;
    s->OnAttach();
}

void PhysicsWorld::RemoveCollider(Collider *c)
{
    if (c->world != this) {
        return;
    }
    c->OnDetach();
    // The detach operation may itself have taken the collider out.
    if (c->world != this) {
        return;
    }
    // The positions of the caller's iteration and the update pass, then those of the cell walks,
    // are moved on while next and nextInCell still hold.
    MoveOn(colliderCursor, c);
    MoveOn(passNextCollider, c);
    UnchainCollider(c);
    Unlink(colliders, collidersTail, c);
    c->next = nullptr;
    c->world = nullptr;
}

void PhysicsWorld::RemoveRay(RaySegment *r)
{
    if (r->world != this) {
        return;
    }
    r->OnDetach();
    if (r->world != this) {
        return;
    }
    MoveOn(rayCursor, r);
    MoveOn(passNextRay, r);
    MoveOn(sphereNextRay, r);
    Unlink(rays, raysTail, r);
    r->next = nullptr;
    r->world = nullptr;
}

void PhysicsWorld::RemoveSphere(GrowingSphere *s)
{
    if (s->world != this) {
        return;
    }
    s->OnDetach();
    if (s->world != this) {
        return;
    }
    MoveOn(sphereCursor, s);
    MoveOn(passNextSphere, s);
    Unlink(spheres, spheresTail, s);
    s->next = nullptr;
    s->world = nullptr;
}

// Takes a leaving collider out of its cell chain, so that the chain never holds an object
// that may be destroyed before the step ends.
void PhysicsWorld::UnchainCollider(Collider *c)
{
    // The outer and inner walks of the pair pass and the window walk of rays and spheres may hold
    // c as their next; they take its successor before nextInCell is cleared.
    if (chainNextA == c) {
        chainNextA = c->nextInCell;
    }
    if (chainNextB == c) {
        chainNextB = c->nextInCell;
    }
    if (windowNext == c) {
        windowNext = c->nextInCell;
    }
    if (c->cell >= 0 && cells && c->cell < cellsX * cellsZ) {
        for (Collider **link = &cells[static_cast<std::size_t>(c->cell)]; *link;
             link = &(*link)->nextInCell) {
            if (*link == c) {
                *link = c->nextInCell;
                break;
            }
        }
    }
    c->nextInCell = nullptr;
    c->cell = -1;
}

void PhysicsWorld::BeginColliders()
{
    colliderCursor = colliders;
}

Collider *PhysicsWorld::NextCollider()
{
    Collider *c = colliderCursor;
    if (!c || c->world != this) {
        return nullptr;
    }
    // Moved on before c is returned, so the caller may remove c. There is one cursor, so loops
    // over the colliders cannot be nested.
    colliderCursor = c->next;
    return c;
}

void PhysicsWorld::BeginRays()
{
    rayCursor = rays;
}

RaySegment *PhysicsWorld::NextRay()
{
    RaySegment *r = rayCursor;
    if (!r || r->world != this) {
        return nullptr;
    }
    rayCursor = r->next;
    return r;
}

void PhysicsWorld::BeginSpheres()
{
    sphereCursor = spheres;
}

GrowingSphere *PhysicsWorld::NextSphere()
{
    GrowingSphere *s = sphereCursor;
    if (!s || s->world != this) {
        return nullptr;
    }
    sphereCursor = s->next;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Grid

void PhysicsWorld::SetGrid(const Vec3 &o, const Vec3 &size, float cell)
{
    const bool valid = std::isfinite(cell) && cell > 0.0f && IsFinite(o) && std::isfinite(size.x)
        && std::isfinite(size.z) && size.x >= 0.0f && size.z >= 0.0f;
    // Size 100 with cells of 30 gives 3 + 1 = 4 cells; size 90 also gives 4, so that a point
    // exactly on the far edge still has a cell.
    const float fx = valid ? std::trunc(size.x / cell) + 1.0f : 0.0f;
    const float fz = valid ? std::trunc(size.z / cell) + 1.0f : 0.0f;
    // Compared as floats before any conversion to int; the negated form also refuses a NaN. A
    // refused grid leaves the earlier one in force.
    if (!valid || !(fx * fz <= static_cast<float>(kMaxCells))) {
        Log::Printf(
            "PhysicsWorld: grid of size %g x %g with cells of %g refused\n", size.x, size.z, cell);
        return;
    }
    cellSize = cell;
    inverseCellSize = 1.0f / cell;
    cellsX = static_cast<int>(fx);
    cellsZ = static_cast<int>(fz);
    origin = o;
    cells = std::make_unique<Collider *[]>(static_cast<std::size_t>(cellsX * cellsZ));
    for (Collider *c = colliders; c; c = c->next) {
        c->nextInCell = nullptr;
        c->cell = -1;
    }
}

bool PhysicsWorld::CellOf(const Vec3 &p, int &x, int &z) const
{
    // Range-checked as floats, so that nothing outside the grid (NaN included) is ever
    // converted; trunc toward zero makes (-1, 0) part of cell 0.
    if (!cells) {
        return false;
    }
    // Height plays no part: a cell is a column. With cells of 10, a point 5 before the origin
    // gives -0.5 and lands in cell 0; one 10 before it gives -1 and is outside.
    const float fx = (p.x - origin.x) * inverseCellSize;
    const float fz = (p.z - origin.z) * inverseCellSize;
    if (!(fx > -1.0f && fx < static_cast<float>(cellsX) && fz > -1.0f
            && fz < static_cast<float>(cellsZ))) {
        return false;
    }
    x = static_cast<int>(fx);
    z = static_cast<int>(fz);
    return true;
}

// Unlike CellOf it may answer cells outside the grid, because a ray or sphere centred out there
// can still reach into it; the callers cut their window to the grid. The clamp does not stop a
// NaN, so the point must be finite.
void PhysicsWorld::RawCellOf(const Vec3 &p, int &x, int &z) const
{
    constexpr float kFar = 1 << 24;
    x = static_cast<int>(std::clamp((p.x - origin.x) * inverseCellSize, -kFar, kFar));
    z = static_cast<int>(std::clamp((p.z - origin.z) * inverseCellSize, -kFar, kFar));
}

// How many cells a search window extends to each side: the whole cells in q, plus one because the
// centre may lie anywhere in its cell. A q of 2 gives 3, a window 7 cells wide.
int PhysicsWorld::WindowHalfSpan(float q)
{
    // Wider than any grid, and far from overflowing the cell arithmetic.
    constexpr float kWidest = 1 << 16;
    return 1 + static_cast<int>(std::clamp(q, -kWidest, kWidest));
}

void PhysicsWorld::ClearCells()
{
    if (cells) {
        std::fill_n(cells.get(), static_cast<std::size_t>(cellsX * cellsZ), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// The step

void PhysicsWorld::Step()
{
    // A nested step would empty the grid and overwrite the saved positions of the passes already
    // running.
    if (stepping) {
        Log::Printf("PhysicsWorld: step inside a step refused\n");
        return;
    }
    stepping = true;
    ++stepCount;
    ClearCells();
    // Has to come first: the three passes after it search the cells filled here. A collider that a
    // later callback moves stays in the cell it was filed in until the next step.
    UpdateColliders();
    PairColliders();
    StepRays();
    StepSpheres();
    stepping = false;
}

void PhysicsWorld::UpdateColliders()
{
    for (Collider *c = colliders; c; c = passNextCollider) {
        passNextCollider = c->next;
        // An object that left and came back during this pass has been updated already.
        if (c->stepMark == stepCount) {
            continue;
        }
        c->stepMark = stepCount;
        c->nextInCell = nullptr;
        c->cell = -1;
        c->Update();
        // Update may have taken the collider out. A disabled one is updated but not filed, so
        // enabling it later in the step brings it no contacts before the next step.
        if (c->world != this || c->disabled || !c->GetShape() || !cells) {
            continue;
        }
        const Vec3 centre = CentreOf(*c);
        if (!IsFinite(centre)) {
            if (!c->badCentreLogged) {
                Log::Printf("PhysicsWorld: collider with a centre that is not finite left "
                            "out of the grid\n");
                c->badCentreLogged = true;
            }
            continue;
        }
        c->badCentreLogged = false;
        int x;
        int z;
        // A collider outside the grid gets no cell and so meets nothing in this step.
        if (CellOf(centre, x, z)) {
            // Cells are numbered row by row: with cellsX = 4, x = 1 and z = 2 give 9.
            const int index = z * cellsX + x;
            c->nextInCell = cells[static_cast<std::size_t>(index)];
            c->cell = index;
            cells[static_cast<std::size_t>(index)] = c;
        }
    }
    passNextCollider = nullptr;
}

// Pairs colliders from the same or adjacent cells. Centres with a whole cell between them are not
// compared, so the cell size must be at least the largest sum of two bounding radii if no contact
// is to be missed.
void PhysicsWorld::PairColliders()
{
    if (!cells) {
        return;
    }
    auto chain = [&](int x, int z) { return cells[static_cast<std::size_t>(z * cellsX + x)]; };
    for (int z = 0; z < cellsZ; ++z) {
        for (int x = 0; x < cellsX; ++x) {
            for (Collider *a = chain(x, z); a; a = chainNextA) {
                chainNextA = a->nextInCell;
                if (a->world != this || a->disabled) {
                    continue;
                }
                // The rest of its own cell, then the cells right, lower left, lower and
                // lower right: each pair of neighbouring cells is visited once.
                if (!TestChain(a, a->nextInCell)) {
                    continue;
                }
                if (x + 1 < cellsX && !TestChain(a, chain(x + 1, z))) {
                    continue;
                }
                if (z + 1 < cellsZ) {
                    if (x > 0 && !TestChain(a, chain(x - 1, z + 1))) {
                        continue;
                    }
                    if (!TestChain(a, chain(x, z + 1))) {
                        continue;
                    }
                    if (x + 1 < cellsX && !TestChain(a, chain(x + 1, z + 1))) {
                        continue;
                    }
                }
            }
        }
    }
    chainNextA = nullptr;
}

// False as soon as a has left its world or has been disabled.
bool PhysicsWorld::TestChain(Collider *a, Collider *first)
{
    // A's centre is read again after every call out of the world, which may move it.
    Vec3 centreA = CentreOf(*a);
    for (Collider *b = first; b; b = chainNextB) {
        chainNextB = b->nextInCell;
        if (b->world != this || b->disabled) {
            continue;
        }
        // The bounds first: they reject nearly every pair, and cost less than asking both
        // objects (CanCollide only reads, so the order changes nothing else).
        if (!BoundsMeet(centreA, a->boundingRadius, *b) || !a->CanCollide(b) || !b->CanCollide(a)) {
            continue;
        }
        const bool touching = PairTest(a, b);
        centreA = CentreOf(*a);
        if (!touching) {
            continue;
        }
        const ContactInfo hit = contact;
        if (listener) {
            listener->OnContact(a, b, hit.point, hit.magnitude);
        }
        // The stored normal runs from a to b, so it is turned round for a. Both calls are made
        // even if the listener or the first call took one of the two out of the world, so neither
        // may be destroyed during them.
        a->OnImpact(b, hit.point, -hit.normal, hit.magnitude);
        b->OnImpact(a, hit.point, hit.normal, hit.magnitude);
        if (a->world != this || a->disabled) {
            chainNextB = nullptr;
            return false;
        }
        centreA = CentreOf(*a);
    }
    chainNextB = nullptr;
    return true;
}

// Writes the centres in world space into a reused buffer; the pointer holds until the next call
// with the same vector. Comparing two sets therefore takes two buffers.
const Vec3 *PhysicsWorld::WorldCentres(
    const SphereSet &set, const Matrix &m, std::vector<Vec3> &out)
{
    const std::size_t n = set.count > 0 ? static_cast<std::size_t>(set.count) : 0;
    if (out.size() < n) {
        out.resize(n); // grows only for a set larger than any seen before
    }
    const Vec3 *local = set.Centres();
    for (std::size_t i = 0; i < n; ++i) {
        m.TransformPoint(local[i], out[i]);
    }
    return out.data();
}

// Answers whether two colliders touch without pushing them. A hit fills the point and normal of
// contact but leaves the magnitude of an earlier test.
bool PhysicsWorld::PairContact(const Collider &a, const Collider &b)
{
    return BoundsMeet(a, b) && SpheresMeet(a, b);
}

bool PhysicsWorld::BoundsMeet(const Collider &a, const Collider &b)
{
    return BoundsMeet(CentreOf(a), a.boundingRadius, b);
}

bool PhysicsWorld::BoundsMeet(const Vec3 &centreA, float radiusA, const Collider &b)
{
    return !OutOfReach(CentreOf(b) - centreA, radiusA + b.boundingRadius);
}

// Judges by the nearest pair of centres alone. That suffices because a set has one radius for all
// its spheres, so the nearest pair also overlaps the most. The cost is the product of the two
// counts, hence the bounds test beforehand.
bool PhysicsWorld::SpheresMeet(const Collider &a, const Collider &b)
{
    const SphereSet *sa = a.GetShape();
    const SphereSet *sb = b.GetShape();
    if (!sa || !sb || sa->count <= 0 || sb->count <= 0) {
        return false;
    }
    const Vec3 *wa = WorldCentres(*sa, a.GetMatrix(), centresA);
    const Vec3 *wb = WorldCentres(*sb, b.GetMatrix(), centresB);
    int bestA = 0;
    int bestB = 0;
    float best = FLT_MAX;
    bool found = false;
    for (int i = 0; i < sa->count; ++i) {
        for (int j = 0; j < sb->count; ++j) {
            const Vec3 e = wb[j] - wa[i];
            const float e2 = Dot(e, e);
            if (!found || e2 < best) {
                found = true;
                best = e2;
                bestA = i;
                bestB = j;
            }
        }
    }
    const Vec3 ab = wb[bestB] - wa[bestA];
    const float distance = std::sqrt(best);
    const float rhoA = sa->sphereRadius;
    const float rhoB = sb->sphereRadius;
    // Coincident centres give no direction to push along: no contact.
    if (!(rhoA + rhoB - distance > 0.0f) || !(distance > 0.0f)) {
        return false;
    }
    const Vec3 n = ab * (1.0f / distance);

    const float ma = a.GetMass();
    const float mb = b.GetMass();
    const Vec3 va = a.GetVelocity();
    const Vec3 vb = b.GetVelocity();
    // The velocity both would have if they stuck together: masses 1 and 3 at speeds 8 and 0 along
    // n give (8 + 0) / 4 = 2.
    const Vec3 common = (va * ma + vb * mb) * (1.0f / (ma + mb));
    // In that example 2 - 0 = 2, so the two are closing. Equal velocities give 0 and still count
    // as contact. Two zero masses give a NaN, which the negated test turns away.
    if (!(Dot(common - vb, n) >= 0.0f)) {
        return false; // already moving apart
    }
    // Splits the line between the centres in the ratio of the radii: radii 1 and 3 with centres
    // 3.6 apart put the point 0.9 from a's centre, inside both spheres.
    contact.point = wa[bestA] + ab * (rhoA / (rhoA + rhoB));
    contact.normal = n;
    return true;
}

// The narrow phase and the response, for two colliders whose bounds meet.
bool PhysicsWorld::PairTest(Collider *a, Collider *b)
{
    if (!SpheresMeet(*a, *b)) {
        return false;
    }
    const SphereSet *sa = a->GetShape();
    const SphereSet *sb = b->GetShape();
    // The restitution product scales the change towards the common velocity: 1 brings both bodies
    // to it along n, 2 is a full bounce. FrameRate makes a force out of a change of velocity that
    // is to happen within one step.
    const float k = sa->restitution * sb->restitution * FrameRate;
    const float ma = a->GetMass();
    const float mb = b->GetMass();
    const Vec3 va = a->GetVelocity();
    const Vec3 vb = b->GetVelocity();
    const Vec3 common = (va * ma + vb * mb) * (1.0f / (ma + mb));
    // Kept locally because ApplyImpulse is virtual and may run a test that overwrites contact;
    // both values are written back below.
    const Vec3 n = contact.normal;
    const Vec3 point = contact.point;
    // With masses 1 and 3, speeds 8 and 0 and a product of 1, the speeds change by -6 and +2, so
    // the changes of momentum, -6 and +6, cancel.
    const Vec3 forceA = n * (ma * k * Dot(common - va, n));
    const Vec3 forceB = n * (mb * k * Dot(common - vb, n));
    a->ApplyImpulse(forceA, point);
    b->ApplyImpulse(forceB, point);
    contact.point = point;
    contact.normal = n;
    contact.magnitude = forceB.Length() * FrameTime;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rays

void PhysicsWorld::StepRays()
{
    for (RaySegment *ray = rays; ray; ray = passNextRay) {
        passNextRay = ray->next;
        if (ray->stepMark == stepCount) {
            continue;
        }
        ray->stepMark = stepCount;
        ray->Update();
        if (ray->disabled || ray->world != this || !cells) {
            continue;
        }
        if (!IsFinite(ray->origin) || !IsFinite(ray->direction) || !std::isfinite(ray->length)
            || !std::isfinite(ray->Radius())) {
            if (!ray->badLogged) {
                Log::Printf("PhysicsWorld: ray that is not finite left out of the tests\n");
                ray->badLogged = true;
            }
            continue;
        }
        ray->badLogged = false;

        // The window is centred on the ray's middle, so half the length sets its size: length 100
        // with cells of 20 gives trunc(2.5) + 1 = 3 cells to each side. The direction must have
        // length 1, here and in RayTest.
        const Vec3 middle = ray->origin + ray->direction * (ray->length / 2.0f);
        int mx;
        int mz;
        RawCellOf(middle, mx, mz);
        const int t = WindowHalfSpan(std::trunc(ray->length / (2.0f * cellSize)));
        float nearest = FLT_MAX;
        Collider *best = nullptr;
        ContactInfo hit;
        for (int z = std::max(mz - t, 0); z <= std::min(mz + t, cellsZ - 1); ++z) {
            for (int x = std::max(mx - t, 0); x <= std::min(mx + t, cellsX - 1); ++x) {
                for (Collider *c = cells[static_cast<std::size_t>(z * cellsX + x)]; c;
                     c = windowNext) {
                    windowNext = c->nextInCell;
                    if (c->world != this || c->disabled || !ray->CanHit(c)) {
                        continue;
                    }
                    // A true answer has lowered nearest and written contact, so hit ends up with
                    // the closest contact of the whole window, whatever the order of the cells.
                    if (RayTest(*ray, *c, nearest)) {
                        best = c;
                        hit = contact;
                    }
                }
            }
        }
        windowNext = nullptr;
        if (best) {
            if (listener) {
                listener->OnRayHit(best, ray, hit.point, hit.magnitude);
            }
            best->OnShotHit(ray, hit.point, hit.normal, hit.magnitude);
            ray->OnHitCollider(best, hit.point, hit.normal, hit.magnitude);
        }
    }
    passNextRay = nullptr;
}

// True when c has a sphere nearer along the ray than nearest (a squared distance), which
// then becomes that sphere's.
bool PhysicsWorld::RayTest(const RaySegment &ray, const Collider &c, float &nearest)
{
    const float r = ray.Radius();
    const Vec3 d = CentreOf(c) - ray.origin;
    // Besides the distance, this turns away a collider whose centre is not ahead of the origin,
    // without looking at its single spheres.
    if (OutOfReach(d, r + c.boundingRadius + ray.length) || Dot(d, ray.direction) <= 0.0f) {
        return false;
    }
    const SphereSet *shape = c.GetShape();
    if (!shape) {
        return false;
    }
    // Adding the ray's radius to that of the spheres lets a thick ray be tested as a thin line.
    const float touch = r + shape->sphereRadius;
    const float touch2 = touch * touch;
    const float reach = touch + ray.length;
    const Matrix &m = c.GetMatrix();
    const Vec3 *local = shape->Centres();
    bool nearer = false;
    for (int i = 0; i < shape->count; ++i) {
        Vec3 p;
        m.TransformPoint(local[i], p);
        const Vec3 e = p - ray.origin;
        const float along = Dot(e, ray.direction);
        if (!(along > 0.0f) || Dot(e, e) > reach * reach) {
            continue;
        }
        const Vec3 across = Cross(ray.direction, e);
        const float perp2 = Dot(across, across);
        if (!(perp2 < touch2)) {
            continue;
        }
        // Goes back from the point nearest the sphere's centre to the surface: along 10, touch 5
        // and perp2 9 give 10 - sqrt(25 - 9) = 6 units from the origin.
        const Vec3 entry = ray.origin + ray.direction * (along - std::sqrt(touch2 - perp2));
        const Vec3 fromOrigin = entry - ray.origin;
        const float distance2 = Dot(fromOrigin, fromOrigin);
        if (distance2 < nearest) {
            nearest = distance2;
            contact.point = entry;
            contact.normal = ray.direction;
            nearer = true;
        }
    }
    if (nearer) {
        contact.magnitude = ray.HitStrength();
    }
    return nearer;
}

// ---------------------------------------------------------------------------------------------
// Growing spheres

void PhysicsWorld::StepSpheres()
{
    for (GrowingSphere *s = spheres; s; s = passNextSphere) {
        passNextSphere = s->next;
        if (s->stepMark == stepCount) {
            continue;
        }
        s->stepMark = stepCount;
        s->Update();
        if (s->disabled || s->world != this || !cells) {
            continue;
        }
        const Vec3 centre = s->Centre();
        if (!IsFinite(centre) || !std::isfinite(s->radius)) {
            if (!s->badLogged) {
                Log::Printf("PhysicsWorld: sphere that is not finite left out of the tests\n");
                s->badLogged = true;
            }
            continue;
        }
        s->badLogged = false;
        SphereColliders(s, centre);
        if (s->disabled || s->world != this) {
            continue;
        }
        SphereRays(s, centre);
    }
    passNextSphere = nullptr;
}

// Hits all colliders within reach, where a ray hits just the nearest. A collider that stays in
// reach is hit again in the following steps.
void PhysicsWorld::SphereColliders(GrowingSphere *s, const Vec3 &centre)
{
    int cx;
    int cz;
    RawCellOf(centre, cx, cz);
    const int t = WindowHalfSpan(std::trunc(s->radius * inverseCellSize));
    for (int z = std::max(cz - t, 0); z <= std::min(cz + t, cellsZ - 1); ++z) {
        for (int x = std::max(cx - t, 0); x <= std::min(cx + t, cellsX - 1); ++x) {
            for (Collider *c = cells[static_cast<std::size_t>(z * cellsX + x)]; c; c = windowNext) {
                windowNext = c->nextInCell;
                if (c->world != this || c->disabled || !s->CanHitCollider(c)
                    || !SphereColliderTest(*s, centre, *c)) {
                    continue;
                }
                const ContactInfo hit = contact;
                if (listener) {
                    listener->OnColliderInSphere(c, s, hit.point, hit.magnitude);
                }
                c->OnBlast(s, hit.point, hit.normal, hit.magnitude);
                s->OnHitCollider(c, hit.point, hit.normal, hit.magnitude);
                if (s->disabled || s->world != this) {
                    windowNext = nullptr;
                    return;
                }
            }
        }
    }
    windowNext = nullptr;
}

// Rays are not kept in the grid, so the whole list is walked. StepRays has run before, so they are
// tested where this step's update left them.
void PhysicsWorld::SphereRays(GrowingSphere *s, const Vec3 &centre)
{
    for (RaySegment *ray = rays; ray; ray = sphereNextRay) {
        sphereNextRay = ray->next;
        if (ray->disabled || !s->CanHitRay(ray) || ray->world != this
            || !SphereRayTest(*s, centre, *ray)) {
            continue;
        }
        const ContactInfo hit = contact;
        if (listener) {
            listener->OnRayInSphere(ray, s, hit.point, hit.magnitude);
        }
        ray->OnHitSphere(s, hit.point, hit.normal, hit.magnitude);
        s->OnHitRay(ray, hit.point, hit.normal, hit.magnitude);
        if (s->disabled || s->world != this) {
            break;
        }
    }
    sphereNextRay = nullptr;
}

// A hit pushes the collider away from the sphere's centre.
bool PhysicsWorld::SphereColliderTest(const GrowingSphere &s, const Vec3 &centre, Collider &c)
{
    if (OutOfReach(CentreOf(c) - centre, c.boundingRadius + s.radius)) {
        return false;
    }
    const SphereSet *shape = c.GetShape();
    if (!shape) {
        return false;
    }
    const float rho = shape->sphereRadius;
    // Starts as the touching distance and shrinks to the distance of the nearest sphere found, so
    // one comparison serves both purposes.
    float reach = s.radius + rho;
    const Matrix &m = c.GetMatrix();
    const Vec3 *local = shape->Centres();
    bool found = false;
    for (int i = 0; i < shape->count; ++i) {
        Vec3 p;
        m.TransformPoint(local[i], p);
        const Vec3 e = p - centre;
        const float e2 = Dot(e, e);
        // The lower bound leaves out a centre within about 0.03 units of the blast's own, where
        // there is no clear direction to push in.
        if (e2 > 0.001f && e2 < reach * reach) {
            // The nearest sphere wins.
            reach = std::sqrt(e2);
            contact.normal = e * (1.0f / reach);
            contact.point = p - contact.normal * rho;
            found = true;
        }
    }
    if (!found) {
        return false;
    }
    contact.magnitude = s.strength;
    // Kept because ApplyImpulse may overwrite contact. The push is the strength itself, the same
    // for a collider near the middle as for one at the edge.
    const Vec3 normal = contact.normal;
    const Vec3 point = contact.point;
    c.ApplyImpulse(normal * s.strength, point);
    contact.normal = normal;
    contact.point = point;
    contact.magnitude = s.strength;
    return true;
}

bool PhysicsWorld::SphereRayTest(const GrowingSphere &s, const Vec3 &centre, const RaySegment &ray)
{
    const float rho = s.radius;
    const float length = ray.length;
    const float f = Dot(ray.origin - centre, ray.origin - centre);
    const Vec3 end = ray.origin + ray.direction * length;
    const float g = Dot(end - centre, end - centre);
    const float reach2 = (rho + length) * (rho + length);
    // A segment of length 0 has no line to intersect.
    if (f > reach2 || g > reach2 || !(length > 0.0f)) {
        return false;
    }
    // This is twice the way along the ray to the point nearest the centre. With the centre 10
    // ahead, rho 3 and length 20, f and g are both 100, u is 400 / 20 = 20, disc is 400 - 364 = 36
    // and t is (20 - 6) / 2 = 7.
    const float u = (f + length * length - g) / length;
    const float disc = u * u - 4.0f * (f - rho * rho);
    if (!(disc > 0.0f)) {
        return false;
    }
    // The smaller root is where the ray's line enters the sphere; if it exceeds length, the
    // segment ends before reaching it.
    const float t = (u - std::sqrt(disc)) / 2.0f;
    if (t > length) {
        return false;
    }
    contact.point = ray.origin + ray.direction * t;
    contact.normal = contact.point - centre;
    contact.normal.Normalise();
    contact.magnitude = s.strength;
    return true;
}
