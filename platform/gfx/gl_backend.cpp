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
//
// This file: the context on the window and the entry points; the other
// gl_*.cpp files hold presentation, surfaces and textures, the device state,
// drawing and queries.
#include "platform/gfx/gl_backend.h"

#include "platform/system/system.h"
#include "platform/window/window.h"

namespace platform::gfx::detail {

namespace {

template <typename T> bool Load(T &f, const char *name)
{
    f = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

} // namespace

Gl GlBackend::gl;

bool GlBackend::LoadEntryPoints()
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

bool GlBackend::Attach(window::Window *w, Profile &profile)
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

void GlBackend::Detach()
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
            Free(stretched_);
            glDeleteTextures(1, &scratchTexture_);
            glDeleteTextures(2, stageScratch_);
            RestoreMode();
            SDL_GL_MakeCurrent(window_, nullptr);
        }
        SDL_GL_DeleteContext(context_);
    }
    objects_.clear();
    stretched_ = Object {};
    stretchedKept_ = false;
    fillQuery_ = 0;
    counting_ = false;
    windowTarget_ = 0;
    context_ = nullptr;
    window_ = nullptr;
    owner_ = nullptr;
}

void GlBackend::ParseVersion(const std::string &version, DeviceIdentifier &id)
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

std::unique_ptr<Backend> MakeGlBackend()
{
    return std::make_unique<GlBackend>();
}

} // namespace platform::gfx::detail
