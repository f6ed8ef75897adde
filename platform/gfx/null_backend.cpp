// The null backend: keeps no pixels and draws nothing. The objects above it
// still answer every call from the profile and the fault plan, so the whole
// display runs on it without a graphics card.
#include "platform/gfx/backend.h"

namespace platform::gfx::detail {

namespace {

// Stateless apart from two counters, the last handle given out and the draws received, so the
// objects above run their usual paths and get back usable answers.
class NullBackend final : public Backend {
public:
    BackendKind Kind() const override { return BackendKind::Null; }
    // Succeeds with whatever window it is given and leaves the profile as it came, so the caller's
    // capabilities stay in force.
    bool Attach(window::Window *, Profile &) override { return true; }
    void Detach() override { }
    // No display mode is ever changed, so this reports false and RestoreMode has nothing to undo.
    bool SwitchMode(int, int, int) override { return false; }
    void RestoreMode() override { }

    // The three Create calls share one counter, raised before use: the first handle is 1, and a
    // target and a texture don't get the same number. Zero stays free for the surfaces, which take
    // it as having no backend object.
    Handle CreateTarget(int, int, int) override { return ++next_; }
    Handle CreateDepth(int, int, int) override { return ++next_; }
    Handle CreateTexture(int, int, const PixelFormat &) override { return ++next_; }
    void AttachDepth(Handle, Handle) override { }
    void Destroy(Handle) override { }
    void FillMarker(Handle) override { }
    void Copy(Handle, const Rect &, Handle, const Rect &) override { }
    void Upload(Handle, const Rect &, const MemoryImage &, const Rect &) override { }
    void Download(const MemoryImage &, const Rect &, Handle, const Rect &) override { }
    void LoadTexture(Handle, const MemoryImage &) override { }
    void Present(Handle, const GammaRamp *, std::vector<std::uint32_t> *, int &, int &) override { }
    // Leaves the outputs alone; ReadSurface hands this false on for a surface in video memory.
    bool Read(Handle, std::vector<std::uint32_t> &, int &, int &) override { return false; }
    void Baseline(float, float, float) override { }

    void ResetDeviceState() override { }
    void BindTarget(Handle, int, int) override { }
    void SetViewport(const Viewport &) override { }
    void Clear(std::uint32_t, std::uint32_t, float) override { }
    void SetTransform(TransformKind, const Matrix4 &) override { }
    void SetRenderState(RenderState, std::uint32_t) override { }
    void SetStageState(int, StageState, std::uint32_t) override { }
    void SetTexture(int, Handle, const MemoryImage *) override { }
    void SetMaterial(const Material &) override { }
    void SetLight(int, const Light &) override { }
    void LightEnable(int, bool) override { }
    void Draw(Primitive, std::uint32_t, const void *, int, const std::uint16_t *, int) override
    {
        // The count is a draw's only trace; the vertices and indices are not read.
        draws_++;
    }
    std::uint64_t DrawsSent() const override { return draws_; }

private:
    Handle next_ = 0;
    std::uint64_t draws_ = 0;
};

} // namespace

std::unique_ptr<Backend> MakeNullBackend()
{
    return std::make_unique<NullBackend>();
}

} // namespace platform::gfx::detail
