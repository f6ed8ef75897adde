// Shared set-up of the widget tests: a display on the null graphics backend
// (or OpenGL) viewing the panel plane head-on, an input layer whose edges the
// tests set by hand (tests/support/hand_input.h), the program's resources, and a pointer.
#pragma once

#include "core/app.h"
#include "display/d3d_display.h"
#include "display/pointer.h"
#include "platform/gfx/gfx.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "tests/support/hand_input.h"
#include "tests/support/log_capture.h"
#include "ui/dialog_panel.h"
#include "ui/standard_widgets.h"

#include <cstdlib>
#include <gtest/gtest.h>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
    void SetUp() override
    {
        MathTables::Build();
        platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
        window = platform::window::Create("TetherixTest", "ui test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        platform::gfx::UseNullBackend(platform::gfx::DefaultProfile());
        ASSERT_TRUE(display.Init(window, 0));
        ViewPanelPlane();
        pointer.MakeCurrent(true);
        base.MakeCurrent();
        FrameTime = 1.0f / 60.0f;
    }
    void TearDown() override
    {
        pointer.MakeCurrent(false);
        display.Shutdown();
        platform::window::Destroy(window);
    }
    // The plane z = 0 seen head-on from 300 units, (100, 60) at the centre.
    void ViewPanelPlane()
    {
        Matrix view;
        view.FromTranslation({ -100, -60, 300 });
        display.SetCamera(view);
        display.World.Reset();
    }
    // The screen pixel of a point of the widget's frame.
    Vec2 ScreenOf(const Widget &w, float x, float y)
    {
        Matrix world;
        w.GetWorldTransform(world);
        display.World.PushMultiply(world);
        Vec3 out;
        display.ProjectPoint({ x, y, 0 }, out);
        display.World.Pop();
        return { out.x, out.y };
    }
    Vec2 CentreOf(const Widget &w) { return ScreenOf(w, w.width / 2, w.height / 2); }
    // Moves the pointer (previous := current first, as each frame does).
    void PointAt(const Vec2 &p)
    {
        pointer.StorePrevious();
        pointer.SetPosition(p.x, p.y);
    }

    LogCapture log;
    D3DDisplay display;
    HandInput input;
    Pointer pointer;
    WidgetFactory base;
    platform::window::Window *window = nullptr;
};
