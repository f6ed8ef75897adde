// The display's device on the null graphics backend: the creation stages and
// their log lines, driver, mode, depth and device choice, presentation in a
// window and in full screen, surface loss and restore, mode changes, the
// transforms and the gamma ramps.
#include "display/material.h"
#include "display/mesh.h"
#include "display_fixture.h"

#include <cmath>
#include <cstdlib>

namespace gfx = platform::gfx;

namespace {

// Builds an expected log line from a format with one %08X. With "DD:GetCaps failed %08X\n" and
// 0x8A470104 it gives "DD:GetCaps failed 8A470104\n". The result is cut at 159 characters.
std::string Line(const char *format, std::uint32_t code)
{
    char b[160];
    std::snprintf(b, sizeof b, format, code);
    return b;
}

// Leaves Init to the tests, because creation itself is under test. The usual order is: choose a
// profile with Use, arm the faults, call Init, then clear the recorded calls if the test counts
// what follows.
class NullDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // No window system needed: SDL's headless driver gives a window without GL.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }

    void SetUp() override
    {
        MathTables::Build();
        window = platform::window::Create("TetherixTest", "display test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        // A default that a test may replace by calling Use again before Init.
        Use(gfx::DefaultProfile());
    }

    void TearDown() override
    {
        // Also reached when Init failed or was never called, so Shutdown has to cope with a
        // display that holds nothing.
        display.Shutdown();
        platform::window::Destroy(window);
    }

    // Installs a fresh backend and forgets faults and recorded calls. Faults must therefore be
    // armed after this call, not before it.
    void Use(const gfx::Profile &profile)
    {
        gfx::UseNullBackend(profile);
        gfx::Faults().Reset();
        gfx::ClearCalls();
    }

    static gfx::Profile WithVideoFree(std::uint32_t bytes)
    {
        gfx::Profile p = gfx::DefaultProfile();
        // Total and free are set alike, so no part of the memory counts as taken before creation
        // starts.
        p.videoTotal = p.videoFree = bytes;
        return p;
    }

    bool Frame()
    {
        bool begun = display.BeginScene(true);
        // EndScene is skipped when BeginScene failed, so a frame that never began is not
        // presented.
        bool ended = begun && display.EndScene();
        return begun && ended;
    }

    LogCapture log;
    D3DDisplay display;
    // Counts nothing until a test hands it to SetRestoreListener.
    CountingListener listener;
    platform::window::Window *window = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Creation

TEST_F(NullDisplay, FullScreenStartWritesTheReport)
{
    // Mode 2 is 640x480 in full screen. The expected total is 33,554,432 free bytes plus 1024 *
    // 768 * 4 = 3,145,728 for the desktop, which makes 36,700,160.
    ASSERT_TRUE(display.Init(window, 2));
    // The default profile: 32 MiB free, plus the 1024x768x32 desktop in the
    // total because the driver can render into a window.
    EXPECT_TRUE(log.InOrder({
        "\n==================== DISPLAY\n",
        "EnumDDraw: \"display\" (Primary Display Driver)\n",
        "  use this device!\n",
        "DDrawCreate (primary display)\n",
        "gfx (Graphics layer) 0.0.0.0\n",
        "DDrawCaps\n",
        "\t3D h/w: \tY\n",
        "\tBlit:   \tY\n",
        "\tColorkey:\tN\n",
        "\tVBlank: \tN\n",
        "\tNoVSync: \tN\n",
        "\tTexManage:\tN\n",
        "\tCanWindow:\tY\n",
        "\tCertified:\tN\n",
        "\tAGP Surface:\tN\n",
        "\tBlit Alpha:\tN\n",
        "\tGamma Control:\tY\n",
        "Video Memory: \t36700160 (33554432)\n",
        "EnumDisplayMode 512x384x16\n",
        "EnumDisplayMode 1920x1080x32\n",
        "Plenty video memory - prefer 32-bit display.\n",
        "Display mode 640x480x32\n",
        "Flipper surface\n",
        "Surface\n",
        "\tMemory:\tVideo\n",
        "\tSize:  \t640x480x32\n",
        "\tRGBA:  \t00ff0000/0000ff00/000000ff/00000000\n",
        "Texture Memory: \t16777216 (16777216)\n",
        "D3DCreate TnLHal\n",
        "EnumZBuffer: 16-bit\n",
        "EnumZBuffer: 24-bit\n",
        "EnumZBuffer: 32-bit\n",
        "ZBuffer 16-bit\n",
        "D3DCaps\n",
        "\th/w Prim:\tY\n",
        "\th/w TnL:\tY\n",
        "\tMax. Tex Stages:\t2/8\n",
        "\tSeparate Tex Mem:\tN\n",
        "\tMin. Tex Size:\t1x1\n",
        "\tMax. Tex Size:\t2048x2048\n",
        "\tMax. Num. Lights:\t8\n",
        "\tGuard band:\t(-2048.0,-2048.0)->(2048.0,2048.0)\n",
        "\tMaxW:\t10000000000.000\n",
        "EnumTextureFormat 555\n",
        "EnumTextureFormat 565\n",
        "EnumTextureFormat 5551\n",
        "EnumTextureFormat 4444\n",
        "EnumTextureFormat 888\n",
        "EnumTextureFormat 8888\n",
    }));
    EXPECT_TRUE(display.IsFullscreen());
    EXPECT_TRUE(display.Flipping);
    EXPECT_TRUE(display.IsHardware());
    EXPECT_TRUE(display.IsTnL());
    EXPECT_EQ(display.Depth, 32);
    // The pitch is in bytes: 640 pixels of 4 bytes, 2560 a row.
    EXPECT_EQ(display.Pitch, 640 * 4);
    EXPECT_EQ(display.GetModeIndex(), 2);
    EXPECT_EQ(display.TextureMemoryFree, 16 << 20);
    EXPECT_STREQ(display.DeviceName, "display");
    // Mode 0 is the window, so the full-screen modes start at 1.
    for (int m = 1; m <= 9; m++) {
        EXPECT_EQ(display.ModeAvailable[m], 1) << "mode " << m;
    }
    // Six formats were logged above and six codes are marked here, while code 1 must stay
    // unmarked.
    for (int code : { 5, 6, 7, 8, 9, 10 }) {
        EXPECT_EQ(display.TextureFormatAvailable[code], 1) << "format " << code;
    }
    EXPECT_EQ(display.TextureFormatAvailable[1], 0);
    // The window became a borderless full-screen window of the mode size.
    EXPECT_EQ(gfx::CountCalls("SetWindowStyle fullscreen 640x480"), 1);
    // A single call, because the preferred 32-bit depth is accepted at the first try.
    EXPECT_EQ(gfx::CountCalls("SetDisplayMode 640x480x32"), 1);
    ASSERT_NE(display.DynamicVertexBuffer(), nullptr);
    gfx::VertexBufferDesc vb;
    display.DynamicVertexBuffer()->GetDesc(vb);
    EXPECT_EQ(vb.vertexCount, 1024);
    // XYZRHW positions are already in screen space, so the device does not transform these
    // vertices.
    EXPECT_EQ(vb.fvf, gfx::FvfXyzRhw | gfx::FvfDiffuse);
    EXPECT_TRUE(vb.caps & gfx::VbSystemMemory);
}

// One way for creation to fail: which backend call is made to fail, and the stage number and log
// line that Init must leave behind.
struct StageCase {
    // Becomes part of the test's name, for which GoogleTest takes only letters, digits and
    // underscores and wants no duplicates.
    const char *name;
    int mode;
    const char *call;
    // The call fails from its nth use, counted from 1 when the fault is armed, for count uses in a
    // row.
    int nth, count;
    int stage;
    // A format for Line, which puts in the failure code.
    const char *line;
};

// Each stage fails at the call that owns it. The driver enumeration makes a
// temporary driver object and reads its caps first, so the real ones are the
// second uses.
const StageCase kStages[] = {
    { "Enumerate", 2, "EnumerateDrivers", 1, 1, 1, "DirectDrawEnumerateEx failed %08X\n" },
    { "CreateDefault", 2, "CreateGraphics", 2, 1, 2, "DirectDrawCreateEx(default) failed %08X\n" },
    { "Cooperative", 2, "SetCooperativeLevel", 1, 1, 3, "DD:SetCooperativeLevel failed %08X\n" },
    { "DrawCaps", 2, "GetCaps", 2, 1, 4, "DD:GetCaps failed %08X\n" },
    { "VideoMemory", 2, "GetAvailableVidMem", 1, 1, 5, "DD:GetAvailableVidMem failed %08X\n" },
    { "TextureMemory", 2, "GetAvailableVidMem", 2, 1, 5, "DD:GetAvailableVidMem failed %08X\n" },
    { "DisplayModes", 2, "EnumDisplayModes", 1, 1, 6, "DD:EnumDisplayModes failed %08X\n" },
    { "BothDepths", 2, "SetDisplayMode", 1, 2, 8, "DD:SetDisplayMode failed %08X\n" },
    { "Clipper", 0, "CreateClipper", 1, 1, 9, "DD:CreateClipper failed %08X\n" },
    { "ClipperWindow", 0, "Clipper.SetWindow", 1, 1, 9, "DD:Clipper::SetHWnd failed %08X\n" },
    { "BackBufferOfFlipper", 2, "GetAttachedSurface", 1, 1, 10,
        "DD:GetAttachedSurface failed %08X\n" },
    { "WindowPrimary", 0, "CreateSurface", 1, 1, 11, "DD:CreateSurface failed %08X\n" },
    { "WindowBackBuffer", 0, "CreateSurface", 2, 1, 11, "DD:CreateSurface failed %08X\n" },
    { "PrimaryAfterFlipper", 2, "CreateSurface", 1, 2, 11, "DD:CreateSurface failed %08X\n" },
    { "SurfaceDesc", 2, "GetSurfaceDesc", 1, 1, 12, "DD:GetSurfaceDesc failed %08X\n" },
    { "Direct3D", 2, "QueryGraphics3D", 1, 1, 13, "DD:QueryInterface(D3D) failed %08X\n" },
    { "ZFormats", 2, "EnumZBufferFormats", 1, 1, 15, "D3D:EnumZBufferFormats failed %08X\n" },
    { "ZSurface", 2, "CreateSurface", 2, 1, 16, "D3D:CreateSurface(Z) failed %08X\n" },
    { "ZAttach", 2, "AddAttachedSurface", 1, 1, 17, "D3D:AddAttachedSurface(Z) failed %08X\n" },
    { "RenderTarget", 2, "SetRenderTarget", 1, 1, 18, "D3D:SetRenderTarget failed %08X\n" },
    { "DeviceCaps", 2, "Device.GetCaps", 1, 1, 19, "D3D:GetCaps failed %08X\n" },
    { "TextureFormats", 2, "EnumTextureFormats", 1, 1, 20, "D3D:EnumTextureFormats failed %08X\n" },
    { "Viewport", 2, "SetViewport", 1, 1, 21, "D3D:SetViewport failed %08X\n" },
    { "Projection", 2, "SetTransform", 1, 1, 22, "D3D:SetTransform failed %08X\n" },
    { "VertexBuffer", 2, "CreateVertexBuffer", 1, 1, 23, "D3D:CreateVertexBuffer failed %08X\n" },
};

// Joins the fixture to the table, so every row runs on its own new display and backend.
class CreationStage : public NullDisplay, public ::testing::WithParamInterface<StageCase> { };

TEST_P(CreationStage, FailsWithItsStageCodeAndLine)
{
    const StageCase &c = GetParam();
    // Gives each stage a code of its own, for example 0x8A47010D for stage 13, so the check below
    // also shows that the error kept is the one from this call.
    const gfx::Result code = 0x8A470100u + static_cast<std::uint32_t>(c.stage);
    // Some rows need a count of 2 because one failure is survived: a refused depth leads to the
    // other depth, and a missing flip chain leads to a plain primary surface. Failing twice also
    // stops the substitute.
    gfx::Faults().FailCall(c.call, c.nth, code, c.count);
    EXPECT_FALSE(display.Init(window, c.mode));
    EXPECT_EQ(display.GetErrorStage(), c.stage);
    EXPECT_EQ(static_cast<std::uint32_t>(display.GetErrorCode()), code);
    EXPECT_TRUE(log.Has(Line(c.line, code))) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Stages, CreationStage, ::testing::ValuesIn(kStages),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NullDisplay, MissingFlipChainFallsBackToBlitSurfaces)
{
    // Fails once, on the flip chain. The plain primary and back buffer that follow are made
    // normally, so Init still succeeds.
    gfx::Faults().FailCall("CreateSurface", 1, 0x8A4700F1u);
    ASSERT_TRUE(display.Init(window, 2));
    EXPECT_TRUE(log.InOrder(
        { "Unable to get flipper surface (8A4700F1)\n", "Blit surface\n", "Surface\n" }));
    EXPECT_FALSE(display.Flipping);
    ASSERT_TRUE(Frame());
    // Without a flip chain the full-screen frame is blitted.
    EXPECT_EQ(gfx::CountCalls("Flip"), 0);
    EXPECT_EQ(gfx::CountCalls("Blt primary<-offscreen wait"), 1);
}

TEST_F(NullDisplay, MissingGammaControlIsNoFailure)
{
    gfx::Profile p = gfx::DefaultProfile();
    // Without the control Init writes a line and goes on. A later fade must then reach no ramp at
    // all.
    p.gammaControl = false;
    Use(p);
    ASSERT_TRUE(display.Init(window, 2));
    EXPECT_TRUE(log.Has(Line("GetGammaControl Error %08X\n", gfx::ErrUnsupported)));
    display.SetFade(0.5f);
    EXPECT_EQ(gfx::CountCalls("SetGammaRamp"), 0);
}

TEST_F(NullDisplay, NoHardwareMemoryCountsAsNone)
{
    gfx::Profile p = gfx::DefaultProfile();
    p.noHardware = true;
    Use(p);
    ASSERT_TRUE(display.Init(window, 0));
    // Only the desktop's 1024x768x4 bytes remain in the total.
    EXPECT_TRUE(log.Has("Video Memory: \t3145728 (0)\n"));
    EXPECT_TRUE(log.Has("Texture Memory: \t0 (0)\n"));
    // With no free memory modes 1 and 2 are still offered, while mode 3, which needs 2,880,000
    // bytes, is not.
    EXPECT_EQ(display.ModeAvailable[1], 1);
    EXPECT_EQ(display.ModeAvailable[2], 1);
    EXPECT_EQ(display.ModeAvailable[3], 0);
    EXPECT_EQ(display.ModeAvailable[9], 0);
}

// ---------------------------------------------------------------------------------------------
// Drivers

TEST_F(NullDisplay, DriverChoiceSkipsUnfitDrivers)
{
    gfx::Profile p = gfx::DefaultProfile();
    p.drivers.clear();
    gfx::DriverInfo flat;
    // A driver with a GUID is created as "h/w" under its own name, where the default profile's
    // driver leads to the "primary display" line. The three GUIDs differ in their first byte.
    flat.hasGuid = true;
    flat.guid.bytes[0] = 1;
    flat.name = "flat";
    flat.description = "2-D only";
    flat.caps = p.primaryCaps;
    flat.caps.surfaceCaps &= ~gfx::Surface3DDevice;
    gfx::DriverInfo noWindow = flat;
    noWindow.guid.bytes[0] = 2;
    noWindow.name = "nowindow";
    noWindow.description = "full screen only";
    // Starting again from the primary caps brings back the 3-D bit that the copy of the flat
    // driver lacks. This driver is thus unfit for one reason, drawing into a window.
    noWindow.caps = p.primaryCaps;
    noWindow.caps.caps2 &= ~gfx::Caps2CanRenderWindowed;
    gfx::DriverInfo good = flat;
    good.guid.bytes[0] = 3;
    good.name = "accelerator";
    good.description = "3-D card";
    good.caps = p.primaryCaps;
    p.drivers = { flat, noWindow, good };
    Use(p);
    // Started in the window, since the second driver's shortcoming concerns just that.
    ASSERT_TRUE(display.Init(window, 0));
    EXPECT_TRUE(log.InOrder({ "EnumDDraw: \"flat\" (2-D only)\n", "  device not 3D\n",
        "EnumDDraw: \"nowindow\" (full screen only)\n", "  cannot render in window\n",
        "EnumDDraw: \"accelerator\" (3-D card)\n", "  use this device!\n",
        "DDrawCreate (h/w) \"accelerator\"\n" }));
    EXPECT_STREQ(display.DeviceName, "accelerator");
}

TEST_F(NullDisplay, WithoutAFitDriverThePrimaryDisplayIsUsed)
{
    gfx::Profile p = gfx::DefaultProfile();
    p.drivers[0].hasGuid = true;
    p.drivers[0].guid.bytes[0] = 9;
    // Makes the driver unfit by taking its 3-D bit. No driver is then chosen, creation goes on
    // with the primary display, and DeviceName stays empty.
    p.drivers[0].caps.surfaceCaps &= ~gfx::Surface3DDevice;
    Use(p);
    ASSERT_TRUE(display.Init(window, 2));
    EXPECT_TRUE(log.InOrder({ "  device not 3D\n", "DDrawCreate (primary display)\n" }));
    EXPECT_FALSE(log.Has("use this device"));
    EXPECT_STREQ(display.DeviceName, "");
}

TEST_F(NullDisplay, ChosenDriverThatCannotBeMadeFailsStageTwo)
{
    gfx::Profile p = gfx::DefaultProfile();
    p.drivers[0].hasGuid = true;
    p.drivers[0].guid.bytes[0] = 4;
    Use(p);
    // The first use is the enumeration's temporary object, so the second is the real one. The
    // stage is 2 as for the default driver, but the line says "device" instead of "default".
    gfx::Faults().FailCall("CreateGraphics", 2, 0x8A4700E2u);
    EXPECT_FALSE(display.Init(window, 2));
    EXPECT_EQ(display.GetErrorStage(), 2);
    EXPECT_TRUE(log.Has("DDrawCreate (h/w) \"display\"\n"));
    EXPECT_TRUE(log.Has("DirectDrawCreateEx(device) failed 8A4700E2\n"));
}

// ---------------------------------------------------------------------------------------------
// Mode memory and depth

struct MemoryCase {
    const char *name;
    int mode;
    // In bytes; the test uses it for the total as well.
    std::uint32_t free;
    int firstDepth; // 0: creation fails at stage 7
};

// Each limit is tried on both sides, one byte short and exact, as with 4,718,591 and 4,718,592.
// The round figures lie well inside the ranges between the limits.
const MemoryCase kMemory[] = {
    // 1024x768 needs 6 bytes a pixel (4,718,592) and prefers 32 bits from 10 (7,864,320).
    { "XGA_4000000", 4, 4000000, 0 },
    { "XGA_4718591", 4, 4718591, 0 },
    { "XGA_4718592", 4, 4718592, 16 },
    { "XGA_5000000", 4, 5000000, 16 },
    { "XGA_7864319", 4, 7864319, 16 },
    { "XGA_7864320", 4, 7864320, 32 },
    { "XGA_8000000", 4, 8000000, 32 },
    // 800x600 is offered from 2,880,000 bytes.
    { "SVGA_2879999", 3, 2879999, 0 },
    { "SVGA_2880000", 3, 2880000, 16 },
};

// Runs each memory amount against a backend made for it.
class ModeMemory : public NullDisplay, public ::testing::WithParamInterface<MemoryCase> { };

TEST_P(ModeMemory, DecidesAvailabilityAndDepth)
{
    const MemoryCase &c = GetParam();
    // Must come before Init, which reads the memory and decides from it which modes to offer.
    Use(WithVideoFree(c.free));
    const bool ok = display.Init(window, c.mode);
    EXPECT_EQ(ok, c.firstDepth != 0);
    // The mode's availability flag has to agree with whether Init succeeded in that mode.
    EXPECT_EQ(display.ModeAvailable[c.mode], c.firstDepth != 0 ? 1 : 0);
    // The two smallest modes are always offered.
    EXPECT_EQ(display.ModeAvailable[1], 1);
    EXPECT_EQ(display.ModeAvailable[2], 1);
    const std::string size = std::to_string(Display::ModeWidth(c.mode)) + "x"
        + std::to_string(Display::ModeHeight(c.mode));
    if (c.firstDepth == 0) {
        EXPECT_EQ(display.GetErrorStage(), 7);
        // No backend call failed here: the display itself turned the mode down. That is why there
        // is a stage but no code, and why SetDisplayMode was never tried.
        EXPECT_EQ(display.GetErrorCode(), 0);
        EXPECT_TRUE(log.Has("DD:insufficient video memory\n"));
        EXPECT_EQ(gfx::CountCalls("SetDisplayMode"), 0);
        return;
    }
    EXPECT_TRUE(log.Has(c.firstDepth == 16 ? "Small video memory - prefer 16-bit display.\n"
                                           : "Plenty video memory - prefer 32-bit display.\n"));
    // The preferred depth is accepted at once, so the other one is not tried.
    EXPECT_EQ(gfx::CountCalls("SetDisplayMode"), 1);
    EXPECT_EQ(gfx::CountCalls("SetDisplayMode " + size + "x" + std::to_string(c.firstDepth)), 1);
    EXPECT_EQ(display.Depth, c.firstDepth);
    EXPECT_TRUE(log.Has("Display mode " + size + "x" + std::to_string(c.firstDepth) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Memory, ModeMemory, ::testing::ValuesIn(kMemory),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NullDisplay, RefusedDepthFallsBackToTheOther)
{
    // 5,000,000 bytes lie between the two limits for 1024x768, so 16 bits are tried first. The
    // mode list below has no such mode, and the second call asks for 32 bits.
    gfx::Profile p = WithVideoFree(5000000);
    p.modes = { { 1024, 768, 32, 0 } };
    Use(p);
    ASSERT_TRUE(display.Init(window, 4));
    EXPECT_EQ(gfx::CountCalls("SetDisplayMode 1024x768x16"), 1);
    EXPECT_EQ(gfx::CountCalls("SetDisplayMode 1024x768x32"), 1);
    EXPECT_EQ(display.Depth, 32);
    EXPECT_TRUE(log.Has("Display mode 1024x768x32\n"));
}

TEST_F(NullDisplay, EightBitModesAreIgnored)
{
    gfx::Profile p = gfx::DefaultProfile();
    // Placed first, so that a mode which is skipped does not end the enumeration. The mode added
    // at the end must still be logged, with its refresh rate after the @.
    p.modes.insert(p.modes.begin(), { 800, 600, 8, 60 });
    p.modes.push_back({ 1024, 768, 16, 75 });
    Use(p);
    ASSERT_TRUE(display.Init(window, 0));
    EXPECT_FALSE(log.Has("EnumDisplayMode 800x600x8"));
    EXPECT_TRUE(log.Has("EnumDisplayMode 1024x768x16@75\n"));
}

// ---------------------------------------------------------------------------------------------
// Device kinds

class DeviceKinds : public NullDisplay, public ::testing::WithParamInterface<int> { };

TEST_P(DeviceKinds, FallBackInOrder)
{
    const int failing = GetParam();
    gfx::Profile p = gfx::DefaultProfile();
    // The refusing kinds get different codes, so the code left at the end tells which failure was
    // kept.
    for (int k = 0; k < failing; k++) {
        p.deviceResults[k] = 0x8A470200u + static_cast<std::uint32_t>(k);
    }
    Use(p);
    const bool ok = display.Init(window, 2);
    static const char *lines[]
        = { "D3DCreate TnLHal\n", "D3DCreate HAL\n", "D3DCreate MMX\n", "D3DCreate RGB\n" };
    if (failing == 4) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(display.GetErrorStage(), 14);
        // The RGB device is the last one tried: its result is the one kept.
        EXPECT_EQ(static_cast<std::uint32_t>(display.GetErrorCode()), 0x8A470203u);
        EXPECT_TRUE(log.Has("D3D:CreateDevice failed 8A470203\n"));
        return;
    }
    ASSERT_TRUE(ok);
    // The number of failures is also the index of the first kind that works. With 2, TnLHal and
    // HAL are refused and MMX is made at the third CreateDevice, a software device.
    EXPECT_TRUE(log.Has(lines[failing]));
    EXPECT_EQ(gfx::CountCalls("CreateDevice"), failing + 1);
    EXPECT_EQ(display.IsHardware(), failing <= 1);
    EXPECT_EQ(display.IsTnL(), failing == 0);
    // A software device keeps its depth buffer in system memory.
    gfx::SurfaceDesc z;
    display.DepthBuffer()->GetSurfaceDesc(z);
    EXPECT_EQ((z.caps & gfx::SurfaceSystemMemory) != 0, failing >= 2);
}

// Range leaves out its upper end, so the parameter runs from 0 to 4, and at 4 no kind is left.
INSTANTIATE_TEST_SUITE_P(Kinds, DeviceKinds, ::testing::Range(0, 5),
    [](const auto &info) { return "failing" + std::to_string(info.param); });

TEST_F(NullDisplay, DepthBufferPrefersSixteenBits)
{
    gfx::Profile p = gfx::DefaultProfile();
    // With no 16-bit format on offer 24 bits are taken, although 32 comes first in the list.
    p.depthBits = { 32, 24 };
    Use(p);
    ASSERT_TRUE(display.Init(window, 2));
    EXPECT_TRUE(log.Has("ZBuffer 24-bit\n"));
}

// ---------------------------------------------------------------------------------------------
// Presentation

TEST_F(NullDisplay, WindowedNeverChangesModeNorFlips)
{
    ASSERT_TRUE(display.Init(window, 0));
    EXPECT_FALSE(display.IsFullscreen());
    EXPECT_EQ(display.Width, 640);
    EXPECT_EQ(display.Height, 480);
    EXPECT_TRUE(log.Has("Blit surface\n"));
    EXPECT_FALSE(log.Has("Display mode"));
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(Frame());
    }
    ASSERT_TRUE(display.Refresh());
    EXPECT_FALSE(display.Flipping);
    // The calls were not cleared after Init, so these counts cover creation as well as the frames.
    EXPECT_EQ(gfx::CountCalls("SetDisplayMode"), 0);
    EXPECT_EQ(gfx::CountCalls("Flip"), 0);
    EXPECT_EQ(gfx::CountCalls("CreateClipper"), 1);
    EXPECT_EQ(gfx::CountCalls("SetClipper primary"), 1);
    // Three frames make three waiting blits. The repaint makes the one that does not wait.
    EXPECT_EQ(gfx::CountCalls("Blt primary<-offscreen wait"), 3);
    EXPECT_EQ(gfx::CountCalls("Blt primary<-offscreen donotwait"), 1); // the refresh
    // The windowed display never touches the gamma ramps.
    display.SetFade(0.5f);
    EXPECT_EQ(gfx::CountCalls("SetGammaRamp"), 0);
}

TEST_F(NullDisplay, FullScreenFlipsWithoutWaiting)
{
    ASSERT_TRUE(display.Init(window, 2));
    // Forgets creation, so that the counts below are exactly one per frame.
    gfx::ClearCalls();
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(Frame());
    }
    EXPECT_EQ(gfx::CountCalls("Flip novsync"), 3);
    EXPECT_EQ(gfx::CountCalls("Blt"), 0);
    // Each frame clears the depth buffer and the target.
    EXPECT_EQ(gfx::CountCalls("Device.Clear target+z"), 3);
}

TEST_F(NullDisplay, FramesNeedADevice)
{
    // Init has not been called. Without a device the three calls answer false instead of reaching
    // for one.
    EXPECT_FALSE(display.BeginScene(true));
    EXPECT_FALSE(display.EndScene());
    EXPECT_FALSE(display.Refresh());
}

// ---------------------------------------------------------------------------------------------
// Surface loss

TEST_F(NullDisplay, BeginSceneLostOnceIsRetried)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetRestoreListener(&listener);
    gfx::ClearCalls();
    // Fails a single time, so the retry inside the same BeginScene call succeeds and the caller
    // sees no failure.
    gfx::Faults().FailCall("Device.BeginScene", 1, gfx::ErrSurfaceLost);
    ASSERT_TRUE(display.BeginScene(true));
    // The failed scene is closed, the surfaces restored (the flip chain's back
    // buffer with the primary), and the scene begun again.
    const auto &calls = gfx::Calls();
    std::vector<std::string> expected = { "Device.Clear target+z 00000000", "Device.BeginScene",
        "Device.EndScene", "Restore primary", "Restore zbuffer", "Device.BeginScene" };
    // The whole record is compared, so an extra call would fail the test too, for example a second
    // clear before the retry.
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(display.EndScene());
    // A loss first seen here is told like one seen mid-frame.
    EXPECT_EQ(listener.count, 1);
}

TEST_F(NullDisplay, BeginSceneRetryFailureIsLogged)
{
    ASSERT_TRUE(display.Init(window, 0));
    // Two failures use up the first attempt and the retry, and the line then says "retry".
    gfx::Faults().FailCall("Device.BeginScene", 1, gfx::ErrSurfaceLost, 2);
    EXPECT_FALSE(display.BeginScene(true));
    EXPECT_TRUE(log.Has(Line("* BeginScene retry failed %08X\n", gfx::ErrSurfaceLost)));
    // An error other than a loss is not retried: one failure is enough, and the line is the plain
    // one.
    gfx::Faults().FailCall("Device.BeginScene", 1, 0x8A4700B1u);
    EXPECT_FALSE(display.BeginScene(true));
    EXPECT_TRUE(log.Has("* BeginScene failed 8A4700B1\n"));
}

TEST_F(NullDisplay, LostSurfacesAreRestoredByTheFailedClear)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetRestoreListener(&listener);
    // The clear comes before BeginScene and so meets the loss first. That frame is given up, but
    // the surfaces are restored on the way out.
    gfx::Faults().LoseAll();
    EXPECT_FALSE(display.BeginScene(true));
    EXPECT_TRUE(log.Has(Line("Error clearing screen (%08X)\n", gfx::ErrSurfaceLost)));
    // The next frame draws again, with the video memory made again.
    EXPECT_TRUE(Frame());
    EXPECT_EQ(listener.count, 1);
}

TEST_F(NullDisplay, EndSceneLostRestoresAllAndTellsTheListener)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetRestoreListener(&listener);
    ASSERT_TRUE(display.BeginScene(true));
    gfx::ClearCalls();
    // The loss falls between BeginScene and EndScene. EndScene restores everything, still flips
    // once and answers true.
    gfx::Faults().LoseAll();
    EXPECT_TRUE(display.EndScene());
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(gfx::CountCalls("RestoreAllSurfaces"), 1);
    EXPECT_EQ(gfx::CountCalls("Flip"), 1);
    EXPECT_TRUE(Frame());
    // Still 1, because the frame after the restore found nothing lost.
    EXPECT_EQ(listener.count, 1);
}

TEST_F(NullDisplay, LostFlipRestoresAndSkipsTheFrame)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetRestoreListener(&listener);
    // Just the flip reports the loss. The primary is restored and the frame counts as failed, but
    // a loss is not logged as a flip error.
    gfx::Faults().FailCall("Flip", 1, gfx::ErrSurfaceLost);
    gfx::ClearCalls();
    EXPECT_FALSE(Frame());
    EXPECT_EQ(gfx::CountCalls("Restore primary"), 1);
    EXPECT_FALSE(log.Has("* Flip failed"));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(listener.count, 1);
}

// Wherever a loss is first seen, the listener is told once and makes the
// model's video-memory vertex buffer again before it is drawn.
struct LossCase {
    const char *name;
    int mode;
    const char *failCall; // answers "lost" once; null: all of video memory is lost
    bool refresh;         // seen by a repaint rather than by a frame
};

// Covers a frame's clear, its BeginScene and both ways of presenting, then the repaint in each
// kind of display. In the first row everything is lost, and the clear is the first call to notice.
const LossCase kLosses[] = {
    { "AtTheClear", 2, nullptr, false },
    { "AtBeginScene", 2, "Device.BeginScene", false },
    { "AtTheFlip", 2, "Flip", false },
    { "AtThePresentBlit", 0, "Blt", false },
    { "AtARepaint", 0, nullptr, true },
    { "AtAFullScreenRepaint", 2, nullptr, true },
};

// Does what a program's listener has to do: the display calls it once the loss has been dealt
// with, and it has the model's vertex buffer made again. Both pointers are borrowed and must be
// set before it is registered.
class ModelRestorer : public RestoreListener {
public:
    void OnRestore() override
    {
        count++;
        display->RestoreModel(*mesh);
    }
    D3DDisplay *display = nullptr;
    Mesh *mesh = nullptr;
    int count = 0;
};

class LossSeen : public NullDisplay, public ::testing::WithParamInterface<LossCase> { };

TEST_P(LossSeen, RemakesVideoMemoryOnce)
{
    const LossCase &c = GetParam();
    ASSERT_TRUE(display.Init(window, c.mode));
    Material material;
    material.SetName("Lit");
    Mesh mesh;
    mesh.Create(3, 1, 1, 0, true);
    mesh.SetMaterial(0, &material);
    mesh.SetTriangle(0, 0, 1, 2);
    // Makes the vertex buffer that the loss will take away.
    ASSERT_TRUE(display.PrepareModel(mesh, true));
    ModelRestorer restorer;
    restorer.display = &display;
    restorer.mesh = &mesh;
    // Registered after its pointers are set, since OnRestore uses both without checking them.
    display.SetRestoreListener(&restorer);

    // Forgets the vertex buffer made by PrepareModel, so the one counted below is the remade one.
    gfx::ClearCalls();
    if (c.failCall) {
        gfx::Faults().FailCall(c.failCall, 1, gfx::ErrSurfaceLost);
    } else {
        gfx::Faults().LoseAll();
    }
    if (c.refresh) {
        display.Refresh();
    } else if (display.BeginScene(true)) {
        // The results are not checked, because whether this frame gets through depends on where
        // the loss is seen. What must hold in every case is one call to the listener and one new
        // vertex buffer.
        display.DrawModel(mesh);
        display.EndScene();
    }
    EXPECT_EQ(restorer.count, 1);
    EXPECT_EQ(gfx::CountCalls("CreateVertexBuffer"), 1);
    // The frames after it draw the remade buffer and tell nobody again.
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(display.BeginScene(true));
        EXPECT_TRUE(display.DrawModel(mesh));
        ASSERT_TRUE(display.EndScene());
    }
    EXPECT_EQ(restorer.count, 1);
    // The restorer and the mesh are locals that end before TearDown, while the display lives on
    // through Shutdown. It must not keep a pointer to either.
    display.SetRestoreListener(nullptr);
    display.FreeDisplayList(mesh, mesh.root);
}

INSTANTIATE_TEST_SUITE_P(Restore, LossSeen, ::testing::ValuesIn(kLosses),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NullDisplay, FailedPresentIsLogged)
{
    ASSERT_TRUE(display.Init(window, 0));
    // The frame is drawn in full and fails when it is presented, which EndScene reports as its own
    // failure.
    gfx::Faults().FailCall("Blt", 1, 0x8A4700C1u);
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(log.Has("* Blt failed 8A4700C1\n"));
    // This time the scene itself cannot be closed, which has a log line of its own.
    gfx::Faults().FailCall("Device.EndScene", 1, 0x8A4700C2u);
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(log.Has("* EndScene failed 8A4700C2\n"));
}

TEST_F(NullDisplay, WrongModeAtEndSceneRecreatesTheSurfaces)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetRestoreListener(&listener);
    ASSERT_TRUE(display.BeginScene(true));
    gfx::Faults().LoseAll();
    // Makes restoring answer "wrong mode", so that the lost surfaces cannot simply be brought
    // back.
    gfx::Faults().SetWrongModeOnRestore(true);
    gfx::ClearCalls();
    // A plain loss at this point is repaired and answers true. When the surfaces have to be made
    // again the finished picture is gone, and the frame counts as failed.
    EXPECT_FALSE(display.EndScene());
    EXPECT_EQ(listener.count, 1);
    EXPECT_FALSE(log.Has("* RestoreAllSurfaces failed"));
    // Surfaces for the current mode were made again, so the next frame draws
    // although restoring would still answer "wrong mode".
    EXPECT_EQ(gfx::CountCalls("CreateSurface primary+flip"), 1);
    EXPECT_TRUE(Frame());
}

TEST_F(NullDisplay, WrongModeAtBeginSceneRecreatesTheSurfaces)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetRestoreListener(&listener);
    gfx::Faults().LoseAll();
    gfx::Faults().SetWrongModeOnRestore(true);
    // The clear sees the loss and the restore is refused, so the surfaces are made again before
    // this call returns false. The next frame can then be drawn.
    EXPECT_FALSE(display.BeginScene(true));
    // Restoring the primary answers "wrong mode" silently.
    EXPECT_FALSE(log.Has("* Restore primary failed"));
    EXPECT_EQ(listener.count, 1);
    EXPECT_TRUE(Frame());
}

TEST_F(NullDisplay, RestoreFailuresAreLogged)
{
    ASSERT_TRUE(display.Init(window, 0));
    // Three failures serve three BeginScene calls, one each: when a surface cannot be restored,
    // the scene is not tried again.
    gfx::Faults().FailCall("Device.BeginScene", 1, gfx::ErrSurfaceLost, 3);
    // The uses of Restore are counted across the three calls: the first stops at 1, the second
    // makes 2 and 3, the third 4, 5 and 6. So the failures at 1, 3 and 6 hit the primary, the back
    // buffer and the depth buffer.
    gfx::Faults().FailCall("Restore", 1, 0x8A4700D1u);
    gfx::Faults().FailCall("Restore", 3, 0x8A4700D2u);
    gfx::Faults().FailCall("Restore", 6, 0x8A4700D3u);
    EXPECT_FALSE(display.BeginScene(true)); // primary
    EXPECT_FALSE(display.BeginScene(true)); // primary fine, back buffer fails
    EXPECT_FALSE(display.BeginScene(true)); // primary and back buffer fine, depth fails
    EXPECT_TRUE(log.InOrder({ "* Restore primary failed 8A4700D1\n",
        "* Restore backbuffer failed 8A4700D2\n", "* Restore Zbuffer failed 8A4700D3\n" }));
}

// How many blits in a row answer "still drawing", and what Refresh must make of that.
struct RefreshCase {
    const char *name;
    int stillDrawing;
    bool ok;
    // Counts the first blit as well as the retries.
    int blits;
};

// The first blit does not wait; the retries do; more than 10 retries give up.
const RefreshCase kRefresh[] = {
    { "Ready", 0, true, 1 },
    { "Busy10", 10, true, 11 },
    { "Busy11", 11, false, 11 },
};

// Repaints a windowed display, where Refresh blits the back buffer to the primary.
class RefreshRetries : public NullDisplay, public ::testing::WithParamInterface<RefreshCase> { };

TEST_P(RefreshRetries, WaitAfterStillDrawing)
{
    const RefreshCase &c = GetParam();
    ASSERT_TRUE(display.Init(window, 0));
    gfx::ClearCalls();
    // With 10 busy answers the first blit and nine retries fail and the tenth retry succeeds, 11
    // blits in all. With 11 the tenth retry fails too, and Refresh gives up after the same 11.
    gfx::Faults().StillDrawing(c.stillDrawing);
    EXPECT_EQ(display.Refresh(), c.ok);
    EXPECT_EQ(gfx::CountCalls("Blt"), c.blits);
    EXPECT_EQ(gfx::CountCalls("Blt primary<-offscreen donotwait"), 1);
}

INSTANTIATE_TEST_SUITE_P(Refresh, RefreshRetries, ::testing::ValuesIn(kRefresh),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NullDisplay, RefreshOfLostSurfacesRestoresThem)
{
    ASSERT_TRUE(display.Init(window, 0));
    gfx::Faults().LoseAll();
    // Restoring and blitting again happen inside the one call, so the caller sees success.
    EXPECT_TRUE(display.Refresh());
    // An error other than a loss is logged and makes Refresh fail.
    gfx::Faults().FailCall("Blt", 1, 0x8A4700E1u);
    EXPECT_FALSE(display.Refresh());
    EXPECT_TRUE(log.Has("* Blit (Refresh) failed 8A4700E1\n"));
}

// ---------------------------------------------------------------------------------------------
// Mode changes and release

TEST_F(NullDisplay, ChangeModeRecreatesWithoutTellingTheListener)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetRestoreListener(&listener);
    gfx::ClearCalls();
    // Goes from 640x480 to 800x600. The desktop mode is restored first, then the new mode is set
    // and a new device made.
    ASSERT_TRUE(display.ChangeMode(3));
    EXPECT_EQ(display.Width, 800);
    EXPECT_EQ(display.Height, 600);
    EXPECT_EQ(display.GetModeIndex(), 3);
    EXPECT_EQ(gfx::CountCalls("RestoreDisplayMode"), 1);
    EXPECT_EQ(gfx::CountCalls("SetDisplayMode 800x600x32"), 1);
    EXPECT_EQ(gfx::CountCalls("CreateDevice TnLHal"), 1);
    // The driver and 3-D objects stay.
    EXPECT_EQ(gfx::CountCalls("CreateGraphics"), 0);
    EXPECT_EQ(gfx::CountCalls("QueryGraphics3D"), 0);
    EXPECT_TRUE(Frame());
    // The same path leads from full screen into the window, where frames are blitted and no longer
    // flipped.
    ASSERT_TRUE(display.ChangeMode(0));
    EXPECT_FALSE(display.IsFullscreen());
    gfx::ClearCalls();
    EXPECT_TRUE(Frame());
    EXPECT_EQ(gfx::CountCalls("Flip"), 0);
    // Covers both changes: the listener hears of losses, not of a mode change the program asked
    // for.
    EXPECT_EQ(listener.count, 0);
}

TEST_F(NullDisplay, ReleaseGivesBackTheDisplay)
{
    ASSERT_TRUE(display.Init(window, 2));
    // From here on the calls recorded are those of Shutdown alone.
    gfx::ClearCalls();
    display.Shutdown();
    EXPECT_EQ(gfx::CountCalls("RestoreDisplayMode"), 1);
    EXPECT_EQ(gfx::CountCalls("SetWindowStyle windowed"), 1);
    EXPECT_EQ(display.DirectDraw(), nullptr);
    EXPECT_EQ(display.Device3D(), nullptr);
    EXPECT_FALSE(display.Flipping);
    EXPECT_FALSE(display.IsFullscreen());
    // What Init found out about the driver is forgotten along with its objects, so none of it can
    // pass for a result of the next Init.
    EXPECT_EQ(display.VideoMemoryFree, 0);
    EXPECT_EQ(display.ModeAvailable[2], 0);
    EXPECT_STREQ(display.DeviceName, "");
    // A second Init starts from nothing again.
    ASSERT_TRUE(display.Init(window, 0));
    EXPECT_TRUE(Frame());
}

// ---------------------------------------------------------------------------------------------
// Transforms

TEST_F(NullDisplay, DefaultProjection)
{
    ASSERT_TRUE(display.Init(window, 2));
    const Matrix &p = display.ProjectionMatrix();
    // This is far / (far - near) with the planes at 1 and 4096. A point at distance z gets the
    // depth q - q / z, which is 0 at z = 1.
    const float q = 4096.0f / 4095.0f;
    // Vertical half-angle with tangent 1/2, the horizontal scale by the aspect.
    EXPECT_FLOAT_EQ(p.m[0], 2.0f * 480.0f / 640.0f);
    EXPECT_FLOAT_EQ(p.m[5], 2.0f);
    EXPECT_FLOAT_EQ(p.m[10], q);
    // Copies z into w, so that the later division by w makes distant things smaller.
    EXPECT_FLOAT_EQ(p.m[11], 1.0f);
    EXPECT_FLOAT_EQ(p.m[14], -q * 1.0f);
    EXPECT_FLOAT_EQ(p.m[15], 0.0f);
    // A point on the axis at the near plane lands in the centre at depth 0,
    // one at the far plane at depth 1.
    Vec3 out;
    EXPECT_GT(display.ScreenStack().TopMatrix().ProjectPoint({ 0.0f, 0.0f, 1.0f }, out), 0.0f);
    EXPECT_NEAR(out.x, 320.0f, 1e-3);
    EXPECT_NEAR(out.y, 240.0f, 1e-3);
    EXPECT_NEAR(out.z, 0.0f, 1e-5);
    // A little short of the far plane: q - q / 4000 is about 0.99999, inside the tolerance.
    display.ScreenStack().TopMatrix().ProjectPoint({ 0.0f, 0.0f, 4000.0f }, out);
    EXPECT_NEAR(out.z, 1.0f, 1e-3);
}

TEST_F(NullDisplay, TwoDimensionalModeMapsPixelsFromTheCentre)
{
    ASSERT_TRUE(display.Init(window, 2));
    ASSERT_TRUE(display.Set2D(true));
    EXPECT_TRUE(display.Set2D(true)); // already on: nothing to do
    // The origin lies in the middle and y points up, so a point lands at (320 + x, 240 - y). For
    // example (100, -40) gives (420, 280). The z of 5 in one case must have no effect.
    struct {
        Vec3 point;
        float x, y;
    } cases[] = { { { 0, 0, 0 }, 320, 240 }, { { -320, 0, 0 }, 0, 240 },
        { { 320, 0, 0 }, 640, 240 }, { { 0, 240, 5 }, 320, 0 }, { { 100, -40, 0 }, 420, 280 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        Vec3 out;
        EXPECT_GT(display.ScreenStack().TopMatrix().ProjectPoint(c.point, out), 0.0f);
        EXPECT_NEAR(out.x, c.x, 1e-3);
        EXPECT_NEAR(out.y, c.y, 1e-3);
        EXPECT_NEAR(out.z, 0.0f, 1e-6); // every 2-D point lies at depth 0
    }
    // The camera and the depth range wait for the 3-D mode.
    const Matrix before = display.ProjectionMatrix();
    Matrix moved;
    moved.m[12] = 50.0f;
    // SetCamera reports the refusal. SetDepthRange returns nothing, so its refusal shows in the
    // unchanged projection and near plane.
    EXPECT_FALSE(display.SetCamera(moved));
    display.SetDepthRange(2.0f, 100.0f);
    EXPECT_EQ(display.ProjectionMatrix(), before);
    EXPECT_FLOAT_EQ(display.NearPlane, 1.0f);
    EXPECT_EQ(display.ViewMatrix(), Matrix::IdentityMatrix);
    ASSERT_TRUE(display.Set2D(false));
    Vec3 out;
    // Depth 0 at distance 1 shows that the near plane is still 1: the range given in 2-D mode was
    // dropped, not kept for later.
    display.ScreenStack().TopMatrix().ProjectPoint({ 0.0f, 0.0f, 1.0f }, out);
    EXPECT_NEAR(out.z, 0.0f, 1e-5);
}

TEST_F(NullDisplay, DepthRangeRebuildsTheProjection)
{
    ASSERT_TRUE(display.Init(window, 2));
    display.SetDepthRange(5.0f, 1000.0f);
    EXPECT_FLOAT_EQ(display.NearPlane, 5.0f);
    Vec3 out;
    // Depth 0 has moved from distance 1 to the new near plane at 5.
    display.ScreenStack().TopMatrix().ProjectPoint({ 0.0f, 0.0f, 5.0f }, out);
    EXPECT_NEAR(out.z, 0.0f, 1e-5);
    // Ranges that are not 0 <= near < far change nothing.
    display.SetDepthRange(10.0f, 10.0f);
    display.SetDepthRange(-1.0f, 10.0f);
    EXPECT_FLOAT_EQ(display.NearPlane, 5.0f);
    EXPECT_FLOAT_EQ(display.FarPlane, 1000.0f);
}

TEST_F(NullDisplay, CameraIsTheInverseOfTheViewAndShakeWaitsForIt)
{
    ASSERT_TRUE(display.Init(window, 2));
    // A turn about y together with a shift, so that an inverse which got either part wrong would
    // be caught.
    Matrix view;
    view.RotateY(0.5f);
    view.m[12] = 10.0f;
    view.m[13] = -3.0f;
    view.m[14] = 7.0f;
    ASSERT_TRUE(display.SetCamera(view));
    Matrix back;
    // Multiplying the two gives the identity within rounding if each is the inverse of the other.
    back.Multiply(display.GetCamera(), display.ViewMatrix());
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(back.m[i], Matrix::IdentityMatrix.m[i], 1e-5) << i;
    }
    const Matrix unshaken = display.ViewMatrix();
    // Just stores the turn. The view matrix changes at the next SetCamera, even when that is given
    // the same matrix as before.
    display.SetShake(Quaternion::FromAxisAngle(0.2f, Vec3::UnitY));
    EXPECT_EQ(display.ViewMatrix(), unshaken);
    ASSERT_TRUE(display.SetCamera(view));
    EXPECT_NE(display.ViewMatrix(), unshaken);
    // The shake turns what the view produced: a point's distance from the eye stays.
    Vec3 p { 1, 2, 3 }, a, b;
    unshaken.TransformPoint(p, a);
    display.ViewMatrix().TransformPoint(p, b);
    EXPECT_NEAR(a.Length(), b.Length(), 1e-4);
}

// ---------------------------------------------------------------------------------------------
// Gamma

struct FadeCase {
    const char *name;
    float brightness, level;
    Color fade;
};

// Covers both ends of the fade, the middle towards black, white and a single channel, and
// brightness below and above 1.
const FadeCase kFades[] = {
    { "Picture", 1.0f, 0.0f, ColorBlack },
    { "HalfToBlack", 1.0f, 0.5f, ColorBlack },
    { "HalfToWhite", 1.0f, 0.5f, ColorWhite },
    { "AllBlack", 1.0f, 1.0f, ColorBlack },
    { "Dark", 0.5f, 0.0f, ColorBlack },
    { "BrightHalfRed", 1.5f, 0.5f, ColorRed },
};

// Started in full screen, since a windowed display sends no ramps.
class GammaRamps : public NullDisplay, public ::testing::WithParamInterface<FadeCase> { };

TEST_P(GammaRamps, FollowTheFadeFormula)
{
    const FadeCase &c = GetParam();
    ASSERT_TRUE(display.Init(window, 2));
    // Both are plain fields and send nothing by themselves. They must be set before SetFade, which
    // works out the ramps from them.
    display.FadeColor = c.fade;
    display.Brightness = c.brightness;
    display.SetFade(c.level);
    gfx::GammaControl *control = nullptr;
    // Reads the ramp back from the primary surface, so the check is on what the backend received
    // and not just on the display's own table. The control is released again after use.
    ASSERT_FALSE(gfx::Failed(display.PrimarySurface()->QueryGammaControl(&control)));
    gfx::GammaRamp ramp;
    control->GetGammaRamp(ramp);
    control->Release();
    const std::uint16_t *channels[3] = { ramp.red, ramp.green, ramp.blue };
    const float fade[3] = { c.fade.r, c.fade.g, c.fade.b };
    for (int i : { 0, 1, 128, 254, 255 }) {
        // The exponent is 1 / brightness. At brightness 0.5 entry 128 is squared: (128 / 255)^2 *
        // 65535.5 gives 16512.
        const double g = std::floor(std::pow(i / 255.0, 1.0 / c.brightness) * 65535.5);
        for (int ch = 0; ch < 3; ch++) {
            SCOPED_TRACE(testing::Message() << "entry " << i << " channel " << ch);
            const double f = std::floor(fade[ch] * 65535.5);
            // Adding slightly less than a half rounds an exact half down. Entry 0 of a half fade
            // to white is 32767.5 and becomes 32767.
            const double want = std::floor((1.0 - c.level) * g + c.level * f + 0.499999);
            // The tolerance of one step allows for the display calculating in a different
            // precision.
            EXPECT_NEAR(channels[ch][i], want, 1.0);
            // The table keeps the upper byte of each 16-bit ramp entry, so 16512 becomes 64.
            EXPECT_EQ(display.GammaTable[ch][i], channels[ch][i] >> 8);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fades, GammaRamps, ::testing::ValuesIn(kFades),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NullDisplay, StartLeavesTheIdentityGammaTable)
{
    ASSERT_TRUE(display.Init(window, 2));
    EXPECT_EQ(gfx::CountCalls("SetGammaRamp"), 1);
    for (int i = 0; i < 256; i++) {
        // With full brightness and no fade entry i of the ramp is i * 257, whose upper byte is i
        // again. Entry 128, for example, is 32896.
        ASSERT_EQ(display.GammaTable[0][i], i);
        ASSERT_EQ(display.GammaTable[2][i], i);
    }
}

TEST_F(NullDisplay, BrightnessOfZeroStaysFinite)
{
    ASSERT_TRUE(display.Init(window, 2));
    // The exponent 1 / brightness would be infinite here, so this relies on the display's limit.
    display.SetBrightness(0.0f);
    // The display takes an exponent of at most 100: (128/255)^100 is black,
    // white stays white, and the ramp still rises.
    EXPECT_EQ(display.GammaTable[0][128], 0);
    EXPECT_EQ(display.GammaTable[0][255], 255);
    // Neighbours may be equal, as the many black entries at the dark end are, but an entry must
    // never fall below the one before it.
    for (int i = 1; i < 256; i++) {
        ASSERT_LE(display.GammaTable[0][i - 1], display.GammaTable[0][i]);
    }
}

} // namespace
