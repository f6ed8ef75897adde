// The window and the OpenGL display of the drawing tests.
#include "tests/support/gl_display_fixture.h"

#include "core/maths.h"
#include "platform/gfx/gfx.h"

#include <cstdlib>

namespace gfx = platform::gfx;

// A fatal assertion returns from this function only, so the caller has to check for failure before
// using window, which stays unset when DISPLAY is missing.
void OpenGlWindow(
    platform::window::Window *&window, const char *title, int x, int y, int width, int height)
{
    MathTables::Build();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display (xvfb-run)";
    gfx::UseOpenGL();
    window = platform::window::Create("TetherixTest", title, x, y, width, height);
    ASSERT_NE(window, nullptr);
}

void StartGlDisplay(
    D3DDisplay &display, platform::window::Window *window, int mode, const LogCapture &log)
{
    ASSERT_TRUE(display.Init(window, mode)) << log.Text();
    ASSERT_EQ(gfx::ActiveBackend(), gfx::BackendKind::OpenGL);
}

// Teardown runs from the display down to the window it draws in, and the caller's pointer is
// cleared so that it does not dangle.
void CloseGlWindow(D3DDisplay &display, platform::window::Window *&window)
{
    display.Shutdown();
    gfx::Detach();
    platform::window::Destroy(window);
    window = nullptr;
}

void GlDisplayTest::SetUp()
{
    OpenGlWindow(window, "display test");
}

void GlDisplayTest::TearDown()
{
    CloseGlWindow(display, window);
}

void GlDisplayTest::StartDisplay(int mode)
{
    StartGlDisplay(display, window, mode, log);
}

void GlDisplayTest::SetUpWithDisplay(int mode)
{
    // The qualified name bypasses virtual dispatch: a derived SetUp that calls this function would
    // otherwise be called again without end.
    ASSERT_NO_FATAL_FAILURE(GlDisplayTest::SetUp());
    StartDisplay(mode);
}
