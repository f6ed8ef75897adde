// GameApp: the start-up sequence, the frame and the shut-down of the game.
#include "game/game_app.h"

#include "content/gdt_size.h"
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "core/maths.h"
#include "core/strings.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "display/particles.h"
#include "input/input.h"
#include "net/sock_network.h"
#include "platform/resources/resources.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "resources/resource.h"
#include "session/app_state.h"
#include "session/cameras.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "sound/sound_system.h"
#include "ui/hud.h"
#include "ui/ingame_dialogs.h"
#include "ui/looks.h"
#include "ui/widget.h"
#include "world/assets/asset_registry.h"
#include "world/brains/brain.h"
#include "world/effects/impact_effects.h"
#include "world/effects/shockwave.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"
#include "world/pods/projectiles.h"
#include "world/pools/player_pool.h"
#include "world/pools/world_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    if (end == v.c_str() || *end != '\0' || n < 0 || n >= 1000000000L) {
        Log::Printf("TETHERIX_QUIT_AFTER \"%s\" is not a frame count: ignored\n", v.c_str());
        return -1;
    }
    return static_cast<int>(n);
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

// The settings file's volumes and brightness for the sound system and the
// display. Until the front end applies them as it loads the settings,
// start-up does, so that the screens TETHERIX_START enters play and show
// them; values a damaged file holds are brought into range (NaN: the default).
void ApplyConfiguredSettings()
{
    const auto read = [](const char *key, float fallback, float lo, float hi) {
        float v = fallback;
        TheConfig->GetFloat(key, v);
        return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
    };
    TheSoundSystem->SetMusicVolume(read("MusicVolume", 0.7f, 0.0f, 1.0f));
    TheSoundSystem->SetEffectsVolume(read("SoundFXVolume", 0.9f, 0.0f, 1.0f));
    TheDisplay->SetBrightness(read("Brightness", 1.0f, 0.5f, 1.5f));
}

} // namespace

StartRequest ParseStartRequest(const char *value)
{
    StartRequest r;
    if (!value || !*value) {
        return r;
    }
    const std::string v = value;
    static const struct {
        const char *name;
        StartRequest::Mode mode;
    } screens[] = { { "demo", StartRequest::Demo }, { "intro", StartRequest::Intro },
        { "credits", StartRequest::Credits }, { "gameover", StartRequest::GameOver },
        { "exit", StartRequest::Exit } };
    for (const auto &s : screens) {
        if (v == s.name) {
            r.mode = s.mode;
            return r;
        }
    }
    const auto number = [&r](const std::string &digits, int lo, int hi) {
        char *end = nullptr;
        long n = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || n < lo || n > hi) {
            r.mode = StartRequest::Invalid;
            return;
        }
        r.level = int(n);
    };
    if (v.rfind("arcade:", 0) == 0) {
        r.mode = StartRequest::Arcade;
        number(v.substr(7), 1, 99);
    } else if (v.rfind("deathmatch:", 0) == 0) {
        r.mode = StartRequest::Deathmatch;
        number(v.substr(11), 1, DeathmatchGame::ArenaCount);
    } else {
        r.mode = StartRequest::Invalid;
    }
    return r;
}

void ParseResultsSwitch(const char *value, ResultTable &table, char *title, int titleSize)
{
    table.Clear();
    std::vector<std::string> fields;
    std::string field;
    for (const char *p = value ? value : ""; *p; p++) {
        if (*p == '|') {
            fields.push_back(field);
            field.clear();
        } else {
            field += *p;
        }
    }
    if (value && *value) {
        fields.push_back(field);
    }
    std::snprintf(title, std::size_t(titleSize), "%s", fields.empty() ? "" : fields[0].c_str());
    for (std::size_t i = 1; i + 1 < fields.size() && table.rowCount < ResultTable::MaxRows;
         i += 2) {
        ResultRow &row = table.rows[table.rowCount++];
        std::snprintf(row.name, sizeof row.name, "%s", fields[i].c_str());
        std::snprintf(row.scoreText, sizeof row.scoreText, "%s", fields[i + 1].c_str());
        row.score = std::strtof(fields[i + 1].c_str(), nullptr);
    }
}

int DetailLevelFor(int speedClass, bool hardwareTnL)
{
    if (speedClass <= 0) {
        return 0;
    }
    if (speedClass == 1) {
        return 1;
    }
    return hardwareTnL ? 2 : 1;
}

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

    if (!data_.Open("Tetherix")) {
        ShowMessage(IDS_GAME_DATA, 0);
        return false;
    }
    data_.KeepOpen();

    // The splash at once, drawn by the window system, and once more through
    // the display when that exists.
    exitPicture_.loading
        = static_cast<SurfaceBitmap *>(data_.Get<Bitmap>(NodeType::Bitmap, "Loading"));
    if (exitPicture_.loading) {
        exitPicture_.loading->ShowInWindow(TheWindow);
    }

    TheConfig->Load();

    // The installation check: the version Setup wrote, and the data file of
    // the size this build expects.
    if (std::strcmp(TheConfig->Version, "1.0") != 0) {
        UndoStartup(Started::Archive);
        ShowMessage(IDS_INSTALL_ERROR, 1);
        return false;
    }
    if (FileSize64("Tetherix.gdt") != ExpectedDataSize) {
        UndoStartup(Started::Archive);
        ShowMessage(IDS_INSTALL_ERROR, 3);
        return false;
    }

    if (!TheInput->Init(TheWindow)) {
        UndoStartup(Started::Archive);
        ShowMessage(IDS_INPUT_ERROR, TheInput->GetErrorStep(), TheInput->GetErrorCode());
        return false;
    }
    // Keyboard and mouse are foreground devices: a window that has no focus
    // yet cannot acquire them, and the activation that gives it the focus
    // acquires them (Activate), so they are enabled here only when it has.
    if (platform::window::IsActive(TheWindow)) {
        EnableKeyboardAndMouse();
    }

    if (!TheSoundSystem->Init(TheWindow)) {
        Log::Printf("Unable to initialize Sound\n");
    }
    TheSoundSystem->SetDistances(25.0f, 2.0f * std::sqrt(210000.0f));

    if (!NetworkInstance->Start(NetworkAppId)) {
        Log::Printf("Unable to initialize Network\n");
    }
    // The configuration's player information: 16 bytes, all zero.
    const std::uint8_t playerInfo[16] = {};
    NetworkInstance->SetPlayerInfo(playerInfo);

    if (!TheDisplay->Init(TheWindow, StartupModeIndex(*TheConfig))) {
        UndoStartup(Started::Devices);
        ShowMessage(IDS_DISPLAY_ERROR, TheDisplay->GetErrorStage(), TheDisplay->GetErrorCode());
        return false;
    }
    if (exitPicture_.loading) {
        TheDisplay->LoadBitmap(*exitPicture_.loading);
        TheDisplay->SetBitmap(exitPicture_.loading);
        TheDisplay->BlitBitmapToScreen();
        TheDisplay->Refresh();
        TheDisplay->SetBitmap(nullptr);
    }
    if (TheDisplay->IsFullscreen()) {
        platform::window::ClipCursor(TheWindow, true);
        platform::window::ShowCursor(false);
    }
    TheDisplay->CaptionText = "Tetherix Demo tetherix.example";

    const int detail = DetailLevelFor(SysInfo::SpeedClass(), TheDisplay->IsTnL());
    EffectDetailLevel = detail;
    TheConfig->SetMeasured(
        static_cast<std::int16_t>(detail), static_cast<std::int16_t>(SysInfo::Language));

    // Only a missing string table fails the load; other gaps are logged.
    TheAssets->InstallHud(std::make_unique<Hud>());
    if (!TheAssets->Load(data_)) {
        UndoStartup(Started::Display);
        ShowMessage(IDS_GAME_DATA, 1);
        return false;
    }
    TheDisplay->CaptionFont = TheAssets->fonts[FontSetLatin][FontHUDMedium];
    LoadCockpitMessages();
    LoadPodKindNames();
    GamePlay::LoadMessageStrings();
    TheCameras.Init();
    InitCaptureSurfaces();
    VduSkin::Load(data_);
    CockpitSkin::Load(data_);
    VduFactory.MakeCurrent();
    CreateInGameDialogs();

    // The front end needs the cockpit model; without it the game cannot run.
    frontEnd_ = std::make_unique<FrontEnd>(deathmatchSettings_);
    if (!frontEnd_->Load(data_)) {
        frontEnd_.reset();
        UndoStartup(Started::Display);
        ShowMessage(IDS_GAME_DATA, 2);
        return false;
    }
    screens_.Set(ScreenId::FrontEnd, frontEnd_.get());

    launch_.Load(data_);
    screens_.Set(ScreenId::LaunchSequence, &launch_);
    // The cinematic builds its own widgets; the screens that follow use the VDU's.
    VduFactory.MakeCurrent();
    gameOver_.Load(data_);
    GameOver::LoadStrings();
    screens_.Set(ScreenId::GameOver, &gameOver_);

    TheWorldPool.Create(data_);
    BrainPool::Create();
    ThePlayerPool.Create(data_);
    ThePhysicsWorld->SetGrid(
        Vec3 { -1110.0f, 0.0f, -1110.0f }, Vec3 { 2220.0f, 0.0f, 2220.0f }, 75.0f);
    ThePhysicsWorld->airDensity = 0.001f;
    ThePhysicsWorld->gravity = 0.0f;
    LiveEffects.particleGravity = 0.0f;
    // A fixed step asks for a run that repeats: the random walk starts at 0.
    const bool fixedStep
        = platform::system::FixedStepFromSetting(platform::system::Env("TETHERIX_FIXED_DT")) > 0;
    Random::Seed(fixedStep ? 0 : -1);
    UiPulse::Reset();
    LightPhase::Init();
    Shockwave::BuildNukeRing(&data_);
    TheHighScores->Load();

    arcade_.Load(data_);
    screens_.Set(ScreenId::ArcadeGame, &arcade_);
    deathmatch_.Load(data_);
    screens_.Set(ScreenId::DeathmatchGame, &deathmatch_);
    demo_.Load(data_);
    screens_.Set(ScreenId::DemoGame, &demo_);
    credits_.Load(data_);
    screens_.Set(ScreenId::Credits, &credits_);
    screens_.Set(ScreenId::ExitPicture, &exitPicture_);
    data_.CloseKept();
    screens_.Set(ScreenId::IntroMovie, &intro_);

    // Without a test switch the front end comes first; it applies the
    // settings as it enters. A test switch enters its screen directly, with
    // the settings file's volumes and brightness applied here instead.
    bool invalid = false;
    AppState *start = TestStartScreen(invalid);
    if (start) {
        ApplyConfiguredSettings();
    }
    // A window that gained the focus during start-up, before there was a
    // screen to activate, takes its devices here; already acquired is no fault.
    const bool active = platform::window::IsActive(TheWindow);
    if (active) {
        EnableKeyboardAndMouse();
    }
    TheInput->Update();
    screens_.Start(start ? start : frontEnd_.get(), active);
    if (invalid) {
        QuitApp();
    }
    framesLeft_ = QuitAfterFrames();
    return true;
}

AppState *GameApp::TestStartScreen(bool &invalid)
{
    invalid = false;
    const std::string value = platform::system::Env("TETHERIX_START");
    const StartRequest r = ParseStartRequest(value.c_str());
    switch (r.mode) {
    case StartRequest::Demo:
        return &demo_;
    case StartRequest::Deathmatch:
        deathmatchSettings_.level = r.level;
        return &deathmatch_;
    case StartRequest::Arcade: {
        arcade_.startLevel = r.level;
        bool launch = false;
        if (TheConfig->GetBool("EnableLaunch", launch) && launch) {
            return &launch_;
        }
        return &arcade_;
    }
    case StartRequest::Intro:
        return &intro_;
    case StartRequest::Credits:
        return &credits_;
    case StartRequest::GameOver: {
        const std::string results = platform::system::Env("TETHERIX_RESULTS");
        ParseResultsSwitch(results.c_str(), Results, Results.title, ResultTitleSize);
        return &gameOver_;
    }
    case StartRequest::Exit:
        ExitNextState = NextState::Stay;
        return &exitPicture_;
    case StartRequest::Invalid:
        Log::Printf("TETHERIX_START \"%s\" names no mode (demo, arcade:N, deathmatch:N, intro, "
                    "credits, gameover, exit): the game ends\n",
            value.c_str());
        invalid = true;
        return nullptr;
    default:
        return nullptr;
    }
}

void GameApp::EnableKeyboardAndMouse()
{
    if (TheInput->HasKeyboard()) {
        TheInput->EnableKeyboard(true);
    }
    if (TheInput->HasMouse()) {
        TheInput->EnableMouse(true);
    }
}

void GameApp::UndoStartup(Started reached)
{
    if (reached >= Started::Display) {
        if (exitPicture_.loading) {
            TheDisplay->UnloadBitmap(*exitPicture_.loading);
            exitPicture_.loading = nullptr;
        }
        TheAssets->Free();
        data_.Reset();
    } else {
        data_.CloseKept();
    }
    if (reached >= Started::Devices) {
        NetworkInstance->Stop();
        TheSoundSystem->Shutdown();
        TheInput->Shutdown();
    }
    if (reached >= Started::Display) {
        TheDisplay->Shutdown();
    }
}

void GameApp::Update()
{
    screens_.Update();
    if (framesLeft_ > 0 && --framesLeft_ == 0) {
        QuitApp();
    }
}

void GameApp::Render()
{
    if (AppState *screen = screens_.Current()) {
        screen->Render();
    }
    screens_.AfterRender(platform::window::IsActive(TheWindow));
}

void GameApp::Shutdown()
{
    if (TheDisplay->IsFullscreen()) {
        platform::window::ShowCursor(true);
        platform::window::ClipCursor(TheWindow, false);
    }
    NetworkInstance->CloseSession();
    TheSoundSystem->PauseAll(true);
    TheSoundSystem->StopMusic();
    screens_.Stop();
    // The screens are members and live on; of them only the front end is
    // deleted here, in its place in the order (after the intro movie and the
    // game over, which hold nothing of the device).
    screens_.Set(ScreenId::FrontEnd, nullptr);
    frontEnd_.reset();
    // Every match object before the registry whose models they draw; the
    // crafts before the world pool, since they let go of the pods docked to
    // them as they go.
    BrainPool::Destroy();
    ThePlayerPool.Destroy();
    TheWorldPool.Destroy();
    if (exitPicture_.loading) {
        TheDisplay->UnloadBitmap(*exitPicture_.loading);
        exitPicture_.loading = nullptr;
    }
    ReleaseCaptureSurfaces();
    TheDisplay->SetRestoreListener(nullptr);
    TheDisplay->CaptionFont = nullptr;
    Shockwave::FreeNukeRing();
    CockpitSkin::Free();
    VduSkin::Free();
    TheAssets->Free();
    data_.Reset();
    DeleteInGameDialogs();
    NetworkInstance->Stop();
    TheDisplay->Shutdown();
    TheSoundSystem->Shutdown();
    TheInput->Shutdown();
}

void GameApp::Activate(bool active)
{
    // Only changes pass, so the cursor and devices stay balanced.
    if (!screens_.Activate(active)) {
        return;
    }
    TheSoundSystem->PauseAll(!active);

    const int stick = ProfileControllerType();
    TheInput->EnableKeyboard(active);
    TheInput->EnableMouse(active);
    TheInput->EnableJoystick(stick, active);
    TheInput->Reset();

    if (TheDisplay->IsFullscreen()) {
        if (!active) {
            TheDisplay->ReleaseVideoTextures();
        }
        platform::window::ClipCursor(TheWindow, active);
        platform::window::ShowCursor(!active);
    }
}

void GameApp::PaintBackground()
{
    // Before the display exists, and when it cannot refresh, there is
    // nothing to paint with: the window's own background stays black.
    TheDisplay->Refresh();
}
