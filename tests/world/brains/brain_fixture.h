// A small match for the computer opponents: crafts, castles and free pods the
// test places on the shell, offered to the brains through a fake match.
#pragma once

#include "tests/world/brains/brain_match.h"
#include "tests/world/pods/pod_fixture.h"
#include "world/brains/brain_goals.h"
#include "world/crafts/player_pod.h"
#include "world/pods/utility_pods.h"

#include <deque>
#include <memory>

class BrainWorld : public PodWorld {
protected:
    void SetUp() override
    {
        PodWorld::SetUp();
        CreatePoolOnCodeModels();
        AI::SetSkillLevel(2);
        CurrentMatch = &match;
        self = Craft(0.0f, 0.0f);
    }
    void TearDown() override
    {
        CurrentMatch = nullptr;
        AI::SetSkillLevel(0);
        crafts.clear();
        pods.clear();
        PodWorld::TearDown();
    }

    // The point on the shell at that offset from the top of the planet: x to
    // the right of the own craft's start, z ahead of it.
    static Vec3 OnShell(float x, float z)
    {
        Vec3 p { x, 1100.0f, z };
        return p.SetLength(1100.0f);
    }
    static void PlaceAt(Pod &pod, const Vec3 &point)
    {
        Vec3 up = point;
        Quaternion q;
        q.FromDirection(up.Normalise());
        pod.SetPlace(q, point.Length());
        pod.RefreshTransform();
    }
    // A flying craft at (x, z) on the shell, turned by the heading about its
    // up axis, in the match's participant table.
    TestCraft *Craft(float x, float z, float heading = 0.0f, bool enemy = false)
    {
        auto c = std::make_unique<TestCraft>();
        c->Setup();
        c->Reset();
        c->state = PlayerPod::StateFlying;
        c->indigo = enemy ? 1 : 0;
        c->orientation = Quaternion::FromAxisAngle(heading, Vec3::UnitY);
        PlaceAt(*c, OnShell(x, z));
        match.crafts.push_back(c.get());
        crafts.push_back(std::move(c));
        return crafts.back().get();
    }
    // A free pod of the kind at the point, in the match's pod table.
    Pod *FreePod(PodKind kind, const Vec3 &at)
    {
        auto p = std::make_unique<CargoPod>();
        p->Setup();
        p->Reset();
        p->kind = kind;
        p->health = 1.0f;
        PlaceAt(*p, at);
        match.pods.push_back(p.get());
        pods.push_back(std::move(p));
        return pods.back().get();
    }
    // A castle body standing in for the match's castle, with no shield.
    CastleSense &Castle(const Vec3 &at)
    {
        Pod *body = FreePod(CastleKind, at);
        match.pods.pop_back();
        castleParts.push_back(body);
        CastleSense sense;
        sense.castle = body;
        sense.assembly = &castleParts.back();
        sense.assemblyCount = 1;
        sense.centre = at;
        sense.radius = 10.0f;
        sense.bodyRadius = 8.0f;
        match.castles.push_back(sense);
        return match.castles.back();
    }
    // Puts the craft that far ahead of the own craft, facing the same way.
    void Ahead(PlayerPod &c, float distance)
    {
        const Vec3 forward { self->worldMatrix.m[8], self->worldMatrix.m[9],
            self->worldMatrix.m[10] };
        c.place = self->place;
        c.orientation = self->orientation;
        c.worldMatrix = self->worldMatrix;
        c.position = self->position + forward * distance;
        c.worldMatrix.m[12] = c.position.x;
        c.worldMatrix.m[13] = c.position.y;
        c.worldMatrix.m[14] = c.position.z;
    }
    static void Arm(PlayerPod &c, int solar, int cannon, int cluster = 0, int missile = 0)
    {
        c.solarCount = static_cast<std::int8_t>(solar);
        c.lists[MainPod::CannonList].count = static_cast<std::int8_t>(cannon);
        c.lists[MainPod::ClusterList].count = static_cast<std::int8_t>(cluster);
        c.lists[MainPod::MissileList].count = static_cast<std::int8_t>(missile);
    }
    template <class B> std::unique_ptr<B> MakeBrain()
    {
        auto b = std::make_unique<B>();
        b->Bind(nullptr, self);
        b->Reset();
        return b;
    }

    BrainMatch match;
    std::deque<std::unique_ptr<TestCraft>> crafts;
    std::deque<std::unique_ptr<Pod>> pods;
    std::deque<Pod *> castleParts;
    TestCraft *self = nullptr;
};
