// The asset registry: one flat record of every shared asset of the game (the
// string table, the sky, the pod models and their shapes and chunk sets, the
// castle pieces, effects, sounds, music, fonts, colours, the mouse pointer and
// the sky objects), found by fixed field rather than by name. Load fills it
// once at start-up from the game data and uploads what the display needs;
// RestoreDeviceResources makes the device copies again after a device loss;
// Free releases what the registry owns at shut-down. Models, sounds, effects
// and fonts belong to the game data and die with GameData::Reset; the
// registry owns the chunk sets, the collision shapes, the castle records, the
// sky layers and the objects its constructor builds.
#pragma once

#include "core/maths.h"
#include "core/strings.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/pointer.h"
#include "display/sky.h"

#include <memory>
#include <string>
#include <vector>

class ChunkSet;
class Font;
class FragmentEmitter;
class GameData;
class Glow;
class ParticleEffect;
class ParticleEmitter;
class Sample;
class SoundStream;
class SphereSet;
class StringTable;

// The registry's own order of the pod kinds (the order of its pod table,
// which differs from the world's pod kind codes: see PodAssetIndex).
enum PodAsset : int {
    PodAssetMainPod,
    PodAssetSolarPanel,
    PodAssetCargoPod,
    PodAssetEnginePod,
    PodAssetFuelPod,
    PodAssetMinePod,
    PodAssetBombPod,
    PodAssetMissilePod,
    PodAssetCannonPod,
    PodAssetTurretPod,
    PodAssetClusterPod,
    PodAssetSatellite,
    PodAssetSaucer,
    PodAssetPrisoner,
    PodAssetCount
};

// The registry index of a world pod kind code (0 MainPod, 1 CargoPod,
// 2 SolarPanel, 3 EnginePod, 4 FuelPod, 5 CannonPod, 6 BombPod, 7 MinePod,
// 8 MissilePod, 9 TurretPod, 10 Castle, 11 Satellite, 12 Saucer,
// 13 ClusterPod, 14 Prisoner); -1 for the castle, which has no pod model, and
// for codes outside 0..14.
int PodAssetIndex(int podKind);

// Impacts, by the impact tables.
enum ImpactAsset : int {
    ImpactTorch,
    ImpactCannon,
    ImpactCluster,
    ImpactTurret,
    ImpactExplosion,
    ImpactNuke,
    ImpactPod,
    ImpactPodSmall,
    ImpactSolar,
    ImpactShield,
    ImpactAssetCount
};

enum WeaponAsset : int {
    WeaponTorch,
    WeaponCannon,
    WeaponTurret,
    WeaponMissile,
    WeaponMine,
    WeaponBomb,
    WeaponSatellite,
    WeaponCluster,
    WeaponAssetCount
};

// The looping effects: composites and sounds of the same names.
enum EffectAsset : int {
    EffectEngineIon,
    EffectEngineExt,
    EffectEngineControl,
    EffectBurnSmall,
    EffectBurnLarge,
    EffectBuoy,
    EffectFire,
    EffectDamage,
    EffectAssetCount
};

enum ExplosionAsset : int {
    ExplodePod,
    ExplodeMain,
    ExplodeRobot,
    ExplodeSolar,
    ExplodeFuel,
    ExplodeCastle,
    ExplodeMine,
    ExplodeMissile,
    ExplodeBomb,
    ExplodeSatellite,
    ExplodeCluster,
    ExplodeAsteroid,
    ExplodeFinale,
    ExplosionAssetCount
};

enum SelectSound : int {
    SelectTorch,
    SelectCannon,
    SelectCluster,
    SelectMissile,
    SelectMine,
    SelectBomb,
    SelectWeaponDead,
    SelectSoundCount
};

enum AmbientSound : int {
    AmbientChunk,
    AmbientCastle,
    AmbientMine,
    AmbientMissile,
    AmbientBomb,
    AmbientSaucer,
    AmbientPortal,
    AmbientSoundCount
};

enum AttachSound : int {
    AttachSelect,
    AttachPod,
    AttachFuel,
    AttachSolar,
    DetachPod,
    DetachSolar,
    AttachSoundCount
};

enum InterfaceSound : int {
    SoundUIInfo,
    SoundUIAlert,
    SoundUISuccess,
    SoundTickTock,
    SoundTimePortal,
    InterfaceSoundCount
};

enum MusicAsset : int { MusicCockpit, MusicGame1, MusicGame2, MusicSummary, MusicAssetCount };

// The three fonts of each script, and the scripts of SelectFontSet.
enum FontAsset : int { FontHUDMedium, FontUIButton, FontUILabel, FontAssetCount };
enum FontScriptSet : int { FontSetLatin, FontSetCyrillic, FontSetGreek, FontSetCount };

// The named colours, by the colour table.
enum AssetColor : int {
    ColorHUDOverlay,
    ColorHUDBackground,
    ColorRadarBlipPod,
    ColorRadarBlipPrisoner,
    ColorRadarBlipIndigo,
    ColorRadarBlipPlayer,
    ColorRadarBlipOpponent,
    ColorFog,
    ColorFogAlt,
    ColorHalo,
    ColorHaloAlt,
    AssetColorCount
};

enum AsteroidSize : int { AsteroidSmall, AsteroidMedium, AsteroidLarge, AsteroidSizeCount };

// The six sky layers: planet, alternate planet, low and high ocean, clouds
// and alternate clouds.
constexpr int SkyLayerCount = 6;
// The layer TintOceanLayer recolours ("OceanGlobeLo").
constexpr int OceanLayer = 2;

// What the registry needs of the heads-up display, which lives above the
// world: the game installs the real one before loading.
class HudAssets {
public:
    virtual ~HudAssets() = default;
    // Loads the display's pictures and models from the game data.
    virtual bool Load(GameData &data) = 0;
    // Makes its device copies again after a device loss.
    virtual void Restore() = 0;
};

// Nodes for effects that follow the viewed craft. No code takes nodes from
// it; its update and draw do nothing.
class EffectNodePool {
public:
    static constexpr int NodeCount = 48;

    struct Node {
        Node *previous = nullptr, *next = nullptr;
        Matrix matrix;
        float values[2] = { 0.0f, 1.0f };
    };

    // Every node identity and on the free list.
    EffectNodePool();
    void Update(const Vec3 &, const Vec3 &, const Vec3 &) { }
    void Draw() { }

    Node nodes[NodeCount];
    Node *freeList = nullptr;
    Matrix matrices[2];
    float values[2][2] = { { 0.0f, 1.0f }, { 0.0f, 1.0f } };
};

// A castle piece: a castle pod or the castle body, with its breakable blocks.
struct CastlePiece {
    static constexpr int MaxBlocks = 8;

    std::string name;
    Mesh *model = nullptr; // the game data's
    std::unique_ptr<ChunkSet> chunks;
    std::unique_ptr<SphereSet> shape;
    int blockCount = 0;
    Group *blocks[MaxBlocks] = {}; // "block00", "block01", ... of the model
    std::unique_ptr<SphereSet> blockShapes[MaxBlocks];

    CastlePiece();
    CastlePiece(CastlePiece &&) noexcept;
    CastlePiece &operator=(CastlePiece &&) noexcept;
    ~CastlePiece();
};

// The launch stage model with its capsules and their low-detail groups.
struct LaunchStage {
    Mesh *model = nullptr;
    Group *body = nullptr, *bodyLod = nullptr;
    Group *capsules[3] = {}, *capsuleLods[3] = {};
};

class AssetRegistry {
public:
    // Builds the sky objects, the pointer and the effect node pool, and the
    // default colours.
    AssetRegistry();
    AssetRegistry(const AssetRegistry &) = delete;
    AssetRegistry &operator=(const AssetRegistry &) = delete;
    ~AssetRegistry();

    // Fills the registry from the game data in its fixed order and uploads
    // the models to TheDisplay and the sounds to TheSoundSystem. False only
    // when the string table "Strings" is missing; every other missing item is
    // reported and leaves its field null (or, for fonts and colours, a
    // fallback).
    bool Load(GameData &data);
    // After a device loss or mode change: rebuilds every display list, the
    // sky objects' device copies and the looping sounds' buffers.
    void RestoreDeviceResources();
    // Deletes what the registry owns and clears every field.
    void Free();

    // The castle-pod record whose name matches ignoring case; -1 when none.
    int FindCastlePod(const char *name) const;
    // Null for an index outside the records.
    const char *CastlePodName(int index) const;
    // FontSetLatin, FontSetCyrillic or FontSetGreek makes that script's fonts
    // current; any other value changes nothing.
    void SelectFontSet(int script);
    // Recolours the ocean layer's materials: the launch's dusk colours when
    // true, the sea's when false. Nothing without that layer.
    void TintOceanLayer(bool dusk);
    // The default colours of the colour table.
    void InitAssetColors();
    // The heads-up display to load and restore with the rest (owned).
    void InstallHud(std::unique_ptr<HudAssets> hud);

    // Logs "Missing <kind> <name>" the first time an item is missed.
    void ReportMissing(const char *kind, const char *name);
    // Every miss so far, as "<kind> <name>", in the order reported.
    const std::vector<std::string> &Misses() const { return misses_; }

    // ---- the fields, in record order ----
    StringTable *strings = nullptr;
    std::unique_ptr<HudAssets> hud;
    std::unique_ptr<Sun> sun;
    std::unique_ptr<LensFlare> lensFlare;
    std::unique_ptr<Halo> halo;
    std::unique_ptr<EffectNodePool> effectNodes;
    std::unique_ptr<OctantModel[]> skyLayers; // SkyLayerCount of them
    Mesh *starfield = nullptr;
    Mesh *moon = nullptr;
    Mesh *podModels[PodAssetCount] = {};
    Mesh *altPodModels[PodAssetCount] = {};
    std::unique_ptr<ChunkSet> podChunks[PodAssetCount];
    std::unique_ptr<ChunkSet> altPodChunks[PodAssetCount];
    std::unique_ptr<SphereSet> podShapes[PodAssetCount];
    std::unique_ptr<SphereSet> altPodShapes[PodAssetCount];
    int castlePodCount = 0;
    std::vector<CastlePiece> castlePods;
    CastlePiece castleBody;
    Mesh *coupling = nullptr;
    Mesh *couplingAlt = nullptr;
    Mesh *shield = nullptr;
    Mesh *mine = nullptr;
    Mesh *bomb = nullptr;
    Mesh *mainCutter = nullptr;
    Mesh *buoy = nullptr;
    Mesh *soccerBall = nullptr;
    std::unique_ptr<SphereSet> mineShape;
    std::unique_ptr<SphereSet> bombShape;
    std::unique_ptr<SphereSet> buoyShape;
    std::unique_ptr<SphereSet> soccerBallShape;
    Mesh *asteroids[AsteroidSizeCount] = {};
    std::unique_ptr<SphereSet> asteroidShapes[AsteroidSizeCount];
    LaunchStage launchStages[2]; // "Stage03", "Stage03Alt"
    Sample *capsuleDoors = nullptr;
    ParticleEffect *portal = nullptr;
    ParticleEmitter *prisonerParticles = nullptr;
    ParticleEmitter *fuelBallParticles = nullptr;
    Glow *navGlows[3] = {}; // red, green, indigo
    ParticleEmitter *impactParticles[ImpactAssetCount] = {};
    ParticleEmitter *altImpactParticles[ImpactAssetCount] = {};
    FragmentEmitter *impactFragments[ImpactAssetCount] = {};
    FragmentEmitter *altImpactFragments[ImpactAssetCount] = {};
    Sample *impactSounds[ImpactAssetCount] = {};
    ParticleEmitter *weaponParticles[WeaponAssetCount] = {};
    FragmentEmitter *weaponFragments[WeaponAssetCount] = {};
    Sample *weaponSounds[WeaponAssetCount] = {};
    Sample *selectSounds[SelectSoundCount] = {};
    Sample *ambientSounds[AmbientSoundCount] = {};
    ParticleEffect *effectComposites[EffectAssetCount] = {};
    Sample *effectSounds[EffectAssetCount] = {};
    ParticleEffect *explosionComposites[ExplosionAssetCount] = {};
    FragmentEmitter *explosionFragments[ExplosionAssetCount] = {};
    FragmentEmitter *altExplosionFragments[ExplosionAssetCount] = {};
    Sample *explosionSounds[ExplosionAssetCount] = {};
    Sample *attachSounds[AttachSoundCount] = {};
    Sample *interfaceSounds[InterfaceSoundCount] = {};
    ParticleEmitter *genericSmoke = nullptr;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<Mesh> pointerMesh;
    std::unique_ptr<Material> pointerMaterial;
    Font *currentFonts[FontAssetCount] = {};
    Font *fonts[FontSetCount][FontAssetCount] = {}; // Latin, Cyrillic, Greek
    SoundStream *music[MusicAssetCount] = {};
    Color ambientColor { 0.0f, 0.0f, 0.0f, 0.0f };
    Color sunColor { 0.0f, 0.0f, 0.0f, 0.0f };
    Color colors[AssetColorCount];

private:
    void BuildOwnedObjects();
    void LoadSky(GameData &data);
    void LoadStarsAndMoon(GameData &data);
    void LoadPods(GameData &data);
    void LoadCastle(GameData &data);
    bool LoadCastlePiece(GameData &data, const char *name, CastlePiece &piece);
    void LoadSmallModels(GameData &data);
    void LoadLaunchStages(GameData &data);
    void LoadAsteroids(GameData &data);
    void LoadEffects(GameData &data);
    void LoadPointer(GameData &data);
    void LoadImpactsWeaponsExplosions(GameData &data);
    void BuildChunkSets();
    void LoadFonts(GameData &data);
    void LoadSounds(GameData &data);
    void LoadMusic(GameData &data);
    void LoadColors(GameData &data);
    void LoadSkyObjects(GameData &data);
    Mesh *FindModel(GameData &data, const char *name, bool report = true);
    Sample *LoadSound(GameData &data, const char *name, bool notify, bool hardware, bool report);

    std::vector<std::string> misses_;
};

// The game's one registry: built first of all singletons by the game.
extern AssetRegistry *TheAssets;

// Hides the parts fitted at run time ("dock*", "engine*", "weapon*",
// "smoker*", "piranha*", "foot*" and "light_fuelball") among the model's
// top-level groups, and shows every other one.
void MarkAttachParts(Mesh &model);
// Hides the break-away parts ("chunk*", "ghost*", "body*", "block*",
// "dude*") among the top-level groups; the others stay as they are.
void MarkBreakParts(Mesh &model);
