// Shared set-up of the castle, saucer, finale and capsule tests: the
// generated archive's registry and world pool on the null display, a physics
// world, and a small match that hands out pods from the pool, lists its
// castles and target crafts, and records the game mode's events.
#pragma once

#include "core/gamedata.h"
#include "tests/world/castles/prisoner_holders.h"
#include "tests/world/pods/pod_fixture.h"
#include "world/castles/castle_shield.h"
#include "world/castles/game_castle.h"
#include "world/layouts/level_layout.h"
#include "world/pods/main_pod.h"
#include "world/pods/prisoner.h"

#include <algorithm>
#include <memory>
#include <vector>

// A shot fired by an owner.
class ShotBy : public RaySegment {
public:
    Pod *Owner() const override { return owner; }
    Pod *owner = nullptr;
};

// A blast at the origin.
class BlastAt : public GrowingSphere {
public:
    Vec3 Centre() const override { return Vec3::Zero; }
};

// Puts a body's centre at the point without moving it on the shell.
inline void PutAt(Pod &pod, const Vec3 &at)
{
    pod.position = at;
    pod.worldMatrix.m[12] = at.x;
    pod.worldMatrix.m[13] = at.y;
    pod.worldMatrix.m[14] = at.z;
}

class CastleMatch : public RecordingMatch {
public:
    Pod *AddPod(int kind) override
    {
        Pod *p = TheWorldPool.AllocPod(kind);
        if (p) {
            added.push_back(p);
        }
        return p;
    }
    int WeaponTargets(const Pod *root, bool humans, bool, Pod **out, int capacity) override
    {
        int n = 0;
        for (Pod *c : crafts) {
            if (humans && c != root && n < capacity) {
                out[n++] = c;
            }
        }
        return n;
    }
    int LocalFlyingCrafts(Pod **out, int capacity) override
    {
        int n = 0;
        for (Pod *c : crafts) {
            if (n < capacity) {
                out[n++] = c;
            }
        }
        return n;
    }
    int Castles(Pod **out, int capacity) override
    {
        int n = 0;
        for (Pod *c : castles) {
            if (n < capacity) {
                out[n++] = c;
            }
        }
        return n;
    }
    bool CastleHasShield(Pod *castle) override
    {
        return castle && castle->kind == CastleKind && static_cast<Castle *>(castle)->HasShield();
    }
    bool AcceptPrisoner(Pod *holder, Prisoner *prisoner) override
    {
        return BoardPrisoner(holder, prisoner);
    }
    void RemovePrisoner(Pod *holder, Prisoner *prisoner) override
    {
        UnboardPrisoner(holder, prisoner);
    }
    bool IsViewed(const Pod *pod) override { return pod && pod == viewed; }
    void OnCastleDestroyed(Pod *castle, Pod *killer) override
    {
        castlesDestroyed.push_back({ castle, killer });
    }
    void OnSaucerDestroyed(Pod *saucer, Pod *killer) override
    {
        saucersDestroyed.push_back({ saucer, killer });
    }
    void OnFinaleDestroyed(Pod *killer) override { finaleKillers.push_back(killer); }
    void OnPrisonerRescued(Prisoner *prisoner, Pod *capsule) override
    {
        rescued.push_back({ prisoner, capsule });
    }

    struct Event {
        Pod *object, *killer;
    };
    std::vector<Pod *> added, crafts, castles;
    std::vector<Event> castlesDestroyed, saucersDestroyed;
    std::vector<Pod *> finaleKillers;
    struct Rescue {
        Prisoner *prisoner;
        Pod *capsule;
    };
    std::vector<Rescue> rescued;
    Pod *viewed = nullptr;
};

class CastleWorld : public PodWorld {
protected:
    void SetUp() override
    {
        PodWorld::SetUp();
        Random::Seed(11);
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        ASSERT_TRUE(assets.Load(data));
        ASSERT_GT(assets.castlePodCount, 0);
        ASSERT_TRUE(TheWorldPool.Create(data));
        CurrentMatch = &match;
    }
    void TearDown() override
    {
        for (auto &c : owned) {
            c->ResetInactive();
            physics.RemoveCollider(c.get());
        }
        CurrentMatch = nullptr;
        TheWorldPool.Destroy();
        owned.clear();
        PodWorld::TearDown();
    }

    // A local castle in the world at the top of the planet, set up and reset.
    LocalCastle *NewCastle()
    {
        owned.push_back(std::make_unique<LocalCastle>());
        LocalCastle *c = owned.back().get();
        EXPECT_TRUE(c->Setup());
        c->Reset();
        physics.AddCollider(c);
        match.castles.push_back(c);
        return c;
    }

    // The archive's castle record of that name.
    CastleLayout Record(const char *name)
    {
        CastleLayout layout;
        BinaryBlob *blob = data.GetBinary(name);
        EXPECT_NE(blob, nullptr) << name;
        if (blob) {
            EXPECT_TRUE(layout.Read(blob->Data(), blob->Size()));
        }
        return layout;
    }

    // Steps the world and the castles' match updates for that long.
    void Run(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += FrameTime) {
            physics.Step();
            for (auto &c : owned) {
                c->MatchUpdate();
            }
        }
    }

    CastleMatch match;
    std::vector<std::unique_ptr<LocalCastle>> owned;
};
