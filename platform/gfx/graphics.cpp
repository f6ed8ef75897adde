// The graphics layer's graphics object: the drivers, the display modes and the co-operative
// level, and the creation of every kind of surface within the profile's memory.
#include "platform/gfx/device.h"
#include "platform/gfx/layer.h"
#include "platform/gfx/surface.h"
#include "platform/window/window.h"

#include <cstdint>
#include <vector>

namespace platform::gfx {

using namespace detail;

namespace {

// Creates the graphics object for a chosen driver and, through it, answers queries from the active
// profile and makes surfaces. Entry points announce themselves through Call() or CallPlain() first
// and return at once if that fails. SetCooperativeLevel() must come before a primary surface is
// created, and it must grant exclusive use before SetDisplayMode() is accepted. The window, mode
// and texture total sit in the shared layer behind L(), while B() does the drawing system's part.
// CreateSurface() sorts requests by capability flags and hands each to one creator, which fixes up
// the description and obtains a backend handle or system memory.
bool Accepts(const Profile &p, int w, int h, int bits)
{
    for (const ModeInfo &m : p.modes) {
        if (m.width == w && m.height == h && m.bits == bits) {
            return true;
        }
    }
    return false;
}

// Holds only its driver's caps and whether it set the co-operative level. The mode and window
// belong to the shared layer, so the flag tells the destructor whether this object has them to
// undo.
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
            // The values are unsigned, so the subtraction is guarded: with 100 bytes free in the
            // profile and 120 used, the answer is 0 instead of a wrap to nearly 4 GB.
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
        // Bytes per row without padding: a 1024-wide desktop at 16 bits gives 2048.
        d.pitch = d.width * detail::BytesPerPixel(d.format);
        return Ok;
    }

    Result EnumDisplayModes(bool (*cb)(const SurfaceDesc &, void *), void *ctx) override
    {
        Result r = CallPlain("EnumDisplayModes");
        if (Failed(r)) {
            return r;
        }
        // The loop walks its own copy of the modes, so a callback that leads to a change of the
        // profile cannot invalidate the iteration.
        for (const ModeInfo &m : std::vector<ModeInfo>(L().profile.modes)) {
            SurfaceDesc d;
            d.width = m.width;
            d.height = m.height;
            d.refreshRate = m.refresh;
            // An 8-bit mode is described as palettised, with no colour masks.
            d.format = m.bits == 8 ? PixelFormat { PixelRgb | PixelPalette8, 8, 0, 0, 0, 0 }
                                   : FormatForDepth(m.bits);
            // The mode's own bit count overrides the one from FormatForDepth(), so the callback
            // sees the depth as the profile lists it.
            d.format.bitCount = m.bits;
            // Bits round up to whole bytes: a 15-bit mode takes (15 + 7) / 8 = 2 bytes a pixel.
            d.pitch = m.width * ((m.bits + 7) / 8);
            // A false return ends the enumeration early, and the result is still Ok.
            if (!cb(d, ctx)) {
                break;
            }
        }
        return Ok;
    }

    Result SetCooperativeLevel(window::Window *w, std::uint32_t flags) override
    {
        // Both flags are needed; either one alone counts as normal mode.
        bool full = (flags & CoopExclusive) && (flags & CoopFullscreen);
        Result r = Call("SetCooperativeLevel", "%s", full ? "exclusive" : "normal");
        if (Failed(r)) {
            return r;
        }
        // Rejected before anything is stored, so a null window leaves the previous level in force.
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
        // Width, height and depth must all match one mode in the profile; no nearest mode is
        // chosen.
        if (!Accepts(l.profile, w, h, bits)) {
            return ErrUnsupported;
        }
        B().SwitchMode(w, h, bits);
        // CreatePrimary() takes its size and depth from these, and surfaces created without a
        // format take their depth from modeBits.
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
        // A nonzero modeWidth doubles as the sign that a mode was set, so calling this without one
        // does not reach the backend.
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
        // Checked before the loop, so on this error no surface has been restored.
        if (L().faults.WrongModeOnRestore()) {
            return ErrWrongMode;
        }
        for (SurfaceImpl *s : L().surfaces.Snapshot()) {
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
        *out = NewGraphics3D();
        return Ok;
    }

    DrawCaps caps;
    bool cooperative = false;

protected:
    ~GraphicsImpl() override
    {
        Layer &l = L();
        // An object that never set the level leaves the layer alone, so releasing a second
        // graphics object does not take the window or mode from the first.
        if (cooperative) {
            if (l.modeWidth) {
                B().RestoreMode();
                // Zeroing the mode keeps a later restore from switching back twice.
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
    // The level must have been set through this same object; a window registered by another one is
    // not enough.
    if (!cooperative || !l.coopWindow) {
        return ErrInvalidArg;
    }
    // Flipping needs exclusive use and at least one requested back buffer.
    if ((c & SurfaceFlip) && (!l.exclusive || d.backBufferCount < 1)) {
        return ErrUnsupported;
    }
    int bits = l.modeBits ? l.modeBits : l.profile.desktopBits;
    // The caller's width and height are replaced in both branches: by the set mode when exclusive,
    // otherwise by the window's client area.
    if (l.exclusive && l.modeWidth) {
        d.width = l.modeWidth;
        d.height = l.modeHeight;
    } else {
        window::ClientSize(l.coopWindow, d.width, d.height);
    }
    d.format = FormatForDepth(bits);
    d.pitch = d.width * detail::BytesPerPixel(d.format);
    // Only these request flags survive; the memory flags are then set whatever the caller asked
    // for.
    d.caps = (c & (SurfacePrimary | SurfaceFlip | SurfaceComplex | Surface3DDevice))
        | SurfaceVideoMemory | SurfaceLocalVideoMemory;
    d.memory = nullptr;
    auto *primary = new SurfaceImpl(Kind::Primary, d);
    primary->window = l.coopWindow;
    primary->handle = B().CreateTarget(d.width, d.height, bits);
    if (c & SurfaceFlip) {
        // The back buffer starts as a copy of the primary's finished description, so size, format
        // and pitch agree. One is made even when backBufferCount asks for more.
        SurfaceDesc bd = d;
        bd.caps
            = SurfaceBackBuffer | SurfaceVideoMemory | SurfaceLocalVideoMemory | Surface3DDevice;
        bd.backBufferCount = 0;
        primary->back = new SurfaceImpl(Kind::Back, bd);
        // A zero handle means the window cannot be drawn into directly. The OpenGL backend answers
        // so for a 16-bit display, for example, and the back buffer then gets a target of its own.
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
    // The profile lists the depths it supports; a 24-bit request fails when only 16 is listed.
    if (std::find(p.depthBits.begin(), p.depthBits.end(), bits) == p.depthBits.end()) {
        return ErrInvalidArg;
    }
    d.format = FormatDepth(bits);
    d.pitch = d.width * ((bits + 7) / 8);
    // The pixels live in the backend, so a pointer supplied by the caller is not kept.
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
    // CreateSurface() limits each side to 8192, so the largest product, 8192 * 8192 * 4 =
    // 268435456, fits in 32 bits. A 256x256 texture at 16 bits counts as 131072.
    std::uint32_t bytes = static_cast<std::uint32_t>(d.width) * d.height * (bits / 8);
    // A nonzero budget from the faults settings takes the place of the profile's figure.
    std::uint32_t budget
        = l.faults.TextureBudget() ? l.faults.TextureBudget() : l.profile.textureFree;
    // Tested before anything is created, so a refusal leaves the total unchanged. Filling the
    // budget exactly is allowed.
    if (l.textureBytes + bytes > budget) {
        return ErrOutOfVideoMemory;
    }
    d.pitch = d.width * (bits / 8);
    d.memory = nullptr;
    d.caps |= SurfaceVideoMemory;
    auto *t = new SurfaceImpl(Kind::VideoTexture, d);
    t->handle = B().CreateTexture(d.width, d.height, d.format);
    // The surface remembers its own share of the layer's total, which GetAvailableVidMem()
    // subtracts from the free figure.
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
    // A zero bit count means no format was given: the set mode's depth applies, or the desktop's
    // when no mode is set.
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
    // Reached both by surfaces without the 3-D flag and by those the window turned down.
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
    // Zero asks for tightly packed rows. A 100-pixel row at 16 bits needs 200 bytes, so a pitch of
    // 256 is accepted and 150 is refused.
    if (!d.pitch) {
        d.pitch = d.width * bpp;
    }
    if (d.pitch < d.width * bpp) {
        return ErrInvalidArg;
    }
    auto *s
        = new SurfaceImpl((d.caps & SurfaceTexture) ? Kind::SystemTexture : Kind::SystemPlain, d);
    // The description points into the surface's own zero-filled vector, which must therefore not
    // be resized while the surface is in use.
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
    // Reported before the arguments are checked, so even a call with a null out is passed to
    // Call().
    Result r = Call("CreateSurface", "%s %dx%d", what, in.width, in.height);
    if (Failed(r)) {
        return r;
    }
    if (!out) {
        return ErrInvalidArg;
    }
    // Handled ahead of the size check because CreatePrimary() ignores the requested width and
    // height.
    if (c & SurfacePrimary) {
        return CreatePrimary(in, out);
    }
    if (in.width <= 0 || in.height <= 0 || in.width > 8192 || in.height > 8192) {
        return ErrInvalidArg;
    }
    // The order settles combined flags: a depth buffer wins over the rest, and a texture in system
    // memory goes to CreateSystemSurface(), not to the budgeted video path.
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

Result EnumerateDrivers(DriverCallback callback, void *context, std::uint32_t flags)
{
    Result r = Call("EnumerateDrivers", "%u", flags);
    if (Failed(r)) {
        return r;
    }
    B();
    for (const DriverInfo &d : std::vector<DriverInfo>(L().profile.drivers)) {
        // A driver without a GUID is passed as null, the same value that makes CreateGraphics()
        // use the primary caps. Returning false stops the walk.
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
    // Null selects the primary driver's caps without searching the list.
    if (!guid) {
        *out = new GraphicsImpl(p.primaryCaps);
        return Ok;
    }
    for (const DriverInfo &d : p.drivers) {
        // Drivers without a GUID are skipped, so they cannot match a caller's value by accident.
        // If nothing matches, *out is left untouched.
        if (d.hasGuid && d.guid == *guid) {
            *out = new GraphicsImpl(d.caps);
            return Ok;
        }
    }
    return ErrNotFound;
}

} // namespace platform::gfx
