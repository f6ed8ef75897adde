// The local player's controls of one frame, read from the control bindings:
// the stick axes with the steering keys, and the actions that went down or
// are held. The craft applies them; reading them apart keeps the binding
// rules in one place.
#pragma once

#include "input/bindings.h"

struct CraftControls {
    float thrust = 0.0f; // -1..1, forward positive
    float turn = 0.0f;   // -1..1, left positive
    bool brake = false;
    bool nextWeapon = false, prevWeapon = false;
    int selectWeapon = -1; // 0..5 for the first weapon key pressed, else -1
    bool fireHeld = false, firePressed = false;
    bool hyperspace = false;
    bool select = false, remove = false, prev = false, next = false;
};

// An axis pair summed into one input: the sum snapped to 1 above 0.9 and to
// -1 below -0.9, plus one for each key held (plus adds, minus subtracts),
// clamped to -1..1.
float SteeringInput(float axes, bool plus, bool minus);

// The controls on TheInput through the bindings for that joystick (-1 none).
CraftControls ReadCraftControls(const ControlBindings &bindings, int stick);
