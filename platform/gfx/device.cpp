// The graphics layer's 3-D device: its render states, transforms, lights and textures, the
// scene and the draw calls it hands to the backend, and the 3-D object that makes devices and
// vertex buffers.
#include "platform/gfx/device.h"

#include "platform/gfx/surface.h"

#include <cstdint>
#include <vector>

namespace platform::gfx::detail {

// Checks each request of the 3-D interface, keeps the values that can be asked back, and passes
// accepted ones to the backend. Most setters and draws first go through Call, which runs pending
// work, records the line and may return an injected failure; then come the lost-surface and
// argument tests, and last the backend. The plain and vertex-buffer draws meet in one private
// path. The device holds a reference on its target and registers itself in the layer's state,
// while a second class at the end finds the device kind by its identifier and creates devices and
// vertex buffers.
class DeviceImpl final : public Device {
public:
    DeviceImpl(DeviceKind k, SurfaceImpl *t)
        : kind(k)
    {
        L().device = this;
        B().ResetDeviceState();
        Bind(t);
        viewport.width = t->desc.width;
        viewport.height = t->desc.height;
        // The device's defaults, as the backend's reset left them.
        states[int(RenderState::FillMode)] = FillSolid;
        // With a depth surface the reset's value of 1 stands; without one both this copy and,
        // below, the backend are set to 0, so GetRenderState agrees with what is drawn.
        states[int(RenderState::ZEnable)] = t->depth ? 1 : 0;
        states[int(RenderState::ZWriteEnable)] = 1;
        states[int(RenderState::ZFunc)] = CmpLessEqual;
        states[int(RenderState::SrcBlend)] = BlendOne;
        states[int(RenderState::DestBlend)] = BlendZero;
        states[int(RenderState::AlphaFunc)] = CmpAlways;
        states[int(RenderState::ShadeMode)] = ShadeGouraud;
        states[int(RenderState::CullMode)] = CullCcw;
        states[int(RenderState::Lighting)] = 1;
        states[int(RenderState::TexturePerspective)] = 1;
        states[int(RenderState::Rop2)] = Rop2CopyPen;
        states[int(RenderState::ColorVertex)] = 1;
        states[int(RenderState::LocalViewer)] = 1;
        if (!t->depth) {
            B().SetRenderState(RenderState::ZEnable, 0);
        }
    }

    // Makes t the target and moves the device's reference to it. The new target is referenced
    // before the old one is released, so binding the same surface again cannot drop its count to
    // zero in between.
    void Bind(SurfaceImpl *t)
    {
        if (t) {
            t->AddRef();
        }
        if (target) {
            target->Release();
        }
        target = t;
        if (t) {
            B().BindTarget(t->handle, t->desc.width, t->desc.height);
        }
    }

    // A lost depth surface counts as much as a lost target, since drawing uses both. Clear,
    // BeginScene, EndScene and Draw ask this before they go on.
    bool TargetLost() const
    {
        return target && (target->lost || (target->depth && target->depth->lost));
    }

    Result GetCaps(DeviceDesc &d) override
    {
        Result r = CallPlain("Device.GetCaps");
        if (Failed(r)) {
            return r;
        }
        d = L().profile.device;
        // The profile holds one description for all kinds, so the identifier is replaced by that
        // of this device's kind.
        d.deviceGuid = DeviceGuid(kind);
        return Ok;
    }

    Result EnumTextureFormats(bool (*cb)(const PixelFormat &, void *), void *ctx) override
    {
        Result r = CallPlain("EnumTextureFormats");
        if (Failed(r)) {
            return r;
        }
        // The loop walks a copy, so a callback that changes the profile's list does not upset it.
        // A callback that returns false ends the listing, and the result is still Ok.
        for (const PixelFormat &f : std::vector<PixelFormat>(L().profile.textureFormats)) {
            if (!cb(f, ctx)) {
                break;
            }
        }
        return Ok;
    }

    Result SetRenderTarget(Surface *s) override
    {
        Result r = CallPlain("SetRenderTarget");
        if (Failed(r)) {
            return r;
        }
        auto *t = static_cast<SurfaceImpl *>(s);
        // Null is refused here and in CreateDevice, so a device has a target from its construction
        // on. A depth surface is refused although it may be on the GPU.
        if (!t || !t->OnGpu() || t->kind == Kind::Depth || !(t->desc.caps & Surface3DDevice)) {
            return ErrInvalidArg;
        }
        Bind(t);
        return Ok;
    }

    Result SetViewport(const Viewport &v) override
    {
        Result r = Call("SetViewport", "%d,%d %dx%d", v.x, v.y, v.width, v.height);
        if (Failed(r)) {
            return r;
        }
        // The viewport must lie wholly inside the target: on one 640 wide, x 600 with width 40
        // passes and with width 41 fails. A refused viewport leaves the stored one as it was.
        if (!target || v.x < 0 || v.y < 0 || v.width <= 0 || v.height <= 0
            || v.x + v.width > target->desc.width || v.y + v.height > target->desc.height) {
            return ErrInvalidArg;
        }
        viewport = v;
        B().SetViewport(v);
        return Ok;
    }

    Result GetViewport(Viewport &v) override
    {
        // The getters answer from the stored copy without Call, so they add no line to the record,
        // run no pending work and cannot be made to fail by a fault rule.
        v = viewport;
        return Ok;
    }

    Result SetTransform(TransformKind k, const Matrix4 &m) override
    {
        // The names stand in the order of TransformKind's values, which also index transforms; a
        // new kind needs a place in both arrays.
        static const char *names[] = { "world", "view", "projection" };
        Result r = Call("SetTransform", "%s", names[int(k)]);
        if (Failed(r)) {
            return r;
        }
        transforms[int(k)] = m;
        B().SetTransform(k, m);
        return Ok;
    }

    Result GetTransform(TransformKind k, Matrix4 &m) override
    {
        m = transforms[int(k)];
        return Ok;
    }

    Result Clear(std::uint32_t flags, std::uint32_t argb, float z) override
    {
        // Clearing both with FF0000FF is recorded as "Device.Clear target+z FF0000FF". The depth
        // value z is not part of the line.
        Result r = Call("Device.Clear", "%s%s %08X", (flags & ClearTarget) ? "target+" : "",
            (flags & ClearZBuffer) ? "z" : "", argb);
        if (Failed(r)) {
            return r;
        }
        if (TargetLost()) {
            return ErrSurfaceLost;
        }
        B().Clear(flags, argb, z);
        return Ok;
    }

    Result BeginScene() override
    {
        Result r = CallPlain("Device.BeginScene");
        if (Failed(r)) {
            return r;
        }
        if (TargetLost()) {
            return ErrSurfaceLost;
        }
        // A second BeginScene is refused and leaves the first scene open.
        if (inScene) {
            return ErrInvalidArg;
        }
        inScene = true;
        return Ok;
    }

    Result EndScene() override
    {
        Result r = CallPlain("Device.EndScene");
        bool was = inScene;
        // The scene is closed before any test, so an EndScene that fails by a fault or a lost
        // target does not make the next BeginScene fail as nested. The old value is kept in was to
        // report an EndScene without a scene.
        inScene = false;
        if (Failed(r)) {
            return r;
        }
        if (TargetLost()) {
            return ErrSurfaceLost;
        }
        return was ? Ok : ErrInvalidArg;
    }

    Result SetRenderState(RenderState s, std::uint32_t v) override
    {
        Result r = Call("SetRenderState", "%d %u", int(s), v);
        if (Failed(r)) {
            return r;
        }
        // The check must come before the array access. The call is already recorded by then, so
        // refused states show in the record too.
        if (int(s) < 0 || s >= RenderState::Count) {
            return ErrInvalidArg;
        }
        states[int(s)] = v;
        B().SetRenderState(s, v);
        return Ok;
    }

    Result GetRenderState(RenderState s, std::uint32_t &v) override
    {
        if (int(s) < 0 || s >= RenderState::Count) {
            return ErrInvalidArg;
        }
        v = states[int(s)];
        return Ok;
    }

    Result SetTextureStageState(int stage, StageState s, std::uint32_t v) override
    {
        Result r = Call("SetTextureStageState", "%d %d %u", stage, int(s), v);
        if (Failed(r)) {
            return r;
        }
        if (stage < 0 || stage >= MaxStages || int(s) < 0 || s >= StageState::Count) {
            return ErrInvalidArg;
        }
        // Stage states go straight to the backend; the device keeps no copy of them.
        B().SetStageState(stage, s, v);
        return Ok;
    }

    Result SetTexture(int stage, Surface *s) override
    {
        Result r = Call("SetTexture", "%d %s", stage,
            s ? KindName(static_cast<SurfaceImpl *>(s)->kind) : "none");
        if (Failed(r)) {
            return r;
        }
        if (stage < 0 || stage >= MaxStages) {
            return ErrInvalidArg;
        }
        auto *t = static_cast<SurfaceImpl *>(s);
        // A null surface is a valid request and clears the stage.
        if (!t) {
            B().SetTexture(stage, 0, nullptr);
            return Ok;
        }
        if (t->kind == Kind::VideoTexture) {
            B().SetTexture(stage, t->handle, nullptr);
        } else if (t->kind == Kind::SystemTexture) {
            // A system-memory texture has no handle to pass, so the backend gets 0 and a
            // description of the pixels. That description is a local, so its address is good only
            // during the call.
            MemoryImage m = t->Image();
            B().SetTexture(stage, 0, &m);
        } else {
            return ErrInvalidArg;
        }
        return Ok;
    }

    Result SetMaterial(const Material &m) override
    {
        Result r = CallPlain("SetMaterial");
        if (Failed(r)) {
            return r;
        }
        B().SetMaterial(m);
        return Ok;
    }

    Result SetLight(int i, const Light &light) override
    {
        Result r = Call("SetLight", "%d", i);
        if (Failed(r)) {
            return r;
        }
        if (i < 0 || i >= MaxLights) {
            return ErrInvalidArg;
        }
        B().SetLight(i, light);
        return Ok;
    }

    Result LightEnable(int i, bool on) override
    {
        Result r = Call("LightEnable", "%d %d", i, on ? 1 : 0);
        if (Failed(r)) {
            return r;
        }
        if (i < 0 || i >= MaxLights) {
            return ErrInvalidArg;
        }
        B().LightEnable(i, on);
        return Ok;
    }

    Result Load(Surface *dstSurface, Surface *srcSurface) override
    {
        Result r = CallPlain("Device.Load");
        if (Failed(r)) {
            return r;
        }
        auto *dst = static_cast<SurfaceImpl *>(dstSurface);
        auto *src = static_cast<SurfaceImpl *>(srcSurface);
        // The pixels go from memory to a video texture of exactly the same size, as nothing here
        // scales. The formats are not compared; the image passed on carries its own.
        if (!dst || !src || dst->kind != Kind::VideoTexture || src->OnGpu()
            || dst->desc.width != src->desc.width || dst->desc.height != src->desc.height) {
            return ErrInvalidArg;
        }
        if (dst->lost) {
            return ErrSurfaceLost;
        }
        B().LoadTexture(dst->handle, src->Image());
        return Ok;
    }

    // The common end of the draw calls. name is both the recorded key and the key for fault rules,
    // and the line gives the index count for an indexed draw, the vertex count otherwise. A null
    // idx means a draw without indices.
    Result Draw(const char *name, Primitive type, std::uint32_t fvf, const std::uint8_t *v,
        int count, const std::uint16_t *idx, int nidx)
    {
        Result r = Call(name, "%d %d", int(type), idx ? nidx : count);
        if (Failed(r)) {
            return r;
        }
        if (TargetLost()) {
            return ErrSurfaceLost;
        }
        // VertexSize gives 0 for a format with none of the parts it knows, and such vertices would
        // have no stride.
        if (!v || count <= 0 || VertexSize(fvf) == 0 || (idx && nidx <= 0)) {
            return ErrInvalidArg;
        }
        if (idx) {
            for (int i = 0; i < nidx; i++) {
                // One index outside the vertices refuses the whole draw before the backend reads
                // anything: with 4 vertices the indices 0 to 3 pass and 4 does not.
                if (idx[i] >= count) {
                    return ErrInvalidArg;
                }
            }
        }
        B().Draw(type, fvf, v, count, idx, nidx);
        return Ok;
    }

    Result DrawPrimitive(Primitive t, std::uint32_t fvf, const void *v, int n) override
    {
        return Draw(
            "Device.DrawPrimitive", t, fvf, static_cast<const std::uint8_t *>(v), n, nullptr, 0);
    }

    Result DrawIndexedPrimitive(Primitive t, std::uint32_t fvf, const void *v, int nv,
        const std::uint16_t *idx, int ni) override
    {
        // Draw takes a null idx for an unindexed draw, so it has to be refused here or the
        // vertices would be drawn in plain order.
        if (!idx) {
            return ErrInvalidArg;
        }
        return Draw("Device.DrawIndexedPrimitive", t, fvf, static_cast<const std::uint8_t *>(v), nv,
            idx, ni);
    }

    // Turns a range of a vertex buffer into a pointer and a count for Draw. Indices count from
    // start, not from the beginning of the buffer, because Draw checks them against n and gets the
    // shifted base.
    Result FromBuffer(const char *name, Primitive t, VertexBuffer *buffer, int start, int n,
        const std::uint16_t *idx, int ni)
    {
        auto *vb = static_cast<VertexBufferImpl *>(buffer);
        if (!vb || vb->locked || start < 0 || n <= 0 || start + n > vb->desc.vertexCount) {
            // Draw makes the record on the good path; on this one it is made here, so a refused
            // draw is still recorded and counted by the fault rules. The result stays
            // ErrInvalidArg whatever a rule answers.
            CallPlain(name);
            return ErrInvalidArg;
        }
        // With 32-byte vertices, start 10 gives a base 320 bytes into the data.
        const std::uint8_t *base
            = vb->data.data() + static_cast<std::size_t>(start) * VertexSize(vb->desc.fvf);
        return Draw(name, t, vb->desc.fvf, base, n, idx, ni);
    }

    Result DrawPrimitiveVB(Primitive t, VertexBuffer *vb, int start, int n) override
    {
        return FromBuffer("Device.DrawPrimitiveVB", t, vb, start, n, nullptr, 0);
    }

    Result DrawIndexedPrimitiveVB(
        Primitive t, VertexBuffer *vb, int start, int n, const std::uint16_t *idx, int ni) override
    {
        if (!idx) {
            return ErrInvalidArg;
        }
        return FromBuffer("Device.DrawIndexedPrimitiveVB", t, vb, start, n, idx, ni);
    }

    DeviceKind kind;
    // Holds one reference, taken in Bind and given back there or in the destructor.
    SurfaceImpl *target = nullptr;
    Viewport viewport;
    Matrix4 transforms[3];
    // Indexed by RenderState and changed together with the backend's state; entries not set in the
    // constructor start at 0.
    std::uint32_t states[int(RenderState::Count)] = {};
    // Used by BeginScene and EndScene alone in this class; Clear and Draw do not ask for an open
    // scene.
    bool inScene = false;

protected:
    ~DeviceImpl() override
    {
        if (target) {
            target->Release();
        }
        // A device made later has put itself here in the meantime, and the end of the older one
        // must not clear that entry.
        if (L().device == this) {
            L().device = nullptr;
        }
    }
};

namespace {

// Has no state of its own: what it offers comes from the layer's profile, and what it makes
// registers itself with the layer.
class Graphics3DImpl final : public Graphics3D {
public:
    Result CreateDevice(const Guid &kindGuid, Surface *t, Device **out) override
    {
        int k = 0;
        // Finds the kind by comparing identifiers. If none matches, k ends at DeviceKindCount,
        // which is recorded as "?" and refused after the fault check.
        while (k < DeviceKindCount && !(DeviceGuid(DeviceKind(k)) == kindGuid)) {
            k++;
        }
        Result r
            = Call("CreateDevice", "%s", k < DeviceKindCount ? DeviceKindName(DeviceKind(k)) : "?");
        if (Failed(r)) {
            return r;
        }
        if (k == DeviceKindCount) {
            return ErrInvalidArg;
        }
        // The profile can refuse a kind with a result of its own, and that comes before the target
        // is looked at.
        if (Failed(L().profile.deviceResults[k])) {
            return L().profile.deviceResults[k];
        }
        auto *target = static_cast<SurfaceImpl *>(t);
        if (!target || !out || !target->OnGpu() || !(target->desc.caps & Surface3DDevice)) {
            return ErrInvalidArg;
        }
        if (target->lost) {
            return ErrSurfaceLost;
        }
        *out = new DeviceImpl(DeviceKind(k), target);
        return Ok;
    }

    Result EnumZBufferFormats(
        const Guid &, bool (*cb)(const PixelFormat &, void *), void *ctx) override
    {
        Result r = CallPlain("EnumZBufferFormats");
        if (Failed(r)) {
            return r;
        }
        // The identifier is ignored, so each kind of device gets the same depths. The loop runs
        // over a copy, as in EnumTextureFormats.
        for (int bits : std::vector<int>(L().profile.depthBits)) {
            if (!cb(FormatDepth(bits), ctx)) {
                break;
            }
        }
        return Ok;
    }

    Result CreateVertexBuffer(const VertexBufferDesc &desc, VertexBuffer **out) override
    {
        Result r = Call("CreateVertexBuffer", "%d %s", desc.vertexCount,
            (desc.caps & VbSystemMemory) ? "system" : "video");
        if (Failed(r)) {
            return r;
        }
        // Indices are 16 bits wide and reach vertices 0 to 65535, hence at most 65536 vertices.
        if (!out || desc.vertexCount <= 0 || desc.vertexCount > 65536
            || VertexSize(desc.fvf) == 0) {
            return ErrInvalidArg;
        }
        VertexBufferDesc d = desc;
        // Lock refuses an optimized buffer, so one created with this flag could never be filled.
        // Optimize sets it later.
        d.caps &= ~VbOptimized;
        *out = new VertexBufferImpl(d);
        return Ok;
    }
};

} // namespace

Graphics3D *NewGraphics3D()
{
    return new Graphics3DImpl;
}

} // namespace platform::gfx::detail
