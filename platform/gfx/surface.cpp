// The graphics layer's surfaces: what they answer, their copies and flips between video and
// system memory, and the gamma control of the primary surface.
#include "platform/gfx/surface.h"

#include <cstdint>

namespace platform::gfx::detail {

// The switch has no default; a value outside the enum falls through to the question mark.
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

// Leaves the live list first, so the walk below visits only the other surfaces. A primary still
// showing this one is made to forget it, or its next present would follow a dangling pointer.
SurfaceImpl::~SurfaceImpl()
{
    L().surfaces.Remove(this);
    for (SurfaceImpl *s : L().surfaces) {
        if (s->shows == this) {
            s->shows = nullptr;
        }
    }
    // Each of these pointers holds a reference; those on the depth buffer and the clipper were
    // taken by AddAttachedSurface and SetClipper.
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
    // Gives this surface's share back to the layer's total; the share is 0 unless it was set.
    L().textureBytes -= textureBytes;
}

namespace {

class GammaControlImpl final : public GammaControl {
public:
    Result SetGammaRamp(std::uint32_t, const GammaRamp &ramp) override
    {
        Result r = CallPlain("SetGammaRamp");
        if (Failed(r)) {
            return r;
        }
        // Only stored here. The display sees it at the next present, which reads it from the
        // layer.
        L().ramp = ramp;
        L().rampSet = true;
        return Ok;
    }
    Result GetGammaRamp(GammaRamp &ramp) override
    {
        // Until a ramp is set the answer is the straight one: i * 257 spreads 0..255 over the full
        // 16 bits, so 128 gives 32896 and 255 gives 65535.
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

bool IdentityRamp(const GammaRamp &ramp)
{
    // Only the high byte of an entry is compared, so a ramp built with i * 256 counts as identity
    // just as one built with i * 257 does.
    for (int i = 0; i < 256; i++) {
        if (ramp.red[i] >> 8 != i || ramp.green[i] >> 8 != i || ramp.blue[i] >> 8 != i) {
            return false;
        }
    }
    return true;
}

// Cuts a destination rectangle to the surface, moving the source edges in
// proportion so that a stretch stays a stretch.
bool ClipRects(Rect &d, Rect &s, int width, int height)
{
    if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) {
        return false;
    }
    // Source pixels per destination pixel, taken before any edge moves so that all four cuts use
    // the original scale. A destination of -10..90 fed from 0..200 has a scale of 2: its left edge
    // moves to 0 and the source's to 20.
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
    // The cuts can leave nothing on either side, and the caller must then skip the copy.
    return d.Width() > 0 && d.Height() > 0 && s.Width() > 0 && s.Height() > 0;
}

// Nearest-pixel stretch between two surfaces in system memory. Each pixel goes through ARGB, so
// the two formats may differ. It does no clipping: both rectangles must already lie inside their
// surfaces.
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
        // Two source rows onto four give rows 0, 0, 1, 1. The product is taken in 64 bits so that
        // it can't overflow before the division.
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

void Present(SurfaceImpl *primary)
{
    Layer &l = L();
    // The display applies the ramp only to an exclusive full-screen display.
    const GammaRamp *ramp = (l.exclusive && l.rampSet && !IdentityRamp(l.ramp)) ? &l.ramp : nullptr;
    // Pixels() sends out the back buffer itself while the primary shows one. The capture buffer is
    // passed only while capturing.
    B().Present(primary->Pixels()->handle, ramp, l.capture ? &l.captured : nullptr, l.capturedWidth,
        l.capturedHeight);
}

} // namespace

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

// Tests run in a fixed order: injected result, still-drawing fault, arguments, lost surfaces, then
// rectangles. Nothing is written until all have passed.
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
    // A given destination is in screen coordinates on the primary: with the client area at (100,
    // 50), the point (100, 50) becomes (0, 0). Full() is already in surface coordinates and must
    // not be shifted.
    Rect d = dst ? ToSurface(*dst) : Full();
    Rect s = srcRect ? *srcRect : src->Full();
    if (s.left < 0 || s.top < 0 || s.right > src->desc.width || s.bottom > src->desc.height) {
        return ErrInvalidArg;
    }
    // Only the primary may have a destination reaching past its edges, as a window can hang off
    // the picture; ClipRects cuts it below. Other surfaces refuse it.
    if (kind != Kind::Primary
        && (d.left < 0 || d.top < 0 || d.right > desc.width || d.bottom > desc.height)) {
        return ErrInvalidArg;
    }
    if (!ClipRects(d, s, desc.width, desc.height)) {
        return Ok; // wholly outside the window
    }
    // Tested on the clipped rectangles: same size, no offset and no stretch, so showing the source
    // is the same as copying it.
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
    // The blit may cover only part of the screen, so the picture shown so far is copied in first
    // and the rest of it survives. This comes before the source is resolved, so a primary blitted
    // onto itself reads its own pixels.
    if (kind == Kind::Primary) {
        OwnPixels();
    }
    // A primary used as the source may be showing the back buffer; its pixels are read from there.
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
    // Writing to the primary is writing to the screen, so it is presented at once; other surfaces
    // wait for a later blit or flip.
    if (kind == Kind::Primary) {
        Present(this);
    }
    return Ok;
}

// The buffers don't trade places: the back buffer keeps its handle and its picture. The target
// argument is ignored, and the flags only reach the call record.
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
    // Set before Present, which looks up the pixels through it. A back buffer outside the window
    // is copied into the primary's own target instead.
    if (back->inWindow) {
        shows = back;
    } else {
        B().Copy(handle, Full(), back->handle, back->Full());
    }
    Present(this);
    return Ok;
}

} // namespace platform::gfx::detail

namespace platform::gfx {

using detail::B;
using detail::L;
using detail::SurfaceImpl;

bool ReadSurface(Surface *surface, std::vector<std::uint32_t> &argb, int &width, int &height)
{
    // Put-off work may still change the picture, so it runs before the read.
    detail::RunPending();
    auto *s = static_cast<SurfaceImpl *>(surface);
    // The pointer is looked up in the live list before it is followed, so one that is not listed
    // gives false.
    if (!s || !L().surfaces.Contains(s)) {
        return false;
    }
    if (!s->OnGpu()) {
        width = s->desc.width;
        height = s->desc.height;
        argb.resize(static_cast<std::size_t>(width) * height);
        int bpp = detail::BytesPerPixel(s->desc.format);
        auto *p = static_cast<const std::uint8_t *>(s->desc.memory);
        // Source rows step by the pitch in bytes, while the output is packed at width pixels a
        // row.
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

} // namespace platform::gfx
