// A window on the X display (Xvfb with Mesa in the test runs) with the display on OpenGL in
// it, for the tests that draw: as a fixture, or as three calls for a fixture that has a base
// of its own (each a fatal failure of the test where it fails, so call them inside
// ASSERT_NO_FATAL_FAILURE).
#pragma once

#include "display/d3d_display.h"
#include "platform/window/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

// Builds the maths tables, puts the graphics layer on OpenGL and opens a window of that
// size at (x, y); fails when there is no X display or no window.
void OpenGlWindow(platform::window::Window *&window, const char *title, int x = 40, int y = 30,
    int width = 640, int height = 480);
// Starts the display in the window in the mode; fails, with the log, unless it runs on OpenGL.
void StartGlDisplay(
    D3DDisplay &display, platform::window::Window *window, int mode, const LogCapture &log);
// Shuts the display down, lets go of the graphics layer and closes the window (if any).
void CloseGlWindow(D3DDisplay &display, platform::window::Window *&window);

class GlDisplayTest : public ::testing::Test {
protected:
    // Opens a 640 x 480 window at (40, 30) (OpenGlWindow).
    void SetUp() override;
    // Shuts the display down, lets go of the graphics layer and closes the window.
    void TearDown() override;
    // Starts the display in the mode; fails the test unless it runs on OpenGL.
    void StartDisplay(int mode);
    // SetUp and the display started in the mode at once, for a fixture's own SetUp.
    void SetUpWithDisplay(int mode);
    // Where a picture of this test is saved: a folder of the test's own, so
    // that suites run side by side (two builds, say) never share a file.
    std::string ShotPath(const std::string &name) const { return shots.PathOf(name + ".bmp"); }

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
    TempFolder shots { "gl_shots" };
};
