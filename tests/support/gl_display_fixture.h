// A window on the X display (Xvfb with Mesa in the test runs) with the display on OpenGL in
// it, for the tests that draw; the log is captured for the test's life.
#pragma once

#include "display/d3d_display.h"
#include "platform/window/window.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

class GlDisplayTest : public ::testing::Test {
protected:
    // Builds the maths tables and opens a 640 x 480 window at (40, 30); fails the test when
    // there is no X display.
    void SetUp() override;
    // Shuts the display down, lets go of the graphics layer and closes the window.
    void TearDown() override;
    // Starts the display in the mode; fails the test unless it runs on OpenGL.
    void StartDisplay(int mode);

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
};
