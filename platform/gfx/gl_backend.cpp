// The OpenGL backend: a compatibility-profile context on the main window,
// frame-buffer objects for the primary and back buffers, fixed-function
// drawing with the device's conventions translated (row-vector matrices,
// 0..w clip depth, pixel centres on integers, culling by visible winding),
// presentation that never waits for the vertical blank, and the gamma ramp
// applied to the pixels on their way from the front surface to the window.
// Surfaces are kept with row 0 at the bottom, as GL draws them; textures
// with row 0 at the top, as the pictures are stored. The backend remembers
// the GL state it set (switches, bindings, texture parameters and stage
// combiners, matrices, viewport, vertex layout) and skips a call that would
// set a value already in force: under a software rasteriser every changed
// state costs a revalidation at the next draw.
#include "platform/gfx/backend.h"
#include "platform/system/system.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::gfx::detail {

namespace {

// Entry points past OpenGL 1.1, looked up from the driver.
struct Gl {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    void(APIENTRY *ClientActiveTexture)(GLenum);
    PFNGLPROVOKINGVERTEXPROC ProvokingVertex;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    void(APIENTRY *ClipControl)(GLenum, GLenum);
    PFNGLGENQUERIESPROC GenQueries;
    PFNGLDELETEQUERIESPROC DeleteQueries;
    PFNGLBEGINQUERYPROC BeginQuery;
    PFNGLENDQUERYPROC EndQuery;
    PFNGLGETQUERYOBJECTUIVPROC GetQueryObjectuiv;
} gl;

template <typename T> bool Load(T &f, const char *name)
{
    f = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

bool LoadEntryPoints()
{
    bool ok = true;
    ok &= Load(gl.GenFramebuffers, "glGenFramebuffers");
    ok &= Load(gl.DeleteFramebuffers, "glDeleteFramebuffers");
    ok &= Load(gl.BindFramebuffer, "glBindFramebuffer");
    ok &= Load(gl.FramebufferTexture2D, "glFramebufferTexture2D");
    ok &= Load(gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    ok &= Load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus");
    ok &= Load(gl.GenRenderbuffers, "glGenRenderbuffers");
    ok &= Load(gl.DeleteRenderbuffers, "glDeleteRenderbuffers");
    ok &= Load(gl.BindRenderbuffer, "glBindRenderbuffer");
    ok &= Load(gl.RenderbufferStorage, "glRenderbufferStorage");
    ok &= Load(gl.BlitFramebuffer, "glBlitFramebuffer");
    ok &= Load(gl.ActiveTexture, "glActiveTexture");
    ok &= Load(gl.ClientActiveTexture, "glClientActiveTexture");
    ok &= Load(gl.GenBuffers, "glGenBuffers");
    ok &= Load(gl.DeleteBuffers, "glDeleteBuffers");
    ok &= Load(gl.BindBuffer, "glBindBuffer");
    ok &= Load(gl.BufferData, "glBufferData");
    Load(gl.ProvokingVertex, "glProvokingVertex"); // optional: flat shading takes the last vertex
    Load(gl.ClipControl, "glClipControl");         // optional: see ClipSpace
    // Optional: only the benchmarks' pixel count uses them.
    if (!Load(gl.GenQueries, "glGenQueries") || !Load(gl.DeleteQueries, "glDeleteQueries")
        || !Load(gl.BeginQuery, "glBeginQuery") || !Load(gl.EndQuery, "glEndQuery")
        || !Load(gl.GetQueryObjectuiv, "glGetQueryObjectuiv")) {
        gl.GenQueries = nullptr;
    }
    return ok;
}

struct UploadFormat {
    GLint internal;
    GLenum format, type;
};

// How a pixel format goes to GL directly; false when it must be converted.
bool DirectFormat(const PixelFormat &f, UploadFormat &u)
{
    if (f == FormatRgb565()) {
        u = { GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 };
    } else if (f == FormatXrgb1555()) {
        u = { GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV };
    } else if (f == FormatArgb1555()) {
        u = { GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV };
    } else if (f == FormatArgb4444()) {
        u = { GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV };
    } else if (f == FormatRgb888()) {
        u = { GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE };
    } else if (f == FormatXrgb8888()) {
        u = { GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV };
    } else if (f == FormatArgb8888()) {
        u = { GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV };
    } else {
        return false;
    }
    return true;
}

// Row-vector product a * b (a applied first).
Matrix4 Mul(const Matrix4 &a, const Matrix4 &b)
{
    Matrix4 c;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float s = 0;
            for (int k = 0; k < 4; k++) {
                s += a.m[i * 4 + k] * b.m[k * 4 + j];
            }
            c.m[i * 4 + j] = s;
        }
    }
    return c;
}

void Argb(std::uint32_t argb, float out[4])
{
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

GLenum CompareFunc(std::uint32_t v)
{
    switch (v) {
    case CmpNever:
        return GL_NEVER;
    case CmpLess:
        return GL_LESS;
    case CmpEqual:
        return GL_EQUAL;
    case CmpLessEqual:
        return GL_LEQUAL;
    case CmpGreater:
        return GL_GREATER;
    case CmpNotEqual:
        return GL_NOTEQUAL;
    case CmpGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum BlendFactor(std::uint32_t v)
{
    switch (v) {
    case BlendZero:
        return GL_ZERO;
    case BlendSrcColor:
        return GL_SRC_COLOR;
    case BlendInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendSrcAlpha:
        return GL_SRC_ALPHA;
    case BlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestAlpha:
        return GL_DST_ALPHA;
    case BlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    default:
        return GL_ONE;
    }
}

void Enable(GLenum cap, bool on)
{
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

class GlBackend final : public Backend {
public:
    ~GlBackend() override { Detach(); }

    BackendKind Kind() const override { return BackendKind::OpenGL; }

    bool Attach(window::Window *w, Profile &profile) override
    {
        auto *sdl = static_cast<SDL_Window *>(window::NativeHandle(w));
        if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) {
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        context_ = SDL_GL_CreateContext(sdl);
        if (!context_) {
            LogLine("Graphics: cannot make an OpenGL context (%s)\n", SDL_GetError());
            return false;
        }
        window_ = sdl;
        owner_ = w;
        windowId_ = SDL_GetWindowID(sdl);
        SDL_GL_MakeCurrent(sdl, context_);
        SetVerticalBlankWait();
        if (!LoadEntryPoints()) {
            LogLine("Graphics: OpenGL lacks frame-buffer objects\n");
            Detach();
            return false;
        }
        const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
        const char *vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
        const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
        std::string r = renderer ? renderer : "OpenGL";
        std::string v = version ? version : "";
        profile.drivers[0].name = r;
        profile.drivers[0].description = vendor ? vendor : "OpenGL";
        profile.identifier.driver = "libGL.so.1";
        profile.identifier.description = r;
        ParseVersion(v, profile.identifier);
        GLint maxTexture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        if (maxTexture > 0 && maxTexture < profile.device.maxTextureWidth) {
            profile.device.maxTextureWidth = profile.device.maxTextureHeight = maxTexture;
        }
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            profile.desktopWidth = desktop.w;
            profile.desktopHeight = desktop.h;
            int bits = SDL_BITSPERPIXEL(desktop.format);
            profile.desktopBits = bits == 16 ? 16 : 32;
        }
        if (gl.ClipControl) {
            gl.ClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
            flipsEdgeRule_ = true;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetIntegerv(GL_DEPTH_BITS, &windowDepthBits_);
        gl.GenFramebuffers(1, &scratchFbo_);
        gl.GenBuffers(1, &streamBuffer_);
        glGenTextures(1, &scratchTexture_);
        glGenTextures(2, stageScratch_);
        ResetDeviceState();
        LogLine("Graphics: OpenGL %s on %s\n", v.c_str(), r.c_str());
        return true;
    }

    // A present waits for the vertical blank where the driver offers it, so
    // that a game that draws the same picture (paused, a menu) does not run
    // flat out; TETHERIX_VSYNC=0 (tests, benchmarks) presents at once.
    void SetVerticalBlankWait()
    {
        bool wanted = system::Env("TETHERIX_VSYNC") != "0";
        if (!wanted) {
            SDL_GL_SetSwapInterval(0);
            LogLine("Graphics: presents do not wait for the vertical blank (TETHERIX_VSYNC=0)\n");
            return;
        }
        if (SDL_GL_SetSwapInterval(1) != 0 || SDL_GL_GetSwapInterval() != 1) {
            LogLine("Graphics: the driver offers no wait for the vertical blank (%s)\n",
                SDL_GetError());
            SDL_GL_SetSwapInterval(0);
            return;
        }
        LogLine("Graphics: presents wait for the vertical blank\n");
    }

    void Detach() override
    {
        joined_ = Joined {}; // nothing is drawn into a window on its way out
        if (!context_) {
            return;
        }
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            // The window may be gone already (the program destroys it before
            // the display object); then the context goes with its objects.
            if (WindowAlive()) {
                SDL_GL_MakeCurrent(window_, context_);
                for (auto &[h, o] : objects_) {
                    Free(o);
                }
                gl.DeleteFramebuffers(1, &scratchFbo_);
                gl.DeleteBuffers(1, &streamBuffer_);
                if (fillQuery_) {
                    gl.DeleteQueries(1, &fillQuery_);
                    fillQuery_ = 0;
                }
                if (scratchTarget_) {
                    Free(scratchTargetObject_);
                }
                glDeleteTextures(1, &scratchTexture_);
                glDeleteTextures(2, stageScratch_);
                RestoreMode();
                SDL_GL_MakeCurrent(window_, nullptr);
            }
            SDL_GL_DeleteContext(context_);
        }
        objects_.clear();
        fillQuery_ = 0;
        counting_ = false;
        windowTarget_ = 0;
        context_ = nullptr;
        window_ = nullptr;
        owner_ = nullptr;
    }

    // A mode the display offers is switched to; otherwise (Xvfb, a mode the
    // monitor lacks, the desktop's own size) the window covers the desktop
    // and every present scales the picture to it with its aspect kept.
    bool SwitchMode(int width, int height, int) override
    {
        Flush();
        SDL_DisplayMode desktop, want {}, closest;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
            return false;
        }
        want.w = width;
        want.h = height;
        if ((desktop.w != width || desktop.h != height)
            && SDL_GetClosestDisplayMode(0, &want, &closest) && closest.w == width
            && closest.h == height && SDL_SetWindowDisplayMode(window_, &closest) == 0
            && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0) {
            switched_ = true;
            return true;
        }
        // The window covers the desktop first, as a window manager would have
        // it; without one (Xvfb) the full-screen flag alone moves nothing.
        SDL_Rect bounds { 0, 0, desktop.w, desktop.h };
        SDL_GetDisplayBounds(0, &bounds);
        window::Move(owner_, bounds.x, bounds.y, bounds.w, bounds.h);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            LogLine("Graphics: no full screen on the desktop (%s)\n", SDL_GetError());
            return false;
        }
        switched_ = true;
        scaled_ = desktop.w != width || desktop.h != height;
        window::SetPresentationSize(owner_, width, height);
        LogLine("Graphics: full screen %dx%d on the desktop's %dx%d%s\n", width, height, desktop.w,
            desktop.h, scaled_ ? ", scaled" : "");
        return true;
    }

    void RestoreMode() override
    {
        Flush();
        if (switched_ && WindowAlive() && !window::Gone(owner_)) {
            SDL_SetWindowFullscreen(window_, 0);
        }
        if (owner_) {
            window::SetPresentationSize(owner_, 0, 0);
        }
        switched_ = false;
        scaled_ = false;
    }

    // -----------------------------------------------------------------------------------------
    // Surfaces

    Handle CreateTarget(int width, int height, int bits) override
    {
        Flush();
        Object o;
        o.width = width;
        o.height = height;
        gl.GenRenderbuffers(1, &o.color);
        gl.BindRenderbuffer(GL_RENDERBUFFER, o.color);
        gl.RenderbufferStorage(GL_RENDERBUFFER, bits == 16 ? GL_RGB565 : GL_RGB8, width, height);
        gl.GenFramebuffers(1, &o.fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, o.fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, o.color);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        RebindTarget();
        return Add(o);
    }

    Handle CreateWindowTarget(int width, int height, int bits) override
    {
        Flush();
        // The window's frame buffer is 8 bits a channel; a 16-bit display
        // keeps its own surface so that its pixels stay 565.
        if (!context_ || !WindowAlive() || windowTarget_ || bits == 16 || windowDepthBits_ < 16
            || scaled_) {
            return 0;
        }
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        if (dw != width || dh != height) {
            return 0;
        }
        Object o;
        o.width = width;
        o.height = height;
        o.isWindow = true;
        windowTarget_ = Add(o);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        RebindTarget();
        return windowTarget_;
    }

    Handle CreateDepth(int width, int height, int bits) override
    {
        Flush();
        Object o;
        o.width = width;
        o.height = height;
        o.isDepth = true;
        gl.GenRenderbuffers(1, &o.depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, o.depth);
        GLenum f = bits == 16 ? GL_DEPTH_COMPONENT16
            : bits == 24      ? GL_DEPTH_COMPONENT24
                              : GL_DEPTH_COMPONENT32;
        gl.RenderbufferStorage(GL_RENDERBUFFER, f, width, height);
        return Add(o);
    }

    Handle CreateTexture(int width, int height, const PixelFormat &format) override
    {
        Flush();
        Object o;
        o.width = width;
        o.height = height;
        o.topDown = true;
        UploadFormat u;
        if (!DirectFormat(format, u)) {
            u = { GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE };
        }
        glGenTextures(1, &o.texture);
        BindOnUnit0(o.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, u.internal, width, height, 0, u.format, u.type, nullptr);
        // A texture without mipmaps is complete only with a filter that needs none.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        o.params = { GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT };
        return Add(o);
    }

    void AttachDepth(Handle target, Handle depth) override
    {
        Flush();
        Object *t = Find(target);
        Object *z = Find(depth);
        if (!t || !z || (!t->fbo && !t->isWindow)) {
            return;
        }
        t->attachedDepth = depth;
        if (t->isWindow) {
            // The window's own depth buffer serves; the separate one is not needed.
            z->isWindow = true;
            if (z->depth) {
                gl.DeleteRenderbuffers(1, &z->depth);
                z->depth = 0;
            }
        } else {
            gl.BindFramebuffer(GL_FRAMEBUFFER, t->fbo);
            gl.FramebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, z->depth);
            RebindTarget();
        }
        ClearDepthOf(*z, 1.0f);
    }

    void Destroy(Handle handle) override
    {
        Flush();
        auto it = objects_.find(handle);
        if (it == objects_.end()) {
            return;
        }
        if (handle == target_) {
            target_ = 0;
        }
        if (handle == windowTarget_) {
            windowTarget_ = 0;
        }
        for (int s = 0; s < MaxStages; s++) {
            if (boundTexture_[s] == handle) {
                boundTexture_[s] = 0;
                stagesDirty_ = true;
            }
        }
        Free(it->second);
        objects_.erase(it);
    }

    void FillMarker(Handle handle) override
    {
        Flush();
        Object *o = Find(handle);
        if (!o) {
            return;
        }
        if (o->isDepth) {
            // Nothing passes a depth test against 0 until the depth is cleared.
            return ClearDepthOf(*o, 0.0f);
        }
        if (!Fbo(*o)) {
            return;
        }
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        RebindTarget();
    }

    void Copy(Handle dst, const Rect &d, Handle src, const Rect &s) override
    {
        Flush();
        Object *a = Find(dst);
        Object *b = Find(src);
        if (!a || !b || !Fbo(*a) || !Fbo(*b)) {
            return;
        }
        Blit(*a, d, *b, s);
        RebindTarget();
    }

    void Upload(Handle dst, const Rect &d, const MemoryImage &src, const Rect &s) override
    {
        Flush();
        Object *a = Find(dst);
        if (!a || !Fbo(*a) || !src.pixels) {
            return;
        }
        // The source rows go into a texture top row first, then onto the
        // surface by a stretching copy. Pixels of 8 bits a channel go as they
        // are (GL reads them as UnpackPixel would); others are converted.
        int w = s.Width(), h = s.Height();
        int bpp = BytesPerPixel(src.format);
        BindOnUnit0(scratchTexture_);
        if ((src.format == FormatRgb888() || src.format == FormatArgb8888())
            && src.pitch % bpp == 0) {
            UploadFormat u;
            DirectFormat(src.format, u);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, src.pitch / bpp);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, u.format, u.type,
                src.pixels + s.top * src.pitch + s.left * bpp);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        } else {
            std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; y++) {
                const std::uint8_t *p = src.pixels + (s.top + y) * src.pitch + s.left * bpp;
                for (int x = 0; x < w; x++) {
                    rows[y * w + x] = UnpackPixel(p + x * bpp, src.format);
                }
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                rows.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        Object scratch;
        scratch.width = w;
        scratch.height = h;
        scratch.topDown = true;
        scratch.fbo = scratchFbo_;
        gl.BindFramebuffer(GL_FRAMEBUFFER, scratchFbo_);
        gl.FramebufferTexture2D(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratchTexture_, 0);
        Blit(*a, d, scratch, { 0, 0, w, h });
        RebindTarget();
    }

    void Download(const MemoryImage &dst, const Rect &d, Handle src, const Rect &s) override
    {
        Flush();
        Object *b = Find(src);
        if (!b || !Fbo(*b) || !dst.pixels) {
            return;
        }
        int w = d.Width(), h = d.Height();
        Object *from = b;
        Rect r = s;
        if (s.Width() != w || s.Height() != h) {
            // A stretch goes through a surface of the destination's size.
            Object &t = ScratchTarget(w, h);
            Blit(t, { 0, 0, w, h }, *b, s);
            from = &t;
            r = { 0, 0, w, h };
        }
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from->fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        int y0 = from->topDown ? r.top : from->height - r.bottom;
        glReadPixels(r.left, y0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        int bpp = BytesPerPixel(dst.format);
        for (int y = 0; y < h; y++) {
            int row = from->topDown ? y : h - 1 - y;
            std::uint8_t *p = dst.pixels + (d.top + y) * dst.pitch + d.left * bpp;
            for (int x = 0; x < w; x++) {
                PackPixel(p + x * bpp, dst.format, pixels[row * w + x]);
            }
        }
        RebindTarget();
    }

    void LoadTexture(Handle texture, const MemoryImage &src) override
    {
        Flush();
        Object *t = Find(texture);
        if (!t || !t->texture || !src.pixels) {
            return;
        }
        BindOnUnit0(t->texture);
        UploadTo(src, false);
    }

    void Present(Handle front, const GammaRamp *ramp, std::vector<std::uint32_t> *capture, int &cw,
        int &ch) override
    {
        Flush();
        Object *f = Find(front);
        if (!f || !WindowAlive()) {
            return;
        }
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        int w = f->width, h = f->height;
        if (f->isWindow && !ramp) {
            // The back buffer is the window's: showing it is the swap alone.
            Swap(capture, cw, ch, dh, w, h);
            return;
        }
        // When a surface lives in the window's frame buffer, its picture is
        // kept aside while another one (or the same through the ramp) goes
        // out, and put back after the swap.
        Object *kept = nullptr;
        if (Object *t = Find(windowTarget_)) {
            kept = &ScratchTarget(t->width, t->height);
            Blit(*kept, { 0, 0, t->width, t->height }, *t, { 0, 0, t->width, t->height });
        }
        Object &source = f->isWindow ? *kept : *f;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source.fbo);
        if (!ramp) {
            ToWindow(source.fbo, w, h, dw, dh, capture, cw, ch);
        } else {
            // The ramps go over the pixels on the way to the window: read the
            // front surface, look every channel up, and copy the result in.
            std::vector<std::uint32_t> &pixels = gammaPixels_;
            pixels.resize(static_cast<std::size_t>(w) * h);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
            std::uint32_t red[256], green[256], blue[256];
            for (int i = 0; i < 256; i++) {
                red[i] = static_cast<std::uint32_t>(ramp->red[i] >> 8) << 16;
                green[i] = static_cast<std::uint32_t>(ramp->green[i] >> 8) << 8;
                blue[i] = ramp->blue[i] >> 8;
            }
            for (std::uint32_t &p : pixels) {
                p = 0xFF000000u | red[(p >> 16) & 0xFF] | green[(p >> 8) & 0xFF] | blue[p & 0xFF];
            }
            BindOnUnit0(scratchTexture_);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                pixels.data());
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo_);
            gl.FramebufferTexture2D(
                GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratchTexture_, 0);
            ToWindow(scratchFbo_, w, h, dw, dh, capture, cw, ch);
        }
        Swap(capture, cw, ch, dh, w, h);
        if (kept) {
            Object *t = Find(windowTarget_);
            Blit(*t, { 0, 0, t->width, t->height }, *kept, { 0, 0, t->width, t->height });
            RebindTarget();
        }
    }

    // Copies the w x h pixels of the frame buffer bound for reading (fbo) to
    // the window: as they are at its top left, or in scaled full screen over
    // the picture's place with black round it; the scaled path keeps the copy
    // asked for from the frame buffer, at the picture's own size, and clears
    // capture so that the swap does not read the window again.
    void ToWindow(GLuint fbo, int w, int h, int dw, int dh, std::vector<std::uint32_t> *&capture,
        int &cw, int &ch)
    {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (!scaled_) {
            gl.BlitFramebuffer(0, 0, w, h, 0, dh - h, w, dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            return;
        }
        if (capture) {
            ReadRows(fbo, 0, w, h, *capture);
            cw = w;
            ch = h;
            capture = nullptr;
        }
        int x = 0, y = 0, pw = 0, ph = 0;
        window::PresentationRect(owner_, dw, dh, x, y, pw, ph);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        gl.BlitFramebuffer(
            0, 0, w, h, x, dh - y - ph, x + pw, dh - y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }

    // Reads w x h pixels from row y0 (counted from the bottom) of a frame
    // buffer (0: the window's back buffer), top row first.
    void ReadRows(GLuint fbo, int y0, int w, int h, std::vector<std::uint32_t> &out)
    {
        out.resize(static_cast<std::size_t>(w) * h);
        std::vector<std::uint32_t> rows(out.size());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        if (fbo == 0) {
            glReadBuffer(GL_BACK);
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, y0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        for (int y = 0; y < h; y++) {
            std::memcpy(out.data() + y * w, rows.data() + (h - 1 - y) * w, w * 4u);
        }
    }

    // Swaps the window, keeping a copy of what it shows when asked.
    void Swap(std::vector<std::uint32_t> *capture, int &cw, int &ch, int dh, int w, int h)
    {
        if (capture) {
            ReadRows(0, dh - h, w, h, *capture);
            cw = w;
            ch = h;
        }
        SDL_GL_SwapWindow(window_);
        RebindTarget();
    }

    bool Read(Handle handle, std::vector<std::uint32_t> &argb, int &width, int &height) override
    {
        Flush();
        Object *o = Find(handle);
        if (!o || !Fbo(*o)) {
            return false;
        }
        width = o->width;
        height = o->height;
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * height);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, o->fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        argb.resize(rows.size());
        for (int y = 0; y < height; y++) {
            int row = o->topDown ? y : height - 1 - y;
            std::memcpy(argb.data() + y * width, rows.data() + row * width, width * 4u);
        }
        RebindTarget();
        return true;
    }

    void Baseline(float red, float green, float blue) override
    {
        Flush();
        if (!WindowAlive()) {
            return;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
        RebindTarget();
    }

    // -----------------------------------------------------------------------------------------
    // The device

    void ResetDeviceState() override
    {
        Flush();
        if (!context_) {
            return;
        }
        for (auto &st : stages_) {
            st = Stage {};
        }
        stages_[0].colorOp = OpModulate;
        stages_[0].alphaOp = OpSelectArg1;
        stages_[1].texCoordIndex = 1;
        for (int s = 0; s < MaxStages; s++) {
            boundTexture_[s] = 0;
            boundMemory_[s] = false;
        }
        ForgetGlState();
        world_ = view_ = projection_ = Matrix4 {};
        transformsDirty_ = true;
        lighting_ = true;
        fog_ = false;
        zWrite_ = true;
        specular_ = false;
        colorVertex_ = true;
        stagesDirty_ = true;
        lightsDirty_ = true;
        materialDirty_ = true;
        material_ = Material {};
        for (int i = 0; i < MaxLights; i++) {
            lights_[i] = Light {};
            lightOn_[i] = false;
            glDisable(GL_LIGHT0 + i);
        }
        glEnable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glFrontFace(FrontFace(GL_CW));
        glCullFace(GL_BACK);
        zEnable_ = true;
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0.0f);
        glShadeModel(GL_SMOOTH);
        glDisable(GL_DITHER);
        glDisable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glDisable(GL_NORMALIZE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_SCISSOR_TEST);
        float zero[4] = { 0, 0, 0, 0 };
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glDisable(GL_COLOR_MATERIAL);
        if (gl.ProvokingVertex) {
            // Flat shading takes the colour of a primitive's first vertex.
            gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        }
    }

    void BindTarget(Handle target, int width, int height) override
    {
        Flush();
        target_ = target;
        targetWidth_ = width;
        targetHeight_ = height;
        viewport_ = Viewport { 0, 0, width, height, 0.0f, 1.0f };
        RebindTarget();
        ApplyViewport();
    }

    void SetViewport(const Viewport &v) override
    {
        Flush();
        viewport_ = v;
        ApplyViewport();
    }

    void Clear(std::uint32_t flags, std::uint32_t argb, float z) override
    {
        Flush();
        // The device clears the viewport whatever the write masks say.
        GLbitfield bits = 0;
        glEnable(GL_SCISSOR_TEST);
        glScissor(viewport_.x, targetHeight_ - viewport_.y - viewport_.height, viewport_.width,
            viewport_.height);
        if (flags & ClearTarget) {
            float c[4];
            Argb(argb, c);
            glClearColor(c[0], c[1], c[2], c[3]);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if (flags & ClearZBuffer) {
            // A depth buffer that no draw has written since it was last
            // cleared to this value needs no clearing again.
            Object *depth = TargetDepth();
            if (!depth || !depth->depthKnown || depth->depthValue != z) {
                glClearDepth(z);
                glDepthMask(GL_TRUE);
                bits |= GL_DEPTH_BUFFER_BIT;
                if (depth) {
                    depth->depthKnown = viewport_.x == 0 && viewport_.y == 0
                        && viewport_.width == targetWidth_ && viewport_.height == targetHeight_;
                    depth->depthValue = z;
                }
            }
        }
        if (bits) {
            glClear(bits);
        }
        glDepthMask(zWrite_ ? GL_TRUE : GL_FALSE);
        glDisable(GL_SCISSOR_TEST);
    }

    void SetTransform(TransformKind kind, const Matrix4 &m) override
    {
        const Matrix4 &now = kind == TransformKind::World ? world_
            : kind == TransformKind::View                 ? view_
                                                          : projection_;
        if (SameBytes(now, m)) {
            return;
        }
        if (kind != TransformKind::World) {
            Flush(); // a batch keeps one view and projection; its world is in its vertices
        }
        switch (kind) {
        case TransformKind::World:
            world_ = m;
            break;
        case TransformKind::View:
            view_ = m;
            lightsDirty_ = true; // lights are placed in world space, through the view
            break;
        case TransformKind::Projection:
            projection_ = m;
            break;
        }
        transformsDirty_ = true;
    }

    void SetRenderState(RenderState s, std::uint32_t v) override
    {
        const int i = static_cast<int>(s);
        if (i < 0 || i >= RenderStateCount) {
            return;
        }
        if (stateKnown_[i] && stateValue_[i] == v) {
            return;
        }
        Flush();
        stateKnown_[i] = true;
        stateValue_[i] = v;
        switch (s) {
        case RenderState::FillMode:
            glPolygonMode(GL_FRONT_AND_BACK, v == FillWireframe ? GL_LINE : GL_FILL);
            break;
        case RenderState::ZEnable:
            zEnable_ = v != 0;
            SetCap(CapDepthTest, zEnable_);
            break;
        case RenderState::ZWriteEnable:
            zWrite_ = v != 0;
            glDepthMask(zWrite_ ? GL_TRUE : GL_FALSE);
            break;
        case RenderState::ZFunc:
            glDepthFunc(CompareFunc(v));
            break;
        case RenderState::AlphaBlendEnable:
            SetCap(CapBlend, v != 0);
            break;
        case RenderState::SrcBlend:
            srcBlend_ = v;
            glBlendFunc(BlendFactor(srcBlend_), BlendFactor(dstBlend_));
            break;
        case RenderState::DestBlend:
            dstBlend_ = v;
            glBlendFunc(BlendFactor(srcBlend_), BlendFactor(dstBlend_));
            break;
        case RenderState::AlphaTestEnable:
            SetCap(CapAlphaTest, v != 0);
            break;
        case RenderState::AlphaRef:
            alphaRef_ = v;
            glAlphaFunc(CompareFunc(alphaFunc_), (alphaRef_ & 0xFF) / 255.0f);
            break;
        case RenderState::AlphaFunc:
            alphaFunc_ = v;
            glAlphaFunc(CompareFunc(alphaFunc_), (alphaRef_ & 0xFF) / 255.0f);
            break;
        case RenderState::ShadeMode:
            glShadeModel(v == ShadeFlat ? GL_FLAT : GL_SMOOTH);
            break;
        case RenderState::CullMode:
            // The state names the winding that is culled; GL names the one kept.
            if (v == CullNone) {
                SetCap(CapCullFace, false);
            } else {
                SetCap(CapCullFace, true);
                glFrontFace(FrontFace(v == CullCcw ? GL_CW : GL_CCW));
                glCullFace(GL_BACK);
            }
            break;
        case RenderState::Lighting:
            lighting_ = v != 0;
            SetCap(CapLighting, lighting_);
            break;
        case RenderState::SpecularEnable:
            specular_ = v != 0;
            lightsDirty_ = materialDirty_ = true;
            break;
        case RenderState::DitherEnable:
            SetCap(CapDither, v != 0);
            break;
        case RenderState::FogEnable:
            fog_ = v != 0;
            SetCap(CapFog, fog_);
            break;
        case RenderState::FogColor: {
            float c[4];
            Argb(v, c);
            glFogfv(GL_FOG_COLOR, c);
            break;
        }
        case RenderState::FogStart:
            glFogf(GL_FOG_START, AsFloat(v));
            break;
        case RenderState::FogEnd:
            glFogf(GL_FOG_END, AsFloat(v));
            break;
        case RenderState::FogTableMode:
            if (v == FogLinear) {
                glHint(GL_FOG_HINT, GL_NICEST);
            }
            break;
        case RenderState::FogVertexMode:
            if (v == FogLinear) {
                glHint(GL_FOG_HINT, GL_FASTEST);
            }
            break;
        case RenderState::Ambient: {
            float c[4];
            Argb(v, c);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
            break;
        }
        case RenderState::NormalizeNormals:
            SetCap(CapNormalize, v != 0);
            break;
        case RenderState::TexturePerspective:
            glHint(GL_PERSPECTIVE_CORRECTION_HINT, v ? GL_NICEST : GL_FASTEST);
            break;
        case RenderState::ColorVertex:
            colorVertex_ = v != 0;
            break;
        case RenderState::LocalViewer:
            glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, v ? GL_TRUE : GL_FALSE);
            break;
        case RenderState::ColorKeyEnable:
        case RenderState::Rop2:
        case RenderState::Extents:
        case RenderState::Count:
            break; // no surface has a colour key; copy pen and extents change nothing here
        }
    }

    void SetStageState(int stage, StageState s, std::uint32_t v) override
    {
        Stage st = stages_[stage];
        switch (s) {
        case StageState::ColorOp:
            st.colorOp = v;
            break;
        case StageState::ColorArg1:
            st.colorArg1 = v;
            break;
        case StageState::ColorArg2:
            st.colorArg2 = v;
            break;
        case StageState::AlphaOp:
            st.alphaOp = v;
            break;
        case StageState::AlphaArg1:
            st.alphaArg1 = v;
            break;
        case StageState::AlphaArg2:
            st.alphaArg2 = v;
            break;
        case StageState::MagFilter:
            st.magFilter = v;
            break;
        case StageState::MinFilter:
            st.minFilter = v;
            break;
        case StageState::AddressU:
            st.addressU = v;
            break;
        case StageState::AddressV:
            st.addressV = v;
            break;
        case StageState::TexCoordIndex:
            st.texCoordIndex = v;
            break;
        case StageState::Count:
            break;
        }
        if (!(st == stages_[stage])) {
            // A batch keeps the stages it began with: a change that is undone
            // before the next draw (a state saved and put back) does not end it.
            stages_[stage] = st;
            stagesDirty_ = true;
        }
    }

    void SetTexture(int stage, Handle texture, const MemoryImage *memory) override
    {
        if (!memory && !boundMemory_[stage] && boundTexture_[stage] == texture) {
            return;
        }
        if (memory) {
            Flush(); // a batch never holds a system-memory texture
        }
        boundTexture_[stage] = texture;
        boundMemory_[stage] = memory != nullptr;
        if (memory) {
            memory_[stage] = *memory;
        }
        stagesDirty_ = true;
    }

    void SetMaterial(const Material &m) override
    {
        if (!materialDirty_ && SameBytes(material_, m)) {
            return;
        }
        Flush();
        material_ = m;
        materialDirty_ = true;
    }

    void SetLight(int index, const Light &light) override
    {
        if (!lightsDirty_ && SameBytes(lights_[index], light)) {
            return;
        }
        Flush();
        lights_[index] = light;
        lightsDirty_ = true;
    }

    void LightEnable(int index, bool enable) override
    {
        if (lightKnown_[index] && lightOn_[index] == enable) {
            return;
        }
        Flush();
        lightKnown_[index] = true;
        lightOn_[index] = enable;
        Enable(GL_LIGHT0 + index, enable);
    }

    void Draw(Primitive type, std::uint32_t fvf, const void *vertices, int vertexCount,
        const std::uint16_t *indices, int indexCount) override
    {
        if (!context_) {
            return;
        }
        if (Joinable(fvf)) {
            Join(type, fvf, static_cast<const std::uint8_t *>(vertices), vertexCount, indices,
                indexCount);
            return;
        }
        Flush();
        DrawNow(type, fvf, vertices, vertexCount, indices, indexCount, false);
    }

    std::uint64_t DrawsSent() const override { return draws_; }

    std::uint64_t CountFill(bool start) override
    {
        if (!context_ || !gl.GenQueries) {
            return 0;
        }
        Flush();
        if (start) {
            if (counting_) {
                return 0;
            }
            if (!fillQuery_) {
                gl.GenQueries(1, &fillQuery_);
            }
            gl.BeginQuery(GL_SAMPLES_PASSED, fillQuery_);
            counting_ = true;
            return 0;
        }
        if (!counting_) {
            return 0;
        }
        gl.EndQuery(GL_SAMPLES_PASSED);
        counting_ = false;
        GLuint n = 0;
        gl.GetQueryObjectuiv(fillQuery_, GL_QUERY_RESULT, &n);
        return n;
    }

private:
    // Sends one draw with the state in force; joined: its positions are in
    // view space already.
    void DrawNow(Primitive type, std::uint32_t fvf, const void *vertices, int vertexCount,
        const std::uint16_t *indices, int indexCount, bool joined)
    {
        const bool screen = (fvf & FvfXyzRhw) != 0;
        ApplyState(screen);
        if (joined) {
            LoadMatrix(GL_MODELVIEW, Matrix4 {});
            transformsDirty_ = true;
        }
        if (zEnable_ && zWrite_) {
            if (Object *depth = TargetDepth()) {
                depth->depthKnown = false;
            }
        }
        const int stride = VertexSize(fvf);
        // The vertices go to the driver in a buffer of its own, which it
        // takes far faster than arrays left in the program's memory.
        if (!streamBound_) {
            gl.BindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
            streamBound_ = true;
        }
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * stride, vertices,
            GL_STREAM_DRAW);
        // Colour material off before the current colour is set, so that the
        // colour never reaches the material.
        SetCap(CapColorMaterial, (fvf & FvfDiffuse) && lighting_ && colorVertex_ && !screen);
        ApplyLayout(fvf, screen);
        GLenum mode = GL_TRIANGLES;
        switch (type) {
        case Primitive::TriangleList:
            mode = GL_TRIANGLES;
            break;
        case Primitive::TriangleStrip:
            mode = GL_TRIANGLE_STRIP;
            break;
        case Primitive::TriangleFan:
            mode = GL_TRIANGLE_FAN;
            break;
        case Primitive::LineList:
            mode = GL_LINES;
            break;
        case Primitive::LineStrip:
            mode = GL_LINE_STRIP;
            break;
        }
        if (indices) {
            glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
        } else {
            glDrawArrays(mode, 0, vertexCount);
        }
        draws_++;
        if (fvf & FvfDiffuse) {
            currentColorWhite_ = false; // the colour array leaves the current colour undefined
        }
        if (fvf & FvfNormal) {
            currentNormalZero_ = false;
        }
    }

    struct Stage {
        std::uint32_t colorOp = OpDisable, colorArg1 = ArgTexture, colorArg2 = ArgCurrent;
        std::uint32_t alphaOp = OpDisable, alphaArg1 = ArgTexture, alphaArg2 = ArgCurrent;
        std::uint32_t magFilter = FilterPoint, minFilter = FilterPoint;
        std::uint32_t addressU = AddressWrap, addressV = AddressWrap;
        std::uint32_t texCoordIndex = 0;
        bool operator==(const Stage &) const = default;
    };

    // Draws in a row that differ in nothing but the world matrix go to GL as
    // one: unlit, unfogged 3-D draws without system-memory textures (the
    // heads-up display's shapes and text, the effects) are kept, their
    // positions taken to view space here, until a state changes or anything
    // else reaches the backend. A batch of one draw goes as it came.
    struct Joined {
        int draws = 0;
        std::uint32_t fvf = 0;
        bool lines = false;
        // The stages and textures of its draws.
        Stage stages[MaxStages];
        Handle textures[MaxStages] = {};
        // The first draw as asked, until a second one joins it.
        Primitive firstType = Primitive::TriangleList;
        std::vector<std::uint8_t> firstVertices;
        std::vector<std::uint16_t> firstIndices;
        Matrix4 firstWorld;
        // All of them, in view space, as indexed lists.
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint16_t> indices;
    };

    bool Joinable(std::uint32_t fvf) const
    {
        return !(fvf & FvfXyzRhw) && !lighting_ && !fog_ && !boundMemory_[0] && !boundMemory_[1]
            && VertexSize(fvf) >= 12;
    }

    static bool IsLines(Primitive type)
    {
        return type == Primitive::LineList || type == Primitive::LineStrip;
    }

    void Join(Primitive type, std::uint32_t fvf, const std::uint8_t *v, int count,
        const std::uint16_t *idx, int nidx)
    {
        Joined &j = joined_;
        const int stride = VertexSize(fvf);
        if (j.draws > 0
            && (!SameStages() || j.fvf != fvf || j.lines != IsLines(type)
                || (j.draws == 1 ? int(j.firstVertices.size()) / stride
                                 : int(j.vertices.size()) / stride)
                        + count
                    > 65535)) {
            Flush();
        }
        if (j.draws == 0) {
            j.fvf = fvf;
            j.lines = IsLines(type);
            j.firstType = type;
            j.firstVertices.assign(v, v + static_cast<std::size_t>(count) * stride);
            j.firstIndices.assign(idx ? idx : nullptr, idx ? idx + nidx : nullptr);
            j.firstWorld = world_;
            std::copy(stages_, stages_ + MaxStages, j.stages);
            std::copy(boundTexture_, boundTexture_ + MaxStages, j.textures);
            j.vertices.clear();
            j.indices.clear();
            j.draws = 1;
            return;
        }
        const Matrix4 mv = Mul(world_, view_);
        if (!Affine(mv) || !Affine(Mul(j.firstWorld, view_))) {
            Flush();
            DrawNow(type, fvf, v, count, idx, nidx, false);
            return;
        }
        if (j.draws == 1) {
            Append(j.firstType, j.firstVertices.data(), int(j.firstVertices.size()) / stride,
                j.firstIndices.empty() ? nullptr : j.firstIndices.data(),
                int(j.firstIndices.size()), Mul(j.firstWorld, view_));
        }
        Append(type, v, count, idx, nidx, mv);
        j.draws++;
    }

    bool SameStages() const
    {
        for (int s = 0; s < MaxStages; s++) {
            if (!(stages_[s] == joined_.stages[s]) || boundTexture_[s] != joined_.textures[s]) {
                return false;
            }
        }
        return true;
    }

    static bool Affine(const Matrix4 &m)
    {
        return m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f && m.m[15] == 1.0f;
    }

    // Adds one draw's vertices, positions through mv, and its primitives as
    // an indexed list that keeps each triangle's winding and first vertex
    // (the one flat shading takes).
    void Append(Primitive type, const std::uint8_t *v, int count, const std::uint16_t *idx,
        int nidx, const Matrix4 &mv)
    {
        Joined &j = joined_;
        const int stride = VertexSize(j.fvf);
        const std::size_t at = j.vertices.size();
        const auto base = static_cast<std::uint16_t>(at / stride);
        j.vertices.insert(j.vertices.end(), v, v + static_cast<std::size_t>(count) * stride);
        const float *m = mv.m;
        for (int i = 0; i < count; i++) {
            std::uint8_t *p = j.vertices.data() + at + static_cast<std::size_t>(i) * stride;
            float in[3], out[3];
            std::memcpy(in, p, sizeof in);
            for (int c = 0; c < 3; c++) {
                out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c];
            }
            std::memcpy(p, out, sizeof out);
        }
        const int n = idx ? nidx : count;
        auto at_ = [&](int k) { return static_cast<std::uint16_t>(base + (idx ? idx[k] : k)); };
        std::vector<std::uint16_t> &out = j.indices;
        switch (type) {
        case Primitive::TriangleList:
            for (int k = 0; k + 2 < n; k += 3) {
                out.insert(out.end(), { at_(k), at_(k + 1), at_(k + 2) });
            }
            break;
        case Primitive::TriangleFan:
            for (int k = 0; k + 2 < n; k++) {
                out.insert(out.end(), { at_(k + 1), at_(k + 2), at_(0) });
            }
            break;
        case Primitive::TriangleStrip:
            for (int k = 0; k + 2 < n; k++) {
                if (k % 2 == 0) {
                    out.insert(out.end(), { at_(k), at_(k + 1), at_(k + 2) });
                } else {
                    out.insert(out.end(), { at_(k), at_(k + 2), at_(k + 1) });
                }
            }
            break;
        case Primitive::LineList:
            for (int k = 0; k + 1 < n; k += 2) {
                out.insert(out.end(), { at_(k), at_(k + 1) });
            }
            break;
        case Primitive::LineStrip:
            for (int k = 0; k + 1 < n; k++) {
                out.insert(out.end(), { at_(k), at_(k + 1) });
            }
            break;
        }
    }

    // Sends the batch, if any, with the state in force (the state of all its draws).
    void Flush()
    {
        Joined &j = joined_;
        if (j.draws == 0) {
            return;
        }
        const int draws = j.draws;
        j.draws = 0;
        if (!context_) {
            return;
        }
        const int stride = VertexSize(j.fvf);
        // The batch's own stages while it goes out; the caller's since then after.
        Stage stages[MaxStages];
        Handle textures[MaxStages];
        std::copy(stages_, stages_ + MaxStages, stages);
        std::copy(boundTexture_, boundTexture_ + MaxStages, textures);
        const bool same = SameStages();
        if (!same) {
            std::copy(j.stages, j.stages + MaxStages, stages_);
            std::copy(j.textures, j.textures + MaxStages, boundTexture_);
            stagesDirty_ = true;
        }
        if (draws == 1) {
            const Matrix4 world = world_;
            world_ = j.firstWorld;
            transformsDirty_ = true;
            DrawNow(j.firstType, j.fvf, j.firstVertices.data(),
                int(j.firstVertices.size()) / stride,
                j.firstIndices.empty() ? nullptr : j.firstIndices.data(),
                int(j.firstIndices.size()), false);
            world_ = world;
            transformsDirty_ = true;
        } else if (!j.indices.empty()) {
            DrawNow(j.lines ? Primitive::LineList : Primitive::TriangleList, j.fvf,
                j.vertices.data(), int(j.vertices.size()) / stride, j.indices.data(),
                int(j.indices.size()), true);
        }
        if (!same) {
            std::copy(stages, stages + MaxStages, stages_);
            std::copy(textures, textures + MaxStages, boundTexture_);
            stagesDirty_ = true;
        }
    }

    // A texture's filters and addressing as GL holds them (0: not known).
    struct TexParams {
        GLint value[4] = {}; // magnification, minification, wrap s, wrap t
    };

    struct Object {
        TexParams params;
        int width = 0, height = 0;
        bool topDown = false; // row 0 at the top (textures)
        bool isDepth = false;
        bool isWindow = false; // the window's own framebuffer (frame-buffer object 0)
        GLuint fbo = 0, color = 0, depth = 0, texture = 0;
        Handle attachedDepth = 0; // targets: their depth buffer
        bool depthKnown = false;  // depth buffers: every pixel holds depthValue
        float depthValue = 1.0f;
    };

    bool WindowAlive() const { return window_ && SDL_GetWindowFromID(windowId_) == window_; }

    static float AsFloat(std::uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    static void ParseVersion(const std::string &version, DeviceIdentifier &id)
    {
        // "4.5 (Compatibility Profile) Mesa 22.3.6": the driver's own numbers
        // where it gives them, else the API version.
        std::size_t at = version.find("Mesa ");
        const char *p = version.c_str() + (at == std::string::npos ? 0 : at + 5);
        unsigned part[4] = {};
        int n = 0;
        while (*p && n < 4) {
            if (*p >= '0' && *p <= '9') {
                unsigned v = 0;
                while (*p >= '0' && *p <= '9') {
                    v = v * 10 + static_cast<unsigned>(*p++ - '0');
                }
                part[n++] = v & 0xFFFF;
                if (*p != '.') {
                    break;
                }
            }
            p++;
        }
        id.versionHigh = part[0] << 16 | part[1];
        id.versionLow = part[2] << 16 | part[3];
    }

    Handle Add(const Object &o)
    {
        Handle h = ++next_;
        objects_[h] = o;
        return h;
    }

    Object *Find(Handle h)
    {
        auto it = objects_.find(h);
        return it == objects_.end() ? nullptr : &it->second;
    }

    void Free(Object &o)
    {
        if (o.fbo) {
            gl.DeleteFramebuffers(1, &o.fbo);
        }
        if (o.color) {
            gl.DeleteRenderbuffers(1, &o.color);
        }
        if (o.depth) {
            gl.DeleteRenderbuffers(1, &o.depth);
        }
        if (o.texture) {
            // GL unbinds a deleted texture from every unit.
            for (int s = 0; s < MaxStages; s++) {
                if (unitTexture_[s] == o.texture) {
                    unitTexture_[s] = ~0u;
                    stagesDirty_ = true;
                }
            }
            glDeleteTextures(1, &o.texture);
        }
        o = Object {};
    }

    // Binds the object's frame buffer for drawing and reading, making one for
    // a texture on first use.
    bool Fbo(Object &o)
    {
        if (o.isDepth) {
            return false;
        }
        if (o.isWindow) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            return WindowAlive();
        }
        if (!o.fbo && o.texture) {
            gl.GenFramebuffers(1, &o.fbo);
            gl.BindFramebuffer(GL_FRAMEBUFFER, o.fbo);
            gl.FramebufferTexture2D(
                GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.texture, 0);
        }
        if (!o.fbo) {
            return false;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, o.fbo);
        return true;
    }

    void ClearDepthOf(Object &z, float value)
    {
        if (z.isWindow) {
            if (!WindowAlive()) {
                return;
            }
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        } else {
            gl.BindFramebuffer(GL_FRAMEBUFFER, scratchFbo_);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            gl.FramebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, z.depth);
        }
        glDepthMask(GL_TRUE);
        glClearDepth(value);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!z.isWindow) {
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        glDepthMask(zWrite_ ? GL_TRUE : GL_FALSE);
        z.depthKnown = true;
        z.depthValue = value;
        RebindTarget();
    }

    // The depth buffer of the bound target, if any.
    Object *TargetDepth()
    {
        Object *t = Find(target_);
        return t ? Find(t->attachedDepth) : nullptr;
    }

    Object &ScratchTarget(int w, int h)
    {
        if (!scratchTarget_ || scratchTargetObject_.width != w
            || scratchTargetObject_.height != h) {
            if (scratchTarget_) {
                Free(scratchTargetObject_);
            }
            scratchTargetObject_ = Object {};
            scratchTargetObject_.width = w;
            scratchTargetObject_.height = h;
            gl.GenRenderbuffers(1, &scratchTargetObject_.color);
            gl.BindRenderbuffer(GL_RENDERBUFFER, scratchTargetObject_.color);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            gl.GenFramebuffers(1, &scratchTargetObject_.fbo);
            gl.BindFramebuffer(GL_FRAMEBUFFER, scratchTargetObject_.fbo);
            gl.FramebufferRenderbuffer(
                GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scratchTargetObject_.color);
            scratchTarget_ = true;
        }
        return scratchTargetObject_;
    }

    static void Rows(const Object &o, const Rect &r, int &y0, int &y1)
    {
        if (o.topDown) {
            y0 = r.top;
            y1 = r.bottom;
        } else {
            y0 = o.height - r.bottom;
            y1 = o.height - r.top;
        }
    }

    // A stretching copy that ignores every 3-D state (only the scissor test
    // would apply, and it is off outside Clear).
    void Blit(Object &dst, const Rect &d, Object &src, const Rect &s)
    {
        int sy0, sy1, dy0, dy1;
        Rows(src, s, sy0, sy1);
        Rows(dst, d, dy0, dy1);
        if (src.topDown != dst.topDown) {
            std::swap(dy0, dy1);
        }
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
        gl.BlitFramebuffer(
            s.left, sy0, s.right, sy1, d.left, dy0, d.right, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // Fills the texture bound on the active unit from the caller's pixels.
    void UploadTo(const MemoryImage &src, bool whole)
    {
        UploadFormat u;
        int bpp = BytesPerPixel(src.format);
        if (DirectFormat(src.format, u) && src.pitch % bpp == 0) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, src.pitch / bpp);
            if (whole) {
                glTexImage2D(GL_TEXTURE_2D, 0, u.internal, src.width, src.height, 0, u.format,
                    u.type, src.pixels);
            } else {
                glTexSubImage2D(
                    GL_TEXTURE_2D, 0, 0, 0, src.width, src.height, u.format, u.type, src.pixels);
            }
        } else {
            std::vector<std::uint32_t> rows(static_cast<std::size_t>(src.width) * src.height);
            for (int y = 0; y < src.height; y++) {
                for (int x = 0; x < src.width; x++) {
                    rows[y * src.width + x]
                        = UnpackPixel(src.pixels + y * src.pitch + x * bpp, src.format);
                }
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            if (whole) {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, src.width, src.height, 0, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
            } else {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, src.width, src.height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
            }
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    void RebindTarget()
    {
        Object *t = Find(target_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : 0);
    }

    void ApplyViewport()
    {
        SetGlViewport(viewport_.x, targetHeight_ - viewport_.y - viewport_.height, viewport_.width,
            viewport_.height);
        if (!depthRangeKnown_ || depthRange_[0] != viewport_.minZ
            || depthRange_[1] != viewport_.maxZ) {
            glDepthRange(viewport_.minZ, viewport_.maxZ);
            depthRange_[0] = viewport_.minZ;
            depthRange_[1] = viewport_.maxZ;
            depthRangeKnown_ = true;
        }
        transformsDirty_ = true;
    }

    void SetGlViewport(int x, int y, int w, int h)
    {
        const int box[4] = { x, y, w, h };
        if (viewportKnown_ && std::memcmp(box, glViewport_, sizeof box) == 0) {
            return;
        }
        glViewport(x, y, w, h);
        std::memcpy(glViewport_, box, sizeof box);
        viewportKnown_ = true;
    }

    // Loads a matrix into GL's projection or modelview unless it holds it already.
    void LoadMatrix(GLenum which, const Matrix4 &m)
    {
        const int i = which == GL_PROJECTION ? 0 : 1;
        if (matrixKnown_[i] && SameBytes(glMatrix_[i], m)) {
            return;
        }
        if (matrixMode_ != which) {
            glMatrixMode(which);
            matrixMode_ = which;
        }
        glLoadMatrixf(m.m);
        glMatrix_[i] = m;
        matrixKnown_[i] = true;
    }

    // Pixel rows are kept bottom-up, so a shape's top edge on the screen is
    // its upper edge in GL. Where an edge runs through pixel centres, the
    // device keeps the pixels of the top edge and leaves those of the bottom
    // edge to the shape below; GL, from its lower-left origin, does the
    // opposite, which drew every shape one row low. With clip control the
    // origin is upper-left, which flips that rule (and the winding GL sees),
    // and the projections flip y back: the same pixels at the same places,
    // with the device's rule for the shared edges.
    Matrix4 ClipSpace(Matrix4 m) const
    {
        if (flipsEdgeRule_) {
            for (int i : { 1, 5, 9, 13 }) {
                m.m[i] = -m.m[i];
            }
        }
        return m;
    }

    GLenum FrontFace(GLenum kept) const
    {
        return flipsEdgeRule_ ? (kept == GL_CW ? GL_CCW : GL_CW) : kept;
    }

    // The device's projection in GL terms: clip depth from 0..w to -w..w,
    // then the half-pixel move that puts pixel centres on integers.
    Matrix4 GlProjection(const Matrix4 &p) const
    {
        Matrix4 z;
        z.m[10] = 2.0f;
        z.m[14] = -1.0f;
        Matrix4 half;
        half.m[12] = 1.0f / static_cast<float>(viewport_.width);
        half.m[13] = -1.0f / static_cast<float>(viewport_.height);
        return ClipSpace(Mul(Mul(p, z), half));
    }

    void ApplyState(bool screen)
    {
        if (screen) {
            // Screen vertices: pixels of the render target with y down and
            // depth 0..1, never lit or fogged.
            Matrix4 p;
            float w = static_cast<float>(targetWidth_), h = static_cast<float>(targetHeight_);
            p.m[0] = 2.0f / w;
            p.m[5] = -2.0f / h;
            p.m[10] = 2.0f;
            p.m[12] = (2.0f * 0.5f) / w - 1.0f;
            p.m[13] = 1.0f - (2.0f * 0.5f) / h;
            p.m[14] = -1.0f;
            // The viewport maps NDC over the viewport only; screen vertices
            // are relative to the whole target.
            SetGlViewport(0, 0, targetWidth_, targetHeight_);
            LoadMatrix(GL_PROJECTION, ClipSpace(p));
            LoadMatrix(GL_MODELVIEW, Matrix4 {});
            SetCap(CapLighting, false);
            SetCap(CapFog, false);
            transformsDirty_ = true;
            viewportDirty_ = true;
        } else {
            SetCap(CapLighting, lighting_);
            SetCap(CapFog, fog_);
            if (viewportDirty_) {
                ApplyViewport();
                viewportDirty_ = false;
            }
            if (lightsDirty_ || materialDirty_) {
                ApplyLights();
            }
            if (transformsDirty_) {
                LoadMatrix(GL_PROJECTION, GlProjection(projection_));
                LoadMatrix(GL_MODELVIEW, Mul(world_, view_));
                transformsDirty_ = false;
            }
        }
        ApplyStages();
    }

    // The client arrays and their places in the stream buffer for this
    // vertex format, unless the last draw had the same.
    void ApplyLayout(std::uint32_t fvf, bool screen)
    {
        const std::uint32_t key[3] = { fvf, stages_[0].texCoordIndex, stages_[1].texCoordIndex };
        if (!layoutKnown_ || std::memcmp(key, layout_, sizeof key) != 0) {
            const int stride = VertexSize(fvf);
            // Attribute places are offsets into the bound buffer.
            auto at = [](int offset) {
                return reinterpret_cast<const void *>(static_cast<std::uintptr_t>(offset));
            };
            int offset = screen ? 16 : 12;
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, stride, at(0));
            if (fvf & FvfNormal) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, stride, at(offset));
                offset += 12;
            } else {
                glDisableClientState(GL_NORMAL_ARRAY);
            }
            if (fvf & FvfDiffuse) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(offset));
                offset += 4;
            } else {
                glDisableClientState(GL_COLOR_ARRAY);
            }
            int sets = (fvf & FvfTex2) ? 2 : (fvf & FvfTex1) ? 1 : 0;
            for (int s = 0; s < MaxStages; s++) {
                gl.ClientActiveTexture(GL_TEXTURE0 + s);
                int set = static_cast<int>(stages_[s].texCoordIndex);
                if (set < sets) {
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    glTexCoordPointer(2, GL_FLOAT, stride, at(offset + set * 8));
                } else {
                    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                }
            }
            gl.ClientActiveTexture(GL_TEXTURE0);
            std::memcpy(layout_, key, sizeof key);
            layoutKnown_ = true;
        }
        if (!(fvf & FvfNormal) && !currentNormalZero_) {
            // Without normals the lights add nothing.
            glNormal3f(0, 0, 0);
            currentNormalZero_ = true;
        }
        if (!(fvf & FvfDiffuse) && !currentColorWhite_) {
            glColor4f(1, 1, 1, 1);
            currentColorWhite_ = true;
        }
    }

    void ApplyLights()
    {
        if (materialDirty_) {
            const Material &m = material_;
            float d[4] = { m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a };
            float a[4] = { m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a };
            float s[4] = { m.specular.r, m.specular.g, m.specular.b, m.specular.a };
            float e[4] = { m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a };
            if (!specular_) {
                s[0] = s[1] = s[2] = 0;
            }
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS,
                m.power < 0         ? 0
                    : m.power > 128 ? 128
                                    : m.power);
            materialDirty_ = false;
        }
        if (lightsDirty_) {
            // Positions and directions are world space: GL takes them through
            // the modelview current when they are sent.
            LoadMatrix(GL_MODELVIEW, view_);
            for (int i = 0; i < MaxLights; i++) {
                const Light &l = lights_[i];
                GLenum id = GL_LIGHT0 + i;
                float d[4] = { l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a };
                float a[4] = { l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a };
                float s[4] = { l.specular.r, l.specular.g, l.specular.b, l.specular.a };
                if (!specular_) {
                    s[0] = s[1] = s[2] = s[3] = 0;
                }
                glLightfv(id, GL_DIFFUSE, d);
                glLightfv(id, GL_AMBIENT, a);
                glLightfv(id, GL_SPECULAR, s);
                if (l.type == LightType::Directional) {
                    float p[4] = { -l.direction[0], -l.direction[1], -l.direction[2], 0.0f };
                    glLightfv(id, GL_POSITION, p);
                    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                    glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
                    glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
                    glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
                } else {
                    float p[4] = { l.position[0], l.position[1], l.position[2], 1.0f };
                    glLightfv(id, GL_POSITION, p);
                    float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
                    if (a0 == 0 && a1 == 0 && a2 == 0) {
                        a0 = 1.0f;
                    }
                    glLightf(id, GL_CONSTANT_ATTENUATION, a0);
                    glLightf(id, GL_LINEAR_ATTENUATION, a1);
                    glLightf(id, GL_QUADRATIC_ATTENUATION, a2);
                    if (l.type == LightType::Spot) {
                        glLightfv(id, GL_SPOT_DIRECTION, l.direction);
                        float cutoff = l.phi * 0.5f * 57.29578f;
                        glLightf(id, GL_SPOT_CUTOFF,
                            cutoff > 90.0f   ? 90.0f
                                : cutoff < 0 ? 0
                                             : cutoff);
                        glLightf(id, GL_SPOT_EXPONENT,
                            l.falloff < 0         ? 0
                                : l.falloff > 128 ? 128
                                                  : l.falloff);
                    } else {
                        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                    }
                }
            }
            lightsDirty_ = false;
            transformsDirty_ = true;
        }
    }

    static GLint Source(std::uint32_t arg)
    {
        switch (arg) {
        case ArgTexture:
            return GL_TEXTURE;
        case ArgDiffuse:
            return GL_PRIMARY_COLOR;
        default:
            return GL_PREVIOUS;
        }
    }

    static void Combine(
        GLenum mode, GLenum src0, GLenum src1, std::uint32_t op, std::uint32_t a1, std::uint32_t a2)
    {
        switch (op) {
        case OpAdd:
            glTexEnvi(GL_TEXTURE_ENV, mode, GL_ADD);
            glTexEnvi(GL_TEXTURE_ENV, src0, Source(a1));
            glTexEnvi(GL_TEXTURE_ENV, src1, Source(a2));
            break;
        case OpModulate:
            glTexEnvi(GL_TEXTURE_ENV, mode, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, src0, Source(a1));
            glTexEnvi(GL_TEXTURE_ENV, src1, Source(a2));
            break;
        case OpSelectArg1:
            glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, src0, Source(a1));
            break;
        case OpSelectArg2:
            glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, src0, Source(a2));
            break;
        default:
            glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, src0, GL_PREVIOUS);
            break;
        }
    }

    void ActiveUnit(int unit)
    {
        if (activeUnit_ != unit) {
            gl.ActiveTexture(GL_TEXTURE0 + unit);
            activeUnit_ = unit;
        }
    }

    // Binds a texture on unit 0 for work outside drawing (creation, uploads).
    void BindOnUnit0(GLuint name)
    {
        ActiveUnit(0);
        glBindTexture(GL_TEXTURE_2D, name);
        unitTexture_[0] = name;
        stagesDirty_ = true; // the stage's own texture goes back on at the next draw
    }

    // The stage cascade: a stage with colour operation "disable" ends it; a
    // stage without a texture passes the colour on. Only what differs from
    // the GL state in force is sent.
    void ApplyStages()
    {
        if (!stagesDirty_ && !boundMemory_[0] && !boundMemory_[1]) {
            return;
        }
        bool alive = true;
        for (int s = 0; s < MaxStages; s++) {
            Stage &st = stages_[s];
            if (st.colorOp == OpDisable) {
                alive = false;
            }
            bool has = boundTexture_[s] != 0 || boundMemory_[s];
            bool on = alive && has;
            if (unitEnabled_[s] != int(on)) {
                ActiveUnit(s);
                Enable(GL_TEXTURE_2D, on);
                unitEnabled_[s] = int(on);
            }
            if (!on) {
                continue;
            }
            GLuint name = 0;
            TexParams *params = nullptr;
            if (boundMemory_[s]) {
                // Textures in system memory show the picture's pixels as they
                // are now, so they go up at every draw.
                name = stageScratch_[s];
                ActiveUnit(s);
                glBindTexture(GL_TEXTURE_2D, name);
                unitTexture_[s] = name;
                UploadTo(memory_[s], true);
                params = &scratchParams_[s];
            } else if (Object *o = Find(boundTexture_[s])) {
                name = o->texture;
                params = &o->params;
            }
            if (unitTexture_[s] != name) {
                ActiveUnit(s);
                glBindTexture(GL_TEXTURE_2D, name);
                unitTexture_[s] = name;
            }
            if (params) {
                const TexParams want = {
                    st.magFilter == FilterLinear ? GL_LINEAR : GL_NEAREST,
                    st.minFilter == FilterLinear ? GL_LINEAR : GL_NEAREST,
                    st.addressU == AddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT,
                    st.addressV == AddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT,
                };
                const GLenum names[4] = { GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER,
                    GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T };
                for (int i = 0; i < 4; i++) {
                    if (params->value[i] != want.value[i]) {
                        ActiveUnit(s);
                        glTexParameteri(GL_TEXTURE_2D, names[i], want.value[i]);
                        params->value[i] = want.value[i];
                    }
                }
            }
            const std::uint32_t alphaOp = st.alphaOp == OpDisable ? OpSelectArg2 : st.alphaOp;
            const std::uint32_t alphaArg2 = st.alphaOp == OpDisable ? ArgCurrent : st.alphaArg2;
            const std::uint32_t env[6]
                = { st.colorOp, st.colorArg1, st.colorArg2, alphaOp, st.alphaArg1, alphaArg2 };
            if (!envKnown_[s] || std::memcmp(env, env_[s], sizeof env) != 0) {
                ActiveUnit(s);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
                Combine(GL_COMBINE_RGB, GL_SRC0_RGB, GL_SRC1_RGB, env[0], env[1], env[2]);
                Combine(GL_COMBINE_ALPHA, GL_SRC0_ALPHA, GL_SRC1_ALPHA, env[3], env[4], env[5]);
                std::memcpy(env_[s], env, sizeof env);
                envKnown_[s] = true;
            }
        }
        stagesDirty_ = false;
    }

    // Every remembered GL value becomes unknown, so that the next use sends it.
    void ForgetGlState()
    {
        for (int i = 0; i < RenderStateCount; i++) {
            stateKnown_[i] = false;
        }
        for (int &c : caps_) {
            c = -1;
        }
        for (int s = 0; s < MaxStages; s++) {
            unitEnabled_[s] = -1;
            unitTexture_[s] = ~0u;
            envKnown_[s] = false;
            scratchParams_[s] = TexParams {};
        }
        for (auto &[h, o] : objects_) {
            o.params = TexParams {};
        }
        for (bool &k : lightKnown_) {
            k = false;
        }
        activeUnit_ = -1;
        matrixKnown_[0] = matrixKnown_[1] = false;
        matrixMode_ = 0;
        viewportKnown_ = depthRangeKnown_ = false;
        layoutKnown_ = false;
        streamBound_ = false;
        currentColorWhite_ = currentNormalZero_ = false;
        stagesDirty_ = true;
    }

    enum CapIndex {
        CapLighting,
        CapFog,
        CapBlend,
        CapAlphaTest,
        CapDepthTest,
        CapCullFace,
        CapDither,
        CapNormalize,
        CapColorMaterial,
        CapCount
    };

    void SetCap(CapIndex i, bool on)
    {
        static constexpr GLenum names[CapCount] = { GL_LIGHTING, GL_FOG, GL_BLEND, GL_ALPHA_TEST,
            GL_DEPTH_TEST, GL_CULL_FACE, GL_DITHER, GL_NORMALIZE, GL_COLOR_MATERIAL };
        if (caps_[i] != int(on)) {
            Enable(names[i], on);
            caps_[i] = int(on);
        }
    }

    template <typename T> static bool SameBytes(const T &a, const T &b)
    {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    static constexpr int RenderStateCount = static_cast<int>(RenderState::Count);

    SDL_Window *window_ = nullptr;
    window::Window *owner_ = nullptr;
    bool scaled_ = false; // full screen on a desktop of another size
    Uint32 windowId_ = 0;
    SDL_GLContext context_ = nullptr;
    bool switched_ = false;
    std::unordered_map<Handle, Object> objects_;
    Handle next_ = 0;
    GLuint scratchFbo_ = 0, scratchTexture_ = 0;
    GLuint streamBuffer_ = 0; // the vertices of the draw in progress
    GLuint stageScratch_[MaxStages] = {};
    std::vector<std::uint32_t> gammaPixels_;
    bool scratchTarget_ = false;
    Object scratchTargetObject_;
    Handle windowTarget_ = 0; // the surface drawn straight into the window, if any
    int windowDepthBits_ = 0; // of the window's own frame buffer

    Handle target_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    Viewport viewport_;
    bool viewportDirty_ = false;
    Matrix4 world_, view_, projection_;
    bool transformsDirty_ = true;
    bool zEnable_ = true;
    bool lighting_ = true, fog_ = false, zWrite_ = true, specular_ = false, colorVertex_ = true;
    std::uint32_t srcBlend_ = BlendOne, dstBlend_ = BlendZero;
    std::uint32_t alphaRef_ = 0, alphaFunc_ = CmpAlways;
    Stage stages_[MaxStages];
    bool stagesDirty_ = true;
    Handle boundTexture_[MaxStages] = {};
    bool boundMemory_[MaxStages] = {};
    MemoryImage memory_[MaxStages];
    Material material_;
    bool materialDirty_ = true;
    Light lights_[MaxLights];
    bool lightOn_[MaxLights] = {};
    bool lightsDirty_ = true;

    // What GL holds now, as far as this backend set it (-1, ~0 or not known:
    // unknown, sent at the next use).
    bool stateKnown_[RenderStateCount] = {};
    std::uint32_t stateValue_[RenderStateCount] = {};
    int caps_[CapCount] = {};
    int activeUnit_ = -1;
    int unitEnabled_[MaxStages] = { -1, -1 };
    GLuint unitTexture_[MaxStages] = { ~0u, ~0u };
    TexParams scratchParams_[MaxStages];
    bool envKnown_[MaxStages] = {};
    std::uint32_t env_[MaxStages][6] = {};
    bool lightKnown_[MaxLights] = {};
    Matrix4 glMatrix_[2]; // projection, modelview
    bool matrixKnown_[2] = {};
    GLenum matrixMode_ = 0;
    int glViewport_[4] = {};
    bool viewportKnown_ = false;
    double depthRange_[2] = {};
    bool depthRangeKnown_ = false;
    std::uint32_t layout_[3] = {};
    bool layoutKnown_ = false;
    bool streamBound_ = false;
    bool flipsEdgeRule_ = false; // see ClipSpace
    bool currentColorWhite_ = false, currentNormalZero_ = false;
    Joined joined_;
    std::uint64_t draws_ = 0;
    GLuint fillQuery_ = 0; // the benchmarks' pixel count
    bool counting_ = false;
};

} // namespace

std::unique_ptr<Backend> MakeGlBackend()
{
    return std::make_unique<GlBackend>();
}

} // namespace platform::gfx::detail
