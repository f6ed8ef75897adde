// The generated game data through the asset registry: every item the
// registry reports missing must really be absent from the archive, and the
// items start-up and the screens cannot do without are there.
#include "tests/world/asset_fixture.h"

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
    RecordProperty("Absent", absent);
    std::printf("Items the archive does not hold:\n%s", absent.c_str());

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
    EXPECT_EQ(sound.opened.size(), std::size_t(MusicAssetCount));
}

} // namespace
