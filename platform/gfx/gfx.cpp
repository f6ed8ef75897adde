// The graphics layer's state and entry points: pixel formats, the backend in use and its
// choice, the call record, the window's style, and the pending work run before the device is
// reached. The objects live beside it: surfaces (surface.cpp), the device and vertex buffers
// (device.cpp), the graphics object and its modes (graphics.cpp), the profile and the fault
// plan (fault_plan.cpp).
#include "platform/gfx/gfx.h"

#include "platform/gfx/layer.h"
#include "platform/system/system.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform::gfx {

using detail::Backend;
using detail::Handle;
using detail::MemoryImage;

// ---------------------------------------------------------------------------------------------
// Formats and small helpers

PixelFormat FormatRgb565()
{
    // The values are flags, bits per pixel, then the red, green, blue and alpha masks.
    return { PixelRgb, 16, 0xF800, 0x7E0, 0x1F, 0 };
}
PixelFormat FormatXrgb1555()
{
    // Bit 0x8000 belongs to no mask: PackPixel writes it as 0, and UnpackPixel takes the pixel as
    // opaque.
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
// Without PixelRgb and masks, UnpackPixel reads such a pixel as grey from its low byte.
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
    // Any depth other than 16 or 24 ends up here, not only 32.
    return FormatXrgb8888();
}

Guid DeviceGuid(DeviceKind kind)
{
    // Our own identifiers; only their difference matters.
    Guid g;
    const char tag[] = "TetherixDevice";
    // The terminator is left out, so the tag fills bytes 0 to 13 and the kind goes into byte 15.
    // CreateDevice tells the kinds apart by that byte.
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

// Adds up the bytes of the parts a vertex format names: position 12 or 16, normal 12, colour 4,
// texture coordinates 8 or 16. Position, normal and one texture pair make 12 + 12 + 8 = 32. The
// callers take 0 as an unusable format.
int VertexSize(std::uint32_t fvf)
{
    int size = (fvf & FvfXyzRhw) ? 16 : (fvf & FvfXyz) ? 12 : 0;
    if (fvf & FvfNormal) {
        size += 12;
    }
    if (fvf & FvfDiffuse) {
        size += 4;
    }
    // Asked before FvfTex1, so that if both are set the vertex has two pairs, not three.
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
    // Copies the bits without converting the number: 1.0f gives 0x3F800000. memcpy avoids reading
    // a float through a pointer of another type.
    std::memcpy(&u, &f, 4);
    return u;
}

namespace detail {

int BytesPerPixel(const PixelFormat &format)
{
    // Rounds up to whole bytes: 15 bits give 22 / 8 = 2.
    return (format.bitCount + 7) / 8;
}

namespace {
// Shifts a masked channel to 8 bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask)
{
    // __builtin_ctz has no defined result for 0, so an absent channel has to leave first.
    if (!mask) {
        return 0;
    }
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    std::uint32_t v = (pixel & mask) >> shift;
    // A full 5-bit channel, 31, becomes 31 << 3 = 248 and not 255; a set 1-bit alpha becomes 128.
    return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

// The reverse of Channel: cuts an 8-bit value to the width of the mask and moves it there. For the
// red of 565, 203 becomes 203 >> 3 = 25, stored as 0xC800, and reads back as 200.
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
        // The bytes are joined lowest first, so p needs no alignment and the result does not
        // depend on the machine's byte order.
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    }
    if (!(f.flags & PixelRgb) || n == 1) {
        std::uint32_t g = v & 0xFF;
        return 0xFF000000u | g << 16 | g << 8 | g;
    }
    // Channel gives 0 for an absent mask, which would make formats without alpha fully
    // transparent.
    std::uint32_t a = f.alphaMask ? Channel(v, f.alphaMask) : 0xFF;
    return a << 24 | Channel(v, f.redMask) << 16 | Channel(v, f.greenMask) << 8
        | Channel(v, f.blueMask);
}

void PackPixel(std::uint8_t *p, const PixelFormat &f, std::uint32_t argb)
{
    int n = BytesPerPixel(f);
    std::uint32_t v;
    if (!(f.flags & PixelRgb) || n == 1) {
        // Grey is taken from the low byte of argb, the blue channel; red and green are not mixed
        // in.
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
// The layer's state

namespace detail {

Layer &L()
{
    static Layer layer;
    return layer;
}

// The backend in use. Before any Attach a null backend is made on the spot, so calls work without
// a window; attached stays null, and a later Attach replaces it.
Backend &B()
{
    Layer &l = L();
    if (!l.backend) {
        l.backend = detail::MakeNullBackend();
    }
    return *l.backend;
}

void RunPending()
{
    Layer &l = L();
    if (l.pending) {
        PendingWork work = l.pending;
        // Cleared before the work runs, because the work may itself make calls that come back here
        // and would otherwise start it again without end.
        l.pending = nullptr;
        work(l.pendingContext);
    }
}

// The gate that recorded calls pass. Pending work runs first, so its own lines stand before this
// one. The line is added before the faults are checked, so a call made to fail is in the record
// too.
Result Call(const char *key, const char *format, ...)
{
    RunPending();
    Layer &l = L();
    if (l.recording) {
        std::string line = key;
        if (format) {
            char buffer[160];
            va_list args;
            va_start(args, format);
            // Arguments longer than 159 characters are cut to fit the buffer.
            std::vsnprintf(buffer, sizeof buffer, format, args);
            va_end(args);
            line += ' ';
            line += buffer;
        }
        l.calls.push_back(std::move(line));
    }
    // Rules are matched against the key alone, without the arguments, and also while recording is
    // off.
    return l.faults.HasRules() ? l.faults.Check(key) : Ok;
}

Result CallPlain(const char *key)
{
    return Call(key, nullptr);
}

} // namespace detail

using detail::B;
using detail::Call;
using detail::L;
using detail::Layer;
using detail::RunPending;

namespace {

SDL_Window *Sdl(window::Window *w)
{
    // The callers test w for null before they come here.
    return static_cast<SDL_Window *>(window::NativeHandle(w));
}

} // namespace

void Object::Release()
{
    // The object is gone once the count reaches 0, so a caller must not touch it after giving up
    // its last reference.
    if (--refs_ == 0) {
        delete this;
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
    // The new backend has no window yet; the next Attach makes another null backend and gives it
    // the profile set here.
    l.attached = nullptr;
    // Recording is switched on only while SetRecording has not decided the matter.
    if (!l.recordingSet) {
        l.recording = true;
    }
}

void UseOpenGL()
{
    Layer &l = L();
    l.wanted = BackendKind::OpenGL;
    // Only a null backend is dropped, so that the next Attach makes the OpenGL one. A running
    // OpenGL backend stays.
    if (l.backend && l.backend->Kind() == BackendKind::Null) {
        l.backend.reset();
        l.attached = nullptr;
    }
}

// Prepares a backend for the window, and is false only for a null window. When OpenGL cannot
// start, the null backend steps in and the result is still true; ActiveBackend tells which one it
// is.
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
        // The backend fills a local profile, which replaces the layer's only on success, so a
        // failed start leaves no half-filled answers behind.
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
        // wanted stays at OpenGL, so an Attach after Detach, or for another window, tries it
        // again.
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
    // An OpenGL choice drops the backend altogether; a chosen null backend is kept and goes on
    // answering calls.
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
    // From now on a change of backend leaves the recording as set here.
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
        // Compares only the start of the line, so "SetTexture" also counts "SetTextureStageState";
        // "SetTexture " with a space does not.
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

std::uint64_t DrawCount()
{
    return B().DrawsSent();
}

void StartFillCount()
{
    B().CountFill(true);
}

std::uint64_t StopFillCount()
{
    return B().CountFill(false);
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
    window::ClientSize(w, width, height);
    // Right and bottom lie one past the last pixel: a 640x480 window at 100,50 gives
    // 100,50,740,530.
    return { x, y, x + width, y + height };
}

void SetFullscreenWindowStyle(window::Window *w, int width, int height)
{
    // Recorded even without a window. The result is not used, so a fault rule for this key does
    // not stop the change.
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
    // A size of zero or less keeps the window's present size; only the style changes.
    if (width > 0 && height > 0) {
        SDL_SetWindowSize(s, width, height);
    }
}

// ---------------------------------------------------------------------------------------------

void SetPendingWork(PendingWork work, void *context)
{
    // There is room for one piece of work: a new one replaces any that has not run yet, and null
    // cancels it.
    L().pending = work;
    L().pendingContext = work ? context : nullptr;
}

void CapturePresented(bool on)
{
    L().capture = on;
    // Switching off also drops the stored picture, so LastPresented is false until another has
    // been captured.
    if (!on) {
        L().captured.clear();
        L().capturedWidth = L().capturedHeight = 0;
    }
}

bool LastPresented(std::vector<std::uint32_t> &argb, int &width, int &height)
{
    Layer &l = L();
    // The output arguments are left as they were when there is no picture.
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
    // Called directly because this entry does not pass through Call, so a baseline frame is
    // neither recorded nor open to fault rules.
    RunPending();
    B().Baseline(red, green, blue);
}

} // namespace platform::gfx
