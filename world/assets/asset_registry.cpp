// AssetRegistry: the game's shared assets, loaded once in a fixed order.
#include "world/assets/asset_registry.h"

#include "core/gamedata.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/text.h"
#include "display/display.h"
#include "display/font.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"
#include "display/pointer.h"
#include "display/sky.h"
#include "sound/sample.h"
#include "sound/sound_system.h"
#include "sound/wave_stream.h"
#include "world/assets/chunk_set.h"
#include "world/physics/sphere_set.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

// Finds the game's shared models, particles, fonts, sounds and colours by name in a GameData and
// readies them for the display and the sound system, following constant tables. Load runs the
// steps in an order they depend on: pods, castle and explosion fragments come before the chunk
// sets, and the pod models before the colours. Raw pointers lead to objects the game data owns,
// while unique_ptr members belong to the registry. RestoreDeviceResources repeats the display work
// after a device loss; Free destroys what is owned and forgets the rest. TheDisplay and
// TheSoundSystem must exist before Load.
AssetRegistry *TheAssets = nullptr;

namespace {

// The pod table, in registry order: model and alternate model (null: none).
struct PodNames {
    const char *model;
    const char *alternate;
};
// A null name leaves that slot empty: the saucer row has no plain model, so its podModels entry
// stays null while altPodModels takes SaucerAlt.
constexpr PodNames PodTable[PodAssetCount] = {
    { "MainPod", "MainPodAlt" },
    { "SolarPanel", "SolarPanelAlt" },
    { "CargoPod", "CargoPodAlt" },
    { "EnginePod", "EnginePodAlt" },
    { "FuelPod", "FuelPodAlt" },
    { "MinePod", "MinePodAlt" },
    { "BombPod", "BombPodAlt" },
    { "MissilePod", "MissilePodAlt" },
    { "CannonPod", "CannonPodAlt" },
    { "TurretPod", "TurretPodAlt" },
    { "ClusterPod", "ClusterPodAlt" },
    { "Satellite", "SatelliteAlt" },
    { nullptr, "SaucerAlt" },
    { "Prisoner", "PrisonerAlt" },
};

// World pod kind code -> registry index.
constexpr int PodKindToAsset[15] = {
    PodAssetMainPod,
    PodAssetCargoPod,
    PodAssetSolarPanel,
    PodAssetEnginePod,
    PodAssetFuelPod,
    PodAssetCannonPod,
    PodAssetBombPod,
    PodAssetMinePod,
    PodAssetMissilePod,
    PodAssetTurretPod,
    -1, // the castle
    PodAssetSatellite,
    PodAssetSaucer,
    PodAssetClusterPod,
    PodAssetPrisoner,
};

// One planet layer. alphaFormat is the display's format for alpha textures while the layer loads,
// where 0 lets a texture keep its own; opaque textures keep their own in each layer.
struct SkyLayerRow {
    const char *model;
    const char *detail; // the detail texture, or null
    int alphaFormat;    // -1: 7 when texture memory is short
    float spinSpeed;    // radians per second
    bool shadow;        // casts a shadow on the layers under it
};
constexpr int ShortOfTextureMemory = -1;
// The two earth rows drop to 16-bit textures when memory is short. The cloud rows name a fixed
// format and keep it whatever is free, and they alone get a shadowed mesh.
constexpr SkyLayerRow SkyTable[SkyLayerCount] = {
    { "EarthGlobe", nullptr, ShortOfTextureMemory, 0.0005f, false },
    { "EarthGlobeAlt", nullptr, ShortOfTextureMemory, 0.0005f, false },
    { "OceanGlobeLo", nullptr, 0, 0.0f, false },
    { "OceanGlobeHi", nullptr, 0, 0.0f, false },
    { "CloudGlobe", "CloudDetail", Texture8888, 0.001f, true },
    { "CloudGlobeAlt", "CloudDetail", Texture8888, 0.001f, true },
};
// Below this much free texture memory the planet layers take 16-bit textures.
constexpr int SkyTextureMemory = 6000000;

// Equal names in both columns mean the impact has no separate alternate: both look-ups then give
// the same object. "ImpactPod" and "ImpactPodAlt" are two objects. Only the plain name is used for
// the sound.
struct ImpactNames {
    const char *plain;
    const char *alternate;
};
constexpr ImpactNames ImpactTable[ImpactAssetCount] = {
    { "ImpactTorch", "ImpactTorch" },
    { "ImpactCannon", "ImpactCannon" },
    { "ImpactCluster", "ImpactCluster" },
    { "ImpactTurret", "ImpactTurret" },
    { "ImpactExplosion", "ImpactExplosion" },
    { "ImpactNuke", "ImpactNuke" },
    { "ImpactPod", "ImpactPodAlt" },
    { "ImpactPodSmall", "ImpactPodSmallAlt" },
    { "ImpactSolar", "ImpactSolarAlt" },
    { "ImpactShield", "ImpactShield" },
};

// Each name is looked up three times, as particles, as fragments and as a sound. A weapon may lack
// any of them, so these misses are not reported.
constexpr const char *WeaponTable[WeaponAssetCount] = {
    "WeaponTorch",
    "WeaponCannon",
    "WeaponTurret",
    "WeaponMissile",
    "WeaponMine",
    "WeaponBomb",
    "WeaponSatellite",
    "WeaponCluster",
};

// The name finds both the composite and its sound. The particle count is handed to each emitter as
// it stands and not multiplied by the instances: EngineIon has 32 instances and 192 particles per
// emitter, not 32 times 192.
struct EffectSpec {
    const char *name;
    int instances;
    int particles; // per emitter
};
constexpr EffectSpec EffectTable[EffectAssetCount] = {
    { "EngineIon", 32, 192 },
    { "EngineExt", 48, 384 },
    { "EngineControl", 16, 128 },
    { "BurnSmall", 10, 80 },
    { "BurnLarge", 10, 80 },
    { "Buoy", 6, 150 },
    { "Fire", 9, 180 },
    { "Damage", 8, 160 },
};

// The plain name finds the composite, the fragments and the sound; the alternate name is used for
// fragments only.
struct ExplosionNames {
    const char *plain;
    const char *alternate;
};
constexpr ExplosionNames ExplosionTable[ExplosionAssetCount] = {
    { "ExplodePod", "ExplodePodAlt" },
    { "ExplodeMain", "ExplodeMain" },
    { "ExplodeRobot", "ExplodeRobot" },
    { "ExplodeSolar", "ExplodeSolarAlt" },
    { "ExplodeFuel", "ExplodeFuel" },
    { "ExplodeCastle", "ExplodeCastleAlt" },
    { "ExplodeMine", "ExplodeMine" },
    { "ExplodeMissile", "ExplodeMissile" },
    { "ExplodeBomb", "ExplodeBomb" },
    { "ExplodeSatellite", "ExplodeSatellite" },
    { "ExplodeCluster", "ExplodeCluster" },
    { "ExplodeAsteroid", "ExplodeAsteroid" },
    { "ExplodeFinale", "ExplodeFinale" },
};

constexpr const char *AmbientTable[AmbientSoundCount] = {
    "AmbientChunk",
    "AmbientCastle",
    "AmbientMine",
    "AmbientMissile",
    "AmbientBomb",
    "AmbientSaucer",
    "AmbientPortal",
};
// Unlike the ambient names, a name missing from this table or the two after it is reported.
constexpr const char *SelectTable[SelectSoundCount] = {
    "SelectTorch",
    "SelectCannon",
    "SelectCluster",
    "SelectMissile",
    "SelectMine",
    "SelectBomb",
    "WeaponDead",
};
constexpr const char *AttachTable[AttachSoundCount] = {
    "AttachSelect",
    "AttachPod",
    "AttachFuel",
    "AttachSolar",
    "DetachPod",
    "DetachSolar",
};
constexpr const char *InterfaceTable[InterfaceSoundCount] = {
    "UIInfo",
    "UIAlert",
    "UISuccess",
    "TickTock",
    "TimePortal",
};
constexpr const char *MusicTable[MusicAssetCount] = { "Cockpit", "Game1", "Game2", "Summary" };
constexpr const char *FontTable[FontAssetCount] = { "HUDMedium", "UIButton", "UILabel" };
// Appended to a FontTable name: "UIButton" with the third suffix gives "UIButtonGreek". The Latin
// entry must come first, since LoadFonts lets the later scripts fall back on it.
constexpr const char *ScriptSuffix[FontSetCount] = { "", "Cyrillic", "Greek" };

struct ColorSpec {
    const char *name;
    Color fallback;
};
// The fallbacks fill the colours from construction on and stand in for a colour the game data
// lacks, so an entry of colors is never unset. Rows are matched to colors by index.
constexpr ColorSpec ColorTable[AssetColorCount] = {
    { "HUDOverlay", { 0.933f, 0.345f, 0.133f, 1.0f } },
    { "HUDBackground", { 0.311f, 0.115f, 0.044f, 0.333f } },
    { "RadarBlipPod", { 0.65f, 0.65f, 0.65f, 1.0f } },
    { "RadarBlipPrisoner", { 0.0f, 0.8f, 0.0f, 1.0f } },
    { "RadarBlipIndigo", { 1.0f, 0.9f, 0.6f, 1.0f } },
    { "RadarBlipPlayer", { 1.0f, 1.0f, 1.0f, 1.0f } },
    { "RadarBlipOpponent", { 1.0f, 1.0f, 1.0f, 0.9f } },
    { "Fog", { 0.64f, 0.74f, 0.84f, 1.0f } },
    { "FogAlt", { 0.64f, 0.74f, 0.84f, 1.0f } },
    { "Halo", { 0.0f, 0.0f, 0.9f, 0.0f } },
    { "HaloAlt", { 0.9f, 0.0f, 0.0f, 0.0f } },
};

// The groups of the launch stage that are drawn; the "_lod" ones are hidden
// again once the display list is built.
constexpr const char *StageGroups[8] = {
    "body",
    "body_lod",
    "capsule_01",
    "capsule_01_lod",
    "capsule_02",
    "capsule_02_lod",
    "capsule_03",
    "capsule_03_lod",
};

// The two colour sets of the ocean layer: first three colours and power.
struct OceanTint {
    ColorValue ambient, diffuse, specular;
};
constexpr OceanTint DuskTint { { 0.212f, 0.192f, 0.141f, 1.0f }, { 0.424f, 0.388f, 0.286f, 1.0f },
    { 0.5f, 0.5f, 0.5f, 1.0f } };
constexpr OceanTint SeaTint { { 0.051f, 0.161f, 0.259f, 1.0f }, { 0.102f, 0.322f, 0.529f, 1.0f },
    { 0.6f, 0.6f, 0.6f, 1.0f } };
// One value for both sets, so changing the tint changes colours only.
constexpr float OceanPower = 15.0f;

// The mouse pointer: an arrow bitmap on one quad, in pixels.
constexpr Vec3 PointerCorners[4] = { { -3.75f, -36.25f, 0.0f }, { -3.75f, 3.75f, 0.0f },
    { 36.25f, 3.75f, 0.0f }, { 36.25f, -36.25f, 0.0f } };
constexpr float PointerUV[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } };

// Sets the display's texture formats for one load step and back to 0 after
// it, so that textures take their own format again.
class TextureFormats {
public:
    TextureFormats(int alpha, int opaque)
    {
        TheDisplay->AlphaTextureFormat = alpha;
        TheDisplay->OpaqueTextureFormat = opaque;
    }
    // Sets 0 and not the earlier values, so an object made inside another's scope would end the
    // outer one's formats too. The loaders hold one at a time. As a destructor it also runs when a
    // loop step is left by continue.
    ~TextureFormats()
    {
        TheDisplay->AlphaTextureFormat = 0;
        TheDisplay->OpaqueTextureFormat = 0;
    }
    TextureFormats(const TextureFormats &) = delete;
    TextureFormats &operator=(const TextureFormats &) = delete;
};

// The callers here ignore the result and keep the model's pointer either way.
bool Prepare(Mesh &model)
{
    return TheDisplay->PrepareModel(model, true);
}

// Pod and castle models: the fitted parts are left out of the display list,
// and the break-away parts are drawn by their owners.
void PrepareWithPartFilters(Mesh &model)
{
    // The order matters. MarkAttachParts sets or clears the flag of each top-level group, so
    // break-away parts are visible while the list is built; MarkBreakParts then only adds flags. A
    // group "chunk01" has hidden 0 during Prepare and 1 afterwards, while "dock01" has 1
    // throughout.
    MarkAttachParts(model);
    Prepare(model);
    MarkBreakParts(model);
}

void RebuildWithPartFilters(Mesh *model)
{
    // The same order as at loading. After a load the break-away parts are still hidden, so without
    // the first call, which clears their flags, they would be left out of the restored list.
    if (model) {
        MarkAttachParts(*model);
        TheDisplay->RestoreModel(*model);
        MarkBreakParts(*model);
    }
}

void Rebuild(Mesh *model)
{
    // A missing asset leaves a null pointer in its slot, so null is passed over here and in
    // RebuildWithPartFilters.
    if (model) {
        TheDisplay->RestoreModel(*model);
    }
}

std::unique_ptr<SphereSet> ShapeFromBox(const Vec3 &min, const Vec3 &max, bool asGrid)
{
    auto shape = std::make_unique<SphereSet>();
    shape->FromBox(min, max, asGrid);
    return shape;
}

std::unique_ptr<SphereSet> SingleSphere(float radius)
{
    auto shape = std::make_unique<SphereSet>();
    shape->MakeSingle(radius);
    return shape;
}

// The start of a model's top-level group list.
Group *TopGroups(Mesh &model)
{
    // A model without a root gives null, which ends the callers' loops at once.
    return model.root ? model.root->firstChild : nullptr;
}

// Gives a particle emitter its pool and drawing data where it has none yet.
void ReadyParticles(ParticleEmitter *emitter, int count)
{
    if (!emitter) {
        return;
    }
    // Pool and drawing data are tested apart, so a second call for the same emitter changes
    // nothing and the first caller's count stands. The pool comes before the data.
    if (!emitter->HasParticles()) {
        emitter->AllocParticles(count);
    }
    if (!emitter->HasData()) {
        TheDisplay->AttachParticleData(*emitter);
    }
}

// An emitter that never ages: it lives as long as its owner lets it.
void ReadyEndlessParticles(ParticleEmitter *emitter, int count)
{
    if (emitter) {
        // Set on each call, even when the emitter already has its pool.
        emitter->SetLifetimeAndMaxSize(FLT_MAX, FLT_MAX);
        ReadyParticles(emitter, count);
    }
}

void ReadyFragments(FragmentEmitter *emitter, int count)
{
    if (!emitter) {
        return;
    }
    // An impact with the same name in both columns arrives here twice; the tests make the second
    // call do nothing.
    if (!emitter->HasFragments()) {
        emitter->AllocFragments(count);
    }
    if (!emitter->HasData()) {
        TheDisplay->AttachFragmentData(*emitter);
    }
}

// The composite item of that name, null when missing or of another kind.
ParticleEffect *FindComposite(GameData &data, const char *name)
{
    Payload *p = data.GetComposite(name);
    // The tag is compared before the cast because Object() gives an untyped pointer: a composite
    // of another kind must not be read as a ParticleEffect.
    return p && p->Tag() == &PayloadTag<ParticleEffect> ? static_cast<ParticleEffect *>(p->Object())
                                                        : nullptr;
}

// A composite's instances, and particles and drawing data for its emitters.
void ReadyComposite(ParticleEffect *effect, int instances, int particles)
{
    if (!effect) {
        return;
    }
    // Asked for on each call, unlike the emitters' pools, which are made only where they are
    // lacking.
    effect->AllocInstances(instances);
    for (int i = 0; i < effect->EmitterCount(); i++) {
        ReadyParticles(effect->Emitter(i), particles);
    }
}

} // namespace

int PodAssetIndex(int podKind)
{
    // Kind codes and registry indices are in different orders: kind 1 is the cargo pod, while row
    // 1 of PodTable is the solar panel. The castle (kind 10) and codes outside 0..14 give -1, so
    // the result must be tested before it is used as an index.
    return podKind >= 0 && podKind < int(std::size(PodKindToAsset)) ? PodKindToAsset[podKind] : -1;
}

void MarkAttachParts(Mesh &model)
{
    static constexpr const char *Prefixes[]
        = { "dock", "engine", "weapon", "smoker", "piranha", "foot" };
    // Only the top-level groups are looked at; groups below them keep their flags.
    for (Group *g = TopGroups(model); g; g = g->nextSibling) {
        bool fitted = SameText(g->name, "light_fuelball");
        for (const char *p : Prefixes) {
            fitted = fitted || StartsWithNoCase(g->name, p);
        }
        // Written for each group, fitted or not, so this also clears what an earlier
        // MarkBreakParts set. PrepareWithPartFilters and RebuildWithPartFilters rely on that.
        g->hidden = fitted ? 1 : 0;
    }
}

void MarkBreakParts(Mesh &model)
{
    static constexpr const char *Prefixes[] = { "chunk", "ghost", "body", "block", "dude" };
    for (Group *g = TopGroups(model); g; g = g->nextSibling) {
        for (const char *p : Prefixes) {
            if (StartsWithNoCase(g->name, p)) {
                // Only ever sets the flag, so the parts hidden by MarkAttachParts stay hidden too.
                g->hidden = 1;
            }
        }
    }
}

// ---- the effect node pool and the castle pieces ----

EffectNodePool::EffectNodePool()
{
    // Links the array into one two-way chain with null at both ends, so that at first each node is
    // free: node 0 has no previous, and node NodeCount - 1 has no next. The links are addresses
    // inside this object.
    for (int i = 0; i < NodeCount; i++) {
        nodes[i].previous = i > 0 ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < NodeCount ? &nodes[i + 1] : nullptr;
    }
    freeList = &nodes[0];
}

// Defaulted here and not in the class because destroying the unique_ptr members needs the complete
// SphereSet and ChunkSet types, which this file includes.
CastlePiece::CastlePiece() = default;
CastlePiece::CastlePiece(CastlePiece &&) noexcept = default;
CastlePiece &CastlePiece::operator=(CastlePiece &&) noexcept = default;
CastlePiece::~CastlePiece() = default;

// ---- construction ----

AssetRegistry::AssetRegistry()
{
    BuildOwnedObjects();
    // Gives the colours usable values before Load has run.
    InitAssetColors();
}

AssetRegistry::~AssetRegistry()
{
    // Another registry may have become the global one meanwhile; that one must stay.
    if (TheAssets == this) {
        TheAssets = nullptr;
    }
}

// Makes only what is absent, so it can run both at construction and at the start of Load, where it
// brings back what Free destroyed. The pointer comes after its mesh because it is given the mesh's
// address. The HUD is not made here; it comes through InstallHud.
void AssetRegistry::BuildOwnedObjects()
{
    if (!sun) {
        sun = std::make_unique<Sun>();
    }
    if (!lensFlare) {
        lensFlare = std::make_unique<LensFlare>();
    }
    if (!halo) {
        halo = std::make_unique<Halo>();
    }
    if (!effectNodes) {
        effectNodes = std::make_unique<EffectNodePool>();
    }
    if (!skyLayers) {
        skyLayers = std::make_unique<OctantModel[]>(SkyLayerCount);
    }
    if (!pointerMesh) {
        pointerMesh = std::make_unique<Mesh>();
    }
    if (!pointerMaterial) {
        pointerMaterial = std::make_unique<Material>();
    }
    if (!pointer) {
        pointer = std::make_unique<ModelPointer>(pointerMesh.get());
    }
}

void AssetRegistry::InitAssetColors()
{
    for (int i = 0; i < AssetColorCount; i++) {
        colors[i] = ColorTable[i].fallback;
    }
}

void AssetRegistry::InstallHud(std::unique_ptr<HudAssets> installed)
{
    // Takes ownership and destroys a HUD installed earlier. Free destroys it too, and Load skips
    // the HUD when there is none, so it must be installed again before a later Load.
    hud = std::move(installed);
}

void AssetRegistry::ReportMissing(const char *kind, const char *name)
{
    // Kind and name together form the key, so a model and a sound of the same name are reported
    // apart, each once. The list is kept through Free, so a second Load does not log the same
    // misses again.
    std::string miss = std::string(kind) + " " + name;
    if (std::find(misses_.begin(), misses_.end(), miss) != misses_.end()) {
        return;
    }
    misses_.push_back(miss);
    Log::Printf("Missing %s %s\n", kind, name);
}

// Null is an ordinary result: loading goes on, the slot stays null and its users must test it.
Mesh *AssetRegistry::FindModel(GameData &data, const char *name, bool report)
{
    Mesh *model = data.Get<Mesh>(NodeType::Model, name);
    if (!model && report) {
        ReportMissing("model", name);
    }
    return model;
}

// The report flag is off for tables whose names also serve other kinds of asset, where having no
// sound is normal. The sample stays owned by the game data.
Sample *AssetRegistry::LoadSound(
    GameData &data, const char *name, bool notify, bool hardware, bool report)
{
    Sample *sample = data.Get<Sample>(NodeType::Sound, name);
    if (!sample) {
        if (report) {
            ReportMissing("sound", name);
        }
        return nullptr;
    }
    // Without a device the sample stays in memory and the game runs silent.
    TheSoundSystem->LoadSample(sample, notify, hardware);
    return sample;
}

// ---- loading ----

bool AssetRegistry::Load(GameData &data)
{
    // After Free the sun, the pointer and the other owned objects are gone, and the steps below
    // use them without a test.
    BuildOwnedObjects();
    strings = data.GetStringTable("Strings");
    // The string table is the only asset whose absence makes Load fail. The test comes before any
    // other loading; later misses are logged and leave a null or a fallback.
    if (!strings) {
        ReportMissing("string table", "Strings");
        return false;
    }
    LoadSky(data);
    LoadStarsAndMoon(data);
    LoadPods(data);
    LoadCastle(data);
    LoadSmallModels(data);
    LoadLaunchStages(data);
    capsuleDoors = LoadSound(data, "CapsuleDoors", false, false, true);
    LoadAsteroids(data);
    LoadEffects(data);
    LoadPointer(data);
    genericSmoke = data.Get<ParticleEmitter>(NodeType::Particle, "GenericSmoke");
    ReadyParticles(genericSmoke, 80);
    LoadImpactsWeaponsExplosions(data);
    // Needs the pod and castle models as well as the explosion fragments, so it has to follow all
    // three of their loaders.
    BuildChunkSets();
    LoadFonts(data);
    LoadSounds(data);
    LoadMusic(data);
    ambientColor = { 0.2f, 0.2f, 0.2f, 1.0f };
    sunColor = { 0.9f, 0.9f, 0.9f, 1.0f };
    // Follows LoadPods because it recolours a material of the cargo pod.
    LoadColors(data);
    LoadSkyObjects(data);
    return true;
}

void AssetRegistry::LoadSky(GameData &data)
{
    for (int j = 0; j < SkyLayerCount; j++) {
        const SkyLayerRow &row = SkyTable[j];
        OctantModel &layer = skyLayers[j];
        int alpha = row.alphaFormat;
        if (alpha == ShortOfTextureMemory) {
            // Free memory is read anew for each layer, so the layers loaded first can push a later
            // one down to 16 bits. With exactly 6000000 free, the textures still keep their own
            // format.
            alpha = TheDisplay->TextureMemoryFree < SkyTextureMemory ? Texture5551 : 0;
        }
        // Lives until the end of this loop step, so the shadowed mesh is prepared with the same
        // formats as the plain one.
        TextureFormats formats(alpha, 0);
        // Without its detail bitmap a layer loads plain.
        if (!layer.Load(data, row.model, row.detail)) {
            ReportMissing("model", row.model);
            continue;
        }
        layer.spinSpeed = row.spinSpeed;
        Prepare(*layer.mesh);
        // The shadowed mesh is a second mesh beside the plain one and needs its own preparation.
        // Where MakeShadowed gives false, the layer keeps only the plain mesh.
        if (row.shadow && layer.MakeShadowed()) {
            Prepare(*layer.shadowed);
        }
    }
}

void AssetRegistry::LoadStarsAndMoon(GameData &data)
{
    TextureFormats formats(0, Texture565);
    moon = FindModel(data, "Moon");
    if (moon) {
        // Scaled before Prepare, so that the display list is built at the new size.
        moon->Scale(1.3f);
        Prepare(*moon);
    }
    starfield = FindModel(data, "Starfield");
    if (starfield) {
        // Colours per vertex take the place of lighting. They must be on before the loop writes
        // them, and the loop must be over before Prepare builds the list.
        starfield->SetVertexColors(true);
        starfield->SetNormals(false);
        // The stars near the bottom of the sphere fade to nothing.
        float below = starfield->minimum.z + 1.0f;
        for (Vertex &v : starfield->vertices) {
            if (v.position.z < below) {
                v.color = 0;
            }
        }
        Prepare(*starfield);
    }
}

void AssetRegistry::LoadPods(GameData &data)
{
    TextureFormats formats(Texture5551, 0);
    // Serves both name columns. The collision shape is made from the model's box, so a pod without
    // a model gets neither.
    auto load = [&](const char *name, Mesh *&model, std::unique_ptr<SphereSet> &shape) {
        model = name ? FindModel(data, name) : nullptr;
        if (model) {
            PrepareWithPartFilters(*model);
            shape = ShapeFromBox(model->minimum, model->maximum, true);
        }
    };
    for (int k = 0; k < PodAssetCount; k++) {
        load(PodTable[k].model, podModels[k], podShapes[k]);
    }
    for (int k = 0; k < PodAssetCount; k++) {
        load(PodTable[k].alternate, altPodModels[k], altPodShapes[k]);
    }
}

// Fills a fresh piece. The name is stored before the look-up, so a piece without a model still has
// one; its block count is only meaningful when the result is true.
bool AssetRegistry::LoadCastlePiece(GameData &data, const char *name, CastlePiece &piece)
{
    piece.name = name;
    piece.model = FindModel(data, name);
    if (!piece.model) {
        return false;
    }
    PrepareWithPartFilters(*piece.model);
    piece.shape = ShapeFromBox(piece.model->minimum, piece.model->maximum, true);
    piece.blockCount = 0;
    // Blocks are numbered without gaps from block00, and the first missing number ends the search:
    // with block00, block01 and block03 the count is 2. The entries below blockCount are therefore
    // all filled, and a model without a root has none.
    for (int b = 0; b < CastlePiece::MaxBlocks && piece.model->root; b++) {
        char block[16];
        std::snprintf(block, sizeof block, "block%02d", b);
        // PrepareWithPartFilters has already hidden groups with such names at the top level, so
        // drawing them is left to the owner.
        Group *g = piece.model->root->FindChild(block);
        if (!g) {
            break;
        }
        piece.blocks[b] = g;
        piece.blockShapes[b] = ShapeFromBox(g->minimum, g->maximum, false);
        piece.blockCount++;
    }
    return true;
}

void AssetRegistry::LoadCastle(GameData &data)
{
    TextureFormats formats(Texture5551, 0);
    // The list is built anew, so loading again does not add the pods twice. That also ends the
    // names CastlePodName gave out earlier.
    castlePods.clear();
    if (DataNode *section = data.FindSection(NodeType::ModelSection)) {
        for (DataNode *n = section->FirstChild(); n; n = n->NextSibling()) {
            if (n->Type() == NodeType::Model && StartsWithNoCase(n->Name(), "CastlePod")) {
                CastlePiece piece;
                // The result is not looked at: a pod keeps its place in the list even without a
                // model, so indices follow the order of the section in the game data.
                LoadCastlePiece(data, n->Name(), piece);
                castlePods.push_back(std::move(piece));
            }
        }
    }
    castlePodCount = int(castlePods.size());
    // Drops the old shapes and chunks first, since LoadCastlePiece resets only part of a piece
    // when the model is missing.
    castleBody = CastlePiece {};
    LoadCastlePiece(data, "CastleBody18", castleBody);
}

void AssetRegistry::LoadSmallModels(GameData &data)
{
    {
        // The extra block ends the 16-bit format after the two couplings; the models below it load
        // with their textures' own formats.
        TextureFormats formats(Texture5551, 0);
        for (auto [name, model] :
            { std::pair { "Coupling", &coupling }, std::pair { "CouplingAlt", &couplingAlt } }) {
            *model = FindModel(data, name);
            if (*model) {
                Prepare(**model);
            }
        }
    }
    mainCutter = FindModel(data, "MainCutter");
    if (mainCutter) {
        // Both switches must be set before Prepare, as the list is built from the mesh as it
        // stands.
        mainCutter->SetVertexColors(true);
        mainCutter->SetNormals(false);
        Prepare(*mainCutter);
    }
    // The mine and the bomb are drawn by their owners' own lists.
    mine = FindModel(data, "Mine");
    if (mine) {
        // Only the collision shape is needed here. As no display list is made for the mine or the
        // bomb, RestoreDeviceResources has nothing to rebuild for them either.
        mineShape = ShapeFromBox(mine->minimum, mine->maximum, false);
    }
    bomb = FindModel(data, "Bomb");
    if (bomb) {
        bombShape = ShapeFromBox(bomb->minimum, bomb->maximum, false);
    }
    buoy = FindModel(data, "Buoy");
    if (buoy) {
        Prepare(*buoy);
        buoyShape = SingleSphere(buoy->radius);
    }
    soccerBall = FindModel(data, "SoccerBall");
    if (soccerBall) {
        // Before both Prepare and the shape, so that the drawn ball and the collision radius have
        // the same size.
        soccerBall->Scale(1.5f);
        Prepare(*soccerBall);
        soccerBallShape = SingleSphere(soccerBall->radius);
    }
    shield = FindModel(data, "Shield");
    if (shield) {
        Prepare(*shield);
    }
}

void AssetRegistry::LoadLaunchStages(GameData &data)
{
    const char *names[2] = { "Stage03", "Stage03Alt" };
    for (int s = 0; s < 2; s++) {
        LaunchStage &stage = launchStages[s];
        // Clears the group pointers of an earlier load, so a stage that is now missing does not
        // keep them.
        stage = LaunchStage {};
        stage.model = FindModel(data, names[s]);
        if (!stage.model || !stage.model->root) {
            continue;
        }
        Group *root = stage.model->root;
        // Groups outside StageGroups are hidden before Prepare and so stay out of the display
        // list. The names are compared whole: a group "body_02" is not kept.
        for (Group *g = root->firstChild; g; g = g->nextSibling) {
            bool kept = false;
            for (const char *name : StageGroups) {
                kept = kept || SameText(g->name, name);
            }
            g->hidden = kept ? 0 : 1;
        }
        Prepare(*stage.model);
        stage.body = root->FindChild("body");
        stage.bodyLod = root->FindChild("body_lod");
        for (int c = 0; c < 3; c++) {
            // StageGroups holds a pair per capsule after the two body names: c = 0 reads entries 2
            // and 3, and c = 2 reads entries 6 and 7. Reordering that table would mix up full and
            // "_lod" groups.
            stage.capsules[c] = root->FindChild(StageGroups[2 + 2 * c]);
            stage.capsuleLods[c] = root->FindChild(StageGroups[3 + 2 * c]);
        }
        // They had to be visible during Prepare to get into the list. Hiding them afterwards
        // leaves the full groups as the ones first shown. Any of the four may be absent.
        for (Group *lod :
            { stage.bodyLod, stage.capsuleLods[0], stage.capsuleLods[1], stage.capsuleLods[2] }) {
            if (lod) {
                lod->hidden = 1;
            }
        }
    }
}

void AssetRegistry::LoadAsteroids(GameData &data)
{
    TextureFormats formats(0, Texture565);
    const char *names[AsteroidSizeCount] = { "AsteroidSmall", "AsteroidMedium", "AsteroidLarge" };
    for (int i = 0; i < AsteroidSizeCount; i++) {
        asteroids[i] = FindModel(data, names[i]);
        if (asteroids[i]) {
            Prepare(*asteroids[i]);
            asteroidShapes[i] = ShapeFromBox(asteroids[i]->minimum, asteroids[i]->maximum, true);
            // Only asteroids that loaded have a shape to set this on.
            asteroidShapes[i]->restitution = 0.75f;
        }
    }
}

void AssetRegistry::LoadEffects(GameData &data)
{
    portal = FindComposite(data, "Portal");
    if (!portal) {
        ReportMissing("composite", "Portal");
    }
    // A missing portal is null here, and ReadyComposite passes it over; the same holds for the two
    // emitters below.
    ReadyComposite(portal, 1, 30);

    prisonerParticles = data.Get<ParticleEmitter>(NodeType::Particle, "Prisoner");
    if (!prisonerParticles) {
        ReportMissing("particle", "Prisoner");
    }
    ReadyEndlessParticles(prisonerParticles, 10);
    fuelBallParticles = data.Get<ParticleEmitter>(NodeType::Particle, "FuelBall");
    if (!fuelBallParticles) {
        ReportMissing("particle", "FuelBall");
    }
    ReadyEndlessParticles(fuelBallParticles, 16);

    const char *glows[3] = { "NavRed", "NavGreen", "NavIndigo" };
    for (int i = 0; i < 3; i++) {
        navGlows[i] = data.Get<Glow>(NodeType::Glow, glows[i]);
        if (navGlows[i]) {
            // The nodes belong to the glow that was found, so the loop makes them only for a name
            // the game data has.
            navGlows[i]->AllocNodes(16);
        } else {
            ReportMissing("glow", glows[i]);
        }
    }
}

void AssetRegistry::LoadPointer(GameData &data)
{
    pointerMaterial->SetName("Cursor");
    if (Bitmap *cursor = data.Get<Bitmap>(NodeType::Bitmap, "Cursor")) {
        // The material takes a copy of the bitmap. When the bitmap is missing, the mesh is still
        // built and the pointer still works, without its arrow.
        pointerMaterial->texture.Copy(*cursor);
    } else {
        ReportMissing("bitmap", "Cursor");
    }
    Mesh &mesh = *pointerMesh;
    mesh.Create(4, 1, 0, 1, true);
    for (int i = 0; i < 4; i++) {
        mesh.SetPosition(i, PointerCorners[i]);
        mesh.SetUV(i, PointerUV[i][0], PointerUV[i][1]);
    }
    mesh.SetQuad(0, 0, 1, 2, 3);
    // The mesh keeps the material's address, so the material has to outlive it; Free destroys them
    // in that order.
    mesh.SetMaterial(0, pointerMaterial.get());
    mesh.SetVertexColors(true);
    mesh.SetNormals(false);
    mesh.SetTextured(true);
    Prepare(mesh);
    // The bounds are the display's size at this moment, from the origin to (Width, Height).
    pointer->SetBounds(
        Vec2 { 0.0f, 0.0f }, Vec2 { float(TheDisplay->Width), float(TheDisplay->Height) });
}

// Shared by the impact, weapon and explosion tables: an effect item of the
// alternate name is only made ready when it is not the plain one.
void AssetRegistry::LoadImpactsWeaponsExplosions(GameData &data)
{
    auto particle
        = [&](const char *name) { return data.Get<ParticleEmitter>(NodeType::Particle, name); };
    auto fragment
        = [&](const char *name) { return data.Get<FragmentEmitter>(NodeType::Fragment, name); };
    // With equal names the plain and the alternate slot hold the same emitter, and the second
    // Ready call finds it complete. Missing items stay null without a report, since an impact may
    // have fragments, particles or both.
    for (int k = 0; k < ImpactAssetCount; k++) {
        impactFragments[k] = fragment(ImpactTable[k].plain);
        ReadyFragments(impactFragments[k], 50);
        altImpactFragments[k] = fragment(ImpactTable[k].alternate);
        ReadyFragments(altImpactFragments[k], 50);
        impactParticles[k] = particle(ImpactTable[k].plain);
        ReadyParticles(impactParticles[k], 16);
        altImpactParticles[k] = particle(ImpactTable[k].alternate);
        ReadyParticles(altImpactParticles[k], 16);
    }
    for (int k = 0; k < WeaponAssetCount; k++) {
        weaponParticles[k] = particle(WeaponTable[k]);
        // Weapon particles are endless because they last as long as the weapon's owner keeps them;
        // the impact particles above keep the lifetime from their data.
        ReadyEndlessParticles(weaponParticles[k], 20);
        weaponFragments[k] = fragment(WeaponTable[k]);
        ReadyFragments(weaponFragments[k], 100);
    }
    for (int k = 0; k < EffectAssetCount; k++) {
        ParticleEffect *effect = FindComposite(data, EffectTable[k].name);
        if (!effect) {
            ReportMissing("composite", EffectTable[k].name);
        }
        // Stored even when null, so that the slot does not keep a pointer from an earlier load.
        effectComposites[k] = effect;
    }
    for (int k = 0; k < EffectAssetCount; k++) {
        ReadyComposite(effectComposites[k], EffectTable[k].instances, EffectTable[k].particles);
    }
    for (int k = 0; k < ExplosionAssetCount; k++) {
        ParticleEffect *effect = FindComposite(data, ExplosionTable[k].plain);
        explosionComposites[k] = effect;
        // Each explosion gets 8 instances and 40 particles per emitter. A missing composite is not
        // reported here, unlike one from EffectTable.
        ReadyComposite(effect, 8, 40);
        explosionFragments[k] = fragment(ExplosionTable[k].plain);
        ReadyFragments(explosionFragments[k], 50);
        altExplosionFragments[k] = fragment(ExplosionTable[k].alternate);
        ReadyFragments(altExplosionFragments[k], 50);
    }
}

void AssetRegistry::BuildChunkSets()
{
    auto build = [](Mesh *model, FragmentEmitter *dust, std::unique_ptr<ChunkSet> &set) {
        // The old set goes even when there is no model now, so a set never outlasts the model it
        // was built from. The fragments handed on may be null.
        set.reset();
        if (model) {
            set = std::make_unique<ChunkSet>();
            set->Build(*model, dust);
        }
    };
    for (int k = 0; k < PodAssetCount; k++) {
        // Solar panels break with their own dust, the other pods with the common one. The
        // alternate pods take the alternate column: "ExplodeSolarAlt" for the panel and
        // "ExplodePodAlt" for the rest.
        bool solar = k == PodAssetSolarPanel;
        build(podModels[k], explosionFragments[solar ? ExplodeSolar : ExplodePod], podChunks[k]);
        build(altPodModels[k], altExplosionFragments[solar ? ExplodeSolar : ExplodePod],
            altPodChunks[k]);
    }
    // The castle has no alternate set: its pods and its body share the plain "ExplodeCastle"
    // fragments.
    for (CastlePiece &piece : castlePods) {
        build(piece.model, explosionFragments[ExplodeCastle], piece.chunks);
    }
    build(castleBody.model, explosionFragments[ExplodeCastle], castleBody.chunks);
}

void AssetRegistry::LoadFonts(GameData &data)
{
    for (int f = 0; f < FontAssetCount; f++) {
        // Latin is done first for each font, so its slot is filled when a later script needs it.
        // Without "HUDMediumGreek" the Greek slot takes the pointer of "HUDMedium"; without that
        // one too, it stays null. A shared font is linked only once.
        for (int s = 0; s < FontSetCount; s++) {
            std::string name = std::string(FontTable[f]) + ScriptSuffix[s];
            Font *font = data.Get<Font>(NodeType::Font, name.c_str());
            if (font) {
                TheDisplay->LinkFont(*font);
            } else {
                ReportMissing("font", name.c_str());
                // Other scripts fall back on the Latin font.
                font = s == FontSetLatin ? nullptr : fonts[FontSetLatin][f];
            }
            fonts[s][f] = font;
        }
    }
    // currentFonts holds copies of the pointers, so it has to be filled again after each load.
    SelectFontSet(FontSetLatin);
}

void AssetRegistry::LoadSounds(GameData &data)
{
    for (int k = 0; k < EffectAssetCount; k++) {
        // The effect and ambient sounds are the ones loaded with the hardware flag, and the same
        // two tables are reloaded in RestoreDeviceResources. A change of the flag here needs a
        // matching change there.
        effectSounds[k] = LoadSound(data, EffectTable[k].name, true, true, false);
    }
    for (int k = 0; k < AmbientSoundCount; k++) {
        ambientSounds[k] = LoadSound(data, AmbientTable[k], true, true, false);
    }
    for (int k = 0; k < ImpactAssetCount; k++) {
        // Only plain names are looked up, so the alternate form of an impact uses the same sound.
        // The explosions below work the same way.
        impactSounds[k] = LoadSound(data, ImpactTable[k].plain, true, false, false);
    }
    for (int k = 0; k < WeaponAssetCount; k++) {
        weaponSounds[k] = LoadSound(data, WeaponTable[k], true, false, false);
    }
    for (int k = 0; k < ExplosionAssetCount; k++) {
        explosionSounds[k] = LoadSound(data, ExplosionTable[k].plain, true, false, false);
    }
    for (int k = 0; k < SelectSoundCount; k++) {
        selectSounds[k] = LoadSound(data, SelectTable[k], false, false, true);
    }
    for (int k = 0; k < AttachSoundCount; k++) {
        attachSounds[k] = LoadSound(data, AttachTable[k], false, false, true);
    }
    for (int k = 0; k < InterfaceSoundCount; k++) {
        interfaceSounds[k] = LoadSound(data, InterfaceTable[k], false, false, true);
    }
}

void AssetRegistry::LoadMusic(GameData &data)
{
    for (int k = 0; k < MusicAssetCount; k++) {
        WaveStream *stream = data.Get<WaveStream>(NodeType::Music, MusicTable[k]);
        // Stored before the test, so a missing piece of music leaves null in its slot.
        music[k] = stream;
        if (!stream) {
            ReportMissing("music", MusicTable[k]);
            continue;
        }
        // Tests its file once and makes it a stream the music can play.
        TheSoundSystem->OpenStream(stream);
    }
}

void AssetRegistry::LoadColors(GameData &data)
{
    for (int i = 0; i < AssetColorCount; i++) {
        if (const Color *c = data.GetColor(ColorTable[i].name)) {
            // Copied by value, so the colours stay valid after the game data has gone.
            colors[i] = *c;
        } else {
            colors[i] = ColorTable[i].fallback;
            ReportMissing("colour", ColorTable[i].name);
        }
    }
    // The cargo pod's ghost shows where a pod would dock, in the HUD's colour.
    Mesh *cargo = podModels[PodAssetCargoPod];
    if (!cargo) {
        return;
    }
    for (Material *m : cargo->materials) {
        // An exact comparison, case included, unlike the group name tests. Only the first material
        // of that name is changed.
        if (m && std::strcmp(m->name, "orange_ghost") == 0) {
            const Color &hud = colors[ColorHUDOverlay];
            m->ambient = { hud.r, hud.g, hud.b, hud.a };
            // Half transparent whatever the alpha of the HUD colour is; the ambient colour above
            // keeps that alpha. With the fallback colour the diffuse value is (0.933, 0.345,
            // 0.133, 0.5).
            m->diffuse = { hud.r, hud.g, hud.b, 0.5f };
            // The pod was prepared long before, so the display has to be told of the new colours.
            TheDisplay->UpdateMaterial(*m);
            break;
        }
    }
}

void AssetRegistry::LoadSkyObjects(GameData &data)
{
    // The HUD is optional; the sun, the flare and the halo were made by BuildOwnedObjects at the
    // start of Load.
    if (hud) {
        hud->Load(data);
    }
    sun->Load(data);
    lensFlare->Load(data);
    halo->Prepare();
}

// ---- after a device loss ----

void AssetRegistry::RestoreDeviceResources()
{
    for (const LaunchStage &stage : launchStages) {
        Rebuild(stage.model);
    }
    // The small models that were given a display list in LoadSmallModels. One added there with
    // Prepare belongs in this list as well.
    for (Mesh *m : { shield, buoy, soccerBall, mainCutter, coupling, couplingAlt }) {
        Rebuild(m);
    }
    for (int k = 0; k < PodAssetCount; k++) {
        // Plain Rebuild would not do for pods and castle pieces: their break-away parts are hidden
        // by now and have to be shown while the list is made.
        RebuildWithPartFilters(podModels[k]);
    }
    for (int k = 0; k < PodAssetCount; k++) {
        RebuildWithPartFilters(altPodModels[k]);
    }
    for (CastlePiece &piece : castlePods) {
        RebuildWithPartFilters(piece.model);
    }
    RebuildWithPartFilters(castleBody.model);
    Rebuild(moon);
    Rebuild(starfield);
    // Free takes the layers away, so the array itself may be null. Inside it, a layer that did not
    // load or has no shadowed mesh is passed over by Rebuild.
    if (skyLayers) {
        for (int j = 0; j < SkyLayerCount; j++) {
            Rebuild(skyLayers[j].mesh);
            Rebuild(skyLayers[j].shadowed.get());
        }
    }
    for (Mesh *m : asteroids) {
        Rebuild(m);
    }
    Rebuild(pointerMesh.get());
    if (hud) {
        hud->Restore();
    }
    if (sun) {
        sun->Restore();
    }
    if (lensFlare) {
        lensFlare->Restore();
    }
    // Only the samples loaded with the hardware flag are loaded again; the others are left as they
    // are.
    for (Sample *s : effectSounds) {
        TheSoundSystem->ReloadSample(s);
    }
    for (Sample *s : ambientSounds) {
        TheSoundSystem->ReloadSample(s);
    }
}

// ---- shut-down ----

void AssetRegistry::Free()
{
    // The pointer refers to the mesh and the mesh to the material, so they go in that order.
    pointer.reset();
    pointerMesh.reset();
    // At shut-down the display may be gone already, and the material may never have been given a
    // slot. Otherwise it is unlinked while it still exists.
    if (pointerMaterial && pointerMaterial->displaySlot && TheDisplay) {
        TheDisplay->UnlinkMaterial(*pointerMaterial);
    }
    pointerMaterial.reset();
    effectNodes.reset();
    halo.reset();
    lensFlare.reset();
    sun.reset();
    hud.reset();
    // Owned chunk sets and shapes are destroyed; the models belong to the game data, so their
    // pointers are only set to null.
    for (int k = 0; k < PodAssetCount; k++) {
        podChunks[k].reset();
        altPodChunks[k].reset();
        podShapes[k].reset();
        altPodShapes[k].reset();
        podModels[k] = altPodModels[k] = nullptr;
    }
    castlePods.clear();
    // Must follow the vector, as the look-ups test their index against this count and not against
    // the vector's size.
    castlePodCount = 0;
    castleBody = CastlePiece {};
    skyLayers.reset();
    mineShape.reset();
    bombShape.reset();
    buoyShape.reset();
    soccerBallShape.reset();
    for (int i = 0; i < AsteroidSizeCount; i++) {
        asteroidShapes[i].reset();
        asteroids[i] = nullptr;
    }

    // What the game data owns is gone with it: forget every pointer into it.
    strings = nullptr;
    // Nothing is deleted from here on; these objects are not the registry's. Missing one would
    // leave a pointer that a later look-up could follow, so a new asset pointer needs its line
    // here.
    starfield = moon = nullptr;
    coupling = couplingAlt = shield = mine = bomb = mainCutter = buoy = soccerBall = nullptr;
    for (LaunchStage &stage : launchStages) {
        stage = LaunchStage {};
    }
    capsuleDoors = nullptr;
    portal = nullptr;
    prisonerParticles = fuelBallParticles = genericSmoke = nullptr;
    std::fill(std::begin(navGlows), std::end(navGlows), nullptr);
    std::fill(std::begin(impactParticles), std::end(impactParticles), nullptr);
    std::fill(std::begin(altImpactParticles), std::end(altImpactParticles), nullptr);
    std::fill(std::begin(impactFragments), std::end(impactFragments), nullptr);
    std::fill(std::begin(altImpactFragments), std::end(altImpactFragments), nullptr);
    std::fill(std::begin(impactSounds), std::end(impactSounds), nullptr);
    std::fill(std::begin(weaponParticles), std::end(weaponParticles), nullptr);
    std::fill(std::begin(weaponFragments), std::end(weaponFragments), nullptr);
    std::fill(std::begin(weaponSounds), std::end(weaponSounds), nullptr);
    std::fill(std::begin(selectSounds), std::end(selectSounds), nullptr);
    std::fill(std::begin(ambientSounds), std::end(ambientSounds), nullptr);
    std::fill(std::begin(effectComposites), std::end(effectComposites), nullptr);
    std::fill(std::begin(effectSounds), std::end(effectSounds), nullptr);
    std::fill(std::begin(explosionComposites), std::end(explosionComposites), nullptr);
    std::fill(std::begin(explosionFragments), std::end(explosionFragments), nullptr);
    std::fill(std::begin(altExplosionFragments), std::end(altExplosionFragments), nullptr);
    std::fill(std::begin(explosionSounds), std::end(explosionSounds), nullptr);
    std::fill(std::begin(attachSounds), std::end(attachSounds), nullptr);
    std::fill(std::begin(interfaceSounds), std::end(interfaceSounds), nullptr);
    std::fill(std::begin(currentFonts), std::end(currentFonts), nullptr);
    // A fallback font stands in several sets at once, so the sets are cleared together with
    // currentFonts above, which holds copies from one of them.
    for (auto &set : fonts) {
        std::fill(std::begin(set), std::end(set), nullptr);
    }
    std::fill(std::begin(music), std::end(music), nullptr);
}

// ---- look-ups ----

int AssetRegistry::FindCastlePod(const char *name) const
{
    for (int i = 0; i < castlePodCount; i++) {
        // A null name is compared as an empty one. The first match wins, and -1 means that there
        // is none.
        if (SameText(castlePods[std::size_t(i)].name.c_str(), name ? name : "")) {
            return i;
        }
    }
    return -1;
}

const char *AssetRegistry::CastlePodName(int index) const
{
    // The text belongs to the piece in castlePods, so it must not be kept past the next Load or
    // Free.
    return index >= 0 && index < castlePodCount ? castlePods[std::size_t(index)].name.c_str()
                                                : nullptr;
}

void AssetRegistry::SelectFontSet(int script)
{
    // An unknown script leaves the current fonts as they were.
    if (script < 0 || script >= FontSetCount) {
        return;
    }
    // The pointers of one row are copied, so text drawn through currentFonts changes script at
    // once without a new look-up.
    std::copy(std::begin(fonts[script]), std::end(fonts[script]), currentFonts);
}

void AssetRegistry::TintOceanLayer(bool dusk)
{
    // Null after Free or when the layer's model did not load; there is then nothing to tint.
    Mesh *ocean = skyLayers ? skyLayers[OceanLayer].mesh : nullptr;
    if (!ocean) {
        return;
    }
    const OceanTint &tint = dusk ? DuskTint : SeaTint;
    for (Material *m : ocean->materials) {
        if (!m) {
            continue;
        }
        m->ambient = tint.ambient;
        m->diffuse = tint.diffuse;
        m->specular = tint.specular;
        m->power = OceanPower;
        // The display is told of each changed material, since the layer was prepared with the
        // earlier colours. Both tints write the same four values, so they can be switched back and
        // forth.
        TheDisplay->UpdateMaterial(*m);
    }
}
