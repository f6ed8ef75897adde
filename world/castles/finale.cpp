// The finale: walking with its castles, the bomb that ends it, and the
// explosion sequence.
#include "world/castles/finale.h"

#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/display.h"
#include "display/mesh.h"
#include "sound/sample.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/castles/game_castle.h"
#include "world/crafts/player_pod.h"
#include "world/effects/effect_pool.h"
#include "world/effects/impact_effects.h"
#include "world/match_link.h"
#include "world/physics/growing_sphere.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Runs the walker from its placement to its destruction as a small state machine. While Walking,
// each Update turns the model, sets the castles on its feet and looks for a bomb blast close
// enough to call Explode. Explode launches the debris and lays out the explosion points, after
// which UpdateExplosion turns elapsed time into numbered steps that RunStep carries out until the
// state is Done. The explosion effects are borrowed from TheEffectPool, and Release hands back
// those still held.
constexpr float TwoPi = 6.2831853f;
constexpr float DriftRate = 0.0022727272f; // radians per second per unit of drift
constexpr float DebrisSpin = 0.04f;

// Takes the first three of the four floats in row r, so row 1, used here as the walker's up axis,
// starts at m[4].
Vec3 Row(const Matrix &m, int r)
{
    return { m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2] };
}
} // namespace

Finale::~Finale()
{
    Release();
}

// Fails only when there is no model. A missing foot group leaves that foot at zero, and a missing
// sound or clip is skipped later where it would be used.
bool Finale::Setup(GameData &data)
{
    const CastlePiece *piece = TheAssets ? &TheAssets->castleBody : nullptr;
    model = piece ? piece->model : nullptr;
    body = model ? model->FindGroup("body") : nullptr;
    bodyLod = model ? model->FindGroup("body_lod") : nullptr;
    for (int i = 0; i < MaxCastles; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "foot%02d", i);
        const Group *g = model ? model->FindGroup(name) : nullptr;
        feet[i] = g ? g->pivot : Vec3::Zero;
    }
    // The piece may have more blocks than the debris array holds; the rest are left out.
    debrisCount = piece ? std::min(piece->blockCount, MaxDebris) : 0;
    for (int i = 0; i < debrisCount; i++) {
        debris[i].SetModel(piece->blocks[i]);
        debris[i].shape = piece->blockShapes[i].get();
    }
    explosionSound = data.Get<Sample>(NodeType::Sound, "FinaleExplosion");
    if (explosionSound && TheSoundSystem) {
        TheSoundSystem->LoadSample(explosionSound, false, false);
    } else if (!explosionSound) {
        Log::Printf("%s sample not found\n", "FinaleExplosion");
    }
    hasClip = false;
    if (BinaryBlob *clip = data.GetBinary("ArcadeVictoryMovie_en")) {
        hasClip = victoryClip.Load(clip->Data(), clip->Size());
    }
    transform.SetPlace(Quaternion::Identity, Height);
    BuildMatrix();
    return model != nullptr;
}

// ---- states ----

void Finale::Start()
{
    state = Walking;
    for (GameCastle *&c : castles) {
        c = nullptr;
    }
    int n = 0;
    if (CurrentMatch) {
        Pod *list[16];
        const int count = std::clamp(CurrentMatch->Castles(list, 16), 0, 16);
        for (int i = 0; i < count && n < MaxCastles; i++) {
            // The kind is tested before the cast, since the list holds plain pods and only a
            // castle has this state.
            if (list[i] && list[i]->kind == CastleKind
                && static_cast<GameCastle *>(list[i])->state == GameCastle::Alive) {
                castles[n++] = static_cast<GameCastle *>(list[i]);
            }
        }
    }
    Quaternion q = Quaternion::Identity;
    bool first = true;
    for (GameCastle *c : castles) {
        if (!c) {
            continue;
        }
        if (first) {
            q = c->place;
            first = false;
        } else {
            // Each castle pulls the running result halfway to itself, so with three the last
            // weighs about half and the first two about a quarter each. With no castles the place
            // stays at identity.
            q.Nlerp(c->place, 0.5f);
        }
    }
    angle = 0.0f;
    transform.SetPlace(q, Height);
    BuildMatrix();
}

void Finale::SetCastles(GameCastle *const list[MaxCastles])
{
    for (int i = 0; i < MaxCastles; i++) {
        castles[i] = list[i];
    }
}

void Finale::SetPlacement(const Quaternion &place, float a)
{
    angle = a;
    transform.SetPlace(place, Height);
    BuildMatrix();
}

// Can be called again at no cost, as the slots are emptied on the way. While a slot is still held,
// TheEffectPool must exist, also when the destructor makes the call.
void Finale::Release()
{
    state = Free;
    for (ExplosionEffect *&e : explosions) {
        if (e) {
            TheEffectPool->StopExplosion(e);
        }
        e = nullptr;
    }
    for (Debris &d : debris) {
        d.Stop();
    }
    if (explosionSound && TheSoundSystem) {
        TheSoundSystem->StopSample(explosionSound);
    }
}

void Finale::BuildMatrix()
{
    // The orientation is rebuilt from the angle every time and not turned step by step, so
    // rounding does not build up.
    transform.orientation = Quaternion::FromAxisAngle(angle, Vec3::UnitY);
    transform.UpdateMatrix(matrix);
}

// ---- walking ----

void Finale::Update()
{
    switch (state) {
    case Walking:
        angle = std::fmod(angle + SpinRate * FrameTime, TwoPi);
        // The matrix must be rebuilt before CarryCastles, which reads the feet and the up axis
        // from it; otherwise the castles would trail the walker by a frame.
        BuildMatrix();
        CarryCastles();
        CheckBlasts();
        break;
    case Exploding:
        explosionTime += FrameTime;
        UpdateExplosion();
        break;
    case Done:
        // explosionTime no longer advances and lastStep has reached LastStep, so this only clears
        // the slots of effects that have finished.
        UpdateExplosion();
        break;
    case Free:
        break;
    }
}

// Treats the foot's offset as an arc on the globe and tilts the walker's place by arc over Height:
// a foot 110 units out moves its castle by 0.1 radians. A foot at the centre gives no axis, so
// that castle takes the walker's own place.
void Finale::CarryCastles()
{
    const Vec3 up = Row(matrix, 1);
    for (int i = 0; i < MaxCastles; i++) {
        GameCastle *c = castles[i];
        if (!c) {
            continue;
        }
        Vec3 f;
        matrix.RotateVector(feet[i], f);
        Vec3 axis = Cross(f, up);
        Quaternion q = transform.place;
        if (Dot(axis, axis) > 1e-12f) {
            axis.Normalise();
            q = Multiply(Quaternion::FromAxisAngle(f.Length() / Height, axis), q);
        }
        c->SetPlace(q, c->radius);
        c->RefreshTransform();
        c->ClearMotion(true);
        // Home moves along with the castle, so that GameCastle::KeepHome does not pull it back to
        // where it stood before.
        c->home = c->position;
    }
}

void Finale::CheckBlasts()
{
    if (!ThePhysicsWorld) {
        return;
    }
    const Vec3 at = transform.position;
    ThePhysicsWorld->BeginSpheres();
    while (GrowingSphere *s = ThePhysicsWorld->NextSphere()) {
        // A bomb's sphere counts only once it has grown past 50, and the distance below is taken
        // to its centre, not its edge.
        if (s->CollisionType() != ::CollisionType::Bomb || s->radius <= BlastRadius) {
            continue;
        }
        if (s->Centre().Distance(at) < BlastReach) {
            Explode(s->Owner());
            return;
        }
    }
}

// ---- the end ----

void Finale::Explode(Pod *killer)
{
    if (state == Exploding || state == Done) {
        return;
    }
    state = Exploding;
    explosionTime = 0.0f;
    // Below the first step, so that step 0 runs on the next update.
    lastStep = -1;
    for (int i = 0; i < debrisCount; i++) {
        debris[i].Launch(matrix);
    }
    const int d = debrisCount;
    const Vec3 down = Row(matrix, 1) * -5.0f;
    for (int i = 0; i < MaxExplosions; i++) {
        // Spreads the twelve points evenly along the line through the debris pivots. With 8 pieces
        // the first x is 0.29, between pieces 0 and 1, and the last is 6.71, between 6 and 7. With
        // one piece or none no pair exists and the points fall back to the walker's position.
        const float x = (float(i) + 0.5f) * float(d - 1) / float(MaxExplosions);
        const int k = int(std::floor(x));
        if (k < d - 1) {
            const Vec3 a = debris[k].group ? debris[k].group->pivot : Vec3::Zero;
            const Vec3 b = debris[k + 1].group ? debris[k + 1].group->pivot : Vec3::Zero;
            const float t = x - float(k);
            matrix.TransformPoint(a + (b - a) * t, explosionPoints[i]);
            explosionPoints[i] += down;
        } else {
            explosionPoints[i] = transform.position;
        }
    }
    if (explosionSound && TheSoundSystem) {
        if (explosionSound->buffer) {
            // Step 6 of an earlier run may have left this buffer at 0.7.
            explosionSound->buffer->SetVolume(1.0f);
        }
        TheSoundSystem->PlaySample(explosionSound);
    }
    if (CurrentMatch) {
        CurrentMatch->OnFinaleDestroyed(killer);
    }
}

void Finale::UpdateExplosion()
{
    for (ExplosionEffect *&e : explosions) {
        if (e && !e->IsBusy()) {
            e = nullptr;
        }
    }
    // Step n is due n times 0.73 seconds after the start, which puts LastStep at 14.6 seconds. At
    // 3.0 seconds the product is 4.1, so with lastStep at 2 the loop runs steps 3 and 4.
    const int step = int(std::floor(explosionTime * StepRate));
    // A long frame may pass several steps: each one's event still happens,
    // so the castles die and the sequence ends whatever the frame rate.
    while (lastStep < step && lastStep < LastStep) {
        RunStep(++lastStep);
    }
}

// Pieces the model does not have are ignored, so the step table works for models with fewer
// blocks. A rising piece gets a negative drop speed; the others keep the one they have.
void Finale::Drift(int piece, bool rises)
{
    if (piece >= debrisCount) {
        return;
    }
    Debris &p = debris[piece];
    const float r = Random::Float();
    p.spinRate = (rises ? std::fabs(r) : r + 0.5f) * DriftRate;
    p.tumbleVelocity = Random::UnitVector() * DebrisSpin;
    if (rises) {
        p.dropSpeed = -0.5f;
    }
}

void Finale::ExplodeCastle(int i)
{
    if (castles[i]) {
        // No killer is passed on, and a castle that is already dying ignores the call.
        castles[i]->Explode(nullptr);
    }
}

void Finale::RunStep(int step)
{
    // One explosion goes with each step, whatever its event, if a slot and an effect can be had; a
    // full table only loses the effect. The points are reused in turn, so step 12 is back at point
    // 0.
    ExplosionEffect **slot = std::find(explosions, explosions + MaxExplosions, nullptr);
    if (slot != explosions + MaxExplosions) {
        if (ExplosionEffect *e = TheEffectPool->AllocFinaleExplosion()) {
            e->Trigger(explosionPoints[step % MaxExplosions], Random::UnitVector() * 5.0f);
            *slot = e;
        }
    }
    switch (step) {
    case 0:
        Drift(0, false);
        break;
    case 1:
        ExplodeCastle(0);
        break;
    case 2:
        Drift(1, true);
        break;
    case 3:
        if (debrisCount > 2) {
            debris[2].dropSpeed = 1.25f;
            debris[2].tumbleVelocity = Vec3 { DebrisSpin, 0.0f, 0.0f };
        }
        ExplodeCastle(1);
        break;
    case 4:
        Drift(3, true);
        break;
    case 5:
        ExplodeCastle(2);
        break;
    case 6:
        if (explosionSound && explosionSound->buffer) {
            explosionSound->buffer->SetVolume(0.7f);
        }
        if (hasClip && CurrentMatch) {
            Pod *human = CurrentMatch->NthHumanPlayer(0);
            // The clip can only be given to a PlayerPod, so the kind is checked before the cast.
            if (human && human->kind == MainPodKind) {
                static_cast<PlayerPod *>(human)->SetHudClip(&victoryClip);
            }
        }
        Drift(4, false);
        break;
    case 7:
        Drift(5, true);
        break;
    case 8:
        Drift(6, false);
        break;
    case LastStep:
        state = Done;
        break;
    default:
        break;
    }
}

// ---- drawing ----

void Finale::Render()
{
    if (state == Exploding || state == Done) {
        for (int i = 0; i < debrisCount; i++) {
            debris[i].Render();
        }
        return;
    }
    if (state != Walking || !model || !TheDisplay) {
        return;
    }
    const float d = TheDisplay->InViewCone(transform.position, model->radius);
    if (d < 0.0f || d > CurrentDrawRange().draw) {
        return;
    }
    const bool far = d > CurrentDrawRange().lod;
    if (body) {
        // The two groups are switched against each other so that only one level of detail shows.
        // Both flags are set on each draw, because they stay in the model.
        body->hidden = far ? 1 : 0;
    }
    if (bodyLod) {
        bodyLod->hidden = far ? 0 : 1;
    }
    TheDisplay->World.Load(matrix);
    TheDisplay->DrawModel(*model);
}
