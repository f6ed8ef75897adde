// The graphics layer: display drivers, modes, surfaces, clippers, the gamma
// control, the 3-D device and vertex buffers, answering call by call with
// result codes the way the display code expects of its graphics API. Two
// backends: OpenGL (compatibility profile, fixed function) on the main
// window, and a null backend that draws nothing. Both answer from a hardware
// profile and obey a fault plan, and the layer can record every call, so
// that creation stages, capability decisions and surface-loss paths can be
// driven and checked without a graphics card.
//
// Conventions handled here once: matrices are row-vector (p' = p * M) with
// the layout of the program's Matrix; clip depth runs 0..w and pixel centres
// sit on integer coordinates; a cull mode names the winding that is culled;
// Clear ignores the depth-write, colour masks and scissor; Blt ignores every
// 3-D state. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::window {
struct Window;
}

namespace platform::gfx {

// ---------------------------------------------------------------------------------------------
// Result codes. Failures have the top bit set; the display logs them as %08X.

using Result = std::uint32_t;
constexpr Result Ok = 0;
constexpr Result ErrGeneric = 0x8A470001;
constexpr Result ErrInvalidArg = 0x8A470002;
constexpr Result ErrOutOfMemory = 0x8A470003;
constexpr Result ErrUnsupported = 0x8A470004;
constexpr Result ErrNotFound = 0x8A470005;
constexpr Result ErrSurfaceLost = 0x8A470010;
constexpr Result ErrWasStillDrawing = 0x8A470011;
constexpr Result ErrWrongMode = 0x8A470012;
constexpr Result ErrOutOfVideoMemory = 0x8A470013;
constexpr Result ErrNoHardware = 0x8A470014; // memory queries: no accelerator; not a failure
constexpr Result ErrVertexBufferOptimized = 0x8A470015;
constexpr Result ErrNoDevice = 0x8A470016; // this kind of 3-D device cannot be made
constexpr Result ErrNotLocked = 0x8A470017;

constexpr bool Failed(Result r)
{
    return (r & 0x80000000u) != 0;
}

// ---------------------------------------------------------------------------------------------
// Plain records.

struct Guid {
    std::uint8_t bytes[16] = {};
    bool operator==(const Guid &) const = default;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Row-vector, row-major 4x4: the program's Matrix layout.
struct Matrix4 {
    float m[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
};

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

// Driver capabilities. The bits the display reads:
constexpr std::uint32_t Caps3D = 0x1;            // dwCaps: 3-D acceleration
constexpr std::uint32_t CapsBlit = 0x40;         // dwCaps: blits
constexpr std::uint32_t CapsNoFlipToGdi = 0x400; // dwCaps: FlipToGDISurface refused
constexpr std::uint32_t CapsVBlank = 0x80000;    // dwCaps: vertical-blank status
constexpr std::uint32_t CapsColorKey = 0x400000; // dwCaps: colour keys
constexpr std::uint32_t Caps2Certified = 0x1;
constexpr std::uint32_t Caps2AgpSurface = 0x200;
constexpr std::uint32_t Caps2Gamma = 0x20000;
constexpr std::uint32_t Caps2CanRenderWindowed = 0x80000;
constexpr std::uint32_t Caps2NoVSync = 0x400000;
constexpr std::uint32_t Caps2TextureManage = 0x800000;
constexpr std::uint32_t FxAlphaBlit = 0x2; // fxAlphaCaps

struct DrawCaps {
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
    std::uint32_t fxAlphaCaps = 0;
    std::uint32_t surfaceCaps = 0; // SurfaceCaps bits the driver's surfaces can have
};

// Surface capability bits (descriptions and memory queries). Surface3DDevice
// is the bit a driver must offer for 3-D rendering.
constexpr std::uint32_t SurfacePrimary = 0x1;
constexpr std::uint32_t SurfaceFlip = 0x2;
constexpr std::uint32_t SurfaceComplex = 0x4;
constexpr std::uint32_t SurfaceBackBuffer = 0x8;
constexpr std::uint32_t SurfaceOffscreenPlain = 0x10;
constexpr std::uint32_t SurfaceTexture = 0x20;
constexpr std::uint32_t SurfaceZBuffer = 0x40;
constexpr std::uint32_t SurfaceSystemMemory = 0x100;
constexpr std::uint32_t SurfaceVideoMemory = 0x200;
constexpr std::uint32_t SurfaceLocalVideoMemory = 0x400;
constexpr std::uint32_t Surface3DDevice = 0x2000;

// Pixel-format flags.
constexpr std::uint32_t PixelRgb = 0x1;
constexpr std::uint32_t PixelAlpha = 0x2;
constexpr std::uint32_t PixelPalette4 = 0x4;
constexpr std::uint32_t PixelPalette8 = 0x8;
constexpr std::uint32_t PixelZBuffer = 0x10;

struct PixelFormat {
    std::uint32_t flags = 0;
    int bitCount = 0; // colour bits, or depth bits of a depth format
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    bool operator==(const PixelFormat &) const = default;
};

// The formats of the program's bitmaps and of the display's own surfaces.
PixelFormat FormatRgb565();
PixelFormat FormatXrgb1555();
PixelFormat FormatArgb1555();
PixelFormat FormatArgb4444();
PixelFormat FormatRgb888();
PixelFormat FormatXrgb8888();
PixelFormat FormatArgb8888();
PixelFormat FormatDepth(int bits);
PixelFormat FormatForDepth(int bits); // 16: 565, 24: 888, else X8R8G8B8

// A surface description. For CreateSurface, zero fields are "not given";
// memory, when given, is the caller's pixel buffer, used in place (never
// copied) for as long as the surface lives.
struct SurfaceDesc {
    std::uint32_t caps = 0;
    int width = 0, height = 0;
    int pitch = 0; // bytes per row
    void *memory = nullptr;
    PixelFormat format;
    int backBufferCount = 0;
    int refreshRate = 0;
};

struct DeviceIdentifier {
    std::string driver;
    std::string description;
    std::uint32_t versionHigh = 0, versionLow = 0; // four 16-bit words, high to low
};

// 3-D device capabilities. The bits the display reads:
constexpr std::uint32_t DevSysmemVertices = 0x40; // transformed vertices from system memory
constexpr std::uint32_t DevVidmemVertices = 0x80; // transformed vertices from video memory
constexpr std::uint32_t DevSysmemTextures = 0x100;
constexpr std::uint32_t DevVidmemTextures = 0x200;
constexpr std::uint32_t DevHardwarePrimitives = 0x400;
constexpr std::uint32_t DevAgpTextures = 0x1000;
constexpr std::uint32_t DevSeparateTextureMemories = 0x4000;
constexpr std::uint32_t DevHardwareTnL = 0x10000;
constexpr std::uint32_t TexCapsAlpha = 0x4; // triangle texture caps
constexpr std::uint32_t TexOpAdd = 0x40;    // texture-op caps
constexpr std::uint32_t TexOpBlendDiffuse = 0x800;
constexpr std::uint32_t TexOpBlendTexture = 0x1000;
constexpr std::uint32_t TexOpBlendFactor = 0x2000;
constexpr std::uint32_t TexOpBlendCurrent = 0x8000;
constexpr std::uint32_t VertexFog = 0x4; // vertex-processing caps
constexpr std::uint32_t VertexDirectionalLights = 0x8;
constexpr std::uint32_t VertexPositionalLights = 0x10;

struct DeviceDesc {
    std::uint32_t devCaps = 0;
    std::uint32_t triTextureCaps = 0;
    std::uint32_t textureOpCaps = 0;
    std::uint32_t vertexProcessingCaps = 0;
    int maxSimultaneousTextures = 0;
    int maxTextureBlendStages = 0;
    int minTextureWidth = 0, minTextureHeight = 0;
    int maxTextureWidth = 0, maxTextureHeight = 0;
    int maxTextureRepeat = 0;
    int maxActiveLights = 0;
    float guardBandLeft = 0, guardBandTop = 0, guardBandRight = 0, guardBandBottom = 0;
    float maxVertexW = 0;
    Guid deviceGuid;
};

struct GammaRamp {
    std::uint16_t red[256] = {};
    std::uint16_t green[256] = {};
    std::uint16_t blue[256] = {};
};

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0.0f;
};

enum class LightType : std::uint32_t { Point = 1, Spot = 2, Directional = 3 };

// Position and direction are in world space.
struct Light {
    LightType type = LightType::Directional;
    ColorValue diffuse, specular, ambient;
    float position[3] = {};
    float direction[3] = { 0, 0, 1 };
    float range = 0, falloff = 0;
    float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0; // inner and outer cone, radians
};

// The kinds of 3-D device, best first.
enum class DeviceKind { TnLHal = 0, Hal = 1, Mmx = 2, Rgb = 3 };
constexpr int DeviceKindCount = 4;
Guid DeviceGuid(DeviceKind kind);
const char *DeviceKindName(DeviceKind kind); // "TnLHal", "HAL", "MMX", "RGB"

// Flags of the calls.
constexpr std::uint32_t EnumAttachedSecondary = 0x1;
constexpr std::uint32_t EnumDetachedSecondary = 0x2;
constexpr std::uint32_t EnumNonDisplay = 0x4;
constexpr std::uint32_t CoopNormal = 0x1;
constexpr std::uint32_t CoopExclusive = 0x2;
constexpr std::uint32_t CoopFullscreen = 0x4;
constexpr std::uint32_t CoopAllowReboot = 0x8;
constexpr std::uint32_t CoopFpuSetup = 0x10;
constexpr std::uint32_t BltWait = 0x1;
constexpr std::uint32_t BltAsync = 0x2;
constexpr std::uint32_t BltDoNotWait = 0x4;
constexpr std::uint32_t FlipNoVSync = 0x1;
constexpr std::uint32_t ClearTarget = 0x1;
constexpr std::uint32_t ClearZBuffer = 0x2;
constexpr std::uint32_t LockWriteOnly = 0x1;
constexpr std::uint32_t LockReadOnly = 0x2;
constexpr std::uint32_t LockWait = 0x4;
constexpr std::uint32_t VbWriteOnly = 0x1;
constexpr std::uint32_t VbSystemMemory = 0x2;
constexpr std::uint32_t VbOptimized = 0x4;

// Vertex formats: position (xyz, or screen xyz + reciprocal w), then normal,
// diffuse colour (ARGB u32), then one or two texture-coordinate pairs.
constexpr std::uint32_t FvfXyz = 0x1;
constexpr std::uint32_t FvfXyzRhw = 0x2;
constexpr std::uint32_t FvfNormal = 0x4;
constexpr std::uint32_t FvfDiffuse = 0x8;
constexpr std::uint32_t FvfTex1 = 0x10;
constexpr std::uint32_t FvfTex2 = 0x20;
int VertexSize(std::uint32_t fvf); // bytes

struct VertexBufferDesc {
    std::uint32_t caps = 0;
    std::uint32_t fvf = 0;
    int vertexCount = 0;
};

enum class Primitive { TriangleList, TriangleStrip, TriangleFan, LineList, LineStrip };
enum class TransformKind { World, View, Projection };

enum class RenderState {
    FillMode, // FillSolid / FillWireframe
    ZEnable,
    ZWriteEnable,
    ZFunc, // Compare
    AlphaBlendEnable,
    SrcBlend, // Blend
    DestBlend,
    AlphaTestEnable,
    AlphaRef,  // 0..255
    AlphaFunc, // Compare
    ShadeMode, // ShadeFlat / ShadeGouraud / ShadePhong
    CullMode,  // CullNone / CullCw / CullCcw: the winding that is culled
    Lighting,
    SpecularEnable,
    DitherEnable,
    FogEnable,
    FogColor, // ARGB
    FogStart, // float bits (FloatBits)
    FogEnd,
    FogTableMode, // FogNone / FogLinear
    FogVertexMode,
    Ambient, // ARGB
    NormalizeNormals,
    TexturePerspective,
    ColorKeyEnable,
    Rop2,
    Extents,
    ColorVertex,
    LocalViewer,
    Count
};
constexpr std::uint32_t FillSolid = 1, FillWireframe = 2;
constexpr std::uint32_t ShadeFlat = 1, ShadeGouraud = 2, ShadePhong = 3;
constexpr std::uint32_t CullNone = 1, CullCw = 2, CullCcw = 3;
constexpr std::uint32_t FogNone = 0, FogLinear = 1;
constexpr std::uint32_t Rop2CopyPen = 13;
enum Compare : std::uint32_t {
    CmpNever = 1,
    CmpLess,
    CmpEqual,
    CmpLessEqual,
    CmpGreater,
    CmpNotEqual,
    CmpGreaterEqual,
    CmpAlways
};
enum Blend : std::uint32_t {
    BlendZero = 1,
    BlendOne,
    BlendSrcColor,
    BlendInvSrcColor,
    BlendSrcAlpha,
    BlendInvSrcAlpha,
    BlendDestAlpha,
    BlendInvDestAlpha
};
std::uint32_t FloatBits(float f);

enum class StageState {
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    MagFilter,
    MinFilter,
    AddressU,
    AddressV,
    TexCoordIndex,
    Count
};
enum TextureOp : std::uint32_t { OpDisable = 1, OpSelectArg1, OpSelectArg2, OpModulate, OpAdd };
enum TextureArg : std::uint32_t { ArgDiffuse = 0, ArgCurrent = 1, ArgTexture = 2 };
constexpr std::uint32_t FilterPoint = 1, FilterLinear = 2;
constexpr std::uint32_t AddressWrap = 1, AddressClamp = 3;
constexpr int MaxStages = 2;
constexpr int MaxLights = 8;

// ---------------------------------------------------------------------------------------------
// Objects. Each is reference counted: Release drops one reference and frees
// the object with the last; a getter that hands out an object adds one.

class Object {
public:
    void AddRef() { ++refs_; }
    void Release();

protected:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

private:
    int refs_ = 1;
};

class Clipper;
class GammaControl;
class Graphics3D;
class Device;
class VertexBuffer;

class Surface : public Object {
public:
    virtual Result GetSurfaceDesc(SurfaceDesc &desc) = 0;
    virtual Result GetAttachedSurface(std::uint32_t caps, Surface **out) = 0;
    virtual Result AddAttachedSurface(Surface *surface) = 0;
    virtual Result SetClipper(Clipper *clipper) = 0;
    virtual Result QueryGammaControl(GammaControl **out) = 0;
    // Stretching copy from src (srcRect, or all of it) into dst (or all of
    // this surface). Destination rectangles of the primary surface are in
    // screen coordinates. A copy into the primary shows it at once.
    virtual Result Blt(const Rect *dst, Surface *src, const Rect *srcRect, std::uint32_t flags) = 0;
    // Shows the back buffer of a flipping primary; never waits for the
    // vertical blank. The back buffer keeps its contents.
    virtual Result Flip(Surface *target, std::uint32_t flags) = 0;
    virtual Result IsLost() = 0;
    virtual Result Restore() = 0;
    // System-memory surfaces only: their pixels for the caller to read or write.
    virtual Result Lock(void **pixels, int &pitch) = 0;
    virtual Result Unlock() = 0;
};

class Clipper : public Object {
public:
    virtual Result SetWindow(window::Window *window) = 0;
};

class GammaControl : public Object {
public:
    virtual Result SetGammaRamp(std::uint32_t flags, const GammaRamp &ramp) = 0;
    virtual Result GetGammaRamp(GammaRamp &ramp) = 0;
};

class VertexBuffer : public Object {
public:
    virtual Result Lock(std::uint32_t flags, void **data, int *size) = 0;
    virtual Result Unlock() = 0;
    // Marks the buffer as laid out for the device: later locks fail.
    virtual Result Optimize(Device *device) = 0;
    virtual Result GetDesc(VertexBufferDesc &desc) = 0;
};

class Device : public Object {
public:
    virtual Result GetCaps(DeviceDesc &desc) = 0;
    // The callback returns false to stop.
    virtual Result EnumTextureFormats(bool (*callback)(const PixelFormat &, void *), void *context)
        = 0;
    virtual Result SetRenderTarget(Surface *target) = 0;
    virtual Result SetViewport(const Viewport &viewport) = 0;
    virtual Result GetViewport(Viewport &viewport) = 0;
    virtual Result SetTransform(TransformKind kind, const Matrix4 &matrix) = 0;
    virtual Result GetTransform(TransformKind kind, Matrix4 &matrix) = 0;
    virtual Result Clear(std::uint32_t flags, std::uint32_t argb, float z) = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    virtual Result SetRenderState(RenderState state, std::uint32_t value) = 0;
    virtual Result GetRenderState(RenderState state, std::uint32_t &value) = 0;
    virtual Result SetTextureStageState(int stage, StageState state, std::uint32_t value) = 0;
    // A video texture or a system-memory texture surface; null unbinds.
    virtual Result SetTexture(int stage, Surface *texture) = 0;
    virtual Result SetMaterial(const Material &material) = 0;
    virtual Result SetLight(int index, const Light &light) = 0;
    virtual Result LightEnable(int index, bool enable) = 0;
    // Copies a system-memory texture into a video texture of the same size.
    virtual Result Load(Surface *dst, Surface *src) = 0;
    virtual Result DrawPrimitive(Primitive type, std::uint32_t fvf, const void *vertices, int count)
        = 0;
    virtual Result DrawIndexedPrimitive(Primitive type, std::uint32_t fvf, const void *vertices,
        int vertexCount, const std::uint16_t *indices, int indexCount)
        = 0;
    virtual Result DrawPrimitiveVB(Primitive type, VertexBuffer *vb, int start, int count) = 0;
    // Indices are relative to start.
    virtual Result DrawIndexedPrimitiveVB(Primitive type, VertexBuffer *vb, int start, int count,
        const std::uint16_t *indices, int indexCount)
        = 0;
};

class Graphics3D : public Object {
public:
    virtual Result CreateDevice(const Guid &kind, Surface *target, Device **out) = 0;
    virtual Result EnumZBufferFormats(
        const Guid &device, bool (*callback)(const PixelFormat &, void *), void *context)
        = 0;
    virtual Result CreateVertexBuffer(const VertexBufferDesc &desc, VertexBuffer **out) = 0;
};

// The driver object: one per chosen driver; temporary ones may exist
// meanwhile (the driver enumeration reads each driver's capabilities).
class Graphics : public Object {
public:
    virtual Result GetDeviceIdentifier(DeviceIdentifier &id) = 0;
    virtual Result GetCaps(DrawCaps &caps) = 0;
    // caps: SurfaceLocalVideoMemory | SurfaceVideoMemory | SurfacePrimary or | SurfaceTexture.
    virtual Result GetAvailableVidMem(std::uint32_t caps, std::uint32_t &total, std::uint32_t &free)
        = 0;
    // The desktop's mode (width, height, format).
    virtual Result GetDisplayMode(SurfaceDesc &desc) = 0;
    // The callback returns false to stop.
    virtual Result EnumDisplayModes(bool (*callback)(const SurfaceDesc &, void *), void *context)
        = 0;
    virtual Result SetCooperativeLevel(window::Window *window, std::uint32_t flags) = 0;
    virtual Result SetDisplayMode(int width, int height, int bits) = 0;
    virtual Result RestoreDisplayMode() = 0;
    virtual Result CreateClipper(Clipper **out) = 0;
    virtual Result CreateSurface(const SurfaceDesc &desc, Surface **out) = 0;
    virtual Result RestoreAllSurfaces() = 0;
    virtual Result FlipToGDISurface() = 0;
    virtual Result QueryGraphics3D(Graphics3D **out) = 0;
};

// One callback per driver: its GUID (null for the primary display driver),
// description and name. Returns false to stop the enumeration.
using DriverCallback
    = bool (*)(const Guid *guid, const char *description, const char *name, void *context);
Result EnumerateDrivers(DriverCallback callback, void *context, std::uint32_t flags);
// guid null: the primary display driver.
Result CreateGraphics(const Guid *guid, Graphics **out);

// ---------------------------------------------------------------------------------------------
// The hardware the layer pretends to be.

struct DriverInfo {
    bool hasGuid = false;
    Guid guid;
    std::string name;
    std::string description;
    DrawCaps caps;
};

struct ModeInfo {
    int width = 0, height = 0, bits = 0, refresh = 0;
};

struct Profile {
    std::vector<DriverInfo> drivers; // in enumeration order
    DrawCaps primaryCaps;            // of the primary display driver (null GUID)
    DeviceIdentifier identifier;
    std::vector<ModeInfo> modes; // enumerated and accepted by SetDisplayMode
    int desktopWidth = 1024, desktopHeight = 768, desktopBits = 32;
    std::uint32_t videoTotal = 0, videoFree = 0;
    std::uint32_t textureTotal = 0, textureFree = 0;
    bool noHardware = false;                    // memory queries answer ErrNoHardware
    DeviceDesc device;                          // its deviceGuid is set per created kind
    Result deviceResults[DeviceKindCount] = {}; // Ok: that kind of device can be made
    std::vector<int> depthBits;                 // offered depth-buffer formats
    std::vector<PixelFormat> textureFormats;
    bool gammaControl = true;
};

// The profile of a plain accelerated display: one driver, the nine mode
// sizes at 16 and 32 bits, 32 MiB of video and 16 MiB of texture memory,
// every device kind, depth buffers of 16, 24 and 32 bits, textures in 555,
// 565, 5551, 4444, 888 and 8888, a gamma control.
Profile DefaultProfile();

// ---------------------------------------------------------------------------------------------
// Making the layer misbehave on purpose. Call names are the first word of
// the recorded call ("CreateSurface", "Blt", "Device.BeginScene", ...).

class FaultPlan {
public:
    // The nth use (1 = the next) of the call from now on, and the count-1
    // uses after it, fail with code.
    void FailCall(const std::string &call, int nth, Result code, int count = 1);
    // Every surface in video memory (primary, back buffer, depth buffer,
    // video textures) and every vertex buffer in video memory is lost now.
    void LoseAll();
    void Lose(Surface *surface);
    // Restore and RestoreAllSurfaces answer ErrWrongMode while set.
    void SetWrongModeOnRestore(bool on) { wrongMode_ = on; }
    bool WrongModeOnRestore() const { return wrongMode_; }
    // The next count blits answer ErrWasStillDrawing.
    void StillDrawing(int count) { stillDrawing_ = count; }
    // Video textures may take at most this many bytes (0: the profile's free
    // texture memory).
    void SetTextureBudget(std::uint32_t bytes) { textureBudget_ = bytes; }
    std::uint32_t TextureBudget() const { return textureBudget_; }
    void Reset();

    // The layer's side: counts a use of the call; the injected failure or Ok.
    Result Check(const std::string &call);
    bool HasRules() const { return !rules_.empty(); }
    bool TakeStillDrawing();

private:
    struct Rule {
        std::string call;
        int first, last, seen;
        Result code;
    };
    std::vector<Rule> rules_;
    bool wrongMode_ = false;
    int stillDrawing_ = 0;
    std::uint32_t textureBudget_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Choosing and running the backend.

enum class BackendKind { Null, OpenGL };

// Makes the layer answer from the null backend with this profile, now and
// for every later Attach (tests; also the fallback when a window has no GL).
void UseNullBackend(const Profile &profile);
// The OpenGL backend for the next Attach (the default).
void UseOpenGL();
// Makes the layer ready for drawing into the window: for OpenGL, a context
// on it (kept until Detach, across the display's releases), presentation
// without waiting for the vertical blank. Falls back to the null backend
// with the default profile, and says so in the log, when the window has no
// GL. Idempotent for the same window.
bool Attach(window::Window *window);
void Detach();
BackendKind ActiveBackend();
// The profile in force; tests may change it between creations.
Profile &CurrentProfile();
FaultPlan &Faults();

// Drawing a caller has put off (a batch it is still filling): run once,
// before the next call into the layer, so that everything reaches the device
// in the order it was asked for. One at a time; null clears it unrun.
using PendingWork = void (*)(void *context);
void SetPendingWork(PendingWork work, void *context);

// The call record: on once UseNullBackend was called (tests), else off.
void SetRecording(bool on);
const std::vector<std::string> &Calls();
void ClearCalls();
int CountCalls(const std::string &prefix); // calls whose record starts with prefix
std::uint32_t TextureBytesInUse();
// Draws the backend has sent to its device since it was made (the OpenGL backend joins
// some draws into one; benchmarks count per frame).
std::uint64_t DrawCount();
// The pixels drawn between StartFillCount and StopFillCount, every pass over
// a pixel counted (benchmarks; 0 where the device cannot count).
void StartFillCount();
std::uint64_t StopFillCount();

// ---------------------------------------------------------------------------------------------
// The window as the display sees it.

bool WindowVisible(window::Window *window);
// Client rectangle in screen coordinates.
Rect ClientRectOnScreen(window::Window *window);
// Full screen: borderless, topmost, at (0, 0) with the mode size.
void SetFullscreenWindowStyle(window::Window *window, int width, int height);
// Windowed: caption and border, not topmost; resized so that the client
// area is width x height unless either is 0.
void SetWindowedWindowStyle(window::Window *window, int width, int height);

// ---------------------------------------------------------------------------------------------
// Tests and benchmarks.

// The pixels of a primary, back buffer or texture surface as 0xAARRGGBB,
// rows top-down; false on the null backend.
bool ReadSurface(Surface *surface, std::vector<std::uint32_t> &argb, int &width, int &height);
// While on, each presentation keeps a copy of what it put in the window.
void CapturePresented(bool on);
bool LastPresented(std::vector<std::uint32_t> &argb, int &width, int &height);
// One bare frame on the attached context: clear the window and swap.
void BaselineFrame(float red, float green, float blue);

} // namespace platform::gfx
