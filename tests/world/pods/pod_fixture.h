// Shared set-up of the pod and world pool tests: the null display and a
// recording sound system from the asset fixture, a physics world, and the
// code-built pod model put in the registry's pod table, with the pool built
// from it.
#pragma once

#include "core/app.h"
#include "tests/support/pod_model.h"
#include "tests/world/assets/asset_fixture.h"
#include "tests/world/effects/effect_fixture.h"
#include "world/assets/chunk_set.h"
#include "world/match_link.h"
#include "world/physics/physics_world.h"
#include "world/physics/sphere_set.h"
#include "world/pools/world_pool.h"

#include <memory>
#include <vector>

// A probe that hits with the base strength.
class Ray : public RaySegment { };

// An object that hits with a given collision type, on behalf of an owner.
class Hitter : public Collider {
public:
    explicit Hitter(::CollisionType t)
        : type(t)
    {
    }
    Vec3 GetVelocity() const override { return Vec3::Zero; }
    const SphereSet *GetShape() const override { return nullptr; }
    const Matrix &GetMatrix() const override { return Matrix::IdentityMatrix; }
    float GetMass() const override { return 1.0f; }
    ::CollisionType CollisionType() const override { return type; }
    Pod *GetOwner() const override { return owner; }
    void Update() override { }
    ::CollisionType type;
    Pod *owner = nullptr;
};

// A match that records what pods tell it and offers one target craft.
class RecordingMatch : public MatchLink {
public:
    void QueuePodSync(Pod *) override { syncs++; }
    void QueuePodUndock(Pod *pod) override { undocks.push_back(pod); }
    void QueuePodExplode(Pod *pod, Pod *) override { explodes.push_back(pod); }
    void OnPodDestroyed(Pod *pod, Pod *) override { destroyed.push_back(pod); }
    void OnPrisonerRescued(Prisoner *, Pod *) override { rescues++; }
    Pod *NearestFlyingCraft(const Vec3 &point, float maxDistanceSquared) override
    {
        if (!craft) {
            return nullptr;
        }
        const Vec3 d = craft->position - point;
        return Dot(d, d) < maxDistanceSquared ? craft : nullptr;
    }
    bool AcceptPrisoner(Pod *, Prisoner *) override { return true; }
    void RemovePrisoner(Pod *, Prisoner *) override { }
    bool CastleHasShield(Pod *) override { return false; }

    int syncs = 0, rescues = 0;
    std::vector<Pod *> undocks, explodes, destroyed;
    Pod *craft = nullptr;
};

class PodWorld : public WorldAssets {
protected:
    void SetUp() override
    {
        WorldAssets::SetUp();
        CanonicalDockOffsets::Filled = false;
        physics.SetGrid({ -1110, 0, -1110 }, { 2220, 0, 2220 }, 75.0f);
        physics.airDensity = 0.001f;
        physics.gravity = 0.0f;
    }
    void TearDown() override
    {
        CurrentMatch = nullptr;
        TheWorldPool.Destroy();
        WorldAssets::TearDown();
    }
    // Lets go of the pool's rows (again at TearDown).
    void DestroyPool() { TheWorldPool.Destroy(); }

    // The code-built model (with its shape and chunks) for every pod kind, then the pool.
    void CreatePoolOnCodeModels()
    {
        model = MakePodModel();
        shape = std::make_unique<SphereSet>();
        shape->MakeSingle(2.0f);
        for (int i = 0; i < PodAssetCount; i++) {
            assets.podModels[i] = model.get();
            assets.altPodModels[i] = model.get();
            assets.podShapes[i] = std::make_unique<SphereSet>();
            assets.podShapes[i]->MakeSingle(2.0f);
            assets.podChunks[i] = std::make_unique<ChunkSet>();
            assets.podChunks[i]->Build(*model, nullptr);
        }
        ASSERT_TRUE(TheWorldPool.Create(data));
    }

    // Places a free pod on the shell at radius 1100 above the point (x, z).
    static void Place(Pod &pod, float x, float z)
    {
        Quaternion q;
        q.FromDirection(Vec3 { x, 1100.0f, z }.Normalise());
        pod.SetPlace(q, 1100.0f);
        pod.RefreshTransform();
    }

    PhysicsWorld physics;
    std::unique_ptr<Mesh> model;
    std::unique_ptr<SphereSet> shape;
};
