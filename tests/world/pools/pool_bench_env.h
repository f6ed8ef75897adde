// What the world pool benchmarks and the craftpeer test program stand on: a
// dummy window with the display on the null graphics backend, the sound
// system without a device, a physics world over the shell, and the
// code-built pod model for every pod kind with the pool built from it. Torn
// down in reverse order.
#pragma once

#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "core/maths.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "sound/dsound.h"
#include "sound/sound_records.h"
#include "tests/support/bench_window.h"
#include "tests/support/pod_model.h"
#include "world/assets/asset_registry.h"
#include "world/assets/chunk_set.h"
#include "world/physics/physics_world.h"
#include "world/physics/sphere_set.h"
#include "world/pools/world_pool.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// The orientation that puts a body on the shell at `distance` from the pole,
// towards `angle` around it.
inline Quaternion PlaceAt(float angle, float distance)
{
    Quaternion q;
    q.FromDirection(
        Vec3 { distance * std::cos(angle), 1100.0f, distance * std::sin(angle) }.Normalise());
    return q;
}

class PoolBenchEnv {
public:
    // False (and logged under the name) without a window or a display.
    bool Init(const char *name)
    {
        MathTables::Build();
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        // No arguments: the dummy video driver and the null backend.
        if (!bench.Open(name, name, 0, nullptr) || !bench.StartDisplay(display, name)) {
            return false;
        }
        CreateSoundSystem();
        sound = true;
        FrameTime = 0.02f;
        FrameRate = 50.0f;
        world.SetGrid({ -1110.0f, 0.0f, -1110.0f }, { 2220.0f, 0.0f, 2220.0f }, 75.0f);
        world.airDensity = 0.001f;
        world.gravity = 0.0f;
        TheAssets = &assets;
        model = MakePodModel();
        for (int i = 0; i < PodAssetCount; i++) {
            assets.podModels[i] = model.get();
            assets.podShapes[i] = std::make_unique<SphereSet>();
            assets.podShapes[i]->MakeSingle(2.0f);
            assets.podChunks[i] = std::make_unique<ChunkSet>();
            assets.podChunks[i]->Build(*model, nullptr);
        }
        TheWorldPool.Create(data);
        return true;
    }
    // Takes the pods out of the physics world where they are in it, and drops
    // them.
    void Release(std::vector<std::unique_ptr<Pod>> &pods)
    {
        for (auto &p : pods) {
            if (p->World()) {
                world.RemoveCollider(p.get());
            }
        }
        pods.clear();
    }
    ~PoolBenchEnv()
    {
        TheWorldPool.Destroy();
        assets.Free();
        TheAssets = nullptr;
        if (sound) {
            DestroySoundSystem();
            display.Shutdown();
        }
        platform::window::Destroy(bench.window);
    }

    bench::BenchWindow bench;
    D3DDisplay display;
    bool sound = false;
    PhysicsWorld world;
    AssetRegistry assets;
    std::unique_ptr<Mesh> model;
    GameData data;
};
