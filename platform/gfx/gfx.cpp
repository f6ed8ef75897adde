// The graphics layer's objects: they answer from the profile, obey the fault
// plan, keep lost and restored surfaces, record calls, and hand pixel work
// to the backend in use.
#include "platform/gfx/gfx.h"

#include "platform/gfx/backend.h"
#include "platform/system/system.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

namespace platform::gfx {

using detail::Backend;
using detail::Handle;
using detail::MemoryImage;

// ---------------------------------------------------------------------------------------------
// Formats and small helpers

PixelFormat FormatRgb565()
{
    return { PixelRgb, 16, 0xF800, 0x7E0, 0x1F, 0 };
}
PixelFormat FormatXrgb1555()
{
    return { PixelRgb, 16, 0x7C00, 0x3E0, 0x1F, 0 };
}
PixelFormat FormatArgb1555()
{
    return { PixelRgb | PixelAlpha, 16, 0x7C00, 0x3E0, 0x1F, 0x8000 };
}
PixelFormat FormatArgb4444()
{
    return { PixelRgb | PixelAlpha, 16, 0xF00, 0xF0, 0xF, 0xF000 };
}
PixelFormat FormatRgb888()
{
    return { PixelRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0 };
}
PixelFormat FormatXrgb8888()
{
    return { PixelRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0 };
}
PixelFormat FormatArgb8888()
{
    return { PixelRgb | PixelAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u };
}
PixelFormat FormatDepth(int bits)
{
    return { PixelZBuffer, bits, 0, 0, 0, 0 };
}

PixelFormat FormatForDepth(int bits)
{
    if (bits == 16) {
        return FormatRgb565();
    }
    if (bits == 24) {
        return FormatRgb888();
    }
    return FormatXrgb8888();
}

Guid DeviceGuid(DeviceKind kind)
{
    // Our own identifiers; only their difference matters.
    Guid g;
    const char tag[] = "TetherixDevice";
    std::memcpy(g.bytes, tag, sizeof tag - 1);
    g.bytes[15] = static_cast<std::uint8_t>(1 + static_cast<int>(kind));
    return g;
}

const char *DeviceKindName(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::TnLHal:
        return "TnLHal";
    case DeviceKind::Hal:
        return "HAL";
    case DeviceKind::Mmx:
        return "MMX";
    case DeviceKind::Rgb:
        return "RGB";
    }
    return "?";
}

int VertexSize(std::uint32_t fvf)
{
    int size = (fvf & FvfXyzRhw) ? 16 : (fvf & FvfXyz) ? 12 : 0;
    if (fvf & FvfNormal) {
        size += 12;
    }
    if (fvf & FvfDiffuse) {
        size += 4;
    }
    if (fvf & FvfTex2) {
        size += 16;
    } else if (fvf & FvfTex1) {
        size += 8;
    }
    return size;
}

std::uint32_t FloatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

namespace detail {

int BytesPerPixel(const PixelFormat &format)
{
    return (format.bitCount + 7) / 8;
}

namespace {
// Shifts a masked channel to 8 bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (!mask) {
        return 0;
    }
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    std::uint32_t v = (pixel & mask) >> shift;
    return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

std::uint32_t Place(std::uint32_t value8, std::uint32_t mask)
{
    if (!mask) {
        return 0;
    }
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    std::uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
    return (v << shift) & mask;
}
} // namespace

std::uint32_t UnpackPixel(const std::uint8_t *p, const PixelFormat &f)
{
    std::uint32_t v = 0;
    int n = BytesPerPixel(f);
    for (int i = 0; i < n && i < 4; i++) {
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    }
    if (!(f.flags & PixelRgb) || n == 1) {
        std::uint32_t g = v & 0xFF;
        return 0xFF000000u | g << 16 | g << 8 | g;
    }
    std::uint32_t a = f.alphaMask ? Channel(v, f.alphaMask) : 0xFF;
    return a << 24 | Channel(v, f.redMask) << 16 | Channel(v, f.greenMask) << 8
        | Channel(v, f.blueMask);
}

void PackPixel(std::uint8_t *p, const PixelFormat &f, std::uint32_t argb)
{
    int n = BytesPerPixel(f);
    std::uint32_t v;
    if (!(f.flags & PixelRgb) || n == 1) {
        v = argb & 0xFF;
    } else {
        v = Place(argb >> 16 & 0xFF, f.redMask) | Place(argb >> 8 & 0xFF, f.greenMask)
            | Place(argb & 0xFF, f.blueMask) | Place(argb >> 24, f.alphaMask);
    }
    for (int i = 0; i < n && i < 4; i++) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Profile and fault plan

Profile DefaultProfile()
{
    Profile p;
    p.primaryCaps.caps = Caps3D | CapsBlit;
    p.primaryCaps.caps2 = Caps2Gamma | Caps2CanRenderWindowed;
    p.primaryCaps.surfaceCaps = SurfacePrimary | SurfaceFlip | SurfaceComplex | SurfaceBackBuffer
        | SurfaceOffscreenPlain | SurfaceTexture | SurfaceZBuffer | SurfaceSystemMemory
        | SurfaceVideoMemory | SurfaceLocalVideoMemory | Surface3DDevice;
    DriverInfo primary;
    primary.name = "display";
    primary.description = "Primary Display Driver";
    primary.caps = p.primaryCaps;
    p.drivers.push_back(primary);
    p.identifier.driver = "gfx";
    p.identifier.description = "Graphics layer";
    static const int sizes[9][2] = { { 512, 384 }, { 640, 480 }, { 800, 600 }, { 1024, 768 },
        { 1152, 864 }, { 1280, 1024 }, { 1600, 1200 }, { 1280, 720 }, { 1920, 1080 } };
    for (const auto &s : sizes) {
        p.modes.push_back({ s[0], s[1], 16, 0 });
        p.modes.push_back({ s[0], s[1], 32, 0 });
    }
    p.videoTotal = p.videoFree = 32u << 20;
    p.textureTotal = p.textureFree = 16u << 20;
    DeviceDesc &d = p.device;
    d.devCaps = DevSysmemVertices | DevVidmemVertices | DevSysmemTextures | DevVidmemTextures
        | DevHardwarePrimitives | DevHardwareTnL;
    d.triTextureCaps = TexCapsAlpha;
    d.textureOpCaps
        = TexOpAdd | TexOpBlendDiffuse | TexOpBlendTexture | TexOpBlendFactor | TexOpBlendCurrent;
    d.vertexProcessingCaps = VertexFog | VertexDirectionalLights | VertexPositionalLights;
    d.maxSimultaneousTextures = 2;
    d.maxTextureBlendStages = 8;
    d.minTextureWidth = d.minTextureHeight = 1;
    d.maxTextureWidth = d.maxTextureHeight = 2048;
    d.maxTextureRepeat = 8192;
    d.maxActiveLights = 8;
    d.guardBandLeft = d.guardBandTop = -2048.0f;
    d.guardBandRight = d.guardBandBottom = 2048.0f;
    d.maxVertexW = 1e10f;
    p.depthBits = { 16, 24, 32 };
    p.textureFormats = { FormatXrgb1555(), FormatRgb565(), FormatArgb1555(), FormatArgb4444(),
        FormatRgb888(), FormatArgb8888() };
    p.gammaControl = true;
    return p;
}

void FaultPlan::FailCall(const std::string &call, int nth, Result code, int count)
{
    if (nth < 1 || count < 1) {
        return;
    }
    rules_.push_back({ call, nth, nth + count - 1, 0, code });
}

void FaultPlan::Reset()
{
    rules_.clear();
    wrongMode_ = false;
    stillDrawing_ = 0;
    textureBudget_ = 0;
}

Result FaultPlan::Check(const std::string &call)
{
    Result result = Ok;
    for (Rule &r : rules_) {
        if (r.call != call) {
            continue;
        }
        r.seen++;
        if (result == Ok && r.seen >= r.first && r.seen <= r.last) {
            result = r.code;
        }
    }
    return result;
}

bool FaultPlan::TakeStillDrawing()
{
    if (stillDrawing_ > 0) {
        stillDrawing_--;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The layer's state

namespace {

class SurfaceImpl;
class VertexBufferImpl;
class DeviceImpl;

struct Layer {
    std::unique_ptr<Backend> backend;
    BackendKind wanted = BackendKind::OpenGL;
    Profile profile = DefaultProfile();
    FaultPlan faults;
    bool recording = false;
    bool recordingSet = false;
    std::vector<std::string> calls;
    window::Window *attached = nullptr;
    std::set<SurfaceImpl *> surfaces;
    std::set<VertexBufferImpl *> buffers;
    std::uint32_t textureBytes = 0;
    window::Window *coopWindow = nullptr;
    bool exclusive = false;
    int modeWidth = 0, modeHeight = 0, modeBits = 0;
    GammaRamp ramp;
    bool rampSet = false;
    bool capture = false;
    std::vector<std::uint32_t> captured;
    int capturedWidth = 0, capturedHeight = 0;
    DeviceImpl *device = nullptr;
    PendingWork pending = nullptr;
    void *pendingContext = nullptr;
};

Layer &L()
{
    static Layer layer;
    return layer;
}

Backend &B()
{
    Layer &l = L();
    if (!l.backend) {
        l.backend = detail::MakeNullBackend();
    }
    return *l.backend;
}

// Runs the work put off by the caller before anything else reaches the device.
void RunPending()
{
    Layer &l = L();
    if (l.pending) {
        PendingWork work = l.pending;
        l.pending = nullptr;
        work(l.pendingContext);
    }
}

// Counts a use of the call, records it, and gives the injected result.
[[gnu::format(printf, 2, 3)]] Result Call(const char *key, const char *format = nullptr, ...)
{
    RunPending();
    Layer &l = L();
    if (l.recording) {
        std::string line = key;
        if (format) {
            char buffer[160];
            va_list args;
            va_start(args, format);
            std::vsnprintf(buffer, sizeof buffer, format, args);
            va_end(args);
            line += ' ';
            line += buffer;
        }
        l.calls.push_back(std::move(line));
    }
    return l.faults.HasRules() ? l.faults.Check(key) : Ok;
}

Result CallPlain(const char *key)
{
    return Call(key, nullptr);
}

SDL_Window *Sdl(window::Window *w)
{
    return static_cast<SDL_Window *>(window::NativeHandle(w));
}

// ---------------------------------------------------------------------------------------------

enum class Kind { Primary, Back, VideoPlain, SystemPlain, VideoTexture, SystemTexture, Depth };

const char *KindName(Kind k)
{
    switch (k) {
    case Kind::Primary:
        return "primary";
    case Kind::Back:
        return "backbuffer";
    case Kind::VideoPlain:
        return "offscreen";
    case Kind::SystemPlain:
        return "system";
    case Kind::VideoTexture:
        return "texture";
    case Kind::SystemTexture:
        return "systexture";
    case Kind::Depth:
        return "zbuffer";
    }
    return "?";
}

class ClipperImpl final : public Clipper {
public:
    Result SetWindow(window::Window *w) override
    {
        Result r = CallPlain("Clipper.SetWindow");
        if (Failed(r)) {
            return r;
        }
        if (!w) {
            return ErrInvalidArg;
        }
        window = w;
        return Ok;
    }
    window::Window *window = nullptr;
};

class SurfaceImpl final : public Surface {
public:
    SurfaceImpl(Kind k, const SurfaceDesc &d)
        : kind(k)
        , desc(d)
    {
        L().surfaces.insert(this);
    }

    bool OnGpu() const { return kind != Kind::SystemPlain && kind != Kind::SystemTexture; }
    bool Video() const { return OnGpu(); }

    MemoryImage Image()
    {
        MemoryImage m;
        m.pixels = static_cast<std::uint8_t *>(desc.memory);
        m.width = desc.width;
        m.height = desc.height;
        m.pitch = desc.pitch;
        m.format = desc.format;
        return m;
    }

    Rect Full() const { return { 0, 0, desc.width, desc.height }; }

    Result GetSurfaceDesc(SurfaceDesc &out) override
    {
        Result r = Call("GetSurfaceDesc", "%s", KindName(kind));
        if (Failed(r)) {
            return r;
        }
        out = desc;
        return Ok;
    }

    Result GetAttachedSurface(std::uint32_t caps, Surface **out) override
    {
        Result r = Call("GetAttachedSurface", "%s", KindName(kind));
        if (Failed(r)) {
            return r;
        }
        SurfaceImpl *found = nullptr;
        if ((caps & SurfaceBackBuffer) && back) {
            found = back;
        } else if ((caps & SurfaceZBuffer) && depth) {
            found = depth;
        }
        if (!found || !out) {
            return ErrNotFound;
        }
        found->AddRef();
        *out = found;
        return Ok;
    }

    Result AddAttachedSurface(Surface *s) override
    {
        Result r = Call("AddAttachedSurface", "%s", KindName(kind));
        if (Failed(r)) {
            return r;
        }
        auto *z = static_cast<SurfaceImpl *>(s);
        if (!z || z->kind != Kind::Depth || !OnGpu() || depth) {
            return ErrInvalidArg;
        }
        if (z->desc.width < desc.width || z->desc.height < desc.height) {
            return ErrInvalidArg;
        }
        z->AddRef();
        depth = z;
        B().AttachDepth(handle, z->handle);
        return Ok;
    }

    Result SetClipper(Clipper *c) override
    {
        Result r = Call("SetClipper", "%s", KindName(kind));
        if (Failed(r)) {
            return r;
        }
        if (kind != Kind::Primary) {
            return ErrInvalidArg;
        }
        if (c) {
            c->AddRef();
        }
        if (clipper) {
            clipper->Release();
        }
        clipper = static_cast<ClipperImpl *>(c);
        return Ok;
    }

    Result QueryGammaControl(GammaControl **out) override;

    // The primary surface stands for the screen: its rectangles are screen
    // coordinates, and it shows the window's part of the screen.
    Rect ToSurface(const Rect &screen) const
    {
        Rect r = screen;
        if (kind == Kind::Primary && window) {
            Rect client = ClientRectOnScreen(window);
            r.left -= client.left;
            r.right -= client.left;
            r.top -= client.top;
            r.bottom -= client.top;
        }
        return r;
    }

    Rect ScreenRect() const
    {
        if (kind == Kind::Primary && window) {
            Rect client = ClientRectOnScreen(window);
            return { client.left, client.top, client.left + desc.width, client.top + desc.height };
        }
        return Full();
    }

    Result Blt(
        const Rect *dst, Surface *srcSurface, const Rect *srcRect, std::uint32_t flags) override;
    Result Flip(Surface *target, std::uint32_t flags) override;

    Result IsLost() override { return lost ? ErrSurfaceLost : Ok; }

    Result Restore() override
    {
        Result r = Call("Restore", "%s", KindName(kind));
        if (Failed(r)) {
            return r;
        }
        if (L().faults.WrongModeOnRestore()) {
            return ErrWrongMode;
        }
        RestoreNow();
        if (back) {
            back->RestoreNow(); // a flip chain is restored as one
        }
        return Ok;
    }

    void RestoreNow()
    {
        if (lost) {
            lost = false;
            shows = nullptr;
            if (handle) {
                B().FillMarker(handle);
            }
        }
    }

    Result Lock(void **pixels, int &pitch) override
    {
        Result r = Call("Surface.Lock", "%s", KindName(kind));
        if (Failed(r)) {
            return r;
        }
        if (OnGpu() || !pixels) {
            return ErrUnsupported;
        }
        if (lost) {
            return ErrSurfaceLost;
        }
        *pixels = desc.memory;
        pitch = desc.pitch;
        return Ok;
    }

    Result Unlock() override { return OnGpu() ? ErrUnsupported : Ok; }

    // The surface whose pixels this one holds: a primary shows the window's
    // back buffer without a copy while that buffer lives in the window. Read
    // between a present and the next frame's drawing, that is exactly what
    // was shown; read during a frame, it is the frame drawn so far.
    SurfaceImpl *Pixels() { return shows ? shows : this; }

    // A primary that showed the window's back buffer takes its own copy
    // before it is written.
    void OwnPixels()
    {
        if (shows) {
            B().Copy(handle, Full(), shows->handle, shows->Full());
            shows = nullptr;
        }
    }

    Kind kind;
    SurfaceDesc desc;
    Handle handle = 0;
    bool inWindow = false;        // drawn straight into the window's frame buffer
    SurfaceImpl *shows = nullptr; // primary: the window's back buffer it shows
    bool lost = false;
    SurfaceImpl *back = nullptr;  // the flip chain's back buffer, owned by the primary
    SurfaceImpl *depth = nullptr; // attached depth buffer
    ClipperImpl *clipper = nullptr;
    window::Window *window = nullptr; // primary: the window it shows
    std::vector<std::uint8_t> owned;  // system memory the layer allocated
    std::uint32_t textureBytes = 0;

protected:
    ~SurfaceImpl() override
    {
        L().surfaces.erase(this);
        for (SurfaceImpl *s : L().surfaces) {
            if (s->shows == this) {
                s->shows = nullptr;
            }
        }
        if (back) {
            back->Release();
        }
        if (depth) {
            depth->Release();
        }
        if (clipper) {
            clipper->Release();
        }
        if (handle) {
            B().Destroy(handle);
        }
        L().textureBytes -= textureBytes;
    }
};

class GammaControlImpl final : public GammaControl {
public:
    Result SetGammaRamp(std::uint32_t, const GammaRamp &ramp) override
    {
        Result r = CallPlain("SetGammaRamp");
        if (Failed(r)) {
            return r;
        }
        L().ramp = ramp;
        L().rampSet = true;
        return Ok;
    }
    Result GetGammaRamp(GammaRamp &ramp) override
    {
        if (!L().rampSet) {
            for (int i = 0; i < 256; i++) {
                ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<std::uint16_t>(i * 257);
            }
            return Ok;
        }
        ramp = L().ramp;
        return Ok;
    }
};

Result SurfaceImpl::QueryGammaControl(GammaControl **out)
{
    Result r = Call("QueryGammaControl", "%s", KindName(kind));
    if (Failed(r)) {
        return r;
    }
    if (kind != Kind::Primary || !L().profile.gammaControl) {
        return ErrUnsupported;
    }
    *out = new GammaControlImpl;
    return Ok;
}

bool IdentityRamp(const GammaRamp &ramp)
{
    for (int i = 0; i < 256; i++) {
        if (ramp.red[i] >> 8 != i || ramp.green[i] >> 8 != i || ramp.blue[i] >> 8 != i) {
            return false;
        }
    }
    return true;
}

void Present(SurfaceImpl *primary)
{
    Layer &l = L();
    // The display applies the ramp only to an exclusive full-screen display.
    const GammaRamp *ramp = (l.exclusive && l.rampSet && !IdentityRamp(l.ramp)) ? &l.ramp : nullptr;
    B().Present(primary->Pixels()->handle, ramp, l.capture ? &l.captured : nullptr, l.capturedWidth,
        l.capturedHeight);
}

// Cuts a destination rectangle to the surface, moving the source edges in
// proportion so that a stretch stays a stretch.
bool ClipRects(Rect &d, Rect &s, int width, int height)
{
    if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) {
        return false;
    }
    float sx = static_cast<float>(s.Width()) / d.Width();
    float sy = static_cast<float>(s.Height()) / d.Height();
    if (d.left < 0) {
        s.left += static_cast<int>(-d.left * sx);
        d.left = 0;
    }
    if (d.top < 0) {
        s.top += static_cast<int>(-d.top * sy);
        d.top = 0;
    }
    if (d.right > width) {
        s.right -= static_cast<int>((d.right - width) * sx);
        d.right = width;
    }
    if (d.bottom > height) {
        s.bottom -= static_cast<int>((d.bottom - height) * sy);
        d.bottom = height;
    }
    return d.Width() > 0 && d.Height() > 0 && s.Width() > 0 && s.Height() > 0;
}

void CpuBlit(SurfaceImpl *dst, const Rect &d, SurfaceImpl *src, const Rect &s)
{
    auto *dp = static_cast<std::uint8_t *>(dst->desc.memory);
    auto *sp = static_cast<const std::uint8_t *>(src->desc.memory);
    if (!dp || !sp) {
        return;
    }
    int db = detail::BytesPerPixel(dst->desc.format);
    int sb = detail::BytesPerPixel(src->desc.format);
    for (int y = 0; y < d.Height(); y++) {
        int sy = s.top + static_cast<int>(static_cast<long long>(y) * s.Height() / d.Height());
        for (int x = 0; x < d.Width(); x++) {
            int sx = s.left + static_cast<int>(static_cast<long long>(x) * s.Width() / d.Width());
            std::uint32_t argb
                = detail::UnpackPixel(sp + sy * src->desc.pitch + sx * sb, src->desc.format);
            detail::PackPixel(
                dp + (d.top + y) * dst->desc.pitch + (d.left + x) * db, dst->desc.format, argb);
        }
    }
}

Result SurfaceImpl::Blt(
    const Rect *dst, Surface *srcSurface, const Rect *srcRect, std::uint32_t flags)
{
    Result r = Call("Blt", "%s<-%s %s", KindName(kind),
        srcSurface ? KindName(static_cast<SurfaceImpl *>(srcSurface)->kind) : "none",
        (flags & BltWait)            ? "wait"
            : (flags & BltDoNotWait) ? "donotwait"
                                     : "");
    if (Failed(r)) {
        return r;
    }
    if (L().faults.TakeStillDrawing()) {
        return ErrWasStillDrawing;
    }
    auto *src = static_cast<SurfaceImpl *>(srcSurface);
    if (!src || kind == Kind::Depth || src->kind == Kind::Depth) {
        return ErrInvalidArg;
    }
    if (lost || src->lost) {
        return ErrSurfaceLost;
    }
    Rect d = dst ? ToSurface(*dst) : Full();
    Rect s = srcRect ? *srcRect : src->Full();
    if (s.left < 0 || s.top < 0 || s.right > src->desc.width || s.bottom > src->desc.height) {
        return ErrInvalidArg;
    }
    if (kind != Kind::Primary
        && (d.left < 0 || d.top < 0 || d.right > desc.width || d.bottom > desc.height)) {
        return ErrInvalidArg;
    }
    if (!ClipRects(d, s, desc.width, desc.height)) {
        return Ok; // wholly outside the window
    }
    const bool whole = d.left == 0 && d.top == 0 && d.right == desc.width && d.bottom == desc.height
        && s.left == 0 && s.top == 0 && s.right == desc.width && s.bottom == desc.height
        && src->desc.width == desc.width && src->desc.height == desc.height;
    if (kind == Kind::Primary && src->inWindow && whole) {
        // The whole back buffer to the screen, and it is drawn in the window
        // already: the primary shows it as it is.
        shows = src;
        Present(this);
        return Ok;
    }
    if (kind == Kind::Primary) {
        OwnPixels();
    }
    src = src->Pixels();
    if (OnGpu() && src->OnGpu()) {
        B().Copy(handle, d, src->handle, s);
    } else if (OnGpu()) {
        B().Upload(handle, d, src->Image(), s);
    } else if (src->OnGpu()) {
        B().Download(Image(), d, src->handle, s);
    } else {
        CpuBlit(this, d, src, s);
    }
    if (kind == Kind::Primary) {
        Present(this);
    }
    return Ok;
}

Result SurfaceImpl::Flip(Surface *, std::uint32_t flags)
{
    Result r = Call("Flip", "%s", (flags & FlipNoVSync) ? "novsync" : "vsync");
    if (Failed(r)) {
        return r;
    }
    if (kind != Kind::Primary || !back) {
        return ErrUnsupported;
    }
    if (lost || back->lost) {
        return ErrSurfaceLost;
    }
    if (back->inWindow) {
        shows = back;
    } else {
        B().Copy(handle, Full(), back->handle, back->Full());
    }
    Present(this);
    return Ok;
}

// ---------------------------------------------------------------------------------------------

class VertexBufferImpl final : public VertexBuffer {
public:
    explicit VertexBufferImpl(const VertexBufferDesc &d)
        : desc(d)
        , data(static_cast<std::size_t>(d.vertexCount) * VertexSize(d.fvf))
    {
        L().buffers.insert(this);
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
    ~VertexBufferImpl() override { L().buffers.erase(this); }
};

// ---------------------------------------------------------------------------------------------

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
        d.deviceGuid = DeviceGuid(kind);
        return Ok;
    }

    Result EnumTextureFormats(bool (*cb)(const PixelFormat &, void *), void *ctx) override
    {
        Result r = CallPlain("EnumTextureFormats");
        if (Failed(r)) {
            return r;
        }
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
        v = viewport;
        return Ok;
    }

    Result SetTransform(TransformKind k, const Matrix4 &m) override
    {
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
        if (!t) {
            B().SetTexture(stage, 0, nullptr);
            return Ok;
        }
        if (t->kind == Kind::VideoTexture) {
            B().SetTexture(stage, t->handle, nullptr);
        } else if (t->kind == Kind::SystemTexture) {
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
        if (!v || count <= 0 || VertexSize(fvf) == 0 || (idx && nidx <= 0)) {
            return ErrInvalidArg;
        }
        if (idx) {
            for (int i = 0; i < nidx; i++) {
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
        if (!idx) {
            return ErrInvalidArg;
        }
        return Draw("Device.DrawIndexedPrimitive", t, fvf, static_cast<const std::uint8_t *>(v), nv,
            idx, ni);
    }

    Result FromBuffer(const char *name, Primitive t, VertexBuffer *buffer, int start, int n,
        const std::uint16_t *idx, int ni)
    {
        auto *vb = static_cast<VertexBufferImpl *>(buffer);
        if (!vb || vb->locked || start < 0 || n <= 0 || start + n > vb->desc.vertexCount) {
            CallPlain(name);
            return ErrInvalidArg;
        }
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
    SurfaceImpl *target = nullptr;
    Viewport viewport;
    Matrix4 transforms[3];
    std::uint32_t states[int(RenderState::Count)] = {};
    bool inScene = false;

protected:
    ~DeviceImpl() override
    {
        if (target) {
            target->Release();
        }
        if (L().device == this) {
            L().device = nullptr;
        }
    }
};

class Graphics3DImpl final : public Graphics3D {
public:
    Result CreateDevice(const Guid &kindGuid, Surface *t, Device **out) override
    {
        int k = 0;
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
        if (!out || desc.vertexCount <= 0 || desc.vertexCount > 65536
            || VertexSize(desc.fvf) == 0) {
            return ErrInvalidArg;
        }
        VertexBufferDesc d = desc;
        d.caps &= ~VbOptimized;
        *out = new VertexBufferImpl(d);
        return Ok;
    }
};

bool Accepts(const Profile &p, int w, int h, int bits)
{
    for (const ModeInfo &m : p.modes) {
        if (m.width == w && m.height == h && m.bits == bits) {
            return true;
        }
    }
    return false;
}

class GraphicsImpl final : public Graphics {
public:
    explicit GraphicsImpl(const DrawCaps &c)
        : caps(c)
    {
    }

    Result GetDeviceIdentifier(DeviceIdentifier &id) override
    {
        Result r = CallPlain("GetDeviceIdentifier");
        if (Failed(r)) {
            return r;
        }
        id = L().profile.identifier;
        return Ok;
    }

    Result GetCaps(DrawCaps &out) override
    {
        Result r = CallPlain("GetCaps");
        if (Failed(r)) {
            return r;
        }
        out = caps;
        return Ok;
    }

    Result GetAvailableVidMem(std::uint32_t c, std::uint32_t &total, std::uint32_t &free) override
    {
        Result r = Call("GetAvailableVidMem", "%s", (c & SurfaceTexture) ? "texture" : "primary");
        if (Failed(r)) {
            return r;
        }
        const Profile &p = L().profile;
        if (p.noHardware) {
            return ErrNoHardware;
        }
        if (c & SurfaceTexture) {
            total = p.textureTotal;
            std::uint32_t used = L().textureBytes;
            free = p.textureFree > used ? p.textureFree - used : 0;
        } else {
            total = p.videoTotal;
            free = p.videoFree;
        }
        return Ok;
    }

    Result GetDisplayMode(SurfaceDesc &d) override
    {
        Result r = CallPlain("GetDisplayMode");
        if (Failed(r)) {
            return r;
        }
        const Profile &p = L().profile;
        d = SurfaceDesc {};
        d.width = p.desktopWidth;
        d.height = p.desktopHeight;
        d.format = FormatForDepth(p.desktopBits);
        d.pitch = d.width * detail::BytesPerPixel(d.format);
        return Ok;
    }

    Result EnumDisplayModes(bool (*cb)(const SurfaceDesc &, void *), void *ctx) override
    {
        Result r = CallPlain("EnumDisplayModes");
        if (Failed(r)) {
            return r;
        }
        for (const ModeInfo &m : std::vector<ModeInfo>(L().profile.modes)) {
            SurfaceDesc d;
            d.width = m.width;
            d.height = m.height;
            d.refreshRate = m.refresh;
            d.format = m.bits == 8 ? PixelFormat { PixelRgb | PixelPalette8, 8, 0, 0, 0, 0 }
                                   : FormatForDepth(m.bits);
            d.format.bitCount = m.bits;
            d.pitch = m.width * ((m.bits + 7) / 8);
            if (!cb(d, ctx)) {
                break;
            }
        }
        return Ok;
    }

    Result SetCooperativeLevel(window::Window *w, std::uint32_t flags) override
    {
        bool full = (flags & CoopExclusive) && (flags & CoopFullscreen);
        Result r = Call("SetCooperativeLevel", "%s", full ? "exclusive" : "normal");
        if (Failed(r)) {
            return r;
        }
        if (!w) {
            return ErrInvalidArg;
        }
        Layer &l = L();
        l.coopWindow = w;
        l.exclusive = full;
        cooperative = true;
        return Ok;
    }

    Result SetDisplayMode(int w, int h, int bits) override
    {
        Result r = Call("SetDisplayMode", "%dx%dx%d", w, h, bits);
        if (Failed(r)) {
            return r;
        }
        Layer &l = L();
        if (!l.exclusive) {
            return ErrUnsupported;
        }
        if (!Accepts(l.profile, w, h, bits)) {
            return ErrUnsupported;
        }
        B().SwitchMode(w, h, bits);
        l.modeWidth = w;
        l.modeHeight = h;
        l.modeBits = bits;
        return Ok;
    }

    Result RestoreDisplayMode() override
    {
        Result r = CallPlain("RestoreDisplayMode");
        if (Failed(r)) {
            return r;
        }
        Layer &l = L();
        if (l.modeWidth) {
            B().RestoreMode();
        }
        l.modeWidth = l.modeHeight = l.modeBits = 0;
        return Ok;
    }

    Result CreateClipper(Clipper **out) override
    {
        Result r = CallPlain("CreateClipper");
        if (Failed(r)) {
            return r;
        }
        *out = new ClipperImpl;
        return Ok;
    }

    Result CreateSurface(const SurfaceDesc &desc, Surface **out) override;
    // One creator per kind of surface.
    Result CreatePrimary(SurfaceDesc desc, Surface **out);
    Result CreateDepthBuffer(SurfaceDesc desc, Surface **out);
    Result CreateVideoTexture(SurfaceDesc desc, Surface **out);
    Result CreateVideoPlain(SurfaceDesc desc, Surface **out);
    Result CreateSystemSurface(SurfaceDesc desc, Surface **out);

    Result RestoreAllSurfaces() override
    {
        Result r = CallPlain("RestoreAllSurfaces");
        if (Failed(r)) {
            return r;
        }
        if (L().faults.WrongModeOnRestore()) {
            return ErrWrongMode;
        }
        for (SurfaceImpl *s :
            std::vector<SurfaceImpl *>(L().surfaces.begin(), L().surfaces.end())) {
            s->RestoreNow();
        }
        return Ok;
    }

    Result FlipToGDISurface() override { return CallPlain("FlipToGDISurface"); }

    Result QueryGraphics3D(Graphics3D **out) override
    {
        Result r = CallPlain("QueryGraphics3D");
        if (Failed(r)) {
            return r;
        }
        *out = new Graphics3DImpl;
        return Ok;
    }

    DrawCaps caps;
    bool cooperative = false;

protected:
    ~GraphicsImpl() override
    {
        Layer &l = L();
        if (cooperative) {
            if (l.modeWidth) {
                B().RestoreMode();
                l.modeWidth = l.modeHeight = l.modeBits = 0;
            }
            l.exclusive = false;
            l.coopWindow = nullptr;
            l.rampSet = false;
        }
    }
};

// The primary surface shows the window (or the mode's screen), at the
// display's depth; with a flip chain it owns its back buffer, drawn straight
// into the window when the window can take it.
Result GraphicsImpl::CreatePrimary(SurfaceDesc d, Surface **out)
{
    Layer &l = L();
    const std::uint32_t c = d.caps;
    if (!cooperative || !l.coopWindow) {
        return ErrInvalidArg;
    }
    if ((c & SurfaceFlip) && (!l.exclusive || d.backBufferCount < 1)) {
        return ErrUnsupported;
    }
    int bits = l.modeBits ? l.modeBits : l.profile.desktopBits;
    if (l.exclusive && l.modeWidth) {
        d.width = l.modeWidth;
        d.height = l.modeHeight;
    } else {
        window::ClientSize(l.coopWindow, d.width, d.height);
    }
    d.format = FormatForDepth(bits);
    d.pitch = d.width * detail::BytesPerPixel(d.format);
    d.caps = (c & (SurfacePrimary | SurfaceFlip | SurfaceComplex | Surface3DDevice))
        | SurfaceVideoMemory | SurfaceLocalVideoMemory;
    d.memory = nullptr;
    auto *primary = new SurfaceImpl(Kind::Primary, d);
    primary->window = l.coopWindow;
    primary->handle = B().CreateTarget(d.width, d.height, bits);
    if (c & SurfaceFlip) {
        SurfaceDesc bd = d;
        bd.caps
            = SurfaceBackBuffer | SurfaceVideoMemory | SurfaceLocalVideoMemory | Surface3DDevice;
        bd.backBufferCount = 0;
        primary->back = new SurfaceImpl(Kind::Back, bd);
        primary->back->handle = B().CreateWindowTarget(d.width, d.height, bits);
        primary->back->inWindow = primary->back->handle != 0;
        if (!primary->back->inWindow) {
            primary->back->handle = B().CreateTarget(d.width, d.height, bits);
        }
    }
    *out = primary;
    return Ok;
}

Result GraphicsImpl::CreateDepthBuffer(SurfaceDesc d, Surface **out)
{
    const Profile &p = L().profile;
    int bits = d.format.bitCount;
    if (std::find(p.depthBits.begin(), p.depthBits.end(), bits) == p.depthBits.end()) {
        return ErrInvalidArg;
    }
    d.format = FormatDepth(bits);
    d.pitch = d.width * ((bits + 7) / 8);
    d.memory = nullptr;
    auto *z = new SurfaceImpl(Kind::Depth, d);
    z->handle = B().CreateDepth(d.width, d.height, bits);
    *out = z;
    return Ok;
}

// A texture in video memory, within the texture budget.
Result GraphicsImpl::CreateVideoTexture(SurfaceDesc d, Surface **out)
{
    Layer &l = L();
    int bits = d.format.bitCount;
    if (!(d.format.flags & PixelRgb) || (bits != 16 && bits != 24 && bits != 32)) {
        return ErrInvalidArg;
    }
    std::uint32_t bytes = static_cast<std::uint32_t>(d.width) * d.height * (bits / 8);
    std::uint32_t budget
        = l.faults.TextureBudget() ? l.faults.TextureBudget() : l.profile.textureFree;
    if (l.textureBytes + bytes > budget) {
        return ErrOutOfVideoMemory;
    }
    d.pitch = d.width * (bits / 8);
    d.memory = nullptr;
    d.caps |= SurfaceVideoMemory;
    auto *t = new SurfaceImpl(Kind::VideoTexture, d);
    t->handle = B().CreateTexture(d.width, d.height, d.format);
    t->textureBytes = bytes;
    l.textureBytes += bytes;
    *out = t;
    return Ok;
}

// A video-memory plain surface: a drawing target of the display's depth. A
// 3-D target of the window's size is the display's back buffer: drawn
// straight into the window when the window can take it.
Result GraphicsImpl::CreateVideoPlain(SurfaceDesc d, Surface **out)
{
    Layer &l = L();
    if (!d.format.bitCount) {
        d.format = FormatForDepth(l.modeBits ? l.modeBits : l.profile.desktopBits);
    }
    d.pitch = d.width * detail::BytesPerPixel(d.format);
    d.memory = nullptr;
    d.caps |= SurfaceVideoMemory | SurfaceLocalVideoMemory;
    auto *s = new SurfaceImpl(Kind::VideoPlain, d);
    if (d.caps & Surface3DDevice) {
        s->handle = B().CreateWindowTarget(d.width, d.height, d.format.bitCount);
        s->inWindow = s->handle != 0;
    }
    if (!s->inWindow) {
        s->handle = B().CreateTarget(d.width, d.height, d.format.bitCount);
    }
    *out = s;
    return Ok;
}

// A plain surface or texture in system memory: the caller's pixels, used in
// place, or memory of the layer's own.
Result GraphicsImpl::CreateSystemSurface(SurfaceDesc d, Surface **out)
{
    if (!d.format.bitCount) {
        d.format = FormatForDepth(L().modeBits ? L().modeBits : L().profile.desktopBits);
    }
    int bpp = detail::BytesPerPixel(d.format);
    if (bpp < 1 || bpp > 4) {
        return ErrInvalidArg;
    }
    if (!d.pitch) {
        d.pitch = d.width * bpp;
    }
    if (d.pitch < d.width * bpp) {
        return ErrInvalidArg;
    }
    auto *s
        = new SurfaceImpl((d.caps & SurfaceTexture) ? Kind::SystemTexture : Kind::SystemPlain, d);
    if (!d.memory) {
        s->owned.assign(static_cast<std::size_t>(d.pitch) * d.height, 0);
        s->desc.memory = s->owned.data();
    }
    *out = s;
    return Ok;
}

Result GraphicsImpl::CreateSurface(const SurfaceDesc &in, Surface **out)
{
    std::uint32_t c = in.caps;
    const char *what = (c & SurfacePrimary) ? ((c & SurfaceFlip) ? "primary+flip" : "primary")
        : (c & SurfaceZBuffer)              ? "zbuffer"
        : (c & SurfaceTexture)              ? ((c & SurfaceSystemMemory) ? "systexture" : "texture")
        : (c & SurfaceSystemMemory)         ? "system"
                                            : "offscreen";
    Result r = Call("CreateSurface", "%s %dx%d", what, in.width, in.height);
    if (Failed(r)) {
        return r;
    }
    if (!out) {
        return ErrInvalidArg;
    }
    if (c & SurfacePrimary) {
        return CreatePrimary(in, out);
    }
    if (in.width <= 0 || in.height <= 0 || in.width > 8192 || in.height > 8192) {
        return ErrInvalidArg;
    }
    if (c & SurfaceZBuffer) {
        return CreateDepthBuffer(in, out);
    }
    if (c & SurfaceSystemMemory) {
        return CreateSystemSurface(in, out);
    }
    if (c & SurfaceTexture) {
        return CreateVideoTexture(in, out);
    }
    return CreateVideoPlain(in, out);
}

} // namespace

void Object::Release()
{
    if (--refs_ == 0) {
        delete this;
    }
}

Result EnumerateDrivers(DriverCallback callback, void *context, std::uint32_t flags)
{
    Result r = Call("EnumerateDrivers", "%u", flags);
    if (Failed(r)) {
        return r;
    }
    B();
    for (const DriverInfo &d : std::vector<DriverInfo>(L().profile.drivers)) {
        if (!callback(
                d.hasGuid ? &d.guid : nullptr, d.description.c_str(), d.name.c_str(), context)) {
            break;
        }
    }
    return Ok;
}

Result CreateGraphics(const Guid *guid, Graphics **out)
{
    Result r = CallPlain("CreateGraphics");
    if (Failed(r)) {
        return r;
    }
    B();
    if (!out) {
        return ErrInvalidArg;
    }
    const Profile &p = L().profile;
    if (!guid) {
        *out = new GraphicsImpl(p.primaryCaps);
        return Ok;
    }
    for (const DriverInfo &d : p.drivers) {
        if (d.hasGuid && d.guid == *guid) {
            *out = new GraphicsImpl(d.caps);
            return Ok;
        }
    }
    return ErrNotFound;
}

// ---------------------------------------------------------------------------------------------

void FaultPlan::LoseAll()
{
    for (SurfaceImpl *s : L().surfaces) {
        if (s->Video()) {
            s->lost = true;
        }
    }
    for (VertexBufferImpl *vb : L().buffers) {
        vb->Lose();
    }
}

void FaultPlan::Lose(Surface *surface)
{
    auto *s = static_cast<SurfaceImpl *>(surface);
    if (s && L().surfaces.count(s) && s->Video()) {
        s->lost = true;
    }
}

void UseNullBackend(const Profile &profile)
{
    Layer &l = L();
    if (l.backend) {
        l.backend->Detach();
    }
    l.backend = detail::MakeNullBackend();
    l.wanted = BackendKind::Null;
    l.profile = profile;
    l.attached = nullptr;
    if (!l.recordingSet) {
        l.recording = true;
    }
}

void UseOpenGL()
{
    Layer &l = L();
    l.wanted = BackendKind::OpenGL;
    if (l.backend && l.backend->Kind() == BackendKind::Null) {
        l.backend.reset();
        l.attached = nullptr;
    }
}

bool Attach(window::Window *window)
{
    Layer &l = L();
    if (!window) {
        return false;
    }
    if (l.backend && l.attached == window) {
        return true;
    }
    if (l.backend) {
        l.backend->Detach();
        l.backend.reset();
    }
    if (l.wanted == BackendKind::OpenGL) {
        Profile p = DefaultProfile();
        auto gl = detail::MakeGlBackend();
        if (gl->Attach(window, p)) {
            l.backend = std::move(gl);
            l.profile = p;
            l.attached = window;
            if (!l.recordingSet) {
                l.recording = false;
            }
            return true;
        }
        LogLine("Graphics: no OpenGL on this window, using the null backend\n");
        l.profile = DefaultProfile();
    }
    l.backend = detail::MakeNullBackend();
    l.backend->Attach(window, l.profile);
    l.attached = window;
    return true;
}

void Detach()
{
    Layer &l = L();
    if (l.backend) {
        l.backend->Detach();
    }
    if (l.wanted == BackendKind::OpenGL) {
        l.backend.reset();
    }
    l.attached = nullptr;
}

BackendKind ActiveBackend()
{
    return B().Kind();
}

Profile &CurrentProfile()
{
    return L().profile;
}

FaultPlan &Faults()
{
    return L().faults;
}

void SetRecording(bool on)
{
    L().recording = on;
    L().recordingSet = true;
}

const std::vector<std::string> &Calls()
{
    return L().calls;
}

void ClearCalls()
{
    L().calls.clear();
}

int CountCalls(const std::string &prefix)
{
    int n = 0;
    for (const std::string &c : L().calls) {
        if (c.compare(0, prefix.size(), prefix) == 0) {
            n++;
        }
    }
    return n;
}

std::uint32_t TextureBytesInUse()
{
    return L().textureBytes;
}

// ---------------------------------------------------------------------------------------------
// The window

bool WindowVisible(window::Window *w)
{
    SDL_Window *s = w ? Sdl(w) : nullptr;
    if (!s) {
        return false;
    }
    Uint32 flags = SDL_GetWindowFlags(s);
    // A minimised window still counts as visible.
    return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_HIDDEN);
}

Rect ClientRectOnScreen(window::Window *w)
{
    Rect r;
    SDL_Window *s = w ? Sdl(w) : nullptr;
    if (!s) {
        return r;
    }
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(s, &x, &y);
    SDL_GetWindowSize(s, &width, &height);
    return { x, y, x + width, y + height };
}

void SetFullscreenWindowStyle(window::Window *w, int width, int height)
{
    Call("SetWindowStyle", "fullscreen %dx%d", width, height);
    SDL_Window *s = w ? Sdl(w) : nullptr;
    if (!s) {
        return;
    }
    SDL_SetWindowBordered(s, SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(s, SDL_TRUE);
    window::Move(w, 0, 0, width, height);
}

void SetWindowedWindowStyle(window::Window *w, int width, int height)
{
    Call("SetWindowStyle", "windowed %dx%d", width, height);
    SDL_Window *s = w ? Sdl(w) : nullptr;
    if (!s) {
        return;
    }
    SDL_SetWindowAlwaysOnTop(s, SDL_FALSE);
    SDL_SetWindowBordered(s, SDL_TRUE);
    if (width > 0 && height > 0) {
        SDL_SetWindowSize(s, width, height);
    }
}

// ---------------------------------------------------------------------------------------------

void SetPendingWork(PendingWork work, void *context)
{
    L().pending = work;
    L().pendingContext = work ? context : nullptr;
}

bool ReadSurface(Surface *surface, std::vector<std::uint32_t> &argb, int &width, int &height)
{
    RunPending();
    auto *s = static_cast<SurfaceImpl *>(surface);
    if (!s || !L().surfaces.count(s)) {
        return false;
    }
    if (!s->OnGpu()) {
        width = s->desc.width;
        height = s->desc.height;
        argb.resize(static_cast<std::size_t>(width) * height);
        int bpp = detail::BytesPerPixel(s->desc.format);
        auto *p = static_cast<const std::uint8_t *>(s->desc.memory);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                argb[y * width + x]
                    = detail::UnpackPixel(p + y * s->desc.pitch + x * bpp, s->desc.format);
            }
        }
        return true;
    }
    return B().Read(s->Pixels()->handle, argb, width, height);
}

void CapturePresented(bool on)
{
    L().capture = on;
    if (!on) {
        L().captured.clear();
        L().capturedWidth = L().capturedHeight = 0;
    }
}

bool LastPresented(std::vector<std::uint32_t> &argb, int &width, int &height)
{
    Layer &l = L();
    if (l.captured.empty()) {
        return false;
    }
    argb = l.captured;
    width = l.capturedWidth;
    height = l.capturedHeight;
    return true;
}

void BaselineFrame(float red, float green, float blue)
{
    RunPending();
    B().Baseline(red, green, blue);
}

} // namespace platform::gfx
