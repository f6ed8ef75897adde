// Inside the graphics layer: the vertex buffers, and the 3-D object that makes them and the
// device. The device itself lives in device.cpp; the layer reaches it through its state.
#pragma once

#include "platform/gfx/layer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::gfx::detail {

class VertexBufferImpl final : public VertexBuffer {
public:
    explicit VertexBufferImpl(const VertexBufferDesc &d)
        : desc(d)
        , data(static_cast<std::size_t>(d.vertexCount) * VertexSize(d.fvf))
    {
        L().buffers.Add(this);
    }

    Result Lock(std::uint32_t, void **out, int *size) override
    {
        Result r = CallPlain("VertexBuffer.Lock");
        if (Failed(r)) {
            return r;
        }
        if (desc.caps & VbOptimized) {
            return ErrVertexBufferOptimized;
        }
        if (!out) {
            return ErrInvalidArg;
        }
        locked = true;
        *out = data.data();
        if (size) {
            *size = static_cast<int>(data.size());
        }
        return Ok;
    }

    Result Unlock() override
    {
        if (!locked) {
            return ErrNotLocked;
        }
        locked = false;
        return Ok;
    }

    Result Optimize(Device *) override
    {
        Result r = CallPlain("VertexBuffer.Optimize");
        if (Failed(r)) {
            return r;
        }
        if (locked) {
            return ErrInvalidArg;
        }
        desc.caps |= VbOptimized;
        return Ok;
    }

    Result GetDesc(VertexBufferDesc &out) override
    {
        out = desc;
        return Ok;
    }

    // Lost video memory: the vertices become not-a-number, so a buffer that
    // is drawn without being rebuilt shows nothing.
    void Lose()
    {
        if (!(desc.caps & VbSystemMemory)) {
            std::fill(data.begin(), data.end(), 0xFF);
        }
    }

    VertexBufferDesc desc;
    std::vector<std::uint8_t> data;
    bool locked = false;

protected:
    ~VertexBufferImpl() override { L().buffers.Remove(this); }
};

// The 3-D object of a graphics object: it makes devices and vertex buffers.
Graphics3D *NewGraphics3D();

} // namespace platform::gfx::detail
