// A display drawing through OpenGL on the X display (Xvfb with Mesa in the
// test runs), for tests that compare what it drew with golden images
// (golden_image.h).
#pragma once

#include "display_fixture.h"
#include "tests/display/records_fixture.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/golden_image.h"

#include <cstdlib>
#include <string>

class GoldenDisplay : public RecordFiles {
protected:
    // Vertex buffers in video memory, so that a loss takes their contents too.
    explicit GoldenDisplay(bool videoVertexBuffers = false)
        : videoVertexBuffers_(videoVertexBuffers)
    {
    }
    void SetUp() override
    {
        RecordFiles::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenGlWindow(window, "draw test"));
        if (videoVertexBuffers_) {
            ASSERT_TRUE(platform::gfx::Attach(window));
            platform::gfx::CurrentProfile().device.devCaps &= ~platform::gfx::DevSysmemVertices;
        }
        StartGlDisplay(display, window, 0, log);
    }
    void TearDown() override
    {
        display.SetRestoreListener(nullptr);
        CloseGlWindow(display, window);
        RecordFiles::TearDown();
    }

    // The back buffer as a Windows bitmap file in the test's folder.
    std::string SaveBack(const char *name)
    {
        std::string p = PathOf(name);
        SaveBackBuffer(display, p);
        return p;
    }
    long Differences(const std::string &image, const std::string &golden)
    {
        return ImageDifferences(image, golden, PathOf("ae.txt"));
    }
    void MatchGolden(const std::string &image, const char *name)
    {
        MatchGoldenImage(image, std::string(TETHERIX_SOURCE_DIR) + "/tests/display/golden/" + name,
            PathOf("ae.txt"));
    }

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;

private:
    bool videoVertexBuffers_;
};
