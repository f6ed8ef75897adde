/*
 * Turns a stereo track into one 16-bit sample, has a sound system load it and plays it once. Play
 * stops the previous track first, and a failure after that leaves the sample cleared. playingOn
 * remembers the system that loaded the sample, so Stop goes back to that one even if
 * TheSoundSystem has changed since.
 */
#include "sound/movie_sound.h"

#include "sound/sound_system.h"

MovieSound::MovieSound(SoundSystem *system)
    : soundSystem(system)
{
}

MovieSound::~MovieSound()
{
    Stop();
}

bool MovieSound::Play(const std::vector<std::int16_t> &stereo, int rate)
{
    Stop();
    SoundSystem *target = soundSystem ? soundSystem : TheSoundSystem;
    if (!target || rate < Sample::MinRate || rate > Sample::MaxRate) {
        return false;
    }
    sample.CreateSilent(SampleFormat::Stereo16, rate, std::uint32_t(stereo.size() / 2));
    if (sample.frames == 0 || sample.frames != stereo.size() / 2) {
        sample.Clear();
        return false; // too long for a sample, or empty
    }
    for (std::size_t i = 0; i < sample.frames * 2; i++) {
        const auto v = std::uint16_t(stereo[i]);
        sample.data[2 * i] = std::uint8_t(v & 0xFF);
        sample.data[2 * i + 1] = std::uint8_t(v >> 8);
    }
    if (!target->LoadSample(&sample, false, false)) {
        sample.Clear();
        return false;
    }
    // Set before PlaySample, so that a failed start still reaches StopSample and FreeSample
    // through Stop.
    playingOn = target;
    if (!target->PlaySample(&sample)) {
        Stop();
        return false;
    }
    return true;
}

void MovieSound::Stop()
{
    if (playingOn) {
        playingOn->StopSample(&sample);
        playingOn->FreeSample(&sample);
        playingOn = nullptr;
    }
    sample.Clear();
}
