// The sound and music records of the archive the build makes: every sound
// the game loads is there and loads on a device, loops last a second or
// more, and each piece of music names a WAV file beside the archive that the
// music thread plays.
#include "core/gamedata.h"
#include "platform/audio/audio.h"
#include "sound/dsound.h"
#include "sound/sample.h"
#include "sound/sound_records.h"
#include "sound/wave_stream.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks the built archive against a fixed list of sounds and music. Record types are registered
// first, then the archive is opened and each name fetched by node type. Sounds are measured and
// then loaded on a manual device, while music is checked with no device started, from the
// archive's own folder.
struct Group {
    const char *name;
    bool loops; // engines and ambience loop: a second or more
    std::vector<const char *> sounds;
};

const Group Groups[] = {
    { "capsule", false, { "CapsuleDoors" } },
    { "effects", true,
        { "EngineIon", "EngineExt", "EngineControl", "BurnSmall", "BurnLarge", "Buoy", "Fire",
            "Damage" } },
    { "ambience", true,
        { "AmbientChunk", "AmbientCastle", "AmbientMine", "AmbientMissile", "AmbientBomb",
            "AmbientSaucer", "AmbientPortal" } },
    { "impacts", false,
        { "ImpactTorch", "ImpactCannon", "ImpactCluster", "ImpactTurret", "ImpactExplosion",
            "ImpactNuke", "ImpactPod", "ImpactPodSmall", "ImpactSolar", "ImpactShield" } },
    { "weapons", false,
        { "WeaponTorch", "WeaponCannon", "WeaponTurret", "WeaponMissile", "WeaponMine",
            "WeaponBomb", "WeaponSatellite", "WeaponCluster" } },
    { "explosions", false,
        { "ExplodePod", "ExplodeMain", "ExplodeRobot", "ExplodeSolar", "ExplodeFuel",
            "ExplodeCastle", "ExplodeMine", "ExplodeMissile", "ExplodeBomb", "ExplodeSatellite",
            "ExplodeCluster", "ExplodeAsteroid", "ExplodeFinale" } },
    { "selection", false,
        { "SelectTorch", "SelectCannon", "SelectCluster", "SelectMissile", "SelectMine",
            "SelectBomb", "WeaponDead" } },
    { "attach", false,
        { "AttachSelect", "AttachPod", "AttachFuel", "AttachSolar", "DetachPod", "DetachSolar" } },
    { "interface", false, { "UIInfo", "UIAlert", "UISuccess", "TickTock", "TimePortal" } },
};

TEST(BuiltRecords, EverySoundIsThereAndLoads)
{
    RegisterSoundRecords();
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    // The manual output is chosen before InitDevice, so the test needs no real audio device.
    platform::audio::SetOutput(platform::audio::Output::Manual);
    DSound sound;
    ASSERT_TRUE(sound.InitDevice());
    int count = 0;
    for (const Group &g : Groups) {
        for (const char *name : g.sounds) {
            SCOPED_TRACE(name);
            count++;
            Sample *s = data.Get<Sample>(NodeType::Sound, name);
            ASSERT_NE(s, nullptr);
            ASSERT_GT(s->frames, 0u);
            // The division comes last so that whole bytes are counted: 100 frames of 16-bit stereo
            // are 100 x 2 x 16 / 8 = 400 bytes.
            EXPECT_EQ(s->DataBytes(), s->frames * s->channels * s->bits / 8);
            double seconds = double(s->frames) / s->rate;
            // The comparison binds both ways: a loop under a second fails, and so does a one-shot
            // of a second or more.
            EXPECT_EQ(seconds >= 1.0, g.loops) << g.name;
            EXPECT_TRUE(sound.LoadSample(s, true, false));
            // Read after LoadSample, which converts a sample to the device's rate; this is the
            // rate on the device, not necessarily the one in the record.
            EXPECT_EQ(s->rate, 22050);
        }
    }
    // The groups hold 1 + 8 + 7 + 10 + 8 + 13 + 7 + 6 + 5 names. Adding or removing a sound in the
    // table means changing this total too.
    EXPECT_EQ(count, 65);
}

TEST(BuiltRecords, EveryPieceOfMusicNamesAPlayableFileBesideTheArchive)
{
    RegisterSoundRecords();
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    auto old = std::filesystem::current_path();
    // The records name bare files such as "Cockpit.wav", which resolve against the current folder.
    // That folder belongs to the whole process, so the old one is kept and put back at the end.
    std::filesystem::current_path(std::filesystem::path(TETHERIX_GDT_FILE).parent_path());
    DSound sound;
    for (const char *name : { "Cockpit", "Game1", "Game2", "Summary" }) {
        SCOPED_TRACE(name);
        WaveStream *s = data.Get<WaveStream>(NodeType::Music, name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string(s->fileName), std::string(name) + ".wav");
        EXPECT_TRUE(sound.CheckMusicFormat(s));
        // Whole bars, each far longer than a half of the music buffer.
        EXPECT_GT(s->frameCount, 4u * 8192u);
        // The stream is shut before the next piece is taken and before the folder changes back.
        s->Close();
    }
    std::filesystem::current_path(old);
}

} // namespace
