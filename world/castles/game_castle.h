// Castles as match participants. A game castle is built from a castle
// record, keeps to its home, recharges and fires its weapon pods, drops its
// shield when the shield collapses and dies in a five-second sequence of
// explosions and falling debris. A local castle, simulated on the machine
// that owns it, picks the nearest craft ahead, turns toward it and fires its
// cannons and missiles at crafts in their line of fire.
#pragma once

#include "world/castles/castle.h"
#include "world/pods/net_objects.h"

class CastleLayout;
class ExplosionEffect;
struct NetObjectState;

class GameCastle : public Castle, public NetReceiver {
public:
    enum State : int { Alive = 0, Dying = 1, Dead = 2 };
    static constexpr int MaxName = 19;
    static constexpr int MaxExplosions = 10;
    static constexpr float DeathTime = 5.0f;

    GameCastle();
    ~GameCastle() override;

    // ---- the match castle's operations ----
    // The match's pass, every frame (the physics world's pass is UpdateBody).
    virtual void MatchUpdate();
    virtual bool IsLocal() const = 0;
    virtual void RenderShield();
    // The next cannon's shot when its interval has passed: true with the pod
    // and its projectile index when the pod fired.
    virtual bool FireNext(Pod *&pod, int &index);
    // The network part of a castle simulated here; null for a proxy.
    virtual PodNetObject *GetNetObject() { return nullptr; }
    // The kill report (object message 24) and the shield going down (25),
    // about this castle.
    virtual void SendKilledBy(Pod *killer);
    virtual void SendShieldDown();
    // The header of a message about this castle: the own system and the
    // registered id of a local castle, the owner's of a proxy; false while
    // the network does not know it.
    virtual bool NetHeader(ObjectHeader &header);

    // ---- network play ----
    // Object message 2 to that system: model, factors, flags, site angles,
    // pods and prisoners.
    void SendConfig(std::uint32_t system);
    // Message 20, only while alive.
    void SendFire(Pod *pod, int index);
    // The packed state of game message 30: motion, shield strength, health.
    void PackState(NetObjectState &out) const;
    // A local castle takes the kill report (24) and the shield going down (25).
    void ReceiveObjectMessage(const void *message, int length, std::uint32_t sender) override;
    // Message 24 from another machine: unless dying or dead, the castle
    // explodes by the object it names, without reporting again.
    void RecvKilledBy(const void *message, int length, std::uint32_t sender);
    void RecvShieldDown(const void *message, int length, std::uint32_t sender);
    AssemblyView Assembly();

    // ---- overrides ----
    void Reset() override;
    void ResetInactive() override;
    void Render() override;
    void RecomputeStructure() override;
    void Explode(Pod *killer) override;
    void UpdateBody() override;

    // Builds the castle from the record: model, sites, pod trees (from the
    // running match), flags, damage factor, shield and prisoners.
    void ApplyLayout(const CastleLayout &layout);
    void SetName(const char *text);
    void DropShield() { ReleaseShield(); }
    void FireTurrets();
    void KeepHome();
    void UpdatePods();
    void RechargeWeapons();
    void UpdateExplosion();
    // Drops the explosion effects that have finished; with all true, every one.
    void ReturnExplosions(bool all);

    State state = Alive;
    char name[MaxName + 1] = {};
    Vec3 home { 0.0f, Height, 0.0f };
    std::uint16_t cannonIndex = 0;
    float cannonTimer = 0.0f;
    float cannonInterval;
    float deathTimer = 0.0f;
    ExplosionEffect *explosions[MaxExplosions] = {};
    Vec3 explosionPoints[MaxDebris - 1];
    int explosionStep = -1;
    float explosionTimer = -1.0f;

private:
    void StopDebris();
    void Explosion(const Vec3 &at, const Vec3 &velocity);
};

class LocalCastle : public GameCastle {
public:
    bool IsLocal() const override { return true; }
    PodNetObject *GetNetObject() override
    {
        netObject.kind = PodNetObject::CastleObject;
        return &netObject;
    }
    // The base, plus the fire report.
    bool FireNext(Pod *&pod, int &index) override;
    void Reset() override;
    void MatchUpdate() override;
    void Explode(Pod *killer) override;
    float TurnRate() const override { return turnInput; }

    void FindTarget();
    void TurnToTarget();
    void FireAtCrafts();

    float turnInput = 0.2f;
    Pod *target = nullptr;
    PodNetObject netObject { this, name };
};
