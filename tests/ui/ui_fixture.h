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

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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

// A display that records the picture reloads, texts and line lists asked of
// it, then does them.
class DrawRecorder : public D3DDisplay {
public:
    struct Text {
        std::string text;
        float x, y, scale;
        ::Color color;
    };
    void UpdateTexture0(Material &material) override
    {
        reloads++;
        D3DDisplay::UpdateTexture0(material);
    }
    void DrawText(const char *text, float x, float y) override
    {
        texts.push_back({ text ? text : "", x, y, TextScale, Color });
        D3DDisplay::DrawText(text, x, y);
    }
    void DrawLines(const Vec3 *points, int segments) override
    {
        lines.emplace_back(points, points + 2 * std::max(segments, 0));
        D3DDisplay::DrawLines(points, segments);
    }
    // What each draw of a display list saw: the world matrix and whether
    // texture clamping was on.
    struct ListDraw {
        Matrix world;
        bool clamped;
    };
    void SetClamp(bool stage0, bool stage1) override
    {
        clamp = stage0;
        D3DDisplay::SetClamp(stage0, stage1);
    }
    bool DrawDisplayList(Group &group) override
    {
        draws.push_back({ World.TopMatrix(), clamp });
        groups.push_back(&group);
        return D3DDisplay::DrawDisplayList(group);
    }
    int reloads = 0;
    bool clamp = false;
    std::vector<Text> texts;
    std::vector<std::vector<Vec3>> lines;
    std::vector<ListDraw> draws;
    std::vector<const Group *> groups; // the group of each draw
};

// UiTest with the recording display in place of the plain one.
class RecordingUiTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The recording display is the newer, so TheDisplay already names it.
        display.Shutdown();
        ASSERT_EQ(TheDisplay, &recording);
        ASSERT_TRUE(recording.Init(window, 0));
        Matrix view;
        view.FromTranslation({ -100, -60, 300 });
        recording.SetCamera(view);
    }
    void TearDown() override
    {
        recording.Shutdown();
        UiTest::TearDown();
    }

    DrawRecorder recording;
};
