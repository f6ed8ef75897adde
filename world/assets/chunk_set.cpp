// ChunkSet: the breakable pieces of a model.
#include "world/assets/chunk_set.h"

#include "core/text.h"
#include "display/mesh.h"
#include "world/physics/sphere_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

ChunkSet::ChunkSet() = default;
ChunkSet::~ChunkSet() = default;

bool ChunkSet::Build(Mesh &model, FragmentEmitter *fragmentEmitter)
{
    Free();
    fragments = fragmentEmitter;
    if (!model.root) {
        return false;
    }
    // Sorted first, so that a model with more pieces than a set takes keeps
    // the first names in order whatever the groups' order in the model.
    std::vector<Group *> found;
    for (Group *g = model.root->firstChild; g; g = g->nextSibling) {
        // A piece without geometry keeps an empty (inverted) box, whose
        // enclosing sphere would reach across the whole world: skipped.
        const bool empty = g->minimum.x > g->maximum.x || g->minimum.y > g->maximum.y
            || g->minimum.z > g->maximum.z;
        if (StartsWithNoCase(g->name, "chunk") && !empty) {
            found.push_back(g);
        }
    }
    std::stable_sort(found.begin(), found.end(),
        [](const Group *a, const Group *b) { return std::strcmp(a->name, b->name) < 0; });
    count = std::min(int(found.size()), MaxChunks);
    std::copy(found.begin(), found.begin() + count, chunks);
    for (int i = 0; i < count; i++) {
        const Group &g = *chunks[i];
        offsets[i] = Vec3 { g.centre.x, 0.0f, g.centre.z };
        shapes[i] = std::make_unique<SphereSet>();
        shapes[i]->FromBox(g.minimum, g.maximum, false);
    }
    return count > 0;
}

void ChunkSet::Free()
{
    for (int i = 0; i < MaxChunks; i++) {
        chunks[i] = nullptr;
        offsets[i] = Vec3 { 0.0f, 0.0f, 0.0f };
        shapes[i].reset();
    }
    count = 0;
}
