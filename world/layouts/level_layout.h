// Levels and castles as data: the 'SPL1' level record (where participants
// start and where pods, satellites, asteroids, robots, castles and capsules
// are placed) and the 'CAS1' castle record (a castle's model, flags, damage
// factors and the trees of pods docked at its sites). Both are the bytes of a
// Binary item of the game data, little-endian and packed; the readers refuse
// a record whose counts run past its end or that holds a non-finite angle,
// and never read beyond the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A place on the planet: placement Rx(a1) * Ry(a0) at the planet's radius.
struct LevelPlace {
    float a0 = 0.0f, a1 = 0.0f;
};

// A place with a heading (orientation Ry(heading)), a ring angle or a radius.
struct LevelPlaceAngle {
    float a0 = 0.0f, a1 = 0.0f, angle = 0.0f;
};

struct LevelPod {
    std::uint32_t kind = 0;
    float a0 = 0.0f, a1 = 0.0f;
};

struct LevelPodGroup {
    std::uint32_t kind = 0;
    float a0 = 0.0f, a1 = 0.0f, spread = 0.0f;
    std::int16_t count = 0;
};

struct LevelAsteroidGroup {
    float a0 = 0.0f, a1 = 0.0f, radius = 0.0f;
    std::int16_t count = 0;
};

// One pod of a castle's tree, docked at its parent's docking point of the
// given index (the root's parent is the castle). Owns its children.
struct CastleNode {
    static constexpr int Children = 6;
    std::uint16_t kind = 1;
    std::int16_t parentDock = -1;
    std::unique_ptr<CastleNode> child[Children];
};

// One docking site of a castle: its angle and the tree docked there, if any.
struct CastlePart {
    std::uint8_t unused[16] = {};
    float angle = 0.0f; // radians
    std::unique_ptr<CastleNode> tree;
};

class CastleLayout {
public:
    static constexpr std::uint32_t Tag = 0x43415331; // 'CAS1'
    // A castle's trees together take pods of the match's pod table, which
    // holds 256: a record with more nodes cannot be built and is refused.
    static constexpr int MaxNodes = 256;

    // False, with the layout as it was, when the tag is wrong, the counts run
    // past the record's end or the trees hold more than MaxNodes pods.
    bool Read(const std::uint8_t *bytes, std::size_t size);
    void Clear();

    char modelName[16] = {}; // zero-padded; all 16 bytes may be used
    std::vector<CastlePart> parts;
    bool shield = false;
    bool turns = false;
    bool goal = false;
    float damageFactor = 1.0f;
    float shieldStrength = 1.0f;
    std::int16_t prisoners = 0;
};

struct LevelCastle {
    float a0 = 0.0f, a1 = 0.0f, heading = 0.0f;
    CastleLayout layout; // defaults until the arcade mode reads the castle record
};

class LevelLayout {
public:
    static constexpr std::uint32_t Tag = 0x53504C31; // 'SPL1'
    enum Flags : std::uint32_t { HasAsteroids = 1, HasCapsules = 2 };

    // Appends the record's lists to the layout. False, with the layout as it
    // was, when the tag is wrong, a list runs past the record's end or an
    // angle is not finite.
    bool Read(const std::uint8_t *bytes, std::size_t size);

    int numberA = 0;
    int numberB = 0;
    std::vector<LevelPlaceAngle> starts;     // heading
    std::vector<LevelPlaceAngle> ringStarts; // ring angle; the first entry is used
    std::vector<LevelPod> pods;
    std::vector<LevelPodGroup> podGroups;
    std::vector<LevelPlaceAngle> spawnRegions; // radius (angle)
    std::vector<LevelPlaceAngle> enemyStarts;  // heading
    std::vector<LevelCastle> castles;
    std::vector<LevelPlace> satellites;
    std::vector<LevelAsteroidGroup> asteroidGroups;
    std::vector<LevelPlace> capsules;
};
