// Every match object that is not a pod of the world pool, in fixed arrays
// built once at start-up: the crafts (local, computer-driven and remote),
// castles and saucers, the arcade finale, the crafts' engine sounds, rescue
// capsules and pickup items. Matches take objects and give them back, never
// allocate them. A craft is in use exactly while its collider is in the
// physics world, so a match only has to return its objects to free them.
#pragma once

#include "world/brains/robot_craft.h"
#include "world/castles/finale.h"
#include "world/castles/game_castle.h"
#include "world/castles/saucer.h"
#include "world/crafts/engine_sound_emitter.h"
#include "world/crafts/player_craft.h"
#include "world/crafts/rescue_capsule.h"
#include "world/pools/world_pool.h"

class GameData;

class PlayerPool : public EngineSoundSource {
public:
    // The arrays' sizes, in the pool's order.
    static constexpr int HumanCount = 2;
    static constexpr int RobotCount = 8;
    static constexpr int NetworkPlayerCount = 8;
    static constexpr int LocalCastleCount = 4;
    static constexpr int NetworkCastleCount = 4;
    static constexpr int FinaleCount = 1;
    static constexpr int LocalSaucerCount = 4;
    static constexpr int NetworkSaucerCount = 4;
    static constexpr int EngineSoundCount = 8; // each of the three engine sounds
    static constexpr int CapsuleCount = 10;
    static constexpr int PickupCount = 3;

    // Installs itself as the crafts' engine sound source.
    PlayerPool();
    ~PlayerPool() override;
    PlayerPool(const PlayerPool &) = delete;
    PlayerPool &operator=(const PlayerPool &) = delete;

    // Destroys any earlier contents, then builds every array in order, each
    // object set up; the engine sound arrays get their looping samples when
    // those sounds exist. True.
    bool Create(GameData &data);
    // Returns every craft (out of its world, its docked pods let go), stops
    // and frees the engine sounds, then frees the crafts in reverse order of
    // creation.
    void Destroy();

    // The first craft of its array that is in no physics world: its brain
    // (robots), name and Reset, then into ThePhysicsWorld. Null when all are
    // in use or there is no physics world.
    PlayerCraft *TakeHuman(const char *name);
    RobotCraft *TakeRobot(const char *name, int brainKind);
    // Out of its world, its brain given back, reset inactive.
    void ReturnPlayer(PlayerPod *craft);

    // The first castle or saucer of its array that is in no physics world:
    // its name, Reset, then into ThePhysicsWorld. Null when all are in use
    // or there is no physics world. A castle without a model (a game data
    // without castle models) is never given.
    LocalCastle *TakeCastle(const char *name);
    LocalSaucer *TakeSaucer(const char *name);
    // A castle or saucer out of its world and reset inactive.
    void Return(Pod *object);
    // The finale when it is free, released and started; null when in use.
    Finale *TakeFinale();
    void ReturnFinale(Finale *finale);
    // The first free capsule, reset; null when all ten are in use.
    RescueCapsule *TakeCapsule();
    void ReturnCapsule(RescueCapsule *capsule);
    void ReturnPickup(PickupItem *item);

    // The first engine sound of its array that is not playing, given to the
    // craft at volume 0 and pitch 1 and started looping; none when the sound
    // does not exist, and none with a log line when all are playing.
    EngineSoundEmitter *TakeEngineExt(PlayerPod *craft) { return TakeEngine(EngineExt, craft); }
    EngineSoundEmitter *TakeEngineIon(PlayerPod *craft) { return TakeEngine(EngineIon, craft); }
    EngineSoundEmitter *TakeEngineControl(PlayerPod *craft)
    {
        return TakeEngine(EngineControl, craft);
    }
    // The crafts' side: the craft sets itself as the owner.
    EngineSoundEmitter *TakeEngineSound(EngineSoundKind kind) override
    {
        return TakeEngine(kind, nullptr);
    }
    void ReturnEngineSound(EngineSoundKind kind, EngineSoundEmitter *emitter) override;

    PoolRow<EngineSoundEmitter> &EngineRow(EngineSoundKind kind);

    // ---- the arrays, in creation order ----
    PoolRow<PlayerCraft> humans;
    PoolRow<RobotCraft> robots;
    // The castles and saucers of this machine (remote ones are the
    // network's, which it holds itself).
    PoolRow<LocalCastle> castles;
    PoolRow<Finale> finales;
    PoolRow<LocalSaucer> saucers;
    PoolRow<EngineSoundEmitter> engineExt;
    PoolRow<EngineSoundEmitter> engineIon;
    PoolRow<EngineSoundEmitter> engineControl;
    PoolRow<RescueCapsule> capsules;
    PoolRow<PickupItem> pickups;

private:
    EngineSoundEmitter *TakeEngine(EngineSoundKind kind, PlayerPod *craft);
};

extern PlayerPool ThePlayerPool;
