// Castles and saucers that another machine simulates, shown here: full match
// objects of their kind whose motion follows the owner's states through
// their predictor channels. A castle proxy also takes the owner's config,
// shots, kill and shield reports and recharges and fires its turrets itself;
// a saucer proxy thrusts and attacks as everywhere and takes the kill report.
#pragma once

#include "net/network.h"
#include "net/proxy_motion.h"
#include "world/castles/game_castle.h"
#include "world/castles/saucer.h"

class NetworkCastle : public GameCastle, public NetProxy {
public:
    bool IsLocal() const override { return false; }
    void Reset() override;
    // Not alive: the base; alive: the pods' regeneration and the shield
    // check, recharge and turret fire, without targeting or turning.
    void MatchUpdate() override;
    // The base's explosion, then the kill report in the owner's name.
    void Explode(Pod *killer) override;
    // The collider's update.
    void UpdateBody() override { UpdateFromPredictors(); }
    bool NetHeader(ObjectHeader &header) override;

    const char *GetName() override { return name; }
    void Receive(const void *message, int length, std::uint32_t sender) override
    {
        ReceiveObjectMessage(message, length, sender);
    }
    // Types 2, 20, 21, 22, 24 and 25; every other is ignored.
    void ReceiveObjectMessage(const void *message, int length, std::uint32_t sender) override;
    void RecvConfig(const void *message, int length, std::uint32_t sender);

    // One state of the owner at the owner's clock: the eleven channels,
    // health and shield strength only down.
    void ApplyState(const NetObjectState &s, float clock);
    void UpdateFromPredictors();
    float OwnerNow() const;

    ProxyMotion motion { ProxyMotion::Castle };
};

class NetworkSaucer : public GameSaucer, public NetProxy {
public:
    bool IsLocal() const override { return false; }
    void Reset() override;
    void Explode(Pod *killer) override;
    void UpdateBody() override { UpdateFromPredictors(); }
    bool NetHeader(ObjectHeader &header) override;

    const char *GetName() override { return name; }
    void Receive(const void *message, int length, std::uint32_t sender) override
    {
        ReceiveObjectMessage(message, length, sender);
    }

    // Channels 0-6, health only down, thrust and turn.
    void ApplyState(const NetObjectState &s, float clock);
    // A saucer that is not alive keeps its place.
    void UpdateFromPredictors();
    float OwnerNow() const;

    ProxyMotion motion { ProxyMotion::Saucer };
};

// Pulls a castle's or saucer's body toward its prediction at the owner's
// time now and rebuilds its matrix.
void FollowPrediction(Pod &pod, ProxyMotion &motion, float ownerNow);
