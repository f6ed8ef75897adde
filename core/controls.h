// The control actions a player profile stores and their default bindings: the one table
// the profile's defaults and the input's bindings both start from.
#pragma once

#include <cstdint>

// The 21 control actions in binding order, as the profile names them
// ("Player0/Key" + name, "Mou" + name, "But" + name).
inline constexpr int ControlActionCount = 21;
// The name of an action 0..ControlActionCount-1.
const char *ControlActionName(int action);

// Mouse buttons 0..7 and joystick buttons 0..15; these values mean unbound.
inline constexpr std::int16_t NoMouseButton = 8;
inline constexpr std::int16_t NoJoystickButton = 16;

// The default binding of an action: internal key code, mouse button, joystick button.
struct DefaultControl {
    std::int16_t key, mouse, button;
};
inline constexpr DefaultControl DefaultControls[ControlActionCount] = {
    { 49, NoMouseButton, NoJoystickButton },  // Torch: 1
    { 50, NoMouseButton, NoJoystickButton },  // Cannon: 2
    { 51, NoMouseButton, NoJoystickButton },  // Cluster: 3
    { 52, NoMouseButton, NoJoystickButton },  // Missile: 4
    { 53, NoMouseButton, NoJoystickButton },  // Mine: 5
    { 54, NoMouseButton, NoJoystickButton },  // Bomb: 6
    { 216, NoMouseButton, 6 },                // Weapon: Tab
    { 224, 0, 7 },                            // Fire: Space, left button
    { 66, NoMouseButton, NoJoystickButton },  // Brake: B
    { 200, NoMouseButton, 1 },                // Forward: Up
    { 201, NoMouseButton, NoJoystickButton }, // Reverse: Down
    { 202, NoMouseButton, NoJoystickButton }, // Left
    { 203, NoMouseButton, NoJoystickButton }, // Right
    { 65, 3, 3 },                             // Prev: A
    { 83, 2, 0 },                             // Select: S, middle button
    { 68, 4, 2 },                             // Next: D
    { 217, NoMouseButton, 5 },                // Remove: Backspace
    { 240, NoMouseButton, 4 },                // Hyperspace: F1
    { 86, NoMouseButton, 8 },                 // Camera: V
    { 72, NoMouseButton, NoJoystickButton },  // HUD: H
    { 84, NoMouseButton, NoJoystickButton },  // Chat: T
};
// What the mouse wheel and the joystick's hat do by default: both select.
inline constexpr std::int16_t DefaultWheelUsage = 2;
inline constexpr std::int16_t DefaultPovUsage = 2;
