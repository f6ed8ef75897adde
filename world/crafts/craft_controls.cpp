// The player's controls of one frame from the bindings.
#include "world/crafts/craft_controls.h"

#include "input/input.h"

#include <algorithm>

// Turns held and pressed bindings and raw joystick axes into one frame's CraftControls. For thrust
// and turn, ReadCraftControls sums two axes and hands them with two keys to SteeringInput.
// Snapping comes before the keys, so 0.95 with the minus key held gives exactly 0.
float SteeringInput(float axes, bool plus, bool minus)
{
    float v = axes;
    if (v > 0.9f) {
        v = 1.0f;
    } else if (v < -0.9f) {
        v = -1.0f;
    }
    if (plus) {
        v += 1.0f;
    }
    if (minus) {
        v -= 1.0f;
    }
    return std::clamp(v, -1.0f, 1.0f);
}

CraftControls ReadCraftControls(const ControlBindings &b, int stick)
{
    using A = ControlAction;
    CraftControls c;
    // Without input the defaults go back: nothing pressed and no weapon selected.
    if (!TheInput) {
        return c;
    }
    c.brake = b.Held(A::Brake, stick);
    const int wheel = b.WheelWeaponStep();
    c.nextWeapon = b.Pressed(A::Weapon, stick) || wheel > 0;
    // Next wins when both directions arrive in one frame.
    c.prevWeapon = !c.nextWeapon && wheel < 0;
    const A weaponKeys[] = { A::Torch, A::Cannon, A::Cluster, A::Missile, A::Mine, A::Bomb };
    for (int w = 0; w < 6; w++) {
        if (b.Pressed(weaponKeys[w], stick)) {
            c.selectWeapon = w;
            break;
        }
    }
    c.fireHeld = b.Held(A::Fire, stick);
    c.firePressed = b.Pressed(A::Fire, stick);
    c.hyperspace = b.Pressed(A::Hyperspace, stick);

    // Y and X are positive pulled back and to the right; the twist pair is
    // (Rz, Z).
    const float *xy = TheInput->JoystickXY(stick);
    const float *twist = TheInput->JoystickTwistThrottle(stick);
    // The sum is negated, so a stick pulled fully back, 1 on Y, gives thrust -1.
    c.thrust
        = SteeringInput(-xy[1] - twist[1], b.Held(A::Forward, stick), b.Held(A::Reverse, stick));
    c.turn = SteeringInput(-xy[0] - twist[0], b.Held(A::Left, stick), b.Held(A::Right, stick));

    c.select = b.Pressed(A::Select, stick);
    c.remove = b.Pressed(A::Remove, stick);
    c.prev = b.Pressed(A::Prev, stick);
    c.next = b.Pressed(A::Next, stick);
    return c;
}
