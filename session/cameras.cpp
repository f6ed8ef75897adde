// The match's cameras and their smoothing.
#include "session/cameras.h"

#include <cmath>

// Holds the shared cameras and turns positions and directions into view matrices. The chase camera
// eases its stored position toward goals near the target, so each update builds on the last. The
// orbit camera is placed afresh from yaw, pitch and distance, while the finale camera blends from
// fixed start points by elapsed time and needs SetTarget before Update. All three end in LookView.
MatchCameras TheCameras;

namespace {

// The chase cameras' fixed tuning: how far above the target they look, the
// angle above the target's horizon they sit at (30 degrees), and the least
// distance from the planet's centre they keep.
constexpr float ChaseLookHeight = 2.0f;
constexpr float ChaseElevation = 0.5235988f;
constexpr float ChaseMinRadius = 1090.0f;

constexpr float TwoPi = 6.2831855f;

Vec3 Unit(Vec3 v)
{
    return v.Normalise();
}

// The point at the distance from the centre toward p.
Vec3 Toward(const Vec3 &centre, const Vec3 &p, float distance)
{
    return centre + Unit(p - centre) * distance;
}

Vec3 AtRadius(Vec3 p, float radius)
{
    return p.SetLength(radius);
}

} // namespace

float SmoothingFactor(float dt, float lag)
{
    if (lag <= 0.001f) {
        return 1.0f;
    }
    // Exponential decay makes the result independent of frame rate: two half steps leave the same
    // remainder as one whole step. With dt 0.1 and lag 0.2 the step covers 1 - e^-0.5, about 39%
    // of the way.
    return 1.0f - std::exp(-dt / lag);
}

Matrix LookView(const Vec3 &eye, const Vec3 &xAxis, const Vec3 &zAxis)
{
    const Vec3 yAxis = Cross(zAxis, xAxis);
    Matrix view;
    const Vec3 rows[3] = { xAxis, yAxis, zAxis };
    for (int r = 0; r < 3; r++) {
        view.m[r * 4 + 0] = rows[r].x;
        view.m[r * 4 + 1] = rows[r].y;
        view.m[r * 4 + 2] = rows[r].z;
    }
    view.Transpose3x3();
    view.Translate(-eye.x, -eye.y, -eye.z);
    return view;
}

void ChaseCamera::Follow(const Vec3 &target, float dt, const Vec3 &forward, const Vec3 &up)
{
    const float k1 = SmoothingFactor(dt, swingLag);
    spin += (spinTarget - spin) * k1;
    Vec3 back = forward * -distance;
    back.Rotate(Quaternion::FromAxisAngle(spin, up));
    const Vec3 swingGoal = target + up * height + back;
    position += (swingGoal - position) * k1;

    // The second stage starts from the position the swing stage has just moved, so the order of
    // the two matters.
    const float k2 = SmoothingFactor(dt, distanceLag);
    Vec3 d = position - target;
    d -= up * Dot(d, up);
    // Directly above or below the target the flattened offset has no direction to scale, so it
    // stays near zero and the goal is the point at height above the target.
    if (d.Length() >= 1e-6f) {
        d.SetLength(distance);
    }
    const Vec3 rangeGoal = target + d + up * height;
    position += (rangeGoal - position) * k2;
}

void ChaseCamera::BuildView(const Vec3 &target, const Vec3 &up)
{
    const Vec3 look = target + up * lookHeight;
    const Vec3 z = Unit(look - position);
    const Vec3 x = Unit(Cross(up, z));
    view = LookView(position, x, z);
}

void ChaseCamera::Update(const Vec3 &target, float dt, const Vec3 &forward, const Vec3 &up)
{
    Follow(target, dt, forward, up);
    // Clamping comes before BuildView so the view matches the final position, which is also where
    // the next Follow starts.
    const float r = position.Length();
    if (r > maxRadius) {
        position.SetLength(maxRadius);
    } else if (r < minRadius) {
        position.SetLength(minRadius);
    }
    BuildView(target, up);
}

void OrbitCamera::SetDistance(float d)
{
    distance = d > 0.0f ? d : 0.0f;
}

void OrbitCamera::SetPitch(float a)
{
    pitch = Clamp(a, -3.1315928f, -0.01f);
}

void OrbitCamera::SetYaw(float a)
{
    if (!std::isfinite(a)) {
        return;
    }
    // fmod keeps the sign of its input, so -1 stays -1 and the next step lifts it to about 5.28.
    a = std::fmod(a, TwoPi);
    if (a < 0.0f) {
        a += TwoPi;
    }
    yaw = a;
}

void OrbitCamera::Update(const Vec3 &centre)
{
    Matrix m;
    m.Translate(centre.x, centre.y, centre.z);
    m.RotateY(yaw);
    m.RotateX(pitch);
    m.MoveY(distance);
    m.GetTranslation(position);

    const Vec3 z = Unit(centre - position);
    Vec3 x = Cross(Vec3::UnitY, z);
    // Looking straight along the Y axis makes the cross product vanish, so a fixed X axis stands
    // in.
    if (Dot(x, x) < 1e-12f) {
        x = Vec3::UnitX;
    }
    x.Normalise();
    view = LookView(position, x, z);
}

void GameCamera::SetTarget(const Vec3 &from, const Vec3 &subject, const Vec3 &middle)
{
    if (from.Distance(middle) <= 1000.0f) {
        eyeStart = from;
        lookStart = subject;
    } else {
        // A distant eye starts 1000 from the middle, then is set to radius 1130, already looking
        // at the middle.
        eyeStart = AtRadius(Toward(middle, from, 1000.0f), 1130.0f);
        lookStart = middle;
    }
    eyeGoal = AtRadius(Toward(middle, from, 160.0f), 1160.0f);
    centre = middle;
    elapsed = 0.0f;
    eye = eyeStart;
}

void GameCamera::Update(float dt)
{
    // The axis runs from the origin through the centre, so the goal keeps its radius; at 0.2
    // radians a second a full circle takes about 31 seconds.
    eyeGoal.Rotate(Quaternion::FromAxisAngle(dt * 0.2f, Unit(centre)));
    elapsed += dt;
    // After 2 seconds the eye has covered about 63% of its glide and the look point about 95%.
    eye = eyeStart + (eyeGoal - eyeStart) * (1.0f - std::exp(-0.5f * elapsed));
    const Vec3 look = lookStart + (centre - lookStart) * (1.0f - std::exp(-1.5f * elapsed));
    const Vec3 z = Unit(look - eye);
    const Vec3 x = Unit(Cross(eye, z));
    view = LookView(eye, x, z);
}

void MatchCameras::ApplyChaseDistance()
{
    // A chase distance of 50 gives height 25 and distance about 43.3; launch and down keep the
    // values from Init.
    flight.height = chase.distance * std::sin(ChaseElevation);
    flight.distance = chase.distance * std::cos(ChaseElevation);
}

void MatchCameras::Init()
{
    const float s = chase.distance * std::sin(ChaseElevation);
    const float c = chase.distance * std::cos(ChaseElevation);
    struct Setting {
        ChaseCamera *camera;
        float height, distance, distanceLag, swingLag;
    };
    const Setting settings[] = {
        { &launch, s, c, 1.0f, 2.0f },
        { &down, 1.5f * s, 1.2f * c, 1.0f, 2.0f },
        { &flight, s, c, chase.distanceLag, chase.swingLag },
    };
    for (const Setting &set : settings) {
        set.camera->height = set.height;
        set.camera->distance = set.distance;
        set.camera->lookHeight = ChaseLookHeight;
        set.camera->distanceLag = set.distanceLag;
        set.camera->swingLag = set.swingLag;
        set.camera->minRadius = ChaseMinRadius;
    }
    orbit.SetDistance(1500.0f);
}
