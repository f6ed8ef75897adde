// What a group keeps once its display list is built: the vertex buffers and
// one index list per material, in drawing order.
#pragma once

#include "display/mesh.h"
#include "platform/gfx/gfx.h"

#include <cstdint>
#include <vector>

struct IndexGroup {
    std::uint16_t materialSlot = 0;     // material cache slot
    std::uint16_t firstVertex = 0;      // smallest list vertex used
    std::uint16_t vertexCount = 0;      // largest - smallest + 1
    std::vector<std::uint16_t> indices; // relative to firstVertex
    // Covers what lies behind it whatever was drawn before (an opaque, lit or
    // uncoloured material laid over the picture): may be drawn in any order.
    bool opaque = false;
};

class D3DListData : public DisplayListData {
public:
    ~D3DListData() override;

    platform::gfx::VertexBuffer *hardware = nullptr; // video memory, optimised, or null
    platform::gfx::VertexBuffer *system = nullptr;   // always present
    std::vector<std::uint16_t> updateMap;            // lists built for updates only
    std::uint16_t vertexCount = 0;
    std::uint32_t fvf = 0;
    std::vector<IndexGroup> groups;
};

// Floats per vertex of a vertex format.
int FloatsPerVertex(std::uint32_t fvf);
