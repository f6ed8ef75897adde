// The generated game data through the asset registry: it holds every item
// the registry reads, each one loads into its field, and what start-up and
// the screens cannot do without is there.
#include "tests/world/assets/asset_fixture.h"

#include <cstdlib>
#include <map>

namespace {

// The archive item type of each kind the registry reports.
const std::map<std::string, int> KindTypes = {
    { "model", NodeType::Model },
    { "bitmap", NodeType::Bitmap },
    { "font", NodeType::Font },
    { "sound", NodeType::Sound },
    { "music", NodeType::Music },
    { "colour", NodeType::Color },
    { "particle", NodeType::Particle },
    { "fragment", NodeType::Fragment },
    { "glow", NodeType::Glow },
    { "string table", NodeType::StringTable },
};

class GeneratedArchive : public AssetsOnNullDisplay {
protected:
    void SetUp() override
    {
        AssetsOnNullDisplay::SetUp();
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    }

    // True when the archive has an item of that reported kind and name.
    bool Holds(const std::string &miss)
    {
        for (const auto &[kind, type] : KindTypes) {
            if (miss.rfind(kind + " ", 0) == 0) {
                std::string name = miss.substr(kind.size() + 1);
                return data.Find(type, name.c_str()) != nullptr;
            }
        }
        // A composite lives in the particle section's own section.
        if (miss.rfind("composite ", 0) == 0) {
            return data.GetComposite(miss.substr(10).c_str()) != nullptr;
        }
        ADD_FAILURE() << "unknown kind in \"" << miss << "\"";
        return false;
    }
};

TEST_F(GeneratedArchive, LoadsWithoutMissingAnyItemItHolds)
{
    ASSERT_TRUE(assets.Load(data));
    std::string absent;
    for (const std::string &miss : assets.Misses()) {
        // An item that is there but reported missing did not load.
        EXPECT_FALSE(Holds(miss)) << miss << " is in the archive but did not load";
        absent += "  " + miss + "\n";
    }
    // The stand-in holds every item the registry reads.
    EXPECT_TRUE(assets.Misses().empty()) << "missing from the generated archive:\n" << absent;

    // What start-up and the front end need whatever else is absent.
    ASSERT_NE(assets.strings, nullptr);
    for (int f = 0; f < FontAssetCount; f++) {
        for (int s = 0; s < FontSetCount; s++) {
            EXPECT_NE(assets.fonts[s][f], nullptr) << f << " " << s;
        }
        EXPECT_EQ(assets.currentFonts[f], assets.fonts[FontSetLatin][f]);
    }
    EXPECT_NE(assets.moon, nullptr);
    EXPECT_NE(assets.pointerMaterial->texture.pixels, nullptr);
    for (Sample *s : assets.interfaceSounds) {
        EXPECT_NE(s, nullptr);
    }
    for (SoundStream *m : assets.music) {
        EXPECT_NE(m, nullptr);
    }
    // Each piece opened once, and left open for the music to play.
    EXPECT_EQ(sound.opened.size(), std::size_t(MusicAssetCount));
    EXPECT_TRUE(sound.closed.empty());
    // The stand-in's ground is land and sea in one opaque picture, so the
    // match leaves the sea layer under it undrawn; the sea (its land clear)
    // and the clouds let what lies under them through.
    ASSERT_NE(assets.skyLayers, nullptr);
    const bool covers[6] = { true, true, false, false, false, false };
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(assets.skyLayers[j].opaque, covers[j]) << "sky layer " << j;
    }
}

// Impacts, weapons, explosions and the looping sounds are not reported when
// missing: each one the archive holds must have reached its field.
TEST_F(GeneratedArchive, LoadsEveryUnreportedItemItHolds)
{
    ASSERT_TRUE(assets.Load(data));
    auto expect = [&](const void *field, int type, const char *name) {
        bool held = type == NodeType::Composite ? data.GetComposite(name) != nullptr
                                                : data.Find(type, name) != nullptr;
        EXPECT_EQ(field != nullptr, held) << name;
    };
    const char *impacts[ImpactAssetCount]
        = { "ImpactTorch", "ImpactCannon", "ImpactCluster", "ImpactTurret", "ImpactExplosion",
              "ImpactNuke", "ImpactPod", "ImpactPodSmall", "ImpactSolar", "ImpactShield" };
    for (int k = 0; k < ImpactAssetCount; k++) {
        expect(assets.impactParticles[k], NodeType::Particle, impacts[k]);
        expect(assets.impactFragments[k], NodeType::Fragment, impacts[k]);
        expect(assets.impactSounds[k], NodeType::Sound, impacts[k]);
    }
    const char *weapons[WeaponAssetCount] = { "WeaponTorch", "WeaponCannon", "WeaponTurret",
        "WeaponMissile", "WeaponMine", "WeaponBomb", "WeaponSatellite", "WeaponCluster" };
    for (int k = 0; k < WeaponAssetCount; k++) {
        expect(assets.weaponParticles[k], NodeType::Particle, weapons[k]);
        expect(assets.weaponFragments[k], NodeType::Fragment, weapons[k]);
        expect(assets.weaponSounds[k], NodeType::Sound, weapons[k]);
    }
    const char *explosions[ExplosionAssetCount] = { "ExplodePod", "ExplodeMain", "ExplodeRobot",
        "ExplodeSolar", "ExplodeFuel", "ExplodeCastle", "ExplodeMine", "ExplodeMissile",
        "ExplodeBomb", "ExplodeSatellite", "ExplodeCluster", "ExplodeAsteroid", "ExplodeFinale" };
    for (int k = 0; k < ExplosionAssetCount; k++) {
        expect(assets.explosionComposites[k], NodeType::Composite, explosions[k]);
        expect(assets.explosionFragments[k], NodeType::Fragment, explosions[k]);
        expect(assets.explosionSounds[k], NodeType::Sound, explosions[k]);
    }
    const char *effects[EffectAssetCount] = { "EngineIon", "EngineExt", "EngineControl",
        "BurnSmall", "BurnLarge", "Buoy", "Fire", "Damage" };
    for (int k = 0; k < EffectAssetCount; k++) {
        expect(assets.effectSounds[k], NodeType::Sound, effects[k]);
    }
    const char *ambient[AmbientSoundCount] = { "AmbientChunk", "AmbientCastle", "AmbientMine",
        "AmbientMissile", "AmbientBomb", "AmbientSaucer", "AmbientPortal" };
    for (int k = 0; k < AmbientSoundCount; k++) {
        expect(assets.ambientSounds[k], NodeType::Sound, ambient[k]);
    }
    expect(assets.genericSmoke, NodeType::Particle, "GenericSmoke");
}

} // namespace
