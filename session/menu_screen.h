// What the screens drawn over the last frame of the screen before them (the
// credits, the game over) share: the captured frame and its black veil, the
// registry's pointer over the whole screen, and the releases that leave.
#pragma once

class AppState;

namespace MenuScreen {

// The start of such a screen's Update: pumps the network; false while the
// screen is paused, else the base Update (input poll, screen keys) and true.
bool StartUpdate(AppState &screen);
// The start of its Render: false while paused, or (after 200 ms of sleep)
// when the scene cannot begin; else the scene begun without clearing, the
// captured frame drawn under a veil of that alpha, and true.
bool BeginVeiledScene(const AppState &screen, float alpha);

// Grabs the whole screen into the "Backbuffer" capture surface: the picture
// shown, or with drawn the frame being drawn (the same in a window).
void GrabBackbuffer(bool drawn = false);
// Blits "Backbuffer" over the screen, then black at that alpha over it.
void DrawVeiledBackbuffer(float alpha);
// The registry's pointer bounded by the screen, and current when a mouse is
// present.
void ShowPointer();
// No current pointer.
void HidePointer();
// The pointer follows the mouse: full screen by the mouse's movement,
// windowed to the cursor's place in the client area.
void PointerFollowsMouse();
// Enter, Space or Escape, any mouse button or any joystick button released
// this frame.
bool LeaveReleased();

} // namespace MenuScreen
