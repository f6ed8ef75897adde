// Inside the graphics layer: what a backend does for the objects of gfx.h.
// The objects themselves (reference counts, the profile's answers, faults,
// lost surfaces, the call record) live in gfx.cpp and beside it; a backend only keeps
// pixels and draws. Rectangles are in surface pixels, top row 0.
#pragma once

#include "platform/gfx/gfx.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gfx::detail {

using Handle = std::uint32_t; // 0: none

// Pixels in the caller's memory, rows top-down.
struct MemoryImage {
    std::uint8_t *pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    PixelFormat format;
};

// Pixel conversion by channel masks (16, 24 and 32 bits; 8-bit formats read
// as grey). Channels widen by shifting, without repeating high bits.
std::uint32_t UnpackPixel(const std::uint8_t *p, const PixelFormat &format);
void PackPixel(std::uint8_t *p, const PixelFormat &format, std::uint32_t argb);
int BytesPerPixel(const PixelFormat &format);

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind Kind() const = 0;
    // Takes the window for drawing; may fill the profile's driver strings,
    // desktop size and texture limits from what it finds.
    virtual bool Attach(window::Window *window, Profile &profile) = 0;
    virtual void Detach() = 0;
    // Switches the display when it can; false: full screen is emulated by
    // the window alone.
    virtual bool SwitchMode(int width, int height, int bits) = 0;
    virtual void RestoreMode() = 0;

    virtual Handle CreateTarget(int width, int height, int bits) = 0;
    // The window's own frame buffer as a target of this size, so that what
    // is drawn there is shown by the swap alone; 0 when the window cannot
    // serve (another size or depth, no depth buffer, already taken).
    virtual Handle CreateWindowTarget(int, int, int) { return 0; }
    virtual Handle CreateDepth(int width, int height, int bits) = 0;
    virtual Handle CreateTexture(int width, int height, const PixelFormat &format) = 0;
    virtual void AttachDepth(Handle target, Handle depth) = 0;
    virtual void Destroy(Handle handle) = 0;
    // Fills restored contents with a colour nobody draws, so that a missing
    // reload shows.
    virtual void FillMarker(Handle handle) = 0;
    virtual void Copy(Handle dst, const Rect &d, Handle src, const Rect &s) = 0;
    virtual void Upload(Handle dst, const Rect &d, const MemoryImage &src, const Rect &s) = 0;
    virtual void Download(const MemoryImage &dst, const Rect &d, Handle src, const Rect &s) = 0;
    virtual void LoadTexture(Handle texture, const MemoryImage &src) = 0;
    // Shows the front surface in the window, through the ramp when given.
    // The front may be the window target itself; a window target's picture
    // survives the showing of any other front.
    virtual void Present(Handle front, const GammaRamp *ramp, std::vector<std::uint32_t> *capture,
        int &captureWidth, int &captureHeight)
        = 0;
    virtual bool Read(Handle handle, std::vector<std::uint32_t> &argb, int &width, int &height) = 0;
    virtual void Baseline(float red, float green, float blue) = 0;

    // The 3-D device; one at a time.
    virtual void ResetDeviceState() = 0;
    virtual void BindTarget(Handle target, int width, int height) = 0;
    virtual void SetViewport(const Viewport &viewport) = 0;
    virtual void Clear(std::uint32_t flags, std::uint32_t argb, float z) = 0;
    virtual void SetTransform(TransformKind kind, const Matrix4 &matrix) = 0;
    virtual void SetRenderState(RenderState state, std::uint32_t value) = 0;
    virtual void SetStageState(int stage, StageState state, std::uint32_t value) = 0;
    // texture: a video texture, or 0 with memory for a system-memory one.
    virtual void SetTexture(int stage, Handle texture, const MemoryImage *memory) = 0;
    virtual void SetMaterial(const Material &material) = 0;
    virtual void SetLight(int index, const Light &light) = 0;
    virtual void LightEnable(int index, bool enable) = 0;
    virtual void Draw(Primitive type, std::uint32_t fvf, const void *vertices, int vertexCount,
        const std::uint16_t *indices, int indexCount)
        = 0;
    // The draws sent to the device so far.
    virtual std::uint64_t DrawsSent() const = 0;
    // Counting the pixels drawn (those that pass every test): start begins a
    // count, stop ends it and gives it. A device that cannot count gives 0.
    virtual std::uint64_t CountFill(bool /*start*/) { return 0; }
};

std::unique_ptr<Backend> MakeNullBackend();
std::unique_ptr<Backend> MakeGlBackend();

} // namespace platform::gfx::detail
