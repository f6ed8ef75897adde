// The window and the OpenGL display of the drawing tests.
#include "tests/support/gl_display_fixture.h"

#include "core/maths.h"
#include "platform/gfx/gfx.h"

#include <cstdlib>

namespace gfx = platform::gfx;

void GlDisplayTest::SetUp()
{
    MathTables::Build();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display (xvfb-run)";
    gfx::UseOpenGL();
    window = platform::window::Create("TetherixTest", "display test", 40, 30, 640, 480);
    ASSERT_NE(window, nullptr);
}

void GlDisplayTest::TearDown()
{
    display.Shutdown();
    gfx::Detach();
    platform::window::Destroy(window);
}

void GlDisplayTest::StartDisplay(int mode)
{
    ASSERT_TRUE(display.Init(window, mode)) << log.Text();
    ASSERT_EQ(gfx::ActiveBackend(), gfx::BackendKind::OpenGL);
}
