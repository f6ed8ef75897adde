// The launch stage under a rising craft: it follows the craft, folds its
// legs as the craft clears it, then drops back and sinks below the surface.
#include "world/crafts/landing_gear.h"

#include "core/app.h"
#include "display/display.h"
#include "display/mesh.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/pods/pod.h"

#include <algorithm>
#include <cmath>

// The first two legs lie as far from the axis as the third: the root of 1.15² + 1.992² is 2.3.
const Vec3 LandingGear::LegOffsets[3] = {
    { 1.15f, 1.992f, 3.2f },
    { 1.15f, -1.992f, 3.2f },
    { -2.3f, 0.0f, 3.2f },
};

LandingGear::LandingGear(Pod *craft)
    : owner(craft)
{
}

void LandingGear::Reset()
{
    state = Idle;
    height = FloorRadius;
    fallSpeed = 0.0f;
    spin = 0.0f;
    legAngle = 0.0f;
}

void LandingGear::Attach()
{
    state = Attached;
    place = owner->place;
    height = owner->radius;
    fallSpeed = StartFallSpeed;
    spin = 0.0f;
    legAngle = 0.0f;
}

// The thresholds follow from this scale: folding starts at 1040 + 0.35 * 60 = 1061 and the fall at
// 1040 + 0.75 * 60 = 1085.
float LandingGear::HeightFraction() const
{
    return (owner->radius - FloorRadius) / 60.0f;
}

void LandingGear::Update()
{
    const float dt = FrameTime;
    const float f = HeightFraction();
    switch (state) {
    case Attached:
        place = owner->place;
        height = owner->radius;
        if (f >= FoldStart) {
            if (owner->IsViewed() && TheAssets && TheAssets->capsuleDoors && TheSoundSystem) {
                TheSoundSystem->PlaySample(TheAssets->capsuleDoors);
            }
            state = Folding;
        }
        break;
    case Folding:
        place = owner->place;
        height = owner->radius;
        // The angle reaches pi / 4 at fraction 0.70, so the legs are normally fully folded before
        // the fall starts at 0.75.
        legAngle = std::min((f - FoldStart) * FoldRate, MaxLegAngle);
        if (f >= FallStart) {
            state = Falling;
        }
        break;
    case Falling:
        // The speed starts at -6, so the stage first coasts on upward. With a gain of 2.5 per
        // second it turns after 2.4 s and reaches its cap of 7 after 5.2 s. The place is no longer
        // copied here, so the stage stays behind while the craft flies on.
        height -= fallSpeed * dt;
        fallSpeed = std::min(fallSpeed + FallGain * dt, MaxFallSpeed);
        spin += SpinRate * dt;
        // Once below the surface the stage goes idle and is not drawn again until the next Attach.
        if (height < FloorRadius) {
            Reset();
        }
        break;
    default:
        break;
    }
}

void LandingGear::Render()
{
    if (state == Idle || !TheDisplay || !TheAssets) {
        return;
    }
    const LaunchStage &stage = TheAssets->launchStages[0];
    if (!stage.model) {
        return;
    }
    Matrix m;
    m.FromQuaternion(place);
    m.MoveY(height);
    Vec3 centre;
    m.GetTranslation(centre);
    const float d = TheDisplay->InViewCone(centre, stage.model->radius);
    if (d < 0.0f || d > CurrentDrawRange().draw) {
        return;
    }
    // Distant stages use the coarse groups, but a missing one falls back to the full group, so a
    // part does not vanish for want of it.
    const bool far = d > CurrentDrawRange().lod;
    MatrixStack &w = TheDisplay->World;
    w.Load(m);
    w.PushRotateY(spin);
    if (Group *body = far && stage.bodyLod ? stage.bodyLod : stage.body) {
        TheDisplay->DrawDisplayList(*body);
    }
    for (int i = 0; i < 3; i++) {
        Group *leg = far && stage.capsuleLods[i] ? stage.capsuleLods[i] : stage.capsules[i];
        if (!leg) {
            continue;
        }
        // Each leg folds outward about the line across its foot.
        const Vec3 &at = LegOffsets[i];
        // Swapping x and y and negating one gives a line at right angles to the leg's offset:
        // (-2.3, 0) becomes (0, -1) once normalised.
        Vec3 across { -at.y, at.x, 0.0f };
        across.Normalise();
        w.PushTranslate(at);
        w.PushRotate(Quaternion::FromAxisAngle(legAngle, across));
        TheDisplay->DrawDisplayList(*leg);
        // Undoes this leg's translation and rotation, so the next leg starts again from the spun
        // stage.
        w.Pop(2);
    }
    w.Pop();
}
