// Force feedback below the input devices: the haptic calls a joystick's
// force effects turn into (one-to-one with SDL's haptic calls), the
// translation of an effect's parameters into them, and a recording haptic
// device for machines and tests without force-feedback hardware.
#pragma once

#include "platform/input/input.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::input {

// One haptic effect as the haptic device takes it. Times in milliseconds,
// levels as signed 16-bit values (32767 = full), direction cartesian.
struct HapticEffect {
    enum class Type { Constant, Ramp, Sine, Triangle, SawtoothUp, SawtoothDown };
    Type type = Type::Constant;
    std::int32_t direction[3] = { 0, 0, 0 };
    std::uint32_t lengthMs = 0;
    std::int16_t level = 0;          // constant
    std::int16_t start = 0, end = 0; // ramp
    std::int16_t magnitude = 0;      // periodic
    std::int16_t offset = 0;         // periodic
    std::uint16_t phase = 0;         // periodic, hundredths of a degree
    std::uint16_t periodMs = 0;      // periodic
};

// What a haptic device can do (bits of Supported()).
constexpr unsigned HapticConstant = 1 << 0, HapticRamp = 1 << 1, HapticSine = 1 << 2,
                   HapticTriangle = 1 << 3, HapticSawtoothUp = 1 << 4, HapticSawtoothDown = 1 << 5,
                   HapticGain = 1 << 6, HapticAutocenter = 1 << 7;
constexpr unsigned HapticAll = HapticConstant | HapticRamp | HapticSine | HapticTriangle
    | HapticSawtoothUp | HapticSawtoothDown | HapticGain | HapticAutocenter;

// A haptic device. Calls answer as SDL's do: an effect id or 0 on success,
// -1 on failure.
class Haptic {
public:
    virtual ~Haptic() = default;
    virtual unsigned Supported() = 0;
    virtual int NewEffect(const HapticEffect &effect) = 0;
    virtual int UpdateEffect(int id, const HapticEffect &effect) = 0;
    virtual int RunEffect(int id, std::uint32_t iterations) = 0;
    virtual void DestroyEffect(int id) = 0;
    virtual int SetGain(int percent) = 0;
    virtual int SetAutocenter(int percent) = 0;
};

// The haptic effect for an effect type and its parameters. The haptic
// device counts milliseconds: durations and periods are cut to whole ones.
HapticEffect TranslateEffect(const EffectInfo &info, const EffectParameters &params);
// The effect types a haptic device offers, by the names the log shows.
std::vector<EffectInfo> HapticEffectTypes(unsigned supported);

// Records every call as a line of text ("new Constant dir=6000,8000,0 len=150
// level=9830", "run 0 x1"), and answers from its settings.
class RecordingHaptic : public Haptic {
public:
    explicit RecordingHaptic(unsigned supported = HapticAll, int slots = 8)
        : supported_(supported)
        , slots_(slots)
    {
    }
    unsigned Supported() override { return supported_; }
    int NewEffect(const HapticEffect &effect) override;
    int UpdateEffect(int id, const HapticEffect &effect) override;
    int RunEffect(int id, std::uint32_t iterations) override;
    void DestroyEffect(int id) override;
    int SetGain(int percent) override;
    int SetAutocenter(int percent) override;

    static std::string Describe(const HapticEffect &effect);

    std::vector<std::string> calls;
    std::vector<HapticEffect> updates; // every effect passed to UpdateEffect
    bool failUpdate = false;
    bool failRun = false;

private:
    unsigned supported_;
    int slots_;
    std::vector<bool> used_;
};

} // namespace platform::input
