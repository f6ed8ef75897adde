// The base of every craft in a match: a main pod with a name, the craft state
// (launch, flying, dying, down) and lives, thrust and turn easing, fuel and
// health, hit-direction flashes, the cockpit messages, engine sounds and the
// launch stage; and the weapons, the sharing of the assembly's energy,
// hyperspace jumps, docking and the selection of docked pods (those are in
// player_pod_weapons.cpp). The derived crafts only decide where the controls
// come from.
#pragma once

#include "core/app.h"
#include "world/crafts/engine_sound_emitter.h"
#include "world/crafts/message_list.h"
#include "world/pods/main_pod.h"

#include <cfloat>
#include <cstdint>
#include <memory>

class ExplosionEffect;
class LandingGear;
class MmvClip;
class NetObject;
class Sample;

// The cockpit texts, by their string keys.
enum CockpitMessage : int {
    MsgStartup0,
    MsgStartup1,
    MsgStartup2,
    MsgStartup3,
    MsgStartup4,
    MsgEjectBegin,
    MsgEjectEnd,
    MsgPodConn,
    MsgPodDisconn,
    MsgPrisonerPickup,
    MsgWpnSelCutter,
    MsgWpnSelCannon,
    MsgWpnSelCluster,
    MsgWpnSelMissile,
    MsgWpnSelMine,
    MsgWpnSelBomb,
    MsgDamageMain0,
    MsgDamageMain1,
    MsgDamageShip0,
    MsgDamageShip1,
    CockpitMessageCount
};

// The texts by CockpitMessage; LoadCockpitMessages fetches them from the
// string table (at start-up and on a language change). A missing key, or no
// load yet, shows the key itself.
extern std::string CockpitMessages[CockpitMessageCount];
void LoadCockpitMessages();
const char *CockpitText(CockpitMessage which);

class PlayerPod : public MainPod {
public:
    enum CraftState : int { StateLaunch = 0, StateFlying = 1, StateDying = 2, StateDown = 3 };
    enum Weapon : int {
        WeaponTorch = 0,
        WeaponCannon = 1,
        WeaponCluster = 2,
        WeaponMissile = 3,
        WeaponMine = 4,
        WeaponBomb = 5,
        WeaponCount = 6
    };
    static constexpr int HitSectors = 6;
    static constexpr int NameLength = 20; // 19 characters and the terminator
    static constexpr float FloorRadius = 1040.0f;
    static constexpr float FlightRadius = 1100.0f;
    static constexpr float LaunchRate = 10.0f;   // units per second
    static constexpr float SinkRate = 10.0f;     // units per second
    static constexpr float WreckSinkRate = 0.5f; // units per second
    static constexpr float DyingTime = 2.5f;
    static constexpr float LaunchGrace = 3.0f;
    static constexpr float StartupInterval = 1.05f;
    static constexpr float DamageInterval = 10.0f;
    static constexpr float BurstInterval = 0.5f;
    static constexpr int BurstCount = 4;
    static constexpr float NoseUpAngle = -1.4922565f;
    static constexpr float ProbeAhead = 27.0f;
    static constexpr float DockReach = 25.0f;
    static constexpr float KeepCandidate = 5.0f;
    static constexpr float PrisonerAhead = 10.0f;
    static constexpr float PrisonerReach = 10.0f;
    static constexpr int HyperspaceKeep = 10;
    static constexpr float HyperspaceHealth = 0.1f;

    PlayerPod();
    ~PlayerPod() override;

    // ---- the Pod and MainPod slots ----
    bool Setup() override;
    void Reset() override;
    void ResetInactive() override;
    void OnPartBlast(GrowingSphere *sphere, const Vec3 &point) override;
    void OnPartShot(RaySegment *ray, const Vec3 &point) override;
    void OnPartImpact(Collider *other, const Vec3 &point) override;
    void Render() override;
    bool TurretTargetsHumans() const override;
    bool TurretTargetsRobots() const override;
    void RecomputeStructure() override;
    void OnPodAttached(Pod *pod, Pod *parent, int index) override;
    void OnPodDetached(Pod *pod) override;
    void AddPassenger(Pod *prisoner) override;
    void RemovePassenger(Pod *) override { }
    // The Explode slot.
    void Explode(Pod *killer) override { Kill(killer); }
    void DrawTorch() override { DrawExtras(); }
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }

    // ---- the collision part ----
    void ApplyImpulse(const Vec3 &force, const Vec3 &point) override;
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnShotHit(
        RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void UpdateBody() override;
    void OnAttach() override
    {
        MainPod::OnAttach();
        TakeEngineSounds();
    }
    void OnDetach() override
    {
        ReleaseEngineSounds();
        MainPod::OnDetach();
    }

    // ---- the craft's own slots, in this order ----
    virtual void AttachBrain(int) { }
    virtual void DetachBrain() { }
    // Every frame for every craft in play; skipThink is false on a computer
    // craft's thinking turn.
    virtual void Update(bool skipThink);
    using MainPod::Update; // the collider's update
    // The pod is loose and alive and some free site takes it.
    virtual bool CanAcceptPod(Pod *pod);
    virtual Pod *GetLockTarget() { return nullptr; }
    virtual bool IsLocal() const { return true; }
    virtual bool IsComputerControlled() const { return false; }
    virtual void ReportPrisonerToCapsule(Pod *, Pod *) { }
    virtual MmvClip *GetHudClip() { return nullptr; }
    virtual void SetHudClip(MmvClip *) { }
    // The craft's network object; a craft of this machine has none.
    virtual NetObject *GetNetObject() { return nullptr; }
    virtual bool CanDockAt(const DockSite &site, Pod *pod) { return MainPod::CanDockAt(site, pod); }
    // 0 where this craft's CanDockAt refuses the site.
    virtual float DockScore(const DockSite &site, Pod *pod)
    {
        return CanDockAt(site, pod) ? MainPod::DockScore(site, pod) : 0.0f;
    }
    // The selected weapon fires: the pod that fired (the craft for the torch)
    // and its projectile index. False while the weapon's timer runs or when
    // nothing fired.
    virtual bool FireWeapon(Pod *&pod, int &index);
    virtual float SpeedFactor() const { return 1.0f; }
    // Network reports, which the network fills in.
    virtual void SendKilledBy(Pod *) { }

    // ---- the craft ----
    void SetName(const char *text);
    void Spawn(const Quaternion &position, const Quaternion &orientation, int lives);
    void SetState(int newState);
    void Kill(Pod *killer);
    bool IsIndigo() const { return indigo != 0; }
    void ApplyThrust();
    void UpdateHealthStats();
    void MarkHitSector(const Vec3 &point);
    // This craft collected a pickup item of that kind.
    void CollectPickup(int itemKind);
    void TakeEngineSounds();
    void ReleaseEngineSounds();
    void UpdateEngineSounds();
    void UpdateDeathEffect();
    void DrawExtras();
    // The sum of the fuel pods' fuel.
    float FuelLeft() const;

    // ---- weapons and energy ----
    void SelectWeapon(int w);
    void NextWeapon();
    void PrevWeapon();
    // The pod that would fire next: the craft for the torch, else the pod at
    // the weapon's round-robin index, or null.
    Pod *GetWeaponPod() const;
    bool IsWeaponReady() const;
    void AdvanceWeaponTimers();
    void FireTurrets();
    void AutoSelectWeapon(Pod *pod);
    void DistributeEnergy();
    void Hyperspace();
    // The main pod's kind list that a weapon 1..5 fires; -1 for the torch.
    static int WeaponList(int weapon);

    // ---- docking ----
    void FindDockCandidate();
    void ChooseDockSite();
    void PrevDockSite();
    void NextDockSite();
    bool GetDockSite(Pod *&pod, int &index) const;
    void DockCandidate();

    // ---- pod selection ----
    void EnterPodSelect();
    void NextPod();
    void PrevPod();
    void EjectPod();
    Pod *GetSelectedPod() const;

    // ---- the fields, in record order ----
    MessageList messages;
    int state = StateDown;
    int lives = 1;
    float score = 0.0f;
    std::uint8_t indigo = 0; // the enemy flag
    int podSelectMode = 0;   // 0 docking and targeting, 1 choosing a pod to eject
    BlinkTimer blink;
    float hitFlash[HitSectors] = {};
    float thrustInput = 0.0f, turnInput = 0.0f;
    float easedThrust = 0.0f, easedTurn = 0.0f;
    float mainThrust = 0.0f, engineThrust = 0.0f, turnOutput = 0.0f;
    char name[NameLength] = {};
    int hyperspaceJumps = 0;
    Quaternion startPosition, startOrientation;
    std::unique_ptr<LandingGear> landingGear;
    float launchGrace = 0.0f;
    int selectedWeapon = WeaponTorch;
    std::uint16_t roundRobin[WeaponCount] = {};
    float fireTimer[WeaponCount] = {};
    float fireInterval[WeaponCount] = {};
    std::uint8_t firstPodSeen[PodKindCount] = {};
    float energyLeft = 0.0f;
    float meanSquaredHealth = 1.0f, weakestHealth = 1.0f;
    ExplosionEffect *deathEffect = nullptr; // the effect pool's
    EngineSoundEmitter *engineSounds[EngineSoundKindCount] = {};
    float dyingTimer = 0.0f, burstTimer = 0.0f;
    int burstsDone = 0;
    Pod *dockCandidate = nullptr;
    std::int16_t dockSiteIndex = -1;
    std::int16_t selectedPodIndex = -1;
    Pod *displayList[MaxAssembly] = {};
    float startupTimer = 0.0f;
    int startupIndex = 0;
    float damageTimer = 0.0f;

protected:
    // Row 0, 1 or 2 of the world matrix: the craft's X, Y or Z (nose) axis.
    Vec3 Axis(int row) const
    {
        return { worldMatrix.m[4 * row], worldMatrix.m[4 * row + 1], worldMatrix.m[4 * row + 2] };
    }
    // The message in the viewed craft's type (1) or silently (0).
    void AddMessage(CockpitMessage which, bool info = false);
    void PlayInterfaceSound(Sample *sample) const;
    void ResetWeapons();
    void ResetInputs();
    void ReleaseDeathEffect();
    void UpdateStartupMessages();
    void UpdateDamageMessages();
    void UpdateDying();
    void ThrowChunkBurst();
    void MarkHit(const Vec3 &point, float shake, float duration);
    void SortDisplayList();
    // The pods on the weapon's list; 0 for the torch.
    int WeaponPodCount(int weapon) const;
    void StepDockSite(int direction);
    void StepPod(int direction);
};
