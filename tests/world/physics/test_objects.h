// Stand-ins for the world's clients: bodies, fixed colliders, probes, blasts and a listener
// that write every call they get into one shared event record, plus hooks to act inside
// callbacks.
#pragma once

#include "core/app.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/sphere_set.h"

#include <functional>
#include <memory>
#include <string>

// The calls seen, as "who:what(args)" separated by blanks.
struct EventRecord {
    // Events are kept in call order with no blank in front or behind, so a test can compare the
    // whole text with one expected string.
    std::string text;
    void Add(const std::string &event)
    {
        if (!text.empty()) {
            text += ' ';
        }
        text += event;
    }
};

// Mixed in beside a world class to give a test object a name and a way to report. The record is
// borrowed and must outlive its users; with none set, Note does nothing.
struct Named {
    std::string name;
    EventRecord *record = nullptr;
    virtual ~Named() = default;
    void Note(const std::string &event) const
    {
        if (record) {
            record->Add(name + ":" + event);
        }
    }
};

// Casts sideways from a world type such as Collider to the Named base of the same object, so T
// must be polymorphic. A null pointer and an object without a name both give "?".
template <typename T> std::string NameOf(const T *object)
{
    const auto *named = dynamic_cast<const Named *>(object);
    return named ? named->name : std::string("?");
}

// Sets the frame time for the length of a test.
struct FixedFrame {
    // Member initialisers run before the constructor body, so these two hold the old globals when
    // the body overwrites them.
    float savedTime = FrameTime;
    float savedRate = FrameRate;
    explicit FixedFrame(float dt = 1.0f / 60.0f)
    {
        // Time and rate are set together to stay reciprocal: 1/60 s gives a rate of 60. A dt of
        // zero has no usable rate.
        FrameTime = dt;
        FrameRate = 1.0f / dt;
    }
    // Runs on an early return from a failed ASSERT too, so the next test does not inherit this
    // frame time.
    ~FixedFrame()
    {
        FrameTime = savedTime;
        FrameRate = savedRate;
    }
};

// What a collider does with its contact calls, beyond recording them.
struct ColliderHooks {
    // An empty std::function throws when called, so the callers test a hook before using it.
    std::function<void()> onUpdate;
    std::function<void(Collider *other)> onImpact;
    std::function<void(RaySegment *ray)> onShotHit;
    std::function<void(GrowingSphere *sphere)> onBlast;
    // Unlike the other hooks this one decides something; left unset, the collider accepts the
    // contact.
    std::function<bool(Collider *other)> canCollide;
};

// Records the collider calls of the world for any collider class.
template <typename Base> class RecordingCollider : public Base, public Named {
public:
    ColliderHooks hooks;
    // Shared by impacts, shots and blasts: whichever came last overwrites it.
    ContactInfo lastImpact;
    // Counted by the Update of the derived classes, not in this template.
    int updates = 0;

    // The contact is stored and noted before the hook runs. A hook can therefore read lastImpact,
    // and events it sets off come later in the record than the impact that caused them.
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override
    {
        lastImpact = { point, normal, magnitude };
        Note("impact(" + NameOf(other) + ")");
        if (hooks.onImpact) {
            hooks.onImpact(other);
        }
    }
    void OnShotHit(RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override
    {
        lastImpact = { point, normal, magnitude };
        Note("shot(" + NameOf(ray) + ")");
        if (hooks.onShotHit) {
            hooks.onShotHit(ray);
        }
    }
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override
    {
        lastImpact = { point, normal, magnitude };
        Note("blast(" + NameOf(sphere) + ")");
        if (hooks.onBlast) {
            hooks.onBlast(sphere);
        }
    }
    // Not noted, so the record does not depend on how often the world asks.
    bool CanCollide(Collider *other) const override
    {
        return hooks.canCollide ? hooks.canCollide(other) : true;
    }
    void OnAttach() override { Note("attach"); }
    void OnDetach() override { Note("detach"); }
};

// A body on the shell with its own matrix and a single-sphere shape.
class ShellBody : public RecordingCollider<RigidBody> {
public:
    Matrix matrix;
    SphereSet ownShape;
    // Can be pointed at another set, which this object does not own and which must outlive its use
    // here.
    const SphereSet *shape = &ownShape;
    float mass = 1.0f;

    explicit ShellBody(std::string n = "body", EventRecord *r = nullptr, float sphere = 5.0f)
    {
        name = std::move(n);
        record = r;
        // Shape and bounding radius get the same value, so the coarse bound encloses the sphere
        // exactly.
        ownShape.MakeSingle(sphere);
        boundingRadius = sphere;
        UpdateMatrix(matrix);
    }
    // Places the centre at p (on the shell of radius |p|), motionless.
    void PlaceAt(const Vec3 &p)
    {
        // The direction and the length of p are used separately: (0, 1100, 0) gives the direction
        // (0, 1, 0) and the radius 1100. The zero vector has no direction to place by.
        Vec3 up = p;
        up.Normalise();
        Quaternion q;
        q.FromDirection(up);
        SetPlace(q, p.Length());
        // GetMatrix hands out the stored matrix, so it has to be rebuilt after a change of place.
        UpdateMatrix(matrix);
    }
    const Matrix &GetMatrix() const override { return matrix; }
    const SphereSet *GetShape() const override { return shape; }
    float GetMass() const override { return mass; }
    // The matrix is rebuilt after integrating and before the hook, so the hook sees the body where
    // this frame left it.
    void Update() override
    {
        ++updates;
        Integrate();
        UpdateMatrix(matrix);
        if (hooks.onUpdate) {
            hooks.onUpdate();
        }
    }
};

// A collider that stays where it is put, centred exactly on the given point.
class FixedCollider : public RecordingCollider<Collider> {
public:
    Matrix matrix;
    SphereSet ownShape;
    const SphereSet *shape = &ownShape;
    // Reported to the world but not integrated: the collider can claim a speed while standing
    // still.
    Vec3 velocity;
    float mass = 1.0f;
    Vec3 pushed; // the sum of the forces it was given

    explicit FixedCollider(
        std::string n, const Vec3 &at, EventRecord *r = nullptr, float sphere = 5.0f)
    {
        name = std::move(n);
        record = r;
        ownShape.MakeSingle(sphere);
        boundingRadius = sphere;
        matrix.FromTranslation(at);
    }
    void MoveTo(const Vec3 &at) { matrix.FromTranslation(at); }
    // Forces add up over calls and the point of attack is dropped: two pushes of (1, 0, 0) leave
    // (2, 0, 0).
    void ApplyImpulse(const Vec3 &force, const Vec3 &) override { pushed += force; }
    Vec3 GetVelocity() const override { return velocity; }
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return mass; }
    void Update() override
    {
        ++updates;
        if (hooks.onUpdate) {
            hooks.onUpdate();
        }
    }
};

// A ray whose radius, targets and reactions are set by the test. It notes its hits itself, since
// RecordingCollider covers collider callbacks.
class TestRay : public RaySegment, public Named {
public:
    float radius = 0.0f;
    std::function<bool(Collider *)> canHit;
    std::function<void()> onUpdate;
    std::function<void(Collider *)> onHitCollider;
    ContactInfo lastHit;
    int updates = 0;

    explicit TestRay(std::string n, EventRecord *r = nullptr)
    {
        name = std::move(n);
        record = r;
    }
    float Radius() const override { return radius; }
    // With no canHit set, the ray accepts the collider it is asked about.
    bool CanHit(Collider *c) const override { return canHit ? canHit(c) : true; }
    void Update() override
    {
        ++updates;
        if (onUpdate) {
            onUpdate();
        }
    }
    void OnHitCollider(Collider *c, const Vec3 &point, const Vec3 &normal, float magnitude) override
    {
        lastHit = { point, normal, magnitude };
        Note("hit(" + NameOf(c) + ")");
        if (onHitCollider) {
            onHitCollider(c);
        }
    }
    void OnHitSphere(
        GrowingSphere *s, const Vec3 &point, const Vec3 &normal, float magnitude) override
    {
        lastHit = { point, normal, magnitude };
        // The listener has an event of the same word, told apart by its "L:" prefix and second
        // name.
        Note("insphere(" + NameOf(s) + ")");
    }
    void OnAttach() override { Note("attach"); }
    void OnDetach() override { Note("detach"); }
};

class TestSphere : public GrowingSphere, public Named {
public:
    Vec3 centre;
    std::function<void(Collider *)> onHitCollider;
    std::function<void(RaySegment *)> onHitRay;

    explicit TestSphere(std::string n, const Vec3 &at, EventRecord *r = nullptr)
    {
        name = std::move(n);
        record = r;
        centre = at;
    }
    Vec3 Centre() const override { return centre; }
    // The contact values are dropped here; a test that needs the point or magnitude takes them
    // from a RecordingListener.
    void OnHitCollider(Collider *c, const Vec3 &, const Vec3 &, float) override
    {
        Note("hit(" + NameOf(c) + ")");
        if (onHitCollider) {
            onHitCollider(c);
        }
    }
    void OnHitRay(RaySegment *ray, const Vec3 &, const Vec3 &, float) override
    {
        Note("hitray(" + NameOf(ray) + ")");
        if (onHitRay) {
            onHitRay(ray);
        }
    }
    void OnAttach() override { Note("attach"); }
    void OnDetach() override { Note("detach"); }
};

class RecordingListener : public CollisionListener {
public:
    // Required, unlike the record of Named: Note uses it without a null check.
    EventRecord *record;
    ContactInfo last; // point and magnitude of the last call
    int calls = 0;

    explicit RecordingListener(EventRecord *r)
        : record(r)
    {
    }
    void OnRayInSphere(
        RaySegment *ray, GrowingSphere *sphere, const Vec3 &point, float magnitude) override
    {
        Note("rayinsphere(" + NameOf(ray) + "," + NameOf(sphere) + ")", point, magnitude);
    }
    void OnColliderInSphere(
        Collider *c, GrowingSphere *sphere, const Vec3 &point, float magnitude) override
    {
        Note("insphere(" + NameOf(c) + "," + NameOf(sphere) + ")", point, magnitude);
    }
    void OnRayHit(Collider *c, RaySegment *ray, const Vec3 &point, float magnitude) override
    {
        Note("rayhit(" + NameOf(c) + "," + NameOf(ray) + ")", point, magnitude);
    }
    void OnContact(Collider *c, Collider *other, const Vec3 &point, float magnitude) override
    {
        Note("contact(" + NameOf(c) + "," + NameOf(other) + ")", point, magnitude);
    }

private:
    // The callbacks above end here, which adds the prefix, as in "L:contact(a,b)". No normal is
    // passed, so last.normal keeps its initial value.
    void Note(const std::string &event, const Vec3 &point, float magnitude)
    {
        ++calls;
        last.point = point;
        last.magnitude = magnitude;
        record->Add("L:" + event);
    }
};

// The grid the game uses: 30 x 30 cells of 75 units from (-1110, 0, -1110).
inline void SetGameGrid(PhysicsWorld &world)
{
    // 2220 / 75 = 29.6, which takes 30 cells a side. The zero y extent leaves the grid flat over x
    // and z.
    world.SetGrid({ -1110.0f, 0.0f, -1110.0f }, { 2220.0f, 0.0f, 2220.0f }, 75.0f);
}
