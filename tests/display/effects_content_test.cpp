// The content builder's effects: the list in content/ packed into an archive
// and read back, holding every effect item the start-up asks for in the
// section its reader looks in, with composites bound to their templates; and
// the list's errors named.
#include "core/gamedata.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"
#include "display/records.h"
#include "tests/display/records_fixture.h"
#include "tools/gdt/effects_content.h"

#include <fstream>

namespace {

using EffectsContent = RecordFiles;

bool AddList(GameData &data, const std::string &path, std::string &error)
{
    std::ifstream in(path);
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        if (!AddEffectLine(data, line, error)) {
            error = path + ":" + std::to_string(n) + ": " + error;
            return false;
        }
    }
    // The loop ends on any failed read, so only reaching the end of the file counts as success. A
    // file that could not be opened never sets eof: the result is false and error keeps what the
    // caller had in it.
    return bool(in.eof());
}

// The names the start-up's asset steps look up.
const char *const kParticles[] = { "Prisoner", "FuelBall", "GenericSmoke", "ImpactTorch",
    "ImpactCannon", "ImpactCluster", "ImpactTurret", "ImpactExplosion", "ImpactNuke", "ImpactPod",
    "ImpactPodAlt", "ImpactPodSmall", "ImpactPodSmallAlt", "ImpactSolar", "ImpactSolarAlt",
    "ImpactShield", "WeaponTorch", "WeaponCannon", "WeaponTurret", "WeaponMissile", "WeaponMine",
    "WeaponBomb", "WeaponSatellite", "WeaponCluster" };
// Many of these names are also in kParticles or kComposites. The lookups for particles and
// fragments pass a node type, so one name can stand for an item of each kind.
const char *const kFragments[] = { "ImpactTorch", "ImpactCannon", "ImpactCluster", "ImpactTurret",
    "ImpactExplosion", "ImpactNuke", "ImpactPod", "ImpactPodAlt", "ImpactPodSmall",
    "ImpactPodSmallAlt", "ImpactSolar", "ImpactSolarAlt", "ImpactShield", "WeaponTorch",
    "WeaponCannon", "WeaponTurret", "WeaponMissile", "WeaponMine", "WeaponBomb", "WeaponSatellite",
    "WeaponCluster", "ExplodePod", "ExplodeMain", "ExplodeRobot", "ExplodeSolar", "ExplodeFuel",
    "ExplodeCastle", "ExplodeMine", "ExplodeMissile", "ExplodeBomb", "ExplodeSatellite",
    "ExplodeCluster", "ExplodeAsteroid", "ExplodeFinale", "ExplodePodAlt", "ExplodeSolarAlt",
    "ExplodeCastleAlt" };
const char *const kComposites[] = { "Portal", "EngineIon", "EngineExt", "EngineControl",
    "BurnSmall", "BurnLarge", "Buoy", "Fire", "Damage", "ExplodePod", "ExplodeMain", "ExplodeRobot",
    "ExplodeSolar", "ExplodeFuel", "ExplodeCastle", "ExplodeMine", "ExplodeMissile", "ExplodeBomb",
    "ExplodeSatellite", "ExplodeCluster", "ExplodeAsteroid", "ExplodeFinale" };
const char *const kGlows[] = { "NavRed", "NavGreen", "NavIndigo" };
const char *const kBitmaps[] = { "Sun", "Lensflare", "CloudDetail" };

TEST_F(EffectsContent, TheListHoldsEveryEffectTheStartUpNames)
{
    {
        // This builder lives only in the inner block, so the checks below can find nothing but
        // what was written to the archive and read back.
        GameData out;
        std::string error;
        ASSERT_TRUE(AddList(out, std::string(TETHERIX_SOURCE_DIR) + "/content/effects.txt", error))
            << error;
        ASSERT_TRUE(out.Write(PathOf("fx.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("fx.gdt").c_str()));
    for (const char *name : kParticles) {
        ParticleEmitter *e = data.Get<ParticleEmitter>(NodeType::Particle, name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_GT(e->fadeRate, 0.0f) << name;
        EXPECT_GT(e->lifetime, 0.0f) << name;
        EXPECT_EQ(e->sprite.format, PixelFormat::A8R8G8B8) << name;
        EXPECT_NE(e->sprite.name[0], 0) << name; // the texture cache's key
    }
    for (const char *name : kFragments) {
        EXPECT_NE(data.Get<FragmentEmitter>(NodeType::Fragment, name), nullptr) << name;
    }
    for (const char *name : kGlows) {
        Glow *g = data.Get<Glow>(NodeType::Glow, name);
        ASSERT_NE(g, nullptr) << name;
        // With an off time of 0 a glow would keep the lit state it started with.
        EXPECT_GT(g->offTime, 0.0f) << name; // they blink
    }
    for (const char *name : kBitmaps) {
        EXPECT_NE(data.Get<Bitmap>(NodeType::Bitmap, name), nullptr) << name;
    }
    // Composites are found where the start-up looks for them, bound by name.
    for (const char *name : kComposites) {
        Payload *p = data.GetComposite(name);
        // The tag says which type the payload holds. It is checked first because the static_cast
        // below checks nothing at run time.
        ASSERT_TRUE(p && p->Tag() == &PayloadTag<ParticleEffect>) << name;
        auto *fx = static_cast<ParticleEffect *>(p->Object());
        // Without this, a composite with an empty list would pass the loop below unchecked.
        ASSERT_GT(fx->EmitterCount(), 0) << name;
        for (int i = 0; i < fx->EmitterCount(); i++) {
            // A composite's record stores only emitter names and start times, so a null here means
            // the name was not bound to a template.
            EXPECT_NE(fx->Emitter(i), nullptr) << name << " " << fx->EmitterName(i);
        }
    }
}

TEST_F(EffectsContent, MistakesInTheListAreNamed)
{
    struct Case {
        const char *name;
        const char *lines;
        const char *error;
    } cases[] = {
        { "UnknownKind", "sparkle X\n", "unknown kind: sparkle" },
        { "UnknownKey", "sprite S soft 16\nparticle P S colour=1,0,0,1\n", "unknown key: colour" },
        { "MissingSprite", "particle P Nothing\n", "no sprite named Nothing above" },
        { "BadColour", "fragment F a=1,0,0\n", "not a colour R,G,B,A: a" },
        { "NoFade", "sprite S soft 16\nparticle P S fade=0\n", "a particle needs fade > 0" },
        { "UnknownTemplate", "composite C Ghost@0\n", "no particle named Ghost above" },
        { "NegativeGlow", "glow G on=-1\n", "glow times must not be negative" },
        { "Duplicate", "glow G\nglow G\n", "cannot add G (a duplicate name?)" },
        { "BadShape", "bitmap B swirl 32\n", "unknown shape: swirl" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // AddList opens it. Each case overwrites the file of the one before.
        std::ofstream(PathOf("effects.txt")) << "# a comment\n\n" << c.lines;
        // A new archive for each case: names such as G, S and P recur in the table and would
        // otherwise be refused as duplicates.
        GameData data;
        std::string error;
        EXPECT_FALSE(AddList(data, PathOf("effects.txt"), error));
        // A search, not a comparison, because AddList puts the path and line number in front.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(EffectsContent, SpritesAreBrightInTheMiddleAndClearAtTheEdge)
{
    for (const char *shape : { "soft", "spark", "smoke", "flare", "sun" }) {
        SCOPED_TRACE(shape);
        Bitmap b;
        ASSERT_TRUE(MakeEffectImage(shape, 32, b));
        EXPECT_EQ(b.GetPixel(0) >> 24, 0u);               // a corner
        // Index 16 * 32 + 16 = 528 is column 16 of row 16. The shift leaves the alpha byte, which
        // must be above 32 of 255.
        EXPECT_GT(b.GetPixel(16 * 32 + 16) >> 24, 0x20u); // the middle
    }
    Bitmap detail;
    ASSERT_TRUE(MakeEffectImage("noise", 64, detail));
    EXPECT_EQ(detail.format, PixelFormat::R8G8B8); // opaque
    EXPECT_FALSE(MakeEffectImage("swirl", 32, detail));
}

} // namespace
