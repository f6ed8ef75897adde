// The graphics layer's hardware profile and fault plan: what the layer answers by default,
// and the faults a test injects (failing calls, lost surfaces and buffers, a wrong mode).
#include "platform/gfx/device.h"
#include "platform/gfx/layer.h"
#include "platform/gfx/surface.h"

#include <string>

namespace platform::gfx {

using detail::L;
using detail::SurfaceImpl;
using detail::VertexBufferImpl;

// Builds the profile the layer answers from by default, and keeps the plan of injected faults.
// Rules added with FailCall are counted and matched in Check, which the layer's Call consults with
// the name of each call. Lost surfaces work differently: LoseAll and Lose mark the live objects
// themselves, found through the layer's lists, so the effect stays with those objects and clearing
// the plan does not undo it.
Profile DefaultProfile()
{
    Profile p;
    p.primaryCaps.caps = Caps3D | CapsBlit;
    p.primaryCaps.caps2 = Caps2Gamma | Caps2CanRenderWindowed;
    p.primaryCaps.surfaceCaps = SurfacePrimary | SurfaceFlip | SurfaceComplex | SurfaceBackBuffer
        | SurfaceOffscreenPlain | SurfaceTexture | SurfaceZBuffer | SurfaceSystemMemory
        | SurfaceVideoMemory | SurfaceLocalVideoMemory | Surface3DDevice;
    DriverInfo primary;
    primary.name = "display";
    primary.description = "Primary Display Driver";
    primary.caps = p.primaryCaps;
    p.drivers.push_back(primary);
    p.identifier.driver = "gfx";
    p.identifier.description = "Graphics layer";
    static const int sizes[9][2] = { { 512, 384 }, { 640, 480 }, { 800, 600 }, { 1024, 768 },
        { 1152, 864 }, { 1280, 1024 }, { 1600, 1200 }, { 1280, 720 }, { 1920, 1080 } };
    // Each size is offered in 16 and 32 bits, so the nine sizes give 18 modes, in pairs.
    for (const auto &s : sizes) {
        p.modes.push_back({ s[0], s[1], 16, 0 });
        p.modes.push_back({ s[0], s[1], 32, 0 });
    }
    // 32u << 20 is 33,554,432 bytes, or 32 MiB; the texture figure below is 16 MiB. Free starts
    // equal to total.
    p.videoTotal = p.videoFree = 32u << 20;
    p.textureTotal = p.textureFree = 16u << 20;
    DeviceDesc &d = p.device;
    d.devCaps = DevSysmemVertices | DevVidmemVertices | DevSysmemTextures | DevVidmemTextures
        | DevHardwarePrimitives | DevHardwareTnL;
    d.triTextureCaps = TexCapsAlpha;
    d.textureOpCaps
        = TexOpAdd | TexOpBlendDiffuse | TexOpBlendTexture | TexOpBlendFactor | TexOpBlendCurrent;
    d.vertexProcessingCaps = VertexFog | VertexDirectionalLights | VertexPositionalLights;
    d.maxSimultaneousTextures = 2;
    d.maxTextureBlendStages = 8;
    d.minTextureWidth = d.minTextureHeight = 1;
    d.maxTextureWidth = d.maxTextureHeight = 2048;
    d.maxTextureRepeat = 8192;
    d.maxActiveLights = 8;
    d.guardBandLeft = d.guardBandTop = -2048.0f;
    d.guardBandRight = d.guardBandBottom = 2048.0f;
    d.maxVertexW = 1e10f;
    p.depthBits = { 16, 24, 32 };
    // EnumTextureFormats offers the formats in this order.
    p.textureFormats = { FormatXrgb1555(), FormatRgb565(), FormatArgb1555(), FormatArgb4444(),
        FormatRgb888(), FormatArgb8888() };
    p.gammaControl = true;
    return p;
}

void FaultPlan::FailCall(const std::string &call, int nth, Result code, int count)
{
    if (nth < 1 || count < 1) {
        return;
    }
    // The range includes both ends: nth 3 with count 2 fails calls 3 and 4. Counting starts at 0
    // when the rule is added, so earlier calls do not matter.
    rules_.push_back({ call, nth, nth + count - 1, 0, code });
}

// Drops the rules along with their counts. Surfaces already marked lost stay lost.
void FaultPlan::Reset()
{
    rules_.clear();
    wrongMode_ = false;
    stillDrawing_ = 0;
    textureBudget_ = 0;
}

Result FaultPlan::Check(const std::string &call)
{
    Result result = Ok;
    for (Rule &r : rules_) {
        if (r.call != call) {
            continue;
        }
        // Each rule for this call is counted even when an earlier one has given the result. Given
        // rules for the 1st and the 2nd call, the second rule would otherwise miss call 1 and fire
        // on call 3.
        r.seen++;
        if (result == Ok && r.seen >= r.first && r.seen <= r.last) {
            result = r.code;
        }
    }
    return result;
}

bool FaultPlan::TakeStillDrawing()
{
    // Each call uses up one of the pending answers, so a caller that retries gets through in the
    // end.
    if (stillDrawing_ > 0) {
        stillDrawing_--;
        return true;
    }
    return false;
}

void FaultPlan::LoseAll()
{
    // Surfaces outside video memory keep their contents. Buffers are all asked, and Lose in the
    // buffer itself passes over those in system memory.
    for (SurfaceImpl *s : L().surfaces) {
        if (s->Video()) {
            s->lost = true;
        }
    }
    for (VertexBufferImpl *vb : L().buffers) {
        vb->Lose();
    }
}

void FaultPlan::Lose(Surface *surface)
{
    auto *s = static_cast<SurfaceImpl *>(surface);
    // The layer's list is asked before the surface is read, so a pointer that is not in the list
    // is left alone.
    if (s && L().surfaces.Contains(s) && s->Video()) {
        s->lost = true;
    }
}

} // namespace platform::gfx
