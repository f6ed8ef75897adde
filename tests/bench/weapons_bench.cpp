// The per-frame cost of the largest salvo the pools allow: every weapon pod
// of the world pool docked on a craft and every one of their projectiles in
// flight, updated each frame (a projectile that left is fired again), against
// one physics step over the same bodies. Prints the ratio after Google
// Benchmark's own table.
#include "tests/support/bench_reporter.h"
#include "tests/world/pools/pool_bench_env.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

PhysicsWorld *World = nullptr;
std::vector<WeaponPod *> Weapons;
int Projectiles = 0;

// Docks every weapon pod of the pool on cargo pods standing in for crafts,
// five to a craft, the crafts in a ring on the shell.
void ArmEveryCraft()
{
    static const int Kinds[] = { CannonPodKind, TurretPodKind, MissilePodKind, MinePodKind,
        BombPodKind, ClusterPodKind };
    std::vector<WeaponPod *> free;
    for (int kind : Kinds) {
        while (Pod *p = TheWorldPool.AllocPod(kind)) {
            free.push_back(static_cast<WeaponPod *>(p));
        }
    }
    std::vector<CargoPod *> crafts;
    for (WeaponPod *w : free) {
        bool docked = false;
        for (int attempt = 0; attempt < 2 && !docked; attempt++) {
            for (CargoPod *craft : crafts) {
                for (int i = 0; i < craft->dockPointCount && !docked; i++) {
                    docked = w->Dock(craft, i);
                }
                if (docked) {
                    break;
                }
            }
            if (!docked) {
                CargoPod *craft = TheWorldPool.AllocCargoPod();
                if (!craft) {
                    return;
                }
                const float a = 0.15f * float(crafts.size());
                Quaternion q;
                q.FromDirection(
                    Vec3 { 400.0f * std::cos(a), 1100.0f, 400.0f * std::sin(a) }.Normalise());
                craft->SetPlace(q, 1100.0f);
                craft->spin = Vec3::Zero;
                craft->RefreshTransform();
                crafts.push_back(craft);
            }
        }
        if (docked) {
            w->UpdateDocked();
            Weapons.push_back(w);
        }
    }
}

// Fires again every projectile of the pod that is not in flight.
int Refill(WeaponPod *w)
{
    const int count = w->kind == MissilePodKind ? MissilePod::MissileCount
        : w->kind == MinePodKind                ? MinePod::MineCount
        : w->kind == ClusterPodKind             ? ClusterPod::BombletCount
                                                : 1;
    for (int i = 0; i < count; i++) {
        w->FireAt(w->worldMatrix, 0.0f, i);
    }
    return count;
}

void UpdateProjectiles(WeaponPod *w)
{
    if (auto *c = dynamic_cast<CannonPod *>(w)) {
        c->shell.Update();
    } else if (auto *t = dynamic_cast<TurretPod *>(w)) {
        t->shell.Update();
    } else if (auto *m = dynamic_cast<MissilePod *>(w)) {
        for (Missile &x : m->missiles) {
            if (x.InWorld()) {
                x.Update();
            }
        }
    } else if (auto *n = dynamic_cast<MinePod *>(w)) {
        for (Mine &x : n->mines) {
            if (x.InWorld()) {
                x.Update();
            }
        }
    } else if (auto *b = dynamic_cast<BombPod *>(w)) {
        b->bomb.Update();
    } else if (auto *k = dynamic_cast<ClusterPod *>(w)) {
        for (ClusterBomblet &x : k->bomblets) {
            if (x.InWorld()) {
                x.Update();
            }
        }
    }
}

void SalvoUpdate(benchmark::State &state)
{
    for (auto _ : state) {
        for (WeaponPod *w : Weapons) {
            Refill(w);
            UpdateProjectiles(w);
        }
    }
    state.counters["projectiles"] = double(Projectiles);
}

void PhysicsStep(benchmark::State &state)
{
    for (auto _ : state) {
        for (WeaponPod *w : Weapons) {
            Refill(w);
        }
        World->Step();
    }
    state.counters["projectiles"] = double(Projectiles);
}

} // namespace

int main(int argc, char **argv)
{
    PoolBenchEnv env;
    if (!env.Init("weapons_bench")) {
        return 1;
    }
    World = &env.world;
    ArmEveryCraft();
    for (WeaponPod *w : Weapons) {
        Projectiles += Refill(w);
    }

    benchmark::RegisterBenchmark("weapons/salvo_update", SalvoUpdate);
    benchmark::RegisterBenchmark("weapons/physics_step", PhysicsStep);
    bench::RecordingReporter reporter;
    if (!bench::RunAll(argc, argv, reporter)) {
        return 1;
    }

    const double salvo = reporter.Seconds("weapons/salvo_update");
    const double step = reporter.Seconds("weapons/physics_step");
    if (salvo > 0 && step > 0) {
        Log::Printf("\nUpdate of a salvo of %d projectiles from %u pods: %.1f us, one physics "
                    "step with them %.1f us, ratio %.2f\n",
            Projectiles, unsigned(Weapons.size()), salvo * 1e6, step * 1e6, salvo / step);
    }

    return 0;
}
