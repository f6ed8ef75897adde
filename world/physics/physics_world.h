// The one world that moves every collision object and finds their contacts: three intrusive
// lists (colliders, rays, growing spheres), a uniform grid over x and z for the contact
// search, the medium densities, and a listener that hears of every contact first.
#pragma once

#include "world/physics/collider.h"
#include "world/physics/growing_sphere.h"
#include "world/physics/ray_segment.h"

#include <cstdint>
#include <memory>
#include <vector>

// Told of every contact before the objects themselves; the base ignores them all. point and
// magnitude are those of the contact; the references live only during the call.
class CollisionListener {
public:
    virtual ~CollisionListener();
    virtual void OnRayInSphere(
        RaySegment *ray, GrowingSphere *sphere, const Vec3 &point, float magnitude);
    virtual void OnColliderInSphere(
        Collider *collider, GrowingSphere *sphere, const Vec3 &point, float magnitude);
    virtual void OnRayHit(Collider *collider, RaySegment *ray, const Vec3 &point, float magnitude);
    virtual void OnContact(Collider *collider, Collider *other, const Vec3 &point, float magnitude);
};

// Main thread only. Callbacks run inside Step and may add or remove objects of any list:
// every pass notes its next object before calling out, and a removal moves that note on, so
// no pass ends early or visits an object twice. An object may even be destroyed inside a
// callback, as long as it is not one of the objects that callback was given.
class PhysicsWorld {
public:
    static constexpr float kDefaultGravity = -9.81f;
    static constexpr float kDefaultAirDensity = 1.293f;
    static constexpr float kDefaultWaterDensity = 999.97f;
    // The most cells a grid may have.
    static constexpr int kMaxCells = 1 << 20;

    float gravity = kDefaultGravity;
    float airDensity = kDefaultAirDensity; // the only density the integration reads
    float waterDensity = kDefaultWaterDensity;

    // Makes this the world ThePhysicsWorld names.
    PhysicsWorld();
    PhysicsWorld(const PhysicsWorld &) = delete;
    PhysicsWorld &operator=(const PhysicsWorld &) = delete;
    // Frees every object from the world without calling its detach operation.
    ~PhysicsWorld();

    void ResetGravity();
    void ResetAirDensity();
    void ResetWaterDensity();

    void SetListener(CollisionListener *listener); // null removes it; not owned
    CollisionListener *Listener() const { return listener; }

    // Links the object at the front (or the end) of its list and calls its attach operation.
    // An object already in a world is refused and logged: linking it twice would loop a list.
    void AddCollider(Collider *collider, bool atTail = false);
    void AddRay(RaySegment *ray, bool atTail = false);
    void AddSphere(GrowingSphere *sphere, bool atTail = false);
    // Calls the detach operation, then unlinks the object. Nothing for an object that is
    // not in this world.
    void RemoveCollider(Collider *collider);
    void RemoveRay(RaySegment *ray);
    void RemoveSphere(GrowingSphere *sphere);

    // The contact grid over x and z: (trunc(size / cellSize) + 1) cells along each axis from
    // the origin. A cell size or size that is not positive and finite, or a grid of more
    // than kMaxCells cells, is refused and logged; the old grid stays.
    void SetGrid(const Vec3 &origin, const Vec3 &size, float cellSize);
    int CellsX() const { return cellsX; }
    int CellsZ() const { return cellsZ; }
    float CellSize() const { return cellSize; }
    // The cell of a point: trunc((p - origin) / cell size) on x and z, toward zero. False
    // when that cell does not exist (or p is not finite).
    bool CellOf(const Vec3 &p, int &x, int &z) const;

    // Iteration for game code; one cursor per list, so iterations of a list must not nest.
    // Next returns null at the end of the list.
    void BeginColliders();
    Collider *NextCollider();
    void BeginRays();
    RaySegment *NextRay();
    void BeginSpheres();
    GrowingSphere *NextSphere();

    // One frame: update and bin the colliders, pair them, then the rays, then the spheres.
    // Reads FrameTime and FrameRate. A step started from inside a callback is refused.
    void Step();

    // The narrow-phase test of two colliders without its response: true when their nearest
    // spheres overlap while the bodies approach; fills Contact() with point and normal (the
    // magnitude is set only by Step). Exposed for comparisons with other searches.
    bool PairContact(const Collider &a, const Collider &b);
    const ContactInfo &Contact() const { return contact; }

private:
    void ClearCells();
    void UpdateColliders();
    void PairColliders();
    bool TestChain(Collider *a, Collider *chain);
    bool PairTest(Collider *a, Collider *b);
    bool BoundsMeet(const Collider &a, const Collider &b);
    bool BoundsMeet(const Vec3 &centreA, float radiusA, const Collider &b);
    bool SpheresMeet(const Collider &a, const Collider &b);
    void StepRays();
    bool RayTest(const RaySegment &ray, const Collider &c, float &nearest);
    void StepSpheres();
    void SphereColliders(GrowingSphere *sphere, const Vec3 &centre);
    void SphereRays(GrowingSphere *sphere, const Vec3 &centre);
    bool SphereColliderTest(const GrowingSphere &sphere, const Vec3 &centre, Collider &c);
    bool SphereRayTest(const GrowingSphere &sphere, const Vec3 &centre, const RaySegment &ray);
    // The cell coordinates of a finite point, clamped far outside the grid so that windows
    // around points beyond the edge still reach the edge cells.
    void RawCellOf(const Vec3 &p, int &x, int &z) const;
    // Half the width of a scan window in cells for a reach of q cells.
    static int WindowHalfSpan(float q);
    void UnchainCollider(Collider *c);
    template <typename T> static void Link(T *&head, T *&tail, T *object, bool atTail);
    template <typename T> static bool Unlink(T *&head, T *&tail, T *object);
    template <typename T> static void MoveOn(T *&position, T *removed);
    const Vec3 *WorldCentres(const SphereSet &set, const Matrix &m, std::vector<Vec3> &out);

    CollisionListener *listener = nullptr;
    Collider *colliders = nullptr;
    Collider *collidersTail = nullptr;
    RaySegment *rays = nullptr;
    RaySegment *raysTail = nullptr;
    GrowingSphere *spheres = nullptr;
    GrowingSphere *spheresTail = nullptr;

    // Iteration positions: the next object each running loop will visit. A removal that
    // takes away the object a position names moves the position on to its successor.
    Collider *colliderCursor = nullptr;
    RaySegment *rayCursor = nullptr;
    GrowingSphere *sphereCursor = nullptr;
    Collider *passNextCollider = nullptr; // list order, update pass
    Collider *chainNextA = nullptr;       // cell chains, pairing: the outer collider
    Collider *chainNextB = nullptr;       // cell chains, pairing: the inner collider
    Collider *windowNext = nullptr;       // cell chains, ray and sphere windows
    RaySegment *passNextRay = nullptr;    // list order, ray pass
    RaySegment *sphereNextRay = nullptr;  // list order, the rays one sphere is tested with
    GrowingSphere *passNextSphere = nullptr;

    float cellSize = 1.0f;
    float inverseCellSize = 1.0f;
    int cellsX = 0;
    int cellsZ = 0;
    Vec3 origin;
    std::unique_ptr<Collider *[]> cells;

    ContactInfo contact;
    std::vector<Vec3> centresA; // the world centres of the sets under test, reused
    std::vector<Vec3> centresB;
    std::uint32_t stepCount = 0;
    bool stepping = false;
};

// The world of the running program (the last one built).
extern PhysicsWorld *ThePhysicsWorld;
