// The render-state cache, the lights, the material and texture caches with
// their least-recently-used list of video copies, bitmap surfaces shared by
// name and font textures.
#include "core/log.h"
#include "core/text.h"
#include "display/bitmap.h"
#include "display/d3d_display.h"
#include "display/font.h"
#include "display/material.h"

#include <algorithm>
#include <cstring>

namespace gfx = platform::gfx;

namespace {

// Gives back the reference and clears the caller's pointer, so dropping it again does nothing and
// later tests such as the one on e.Video see that the surface is gone.
template <typename T> void Drop(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// At most size - 1 bytes of from, always terminated.
void CopyText(char *to, std::size_t size, const char *from)
{
    // size must be at least 1, since size - 1 would wrap at 0. A null from counts as empty text;
    // the copy then reads from an empty literal, because memcpy may not be given a null pointer
    // even for zero bytes.
    std::size_t n = from ? std::min(std::strlen(from), size - 1) : 0;
    std::memcpy(to, from ? from : "", n);
    to[n] = 0;
}

// Names are cut to 31 characters, which is also Bitmap::MaxName, so a bitmap's name fits whole.
void CopyName(char (&to)[32], const char *from)
{
    CopyText(to, sizeof to, from);
}

gfx::ColorValue DeviceColor(const ColorValue &c)
{
    return { c.r, c.g, c.b, c.a };
}

// The surface pixel format of a bitmap format; false (and the log line) for
// formats a texture cannot have.
bool SurfaceFormatOf(std::uint32_t format, gfx::PixelFormat &out)
{
    switch (format) {
    case PixelFormat::X1R5G5B5:
        out = gfx::FormatXrgb1555();
        return true;
    case PixelFormat::A1R5G5B5:
        out = gfx::FormatArgb1555();
        return true;
    case PixelFormat::R5G6B5:
        out = gfx::FormatRgb565();
        return true;
    case PixelFormat::R8G8B8:
        out = gfx::FormatRgb888();
        return true;
    case PixelFormat::A8R8G8B8:
        out = gfx::FormatArgb8888();
        return true;
    case PixelFormat::A4R4G4B4:
        out = gfx::FormatArgb4444();
        return true;
    case PixelFormat::L8:
    case PixelFormat::P8:
        Log::Printf("D3DTex: 8-bit textures not currently supported\n");
        return false;
    default:
        Log::Printf("D3DTex: Unrecognised texture format\n");
        return false;
    }
}

// Bitmap format for a texture-format code; 0 leaves the bitmap as it is.
std::uint32_t BitmapFormatFor(int code)
{
    switch (code) {
    case Texture555:
        return PixelFormat::X1R5G5B5;
    case Texture565:
        return PixelFormat::R5G6B5;
    case Texture5551:
        return PixelFormat::A1R5G5B5;
    case Texture4444:
        return PixelFormat::A4R4G4B4;
    case Texture888:
        return PixelFormat::R8G8B8;
    case Texture8888:
        return PixelFormat::A8R8G8B8;
    default:
        return 0;
    }
}

// Bits of StateMask. The masks given to ApplyStateMask and ClampsStage0 and Batch.textMask use the
// same layout, so a bit that moves has to move for all of them.
constexpr std::uint16_t MaskSolid = 0x1, MaskZTest = 0x2, MaskZWrite = 0x4, MaskBlend = 0x8,
                        MaskLighting = 0x10, MaskSpecular = 0x20, MaskFilter0 = 0x40,
                        MaskFilter1 = 0x80, MaskClamp0 = 0x100, MaskClamp1 = 0x200,
                        MaskDither = 0x400, MaskFog = 0x800;

} // namespace

// ---- render states ----

bool D3DDisplay::SetMaskState(std::uint16_t bit, bool on)
{
    // The result tells the caller whether to send the state on: true when the bit changed and
    // there is a device. Without a device the change is still recorded and the result is false, so
    // callers may use Device after a true without testing it.
    if (((StateMask & bit) != 0) == on) {
        return false;
    }
    StateMask = static_cast<std::uint16_t>(on ? StateMask | bit : StateMask & ~bit);
    return Device != nullptr;
}

// PromoteTexture reads this bit too: while it is clear, stages get no texture.
void D3DDisplay::SetSolid(bool on)
{
    if (SetMaskState(MaskSolid, on)) {
        Device->SetRenderState(
            gfx::RenderState::FillMode, on ? gfx::FillSolid : gfx::FillWireframe);
    }
}

void D3DDisplay::SetZTest(bool on)
{
    if (SetMaskState(MaskZTest, on)) {
        Device->SetRenderState(gfx::RenderState::ZEnable, on);
    }
}

void D3DDisplay::SetZWrite(bool on)
{
    if (SetMaskState(MaskZWrite, on)) {
        Device->SetRenderState(gfx::RenderState::ZWriteEnable, on);
    }
}

// Has no bit in StateMask, so each call reaches the device and ApplyStateMask leaves it alone.
void D3DDisplay::SetZAlways(bool on)
{
    if (Device) {
        Device->SetRenderState(gfx::RenderState::ZFunc, on ? gfx::CmpAlways : gfx::CmpLessEqual);
    }
}

void D3DDisplay::SetAlphaTest(bool on)
{
    if (!Device) {
        return;
    }
    // With the test on, a pixel passes when its alpha is above the reference, which drops those
    // with alpha 0.
    Device->SetRenderState(gfx::RenderState::AlphaTestEnable, on);
    Device->SetRenderState(gfx::RenderState::AlphaRef, on ? 1 : 0);
    Device->SetRenderState(gfx::RenderState::AlphaFunc, on ? gfx::CmpGreater : gfx::CmpAlways);
    // Sent straight from the mask, because SetAlphaBlend would see no change and send nothing.
    Device->SetRenderState(gfx::RenderState::AlphaBlendEnable, (StateMask & MaskBlend) != 0);
}

void D3DDisplay::SetAlphaBlend(bool on)
{
    if (SetMaskState(MaskBlend, on)) {
        Device->SetRenderState(gfx::RenderState::AlphaBlendEnable, on);
    }
}

void D3DDisplay::SetShadeMode(int mode)
{
    // The range test also keeps the index into the three-entry table valid; an unchanged mode is
    // not sent again.
    if (mode < 0 || mode > 2 || mode == ShadeMode) {
        return;
    }
    ShadeMode = mode;
    if (Device) {
        static constexpr std::uint32_t modes[]
            = { gfx::ShadeFlat, gfx::ShadeGouraud, gfx::ShadePhong };
        Device->SetRenderState(gfx::RenderState::ShadeMode, modes[mode]);
    }
}

void D3DDisplay::SetCullMode(int mode)
{
    if (mode < 0 || mode > 2 || mode == CullMode) {
        return;
    }
    CullMode = mode;
    if (Device) {
        static constexpr std::uint32_t modes[] = { gfx::CullNone, gfx::CullCw, gfx::CullCcw };
        Device->SetRenderState(gfx::RenderState::CullMode, modes[mode]);
    }
}

void D3DDisplay::SetLighting(bool on)
{
    if (SetMaskState(MaskLighting, on)) {
        Device->SetRenderState(gfx::RenderState::Lighting, on);
    }
}

void D3DDisplay::SetSpecular(bool on)
{
    if (SetMaskState(MaskSpecular, on)) {
        Device->SetRenderState(gfx::RenderState::SpecularEnable, on);
    }
}

void D3DDisplay::SetFiltering(bool stage0, bool stage1)
{
    const bool on[2] = { stage0, stage1 };
    const std::uint16_t bits[2] = { MaskFilter0, MaskFilter1 };
    // Each stage has its own bit, so a change in one sends nothing for the other.
    for (int stage = 0; stage < 2; stage++) {
        if (SetMaskState(bits[stage], on[stage])) {
            std::uint32_t f = on[stage] ? gfx::FilterLinear : gfx::FilterPoint;
            Device->SetTextureStageState(stage, gfx::StageState::MagFilter, f);
            Device->SetTextureStageState(stage, gfx::StageState::MinFilter, f);
        }
    }
}

// With lines set, stage 0 samples points; otherwise it follows the filter bit of Batch.textMask.
// StateMask is not updated, so a caller that switches to points must call again with false to get
// the text's filter back. Device must exist.
void D3DDisplay::FilterLinesTexture(bool lines)
{
    const bool linear = !lines && (Batch.textMask & MaskFilter0);
    const std::uint32_t f = linear ? gfx::FilterLinear : gfx::FilterPoint;
    Device->SetTextureStageState(0, gfx::StageState::MagFilter, f);
    Device->SetTextureStageState(0, gfx::StageState::MinFilter, f);
}

// Acts only on a stage whose flag changes. The flags are kept without a device too, and
// PromoteTexture ignores a stage that is off.
void D3DDisplay::SetStages(bool stage0, bool stage1)
{
    if (stage0 != Stage0Enabled) {
        Stage0Enabled = stage0;
        if (Device) {
            if (!stage0) {
                BindStage(0, nullptr);
            }
            std::uint32_t op = stage0 ? gfx::OpModulate : gfx::OpDisable;
            Device->SetTextureStageState(0, gfx::StageState::ColorOp, op);
            Device->SetTextureStageState(0, gfx::StageState::AlphaOp, op);
        }
    }
    if (stage1 != Stage1Enabled) {
        Stage1Enabled = stage1;
        if (Device) {
            if (!stage1) {
                BindStage(1, nullptr);
            }
            // Stage 1 adds its colour but multiplies alpha, whereas stage 0 multiplies both.
            Device->SetTextureStageState(
                1, gfx::StageState::ColorOp, stage1 ? gfx::OpAdd : gfx::OpDisable);
            Device->SetTextureStageState(
                1, gfx::StageState::AlphaOp, stage1 ? gfx::OpModulate : gfx::OpDisable);
        }
    }
}

bool D3DDisplay::ClampsStage0(std::uint16_t mask)
{
    return (mask & MaskClamp0) != 0;
}

void D3DDisplay::SetClamp(bool stage0, bool stage1)
{
    const bool on[2] = { stage0, stage1 };
    const std::uint16_t bits[2] = { MaskClamp0, MaskClamp1 };
    for (int stage = 0; stage < 2; stage++) {
        if (SetMaskState(bits[stage], on[stage])) {
            std::uint32_t a = on[stage] ? gfx::AddressClamp : gfx::AddressWrap;
            Device->SetTextureStageState(stage, gfx::StageState::AddressU, a);
            Device->SetTextureStageState(stage, gfx::StageState::AddressV, a);
        }
    }
}

void D3DDisplay::SetDither(bool on)
{
    if (SetMaskState(MaskDither, on)) {
        Device->SetRenderState(gfx::RenderState::DitherEnable, on);
    }
}

void D3DDisplay::SetFog(bool on)
{
    if (SetMaskState(MaskFog, on)) {
        Device->SetRenderState(gfx::RenderState::FogEnable, on);
    }
}

void D3DDisplay::SetFogColor(const Vec3 &rgb)
{
    if (Device) {
        Device->SetRenderState(gfx::RenderState::FogColor, PackArgb({ rgb.x, rgb.y, rgb.z, 1.0f }));
    }
}

void D3DDisplay::SetFogRange(float start, float end)
{
    if (Device) {
        // Render states take 32-bit integers, so the floats are handed over as bit patterns and
        // not converted to whole numbers.
        Device->SetRenderState(gfx::RenderState::FogStart, gfx::FloatBits(start));
        Device->SetRenderState(gfx::RenderState::FogEnd, gfx::FloatBits(end));
    }
}

void D3DDisplay::SetAmbient(const ::Color &c)
{
    if (Device) {
        Device->SetRenderState(gfx::RenderState::Ambient, PackArgb(c));
    }
}

void D3DDisplay::ApplyStateMask(std::uint16_t mask)
{
    // A one marks each bit that differs, and only those setters run. With StateMask 0x7 and mask
    // 0x3 the difference is 0x4, which leads to a single SetZWrite(false). The setters themselves
    // update StateMask.
    std::uint16_t diff = mask ^ StateMask;
    if (diff & MaskSolid) {
        SetSolid(mask & MaskSolid);
    }
    if (diff & MaskZTest) {
        SetZTest(mask & MaskZTest);
    }
    if (diff & MaskZWrite) {
        SetZWrite(mask & MaskZWrite);
    }
    if (diff & MaskBlend) {
        SetAlphaBlend(mask & MaskBlend);
    }
    if (diff & MaskLighting) {
        SetLighting(mask & MaskLighting);
    }
    if (diff & MaskSpecular) {
        SetSpecular(mask & MaskSpecular);
    }
    // Both stages go in one call; if just one of them differs, SetMaskState filters out the other.
    if (diff & (MaskFilter0 | MaskFilter1)) {
        SetFiltering(mask & MaskFilter0, mask & MaskFilter1);
    }
    if (diff & (MaskClamp0 | MaskClamp1)) {
        SetClamp(mask & MaskClamp0, mask & MaskClamp1);
    }
    if (diff & MaskDither) {
        SetDither(mask & MaskDither);
    }
}

// ---- lights ----

void D3DDisplay::SendLight(int i)
{
    // i is not checked here, so callers must have tested it against 0..7. The whole light is sent
    // after any change; without a device the values stay in Lights.
    if (Device) {
        Device->SetLight(i, Lights[i]);
    }
}

void D3DDisplay::EnableLight(int i, bool on)
{
    // The on state is not recorded in Lights, so without a device the call has no effect.
    if (i >= 0 && i < 8 && Device) {
        Device->LightEnable(i, on);
    }
}

void D3DDisplay::SetLightType(int i, int kind)
{
    if (i < 0 || i >= 8) {
        return;
    }
    static constexpr gfx::LightType kinds[]
        = { gfx::LightType::Point, gfx::LightType::Spot, gfx::LightType::Directional };
    // An unknown kind keeps the old type.
    if (kind >= 0 && kind <= 2) {
        Lights[i].type = kinds[kind];
    }
    SendLight(i);
}

void D3DDisplay::SetLightPosition(int i, const Vec3 &p)
{
    if (i >= 0 && i < 8) {
        Lights[i].position[0] = p.x;
        Lights[i].position[1] = p.y;
        Lights[i].position[2] = p.z;
        SendLight(i);
    }
}

void D3DDisplay::SetLightDirection(int i, const Vec3 &d)
{
    if (i >= 0 && i < 8) {
        Lights[i].direction[0] = d.x;
        Lights[i].direction[1] = d.y;
        Lights[i].direction[2] = d.z;
        SendLight(i);
    }
}

void D3DDisplay::SetLightDiffuse(int i, const ::Color &c)
{
    if (i >= 0 && i < 8) {
        Lights[i].diffuse = { c.r, c.g, c.b, c.a };
        SendLight(i);
    }
}

void D3DDisplay::SetLightSpecular(int i, const ::Color &c)
{
    if (i >= 0 && i < 8) {
        Lights[i].specular = { c.r, c.g, c.b, c.a };
        SendLight(i);
    }
}

void D3DDisplay::SetLightRange(int i, float range)
{
    if (i >= 0 && i < 8) {
        Lights[i].range = range;
        SendLight(i);
    }
}

void D3DDisplay::SetLightCone(int i, float inner, float outer)
{
    if (i >= 0 && i < 8) {
        Lights[i].theta = inner;
        Lights[i].phi = outer;
        SendLight(i);
    }
}

// ---- materials ----

std::uint16_t D3DDisplay::LinkMaterial(Material &m)
{
    // Slot 0 stands for no material, so searches start at 1. Entries are shared by name, ignoring
    // case: a second material of the same name adds a reference, and its own colours and textures
    // are not looked at.
    for (int i = 1; i < CacheSlots; i++) {
        if (Materials[i].References && SameText(Materials[i].Name, m.name)) {
            Materials[i].References++;
            m.displaySlot = static_cast<std::uint16_t>(i);
            return m.displaySlot;
        }
    }
    // Reached only when no entry in use has the name. The first slot without references is taken;
    // with none left the result is 0.
    for (int i = 1; i < CacheSlots; i++) {
        MaterialEntry &e = Materials[i];
        if (e.References) {
            continue;
        }
        e = MaterialEntry {};
        CopyName(e.Name, m.name);
        e.References = 1;
        CopyColors(e, m);
        e.Texture0 = LinkTexture(m.texture);
        // Linked only under the device conditions that PromoteTexture also demands for stage 1, so
        // no texture is held that could not be bound.
        if (!(DeviceDesc.devCaps & gfx::DevSeparateTextureMemories)
            && DeviceDesc.maxSimultaneousTextures >= 2) {
            e.Texture1 = LinkTexture(m.secondTexture);
        }
        m.displaySlot = static_cast<std::uint16_t>(i);
        return m.displaySlot;
    }
    return 0;
}

void D3DDisplay::CopyColors(MaterialEntry &e, const Material &m)
{
    e.DeviceMaterial.diffuse = DeviceColor(m.diffuse);
    e.DeviceMaterial.ambient = DeviceColor(m.ambient);
    e.DeviceMaterial.specular = DeviceColor(m.specular);
    e.DeviceMaterial.emissive = DeviceColor(m.emissive);
    e.DeviceMaterial.power = m.power;
    e.Unlit = m.lit ? 0 : 1;
}

void D3DDisplay::UnlinkMaterial(Material &m)
{
    int slot = m.displaySlot;
    if (slot < 1 || slot >= CacheSlots) {
        return;
    }
    MaterialEntry &e = Materials[slot];
    if (e.References == 0) {
        Log::Printf("Detach unlinked material \"%s\"\n", m.name);
        return;
    }
    // At zero the slot counts as free for LinkMaterial, and the textures lose the references that
    // LinkMaterial took for this entry.
    if (--e.References == 0) {
        m.displaySlot = 0;
        e.Name[0] = 0;
        e.Unlit = 0;
        // The slot may hold another material next, so its number must not go on passing for the
        // current one.
        if (CurrentMaterial == slot) {
            CurrentMaterial = 0;
        }
        UnlinkTexture(e.Texture0);
        UnlinkTexture(e.Texture1);
        e.Texture0 = e.Texture1 = 0;
    }
}

void D3DDisplay::UpdateMaterial(Material &m)
{
    int slot = m.displaySlot;
    if (slot < 1 || slot >= CacheSlots || !Materials[slot].References) {
        return;
    }
    // The colours change under the same slot number, so the slot may not go on counting as
    // current.
    if (CurrentMaterial == slot) {
        CurrentMaterial = 0;
    }
    CopyColors(Materials[slot], m);
}

// Copies the system-memory image over an existing video copy. A lost copy is left for BindEntry to
// restore, and a missing one is made there as well. format is a printf format that must take the
// entry's name and then the result code.
void D3DDisplay::ReloadVideoCopy(TextureEntry &e, const char *format)
{
    if (!e.Video || !e.System || !Device || e.Video->IsLost() != gfx::Ok) {
        return;
    }
    gfx::Result r = Device->Load(e.Video, e.System);
    if (gfx::Failed(r)) {
        // Unbound before it is released. The entry may stay in the list without a copy;
        // MakeVideoCopy passes over such entries when it looks for a victim.
        ForgetBinding(e.Video);
        Drop(e.Video);
        Log::Printf(format, e.Name, r);
    }
}

// Goes from the material's slot to its first texture's slot and refreshes that video copy, if both
// slots are in use.
void D3DDisplay::UpdateTexture0(Material &m)
{
    int slot = m.displaySlot;
    if (slot >= 1 && slot < CacheSlots && Materials[slot].References) {
        int t = Materials[slot].Texture0;
        if (t >= 1 && t < CacheSlots && Textures[t].References) {
            ReloadVideoCopy(Textures[t], "UpdateTexture0: Load(%s) failed %08X\n");
        }
    }
}

void D3DDisplay::UpdateTexture1(Material &m)
{
    int slot = m.displaySlot;
    if (slot >= 1 && slot < CacheSlots && Materials[slot].References) {
        int t = Materials[slot].Texture1;
        if (t >= 1 && t < CacheSlots && Textures[t].References) {
            ReloadVideoCopy(Textures[t], "UpdateTexture1: Load(%s) failed %08X\n");
        }
    }
}

void D3DDisplay::UpdateTexture(Bitmap &b)
{
    int slot = FindTexture(b.name);
    if (!slot) {
        return;
    }
    // A font's image may have changed under the lines made from it.
    DropLineImages(true);
    TextureEntry &e = Textures[slot];
    e.Blend = static_cast<std::uint8_t>(b.blendMode);
    gfx::SurfaceDesc desc;
    // The system surface lies over the bitmap's own memory, so it can stay while size, pitch and
    // address match, and new pixel contents only need a reload of the video copy. Otherwise both
    // surfaces are dropped and the system one is made again.
    bool same = e.System && e.System->GetSurfaceDesc(desc) == gfx::Ok && desc.width == b.width
        && desc.height == b.height && desc.pitch == b.Pitch() && desc.memory == b.pixels;
    if (!same) {
        ForgetBinding(e.Video);
        ForgetBinding(e.System);
        Drop(e.Video);
        Drop(e.System);
        e.System = MakeTextureSurface(b);
        // Makes the next PromoteTexture bind the new surface instead of returning early because
        // the slot number is the same.
        CurrentTexture0 = CurrentTexture1 = 0;
        LruRemove(e);
        if (!e.System) {
            return;
        }
    }
    // After a rebuild there is no video copy and this does nothing; BindEntry makes one at the
    // next use.
    ReloadVideoCopy(e, "UpdateTexture: Load(%s) failed %08X\n");
}

// ---- textures ----

int D3DDisplay::FindTexture(const char *key) const
{
    // Slot 0 means "not found" and is never searched. key is a bitmap's name or the prefixed key
    // that LoadBitmap builds.
    for (int i = 1; i < CacheSlots; i++) {
        if (Textures[i].References && SameText(Textures[i].Name, key)) {
            return i;
        }
    }
    return 0;
}

int D3DDisplay::ChooseTextureFormat(int code)
{
    // Codes outside 1..10 count as unavailable, which also keeps the table index in range.
    auto has = [this](int c) { return c >= 1 && c <= 10 && TextureFormatAvailable[c]; };
    // At most three substitutions: if only 9 is available, code 1 goes to 5, 6 and then 9. The
    // steps run in circles, such as 6 to 9 and back, so the count is what ends the search. A code
    // still unavailable after that is returned as it stands.
    for (int k = 0; k < 3 && !has(code); k++) {
        switch (code) {
        case 1:
            code = 5;
            break;
        case 2:
        case 8:
            code = 7;
            break;
        case 4:
        case 7:
            code = 10;
            break;
        case 5:
        case 9:
            code = 6;
            break;
        case 10:
            code = 8;
            break;
        case 3:
        case 6:
            code = 9;
            break;
        default:
            break;
        }
    }
    // On a 16-bit display 9 gives way to 6, or to 5 when 6 is missing, and 10 to 8 or else 7. With
    // neither available the code stays.
    if (Depth == 16) {
        if (code == 9) {
            code = has(6) ? 6 : has(5) ? 5 : code;
        } else if (code == 10) {
            code = has(8) ? 8 : has(7) ? 7 : code;
        }
    }
    return code;
}

// Lays a system-memory surface over the bitmap's own buffer, so b.pixels must stay in place while
// the surface exists. The result is null without DD, without pixels or for an 8-bit format.
gfx::Surface *D3DDisplay::MakeTextureSurface(Bitmap &b)
{
    gfx::SurfaceDesc desc;
    if (!DD || !b.pixels || !SurfaceFormatOf(b.format, desc.format)) {
        return nullptr;
    }
    desc.caps = gfx::SurfaceTexture | gfx::SurfaceSystemMemory;
    desc.width = b.width;
    desc.height = b.height;
    desc.pitch = b.Pitch();
    desc.memory = b.pixels;
    gfx::Surface *s = nullptr;
    gfx::Result r = DD->CreateSurface(desc, &s);
    if (gfx::Failed(r)) {
        Log::Printf("MakeTextureSurface: CreateSurface(%s) failed %08X\n", b.name, r);
        return nullptr;
    }
    return s;
}

// Returns the slot of the texture with b's name, holding a reference that UnlinkTexture must give
// back, or 0 on failure. For a new entry b itself may be converted, which can replace its pixel
// buffer.
std::uint16_t D3DDisplay::LinkTexture(Bitmap &b)
{
    if (b.format == PixelFormat::None) {
        return 0;
    }
    // Sharing goes by name alone: b's own pixels are neither converted nor used.
    if (int slot = FindTexture(b.name)) {
        Textures[slot].References++;
        return static_cast<std::uint16_t>(slot);
    }
    int code = b.HasAlpha() ? AlphaTextureFormat : OpaqueTextureFormat;
    // A configured code of 0 means that the bitmap's own format decides. L8 and P8 have no texture
    // format and fall to the default along with R5G6B5.
    if (code == 0) {
        switch (b.format) {
        case PixelFormat::X1R5G5B5:
            code = Texture555;
            break;
        case PixelFormat::A1R5G5B5:
            code = Texture5551;
            break;
        case PixelFormat::R8G8B8:
            code = Texture888;
            break;
        case PixelFormat::A8R8G8B8:
            code = Texture8888;
            break;
        case PixelFormat::A4R4G4B4:
            code = Texture4444;
            break;
        default:
            code = Texture565;
            break;
        }
    }
    if (std::uint32_t target = BitmapFormatFor(ChooseTextureFormat(code))) {
        // Must come before MakeTextureSurface, because the surface will lie over the buffer this
        // leaves behind.
        b.Convert(target);
    }
    for (int i = 1; i < CacheSlots; i++) {
        TextureEntry &e = Textures[i];
        if (e.References) {
            continue;
        }
        e.System = MakeTextureSurface(b);
        // References is still 0 here, so after a failure the slot remains free.
        if (!e.System) {
            return 0;
        }
        CopyName(e.Name, b.name);
        e.References = 1;
        e.Blend = static_cast<std::uint8_t>(b.blendMode);
        return static_cast<std::uint16_t>(i);
    }
    return 0;
}

void D3DDisplay::UnlinkTexture(std::uint16_t slot)
{
    if (slot < 1 || slot >= CacheSlots) {
        return;
    }
    // Both stages let go of their textures, even when other users keep this one alive.
    PromoteTexture(0, 0);
    PromoteTexture(0, 1);
    TextureEntry &e = Textures[slot];
    if (e.References == 0) {
        Log::Printf("Detach unlinked texture \"%s\"\n", e.Name);
        return;
    }
    if (--e.References == 0) {
        LruRemove(e);
        e.Name[0] = 0;
        e.Reserved = 0;
        // Needed despite the two calls above, since PromoteTexture returns early for a stage that
        // is off or whose current slot is already 0.
        ForgetBinding(e.Video);
        ForgetBinding(e.System);
        Drop(e.Video);
        Drop(e.System);
        SlotOwner[slot] = nullptr;
        // Cleared after the surfaces are dropped, because a system surface can lie over this
        // buffer; UnloadBitmap sets that up.
        SlotPixels[slot].clear();
    }
}

// The head is the least recently used end. An entry outside the list has no neighbours and is
// neither head nor tail, so nothing changes and callers need not check first.
void D3DDisplay::LruRemove(TextureEntry &e)
{
    if (e.Previous) {
        e.Previous->Next = e.Next;
    } else if (LruHead == &e) {
        LruHead = e.Next;
    }
    if (e.Next) {
        e.Next->Previous = e.Previous;
    } else if (LruTail == &e) {
        LruTail = e.Previous;
    }
    e.Next = e.Previous = nullptr;
}

// The entry must not be in the list already, or its old neighbours would go on pointing to it;
// LruTouch removes it first.
void D3DDisplay::LruAppend(TextureEntry &e)
{
    e.Previous = LruTail;
    e.Next = nullptr;
    if (LruTail) {
        LruTail->Next = &e;
    } else {
        LruHead = &e;
    }
    LruTail = &e;
}

void D3DDisplay::BindStage(int stage, gfx::Surface *surface)
{
    if (!Device) {
        return;
    }
    gfx::Result r = Device->SetTexture(stage, surface);
    if (gfx::Failed(r)) {
        Log::Printf("PromoteTexture: SetTexture failed %08X\n", r);
    }
    // Lets ForgetBinding find a surface by its address, whichever slot it came from.
    BoundSurface[stage] = surface;
}

void D3DDisplay::ForgetBinding(gfx::Surface *surface)
{
    // A stage must never keep a surface that is about to be released: unbind
    // it and forget the slot, so that the next bind sets it again.
    for (int stage = 0; stage < 2; stage++) {
        // A null surface matches nothing, so callers can pass a video copy that does not exist.
        if (surface && BoundSurface[stage] == surface) {
            BindStage(stage, nullptr);
            (stage == 0 ? CurrentTexture0 : CurrentTexture1) = 0;
        }
    }
}

// Selects a texture slot for a stage; 0 and numbers past the cache mean no texture. A slot that is
// already current costs nothing, which is why code that replaces or releases a surface sets the
// current slot to 0.
void D3DDisplay::PromoteTexture(std::uint16_t slot, int stage)
{
    if (stage != 0 && stage != 1) {
        Log::Printf("Texture stage %d not supported\n", stage);
        return;
    }
    if (slot >= CacheSlots) {
        slot = 0;
    }
    if (stage == 1) {
        if (slot == CurrentTexture1 || !Stage1Enabled
            || (DeviceDesc.devCaps & gfx::DevSeparateTextureMemories)
            || DeviceDesc.maxSimultaneousTextures < 2) {
            return;
        }
        CurrentTexture1 = slot;
    } else {
        if (slot == CurrentTexture0 || !Stage0Enabled) {
            return;
        }
        CurrentTexture0 = slot;
    }
    if (!Device) {
        return;
    }
    TextureEntry &e = Textures[slot];
    // The destination factor follows the texture on stage 0: one adds to the picture, inverse
    // source alpha mixes with it. Slot 0 has no blend mode of its own and leaves the last factor
    // alone.
    if (stage == 0 && slot != 0 && e.Blend != CurrentBlend) {
        CurrentBlend = e.Blend;
        Device->SetRenderState(
            gfx::RenderState::DestBlend, CurrentBlend ? gfx::BlendOne : gfx::BlendInvSrcAlpha);
    }
    if (slot == 0 || !e.System || !(StateMask & MaskSolid)) {
        BindStage(stage, nullptr);
        return;
    }
    BindEntry(e, stage);
}

void D3DDisplay::BindEntry(TextureEntry &e, int stage)
{
    // A device that cannot texture from video memory gets the system surface itself, and the list
    // is not used.
    if (!(DeviceDesc.devCaps & gfx::DevVidmemTextures)) {
        BindStage(stage, e.System);
        return;
    }
    // Done before a copy is made, so this entry sits at the tail and the others come up for
    // eviction first.
    LruTouch(e);
    if (!e.Video) {
        MakeVideoCopy(e);
    } else if (e.Video->IsLost() != gfx::Ok) {
        RestoreVideoCopy(e, "PromoteTexture");
        BindStage(stage, e.Video);
        return;
    }
    if (e.Video) {
        BindStage(stage, e.Video);
    } else {
        // Without a video copy the system surface serves if the device can texture from it;
        // otherwise the stage is left empty.
        BindStage(stage, (DeviceDesc.devCaps & gfx::DevSysmemTextures) ? e.System : nullptr);
    }
}

void D3DDisplay::LruTouch(TextureEntry &e)
{
    if (LruTail != &e) {
        LruRemove(e);
        LruAppend(e);
    }
}

void D3DDisplay::RestoreVideoCopy(TextureEntry &e, const char *who)
{
    // Restoring brings back a lost surface's memory but not its image, so Load has to follow. If
    // either fails the copy is dropped, and the next BindEntry makes a new one.
    gfx::Result r = e.Video->Restore();
    if (gfx::Failed(r)) {
        if (r != gfx::ErrWrongMode) {
            Log::Printf("%s: Restore(%s) failed %08X\n", who, e.Name, r);
        }
        ForgetBinding(e.Video);
        Drop(e.Video);
    } else if (gfx::Failed(r = Device->Load(e.Video, e.System))) {
        Log::Printf("%s: Load[restore](%s) failed %08X\n", who, e.Name, r);
        ForgetBinding(e.Video);
        Drop(e.Video);
    }
}

void D3DDisplay::MakeVideoCopy(TextureEntry &e, const char *who)
{
    gfx::SurfaceDesc desc;
    gfx::Result r = e.System->GetSurfaceDesc(desc);
    if (gfx::Failed(r)) {
        Log::Printf("%s: GetSurfaceDesc failed %08X\n", who, r);
        return;
    }
    gfx::SurfaceDesc want;
    want.caps = gfx::SurfaceTexture | gfx::SurfaceVideoMemory;
    want.width = desc.width;
    want.height = desc.height;
    want.format = desc.format;
    // Each failure for lack of memory evicts the least recently used copy; the
    // list is finite, so this ends.
    for (;;) {
        r = DD->CreateSurface(want, &e.Video);
        if (r != gfx::ErrOutOfVideoMemory) {
            break;
        }
        TextureEntry *victim = LruHead;
        // Entries whose copy was dropped earlier may still be listed and would free nothing; e
        // itself is passed over as well.
        while (victim && (!victim->Video || victim == &e)) {
            victim = victim->Next;
        }
        if (!victim) {
            Log::Printf("%s: Can't release tex memory\n", who);
            e.Video = nullptr;
            return;
        }
        ForgetBinding(victim->Video);
        Drop(victim->Video);
        // The victim keeps its system surface, so a later BindEntry can make its copy again.
        LruRemove(*victim);
    }
    if (gfx::Failed(r)) {
        Log::Printf("%s: CreateSurface(%s) failed %08X\n", who, e.Name, r);
        e.Video = nullptr;
        return;
    }
    r = Device->Load(e.Video, e.System);
    if (gfx::Failed(r)) {
        Log::Printf("%s: Load(%s) failed %08X\n", who, e.Name, r);
        // No ForgetBinding here, as the new surface has not been bound to a stage yet.
        Drop(e.Video);
    }
}

// ---- bitmap surfaces ----

bool D3DDisplay::LoadBitmap(SurfaceBitmap &b)
{
    if (!DD || !b.pixels) {
        return false;
    }
    // One bitmap holds at most one reference: a repeated call adds none, and UnloadBitmap gives
    // back just one.
    if (b.handle) {
        return true;
    }
    // The leading byte keeps screen surfaces apart from textures of the same name.
    char key[32] = {};
    key[0] = static_cast<char>(0xDF);
    // After the prefix byte there is room for 30 characters and the terminator.
    CopyText(key + 1, 31, b.name);
    if (int slot = FindTexture(key)) {
        // The surface stays over the pixels of the bitmap that created it; this one gets a handle
        // and is not converted.
        Textures[slot].References++;
        b.handle = new SurfaceHandle(static_cast<std::uint16_t>(slot));
        return true;
    }
    b.Convert(Depth == 16 ? PixelFormat::R5G6B5
            : Depth == 24 ? PixelFormat::R8G8B8
                          : PixelFormat::A8R8G8B8);
    // Has an effect for A8R8G8B8 only, as the other two formats have no alpha.
    b.SetAlpha(255);
    for (int i = 1; i < CacheSlots; i++) {
        TextureEntry &e = Textures[i];
        if (e.References) {
            continue;
        }
        gfx::SurfaceDesc desc;
        // The result needs no test: the three formats chosen above are all known to
        // SurfaceFormatOf.
        SurfaceFormatOf(b.format, desc.format);
        desc.caps = gfx::SurfaceOffscreenPlain | gfx::SurfaceSystemMemory;
        desc.width = b.width;
        desc.height = b.height;
        desc.pitch = b.Pitch();
        desc.memory = b.pixels;
        gfx::Result r = DD->CreateSurface(desc, &e.System);
        if (gfx::Failed(r)) {
            e.System = nullptr;
            Log::Printf("CreateSurface [bitmap] failed %08X\n", r);
            return false;
        }
        std::memcpy(e.Name, key, sizeof key);
        e.References = 1;
        // Records whose pixels the surface lies over, so that UnloadBitmap knows when they have to
        // be copied.
        SlotOwner[i] = &b;
        b.handle = new SurfaceHandle(static_cast<std::uint16_t>(i));
        return true;
    }
    return false;
}

void D3DDisplay::UnloadBitmap(SurfaceBitmap &b)
{
    if (!b.handle) {
        return;
    }
    if (CurrentBitmap == &b) {
        CurrentBitmap = nullptr;
    }
    int slot = b.handle->slot;
    if (slot >= 1 && slot < CacheSlots && Textures[slot].References) {
        TextureEntry &e = Textures[slot];
        if (--e.References == 0) {
            LruRemove(e); // there while it had a video copy
            e.Name[0] = 0;
            ForgetBinding(e.Video);
            ForgetBinding(e.System);
            Drop(e.Video);
            Drop(e.System);
            SlotOwner[slot] = nullptr;
            SlotPixels[slot].clear();
            NoBitmapCopy[slot] = false;
        } else if (SlotOwner[slot] == &b && e.System) {
            // The surface lies over this bitmap's pixels, which may go away now:
            // the slot keeps its own copy for the bitmaps that still use it.
            SlotPixels[slot].assign(b.pixels, b.pixels + b.ByteSize());
            gfx::SurfaceDesc desc;
            // Size, pitch and format are taken over from the old surface; only the memory changes,
            // to the slot's copy.
            e.System->GetSurfaceDesc(desc);
            desc.caps = gfx::SurfaceOffscreenPlain | gfx::SurfaceSystemMemory;
            desc.memory = SlotPixels[slot].data();
            gfx::Surface *copy = nullptr;
            if (DD && DD->CreateSurface(desc, &copy) == gfx::Ok) {
                ForgetBinding(e.System);
                Drop(e.System);
                e.System = copy;
            }
            // From here on no bitmap counts as the owner, so later unloads just lower the count
            // until the last one frees the slot.
            SlotOwner[slot] = nullptr;
        }
    }
    delete b.handle;
    b.handle = nullptr;
}

// ---- fonts ----

bool D3DDisplay::LinkFont(Font &f)
{
    if (f.textureSlot) {
        return true;
    }
    if (!f.HasAlpha()) {
        // The image's brightness becomes coverage of white, so that text takes
        // its colour from the vertices.
        f.Convert(PixelFormat::A4R4G4B4);
        // Must run before the colour is overwritten. A grey 0x808080 is stored as 0xF888, becomes
        // 0x8888 with blue as alpha and ends as 0x8FFF, white at about half coverage.
        f.AlphaFromBlue();
        f.SetColorKeepAlpha(ArgbWhite);
    }
    // A font is linked like any other bitmap, so it shares the texture slots and may be converted
    // once more to the configured alpha format.
    f.textureSlot = LinkTexture(f);
    return f.textureSlot != 0;
}

void D3DDisplay::UnlinkFont(Font &f)
{
    int slot = f.textureSlot;
    if (slot < 1 || slot >= CacheSlots || !Textures[slot].References) {
        return;
    }
    // Stored line images and stage 0 may still use the font's texture, so both let go before its
    // surfaces are released.
    DropLineImages(true);
    PromoteTexture(0, 0);
    if (CurrentFont == &f) {
        CurrentFont = nullptr;
    }
    TextureEntry &e = Textures[slot];
    if (--e.References == 0) {
        LruRemove(e);
        e.Name[0] = 0;
        ForgetBinding(e.Video);
        ForgetBinding(e.System);
        Drop(e.Video);
        Drop(e.System);
    }
    // Cleared even when others still share the slot, so that LinkFont takes a new reference next
    // time.
    f.textureSlot = 0;
}
