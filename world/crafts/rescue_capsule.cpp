// Rescue capsules: waiting, taking a prisoner, folding and sinking; pickup
// items: collected by the nearest craft in reach.
#include "world/crafts/rescue_capsule.h"

#include "core/app.h"
#include "display/particles.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/crafts/landing_gear.h"
#include "world/crafts/player_pod.h"
#include "world/match_link.h"
#include "world/physics/transform.h"
#include "world/pods/prisoner.h"

#include <algorithm>

namespace {
// Runs a capsule through a chain of states, from waiting to loading to sinking to gone, and runs
// pickup items that lie in wait for a craft. Activate starts the chain and Update counts the timer
// down; when Update finds a carrier in reach it calls TakePrisoner, which moves the state on
// early. The capsule's position is derived from placement and height, so code that changes either
// has to end in Place. Render reads the same fields and changes none of them.
constexpr float Pi = 3.1415927f;

// Turns the Y axis by the quaternion, so a placement holds only a direction and r gives the
// distance from the planet's centre.
Vec3 OnShell(const Quaternion &q, float r)
{
    Vec3 up = Vec3::UnitY * r;
    up.Rotate(q);
    return up;
}
} // namespace

// ---- rescue capsules ----

void RescueCapsule::Reset()
{
    state = Free;
    prisoner = nullptr;
    timer = 0.0f;
    height = Floor;
    sinkSpeed = 0.0f;
    spin = 0.0f;
    legAngle = LegsOut;
    Place();
}

void RescueCapsule::Activate(const Quaternion &q)
{
    // Sink speed, spin and leg angle are not set here: a capsule that has sunk once needs Reset
    // first, or it starts with its old values.
    state = Waiting;
    timer = WaitTime;
    height = StandHeight;
    placement = q;
    prisoner = nullptr;
    Place();
    pickupPoint = OnShell(placement, PickupHeight);
}

void RescueCapsule::Place()
{
    position = OnShell(placement, height);
}

void RescueCapsule::TakePrisoner(Pod *craft)
{
    // The kind test has to come before the cast below, and the state test allows one prisoner at
    // most per wait.
    if (!craft || craft->kind != MainPodKind || state != Waiting) {
        return;
    }
    PlayerPod *carrier = static_cast<PlayerPod *>(craft);
    if (carrier->prisonerCount <= 0) {
        return;
    }
    // The pointer is kept first, since slot 0 need not hold this prisoner once the release has
    // begun.
    Pod *p = carrier->prisoners[0];
    prisoner = p;
    state = Loading;
    timer = LoadTime;
    if (carrier->IsViewed() && TheAssets && TheAssets->capsuleDoors && TheSoundSystem) {
        TheSoundSystem->PlaySample(TheAssets->capsuleDoors);
    }
    p->Undock(false);
    // The prisoner's own release tells the match, which updates the craft;
    // without a match the craft's list is put right here.
    carrier->RemovePrisoner(p);
    // The capsule is not a pod of the world: it goes by no handle here.
    carrier->ReportPrisonerToCapsule(p, nullptr);
    if (p->kind == PrisonerKind) {
        static_cast<Prisoner *>(p)->OnRescued(nullptr);
    }
    p->SetPlace(placement, height);
    p->RefreshTransform();
}

void RescueCapsule::Update()
{
    const float dt = FrameTime;
    switch (state) {
    case Waiting: {
        timer -= dt;
        if (timer >= 0.0f) {
            if (!CurrentMatch) {
                break;
            }
            Pod *crafts[16];
            const int n = std::clamp(CurrentMatch->LocalFlyingCrafts(crafts, 16), 0, 16);
            for (int i = 0; i < n; i++) {
                Pod *c = crafts[i];
                if (c && c->kind == MainPodKind && static_cast<PlayerPod *>(c)->prisonerCount > 0
                    && c->position.Distance(pickupPoint) < Reach) {
                    // The first carrier in the list wins, not the nearest one.
                    TakePrisoner(c);
                    break;
                }
            }
        } else {
            // Nobody came: it leaves empty.
            state = Loading;
            timer = LoadTime;
        }
        break;
    }
    case Loading:
        timer -= dt;
        // The timer doubles as the fold: 2 s gives 2 * pi / 8 = pi / 4, equal to LegsOut, and 1 s
        // gives pi / 8. The max keeps the last step from going negative.
        legAngle = std::max(timer, 0.0f) * Pi / 8.0f;
        if (timer < 0.0f) {
            state = Sinking;
            legAngle = 0.0f;
            if (prisoner && prisoner->kind == PrisonerKind) {
                static_cast<Prisoner *>(prisoner)->Remove();
            }
        }
        break;
    case Sinking:
        if (height >= Floor) {
            // The speed reaches its cap after 7 / 2.5 = 2.8 s, so from rest the 54 units between
            // 1094 and 1040 take about 9 s.
            height -= sinkSpeed * dt;
            sinkSpeed = std::min(sinkSpeed + SinkGain * dt, MaxSinkSpeed);
            spin += SpinGain * dt;
        } else {
            state = Gone;
        }
        break;
    case Free:
    case Gone:
        break;
    }
    Place();
}

void RescueCapsule::Render()
{
    if (state == Free || state == Gone) {
        return;
    }
    // The capsule is a launch stage without a craft.
    LandingGear stage(nullptr);
    stage.state = LandingGear::Attached;
    stage.place = placement;
    stage.height = height;
    stage.spin = spin;
    stage.legAngle = legAngle;
    stage.Render();
}

// ---- pickup items ----

void PickupItem::Init(int k)
{
    kind = k;
    active = false;
}

void PickupItem::Place(const Vec3 &at, ParticleEffect *marking)
{
    // Release must run while effect still names the one that started the old marker; after the
    // assignment below it would stop the marker on the wrong effect.
    Release();
    position = at;
    effect = marking;
    marker = effect ? effect->Start(at, Vec3::Zero) : nullptr;
    active = true;
}

void PickupItem::Release()
{
    if (marker && effect) {
        effect->Stop(marker);
    }
    marker = nullptr;
    active = false;
}

void PickupItem::Update()
{
    if (!active || !CurrentMatch) {
        return;
    }
    Pod *crafts[16];
    const int n = std::clamp(CurrentMatch->WeaponTargets(nullptr, true, false, crafts, 16), 0, 16);
    Pod *nearest = nullptr;
    // Squared, to compare without roots: 100 for a reach of 10. The test is strict, so a craft at
    // exactly 10 is out and the first of two equally near ones wins.
    float best = Reach * Reach;
    for (int i = 0; i < n; i++) {
        const Vec3 d = crafts[i]->position - position;
        const float d2 = Dot(d, d);
        if (crafts[i]->kind == MainPodKind && d2 < best) {
            best = d2;
            nearest = crafts[i];
        }
    }
    if (!nearest) {
        return;
    }
    static_cast<PlayerPod *>(nearest)->CollectPickup(kind);
    Release();
}
