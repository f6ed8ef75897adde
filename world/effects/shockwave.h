// The expanding blast that every detonation and fuel-pod explosion starts: an
// explosion effect with a growing sphere in the physics world. The sphere's
// own hit callbacks do nothing: the objects it reaches take the damage
// (Collider::OnBlast, gated by their own cool-downs) and the world pushes
// them away. As the sphere grows it reaches the nearer objects first.
#pragma once

#include "core/strings.h"
#include "world/effects/impact_effects.h"
#include "world/physics/growing_sphere.h"

class GameData;
class Mesh;

class Shockwave : public GrowingSphere, public ExplosionEffect {
public:
    enum Kind : int { Bomb, Mine, Fuel, Missile, Cluster, Satellite, KindCount };

    // Every shockwave, the latest built first.
    static Shockwave *First() { return list_; }
    Shockwave *Next() const { return next_; }

    // The ring every blast is drawn as: 16 vertices and 8 quads in the
    // "NukeRing" material (with the game data's "NukeRing" bitmap when
    // present), handed to the display so that its colours can be locked.
    // Built once; false without a display.
    static bool BuildNukeRing(GameData *data);
    static void FreeNukeRing();
    // After a device loss: the ring's display list again.
    static void RestoreNukeRing();
    static Mesh *NukeRing();
    // In the world render pass: every blast in a world as its ring, placed on
    // the sphere of its reach round the planet and fading as it grows.
    static void RenderAll();

    Shockwave();
    ~Shockwave() override;

    // The kind's growth, reach, strength and fragment count, its effect,
    // fragments and sound from the registry, and its ring colour from the
    // game data's colour record when there is one.
    void Setup(Kind kind, GameData *data = nullptr);
    // The craft credited with what the blast destroys.
    void SetOwner(Pod *pod) { owner_ = pod; }
    // Starts the sphere again from radius 0 at the point, at the front of the
    // physics world's spheres, and the effect there.
    void Trigger(const Vec3 &position, const Vec3 &velocity) override;
    // Ends the effect, takes the sphere out of its world and forgets the owner.
    void Stop();
    bool IsBusy() const { return IsPlaying() || GrowingSphere::World() != nullptr; }

    Vec3 Centre() const override { return centre_; }
    ::CollisionType CollisionType() const override;
    Pod *Owner() const override { return owner_; }

    Kind kind = Bomb;
    Color ringColor { 1.0f, 1.0f, 1.0f, 1.0f };

private:
    static Shockwave *list_;
    Shockwave *next_ = nullptr;
    Vec3 centre_;
    Pod *owner_ = nullptr;
};
