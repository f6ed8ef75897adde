// The renderer every subsystem draws through: one object, reached through
// TheDisplay. The base class keeps what does not depend on the device (mode
// size, immediate-drawing state, the world matrix stack, fade, brightness,
// shake, the caption) and the mode table; the device itself is D3DDisplay.
// The order of the virtual operations is fixed: callers rely on it.
#pragma once

#include "core/maths.h"
#include "core/strings.h"

#include <cstdint>

namespace platform::window {
struct Window;
}

class Material;
class Mesh;
class Group;
class Bitmap;
class SurfaceBitmap;
class Font;
class ParticleEmitter;
class FragmentEmitter;
class Glow;
class Lazer;

// The colours every subsystem passes to SetColor, StartFade and the widgets.
inline constexpr Color ColorBlack { 0.0f, 0.0f, 0.0f, 1.0f };
inline constexpr Color ColorBlue { 0.0f, 0.0f, 1.0f, 1.0f };
inline constexpr Color ColorGreen { 0.0f, 1.0f, 0.0f, 1.0f };
inline constexpr Color ColorCyan { 0.0f, 1.0f, 1.0f, 1.0f };
inline constexpr Color ColorRed { 1.0f, 0.0f, 0.0f, 1.0f };
inline constexpr Color ColorMagenta { 1.0f, 0.0f, 1.0f, 1.0f };
inline constexpr Color ColorYellow { 1.0f, 1.0f, 0.0f, 1.0f };
inline constexpr Color ColorWhite { 1.0f, 1.0f, 1.0f, 1.0f };
inline constexpr Color ColorTransparent { 0.0f, 0.0f, 0.0f, 0.0f };

// A colour as the device takes it: ARGB, each channel times 255, truncated.
inline std::uint32_t PackArgb(const Color &c)
{
    auto byte
        = [](float v) { return static_cast<std::uint32_t>(static_cast<int>(v * 255.0f)) & 0xFF; };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Told after the display restored lost surfaces, so that what lives in
// video memory is made again. At most one is registered.
class RestoreListener {
public:
    virtual ~RestoreListener() = default;
    virtual void OnRestore() { }
};

// Mode indices: 0 windowed (the window's client size), 1..9 full screen.
constexpr int ModeCount = 10;

// Texture-format codes of TextureFormatAvailable and the format preferences.
enum TextureFormatCode {
    TexturePalette4 = 1,
    TexturePalette8 = 3,
    Texture555 = 5,
    Texture565 = 6,
    Texture5551 = 7,
    Texture4444 = 8,
    Texture888 = 9,
    Texture8888 = 10,
};

// Text styles of SetTextStyle.
enum TextStyleCode { TextPlain = 0, TextDropShadow = 1, TextEmboss = 2, TextEngrave = 3 };
// Fade kinds of StartFade.
enum FadeKindCode { FadeNone = 0, FadeIn = 1, FadeOut = 2 };

class Display {
public:
    Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // ---- the virtual operations, in their fixed order ----
    virtual ~Display();
    virtual std::uint16_t LinkMaterial(Material &material) = 0;
    virtual void UnlinkMaterial(Material &material) = 0;
    virtual void UpdateMaterial(Material &material) = 0;
    virtual void UpdateTexture0(Material &material) = 0;
    virtual void UpdateTexture1(Material &material) = 0;
    virtual void UpdateTexture(Bitmap &bitmap) = 0;
    virtual void ReleaseVideoTextures() = 0;
    virtual bool LoadBitmap(SurfaceBitmap &bitmap) = 0;
    virtual void UnloadBitmap(SurfaceBitmap &bitmap) = 0;
    virtual bool LinkFont(Font &font) = 0;
    virtual void UnlinkFont(Font &font) = 0;
    virtual bool AttachParticleData(ParticleEmitter &emitter) = 0;
    virtual void DetachParticleData(ParticleEmitter &emitter) = 0;
    virtual bool AttachFragmentData(FragmentEmitter &emitter) = 0;
    virtual void DetachFragmentData(FragmentEmitter &emitter) = 0;
    virtual bool AttachLazerData(Lazer &lazer) = 0;
    virtual void DetachLazerData(Lazer &lazer) = 0;
    // Clears the depth buffer (and the target when asked) and begins the frame.
    virtual bool BeginScene(bool clearTarget) = 0;
    // Draws the caption, ends the frame and presents it.
    virtual bool EndScene() = 0;
    virtual bool DrawDisplayList(Group &group) = 0;
    virtual bool DrawParticles(ParticleEmitter &emitter) = 0;
    virtual bool DrawFragments(FragmentEmitter &emitter) = 0;
    virtual bool DrawGlows(Glow &glow) = 0;
    virtual bool DrawLazers(Lazer &lazer) = 0;
    // Copies the back buffer to the window again (repaint).
    virtual bool Refresh() = 0;
    virtual void SetClearColor(const Color &color) = 0;
    virtual void SetSolid(bool solid) = 0;
    virtual void SetZTest(bool on) = 0;
    virtual void SetZWrite(bool on) = 0;
    virtual void SetAlphaTest(bool on) = 0;
    virtual void SetAlphaBlend(bool on) = 0;
    virtual void SetShadeMode(int mode) = 0; // 0 flat, 1 Gouraud, 2 Phong
    virtual void SetCullMode(int mode) = 0;  // 0 none, 1 clockwise, 2 counter-clockwise
    virtual void SetLighting(bool on) = 0;
    virtual void SetSpecular(bool on) = 0;
    virtual void SetFiltering(bool stage0, bool stage1) = 0;
    virtual void SetStages(bool stage0, bool stage1) = 0;
    virtual void SetClamp(bool stage0, bool stage1) = 0;
    virtual void SetDither(bool on) = 0;
    virtual void SetDepthRange(float nearPlane, float farPlane) = 0;
    virtual void SetFieldOfView(float angle) = 0;
    virtual void SetFog(bool on) = 0;
    virtual void SetFogColor(const Vec3 &rgb) = 0;
    virtual void SetFogRange(float start, float end) = 0;
    virtual void SetAmbient(const Color &color) = 0;
    virtual void EnableLight(int index, bool on) = 0;
    virtual void SetLightType(int index, int kind) = 0; // 0 point, 1 spot, 2 directional
    virtual void SetLightPosition(int index, const Vec3 &position) = 0;
    virtual void SetLightDirection(int index, const Vec3 &direction) = 0;
    virtual void SetLightDiffuse(int index, const Color &color) = 0;
    virtual void SetLightSpecular(int index, const Color &color) = 0;
    virtual void SetLightRange(int index, float range) = 0;
    virtual void SetLightCone(int index, float inner, float outer) = 0;
    virtual bool SetCamera(const Matrix &view) = 0;
    // The camera: the inverse of the current view.
    virtual Matrix GetCamera() = 0;
    // Switches to or from drawing in pixels: origin at the screen's centre, y up.
    virtual bool Set2D(bool on) = 0;
    virtual bool LockDisplayList(Group &group) = 0;
    virtual void SetVertexPosition(int index, const Vec3 &position) = 0;
    virtual void SetVertexNormal(int index, const Vec3 &normal) = 0;
    virtual void SetVertexUV0(int index, float u, float v) = 0;
    virtual void SetVertexUV1(int index, float u, float v) = 0;
    virtual void SetVertexColor(int index, std::uint32_t argb) = 0;
    virtual void UnlockDisplayList() = 0;
    virtual void DrawText(const char *text, float x, float y) = 0;
    virtual void DrawText2D(const char *text, float x, float y) = 0;
    // Both give the character at which measuring stopped.
    virtual const char *MeasureText(const char *text, Vec3 &extent) = 0;
    virtual const char *MeasureText2D(const char *text, float &width, float &height) = 0;
    virtual void DrawLine(const Vec3 &from, const Vec3 &to) = 0;
    virtual void DrawLine2D(const Vec2 &from, const Vec2 &to) = 0;
    virtual void DrawLines(const Vec3 *points, int segments) = 0;
    virtual void DrawLines2D(const Vec2 *points, int segments) = 0;
    virtual void DrawLineStrip(const Vec3 *points, int count) = 0;
    virtual void DrawLineStrip2D(const Vec2 *points, int count) = 0;
    virtual void ReservedDraw(float a, float b, float c, float d) = 0;
    virtual void DrawThickLine2D(const Vec2 *points, int count, float width, bool roundCaps) = 0;
    virtual void FillRect2D(const Vec2 &corner0, const Vec2 &corner1) = 0;
    virtual void Blit(const Vec2 &corner0, const Vec2 &corner1) = 0;
    // The screen rectangle into the current bitmap: from the picture shown,
    // which in full screen is the one before the frame being drawn.
    virtual void Blat(const Vec2 &corner0, const Vec2 &corner1) = 0;
    // The same from the frame being drawn, in a window and in full screen.
    virtual void BlatDrawn(const Vec2 &corner0, const Vec2 &corner1) = 0;
    // The current bitmap over the screen rectangle as Blit puts it there,
    // with black over it at alpha veil (0 none .. 1 black): the picture
    // behind a menu drawn over the last frame.
    virtual void BlitVeiled(const Vec2 &corner0, const Vec2 &corner1, float veil) = 0;
    virtual void DrawFan(const Vec3 *points, int count) = 0;
    virtual void ProjectPoints(Vec3 *points, int count) = 0;
    // Positive in front of the camera.
    virtual float ProjectPoint(const Vec3 &in, Vec3 &out) = 0;
    virtual Matrix GetScreenMatrix() = 0;
    virtual bool IsHardware() { return true; }
    virtual bool IsTnL() { return false; }
    virtual bool IsFullscreen() { return Fullscreen; }
    virtual bool CanRenderWindowed() { return false; }
    // Stage (1..23) and result code of the last failed creation.
    virtual int GetErrorStage() { return 0; }
    virtual int GetErrorCode() { return 0; }
    virtual bool FlipToGDI() { return false; }
    virtual bool Create() = 0;
    virtual bool Recreate() = 0;
    virtual void Release() = 0;
    // Sends the gamma ramps for a fade level 0 (picture) .. 1 (fade colour).
    virtual void SetFade(float level) = 0;
    virtual void SetShake(const Quaternion &rotation) = 0;
    virtual bool BuildDisplayList(Mesh &mesh, Group *group, bool hardware) = 0;
    virtual void RebuildDisplayList(Mesh &mesh, Group *group) = 0;
    virtual void FreeDisplayList(Mesh &mesh, Group *group) = 0;
    // While on, every pixel passes the depth test, so that a layer drawn over
    // the picture still leaves its depth behind (with z test and z write on).
    virtual void SetZAlways(bool on) = 0;
    // Between the two the display lists' draws are held and then sent
    // together: the opaque ones grouped by texture and material, so that each
    // stays bound across the draws that use it, then the others from the
    // farthest to the nearest. Only display lists may be drawn in between.
    virtual void BeginSortedDraws() = 0;
    virtual void EndSortedDraws() = 0;

    // ---- the base's own operations ----
    // Makes the device for the window in the given mode; false with the
    // stage and code readable through GetErrorStage and GetErrorCode.
    bool Init(platform::window::Window *window, int mode);
    void Shutdown();
    void SetDeviceName(const char *name);
    void SetRestoreListener(::RestoreListener *listener);
    int GetModeIndex() const;
    static int ModeWidth(int mode);
    static int ModeHeight(int mode);
    void SetModeSize(int mode);
    bool ChangeMode(int mode);
    bool PrepareModel(Mesh &mesh, bool hardware);
    void RestoreModel(Mesh &mesh);
    bool DrawModel(Mesh &mesh);
    void ResetWorldMatrix();
    void DrawEffects();
    void DrawCaption();
    void StartFade(int kind, float duration, const Color &color);
    void StartShake(float amplitude, float duration);
    void SetBrightness(float exponent);
    // Once per frame: advances shake and fade by FrameTime.
    void UpdateEffects();
    // Distance of the sphere along the view axis, or -1 outside the view cone.
    float InViewCone(const Vec3 &centre, float radius);
    void BlitBitmapToScreen();
    void GrabScreenToBitmap();
    void GrabDrawnToBitmap();
    void DrawRectOutline(const Vec2 &corner0, const Vec2 &corner1, float depth);
    void DrawCircle(const Vec2 &centre, float radius, float depth);
    void SetFont(Font *font) { CurrentFont = font; }
    void SetBitmap(SurfaceBitmap *bitmap) { CurrentBitmap = bitmap; }
    void SetColor(const ::Color &color) { Color = color; }
    void SetTextScale(float scale) { TextScale = scale; }
    void SetTextStyle(int style) { TextStyle = style; }
    void SetShadowAlpha(float alpha) { ShadowAlpha = alpha; }

    // ---- state ----
    bool Fullscreen = false;
    bool Flipping = false;
    int Width = 0, Height = 0;
    int Depth = 0;
    int Pitch = 0;
    float SizeF[2] = { 0.0f, 0.0f };
    float HalfWidth = 0.0f, HalfHeight = 0.0f;
    float NearPlane = 1.0f, FarPlane = 4096.0f;
    int VideoMemoryTotal = 0, VideoMemoryFree = 0, TextureMemoryFree = 0;
    int OpaqueTextureFormat = 0, AlphaTextureFormat = 0;
    std::uint8_t TextureFormatAvailable[11] = {}; // by texture-format code 1..10
    std::uint8_t ModeAvailable[ModeCount] = {};   // by mode index 1..9
    MatrixStack World;
    platform::window::Window *Window = nullptr;
    Font *CurrentFont = nullptr;
    SurfaceBitmap *CurrentBitmap = nullptr;
    ::Color Color { 1.0f, 1.0f, 1.0f, 1.0f };
    float TextScale = 1.0f;
    int TextStyle = TextPlain;
    float ShadowAlpha = 0.5f;
    std::uint8_t GammaTable[3][256] = {}; // red, green, blue: high bytes of the last ramps
    ::Color FadeColor { 1.0f, 1.0f, 1.0f, 1.0f };
    float Brightness = 1.0f;
    bool ParticleEmittersOn = true, ParticleEffectsOn = true, FragmentEmittersOn = true,
         GlowsOn = true;
    ::RestoreListener *RestoreListener = nullptr;
    char DeviceName[32] = {};
    float FadeDuration = 0.0f, FadeElapsed = 0.0f;
    int FadeKind = FadeNone;
    float ShakeDuration = 0.0f, ShakeElapsed = 0.0f, ShakeAmplitude = 0.0f;
    Font *CaptionFont = nullptr;
    const char *CaptionText = nullptr;

private:
    void ResetState();
};

extern Display *TheDisplay;
