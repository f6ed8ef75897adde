// The player's controls: 21 actions, each on one key, one mouse button and
// one joystick button at once, plus what the joystick's hat and the mouse
// wheel do. The readers (the player's craft, the match screen) test an
// action with Held and Pressed, which bound-check every stored value: the
// values come from the player's profile file.
#pragma once

#include "core/controls.h"

#include <cstdint>

struct ProfileBindings;

enum class ControlAction : int {
    Torch,
    Cannon,
    Cluster,
    Missile,
    Mine,
    Bomb,
    Weapon,
    Fire,
    Brake,
    Forward,
    Reverse,
    Left,
    Right,
    Prev,
    Select,
    Next,
    Remove,
    Hyperspace,
    Camera,
    HUD,
    Chat,
};

struct ControlBindings {
    // The profile's actions and unbound values (core/controls.h).
    static constexpr int ActionCount = ControlActionCount;
    static constexpr std::uint16_t NoMouseButton = ::NoMouseButton;
    static constexpr std::uint16_t NoJoystickButton = ::NoJoystickButton;
    // Hat: 1 steers (Forward, Reverse, Left, Right), 2 selects (Prev, Next).
    // Wheel: 1 changes weapons, 2 selects (forward Prev, backward Next).
    // Any other value: nothing.
    static constexpr std::int32_t UsageSteer = 1, UsageWeapons = 1, UsageSelect = 2;

    std::uint16_t keys[ActionCount];            // internal key codes
    std::uint16_t joystickButtons[ActionCount]; // 0..15, 16 none
    std::uint16_t mouseButtons[ActionCount];    // 0..7, 8 none
    std::int32_t povUsage;
    std::int32_t wheelUsage;

    void SetDefaultKeys();
    void SetDefaultMouse();    // and the wheel usage
    void SetDefaultJoystick(); // and the hat usage
    void SetDefaults();

    // The action is held / went down this frame on TheInput, with the hat
    // and wheel alternatives; stick is the player's joystick, -1 for none.
    bool Held(ControlAction action, int stick) const;
    bool Pressed(ControlAction action, int stick) const;
    // With wheel usage 1: +1 for the next weapon, -1 for the previous, else 0.
    int WheelWeaponStep() const;

    // To and from the values of a player profile. Values are kept as stored
    // (a key code of 256 or more never counts as held or pressed).
    void ToProfile(ProfileBindings &profile) const;
    void FromProfile(const ProfileBindings &profile);
};

// The active bindings; the defaults until a profile is applied.
extern ControlBindings PlayerBindings;
