// GameApp: the start-up sequence, the frame and the shut-down of the game.
#include "game/game_app.h"

#include "core/log.h"
#include "core/maths.h"
#include "platform/resources/resources.h"
#include "platform/system/system.h"
#include "resources/resource.h"

#include <cstdlib>
#include <vector>

GameApp *TheGameApp = nullptr;

namespace {

// TETHERIX_QUIT_AFTER: a frame count after which the program quits by itself.
int QuitAfterFrames()
{
    std::string v = platform::system::Env("TETHERIX_QUIT_AFTER");
    if (v.empty()) {
        return -1;
    }
    char *end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    return (end != v.c_str() && n >= 0 && n < 1000000000L) ? static_cast<int>(n) : -1;
}

void InstallIcons()
{
    const auto &module = platform::resources::Program();
    std::vector<std::uint32_t> small, big;
    int sw = 0, sh = 0, bw = 0, bh = 0;
    bool haveSmall = platform::resources::LoadIcon(module, IDI_TETHERIX, 16, small, sw, sh);
    bool haveBig = platform::resources::LoadIcon(module, IDI_TETHERIX, 32, big, bw, bh);
    SetWindowIcons(haveSmall ? small.data() : nullptr, sw, haveBig ? big.data() : nullptr, bw);
}

} // namespace

GameApp::GameApp()
{
    TheGameApp = this;
    Log::Open("TetherixLog.txt");
}

GameApp::~GameApp()
{
    Log::Close();
    if (TheGameApp == this) {
        TheGameApp = nullptr;
    }
}

bool GameApp::Init()
{
    SetWindowTitle("Tetherix Demo");
    InstallIcons();

    if (SysInfo::DirectXVersion < 7) {
        ShowMessage(IDS_NEED_DIRECTX);
        return false;
    }

    Random::Seed(-1);

    framesLeft_ = QuitAfterFrames();
    return true;
}

void GameApp::Update()
{
    if (framesLeft_ > 0 && --framesLeft_ == 0) {
        QuitApp();
    }
}

void GameApp::Render()
{
}

void GameApp::Shutdown()
{
}

void GameApp::Activate(bool active)
{
    (void)active;
}

void GameApp::PaintBackground()
{
}
