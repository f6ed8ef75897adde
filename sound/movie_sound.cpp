#include "sound/movie_sound.h"

#include "sound/sound_system.h"

MovieSound::MovieSound(SoundSystem *system)
    : system_(system)
{
}

MovieSound::~MovieSound()
{
    Stop();
}

bool MovieSound::Play(const std::vector<std::int16_t> &stereo, int rate)
{
    Stop();
    SoundSystem *system = system_ ? system_ : TheSoundSystem;
    if (!system || rate < Sample::MinRate || rate > Sample::MaxRate) {
        return false;
    }
    sample_.CreateSilent(SampleFormat::Stereo16, rate, std::uint32_t(stereo.size() / 2));
    if (sample_.frames == 0 || sample_.frames != stereo.size() / 2) {
        sample_.Clear();
        return false; // too long for a sample, or empty
    }
    for (std::size_t i = 0; i < sample_.frames * 2; i++) {
        const auto v = std::uint16_t(stereo[i]);
        sample_.data[2 * i] = std::uint8_t(v & 0xFF);
        sample_.data[2 * i + 1] = std::uint8_t(v >> 8);
    }
    if (!system->LoadSample(&sample_, false, false)) {
        sample_.Clear();
        return false;
    }
    playingOn_ = system;
    if (!system->PlaySample(&sample_)) {
        Stop();
        return false;
    }
    return true;
}

void MovieSound::Stop()
{
    if (playingOn_) {
        playingOn_->StopSample(&sample_);
        playingOn_->FreeSample(&sample_);
        playingOn_ = nullptr;
    }
    sample_.Clear();
}
