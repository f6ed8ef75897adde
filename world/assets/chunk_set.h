// The pieces an exploding model breaks into: its top-level "chunk*" groups,
// each with its offset from the model's centre line and a collision shape,
// and the fragment emitter that throws dust when a piece vanishes. The asset
// registry builds one per model at start-up.
#pragma once

#include "core/maths.h"

#include <memory>

class FragmentEmitter;
class Group;
class Mesh;
class SphereSet;

class ChunkSet {
public:
    // The most chunks a set takes from one model.
    static constexpr int MaxChunks = 20;

    ChunkSet();
    ChunkSet(const ChunkSet &) = delete;
    ChunkSet &operator=(const ChunkSet &) = delete;
    ~ChunkSet();

    // Takes the top-level groups whose names begin with "chunk" (ignoring
    // case) and whose box is not empty, sorted by name byte by byte, the first MaxChunks of them; each keeps its
    // position with y set to 0 as its offset and one sphere around its box as
    // its shape. False, with an empty set, when the model has none. The
    // emitter (not owned, may be null) is kept either way.
    bool Build(Mesh &model, FragmentEmitter *fragments);
    // Empties the set.
    void Free();

    int count = 0;
    Group *chunks[MaxChunks] = {}; // groups of the model, not owned
    Vec3 offsets[MaxChunks] = {};
    std::unique_ptr<SphereSet> shapes[MaxChunks];
    FragmentEmitter *fragments = nullptr; // an asset, not owned
};
