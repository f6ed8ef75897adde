// Inside the graphics layer: its surfaces (primary, back buffer, plain, texture, depth) and
// their clipper. A surface keeps its pixels in the backend (video memory) or in memory of
// the caller's or the layer's own (system memory), and can be lost and restored.
#pragma once

#include "platform/gfx/layer.h"

#include <cstdint>
#include <vector>

namespace platform::gfx::detail {

enum class Kind { Primary, Back, VideoPlain, SystemPlain, VideoTexture, SystemTexture, Depth };

// The kind's name in the call record.
const char *KindName(Kind k);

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
        L().surfaces.Add(this);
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
    ~SurfaceImpl() override;
};

} // namespace platform::gfx::detail
