// The player pool: crafts and engine sounds taken and given back.
#include "world/pools/player_pool.h"

#include "core/log.h"
#include "world/assets/asset_registry.h"
#include "world/physics/physics_world.h"

// Builds fixed rows of match objects once and then lends them out: a take finds the first free
// entry, resets it and hands out its pointer, and the matching return makes it free again. Crafts,
// castles and saucers carry no used flag; being in a physics world is what marks them taken.
// Finales, capsules and engine sounds are judged by their own state instead. The rows own the
// objects, so a pointer taken from here is good only until Destroy, which Create also runs first.
PlayerPool ThePlayerPool;

namespace {

struct EngineSoundRecord {
    EffectAsset asset;
    const char *outOf;
};
// By EngineSoundKind.
const EngineSoundRecord EngineSoundRecords[EngineSoundKindCount] = {
    { EffectEngineIon, "Out of EngineIon sounds\n" },
    { EffectEngineExt, "Out of EngineExt sounds\n" },
    { EffectEngineControl, "Out of EngineControl sounds\n" },
};

// The order matters: brain and name are in place before Reset runs, and the craft joins the world
// last, already reset. AddCollider is also what makes the craft taken, since the search looks for
// a null World().
template <typename T> T *TakeCraft(PoolRow<T> &row, const char *name, int brainKind)
{
    if (!ThePhysicsWorld) {
        return nullptr;
    }
    T *craft = row.First([](const T &c) { return c.World() == nullptr; });
    if (!craft) {
        return nullptr;
    }
    craft->AttachBrain(brainKind);
    craft->SetName(name);
    craft->Reset();
    ThePhysicsWorld->AddCollider(craft);
    return craft;
}

// Differs from TakeCraft in attaching no brain and in passing over objects without a model, so a
// row without models gives null even when nothing is in use.
template <typename T> T *TakeFree(PoolRow<T> &row, const char *name)
{
    if (!ThePhysicsWorld) {
        return nullptr;
    }
    T *object = row.First([](const T &o) { return o.World() == nullptr && o.model != nullptr; });
    if (!object) {
        return nullptr;
    }
    object->SetName(name);
    object->Reset();
    ThePhysicsWorld->AddCollider(object);
    return object;
}

// Every craft of the array out of play, with no pod of another pool left
// docked to it.
template <typename T> void ReturnAll(PlayerPool &pool, PoolRow<T> &row)
{
    for (T &craft : row) {
        pool.ReturnPlayer(&craft);
    }
}

} // namespace

PlayerPool::PlayerPool()
{
    // The first pool built becomes the sound source; a further pool leaves it alone, and the
    // destructor clears the pointer only if it is its own.
    if (!EngineSounds) {
        EngineSounds = this;
    }
}

PlayerPool::~PlayerPool()
{
    // Destroy comes before the pointer is cleared, because crafts leaving their world still give
    // their engine sounds back.
    Destroy();
    if (EngineSounds == this) {
        EngineSounds = nullptr;
    }
}

bool PlayerPool::Create(GameData &data)
{
    Destroy();
    humans.Make(HumanCount);
    for (PlayerCraft &craft : humans) {
        craft.Setup();
    }
    robots.Make(RobotCount);
    for (RobotCraft &craft : robots) {
        craft.Setup();
    }
    // Remote crafts come here.
    castles.Make(LocalCastleCount);
    for (LocalCastle &castle : castles) {
        castle.Setup();
        castle.ResetInactive();
    }
    finales.Make(FinaleCount);
    for (Finale &finale : finales) {
        finale.Setup(data);
    }
    saucers.Make(LocalSaucerCount);
    for (LocalSaucer &saucer : saucers) {
        saucer.Setup();
        saucer.ResetInactive();
    }
    const EngineSoundKind order[] = { EngineExt, EngineIon, EngineControl };
    for (EngineSoundKind kind : order) {
        // Without the asset registry or this sample the row stays at count 0, which TakeEngine
        // reads as a sound that does not exist.
        Sample *sound
            = TheAssets ? TheAssets->effectSounds[EngineSoundRecords[kind].asset] : nullptr;
        if (sound) {
            PoolRow<EngineSoundEmitter> &row = EngineRow(kind);
            row.Make(EngineSoundCount);
            for (EngineSoundEmitter &e : row) {
                e.Bind(sound, true);
            }
        }
    }
    capsules.Make(CapsuleCount);
    for (int i = 0; i < capsules.count; i++) {
        capsules.items[std::size_t(i)].index = i;
        capsules.items[std::size_t(i)].Reset();
    }
    pickups.Make(PickupCount);
    for (PickupItem &item : pickups) {
        item.Init(PickupItem::Repair);
    }
    return true;
}

void PlayerPool::Destroy()
{
    // A craft leaving its world gives its engine sounds back, so no craft
    // points at an emitter once the emitters go; reset inactive, it lets go
    // of the pods docked to it, which outlive it in the world pool.
    ReturnAll(*this, robots);
    ReturnAll(*this, humans);
    for (LocalSaucer &saucer : saucers) {
        Return(&saucer);
    }
    for (LocalCastle &castle : castles) {
        Return(&castle);
    }
    for (PickupItem &item : pickups) {
        item.Release();
    }
    pickups.Free();
    capsules.Free();
    for (PoolRow<EngineSoundEmitter> *row : { &engineControl, &engineIon, &engineExt }) {
        for (EngineSoundEmitter &e : *row) {
            e.Stop();
            e.owner = nullptr;
        }
        row->Free();
    }
    saucers.Free();
    finales.Free();
    castles.Free();
    robots.Free();
    humans.Free();
}

PlayerCraft *PlayerPool::TakeHuman(const char *name)
{
    return TakeCraft(humans, name, 0);
}

RobotCraft *PlayerPool::TakeRobot(const char *name, int brainKind)
{
    return TakeCraft(robots, name, brainKind);
}

void PlayerPool::ReturnPlayer(PlayerPod *craft)
{
    if (!craft) {
        return;
    }
    // The craft's own World() is used, not ThePhysicsWorld, so a craft already out of play passes
    // through to the reset. ReturnAll relies on that, as it hands over crafts that were never
    // taken.
    if (craft->World()) {
        craft->World()->RemoveCollider(craft);
    }
    craft->DetachBrain();
    craft->ResetInactive();
}

LocalCastle *PlayerPool::TakeCastle(const char *name)
{
    return TakeFree(castles, name);
}

LocalSaucer *PlayerPool::TakeSaucer(const char *name)
{
    return TakeFree(saucers, name);
}

void PlayerPool::Return(Pod *object)
{
    if (!object) {
        return;
    }
    if (object->World()) {
        object->World()->RemoveCollider(object);
    }
    object->ResetInactive();
}

Finale *PlayerPool::TakeFinale()
{
    Finale *f = finales.First([](const Finale &o) { return o.state == Finale::Free; });
    if (f) {
        f->Release();
        f->Start();
    }
    return f;
}

void PlayerPool::ReturnFinale(Finale *finale)
{
    if (finale) {
        finale->Release();
    }
}

RescueCapsule *PlayerPool::TakeCapsule()
{
    RescueCapsule *c = capsules.First([](const RescueCapsule &o) { return !o.InUse(); });
    if (c) {
        c->Reset();
    }
    return c;
}

void PlayerPool::ReturnCapsule(RescueCapsule *capsule)
{
    if (capsule && capsule->InUse()) {
        capsule->Reset();
    }
}

void PlayerPool::ReturnPickup(PickupItem *item)
{
    if (item) {
        item->Release();
    }
}

PoolRow<EngineSoundEmitter> &PlayerPool::EngineRow(EngineSoundKind kind)
{
    switch (kind) {
    case EngineIon:
        return engineIon;
    case EngineControl:
        return engineControl;
    default:
        // EngineExt has no case of its own and arrives here.
        return engineExt;
    }
}

EngineSoundEmitter *PlayerPool::TakeEngine(EngineSoundKind kind, PlayerPod *craft)
{
    PoolRow<EngineSoundEmitter> &row = EngineRow(kind);
    if (row.count == 0) {
        return nullptr; // the sound does not exist
    }
    // Playing is the only mark of use: with all eight emitters of a row playing, a ninth request
    // logs the shortage and gets null. Volume starts at 0, so the craft is not heard until a level
    // is set.
    EngineSoundEmitter *e = row.First([](const EngineSoundEmitter &s) { return !s.IsPlaying(); });
    if (!e) {
        Log::Printf("%s", EngineSoundRecords[kind].outOf);
        return nullptr;
    }
    e->owner = craft;
    e->Set(0.0f, 1.0f);
    // Looping, so the emitter stays the craft's until the craft stops it.
    if (!e->Play()) {
        // A failed start must not leave an owner on an emitter that the next search can find free.
        e->owner = nullptr;
        return nullptr;
    }
    return e;
}

void PlayerPool::ReturnEngineSound(EngineSoundKind kind, EngineSoundEmitter *emitter)
{
    // The kind is only checked for range; the emitter is reached by its pointer, not looked up in
    // a row. Stopping it is what makes it free for TakeEngine.
    if (!emitter || kind < 0 || kind >= EngineSoundKindCount) {
        return;
    }
    emitter->Stop();
    emitter->owner = nullptr;
}
