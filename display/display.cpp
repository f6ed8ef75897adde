// The device-independent half of the display: start and stop, the mode
// table, fade, brightness and shake, the caption, view-cone tests and the
// outline shapes drawn through the device's line strips.
#include "display/display.h"

#include "core/app.h"
#include "core/log.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"
#include "display/pointer.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Holds one display's settings and turns them into calls on the virtual operations that a device
// class supplies. Init releases the old device, resets the state, works out the size and only then
// creates the device, since creation follows the fields set before it. StartFade, StartShake and
// SetBrightness write shared timing fields, which UpdateEffects advances by FrameTime and turns
// into SetFade and SetShake calls. The live effect lists are walked once to update and again to
// draw, both under the same switches.
Display *TheDisplay = nullptr;

namespace {

// The row number is the mode index, so reordering rows changes what a stored index means. Row 0
// stands for windowed and holds no size.
constexpr int kModeSizes[ModeCount][2] = { { 0, 0 }, { 512, 384 }, { 640, 480 }, { 800, 600 },
    { 1024, 768 }, { 1152, 864 }, { 1280, 1024 }, { 1600, 1200 }, { 1280, 720 }, { 1920, 1080 } };

} // namespace

Display::Display()
{
    ResetState();
    TheDisplay = this;
}

// Clears the global pointer only if it still names this object, so destroying an older display
// leaves a newer one registered. Release is pure virtual in this class and cannot be called from
// here.
Display::~Display()
{
    if (TheDisplay == this) {
        TheDisplay = nullptr;
    }
}

// Leaves the window, the size, the restore listener, the caption and the fade colour as they were.
void Display::ResetState()
{
    DeviceName[0] = '\0';
    Fullscreen = false;
    Flipping = false;
    OpaqueTextureFormat = AlphaTextureFormat = 0;
    std::memset(TextureFormatAvailable, 0, sizeof TextureFormatAvailable);
    std::memset(ModeAvailable, 0, sizeof ModeAvailable);
    ParticleEmittersOn = ParticleEffectsOn = FragmentEmittersOn = GlowsOn = true;
    CurrentFont = nullptr;
    CurrentBitmap = nullptr;
    Color = { 1.0f, 1.0f, 1.0f, 1.0f };
    TextScale = 1.0f;
    TextStyle = TextPlain;
    ShadowAlpha = 0.5f;
    FadeKind = FadeNone;
    FadeDuration = FadeElapsed = 0.0f;
    Brightness = 1.0f;
    // An identity ramp: entry i holds i in all three channels.
    for (int i = 0; i < 256; i++) {
        GammaTable[0][i] = GammaTable[1][i] = GammaTable[2][i] = static_cast<std::uint8_t>(i);
    }
    ShakeAmplitude = ShakeDuration = ShakeElapsed = 0.0f;
    NearPlane = 1.0f;
    FarPlane = 4096.0f;
}

bool Display::Init(platform::window::Window *window, int mode)
{
    Log::Printf("\n==================== DISPLAY\n");
    // Runs before ResetState so that the device is released while the fields describing it still
    // hold their values.
    Release();
    ResetState();
    // Must be set before SetModeSize, which reads the client size from it in mode 0.
    Window = window;
    if (!window || !platform::gfx::WindowVisible(window)) {
        Log::Printf("Invalid (or invisible) window!\n");
        return false;
    }
    SetModeSize(mode);
    if (!Create()) {
        return false;
    }
    SetFade(0.0f);
    return true;
}

void Display::Shutdown()
{
    Release();
    DeviceName[0] = '\0';
    Fullscreen = false;
    Flipping = false;
    VideoMemoryTotal = VideoMemoryFree = TextureMemoryFree = 0;
    std::memset(TextureFormatAvailable, 0, sizeof TextureFormatAvailable);
    std::memset(ModeAvailable, 0, sizeof ModeAvailable);
}

void Display::SetDeviceName(const char *name)
{
    // strncpy writes no terminator when the name fills the space, hence the next line. A name of
    // 40 characters keeps its first 31, and null gives an empty name.
    std::strncpy(DeviceName, name ? name : "", sizeof DeviceName - 1);
    DeviceName[sizeof DeviceName - 1] = '\0';
}

void Display::SetRestoreListener(::RestoreListener *listener)
{
    RestoreListener = listener;
}

int Display::GetModeIndex() const
{
    if (!Fullscreen) {
        return 0;
    }
    // Starts at 1 because row 0 is no real size. A full-screen size that matches no row gives 0,
    // the same answer as windowed.
    for (int m = 1; m < ModeCount; m++) {
        if (kModeSizes[m][0] == Width && kModeSizes[m][1] == Height) {
            return m;
        }
    }
    return 0;
}

// Gives 0 for the windowed mode as well as for an index outside the table.
int Display::ModeWidth(int mode)
{
    return mode >= 1 && mode < ModeCount ? kModeSizes[mode][0] : 0;
}

int Display::ModeHeight(int mode)
{
    return mode >= 1 && mode < ModeCount ? kModeSizes[mode][1] : 0;
}

void Display::SetModeSize(int mode)
{
    Width = Height = Depth = Pitch = 0;
    Fullscreen = mode != 0;
    if (mode == 0) {
        int w = 0, h = 0;
        if (Window) {
            platform::window::ClientSize(Window, w, h);
        }
        // Keeps the low 16 bits of each client dimension.
        Width = w & 0xFFFF;
        Height = h & 0xFFFF;
    } else {
        Width = ModeWidth(mode);
        Height = ModeHeight(mode);
    }
    SizeF[0] = static_cast<float>(Width);
    SizeF[1] = static_cast<float>(Height);
    HalfWidth = SizeF[0] * 0.5f;
    HalfHeight = SizeF[1] * 0.5f;
}

bool Display::ChangeMode(int mode)
{
    SetModeSize(mode);
    if (!Recreate()) {
        return false;
    }
    SetFade(0.0f);
    return true;
}

void Display::ResetWorldMatrix()
{
    World.Reset();
}

void Display::DrawCaption()
{
    if (CaptionFont && CaptionText) {
        // Font, style and scale are set before measuring so that the text is measured as it will
        // be drawn. They replace the caller's current settings and are not put back.
        SetFont(CaptionFont);
        SetColor({ 1.0f, 1.0f, 1.0f, 0.5f });
        SetTextStyle(TextPlain);
        SetTextScale(0.8f);
        // Centred on the bottom row, between the heads-up display's globe
        // (bottom left) and its ship status (bottom right), which a caption
        // at the left edge would run across.
        float width = 0.0f, height = 0.0f;
        MeasureText2D(CaptionText, width, height);
        // With a Width of 640, a caption 200 wide starts at 220. One 700 wide would start at -30
        // and is held at 5.
        DrawText2D(CaptionText, std::max(5.0f, (float(Width) - width) * 0.5f),
            static_cast<float>(Height - 20));
    }
    // Drawn last, so the pointer lies over the caption.
    if (CurrentPointer) {
        CurrentPointer->Draw();
    }
}

void Display::StartFade(int kind, float duration, const ::Color &color)
{
    // UpdateEffects sends nothing for FadeNone, so the plain picture has to be restored here. The
    // other kinds send their first level at the next update.
    if (kind == FadeNone) {
        SetFade(0.0f);
    }
    FadeKind = kind;
    FadeDuration = duration < 0.0f ? 0.0f : duration;
    FadeElapsed = 0.0f;
    FadeColor = color;
}

void Display::StartShake(float amplitude, float duration)
{
    ShakeAmplitude = amplitude;
    ShakeDuration = duration < 0.0f ? 0.0f : duration;
    ShakeElapsed = 0.0f;
}

void Display::SetBrightness(float exponent)
{
    Brightness = exponent;
    // A fade without duration is over: kind 1 at the picture, kind 2 at the colour.
    if (FadeKind == FadeIn) {
        // Sends the present level again without advancing the fade. At 1 second into a 4 second
        // fade, FadeIn gives 0.75 and FadeOut gives 0.25.
        SetFade(FadeDuration > 0.0f ? 1.0f - FadeElapsed / FadeDuration : 0.0f);
    } else if (FadeKind == FadeOut) {
        SetFade(FadeDuration > 0.0f ? FadeElapsed / FadeDuration : 1.0f);
    } else {
        SetFade(0.0f);
    }
}

void Display::UpdateEffects()
{
    const float dt = FrameTime;
    if (ShakeAmplitude != 0.0f) {
        ShakeElapsed += dt;
        if (ShakeElapsed > ShakeDuration) {
            ShakeAmplitude = 0.0f;
            // Sent once to undo the last random rotation; the zero amplitude then keeps this block
            // from running again.
            SetShake(Quaternion::Identity);
        } else {
            // The swing shrinks linearly to nothing. With amplitude 0.1 and 0.5 of 2 seconds gone,
            // the random number is scaled by 0.075.
            float angle
                = ViewRandom::Float() * (1.0f - ShakeElapsed / ShakeDuration) * ShakeAmplitude;
            Vec3 axis = ViewRandom::UnitVector();
            SetShake(Quaternion::FromAxisAngle(angle, axis));
        }
    }
    if (FadeKind == FadeIn) {
        FadeElapsed += dt;
        // The second test catches a zero duration even when no time has passed, which keeps the
        // division below from dividing by zero.
        if (FadeElapsed > FadeDuration || FadeDuration <= 0.0f) {
            FadeKind = FadeNone;
            SetFade(0.0f);
        } else {
            SetFade(1.0f - FadeElapsed / FadeDuration);
        }
    } else if (FadeKind == FadeOut) {
        FadeElapsed += dt;
        if (FadeElapsed > FadeDuration || FadeDuration <= 0.0f) {
            FadeKind = FadeNone;
            // The kind is now FadeNone, so later updates send no level and the fade colour stays
            // until something else calls SetFade.
            SetFade(1.0f);
        } else {
            SetFade(FadeElapsed / FadeDuration);
        }
    }
    if (FragmentEmittersOn) {
        for (FragmentEmitter *e = LiveEffects.fragmentEmitters; e; e = e->next) {
            e->Update();
        }
    }
    if (GlowsOn) {
        for (Glow *g = LiveEffects.glows; g; g = g->next) {
            g->Update();
        }
    }
    if (ParticleEmittersOn) {
        for (ParticleEmitter *e = LiveEffects.particleEmitters; e; e = e->next) {
            e->Update();
        }
    }
    if (ParticleEffectsOn) {
        for (ParticleEffect *e = LiveEffects.particleEffects; e; e = e->next) {
            e->Update();
        }
    }
}

// Effects switched off are neither updated nor drawn, so they resume where they stopped. Results
// of the draw calls are ignored, and one failure does not stop the rest.
void Display::DrawEffects()
{
    if (FragmentEmittersOn) {
        for (FragmentEmitter *e = LiveEffects.fragmentEmitters; e; e = e->next) {
            DrawFragments(*e);
        }
    }
    if (GlowsOn) {
        for (Glow *g = LiveEffects.glows; g; g = g->next) {
            DrawGlows(*g);
        }
    }
    if (ParticleEmittersOn) {
        for (ParticleEmitter *e = LiveEffects.particleEmitters; e; e = e->next) {
            DrawParticles(*e);
        }
    }
}

float Display::InViewCone(const Vec3 &centre, float radius)
{
    Matrix camera = GetCamera();
    Vec3 eye { camera.m[12], camera.m[13], camera.m[14] };
    Vec3 axis { camera.m[8], camera.m[9], camera.m[10] };
    Vec3 d = centre - eye;
    float s = Dot(d, axis);
    // Past this test s is at least -radius, so reach below cannot go negative for a positive
    // radius and squaring it keeps the comparison valid.
    if (s < -radius) {
        return -1.0f;
    }
    // For a unit axis the length of this product is the centre's distance from the view axis. At s
    // = 100 and radius 10, reach is 96.6, so a centre 90 off the axis passes and one 100 off
    // fails.
    Vec3 c = Cross(d, axis);
    float reach = radius + 0.866f * s;
    return reach * reach >= Dot(c, c) ? s : -1.0f;
}

void Display::BlitBitmapToScreen()
{
    Blit({ 0.0f, 0.0f }, { static_cast<float>(Width), static_cast<float>(Height) });
}

void Display::GrabScreenToBitmap()
{
    Blat({ 0.0f, 0.0f }, { static_cast<float>(Width), static_cast<float>(Height) });
}

void Display::GrabDrawnToBitmap()
{
    BlatDrawn({ 0.0f, 0.0f }, { static_cast<float>(Width), static_cast<float>(Height) });
}

void Display::DrawRectOutline(const Vec2 &a, const Vec2 &b, float depth)
{
    // The first corner is repeated because a line strip does not close itself.
    const Vec3 points[5] = { { a.x, a.y, depth }, { b.x, a.y, depth }, { b.x, b.y, depth },
        { a.x, b.y, depth }, { a.x, a.y, depth } };
    DrawLineStrip(points, 5);
}

void Display::DrawCircle(const Vec2 &centre, float radius, float depth)
{
    // Larger circles get more segments: radius 100 gives 3 + 36 = 39.
    int n = 3 + TruncateToInt(radius * 0.36764705f);
    // A negative or absurd radius still gives a closed triangle at least.
    if (n < 3) {
        n = 3;
    }
    if (n > 64) {
        n = 64;
    }
    // Room for the 64 segment limit plus the point that closes the loop.
    Vec3 points[65];
    for (int i = 0; i <= n; i++) {
        float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        points[i] = { centre.x + radius * std::sin(a), centre.y - radius * std::cos(a), depth };
    }
    DrawLineStrip(points, n + 1);
}
