// SDL2 backend of the window layer.
#include "platform/window/window.h"

#include "platform/system/system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace platform::window {

struct Window {
    SDL_Window *sdl = nullptr;
    bool gone = false; // destroyed from outside (the X window no longer exists)
    unsigned long xid = 0;
    ::Display *xdisplay = nullptr;
    int pictureWidth = 0, pictureHeight = 0; // scaled full screen, else 0
};

namespace {

Uint32 QuitEvent = 0;     // our own quit message, carrying its code
Uint32 ActivateEvent = 0; // synthetic activation (tests)
Window *Main = nullptr;
std::deque<Message> Pending;
bool SeenDestroy = false;
SDL_Cursor *Crosshair = nullptr;
XErrorHandler PreviousXHandler = nullptr;

// When the window is destroyed from outside, SDL goes on talking to it until
// the game has seen the message; those errors are expected and must not end
// the program.
int OnXError(Display *display, XErrorEvent *error)
{
    if (Main && Main->xid && (error->resourceid == Main->xid || Main->gone)) {
        Main->gone = true;
        return 0;
    }
    return PreviousXHandler ? PreviousXHandler(display, error) : 0;
}

// The X server has gone (killed, its machine lost). Xlib ends the program
// when this returns, and this runs inside whatever call met the dead
// connection (a present, deep in the GL driver), where no teardown can talk
// to the display again: the game ends here, with a line in the log and exit
// status 1, without running the program's exit (static destructors).
int OnXConnectionLost(Display *display)
{
    if (Main) {
        Main->gone = true;
    }
    LogLine("Window: lost the connection to the X display \"%s\": the game ends\n",
        display ? XDisplayString(display) : "");
    std::quick_exit(1);
}

bool Focused(SDL_Window *w)
{
    return (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool Minimized(SDL_Window *w)
{
    return (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
}

// The X server's keyboard focus follows the pointer: no window manager gives
// windows the focus, and the keys go to the window under the pointer.
bool FocusFollowsPointer(const Window *window)
{
    if (!window || !window->xdisplay) {
        return false;
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(window->xdisplay, &focus, &revert);
    return focus == PointerRoot;
}

// The window has the keyboard and the mouse: it holds the focus, or without
// a window manager the pointer is over it (SDL never sees a focus then).
bool HasInput(const Window *window)
{
    return Focused(window->sdl)
        || (SDL_GetMouseFocus() == window->sdl && FocusFollowsPointer(window));
}

// The cursor relative to the window's top left, in the window's pixels.
// Asked of the X server: SDL's global state is refreshed only by raw
// (relative) motion, and absolute moves (a tablet, a remote desktop, XTest)
// would leave it where it was. SDL's state where there is no X window.
void CursorInWindow(Window *window, int &x, int &y)
{
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int buttons = 0;
    if (window && !window->gone && window->xdisplay && window->xid
        && XQueryPointer(
            window->xdisplay, window->xid, &root, &child, &rootX, &rootY, &x, &y, &buttons)) {
        return;
    }
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (window) {
        SDL_GetWindowPosition(window->sdl, &wx, &wy);
    }
    x = gx - wx;
    y = gy - wy;
}

// Whether the window on top of the others at the cursor's place (a child of
// the root) is this window, or the frame a window manager put round it.
bool TopLevelUnderCursor(const Window *window)
{
    ::Display *d = window->xdisplay;
    ::Window root = 0, top = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &top, &rootX, &rootY, &x, &y, &buttons)
        || !top) {
        return false;
    }
    ::Window own = window->xid;
    for (;;) {
        ::Window parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, own, &root, &parent, &children, &count)) {
            return false;
        }
        if (children) {
            XFree(children);
        }
        if (!parent || parent == root) {
            return own == top;
        }
        own = parent;
    }
}

Message Activation(bool active, bool minimized)
{
    Message m;
    m.kind = Message::Kind::Activate;
    m.active = active;
    m.minimized = minimized;
    return m;
}

Message Translate(const SDL_Event &e)
{
    Message m;
    m.kind = Message::Kind::Other;
    if (e.type == QuitEvent) {
        m.kind = Message::Kind::Quit;
        m.code = e.user.code;
    } else if (e.type == ActivateEvent) {
        m = Activation(e.user.code != 0, e.user.data1 != nullptr);
    } else if (e.type == SDL_QUIT) {
        // Closing the last window, or a termination signal: the window goes.
        if (!SeenDestroy) {
            SeenDestroy = true;
            m.kind = Message::Kind::Destroy;
        }
    } else if (e.type == SDL_SYSWMEVENT) {
        const SDL_SysWMmsg *wm = e.syswm.msg;
        if (wm && wm->subsystem == SDL_SYSWM_X11 && wm->msg.x11.event.type == DestroyNotify && Main
            && wm->msg.x11.event.xdestroywindow.window == Main->xid) {
            Main->gone = true;
            if (!SeenDestroy) {
                SeenDestroy = true;
                m.kind = Message::Kind::Destroy;
            }
        }
    } else if (e.type == SDL_WINDOWEVENT && Main) {
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (!SeenDestroy) {
                SeenDestroy = true;
                m.kind = Message::Kind::Destroy;
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m = Activation(true, Minimized(Main->sdl));
            break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
            // Without a window manager the input comes and goes with the
            // pointer.
            if (FocusFollowsPointer(Main) && !Focused(Main->sdl)) {
                m = Activation(
                    e.window.event == SDL_WINDOWEVENT_ENTER || TestMode(), Minimized(Main->sdl));
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m = Activation(TestMode(), Minimized(Main->sdl));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m = Activation(Focused(Main->sdl) || TestMode(), true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            m = Activation(Focused(Main->sdl) || TestMode(), false);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            m.kind = Message::Kind::EraseBackground;
            break;
        default:
            break;
        }
    }
    return m;
}

} // namespace

bool RegisterClass(const char *className)
{
    if (QuitEvent) {
        return true;
    }
    // SDL takes the X11 class of its windows from this variable.
    ::setenv("SDL_VIDEO_X11_WMCLASS", className, 1);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogLine("Window: no display (%s)\n", SDL_GetError());
        return false;
    }
    QuitEvent = SDL_RegisterEvents(2);
    if (QuitEvent == static_cast<Uint32>(-1)) {
        QuitEvent = 0;
        return false;
    }
    ActivateEvent = QuitEvent + 1;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (TestMode()) {
        LogLine("Window: test mode, message boxes are logged\n");
    }
    return true;
}

bool ScreenSize(int &width, int &height)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

Window *Create(const char *className, const char *title, int x, int y, int w, int h)
{
    if (!QuitEvent && !RegisterClass(className)) {
        return nullptr;
    }
    // GL-capable from the start, since the display puts its context on this
    // window; SDL's headless drivers (tests) have no GL.
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN;
    const char *driver = SDL_GetCurrentVideoDriver();
    bool headless
        = driver && (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0);
    if (!headless) {
        flags |= SDL_WINDOW_OPENGL;
    } else {
        LogLine("Window: headless video driver \"%s\", no GL\n", driver);
    }
    SDL_Window *sdl = SDL_CreateWindow(title, x, y, w, h, flags);
    if (!sdl) {
        LogLine("Window: cannot create the window (%s)\n", SDL_GetError());
        return nullptr;
    }
    auto *window = new Window;
    window->sdl = sdl;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
        window->xid = info.info.x11.window;
        window->xdisplay = info.info.x11.display;
        PreviousXHandler = XSetErrorHandler(OnXError);
        XSetIOErrorHandler(OnXConnectionLost);
        // A write to a server that has gone must fail into the handler
        // above, not end the program by SIGPIPE on the way.
        std::signal(SIGPIPE, SIG_IGN);
    }
    if (!Crosshair) {
        Crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    }
    if (Crosshair) {
        SDL_SetCursor(Crosshair);
    }
    Main = window;
    SeenDestroy = false;
    // A window manager gives a new window the focus a moment after it is
    // mapped; the devices are acquired right after this, and would fail
    // without it.
    if (window->xdisplay && !headless) {
        const Uint32 deadline = SDL_GetTicks() + 2000;
        while (!HasInput(window) && !FocusFollowsPointer(window)
            && !SDL_TICKS_PASSED(SDL_GetTicks(), deadline)) {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
    }
    return window;
}

void Destroy(Window *window)
{
    if (!window) {
        return;
    }
    SDL_DestroyWindow(window->sdl);
    if (Main == window) {
        Main = nullptr;
    }
    delete window;
}

bool ShowPicture(Window *window, const std::uint32_t *argb, int width, int height)
{
    if (!window || window->gone || !argb || width <= 0 || height <= 0) {
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    ::Display *display = info.info.x11.display;
    const ::Window xid = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xid, &attributes) || attributes.width <= 0
        || attributes.height <= 0) {
        return false;
    }
    Visual *visual = attributes.visual;
    if (attributes.depth < 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00
        || visual->blue_mask != 0xFF) {
        return false; // only the usual 24-bit true-colour layout is drawn
    }
    const int w = attributes.width;
    const int h = attributes.height;
    // Nearest-pixel stretch into a buffer that XDestroyImage frees.
    auto *data = static_cast<std::uint32_t *>(std::malloc(std::size_t(w) * h * 4));
    if (!data) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const std::uint32_t *row = argb + std::size_t(y) * height / h * width;
        for (int x = 0; x < w; ++x) {
            data[std::size_t(y) * w + x] = row[std::size_t(x) * width / w] & 0xFFFFFF;
        }
    }
    XImage *image = XCreateImage(display, visual, attributes.depth, ZPixmap, 0,
        reinterpret_cast<char *>(data), w, h, 32, w * 4);
    if (!image) {
        std::free(data);
        return false;
    }
    XPutImage(display, xid, DefaultGC(display, DefaultScreen(display)), image, 0, 0, 0, 0, w, h);
    XDestroyImage(image);
    XSync(display, False);
    return true;
}

void ClientSize(Window *window, int &width, int &height)
{
    if (window->pictureWidth > 0) {
        width = window->pictureWidth;
        height = window->pictureHeight;
        return;
    }
    SDL_GetWindowSize(window->sdl, &width, &height);
}

bool Gone(Window *window)
{
    return !window || window->gone;
}

void SetPresentationSize(Window *window, int width, int height)
{
    if (window) {
        window->pictureWidth = width > 0 && height > 0 ? width : 0;
        window->pictureHeight = width > 0 && height > 0 ? height : 0;
    }
}

bool PictureScaled(Window *window)
{
    return window && window->pictureWidth > 0;
}

void PresentationRect(Window *window, int dw, int dh, int &x, int &y, int &width, int &height)
{
    x = y = 0;
    width = dw;
    height = dh;
    if (!window || window->pictureWidth <= 0 || dw <= 0 || dh <= 0) {
        return;
    }
    const long long pw = window->pictureWidth, ph = window->pictureHeight;
    // The larger scale at which the whole picture still fits.
    if (dw * ph <= dh * pw) {
        width = dw;
        height = static_cast<int>(dw * ph / pw);
    } else {
        height = dh;
        width = static_cast<int>(dh * pw / ph);
    }
    x = (dw - width) / 2;
    y = (dh - height) / 2;
}

void WindowRect(Window *window, int &x, int &y, int &width, int &height)
{
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &width, &height);
}

void Move(Window *window, int x, int y, int width, int height)
{
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowSize(window->sdl, width, height);
}

void SetTitle(Window *window, const char *title)
{
    SDL_SetWindowTitle(window->sdl, title);
}

void SetIcon(Window *window, const std::uint32_t *argb, int width, int height)
{
    SDL_Surface *s = SDL_CreateRGBSurfaceFrom(const_cast<std::uint32_t *>(argb), width, height, 32,
        width * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    if (s) {
        SDL_SetWindowIcon(window->sdl, s);
        SDL_FreeSurface(s);
    }
}

bool PeekMessage(Message &message)
{
    if (!Pending.empty()) {
        message = Pending.front();
        Pending.pop_front();
        return true;
    }
    SDL_Event e;
    if (!QuitEvent || SDL_PollEvent(&e) == 0) {
        return false;
    }
    message = Translate(e);
    return true;
}

void PostQuit(int code)
{
    if (!QuitEvent) {
        Message m;
        m.kind = Message::Kind::Quit;
        m.code = code;
        Pending.push_back(m);
        return;
    }
    SDL_Event e {};
    e.type = QuitEvent;
    e.user.code = code;
    SDL_PushEvent(&e);
}

void PostActivate(bool active, bool minimized)
{
    if (!QuitEvent) {
        Pending.push_back(Activation(active, minimized));
        return;
    }
    SDL_Event e {};
    e.type = ActivateEvent;
    e.user.code = active ? 1 : 0;
    e.user.data1 = minimized ? &e : nullptr;
    SDL_PushEvent(&e);
}

bool MessageBox(Window *window, const char *text, const char *caption)
{
    if (TestMode()) {
        LogLine("MessageBox [%s]: %s\n", caption, text);
        return true;
    }
    if (SDL_ShowSimpleMessageBox(
            SDL_MESSAGEBOX_WARNING, caption, text, window ? window->sdl : nullptr)
        == 0) {
        return true;
    }
    // No box can be shown (no display, a headless driver): the text must
    // still reach the user and the log.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    LogLine("MessageBox [%s] not shown (%s): %s\n", caption, SDL_GetError(), text);
    return false;
}

bool CursorClientPos(Window *window, int &x, int &y)
{
    CursorInWindow(window, x, y);
    if (window && window->pictureWidth > 0) {
        int ww = 0, wh = 0, px = 0, py = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window->sdl, &ww, &wh);
        PresentationRect(window, ww, wh, px, py, pw, ph);
        if (pw > 0 && ph > 0) {
            x = static_cast<int>((x - px) * static_cast<long long>(window->pictureWidth) / pw);
            y = static_cast<int>((y - py) * static_cast<long long>(window->pictureHeight) / ph);
        }
    }
    return true;
}

bool CursorOver(Window *window)
{
    if (!window || window->gone) {
        return false;
    }
    if (window->xdisplay && window->xid && !TopLevelUnderCursor(window)) {
        return false;
    }
    int x = 0, y = 0, width = 0, height = 0;
    CursorInWindow(window, x, y);
    SDL_GetWindowSize(window->sdl, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

void WarpCursor(Window *window, int x, int y)
{
    if (!window || window->gone) {
        return;
    }
    if (window->pictureWidth > 0 && window->pictureHeight > 0) {
        int ww = 0, wh = 0, px = 0, py = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window->sdl, &ww, &wh);
        PresentationRect(window, ww, wh, px, py, pw, ph);
        x = px + static_cast<int>(x * static_cast<long long>(pw) / window->pictureWidth);
        y = py + static_cast<int>(y * static_cast<long long>(ph) / window->pictureHeight);
    }
    SDL_WarpMouseInWindow(window->sdl, x, y);
}

bool IsActive(Window *window)
{
    if (!window || window->gone) {
        return false;
    }
    if (Minimized(window->sdl)) {
        return false;
    }
    return TestMode() || HasInput(window);
}

void ClipCursor(Window *window, bool clip)
{
    if (window && !window->gone) {
        SDL_SetWindowGrab(window->sdl, clip ? SDL_TRUE : SDL_FALSE);
    }
}

void ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void KeepScreenAwake()
{
    SDL_DisableScreenSaver();
}

void *NativeHandle(Window *window)
{
    return window ? window->sdl : nullptr;
}

bool SetClipboardText(const char *text)
{
    // Latin-1 to UTF-8, the clipboard's encoding.
    std::string utf8;
    for (const char *p = text ? text : ""; *p; p++) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return SetClipboardUtf8(utf8.c_str());
}

bool SetClipboardUtf8(const char *utf8)
{
    return SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}

bool GetClipboardText(std::string &text)
{
    text.clear();
    if (!SDL_HasClipboardText()) {
        return false;
    }
    char *utf8 = SDL_GetClipboardText();
    if (!utf8) {
        return false;
    }
    // UTF-8 to 8-bit: code points below 256 kept, others '?'.
    for (const unsigned char *p = reinterpret_cast<unsigned char *>(utf8); *p;) {
        unsigned cp = *p++;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (extra) {
            cp &= 0x3Fu >> extra;
        }
        for (; extra > 0 && (*p & 0xC0) == 0x80; extra--) {
            cp = cp << 6 | (*p++ & 0x3Fu);
        }
        text += cp < 256 ? char(cp) : '?';
    }
    SDL_free(utf8);
    return true;
}

} // namespace platform::window
