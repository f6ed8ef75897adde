// The match's cameras: three smoothed chase cameras that follow the viewed
// craft (launch, flight, dying or down), the orbit camera of the free view
// round the planet, and the camera that swings round the exploding finale.
// Positions are world coordinates with the planet's centre at the origin.
#pragma once

#include "core/maths.h"

// The fraction of the way to its goal a smoothed quantity moves in one step
// of dt seconds: 1 - e^(-dt / lag); a lag of 0.001 s or less jumps.
float SmoothingFactor(float dt, float lag);
// The view of a camera at the eye looking along the unit Z axis with the
// unit X axis across: rows X, Y = Z x X, Z, transposed, then moved by -eye.
Matrix LookView(const Vec3 &eye, const Vec3 &xAxis, const Vec3 &zAxis);

class ChaseCamera {
public:
    // A swing stage that decides the bearing behind the target, a distance
    // stage that decides the range, then the radius clamp and the view.
    virtual void Update(const Vec3 &target, float dt, const Vec3 &forward, const Vec3 &up);
    void SetPosition(const Vec3 &p) { position = p; }
    void Follow(const Vec3 &target, float dt, const Vec3 &forward, const Vec3 &up);
    void BuildView(const Vec3 &target, const Vec3 &up);

    Vec3 position;
    Matrix view;
    float height = 10.0f;
    float distance = 20.0f;
    float lookHeight = 0.0f;
    float distanceLag = 60.0f;
    float swingLag = 60.0f;
    float spin = 0.0f;
    float spinTarget = 0.0f;
    float minRadius = 0.0f;
    float maxRadius = 3.4028235e38f;
};

class OrbitCamera {
public:
    // Placed at the distance from the centre, turned by yaw and pitch, and
    // looking at the centre.
    virtual void Update(const Vec3 &centre);
    // Negative or not a number: 0.
    void SetDistance(float d);
    // Limited to [-pi + 0.01, -0.01], so the view never reaches a pole.
    void SetPitch(float a);
    // Wrapped into [0, 2 pi]; a value that is not finite leaves it as it was.
    void SetYaw(float a);

    Vec3 position;
    Matrix view;
    float distance = 100.0f;
    float yaw = 0.0f;
    float pitch = -1.5707964f;
};

class GameCamera {
public:
    // Aims the glide from the eye (the current camera) toward a point close
    // above the centre (the finale), first looking at the subject.
    void SetTarget(const Vec3 &eye, const Vec3 &subject, const Vec3 &centre);
    // Once per frame while the finale explodes: the goal circles the centre.
    void Update(float dt);

    Vec3 eye;
    Matrix view;
    float elapsed = 0.0f;
    Vec3 eyeStart;
    Vec3 eyeGoal;
    Vec3 lookStart;
    Vec3 centre;
};

// The chase distance the player zooms, and the flight camera's lags, which a
// special view changes for a moment and restores from these.
struct ChaseTuning {
    float distance = 50.0f;
    float swingLag = 0.3f;
    float distanceLag = 0.15f;
};

// The match's view cameras and the chase tuning they share; set up once at
// start-up and kept from match to match, so a zoom outlives its match.
class MatchCameras {
public:
    // The chase cameras' parameters from the chase tuning and the fixed
    // tuning (look height, elevation, least radius), and the free camera's
    // distance.
    void Init();
    // The flight camera's height and distance from the chase distance at the
    // fixed elevation.
    void ApplyChaseDistance();

    ChaseCamera launch;
    ChaseCamera flight;
    ChaseCamera down;
    OrbitCamera orbit;
    ChaseTuning chase;
};
extern MatchCameras TheCameras;
