// The six armed pod kinds. Each holds its own projectiles and a charge its
// carrier refills through Recharge; a craft fires one through Fire, a remote
// machine's shot is replayed through FireAt, and remote reports of a
// projectile's target or detonation arrive through SetProjectileTarget and
// SyncProjectile. Every index that arrives from outside is range-checked
// against the kind's projectiles. Turret pods aim and fire by themselves
// while docked.
#pragma once

#include "world/pods/pod.h"
#include "world/pods/projectiles.h"

class PositionalSound;

class WeaponPod : public Pod {
public:
    bool Setup() override;
    bool SpinsOnRandomAxis() const override { return true; }
    bool ShowsDockMarker() const override { return false; }
    float Mass() const override { return 0.2f; }
    float Charge() const override { return charge; }
    bool IsFullyCharged() const override { return charge >= 1.0f; }
    Vec3 LaunchOffset() const override { return launchOffset; }
    void OnDocked() override;
    void OnUndocked() override;
    void UpdateBody() override;
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }

    float charge = 0.0f;
    Vec3 launchOffset;
    HeldParticle glow;

protected:
    explicit WeaponPod(PodKind weaponKind, Vec3 defaultOffset = Vec3::Zero);
    // Adds the charge for a frame at the rate, capped at 1.
    void AddCharge(float perSecond);
    // Takes the cost of a shot; never below 0.
    void Spend(float cost);
    // Plays the kind's first free firing sound at the pod.
    void PlayFireSound();
    // The glow's size factor: the emitter's base size times this.
    virtual float GlowScale() const { return charge * 0.5f + 0.01f; }
    virtual bool GlowTurns() const { return true; }
    // True for an index a peer sent that names one of count projectiles; logs
    // and refuses any other.
    bool ValidIndex(int index, int count) const;

    Vec3 defaultOffset_;
    int weaponAsset_ = 0;
    int fireSound_ = 0;
};

class CannonPod : public WeaponPod {
public:
    CannonPod();
    bool Setup() override;
    void Recharge(float power) override { AddCharge(power / (0.75f * 0.25f)); }
    bool CanFire() const override { return charge >= 0.99f && !shell.InWorld(); }
    bool Fire(int &index) override;
    bool FireAt(const Matrix &m, float timeOffset, int index) override;
    void OnDocked() override;

    float aimYaw = 0.0f;
    CannonShell shell;

protected:
    float GlowScale() const override { return charge * charge + 0.01f; }

private:
    Matrix Muzzle(const Matrix &from) const;
};

class TurretPod : public WeaponPod {
public:
    static constexpr float MaxAngle = 1.0471976f; // pi / 3
    static constexpr float SlewRate = 0.5f;       // radians per second

    TurretPod();
    bool Setup() override;
    void Reset() override;
    float BreakOffHealth() const override { return 0.0f; }
    // The pivot is kept in launchOffset; the turret answers the base zero.
    Vec3 LaunchOffset() const override { return Vec3::Zero; }
    void Recharge(float power) override { AddCharge(2.0f * power); }
    bool CanFire() const override { return charge >= 1.0f && locked && !shell.InWorld(); }
    bool Fire(int &index) override;
    bool FireAt(const Matrix &m, float timeOffset, int index) override;
    void GetDockCells(Pod *parent, int parentIndex, int &x1, int &y1, int &x2, int &y2) override;
    void UpdateBody() override;
    // Only the body and the barrel (each by the level of detail), the barrel
    // turned about the pivot by the barrel angle.
    void Render() override;
    void FindTarget();
    void ConsiderTarget(Pod *candidate, float &best);
    bool Aim();

    float barrelAngle = 0.0f;
    float targetAngle = 0.0f;
    Pod *target = nullptr;
    std::uint8_t locked = 0;
    Group *barrel = nullptr, *barrelLod = nullptr;
    TurretShell shell;

protected:
    float GlowScale() const override { return charge * charge + 0.01f; }

private:
    Matrix Muzzle(const Matrix &from, float angle) const;
    // Draws the model with every top group but that one hidden.
    void DrawOnly(Group *group);
};

class MissilePod : public WeaponPod {
public:
    static constexpr int MissileCount = 4;

    MissilePod();
    bool Setup() override;
    void Reset() override;
    void ResetInactive() override;
    void Recharge(float power) override { AddCharge(power / 30.0f); }
    bool CanFire() const override;
    bool Fire(int &index) override;
    bool FireAt(const Matrix &m, float timeOffset, int index) override;
    void SetProjectileTarget(int index, Pod *target) override;
    void SyncProjectile(int index, const Vec3 &position) override;

    Missile missiles[MissileCount];

private:
    bool LaunchFrom(const Matrix &m, int index);
};

// Mine and bomb pods: ordnance laid behind the craft.
class LayerPod : public WeaponPod {
public:
    bool ShowsDockMarker() const override { return true; }
    bool SpinsOnRandomAxis() const override { return false; }
    bool HasLiveOrdnance() const override;
    void Reset() override;
    void ResetInactive() override;
    bool CanFire() const override;
    bool Fire(int &index) override;
    bool FireAt(const Matrix &m, float timeOffset, int index) override;
    void SyncProjectile(int index, const Vec3 &position) override;
    void GetDockCells(Pod *parent, int parentIndex, int &x1, int &y1, int &x2, int &y2) override;

protected:
    LayerPod(PodKind k, Vec3 offset);
    virtual int Count() const = 0;
    virtual Ordnance &At(int i) = 0;
    const Ordnance &At(int i) const { return const_cast<LayerPod *>(this)->At(i); }
    virtual bool Place(int i, const Vec3 &at) = 0;
    void StopAll();
    void BindAll();
};

class MinePod : public LayerPod {
public:
    static constexpr int MineCount = 8;

    MinePod();
    bool Setup() override;
    float Mass() const override { return 1.0f; }
    void Recharge(float power) override { AddCharge(power / 30.0f); }

    Mine mines[MineCount];

protected:
    int Count() const override { return MineCount; }
    Ordnance &At(int i) override { return mines[i]; }
    bool Place(int i, const Vec3 &at) override { return mines[i].Lay(at); }
};

class BombPod : public LayerPod {
public:
    BombPod();
    bool Setup() override;
    float Mass() const override { return 3.0f; }
    void Recharge(float power) override { AddCharge(power / 120.0f); }

    Bomb bomb;

protected:
    int Count() const override { return 1; }
    Ordnance &At(int) override { return bomb; }
    bool Place(int, const Vec3 &at) override { return bomb.Drop(at); }
};

class ClusterPod : public WeaponPod {
public:
    static constexpr int BombletCount = 3;
    static constexpr float ShotCost = 1.0f / 3.0f;

    ClusterPod();
    bool Setup() override;
    void Reset() override;
    float Mass() const override { return 0.4f; }
    void Recharge(float power) override { AddCharge(power / (9.0f * 1.0f)); }
    bool CanFire() const override;
    bool Fire(int &index) override;
    bool FireAt(const Matrix &m, float timeOffset, int index) override;
    void SetProjectileTarget(int index, Pod *target) override;
    void SyncProjectile(int index, const Vec3 &position) override;
    void GetDockCells(Pod *parent, int parentIndex, int &x1, int &y1, int &x2, int &y2) override;

    ClusterBomblet bomblets[BombletCount];

protected:
    bool GlowTurns() const override { return false; }

private:
    static float Spread(int index);
};
