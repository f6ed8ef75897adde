// The per-frame cost of the pods: the update and the draw (on the null
// graphics backend) of every pod of the world pool in flight, against one
// physics step over the same bodies. Prints the ratio after Google
// Benchmark's own table.
#include "tests/support/bench_reporter.h"
#include "tests/world/pools/pool_bench_env.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

PhysicsWorld *World = nullptr;
std::vector<Pod *> Pods;

// Every pod of every row taken from the pool and spread over a patch of the
// shell in front of the camera, drifting and spinning.
void LaunchEveryPod()
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    static const int Kinds[] = { CargoPodKind, CannonPodKind, EnginePodKind, FuelPodKind,
        SolarPanelKind, BombPodKind, MinePodKind, MissilePodKind, TurretPodKind, ClusterPodKind,
        SatelliteKind, PrisonerKind };
    for (int kind : Kinds) {
        while (Pod *p = TheWorldPool.AllocPod(kind)) {
            Quaternion q;
            q.FromDirection(
                Vec3 { unit(random) * 300.0f, 1100.0f, unit(random) * 300.0f }.Normalise());
            p->SetPlace(q, 1100.0f);
            p->velocity = Vec3 { unit(random), unit(random), unit(random) } * (2.0f / 1100.0f);
            p->RefreshTransform();
            Pods.push_back(p);
        }
    }
}

void UpdateAndDraw(benchmark::State &state)
{
    for (auto _ : state) {
        for (Pod *p : Pods) {
            p->UpdateBody();
            p->UpdateDocked();
            p->Render();
        }
    }
    state.counters["pods"] = double(Pods.size());
}

void PhysicsStep(benchmark::State &state)
{
    for (auto _ : state) {
        World->Step();
    }
    state.counters["pods"] = double(Pods.size());
}

} // namespace

int main(int argc, char **argv)
{
    PoolBenchEnv env;
    if (!env.Init("pods_bench")) {
        return 1;
    }
    World = &env.world;
    LaunchEveryPod();
    Matrix view;
    view.FromTranslation({ 0.0f, 1100.0f, -400.0f });
    view.InvertRigid();
    env.display.SetCamera(view);

    benchmark::RegisterBenchmark("pods/update_and_draw", UpdateAndDraw);
    benchmark::RegisterBenchmark("pods/physics_step", PhysicsStep);
    bench::RecordingReporter reporter;
    if (!bench::RunAll(argc, argv, reporter)) {
        return 1;
    }

    const double pods = reporter.Seconds("pods/update_and_draw");
    const double step = reporter.Seconds("pods/physics_step");
    if (pods > 0 && step > 0) {
        Log::Printf("\nUpdate and draw of %u pods: %.1f us, one physics step over them %.1f us, "
                    "ratio %.2f\n",
            unsigned(Pods.size()), pods * 1e6, step * 1e6, pods / step);
    }

    return 0;
}
