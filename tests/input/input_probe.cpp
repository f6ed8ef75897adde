// Runs the input layer on the program's real window and prints what
// arrives, one line each: "layout N" and "ready" after start-up, then
// "down CODE" / "up CODE" for key edges by internal code, "char CODE" for
// typed characters, "button B down|up", "wheel forward|backward" and
// "move DX DY" for the mouse. Escape (or 30 seconds) ends it. The xdotool
// test drives it.
#include "core/app.h"
#include "core/log.h"
#include "core/maths.h"
#include "input/di_input.h"
#include "input/keycodes.h"

namespace {

struct PrintingListener : KeyListener {
    void OnChar(int code, bool ctrlDown) override
    {
        Log::Printf("char %d%s\n", code, ctrlDown ? " ctrl" : "");
    }
};

class ProbeApp : public App {
public:
    bool Init() override
    {
        if (!TheInput->Init(TheWindow)) {
            Log::Printf(
                "input failed %d/%08X\n", TheInput->GetErrorStep(), TheInput->GetErrorCode());
            return false;
        }
        TheInput->EnableKeyboard(true);
        TheInput->EnableMouse(true);
        TheInput->SetKeyListener(&listener_);
        Log::Printf("layout %d\n",
            KeyboardLayoutForLanguage(
                static_cast<DI &>(*TheInput).directInput->KeyboardLanguage()));
        Log::Printf("ready\n");
        return true;
    }

    void Update() override
    {
        Input &in = *TheInput;
        in.Update();
        for (int code = 0; code < 256; code++) {
            if (in.keyEdge[code] & 1) {
                Log::Printf("down %d\n", code);
            }
            if (in.keyEdge[code] & 2) {
                Log::Printf("up %d\n", code);
            }
        }
        for (int b = 0; b < 8; b++) {
            if (in.mouseEdge[b] & 1) {
                Log::Printf("button %d down\n", b);
            }
            if (in.mouseEdge[b] & 2) {
                Log::Printf("button %d up\n", b);
            }
        }
        if (in.MouseWheel(0)) {
            Log::Printf("wheel forward\n");
        }
        if (in.MouseWheel(1)) {
            Log::Printf("wheel backward\n");
        }
        if (in.mouseDX != 0.0f || in.mouseDY != 0.0f) {
            Log::Printf("move %d %d\n", static_cast<int>(in.mouseDX), static_cast<int>(in.mouseDY));
        }
        if (in.KeyPressed(KeyCode::Escape) || ElapsedTime > 30.0f) {
            QuitApp();
        }
        SleepMs(5);
    }

    void Shutdown() override { TheInput->Shutdown(); }

    void Activate(bool active) override
    {
        TheInput->EnableKeyboard(active);
        TheInput->EnableMouse(active);
        TheInput->Reset();
    }

private:
    PrintingListener listener_;
};

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    CreateInputObject();
    int result = 0;
    {
        ProbeApp app;
        result = WinMain(argc, argv);
    }
    DestroyInputObject();
    return result;
}
