// The asset registry on small generated archives, with the display on the
// null graphics backend and a recording sound system: the load steps' texture
// formats and part filters, the castle records, chunk sets, effects, sounds,
// fonts and colours, the fallbacks of a sparse archive, the restore and the
// shut-down.
#include "tests/world/assets/asset_fixture.h"
#include "world/assets/chunk_set.h"
#include "world/physics/sphere_set.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace {

// Tests the registry by describing an archive with a FixtureArchive, opening it into data, running
// the registry's load over it and comparing the registry's tables with the nodes that data hands
// out by name. The display, sound system and log of the base fixture record what the load asked of
// them, so texture formats, sound flags and reports of missing items can be checked afterwards
// without a device. The tests of the part filters, the pod kind mapping and the chunk set build at
// the end need no archive and work on bare meshes and plain numbers.
class Assets : public AssetsOnNullDisplay {
protected:
    // The archive has to be open before the registry reads from it. When opening fails the load is
    // not run, and the caller sees false in both cases.
    bool Load(FixtureArchive &archive) { return archive.Open(data) && assets.Load(data); }

    // The lookup goes through data and not through the registry, which gives a test a second,
    // independent pointer to hold against the registry's own.
    Mesh *Model(const char *name) { return data.Get<Mesh>(NodeType::Model, name); }
    // Gives null for a missing model, a mesh without a root and an unknown group alike. Tests that
    // use the result without a check rely on Rich having defined that group.
    Group *GroupOf(const char *model, const char *group)
    {
        Mesh *m = Model(model);
        return m && m->root ? m->root->FindChild(group) : nullptr;
    }

    // Pods, castle pieces, the sky, the launch stage, effects and sounds:
    // enough of every kind of step to see its formats and counts.
    static void Rich(FixtureArchive &a)
    {
        // chunk02 stands before chunk01 so that the chunk set has something to sort. The two
        // light_fuelball names differ by one character, which tells an exact comparison from a
        // prefix comparison.
        a.Boxes("MainPod",
            {
                { "hull", { -5, -5, -5 }, { 5, 5, 5 } },
                { "dock_left", { -7, -1, -1 }, { -5, 1, 1 } },
                { "Engine01", { -1, -1, -8 }, { 1, 1, -5 } },
                { "light_fuelball", { -1, 5, -1 }, { 1, 6, 1 } },
                { "light_fuelball2", { -1, 6, -1 }, { 1, 7, 1 } },
                { "body", { -4, -4, -4 }, { 4, 4, 4 } },
                { "chunk02", { 2, -2, 2 }, { 4, 2, 4 } },
                { "chunk01", { -4, -2, -4 }, { -2, 2, -2 } },
            });
        // Declared white and opaque, so that the colour and the half alpha found in this material
        // after the load can only have come from the load.
        a.Graphics("material orange_ghost diffuse 1 1 1 1");
        a.Boxes("CargoPod",
            { { "hull", { -3, -3, -3 }, { 3, 3, 3 } },
                { "ghost", { -3, -3, -3 }, { 3, 3, 3 }, "orange_ghost" } });
        a.Boxes("SolarPanel", { { "chunk01", { -9, 0, -1 }, { 9, 1, 1 } } });
        // CastlePodB is written before CastlePodA so that archive order and alphabetical order
        // differ. It has block00, block01 and block03 but no block02, and that gap must end its
        // block count at 2.
        a.Boxes("CastlePodB",
            { { "core", { -5, -5, -5 }, { 5, 5, 5 } }, { "block00", { 5, 0, 0 }, { 7, 2, 2 } },
                { "block01", { -7, 0, 0 }, { -5, 2, 2 } },
                { "block03", { 0, 5, 0 }, { 2, 7, 2 } } });
        a.Boxes("CastlePodA",
            { { "core", { -5, -5, -5 }, { 5, 5, 5 } }, { "block00", { 5, 0, 0 }, { 7, 2, 2 } } });
        // Has a chunk but no block, so its chunk set and its block table are seen to be filled
        // independently: one chunk, no blocks.
        a.Boxes("CastleBody18",
            { { "core", { -9, -9, -9 }, { 9, 9, 9 } }, { "chunk01", { 9, 0, 0 }, { 11, 2, 2 } } });
        a.Boxes("Stage03",
            { { "body", { -2, 0, -2 }, { 2, 9, 2 } }, { "body_lod", { -2, 0, -2 }, { 2, 9, 2 } },
                { "capsule_01", { -1, 9, -1 }, { 1, 11, 1 } },
                { "scaffold", { 3, 0, 0 }, { 4, 12, 1 } } });
        a.Sphere("Moon", 10).Sphere("Starfield", 100).Sphere("AsteroidSmall", 3);
        a.Sphere("Coupling", 1).Sphere("Buoy", 2).Sphere("SoccerBall", 10).Sphere("Mine", 1);
        a.Graphics("image CloudDetail checker 8 8 FFFFFFFF FF000000 2");
        a.Sphere("CloudGlobe", 50).Sphere("OceanGlobeLo", 40);
        // The channels all differ, so a mix-up between them would show. The cargo ghost's material
        // is later expected to carry the same red, green and blue.
        a.ColorItem("HUDOverlay", { 0.1f, 0.2f, 0.3f, 1.0f });
        a.Particle("Spark").Particle("Ion").Particle("Prisoner").Particle("ImpactPod");
        a.Composite("Portal", { "Spark" }).Composite("EngineIon", { "Ion" });
        a.Fragment("ExplodePod").Fragment("ExplodeSolar").Fragment("ExplodeCastle");
        a.GlowItem("NavRed");
        // EngineIon and Fire are effect sounds and AmbientMine is an ambient one; these three are
        // reloaded by a restore. UIInfo and CapsuleDoors are there to show which sounds are left
        // alone.
        a.Sound("EngineIon").Sound("AmbientMine").Sound("Fire").Sound("UIInfo");
        a.Sound("CapsuleDoors");
        a.Font("HUDMedium").Font("UIButton").Font("UIButtonCyrillic").Font("UILabel");
    }
};

TEST_F(Assets, EachStepBuildsItsModelsWithItsTextureFormats)
{
    FixtureArchive a;
    Rich(a);
    ASSERT_TRUE(Load(a)) << log.Text();
    struct Case {
        const char *model;
        int alpha, opaque;
    };
    // Pods, castle pieces and couplings take 16-bit textures with one alpha
    // bit; the moon and the asteroids opaque 16-bit ones; the clouds 32-bit.
    const Case cases[] = {
        { "MainPod", Texture5551, 0 },
        { "CastlePodA", Texture5551, 0 },
        { "CastleBody18", Texture5551, 0 },
        { "Coupling", Texture5551, 0 },
        { "Moon", 0, Texture565 },
        { "Starfield", 0, Texture565 },
        { "AsteroidSmall", 0, Texture565 },
        { "CloudGlobe", Texture8888, 0 },
        { "OceanGlobeLo", 0, 0 },
        { "Buoy", 0, 0 },
        { "Stage03", 0, 0 },
    };
    // FormatsOf gives the formats in force when the model's lists were built, alpha first and
    // opaque second, so the pair must be made in that order. A model that was never built has -1
    // as its first number, as the mine below shows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(display.FormatsOf(Model(c.model)), std::make_pair(c.alpha, c.opaque));
    }
    // The mine is drawn by its owner: no list, a box shape.
    EXPECT_EQ(display.FormatsOf(Model("Mine")).first, -1);
    ASSERT_NE(assets.mineShape, nullptr);
    // The two formats are fields of the display and not of a model. A load step that left its
    // value behind would pass it on to whatever is built next, so both must be zero again at the
    // end.
    EXPECT_EQ(display.AlphaTextureFormat, 0);
    EXPECT_EQ(display.OpaqueTextureFormat, 0);
    // The moon grew by 1.3, the ball by 1.5, and the ball's shape with it.
    EXPECT_NEAR(assets.moon->radius, 13.0f, 0.01f);
    // An ASSERT leaves the test at once where an EXPECT carries on, so it guards each pointer that
    // the next line follows.
    ASSERT_NE(assets.soccerBallShape, nullptr);
    // The archive's ball has radius 10, and 10 * 1.5 = 15. A shape made from the mesh before it
    // was scaled would still measure 10.
    EXPECT_NEAR(assets.soccerBallShape->sphereRadius, 15.0f, 0.01f);
    ASSERT_NE(assets.asteroidShapes[AsteroidSmall], nullptr);
    EXPECT_FLOAT_EQ(assets.asteroidShapes[AsteroidSmall]->restitution, 0.75f);
    // The starfield's lowest ring of stars is black.
    const Mesh &stars = *assets.starfield;
    for (const Vertex &v : stars.vertices) {
        // The globe has a radius of 100, so a band one unit high above its lowest point takes in
        // the bottom ring only. The colour 0 clears the alpha as well as the three colour
        // channels.
        if (v.position.z < stars.minimum.z + 1.0f) {
            EXPECT_EQ(v.color, 0u);
        }
    }
    // The clouds carry the detail bitmap as their second texture.
    OctantModel &clouds = assets.skyLayers[4];
    ASSERT_NE(clouds.mesh, nullptr);
    EXPECT_NE(clouds.mesh->materials[0]->secondTexture.pixels, nullptr);
    EXPECT_FLOAT_EQ(clouds.spinSpeed, 0.001f);
    EXPECT_TRUE(HasMiss(assets, "model EarthGlobe"));
}

// The planet layers take 16-bit textures only when texture memory is short.
TEST_F(Assets, PlanetLayersTakeSmallTexturesWhenTextureMemoryIsShort)
{
    // The two amounts lie on either side of the limit: 5999999 gives the small format and exactly
    // 6000000 already gives the default, so the comparison is a strict "less than".
    const struct {
        int freeMemory, alpha;
    } cases[] = { { 5999999, Texture5551 }, { 6000000, 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.freeMemory);
        FixtureArchive a;
        a.Sphere("EarthGlobe", 50).Sphere("EarthGlobeAlt", 50);
        // Both cases share one registry and one data object. The registry is freed first because
        // it points at nodes held by data, and the recorded builds are cleared so that FormatsOf
        // can't answer from the previous case. In the first round Free meets a registry that has
        // loaded nothing.
        assets.Free();
        data.Reset();
        display.builds.clear();
        // Has to be set before the load, which picks the format while it builds the models.
        display.TextureMemoryFree = c.freeMemory;
        ASSERT_TRUE(Load(a));
        EXPECT_EQ(display.FormatsOf(Model("EarthGlobe")), std::make_pair(c.alpha, 0));
        EXPECT_EQ(display.FormatsOf(Model("EarthGlobeAlt")), std::make_pair(c.alpha, 0));
        EXPECT_FLOAT_EQ(assets.skyLayers[0].spinSpeed, 0.0005f);
    }
}

// A group that is hidden while the lists are built gets no display list, so the two flags together
// tell when it was hidden. dock_left is hidden and has no list, so it was hidden before the build;
// body is hidden but has a list, so it was hidden afterwards and can be shown later without a
// rebuild.
TEST_F(Assets, PodModelsHideFittedPartsBeforeTheBuildAndBreakPartsAfter)
{
    FixtureArchive a;
    Rich(a);
    ASSERT_TRUE(Load(a)) << log.Text();
    struct Case {
        const char *group;
        bool hidden, listed;
    };
    const Case cases[] = {
        { "hull", false, true },
        { "dock_left", true, false },
        { "Engine01", true, false },
        { "light_fuelball", true, false },
        // Only that exact name is a fitted light.
        { "light_fuelball2", false, true },
        { "body", true, true },
        { "chunk01", true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        Group *g = GroupOf("MainPod", c.group);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->hidden != 0, c.hidden);
        EXPECT_EQ(g->displayList != nullptr, c.listed);
    }
    ASSERT_NE(assets.podShapes[PodAssetMainPod], nullptr);
    EXPECT_GT(assets.podShapes[PodAssetMainPod]->count, 0);
    // The saucer has only an alternate model, which this archive lacks.
    EXPECT_EQ(assets.podModels[PodAssetSaucer], nullptr);
    EXPECT_TRUE(HasMiss(assets, "model SaucerAlt"));

    // The launch stage keeps its named groups and lists the low-detail ones hidden.
    EXPECT_TRUE(GroupOf("Stage03", "scaffold")->hidden);
    EXPECT_EQ(GroupOf("Stage03", "scaffold")->displayList, nullptr);
    EXPECT_FALSE(GroupOf("Stage03", "body")->hidden);
    EXPECT_TRUE(GroupOf("Stage03", "body_lod")->hidden);
    EXPECT_NE(GroupOf("Stage03", "body_lod")->displayList, nullptr);
    // Capsule names count from 1 and the slots from 0, so capsule_01 lands in slot 0. There is no
    // capsule_02, which leaves slot 1 null.
    EXPECT_EQ(assets.launchStages[0].capsules[0], GroupOf("Stage03", "capsule_01"));
    EXPECT_EQ(assets.launchStages[0].capsules[1], nullptr);
}

TEST_F(Assets, CastlePodsComeInSectionOrderWithTheirBlocksAndChunks)
{
    FixtureArchive a;
    Rich(a);
    ASSERT_TRUE(Load(a)) << log.Text();
    ASSERT_EQ(assets.castlePodCount, 2);
    EXPECT_STREQ(assets.CastlePodName(0), "CastlePodB");
    EXPECT_STREQ(assets.CastlePodName(1), "CastlePodA");
    // An index just past the end and a negative one both give null, so a caller can test the name
    // instead of the range.
    EXPECT_EQ(assets.CastlePodName(2), nullptr);
    EXPECT_EQ(assets.CastlePodName(-1), nullptr);
    // The search ignores case and returns the index into castlePods, here 1 because CastlePodA
    // comes second in the archive. An unknown name gives -1.
    EXPECT_EQ(assets.FindCastlePod("castlepoda"), 1);
    EXPECT_EQ(assets.FindCastlePod("CastlePodC"), -1);
    // Blocks stop at the first missing number: block03 follows no block02.
    const CastlePiece &b = assets.castlePods[0];
    EXPECT_EQ(b.blockCount, 2);
    EXPECT_EQ(b.blocks[1], GroupOf("CastlePodB", "block01"));
    ASSERT_NE(b.blockShapes[1], nullptr);
    EXPECT_EQ(b.blockShapes[2], nullptr);
    EXPECT_TRUE(b.blocks[0]->hidden);
    EXPECT_EQ(assets.castleBody.model, Model("CastleBody18"));
    EXPECT_EQ(assets.castleBody.blockCount, 0);

    // Chunk sets: sorted chunks, the pod's or the panel's dust.
    FragmentEmitter *podDust = data.Get<FragmentEmitter>(NodeType::Fragment, "ExplodePod");
    FragmentEmitter *solarDust = data.Get<FragmentEmitter>(NodeType::Fragment, "ExplodeSolar");
    ChunkSet *main = assets.podChunks[PodAssetMainPod].get();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->count, 2);
    EXPECT_STREQ(main->chunks[0]->name, "chunk01");
    EXPECT_EQ(main->fragments, podDust);
    EXPECT_FLOAT_EQ(main->offsets[0].y, 0.0f);
    // An offset is the centre of the chunk's box: chunk01 reaches from -4 to -2 in x, so its
    // centre is -3, and from -2 to 2 in y, which gives 0.
    EXPECT_FLOAT_EQ(main->offsets[0].x, -3.0f);
    EXPECT_EQ(assets.podChunks[PodAssetSolarPanel]->fragments, solarDust);
    EXPECT_EQ(assets.podChunks[PodAssetSolarPanel]->count, 1);
    ASSERT_NE(assets.castleBody.chunks, nullptr);
    EXPECT_EQ(assets.castleBody.chunks->count, 1);
    EXPECT_EQ(assets.castleBody.chunks->fragments,
        data.Get<FragmentEmitter>(NodeType::Fragment, "ExplodeCastle"));
    // A pod without chunk groups has an empty set.
    EXPECT_EQ(assets.podChunks[PodAssetCargoPod]->count, 0);
}

TEST_F(Assets, EffectsGetTheirPoolsAndDrawingData)
{
    FixtureArchive a;
    Rich(a);
    ASSERT_TRUE(Load(a)) << log.Text();
    ASSERT_NE(assets.portal, nullptr);
    EXPECT_EQ(assets.portal->InstanceCount(), 1);
    ParticleEmitter *spark = data.Get<ParticleEmitter>(NodeType::Particle, "Spark");
    ASSERT_EQ(assets.portal->Emitter(0), spark);
    EXPECT_EQ(spark->PoolSize(), 30);
    EXPECT_TRUE(spark->HasData());
    ASSERT_NE(assets.effectComposites[EffectEngineIon], nullptr);
    EXPECT_EQ(assets.effectComposites[EffectEngineIon]->InstanceCount(), 32);
    // 192 particles shared by 32 instances leave 6 for each.
    EXPECT_EQ(assets.effectComposites[EffectEngineIon]->Emitter(0)->PoolSize(), 192);
    EXPECT_TRUE(HasMiss(assets, "composite EngineExt"));
    // The prisoner's sparkle never dies of age or size.
    ASSERT_NE(assets.prisonerParticles, nullptr);
    EXPECT_EQ(assets.prisonerParticles->PoolSize(), 10);
    // Compared exactly, since the limit is a stored constant and not a computed value. No age or
    // size can exceed FLT_MAX.
    EXPECT_EQ(assets.prisonerParticles->lifetime, FLT_MAX);
    EXPECT_EQ(assets.prisonerParticles->maxSize, FLT_MAX);
    ASSERT_NE(assets.navGlows[0], nullptr);
    EXPECT_EQ(assets.navGlows[0]->NodeCount(), 16);
    // Impacts and explosions are not reported when missing.
    ASSERT_NE(assets.impactParticles[ImpactPod], nullptr);
    EXPECT_EQ(assets.impactParticles[ImpactPod]->PoolSize(), 16);
    EXPECT_EQ(assets.explosionFragments[ExplodePod]->PoolSize(), 50);
    EXPECT_FALSE(HasMiss(assets, "fragment ExplodeMain"));
    EXPECT_FALSE(HasMiss(assets, "particle ImpactTorch"));
    // The pointer is a textured quad clamped to the screen.
    ASSERT_NE(assets.pointerMesh, nullptr);
    EXPECT_EQ(assets.pointerMesh->QuadCount(), 1);
    EXPECT_TRUE(assets.pointerMesh->HasDisplayList());
    // The archive has no Cursor bitmap. The miss is reported, yet the quad, its display list and
    // its material are still made, so the pointer can be used without a picture.
    EXPECT_STREQ(assets.pointerMaterial->name, "Cursor");
    EXPECT_TRUE(HasMiss(assets, "bitmap Cursor"));
    // A move far outside the screen stops at the edge, and that edge is the full Width, not Width
    // - 1.
    assets.pointer->Move(5000, 5000);
    EXPECT_FLOAT_EQ(assets.pointer->current.x, float(display.Width));
}

TEST_F(Assets, SoundsLoadWithTheirFlagsAndTheLoopsReloadAfterALoss)
{
    FixtureArchive a;
    Rich(a);
    ASSERT_TRUE(Load(a)) << log.Text();
    struct Case {
        Sample *sample;
        bool notify, hardware;
    };
    const Case cases[] = {
        { assets.effectSounds[EffectEngineIon], true, true },
        { assets.ambientSounds[AmbientMine], true, true },
        { assets.interfaceSounds[SoundUIInfo], false, false },
        { assets.capsuleDoors, false, false },
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.sample, nullptr);
        // LoadOf finds the recorded load of this very sample, and null would mean that the sound
        // system was never asked to load it.
        const RecordingSound::Load *l = sound.LoadOf(c.sample);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->notify, c.notify);
        EXPECT_EQ(l->hardware, c.hardware);
    }
    // Selection sounds are reported; the ambient ones are not.
    EXPECT_TRUE(HasMiss(assets, "sound SelectTorch"));
    EXPECT_FALSE(HasMiss(assets, "sound AmbientChunk"));
    EXPECT_TRUE(HasMiss(assets, "music Cockpit"));
    EXPECT_TRUE(sound.opened.empty());

    // The effect sounds, then the ambient ones; nothing else.
    assets.RestoreDeviceResources();
    // The order counts as well as the contents: effects in the order of their table, then ambient
    // sounds. UIInfo and CapsuleDoors, which were loaded without either flag, must not appear.
    std::vector<const Sample *> expected = { assets.effectSounds[EffectEngineIon],
        assets.effectSounds[EffectFire], assets.ambientSounds[AmbientMine] };
    EXPECT_EQ(sound.reloads, expected);
}

TEST_F(Assets, ColoursAndTheCargoGhostTakeTheArchiveValues)
{
    FixtureArchive a;
    Rich(a);
    ASSERT_TRUE(Load(a)) << log.Text();
    const Color &hud = assets.colors[ColorHUDOverlay];
    EXPECT_FLOAT_EQ(hud.g, 0.2f);
    EXPECT_FALSE(HasMiss(assets, "colour HUDOverlay"));
    Material *ghost = nullptr;
    for (Material *m : Model("CargoPod")->materials) {
        if (std::strcmp(m->name, "orange_ghost") == 0) {
            ghost = m;
        }
    }
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->ambient, (ColorValue { 0.1f, 0.2f, 0.3f, 1.0f }));
    // The diffuse colour takes red, green and blue from the archive but an alpha of 0.5, while the
    // ambient colour keeps the alpha of 1.
    EXPECT_EQ(ghost->diffuse, (ColorValue { 0.1f, 0.2f, 0.3f, 0.5f }));
    // Rich defines neither an ambient nor a sun colour, so these are the values the registry falls
    // back on.
    EXPECT_FLOAT_EQ(assets.ambientColor.r, 0.2f);
    EXPECT_FLOAT_EQ(assets.sunColor.r, 0.9f);
}

// The fallbacks of an archive that holds little.
TEST_F(Assets, SparseArchiveFallsBackOnDefaultsAndLatinFonts)
{
    FixtureArchive a;
    a.Sphere("CloudGlobe", 50).Font("HUDMedium").Font("UIButton").Font("UIButtonCyrillic");
    a.Font("UILabel").Font("UILabelGreek");
    a.ColorItem("FogAlt", { 0.5f, 0.5f, 0.5f, 1.0f });
    ASSERT_TRUE(Load(a)) << log.Text();

    // No "CloudDetail": the cloud layer loads without a detail texture.
    ASSERT_NE(assets.skyLayers[4].mesh, nullptr);
    EXPECT_EQ(assets.skyLayers[4].mesh->materials[0]->secondTexture.pixels, nullptr);
    EXPECT_FALSE(HasMiss(assets, "model CloudGlobe"));
    EXPECT_TRUE(HasMiss(assets, "model CloudGlobeAlt"));

    // No castle pods: no records, and no name finds one.
    EXPECT_EQ(assets.castlePodCount, 0);
    EXPECT_EQ(assets.FindCastlePod("CastlePod01"), -1);
    EXPECT_EQ(assets.FindCastlePod(""), -1);

    // No "Fog" colour: its default; the colour that is there is used.
    EXPECT_EQ(assets.colors[ColorFog].r, 0.64f);
    EXPECT_EQ(assets.colors[ColorFog].g, 0.74f);
    EXPECT_EQ(assets.colors[ColorFog].b, 0.84f);
    EXPECT_EQ(assets.colors[ColorFog].a, 1.0f);
    EXPECT_TRUE(HasMiss(assets, "colour Fog"));
    EXPECT_EQ(assets.colors[ColorFogAlt].r, 0.5f);

    // No "UIButtonGreek": the Greek set uses the Latin button font.
    Font *button = data.Get<Font>(NodeType::Font, "UIButton");
    // The fallback works font by font and not for a whole set: the Greek button is the Latin one
    // while the Greek label stays Greek.
    EXPECT_EQ(assets.fonts[FontSetGreek][FontUIButton], button);
    EXPECT_TRUE(HasMiss(assets, "font UIButtonGreek"));
    EXPECT_EQ(
        assets.fonts[FontSetGreek][FontUILabel], data.Get<Font>(NodeType::Font, "UILabelGreek"));
    EXPECT_EQ(assets.currentFonts[FontUILabel], data.Get<Font>(NodeType::Font, "UILabel"));

    // Script 3 (and -1) change nothing; Greek and back to Latin do.
    assets.SelectFontSet(FontSetGreek);
    // SelectFontSet changes currentFonts in place, so a copy is needed to see whether the calls
    // below left it alone.
    Font *greek[FontAssetCount];
    std::copy(std::begin(assets.currentFonts), std::end(assets.currentFonts), greek);
    EXPECT_EQ(greek[FontUILabel], data.Get<Font>(NodeType::Font, "UILabelGreek"));
    // There are three sets, 0 to 2, so these two values lie just outside the range at either end.
    // An unknown script must keep the current set and not fall back on Latin.
    for (int script : { 3, -1 }) {
        assets.SelectFontSet(script);
        EXPECT_TRUE(std::equal(greek, greek + FontAssetCount, assets.currentFonts)) << script;
    }
    assets.SelectFontSet(FontSetCyrillic);
    EXPECT_EQ(
        assets.currentFonts[FontUIButton], data.Get<Font>(NodeType::Font, "UIButtonCyrillic"));
    // The archive has no Cyrillic label, so the Latin one is expected here. The Greek label still
    // being there would mean that only the fonts found for the new set had been exchanged.
    EXPECT_EQ(assets.currentFonts[FontUILabel], data.Get<Font>(NodeType::Font, "UILabel"));

    // Without an ocean layer the tint changes nothing.
    assets.TintOceanLayer(true);
}

TEST_F(Assets, WithoutTheStringTableLoadFails)
{
    FixtureArchive a;
    a.Strings(false).Sphere("MainPod");
    // Opened directly and not through the Load helper, so that the failure expected next can only
    // be the registry's.
    ASSERT_TRUE(a.Open(data));
    EXPECT_FALSE(assets.Load(data));
    EXPECT_TRUE(HasMiss(assets, "string table Strings"));
    EXPECT_TRUE(log.Has("Missing string table Strings"));
    // Nothing after the string table was read.
    EXPECT_EQ(assets.podModels[PodAssetMainPod], nullptr);
}

TEST_F(Assets, EachMissIsLoggedOnce)
{
    FixtureArchive a;
    // Nearly everything is missing here and the load still succeeds: a missing model or effect is
    // reported and its slot stays empty.
    ASSERT_TRUE(Load(a));
    // ExplodeMain is in both explosion tables, Buoy both a composite and a model.
    std::string text = log.Text();
    // Captures text by reference, so after text is read again below, the same function counts in
    // the newer log.
    auto count = [&](const std::string &line) {
        int n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos;
             at = text.find(line, at + 1)) {
            n++;
        }
        return n;
    };
    // The line break is part of the searched text, so a longer name that starts with "Moon" is not
    // counted.
    EXPECT_EQ(count("Missing model Moon\n"), 1);
    assets.ReportMissing("model", "Moon");
    text = log.Text();
    EXPECT_EQ(count("Missing model Moon\n"), 1);
    // The kind belongs to what makes a miss unique: the same name is reported once as a composite
    // and once as a model.
    EXPECT_EQ(count("Missing composite Buoy\n"), 1);
    EXPECT_EQ(count("Missing model Buoy\n"), 1);
}

TEST_F(Assets, OceanTintSetsEveryMaterialOfTheLowOceanLayer)
{
    FixtureArchive a;
    a.Sphere("OceanGlobeLo", 40);
    ASSERT_TRUE(Load(a));
    // The pointer is fetched once and used after both calls, since the tint changes the material
    // in place and does not replace it.
    Material *m = assets.skyLayers[OceanLayer].mesh->materials[0];
    assets.TintOceanLayer(true);
    EXPECT_EQ(m->ambient, (ColorValue { 0.212f, 0.192f, 0.141f, 1.0f }));
    EXPECT_EQ(m->diffuse, (ColorValue { 0.424f, 0.388f, 0.286f, 1.0f }));
    EXPECT_EQ(m->specular, (ColorValue { 0.5f, 0.5f, 0.5f, 1.0f }));
    EXPECT_EQ(m->power, 15.0f);
    // Switching the tint off writes a full set of colours again, blue instead of brown, so nothing
    // of the tinted set stays behind.
    assets.TintOceanLayer(false);
    EXPECT_EQ(m->ambient, (ColorValue { 0.051f, 0.161f, 0.259f, 1.0f }));
    EXPECT_EQ(m->diffuse, (ColorValue { 0.102f, 0.322f, 0.529f, 1.0f }));
    EXPECT_EQ(m->specular, (ColorValue { 0.6f, 0.6f, 0.6f, 1.0f }));
}

TEST_F(Assets, FreeForgetsEverythingAndDeletesWhatItOwns)
{
    FixtureArchive a;
    Rich(a);
    ASSERT_TRUE(Load(a));
    assets.Free();
    EXPECT_EQ(assets.podModels[PodAssetMainPod], nullptr);
    EXPECT_EQ(assets.podChunks[PodAssetMainPod], nullptr);
    EXPECT_EQ(assets.castlePodCount, 0);
    // The records are gone along with their count, so a stale index finds nothing to point at.
    EXPECT_TRUE(assets.castlePods.empty());
    EXPECT_EQ(assets.sun, nullptr);
    EXPECT_EQ(assets.pointer, nullptr);
    EXPECT_EQ(assets.skyLayers, nullptr);
    EXPECT_EQ(assets.strings, nullptr);
    EXPECT_EQ(assets.currentFonts[FontHUDMedium], nullptr);
    // A later restore finds nothing to rebuild.
    assets.RestoreDeviceResources();
}

// ---- without an archive ----

TEST(PartFilters, HideFittedPartsAndThenBreakParts)
{
    struct Case {
        const char *group;
        bool afterAttach, afterBreak;
    };
    // Upper-case names and the bare "DOCK" show that case is ignored and that a prefix needs
    // nothing after it. light_fuelball_b has to stay visible because the light is matched by its
    // whole name.
    const Case cases[] = {
        { "dock_top", true, true },
        { "DOCK", true, true },
        { "engine2", true, true },
        { "weapon_a", true, true },
        { "smoker", true, true },
        { "piranha1", true, true },
        { "foot_l", true, true },
        { "LIGHT_FUELBALL", true, true },
        { "light_fuelball_b", false, false },
        { "light_red", false, false },
        { "chunk07", false, true },
        { "Ghost", false, true },
        { "body_lod", false, true },
        { "block00", false, true },
        { "dude", false, true },
        { "hull", false, false },
    };
    Mesh m;
    m.Create(0, 0, 0, 0, true);
    for (const Case &c : cases) {
        // All groups start out hidden, so the rows with false prove that MarkAttachParts also
        // clears the flag and does not merely set it on the parts it knows.
        m.root->AddChild(c.group)->hidden = 1;
    }
    MarkAttachParts(m);
    for (const Case &c : cases) {
        EXPECT_EQ(m.root->FindChild(c.group)->hidden != 0, c.afterAttach) << c.group;
    }
    // Runs on the same mesh without a reset in between. It may only add hidden groups: dock_top,
    // hidden by the first filter, must still be hidden now, and hull must still be visible.
    MarkBreakParts(m);
    for (const Case &c : cases) {
        EXPECT_EQ(m.root->FindChild(c.group)->hidden != 0, c.afterBreak) << c.group;
    }
}

TEST(PodAssetIndex, MapsEveryPodKindCodeToTheRegistryTable)
{
    // Codes of the world's pod kinds and the registry's own order.
    const int expected[15] = { PodAssetMainPod, PodAssetCargoPod, PodAssetSolarPanel,
        PodAssetEnginePod, PodAssetFuelPod, PodAssetCannonPod, PodAssetBombPod, PodAssetMinePod,
        PodAssetMissilePod, PodAssetTurretPod, -1, PodAssetSatellite, PodAssetSaucer,
        PodAssetClusterPod, PodAssetPrisoner };
    // The position in the table is the kind's code. Code 10 is valid but has no entry in the
    // registry and gives -1, just like the codes outside 0 to 14 below, so callers must check
    // before they index.
    for (int kind = 0; kind < 15; kind++) {
        EXPECT_EQ(PodAssetIndex(kind), expected[kind]) << kind;
    }
    EXPECT_EQ(PodAssetIndex(-1), -1);
    EXPECT_EQ(PodAssetIndex(15), -1);
}

TEST(ChunkSetBuild, TakesTheFirstTwentyChunkNamesInOrder)
{
    Mesh m;
    m.Create(8, 0, 0, 0, true);
    for (int i = 0; i < 8; i++) {
        // The three lowest bits of i choose the sign of each axis, which gives the eight corners
        // of a cube: i = 5 has bits 0 and 2 set and becomes (1, -1, 1).
        m.SetPosition(i, { i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f });
    }
    // 25 chunks in reverse order, and a group that is not one.
    m.root->AddChild("hull");
    // 25 names exceed the limit of 20, so the sorting has to come before the cut. Taking the first
    // twenty as they are added would give Chunk24 down to Chunk05 in place of Chunk00 to Chunk19.
    for (int i = 24; i >= 0; i--) {
        char name[16];
        std::snprintf(name, sizeof name, "Chunk%02d", i);
        m.root->AddChild(name);
    }
    // Called before the boxes are set by hand, so that those boxes are what Build finds.
    m.ComputeBounds();
    // Each piece a box of its own (a piece without geometry is left out).
    for (Group *g = m.root->firstChild; g; g = g->nextSibling) {
        // hull gets a box too, so it is left out of the set because of its name and not for want
        // of geometry.
        g->minimum = { -1.0f, -1.0f, -1.0f };
        g->maximum = { 1.0f, 1.0f, 1.0f };
    }
    ChunkSet set;
    ASSERT_TRUE(set.Build(m, nullptr));
    ASSERT_EQ(set.count, ChunkSet::MaxChunks);
    for (int i = 0; i < set.count; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "Chunk%02d", i);
        EXPECT_STREQ(set.chunks[i]->name, name);
        ASSERT_NE(set.shapes[i], nullptr);
    }

    Mesh plain;
    plain.Create(0, 0, 0, 0, true);
    plain.root->AddChild("hull");
    // The same set is built a second time. Build returns false for a mesh without chunks and must
    // also drop the twenty entries of the first build, or the set would go on pointing into the
    // other mesh.
    EXPECT_FALSE(set.Build(plain, nullptr));
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.shapes[0], nullptr);
}

} // namespace
