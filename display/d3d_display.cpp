// D3DDisplay's device: creation in its numbered stages with the capability
// report, the mode and depth choice by free video memory, the surfaces, the
// transforms, the frame and its presentation, surface loss and restore, mode
// changes, release and the gamma-ramp fade.
#include "display/d3d_display.h"

#include "core/log.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace gfx = platform::gfx;

namespace {

// Tests a mask, so a `bit` that holds several flags answers Y as soon as one of them is set.
char YesNo(std::uint32_t bits, std::uint32_t bit)
{
    return (bits & bit) ? 'Y' : 'N';
}

// Driver figures are unsigned 32-bit and the members that hold them are int. Values above INT_MAX
// are clamped rather than wrapped negative: 3221225472 bytes becomes 2147483647.
int ToInt(std::uint32_t v)
{
    return v > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// A raw byte copy sized by the layer's array, so both matrix types must keep the same element
// type, count and order.
gfx::Matrix4 ToLayer(const Matrix &m)
{
    gfx::Matrix4 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

// Gives up one reference and clears the caller's pointer, so a second call on the same member does
// nothing. The release functions rely on this to run over a half-built device.
template <typename T> void Put(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Tried from front to back by CreateDeviceInOrder, so the order is the preference: the first kind
// that can be created wins, and the software kinds come last.
const gfx::DeviceKind kDeviceOrder[]
    = { gfx::DeviceKind::TnLHal, gfx::DeviceKind::Hal, gfx::DeviceKind::Mmx, gfx::DeviceKind::Rgb };

} // namespace

// The state members start with the device's default cull, shade and blend values, but StateMask
// stays 0 until SetDefaultStates has sent anything to a device.
D3DDisplay::D3DDisplay()
{
    ClearCaches();
    InitDrawArrays();
    StateMask = 0;
    CullMode = 2;
    ShadeMode = 1;
    Stage0Enabled = Stage1Enabled = true;
    CurrentBlend = 0;
    Is2D = false;
    ScreenStale = true;
}

D3DDisplay::~D3DDisplay()
{
    // The program destroys its window before this object: the release must
    // not touch it.
    Window = nullptr;
    // Release returns at once when DD is null, so the batch is discarded here as well as through
    // ReleaseDevice.
    DiscardTextBatch();
    Release();
    gfx::Detach();
}

// Records which creation step failed and with what code, logs it, and returns false so that
// callers can write `return Fail(...)`. The format must take exactly one %08X-style argument. The
// stage number names a step, not its place in time: stages 4, 5 and 6 run before stage 3.
bool D3DDisplay::Fail(int stage, gfx::Result code, const char *format)
{
    ErrorStage = stage;
    ErrorCode = static_cast<int>(code);
    Log::Printf(format, code);
    return false;
}

// Returns both caches, the per-slot arrays and the binding state to empty. The constructor and
// Release both use it, so the texture pointers must already be valid or null when it runs.
void D3DDisplay::ClearCaches()
{
    DropLineImages(true);
    for (int i = 0; i < CacheSlots; i++) {
        // The surfaces are released before their entry is overwritten; resetting the entry first
        // would lose the pointers and leak both copies.
        Materials[i] = MaterialEntry {};
        Put(Textures[i].Video);
        Put(Textures[i].System);
        Textures[i] = TextureEntry {};
    }
    // Slot 0 stands for no material and no texture everywhere.
    Materials[0].References = 0xFFFF;
    std::memset(Materials[0].Name, 'X', 31);
    Textures[0].References = 0xFFFF;
    std::memset(Textures[0].Name, 'X', 31);
    LruHead = LruTail = nullptr;
    for (int i = 0; i < CacheSlots; i++) {
        SlotOwner[i] = nullptr;
        SlotPixels[i].clear();
        NoBitmapCopy[i] = false;
    }
    // The surfaces these pointed to have just been released, so a later comparison against them
    // must not match by accident of address.
    BoundSurface[0] = BoundSurface[1] = nullptr;
    CurrentMaterial = CurrentTexture0 = CurrentTexture1 = 0;
    LockedList = nullptr;
    LockedVertices = nullptr;
}

// Reads the caps that Create fetched. After Release they are blank, and the answer is false.
bool D3DDisplay::CanRenderWindowed()
{
    return (DDCaps.caps2 & gfx::Caps2CanRenderWindowed) != 0;
}

// ---------------------------------------------------------------------------------------------
// Creation

bool D3DDisplay::EnumDDraw(
    const gfx::Guid *guid, const char *description, const char *name, void *context)
{
    auto *self = static_cast<D3DDisplay *>(context);
    Log::Printf("EnumDDraw: \"%s\" (%s)\n", name, description);
    gfx::Graphics *probe = nullptr;
    if (gfx::Failed(gfx::CreateGraphics(guid, &probe))) {
        return true;
    }
    gfx::DrawCaps caps;
    gfx::Result r = probe->GetCaps(caps);
    // The probe is released before the result is examined, so that none of the exits below can
    // leak it.
    probe->Release();
    if (gfx::Failed(r)) {
        return true;
    }
    if (!(caps.surfaceCaps & gfx::Surface3DDevice)) {
        Log::Printf("  device not 3D\n");
        return true;
    }
    if (!self->Fullscreen && !(caps.caps2 & gfx::Caps2CanRenderWindowed)) {
        Log::Printf("  cannot render in window\n");
        return true;
    }
    Log::Printf("  use this device!\n");
    self->SetDeviceName(name);
    // A null guid means the primary display. It is accepted too, but HaveDriverGuid stays false,
    // and Create then takes its default branch and passes a null guid itself.
    if (guid) {
        self->DriverGuid = *guid;
        self->HaveDriverGuid = true;
        self->DriverChosen = true;
    }
    return false;
}

// Marks the entries of the mode table that the display offers and that fit in free video memory.
// It reads VideoMemoryFree, so Create must have filled that in before it starts the enumeration.
// 8-bit modes are ignored, and true is returned throughout so that the whole list is seen.
bool D3DDisplay::EnumDisplayMode(const gfx::SurfaceDesc &desc, void *context)
{
    auto *self = static_cast<D3DDisplay *>(context);
    const int bits = desc.format.bitCount;
    if (bits == 8) {
        return true;
    }
    const long long free = self->VideoMemoryFree;
    for (int m = 1; m < ModeCount; m++) {
        if (desc.width != ModeWidth(m) || desc.height != ModeHeight(m)) {
            continue;
        }
        // Modes 1 and 2 are accepted whatever the memory, mode 3 needs at least 2880000 bytes
        // free, and higher modes need six bytes per pixel. A 1024x768 entry, for instance, needs
        // 4718592 bytes. The product is computed as long long, so large modes do not overflow.
        bool fits = m <= 2 || (m == 3 ? free > 2879999 : free >= 6LL * desc.width * desc.height);
        if (fits) {
            self->ModeAvailable[m] = 1;
        }
    }
    if (desc.refreshRate) {
        Log::Printf(
            "EnumDisplayMode %dx%dx%d@%d\n", desc.width, desc.height, bits, desc.refreshRate);
    } else {
        Log::Printf("EnumDisplayMode %dx%dx%d\n", desc.width, desc.height, bits);
    }
    return true;
}

// Collects the offered depth sizes as flags; CreateZBuffer chooses among them once the enumeration
// is over, so the driver's order has no influence on the choice.
bool D3DDisplay::EnumZBuffer(const gfx::PixelFormat &format, void *context)
{
    auto *self = static_cast<D3DDisplay *>(context);
    Log::Printf("EnumZBuffer: %d-bit\n", format.bitCount);
    if (format.bitCount == 16) {
        self->ZFormat16 = true;
    } else if (format.bitCount == 24) {
        self->ZFormat24 = true;
    } else if (format.bitCount == 32) {
        self->ZFormat32 = true;
    }
    return true;
}

// Classifies a format by its flags and channel masks and marks it in TextureFormatAvailable. A
// format that matches no branch leaves the code at 0 and is skipped silently, for example a 32-bit
// format without alpha.
bool D3DDisplay::EnumTextureFormat(const gfx::PixelFormat &f, void *context)
{
    auto *self = static_cast<D3DDisplay *>(context);
    if (!(f.flags & gfx::PixelRgb)) {
        return true;
    }
    int code = 0;
    const char *name = nullptr;
    const bool alpha = (f.flags & gfx::PixelAlpha) && f.alphaMask;
    // Palette formats are tested first because their colours live in the palette, so the bit count
    // and masks below do not describe them.
    if (f.flags & gfx::PixelPalette4) {
        code = TexturePalette4, name = "pal-4";
    } else if (f.flags & gfx::PixelPalette8) {
        code = TexturePalette8, name = "pal-8";
    } else if (f.bitCount == 16 && f.blueMask == 0x1F && f.greenMask == 0x3E0
        && f.redMask == 0x7C00) {
        // The colour masks 7C00/3E0/1F fit both 555 and 5551, so alpha decides. An alpha mask
        // other than 0x8000 matches neither and the format is ignored.
        if (!alpha) {
            code = Texture555, name = "555";
        } else if (f.alphaMask == 0x8000) {
            code = Texture5551, name = "5551";
        }
    } else if (f.bitCount == 16 && f.blueMask == 0x1F && f.greenMask == 0x7E0
        && f.redMask == 0xF800) {
        code = Texture565, name = "565";
    } else if (f.bitCount == 16 && f.blueMask == 0xF && f.greenMask == 0xF0 && f.redMask == 0xF00
        && alpha && f.alphaMask == 0xF000) {
        code = Texture4444, name = "4444";
    } else if (f.bitCount == 24) {
        code = Texture888, name = "888";
    } else if (f.bitCount == 32 && alpha && f.alphaMask == 0xFF000000u) {
        code = Texture8888, name = "8888";
    }
    if (code) {
        self->TextureFormatAvailable[code] = 1;
        Log::Printf("EnumTextureFormat %s\n", name);
    }
    return true;
}

// Builds everything from nothing and stops at the first failure, with the stage and code left in
// ErrorStage and ErrorCode. What was made before a failure stays in the members; the next Release,
// from here or from the destructor, frees it.
bool D3DDisplay::Create()
{
    // Allows Create to be called again on a live object. Everything below assumes null pointers,
    // and CreateSurfaces in particular decides by whether Primary is null.
    Release();
    ErrorStage = 0;
    ErrorCode = 0;
    DriverChosen = DeviceMade = HardwareDevice = TnLDevice = HaveDriverGuid = false;
    DriverGuid = DeviceGuid = gfx::Guid {};
    gfx::Attach(Window);

    // EnumDDraw leaves its choice in DriverGuid and HaveDriverGuid, which select the branch below.
    // If no driver was accepted, HaveDriverGuid is still false and the primary display is tried
    // anyway.
    gfx::Result r = gfx::EnumerateDrivers(EnumDDraw, this,
        gfx::EnumAttachedSecondary | gfx::EnumDetachedSecondary | gfx::EnumNonDisplay);
    if (gfx::Failed(r)) {
        return Fail(1, r, "DirectDrawEnumerateEx failed %08X\n");
    }
    if (HaveDriverGuid) {
        Log::Printf("DDrawCreate (h/w) \"%s\"\n", DeviceName);
        r = gfx::CreateGraphics(&DriverGuid, &DD);
        if (gfx::Failed(r)) {
            return Fail(2, r, "DirectDrawCreateEx(device) failed %08X\n");
        }
    } else {
        Log::Printf("DDrawCreate (primary display)\n");
        r = gfx::CreateGraphics(nullptr, &DD);
        if (gfx::Failed(r)) {
            return Fail(2, r, "DirectDrawCreateEx(default) failed %08X\n");
        }
        DriverChosen = true;
    }

    gfx::DeviceIdentifier id;
    // The identifier serves the log alone, so a driver that cannot supply it does not end
    // creation. Each version word holds two 16-bit parts, the high one first.
    if (!gfx::Failed(DD->GetDeviceIdentifier(id))) {
        Log::Printf("%s (%s) %d.%d.%d.%d\n", id.driver.c_str(), id.description.c_str(),
            static_cast<int>(id.versionHigh >> 16), static_cast<int>(id.versionHigh & 0xFFFF),
            static_cast<int>(id.versionLow >> 16), static_cast<int>(id.versionLow & 0xFFFF));
    }
    r = DD->GetCaps(DDCaps);
    if (gfx::Failed(r)) {
        return Fail(4, r, "DD:GetCaps failed %08X\n");
    }
    Log::Printf("DDrawCaps\n");
    Log::Printf("\t3D h/w: \t%c\n", YesNo(DDCaps.caps, gfx::Caps3D));
    Log::Printf("\tBlit:   \t%c\n", YesNo(DDCaps.caps, gfx::CapsBlit));
    Log::Printf("\tColorkey:\t%c\n", YesNo(DDCaps.caps, gfx::CapsColorKey));
    Log::Printf("\tVBlank: \t%c\n", YesNo(DDCaps.caps, gfx::CapsVBlank));
    Log::Printf("\tNoVSync: \t%c\n", YesNo(DDCaps.caps2, gfx::Caps2NoVSync));
    Log::Printf("\tTexManage:\t%c\n", YesNo(DDCaps.caps2, gfx::Caps2TextureManage));
    Log::Printf("\tCanWindow:\t%c\n", YesNo(DDCaps.caps2, gfx::Caps2CanRenderWindowed));
    Log::Printf("\tCertified:\t%c\n", YesNo(DDCaps.caps2, gfx::Caps2Certified));
    Log::Printf("\tAGP Surface:\t%c\n", YesNo(DDCaps.caps2, gfx::Caps2AgpSurface));
    Log::Printf("\tBlit Alpha:\t%c\n", YesNo(DDCaps.fxAlphaCaps, gfx::FxAlphaBlit));
    Log::Printf("\tGamma Control:\t%c\n", YesNo(DDCaps.caps2, gfx::Caps2Gamma));

    std::uint32_t total = 0, free = 0;
    r = DD->GetAvailableVidMem(
        gfx::SurfaceLocalVideoMemory | gfx::SurfaceVideoMemory | gfx::SurfacePrimary, total, free);
    // No video hardware counts as zero memory instead of an error. In fullscreen, creation then
    // ends in SetMode at stage 7, since zero is below any real mode's need; a windowed device can
    // still go on.
    if (r == gfx::ErrNoHardware) {
        total = free = 0;
    } else if (gfx::Failed(r)) {
        return Fail(5, r, "DD:GetAvailableVidMem failed %08X\n");
    }
    // Kept in 64 bits until the desktop's size has been added, then clamped to INT_MAX. A 1024x768
    // desktop at 32 bits adds 1024 * 768 * 4 = 3145728 bytes.
    long long videoTotal = total;
    if (DDCaps.caps2 & gfx::Caps2CanRenderWindowed) {
        gfx::SurfaceDesc desktop;
        if (!gfx::Failed(DD->GetDisplayMode(desktop))) {
            videoTotal += static_cast<long long>(desktop.width) * desktop.height
                * (desktop.format.bitCount / 8);
        }
    }
    VideoMemoryTotal = videoTotal > INT_MAX ? INT_MAX : static_cast<int>(videoTotal);
    VideoMemoryFree = ToInt(free);
    Log::Printf("Video Memory: \t%d (%d)\n", VideoMemoryTotal, VideoMemoryFree);

    // Must follow the memory query, because the callback compares each mode with VideoMemoryFree.
    r = DD->EnumDisplayModes(EnumDisplayMode, this);
    if (gfx::Failed(r)) {
        return Fail(6, r, "DD:EnumDisplayModes failed %08X\n");
    }
    // Both record their own stage, so nothing is added here. The mode must be set before the
    // surfaces are made, as they belong to the current display mode.
    if (!SetMode() || !CreateSurfaces()) {
        return false;
    }

    // Asked again after the screen surfaces exist, so the free figure for textures no longer
    // counts the memory they took. The depth buffer is made later and is not yet accounted for.
    r = DD->GetAvailableVidMem(
        gfx::SurfaceLocalVideoMemory | gfx::SurfaceVideoMemory | gfx::SurfaceTexture, total, free);
    if (r == gfx::ErrNoHardware) {
        total = free = 0;
    } else if (gfx::Failed(r)) {
        return Fail(5, r, "DD:GetAvailableVidMem failed %08X\n");
    }
    Log::Printf("Texture Memory: \t%d (%d)\n", ToInt(total), ToInt(free));
    TextureMemoryFree = ToInt(free);

    r = DD->QueryGraphics3D(&D3D);
    if (gfx::Failed(r)) {
        return Fail(13, r, "DD:QueryInterface(D3D) failed %08X\n");
    }
    // The order matters: the device is created on Back, the depth format is looked up by the
    // device's guid, and the caps read here are needed for the vertex buffer and the fog states
    // below.
    if (!CreateDeviceInOrder(true) || !CreateZBuffer() || !ReadDeviceCaps(true)) {
        return false;
    }
    r = Device->EnumTextureFormats(EnumTextureFormat, this);
    if (gfx::Failed(r)) {
        return Fail(20, r, "D3D:EnumTextureFormats failed %08X\n");
    }
    if (!SetupViewport()) {
        return false;
    }

    gfx::VertexBufferDesc vb;
    // The buffer goes to system memory when the device can read vertices there, otherwise the
    // driver places it. Its format is already transformed screen positions with a colour, so its
    // vertices bypass the world, view and projection transforms.
    vb.caps = gfx::VbWriteOnly
        | ((DeviceDesc.devCaps & gfx::DevSysmemVertices) ? gfx::VbSystemMemory : 0);
    vb.fvf = gfx::FvfXyzRhw | gfx::FvfDiffuse;
    vb.vertexCount = DynamicVertices;
    r = D3D->CreateVertexBuffer(vb, &DynamicVB);
    if (gfx::Failed(r)) {
        return Fail(23, r, "D3D:CreateVertexBuffer failed %08X\n");
    }

    // Fills in defaults on our side without sending them to the device. The lights start as white
    // directional ones along +z. Range, attenuation and the cone angles, about 45 and 90 degrees
    // in radians, have no effect until a light is changed to a type that uses them.
    for (gfx::Light &light : Lights) {
        light = gfx::Light {};
        light.type = gfx::LightType::Directional;
        light.diffuse = { 1.0f, 1.0f, 1.0f, 1.0f };
        light.direction[2] = 1.0f;
        light.range = 20.0f;
        light.falloff = 1.0f;
        light.attenuation0 = 0.0f;
        light.attenuation1 = 1.0f;
        light.attenuation2 = 0.0f;
        light.theta = 0.78525f;
        light.phi = 1.5705f;
    }
    // Comes after ReadDeviceCaps because the choice of fog mode depends on DeviceDesc.
    SetDefaultStates();
    return true;
}

// Creates the best device kind that works on Back and records what it is; CreateZBuffer reads
// HardwareDevice and DeviceGuid afterwards. With withStage false, as Recreate calls it, a failure
// leaves ErrorStage and ErrorCode alone and logs nothing.
bool D3DDisplay::CreateDeviceInOrder(bool withStage)
{
    gfx::Result r = gfx::ErrNoDevice;
    for (gfx::DeviceKind kind : kDeviceOrder) {
        r = D3D->CreateDevice(gfx::DeviceGuid(kind), Back, &Device);
        if (!gfx::Failed(r)) {
            Log::Printf("D3DCreate %s\n", gfx::DeviceKindName(kind));
            DeviceMade = true;
            HardwareDevice = kind == gfx::DeviceKind::TnLHal || kind == gfx::DeviceKind::Hal;
            TnLDevice = kind == gfx::DeviceKind::TnLHal;
            DeviceGuid = gfx::DeviceGuid(kind);
            return true;
        }
    }
    if (withStage) {
        // The code reported is that of the last kind tried; the results of the earlier kinds are
        // overwritten.
        return Fail(14, r, "D3D:CreateDevice failed %08X\n");
    }
    return false;
}

// Refreshes DeviceDesc for the current device. The report is optional so that Recreate can read
// the caps again without filling the log; a failure is logged either way.
bool D3DDisplay::ReadDeviceCaps(bool report)
{
    gfx::Result r = Device->GetCaps(DeviceDesc);
    if (gfx::Failed(r)) {
        return Fail(19, r, "D3D:GetCaps failed %08X\n");
    }
    if (!report) {
        return true;
    }
    const gfx::DeviceDesc &d = DeviceDesc;
    Log::Printf("D3DCaps\n");
    Log::Printf("\th/w Prim:\t%c\n", YesNo(d.devCaps, gfx::DevHardwarePrimitives));
    Log::Printf("\th/w TnL:\t%c\n", YesNo(d.devCaps, gfx::DevHardwareTnL));
    Log::Printf("\tMax. Tex Stages:\t%d/%d\n", d.maxSimultaneousTextures, d.maxTextureBlendStages);
    Log::Printf("\tSeparate Tex Mem:\t%c\n", YesNo(d.devCaps, gfx::DevSeparateTextureMemories));
    Log::Printf("\tAlpha Tex:\t%c\n", YesNo(d.triTextureCaps, gfx::TexCapsAlpha));
    Log::Printf("\tAdditive Tex:\t%c\n", YesNo(d.textureOpCaps, gfx::TexOpAdd));
    Log::Printf("\tBlend/Diffuse Tex:\t%c\n", YesNo(d.textureOpCaps, gfx::TexOpBlendDiffuse));
    Log::Printf("\tBlend/Texture Tex:\t%c\n", YesNo(d.textureOpCaps, gfx::TexOpBlendTexture));
    Log::Printf("\tBlend/Current Tex:\t%c\n", YesNo(d.textureOpCaps, gfx::TexOpBlendCurrent));
    Log::Printf("\tBlend/Factor Tex:\t%c\n", YesNo(d.textureOpCaps, gfx::TexOpBlendFactor));
    Log::Printf("\tMin. Tex Size:\t%dx%d\n", d.minTextureWidth, d.minTextureHeight);
    Log::Printf("\tMax. Tex Size:\t%dx%d\n", d.maxTextureWidth, d.maxTextureHeight);
    Log::Printf("\tMax. Tex Repeat:\t%d\n", d.maxTextureRepeat);
    Log::Printf("\tAGP Tex:\t%c\n", YesNo(d.devCaps, gfx::DevAgpTextures));
    Log::Printf("\tSysmem Tex:\t%c\n", YesNo(d.devCaps, gfx::DevSysmemTextures));
    Log::Printf("\tVidmem Tex:\t%c\n", YesNo(d.devCaps, gfx::DevVidmemTextures));
    Log::Printf("\tSysmem Vert:\t%c\n", YesNo(d.devCaps, gfx::DevSysmemVertices));
    Log::Printf("\tVidmem Vert:\t%c\n", YesNo(d.devCaps, gfx::DevVidmemVertices));
    Log::Printf("\tVertex Fog:\t%c\n", YesNo(d.vertexProcessingCaps, gfx::VertexFog));
    Log::Printf(
        "\tDirectional Lights:\t%c\n", YesNo(d.vertexProcessingCaps, gfx::VertexDirectionalLights));
    Log::Printf(
        "\tPositional Lights:\t%c\n", YesNo(d.vertexProcessingCaps, gfx::VertexPositionalLights));
    Log::Printf("\tMax. Num. Lights:\t%d\n", d.maxActiveLights);
    Log::Printf("\tGuard band:\t(%.1f,%.1f)->(%.1f,%.1f)\n", d.guardBandLeft, d.guardBandTop,
        d.guardBandRight, d.guardBandBottom);
    Log::Printf("\tMaxW:\t%.3f\n", d.maxVertexW);
    return true;
}

// Claims the display or shares it, styles the window, and in fullscreen picks the resolution and
// depth. Windowed rendering ends early and leaves Depth to CreateSurfaces, which reads it from the
// back buffer.
bool D3DDisplay::SetMode()
{
    std::uint32_t flags = Fullscreen
        ? gfx::CoopExclusive | gfx::CoopFullscreen | gfx::CoopAllowReboot | gfx::CoopFpuSetup
        : gfx::CoopNormal | gfx::CoopFpuSetup;
    gfx::Result r = DD->SetCooperativeLevel(Window, flags);
    if (gfx::Failed(r)) {
        return Fail(3, r, "DD:SetCooperativeLevel failed %08X\n");
    }
    SetWindowStyle();
    if (!Fullscreen) {
        return true;
    }
    const long long pixels = static_cast<long long>(Width) * Height;
    const long long memory = VideoMemoryFree;
    // Six bytes per pixel is the least that is accepted and ten is the point where 32-bit is
    // preferred. At 1024x768 the limits are 4718592 and 7864320 bytes, so a card with 6000000 free
    // passes but tries 16-bit first.
    if (memory < pixels * 6) {
        // Set by hand rather than through Fail because there is no result code to report: the
        // display has not been asked yet.
        ErrorStage = 7;
        ErrorCode = 0;
        Log::Printf("DD:insufficient video memory\n");
        return false;
    }
    int first = 32, second = 16;
    if (memory < pixels * 10) {
        Log::Printf("Small video memory - prefer 16-bit display.\n");
        first = 16, second = 32;
    } else {
        Log::Printf("Plenty video memory - prefer 32-bit display.\n");
    }
    r = DD->SetDisplayMode(Width, Height, first);
    if (!gfx::Failed(r)) {
        Depth = first;
    } else {
        // The preference is not a demand: if the first depth is refused the other is tried, even
        // 32-bit on a card with little memory. Only the second refusal is a failure.
        r = DD->SetDisplayMode(Width, Height, second);
        if (gfx::Failed(r)) {
            return Fail(8, r, "DD:SetDisplayMode failed %08X\n");
        }
        Depth = second;
    }
    Log::Printf("Display mode %dx%dx%d\n", Width, Height, Depth);
    return true;
}

void D3DDisplay::SetWindowStyle()
{
    if (Fullscreen) {
        gfx::SetFullscreenWindowStyle(Window, Width, Height);
    } else {
        gfx::SetWindowedWindowStyle(Window, Width, Height);
    }
}

// Used on release. The zero size differs from SetWindowStyle, which passes the real Width and
// Height.
void D3DDisplay::SetWindowedStyle()
{
    gfx::SetWindowedWindowStyle(Window, 0, 0);
}

void D3DDisplay::RestoreDisplayMode()
{
    if (DD) {
        DD->RestoreDisplayMode();
    }
}

// Makes the front and back surfaces, as a flip chain in fullscreen if the driver grants one and
// otherwise as a primary with a separate back buffer to copy from. Expects Primary and Back to be
// null, as ReleaseSurfaces leaves them. Flipping tells the rest of the class which arrangement was
// made.
bool D3DDisplay::CreateSurfaces()
{
    gfx::Result r;
    if (!Fullscreen) {
        // A windowed primary is the whole desktop. The clipper ties copies to the visible part of
        // our window, so they do not paint over other windows.
        r = DD->CreateClipper(&Clipper);
        if (gfx::Failed(r)) {
            return Fail(9, r, "DD:CreateClipper failed %08X\n");
        }
        r = Clipper->SetWindow(Window);
        if (gfx::Failed(r)) {
            return Fail(9, r, "DD:Clipper::SetHWnd failed %08X\n");
        }
    } else {
        gfx::SurfaceDesc flip;
        flip.caps
            = gfx::SurfacePrimary | gfx::SurfaceFlip | gfx::SurfaceComplex | gfx::Surface3DDevice;
        flip.backBufferCount = 1;
        r = DD->CreateSurface(flip, &Primary);
        if (gfx::Failed(r)) {
            // Not a failure: Primary is put back to null so that the block below makes the copying
            // arrangement instead.
            Log::Printf("Unable to get flipper surface (%08X)\n", r);
            Primary = nullptr;
        } else {
            Log::Printf("Flipper surface\n");
            r = Primary->GetAttachedSurface(gfx::SurfaceBackBuffer, &Back);
            if (gfx::Failed(r)) {
                return Fail(10, r, "DD:GetAttachedSurface failed %08X\n");
            }
            Flipping = true;
        }
    }
    // Reached in windowed mode and in fullscreen without a flip chain alike.
    if (!Primary) {
        gfx::SurfaceDesc plain;
        plain.caps = gfx::SurfacePrimary;
        r = DD->CreateSurface(plain, &Primary);
        if (gfx::Failed(r)) {
            Primary = nullptr;
            return Fail(11, r, "DD:CreateSurface failed %08X\n");
        }
        Log::Printf("Blit surface\n");
        gfx::SurfaceDesc back;
        back.caps = gfx::SurfaceOffscreenPlain | gfx::Surface3DDevice;
        back.width = Width;
        back.height = Height;
        r = DD->CreateSurface(back, &Back);
        if (gfx::Failed(r)) {
            Back = nullptr;
            return Fail(11, r, "DD:CreateSurface failed %08X\n");
        }
    }
    if (!Fullscreen) {
        Primary->SetClipper(Clipper);
    }
    gfx::SurfaceDesc desc;
    r = Back->GetSurfaceDesc(desc);
    if (gfx::Failed(r)) {
        return Fail(12, r, "DD:GetSurfaceDesc failed %08X\n");
    }
    // The back buffer's real format is taken over, which gives Depth its value in windowed mode
    // and confirms it in fullscreen.
    BackFormat = desc.format;
    Depth = desc.format.bitCount;
    Pitch = desc.pitch;
    const char *memory = (desc.caps & gfx::SurfaceSystemMemory) ? "System"
        : (desc.caps & gfx::SurfaceVideoMemory)                 ? "Video"
                                                                : "";
    Log::Printf("Surface\n");
    Log::Printf("\tMemory:\t%s\n", memory);
    Log::Printf("\tSize:  \t%dx%dx%d\n", desc.width, desc.height, desc.format.bitCount);
    Log::Printf("\tRGBA:  \t%08x/%08x/%08x/%08x\n", desc.format.redMask, desc.format.greenMask,
        desc.format.blueMask, desc.format.alphaMask);
    r = Primary->QueryGammaControl(&Gamma);
    // Gamma control is optional. Without it Gamma is null, SetFade does nothing and creation still
    // succeeds.
    if (gfx::Failed(r)) {
        Gamma = nullptr;
        Log::Printf("GetGammaControl Error %08X\n", r);
    }
    return true;
}

void D3DDisplay::ReleaseSurfaces()
{
    Put(Gamma);
    Put(Back);
    Put(Primary);
    Put(Clipper);
    // Must go with the surfaces, since CreateSurfaces sets it to true but never to false; a stale
    // true would make EndScene flip a primary that has no back buffer attached.
    Flipping = false;
}

// Makes the depth buffer at the size of the back buffer and attaches it. Needs a created device,
// whose guid selects the format list, and a Back to attach to.
bool D3DDisplay::CreateZBuffer()
{
    ZFormat16 = ZFormat24 = ZFormat32 = false;
    gfx::Result r = D3D->EnumZBufferFormats(DeviceGuid, EnumZBuffer, this);
    if (gfx::Failed(r)) {
        return Fail(15, r, "D3D:EnumZBufferFormats failed %08X\n");
    }
    // The smallest format wins: a driver that offers 16, 24 and 32 bits gets a 16-bit buffer, in
    // keeping with the tight memory sums in SetMode.
    int bits = ZFormat16 ? 16 : ZFormat24 ? 24 : ZFormat32 ? 32 : 0;
    gfx::SurfaceDesc z;
    // The depth buffer must lie where the rasterizer works: video memory for the hardware kinds,
    // system memory for the software ones.
    z.caps = gfx::SurfaceZBuffer
        | (HardwareDevice ? gfx::SurfaceVideoMemory : gfx::SurfaceSystemMemory);
    z.width = Width;
    z.height = Height;
    z.format = gfx::FormatDepth(bits);
    r = DD->CreateSurface(z, &ZBuffer);
    if (gfx::Failed(r)) {
        ZBuffer = nullptr;
        return Fail(16, r, "D3D:CreateSurface(Z) failed %08X\n");
    }
    Log::Printf("ZBuffer %d-bit\n", bits);
    r = Back->AddAttachedSurface(ZBuffer);
    if (gfx::Failed(r)) {
        return Fail(17, r, "D3D:AddAttachedSurface(Z) failed %08X\n");
    }
    // The device was created before the depth buffer was attached. Setting the same target again
    // makes it take notice of the attachment.
    r = Device->SetRenderTarget(Back);
    if (gfx::Failed(r)) {
        return Fail(18, r, "D3D:SetRenderTarget failed %08X\n");
    }
    return true;
}

void D3DDisplay::ReleaseZBuffer()
{
    Put(ZBuffer);
}

// The text batch goes first, while the device it was meant for still exists.
void D3DDisplay::ReleaseDevice()
{
    DiscardTextBatch();
    Put(Device);
    DeviceMade = HardwareDevice = TnLDevice = false;
}

// ---------------------------------------------------------------------------------------------
// Transforms

bool D3DDisplay::SendTransform(gfx::TransformKind kind, const Matrix &m)
{
    return Device && !gfx::Failed(Device->SetTransform(kind, ToLayer(m)));
}

// Replaces the top `levels` of the screen stack (projection, view, world).
void D3DDisplay::RebuildScreenStack(int levels, const Matrix &projection, const Matrix &view)
{
    ScreenStale = true;
    if (Screen.Top < levels + 1) {
        return; // no viewport yet: SetupViewport builds the whole stack
    }
    // The stack holds viewport, projection, view and world from the bottom up, each multiplied
    // onto the one below. With levels 3 the viewport alone survives; with 2 the projection stays
    // as well. The world is pushed again in every case because it sits on top.
    Screen.Pop(levels);
    if (levels >= 3) {
        Screen.PushMultiply(projection);
    }
    if (levels >= 2) {
        Screen.PushMultiply(view);
    }
    Screen.PushMultiply(World.TopMatrix());
}

// Sets the viewport, the projection and the complete screen stack. The projection is rebuilt from
// NearPlane, FarPlane and FieldOfViewScale, so those settings survive a new device, whereas the
// view and camera return to identity and must be set again.
bool D3DDisplay::SetupViewport()
{
    ViewportDesc = gfx::Viewport { 0, 0, Width, Height, 0.0f, 1.0f };
    gfx::Result r = Device->SetViewport(ViewportDesc);
    if (gfx::Failed(r)) {
        return Fail(21, r, "D3D:SetViewport failed %08X\n");
    }
    // Maps depth to 0..1 after the divide by w, which m[11] makes equal to z. With near 1 and far
    // 101, q is 1.01: z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
    const float q = FarPlane / (FarPlane - NearPlane);
    Projection.Zero();
    Projection.m[0] = FieldOfViewScale * static_cast<float>(Height) / static_cast<float>(Width);
    Projection.m[5] = FieldOfViewScale;
    Projection.m[10] = q;
    Projection.m[11] = 1.0f;
    Projection.m[14] = -q * NearPlane;
    r = Device->SetTransform(gfx::TransformKind::Projection, ToLayer(Projection));
    if (gfx::Failed(r)) {
        return Fail(22, r, "D3D:SetTransform failed %08X\n");
    }
    View.SetIdentity();
    CameraMatrix.SetIdentity();
    Matrix viewport;
    // Turns projected -1..1 coordinates into pixels. x = -1 lands on 0 and x = +1 on twice
    // HalfWidth; the negative y scale puts +1 at the top row, 0, since screen rows count
    // downwards.
    viewport.m[0] = HalfWidth;
    viewport.m[5] = -HalfHeight;
    viewport.m[12] = HalfWidth;
    viewport.m[13] = HalfHeight;
    Screen.Reset();
    Screen.PushMultiply(viewport);
    Screen.PushMultiply(Projection);
    Screen.PushMultiply(View);
    Screen.PushMultiply(Matrix::IdentityMatrix);
    ScreenStale = true;
    return true;
}

// Changes the near and far planes without touching the field of view. An invalid range is ignored,
// and so is any call in 2D mode, where the device holds another projection that must not be
// overwritten.
void D3DDisplay::SetDepthRange(float nearPlane, float farPlane)
{
    // Written as a negated condition so that NaN arguments are rejected too. It also guarantees
    // that the divisor below is positive.
    if (!(nearPlane >= 0.0f && nearPlane < farPlane) || Is2D) {
        return;
    }
    NearPlane = nearPlane;
    FarPlane = farPlane;
    const float q = FarPlane / (FarPlane - NearPlane);
    Projection.m[10] = q;
    Projection.m[14] = -q * NearPlane;
    SendTransform(gfx::TransformKind::Projection, Projection);
    RebuildScreenStack(3, Projection, View);
}

void D3DDisplay::SetFieldOfView(float angle)
{
    // The angle is the vertical field of view; the horizontal scale follows
    // the screen's aspect as in the default projection.
    if (!(angle > 0.01f && angle < 3.13f) || Is2D) {
        return;
    }
    // An angle of 90 degrees gives 1 / tan(45 degrees) = 1; on a 640x480 screen m[5] is then 1 and
    // m[0] is 0.75. The scale is kept even while the size is still zero, and SetupViewport applies
    // it later.
    FieldOfViewScale = 1.0f / std::tan(angle * 0.5f);
    if (Width > 0 && Height > 0) {
        Projection.m[0] = FieldOfViewScale * static_cast<float>(Height) / static_cast<float>(Width);
        Projection.m[5] = FieldOfViewScale;
        SendTransform(gfx::TransformKind::Projection, Projection);
        RebuildScreenStack(3, Projection, View);
    }
}

// Takes the world-to-camera matrix, adds the current shake and derives the camera's own placement
// from the result. In 2D mode it is refused and nothing is stored, so the caller has to set the
// camera again after leaving 2D.
bool D3DDisplay::SetCamera(const Matrix &view)
{
    if (Is2D) {
        return false;
    }
    Matrix shake;
    shake.FromQuaternion(ShakeRotation);
    View.Multiply(shake, view);
    RebuildScreenStack(2, Projection, View);
    SendTransform(gfx::TransformKind::View, View);
    CameraMatrix = View;
    // Inverting as a rigid transform relies on `view` holding rotation and translation without
    // scale.
    CameraMatrix.InvertRigid();
    return true;
}

// Switches between the 3D transforms and a flat pair in pixel units. The flat pair lives in local
// matrices, so Projection and View keep the 3D values, and switching back just sends them again.
// The setters above refuse to work while Is2D is set, which keeps that copy intact.
bool D3DDisplay::Set2D(bool on)
{
    if (Is2D == on) {
        return true;
    }
    if (on) {
        Matrix projection;
        // Together with the view scale this makes y independent of the width: at 640x480, 2 / 640
        // * 640 / 480 = 2 / 480, so y = 240 reaches the edge at 1.
        projection.m[5]
            = Height > 0 ? static_cast<float>(Width) / static_cast<float>(Height) : 1.0f;
        projection.m[11] = 1.0f;
        Matrix view;
        view.m[0] = view.m[5] = Width > 0 ? 2.0f / static_cast<float>(Width) : 1.0f;
        view.m[10] = 0.0f;
        SendTransform(gfx::TransformKind::Projection, projection);
        SendTransform(gfx::TransformKind::View, view);
        RebuildScreenStack(3, projection, view);
        Is2D = true;
    } else {
        SendTransform(gfx::TransformKind::Projection, Projection);
        SendTransform(gfx::TransformKind::View, View);
        RebuildScreenStack(3, Projection, View);
        Is2D = false;
    }
    return true;
}

// Sends the top world matrix if it changed since the last call, so draws must call this before
// they rely on the device's world transform.
void D3DDisplay::FlushWorld()
{
    if (!World.Dirty) {
        return;
    }
    SendTransform(gfx::TransformKind::World, World.TopMatrix());
    const bool scaled = World.ScaleMask != 0;
    // A scaled matrix also scales the normals and would falsify the lighting, so normalizing is
    // switched on for it. NormalizeSent mirrors the device to spare repeated calls, and has to be
    // reset whenever the device starts over.
    if (Device && scaled != NormalizeSent) {
        Device->SetRenderState(gfx::RenderState::NormalizeNormals, scaled ? 1 : 0);
        NormalizeSent = scaled;
    }
    World.Dirty = false;
    ScreenStale = true;
}

// ---------------------------------------------------------------------------------------------
// The frame

bool D3DDisplay::BeginScene(bool clearTarget)
{
    if (!Back || !ZBuffer || !Device) {
        return false;
    }
    // Draws held from a frame that never sent them are not drawn into this one.
    Held.clear();
    Sorting = false;
    // Depth is cleared even when the picture is kept. The value 1.0 is the far plane, so with the
    // less-or-equal test anything inside the range passes at first.
    std::uint32_t flags = gfx::ClearZBuffer | (clearTarget ? gfx::ClearTarget : 0);
    gfx::Result r = Device->Clear(flags, ClearColor, 1.0f);
    if (gfx::Failed(r)) {
        Log::Printf("Error clearing screen (%08X)\n", r);
        // Lost surfaces fail the clear as well; restore them so that the
        // next frame can draw.
        if (r == gfx::ErrSurfaceLost) {
            RestoreLost();
        }
        return false;
    }
    r = Device->BeginScene();
    if (!gfx::Failed(r)) {
        World.Reset();
        Atlas.NextFrame();
        return true;
    }
    // Closes whatever the failed start may have left open, so that the retry below does not begin
    // inside a scene.
    Device->EndScene();
    if (r == gfx::ErrSurfaceLost && RestoreLost()) {
        r = Device->BeginScene();
        if (!gfx::Failed(r)) {
            World.Reset();
            Atlas.NextFrame();
            return true;
        }
        Log::Printf("* BeginScene retry failed %08X\n", r);
        return false;
    }
    Log::Printf("* BeginScene failed %08X\n", r);
    return false;
}

// Finishes the frame and shows it. A false result means that this frame did not reach the screen;
// lost surfaces may already have been restored by then, and the next frame can go on.
bool D3DDisplay::EndScene()
{
    if (!Back || !Primary || !Device) {
        return false;
    }
    // Has to come before the device's EndScene, while drawing is still allowed.
    DrawCaption();
    gfx::Result r = Device->EndScene();
    if (r == gfx::ErrSurfaceLost) {
        if (!RestoreAll()) {
            return false;
        }
    } else if (gfx::Failed(r)) {
        Log::Printf("* EndScene failed %08X\n", r);
        return false;
    }
    if (Flipping) {
        r = Primary->Flip(nullptr, gfx::FlipNoVSync);
    } else {
        gfx::Rect client = gfx::ClientRectOnScreen(Window);
        // The target is forced to the back buffer's size, because a client area of another size
        // would make the blit stretch the picture.
        client.right = client.left + Width;
        client.bottom = client.top + Height;
        r = Primary->Blt(&client, Back, nullptr, gfx::BltWait);
    }
    if (!gfx::Failed(r)) {
        return true;
    }
    if (r == gfx::ErrSurfaceLost) {
        RestoreLost();
        return false;
    }
    Log::Printf(Flipping ? "* Flip failed %08X\n" : "* Blt failed %08X\n", r);
    return false;
}

// Shows the existing back buffer again without drawing, for instance when the window was
// uncovered. Also used with a flip chain, where it copies instead of flipping, so the back buffer
// stays the same one.
bool D3DDisplay::Refresh()
{
    if (!Back || !Primary || !Device) {
        return false;
    }
    gfx::Rect client = gfx::ClientRectOnScreen(Window);
    client.right = client.left + Width;
    client.bottom = client.top + Height;
    std::uint32_t flags = gfx::BltAsync | gfx::BltDoNotWait;
    // Eleven attempts at most, counting both kinds of retry, so a surface that is lost again after
    // each restore cannot hold the caller forever.
    for (int retries = 0;; retries++) {
        if (retries > 10) {
            return false;
        }
        gfx::Result r = Primary->Blt(&client, Back, nullptr, flags);
        if (!gfx::Failed(r)) {
            return true;
        }
        if (r == gfx::ErrWasStillDrawing) {
            // The first attempt does not wait. Once the blitter has proved busy, the remaining
            // attempts wait for it instead of using up the retries.
            flags = gfx::BltWait;
        } else if (r == gfx::ErrSurfaceLost) {
            if (!RestoreLost()) {
                return false;
            }
        } else {
            Log::Printf("* Blit (Refresh) failed %08X\n", r);
            return false;
        }
    }
}

// Restores the screen surfaces and the depth buffer, without their contents. False also covers the
// wrong-mode case, in which RestoreAll has done the work and told the listener; RestoreLost
// depends on that to avoid remaking the video data twice.
bool D3DDisplay::RestoreSurfaces()
{
    LastRestoreWrongMode = false;
    if (!Back || !Primary || !ZBuffer || !Device) {
        Log::Printf("* Restore null surfaces\n");
        return false;
    }
    gfx::Result r = Primary->Restore();
    if (r == gfx::ErrWrongMode) {
        // The display changed mode under the surfaces: only making them again
        // helps, and that is the whole restore's job.
        LastRestoreWrongMode = true;
        RestoreAll();
        return false;
    }
    if (gfx::Failed(r)) {
        Log::Printf("* Restore primary failed %08X\n", r);
        return false;
    }
    // In a flip chain the back buffer is restored along with the primary; a separate one has to be
    // restored by itself.
    if (!Flipping) {
        r = Back->Restore();
        if (gfx::Failed(r)) {
            Log::Printf("* Restore backbuffer failed %08X\n", r);
            return false;
        }
    }
    r = ZBuffer->Restore();
    if (gfx::Failed(r)) {
        Log::Printf("* Restore Zbuffer failed %08X\n", r);
        return false;
    }
    return true;
}

// The lighter of the two restores: the screen surfaces are brought back one by one, then the video
// copies of textures are dropped and dependent data is remade. Called when a frame operation
// reports a lost surface.
bool D3DDisplay::RestoreLost()
{
    // A wrong mode is handled, the listener told, by the whole restore.
    if (!RestoreSurfaces()) {
        return false;
    }
    ReleaseVideoTextures();
    RemakeVideoData();
    return true;
}

// The effects come first, so that the listener finds them ready when it is told.
void D3DDisplay::RemakeVideoData()
{
    RemakeEffectData();
    if (RestoreListener) {
        RestoreListener->OnRestore();
    }
}

// Restores every surface of the display at once and is the path that handles a changed mode.
// Returns true only if the old surfaces came back; after a mode change it returns false because
// the current frame is gone.
bool D3DDisplay::RestoreAll()
{
    if (!DD || !Device) {
        return false;
    }
    // Dropped before the restore so that no time goes into bringing back video copies whose
    // contents are lost anyway.
    ReleaseVideoTextures();
    gfx::Result r = DD->RestoreAllSurfaces();
    if (!gfx::Failed(r)) {
        RemakeVideoData();
        return true;
    }
    if (r == gfx::ErrWrongMode) {
        // Surfaces of another mode cannot be restored: make them again for the
        // current mode, so that the next frame draws.
        Recreate();
        RemakeVideoData();
        return false;
    }
    Log::Printf("* RestoreAllSurfaces failed %08X\n", r);
    return false;
}

// Makes the surfaces and the device anew while keeping DD, D3D, the dynamic vertex buffer and the
// system copies of textures. Release runs from the dependent objects to the ones they depend on,
// and creation follows the same order as Create. Most steps still record their stage on failure.
bool D3DDisplay::Recreate()
{
    if (!DD || !D3D) {
        return false;
    }
    ReleaseVideoTextures();
    ReleaseZBuffer();
    ReleaseDevice();
    ReleaseSurfaces();
    RestoreDisplayMode();
    if (!SetMode() || !CreateSurfaces()) {
        return false;
    }
    if (!CreateDeviceInOrder(false)) {
        return false;
    }
    if (!CreateZBuffer() || !ReadDeviceCaps(false) || !SetupViewport()) {
        return false;
    }
    // A new device knows nothing of the states sent to the old one, so they and their mirrors in
    // this class are set again.
    SetDefaultStates();
    return true;
}

// Takes everything down in the reverse of its dependencies: what hangs on the device, the device,
// D3D, the surfaces and last DD. Does nothing without DD, so repeated calls are harmless.
// ErrorStage and ErrorCode are left for the caller to read.
void D3DDisplay::Release()
{
    if (!DD) {
        return;
    }
    ReleaseZBuffer();
    ClearCaches();
    Put(DynamicVB);
    ReleaseDevice();
    Put(D3D);
    ReleaseSurfaces();
    // Needs DD, so it must come before DD is released.
    RestoreDisplayMode();
    SetWindowedStyle();
    Put(DD);
    DDCaps = gfx::DrawCaps {};
    DeviceDesc = gfx::DeviceDesc {};
    BackFormat = gfx::PixelFormat {};
    DriverChosen = DeviceMade = HardwareDevice = TnLDevice = false;
    HaveDriverGuid = false;
    DriverGuid = DeviceGuid = gfx::Guid {};
    Is2D = false;
    NormalizeSent = false;
}

// True says that the request was made, not that it succeeded; the result of the call is not looked
// at.
bool D3DDisplay::FlipToGDI()
{
    if (!DD || (DDCaps.caps & gfx::CapsNoFlipToGdi)) {
        return false;
    }
    DD->FlipToGDISurface();
    return true;
}

// Blends the whole screen towards FadeColor through the gamma ramp, without redrawing: level 0
// shows the plain brightness curve, level 1 the flat fade colour. Works in fullscreen with gamma
// control; otherwise it returns with GammaTable unchanged.
void D3DDisplay::SetFade(float level)
{
    if (!Fullscreen || !Gamma) {
        return;
    }
    // A brightness of 0 or below would make the exponent infinite.
    const float brightness = Brightness > 0.01f ? Brightness : 0.01f;
    const float l = Clamp(level, 0.0f, 1.0f);
    auto channel = [](float c) {
        // The extra half keeps the truncation from falling short at the top: 1.0 becomes exactly
        // 65535.
        float v = Clamp(c, 0.0f, 1.0f) * 65535.5f;
        return static_cast<float>(static_cast<int>(v));
    };
    const float fade[3] = { channel(FadeColor.r), channel(FadeColor.g), channel(FadeColor.b) };
    gfx::GammaRamp ramp;
    std::uint16_t *out[3] = { ramp.red, ramp.green, ramp.blue };
    for (int i = 0; i < 256; i++) {
        // The exponent is 1 / brightness, so values above 1 lift the middle tones while 0 and 255
        // stay at the ends of the curve.
        float g = static_cast<float>(static_cast<int>(
            std::pow(static_cast<float>(i) / 255.0f, 1.0f / brightness) * 65535.5f));
        for (int c = 0; c < 3; c++) {
            // The 0.499999 rounds to the nearest step. With brightness 1, level 0.5 and a black
            // fade, i = 128 gives g = 32896 and v = 16448, which GammaTable keeps as 16448 >> 8 =
            // 64.
            int v = static_cast<int>((1.0f - l) * g + l * fade[c] + 0.499999f);
            v = v < 0 ? 0 : v > 65535 ? 65535 : v;
            out[c][i] = static_cast<std::uint16_t>(v);
            GammaTable[c][i] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    Gamma->SetGammaRamp(0, ramp);
}

// Drops the video copies but keeps the entries and their system copies, from which the video ones
// can be made again. Slot 0 is the empty placeholder and is left out.
void D3DDisplay::ReleaseVideoTextures()
{
    DropLineImages(false);
    for (int i = 1; i < CacheSlots; i++) {
        // A stage must not keep a copy that is released here.
        ForgetBinding(Textures[i].Video);
        Put(Textures[i].Video);
        NoBitmapCopy[i] = false; // the memory freed may take it now
    }
}

void D3DDisplay::SetClearColor(const ::Color &c)
{
    ClearColor = PackArgb(c);
}

// The device states every new device starts from.
void D3DDisplay::SetDefaultStates()
{
    if (!Device) {
        return;
    }
    using gfx::RenderState;
    using gfx::StageState;
    // Results are ignored on purpose of form: a state that the device refuses does not keep the
    // following ones from being sent.
    auto rs = [this](RenderState s, std::uint32_t v) { Device->SetRenderState(s, v); };
    auto ts = [this](int stage, StageState s, std::uint32_t v) {
        Device->SetTextureStageState(stage, s, v);
    };
    rs(RenderState::AlphaBlendEnable, 1);
    rs(RenderState::FillMode, gfx::FillSolid);
    rs(RenderState::ZEnable, 1);
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::Lighting, 1);
    rs(RenderState::SpecularEnable, 1);
    for (int stage = 0; stage < 2; stage++) {
        ts(stage, StageState::MagFilter, gfx::FilterLinear);
        ts(stage, StageState::MinFilter, gfx::FilterLinear);
    }
    for (int stage = 0; stage < 2; stage++) {
        ts(stage, StageState::AddressU, gfx::AddressWrap);
        ts(stage, StageState::AddressV, gfx::AddressWrap);
    }
    rs(RenderState::DitherEnable, 0);
    rs(RenderState::FogEnable, 0);
    rs(RenderState::CullMode, gfx::CullCcw);
    rs(RenderState::ShadeMode, gfx::ShadeGouraud);
    rs(RenderState::ZFunc, gfx::CmpLessEqual);
    rs(RenderState::SrcBlend, gfx::BlendSrcAlpha);
    rs(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
    rs(RenderState::TexturePerspective, 1);
    rs(RenderState::ColorKeyEnable, 1);
    rs(RenderState::Rop2, gfx::Rop2CopyPen);
    rs(RenderState::Extents, 0);
    rs(RenderState::AlphaTestEnable, 0);
    rs(RenderState::AlphaFunc, gfx::CmpAlways);
    rs(RenderState::AlphaRef, 0);
    rs(RenderState::AlphaBlendEnable, 1);
    rs(RenderState::ColorVertex, 1);
    // Stage 0 multiplies the texture by the lit vertex colour, for colour and alpha alike. Stage 1
    // is disabled, so drawing starts with a single texture.
    ts(0, StageState::ColorOp, gfx::OpModulate);
    ts(0, StageState::ColorArg1, gfx::ArgTexture);
    ts(0, StageState::ColorArg2, gfx::ArgDiffuse);
    ts(0, StageState::AlphaOp, gfx::OpModulate);
    ts(0, StageState::AlphaArg1, gfx::ArgTexture);
    ts(0, StageState::AlphaArg2, gfx::ArgDiffuse);
    ts(1, StageState::ColorOp, gfx::OpDisable);
    ts(1, StageState::AlphaOp, gfx::OpDisable);
    ts(0, StageState::TexCoordIndex, 0);
    ts(1, StageState::TexCoordIndex, 1);
    // Exactly one fog mode is linear. Fog is computed per vertex where the device can do so and
    // from the table otherwise; it stays off until FogEnable is set.
    if (DeviceDesc.vertexProcessingCaps & gfx::VertexFog) {
        rs(RenderState::FogTableMode, gfx::FogNone);
        rs(RenderState::FogVertexMode, gfx::FogLinear);
    } else {
        rs(RenderState::FogTableMode, gfx::FogLinear);
        rs(RenderState::FogVertexMode, gfx::FogNone);
    }
    rs(RenderState::NormalizeNormals, 0);
    // From here on the members repeat what was just sent. Changing a default above without its
    // mirror would make later code skip a state change that the device still needs.
    NormalizeSent = false;
    StateMask = 0xFF;
    CullMode = 2;
    ShadeMode = 1;
    Stage0Enabled = true;
    Stage1Enabled = false;
    CurrentBlend = 0;
    // A new device has no material or texture bound: the next draw must send them.
    CurrentMaterial = CurrentTexture0 = CurrentTexture1 = 0;
}
