// The main window and its messages, over SDL2: one borderless, GL-capable
// window, a message queue drained without waiting, message boxes, the
// cursor. In test mode (TETHERIX_TEST=1) message boxes are logged and
// answered OK at once and the window counts as active.
#pragma once

#include <cstdint>
#include <string>

namespace platform::window {

struct Window; // opaque; one per program

// The messages the game's window procedure sees.
struct Message {
    enum class Kind {
        None,
        Quit,            // code: the quit code
        Destroy,         // the window was closed or destroyed
        Activate,        // active: the window gained focus; minimized: it is minimised
        EraseBackground, // the window must be repainted
        SysCommand,      // command: ScreenSave or MonitorPower
        Other,
    };
    Kind kind = Kind::None;
    int code = 0;
    bool active = false;
    bool minimized = false;
    int command = 0;
};
constexpr int ScreenSave = 0xF140;
constexpr int MonitorPower = 0xF170;

// Starts the window system and registers the class name every window of the
// program carries (the X11 WM_CLASS). False when there is no display.
bool RegisterClass(const char *className);
// The desktop's size in pixels.
bool ScreenSize(int &width, int &height);
// A visible borderless window at (x, y) with a client area of w x h.
Window *Create(const char *className, const char *title, int x, int y, int w, int h);
void Destroy(Window *window);
// The client area's size; in scaled full screen, the picture's size.
void ClientSize(Window *window, int &width, int &height);
// Scaled full screen (the desktop keeps its mode): the display's picture of
// width x height fills the window with its aspect kept, and the client size,
// the client rectangle and the cursor are given in the picture's pixels.
// 0 x 0 ends it.
void SetPresentationSize(Window *window, int width, int height);
// True while a presentation size is set (false for no window).
bool PictureScaled(Window *window);
// True once the window was destroyed from outside (or for no window).
bool Gone(Window *window);
// Where the picture lands inside a drawable of dw x dh pixels (x, y from the
// top left); the whole drawable when no presentation size is set.
void PresentationRect(Window *window, int dw, int dh, int &x, int &y, int &width, int &height);
void WindowRect(Window *window, int &x, int &y, int &width, int &height);
void Move(Window *window, int x, int y, int width, int height);
void SetTitle(Window *window, const char *title);
// Pixels as 0xAARRGGBB, rows top-down.
void SetIcon(Window *window, const std::uint32_t *argb, int width, int height);

// Takes the next waiting message; false when there is none. Never waits.
bool PeekMessage(Message &message);
void PostQuit(int code);
// Sends an activation message as the window system would (tests).
void PostActivate(bool active, bool minimized);

// A warning box with one OK button; true when OK was pressed. When no box
// can be shown, the caption and text go to standard error and the log, and
// the answer is false.
bool MessageBox(Window *window, const char *text, const char *caption);

// Cursor relative to the top-left of the client area (may be outside it).
bool CursorClientPos(Window *window, int &x, int &y);
// True while the cursor is over the client area and no other window covers
// the window there.
bool CursorOver(Window *window);
// Puts the cursor at (x, y) of the client area, in the picture's pixels when
// the picture is scaled onto the window (the inverse of CursorClientPos).
void WarpCursor(Window *window, int x, int y);
bool IsActive(Window *window);
void ClipCursor(Window *window, bool clip);
void ShowCursor(bool show);
// Turns off the screen saver and monitor power-down while the game runs.
void KeepScreenAwake();

// The system clipboard as 8-bit text (characters above 255 become '?' when
// read). False when there is no clipboard or it holds no text.
bool SetClipboardText(const char *text);
bool GetClipboardText(std::string &text);
// The same for a text already in UTF-8, put on the clipboard unchanged.
bool SetClipboardUtf8(const char *utf8);

// Draws a picture of width x height pixels (0xAARRGGBB, rows top down)
// stretched over the whole client area, straight through the window system:
// for the splash before the display has put its context on the window.
// False when the window system offers no way to draw (headless drivers).
bool ShowPicture(Window *window, const std::uint32_t *argb, int width, int height);

// For the display backend: the SDL_Window behind the handle.
void *NativeHandle(Window *window);

} // namespace platform::window
