// The input layer on the scripted backend: a DI object started on a stand-in
// window, frames of a chosen length, a listener that records characters,
// and the log captured as text.
#pragma once

#include "core/app.h"
#include "core/maths.h"
#include "input/di_input.h"
#include "platform/input/scripted.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct RecordingListener : KeyListener {
    void OnChar(int code, bool ctrlDown) override
    {
        codes.push_back(code);
        ctrl.push_back(ctrlDown);
    }
    std::vector<int> codes;
    std::vector<bool> ctrl;
};

class ScriptedInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MathTables::Build();
        platform::input::SetBackend(&backend);
        di = std::make_unique<DI>();
    }
    void TearDown() override
    {
        di.reset();
        platform::input::SetBackend(nullptr);
    }

    // Init with keyboard and mouse enabled, as start-up does; the log of
    // Init is kept in startLog.
    bool Start(bool withListener = true)
    {
        ::testing::internal::CaptureStdout();
        bool ok = di->Init(Window());
        if (ok) {
            di->EnableKeyboard(true);
            di->EnableMouse(true);
        }
        startLog = ::testing::internal::GetCapturedStdout();
        if (withListener) {
            di->SetKeyListener(&listener);
        }
        return ok;
    }
    void Frame(float dt = 1.0f / 60.0f)
    {
        FrameTime = dt;
        di->Update();
    }
    // One frame with its log returned.
    std::string LoggedFrame(float dt = 1.0f / 60.0f)
    {
        ::testing::internal::CaptureStdout();
        Frame(dt);
        return ::testing::internal::GetCapturedStdout();
    }
    platform::window::Window *Window()
    {
        return reinterpret_cast<platform::window::Window *>(&windowStandIn);
    }

    platform::input::ScriptedInput backend;
    std::unique_ptr<DI> di;
    RecordingListener listener;
    std::string startLog;
    int windowStandIn = 0;
};
