// Castles as match participants. A game castle is built from a castle
// record, keeps to its home, recharges and fires its weapon pods, drops its
// shield when the shield collapses and dies in a five-second sequence of
// explosions and falling debris. A local castle, simulated on the machine
// that owns it, picks the nearest craft ahead, turns toward it and fires its
// cannons and missiles at crafts in their line of fire.
#pragma once

#include "world/castles/castle.h"

class CastleLayout;
class ExplosionEffect;

class GameCastle : public Castle {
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
    // Reports for the network; nothing here.
    virtual void SendKilledBy(Pod *) { }
    virtual void SendShieldDown() { }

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
    void Reset() override;
    void MatchUpdate() override;
    void Explode(Pod *killer) override;
    float TurnRate() const override { return turnInput; }

    void FindTarget();
    void TurnToTarget();
    void FireAtCrafts();

    float turnInput = 0.2f;
    Pod *target = nullptr;
};
