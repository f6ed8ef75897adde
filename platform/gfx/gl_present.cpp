// The OpenGL backend's display modes and presents: the vertical-blank wait,
// the copy to the window (scaled in full screen on a desktop of another size),
// the gamma ramp on the way out and the swap.
#include "platform/gfx/gl_backend.h"
#include "platform/gfx/stretch_area.h"
#include "platform/system/system.h"
#include "platform/window/window.h"

#include <chrono>
#include <thread>

namespace platform::gfx::detail {

namespace {

// The presents' own clock: the monotonic one, whatever clock a test installs
// for the frame timer.
class SteadyClock final : public system::Clock {
public:
    bool Frequency(std::int64_t &ticksPerSecond) override
    {
        ticksPerSecond = 1000000000;
        return true;
    }
    bool Counter(std::int64_t &ticks) override
    {
        ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                    .count();
        return true;
    }
};

} // namespace

// A present waits for the vertical blank where the driver offers it, so
// that a game that draws the same picture (paused, a menu) does not run
// flat out; where the driver offers none, presents are spaced a refresh
// period apart instead. TETHERIX_VSYNC=0 (tests, benchmarks) and fixed-step
// runs (TETHERIX_FIXED_DT) present at once.
void GlBackend::SetVerticalBlankWait()
{
    pacer_.reset();
    bool wanted = system::Env("TETHERIX_VSYNC") != "0";
    if (!wanted) {
        SDL_GL_SetSwapInterval(0);
        LogLine("Graphics: presents do not wait for the vertical blank (TETHERIX_VSYNC=0)\n");
        return;
    }
    if (SDL_GL_SetSwapInterval(1) != 0 || SDL_GL_GetSwapInterval() != 1) {
        LogLine(
            "Graphics: the driver offers no wait for the vertical blank (%s)\n", SDL_GetError());
        SDL_GL_SetSwapInterval(0);
        if (system::FixedStepFromSetting(system::Env("TETHERIX_FIXED_DT")) != 0) {
            LogLine("Graphics: presents go out at once (a fixed-step run)\n");
            return;
        }
        static SteadyClock clock;
        pacer_ = std::make_unique<PresentPacer>(clock,
            [](std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); });
        pacer_->SetRefreshRate(RefreshRate());
        LogLine("Graphics: presents are spaced a refresh period apart (%d Hz)\n",
            static_cast<int>(1000000000 / pacer_->PeriodNs()));
        return;
    }
    LogLine("Graphics: presents wait for the vertical blank\n");
}

// The refresh rate of the display the window is on; 0 when not known.
int GlBackend::RefreshRate() const
{
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        return 0;
    }
    return mode.refresh_rate;
}

// A mode the display offers is switched to; otherwise (Xvfb, a mode the
// monitor lacks, the desktop's own size) the window covers the desktop
// and every present scales the picture to it with its aspect kept.
bool GlBackend::SwitchMode(int width, int height, int)
{
    Flush();
    SDL_DisplayMode desktop, want {}, closest;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        return false;
    }
    want.w = width;
    want.h = height;
    if ((desktop.w != width || desktop.h != height) && SDL_GetClosestDisplayMode(0, &want, &closest)
        && closest.w == width && closest.h == height
        && SDL_SetWindowDisplayMode(window_, &closest) == 0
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
    modeWidth_ = width;
    modeHeight_ = height;
    window::SetPresentationSize(owner_, width, height);
    LogLine("Graphics: full screen %dx%d on the desktop's %dx%d%s\n", width, height, desktop.w,
        desktop.h, scaled_ ? ", scaled" : "");
    return true;
}

void GlBackend::RestoreMode()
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

void GlBackend::Present(
    Handle front, const GammaRamp *ramp, std::vector<std::uint32_t> *capture, int &cw, int &ch)
{
    Flush();
    Object *f = Find(front);
    if (!f || !WindowAlive() || window::Gone(owner_)) {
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
// the picture's place (see Stretch); the scaled path keeps the copy
// asked for from the frame buffer, at the picture's own size, and clears
// capture so that the swap does not read the window again.
void GlBackend::ToWindow(GLuint fbo, int w, int h, int dw, int dh,
    std::vector<std::uint32_t> *&capture, int &cw, int &ch)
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
    Stretch(fbo, w, h, dw, dh);
}

// The w x h picture of frame buffer fbo scaled onto the window's place for
// it: only the bands beside or above and below it are cleared to black,
// none where the picture fills the window. The stretch of the last picture
// is kept, and only the part of it that the picture's changed pixels reach
// is stretched again: under a paused match's menu only the focus glow and
// the pointer change, and the stretch of the whole was most of a frame's
// work on a software rasteriser. The kept stretch then goes to the window
// as it is. Its rows lie upside down to GL's order, as the window's do, and
// its bytes in the window's order, so that this last copy can be a plain
// copy of memory rather than another pass over every pixel.
void GlBackend::Stretch(GLuint fbo, int w, int h, int dw, int dh)
{
    int x = 0, y = 0, pw = 0, ph = 0;
    window::PresentationRect(owner_, dw, dh, x, y, pw, ph);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (pw < dw || ph < dh) {
        // Rows counted from the bottom, as GL does.
        const int bands[][4] = {
            { 0, 0, x, dh },                // left
            { x + pw, 0, dw - x - pw, dh }, // right
            { x, dh - y, pw, y },           // top
            { x, 0, pw, dh - y - ph },      // bottom
        };
        glClearColor(0, 0, 0, 1);
        glEnable(GL_SCISSOR_TEST);
        for (const auto &b : bands) {
            if (b[2] > 0 && b[3] > 0) {
                glScissor(b[0], b[1], b[2], b[3]);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        }
        glDisable(GL_SCISSOR_TEST);
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (!KeptStretch(pw, ph)) {
        // The whole, straight to the window.
        gl.BlitFramebuffer(
            0, 0, w, h, x, dh - y - ph, x + pw, dh - y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        return;
    }
    const bool kept
        = stretchedKept_ && keptWidth_ == w && lastPicture_.size() == std::size_t(w) * h;
    picture_.resize(std::size_t(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture_.data());
    StretchArea area { 0, 0, w, h };
    if (kept) {
        area = ChangedPixels(lastPicture_.data(), picture_.data(), w, h);
    }
    std::swap(lastPicture_, picture_);
    stretchedKept_ = true;
    keptWidth_ = w;
    if (!area.Empty()) {
        int tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0;
        StretchSpan(w, pw, area.x0, area.x1, tx0, tx1);
        StretchSpan(h, ph, area.y0, area.y1, ty0, ty1);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, stretched_.fbo);
        gl.BlitFramebuffer(area.x0, area.y0, area.x1, area.y1, tx0, ph - ty0, tx1, ph - ty1,
            GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, stretched_.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // One pixel first, the driver's way of drawing: it looks the window up
    // again after the last swap, and a window destroyed meanwhile (its X
    // error marks it gone) is not copied into, which the plain copy of
    // memory does not survive.
    gl.BlitFramebuffer(0, 0, 1, 1, x, dh - y - 1, x + 1, dh - y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (window::Gone(owner_)) {
        return;
    }
    gl.BlitFramebuffer(
        0, ph, pw, 0, x, dh - y - ph, x + pw, dh - y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Makes the kept stretch pw x ph where it is not (forgetting what it held);
// false where no frame buffer of that size can be made (not tried again for
// the same size).
bool GlBackend::KeptStretch(int pw, int ph)
{
    if (stretched_.width == pw && stretched_.height == ph) {
        return stretched_.fbo != 0;
    }
    Free(stretched_);
    stretchedKept_ = false;
    stretched_.width = pw;
    stretched_.height = ph;
    glGenTextures(1, &stretched_.texture);
    BindOnUnit0(stretched_.texture);
    // Unsized, so that GL keeps the bytes in the order given (the window's).
    glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.GenFramebuffers(1, &stretched_.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, stretched_.fbo);
    gl.FramebufferTexture2D(
        GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, stretched_.texture, 0);
    const bool complete = gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (!complete) {
        Free(stretched_);
        stretched_.width = pw;
        stretched_.height = ph;
    }
    return complete;
}

// Reads w x h pixels from row y0 (counted from the bottom) of a frame
// buffer (0: the window's back buffer), top row first.
void GlBackend::ReadRows(GLuint fbo, int y0, int w, int h, std::vector<std::uint32_t> &out)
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
void GlBackend::Swap(std::vector<std::uint32_t> *capture, int &cw, int &ch, int dh, int w, int h)
{
    if (capture) {
        ReadRows(0, dh - h, w, h, *capture);
        cw = w;
        ch = h;
    }
    if (pacer_) {
        glFlush(); // the rasteriser draws the frame while the present waits
        pacer_->SetRefreshRate(RefreshRate()); // the window may have moved to another display
        pacer_->BeforePresent();
    }
    SDL_GL_SwapWindow(window_);
    RebindTarget();
}

} // namespace platform::gfx::detail
