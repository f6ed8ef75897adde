// A craft that another machine simulates, shown here: a full craft of the
// match (it renders, collides, carries pods, takes damage and dies), whose
// motion follows the owner's states through its predictor channels and whose
// assembly, shots, boarding prisoners and death follow the owner's object
// messages.
#pragma once

#include "net/network.h"
#include "net/proxy_motion.h"
#include "world/crafts/player_pod.h"

class NetworkPlayer : public PlayerPod, public NetProxy {
public:
    // The most a fire report's shot is moved on for the owner's latency.
    static constexpr float MaxFireLead = 0.04f;

    // ---- the craft's slots ----
    void Reset() override;
    // The base's kill, then the kill report in the owner's name.
    void Explode(Pod *killer) override;
    // PlayerPod::Update, then while flying the received thrust and turn.
    void Update(bool skipThink) override;
    using PlayerPod::Update;
    void Render() override { PlayerPod::Render(); }
    bool IsLocal() const override { return false; }
    // The owner's computer-driven crafts (kinds 1 and 2).
    bool IsComputerControlled() const override;
    // 1 for a human's craft; by the skill level for a computer's.
    float SpeedFactor() const override;
    // The collider's update: UpdateFromPredictors.
    void UpdateBody() override { UpdateFromPredictors(); }
    bool NetHeader(ObjectHeader &header) override;
    void ReportPrisonerToCapsule(Pod *, int) override { }

    // ---- the proxy ----
    const char *GetName() override { return name; }
    void Receive(const void *message, int length, std::uint32_t sender) override
    {
        ReceiveObjectMessage(message, length, sender);
    }
    // Types 1, 20, 21, 22, 23, 24 and 26; every other is ignored.
    void ReceiveObjectMessage(const void *message, int length, std::uint32_t sender) override;

    // One state of the owner (game message 30) at the owner's clock.
    void ApplyState(const NetObjectState &s, float clock);
    // Every frame: the body's own update, then the pull toward the
    // prediction, the launch pitch, the docked pods, exhaust and sounds.
    void UpdateFromPredictors();
    // The owner's present time as this machine estimates it.
    float OwnerNow() const;

    void RecvConfig(const void *message, int length, std::uint32_t sender);
    // Messages 20, 21 and 22 while flying.
    void RecvShot(int type, const void *message, int length, std::uint32_t sender);
    void RecvCouple(const void *message, int length, std::uint32_t sender);
    void RecvPrisonerToCapsule(const void *message, int length, std::uint32_t sender);

    ProxyMotion motion { ProxyMotion::Craft };
};
