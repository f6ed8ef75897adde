// Immediate drawing from the display's fixed vertex arrays: 3-D and 2-D
// lines, fans, rectangles, text in the 3-D plane and in pixels, and copies of
// bitmaps to and from the screen.
#include "core/log.h"
#include "display/bitmap.h"
#include "display/d3d_display.h"
#include "display/font.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace gfx = platform::gfx;

namespace {

constexpr std::uint32_t Fvf3D = gfx::FvfXyz | gfx::FvfDiffuse | gfx::FvfTex1;
constexpr std::uint32_t Fvf2D = gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfTex1;
constexpr int MaxTextChars = 256;
// Blits give up after this many lost or busy answers instead of spinning.
constexpr int MaxBlitTries = 10;

// Quad i as the triangles 4i, 4i+1, 4i+2 and 4i+2, 4i+1, 4i+3.
void FillQuadIndices(std::uint16_t *out, int quads)
{
    for (int q = 0; q < quads; q++) {
        const auto b = static_cast<std::uint16_t>(4 * q);
        std::uint16_t *i = out + 6 * q;
        i[0] = b;
        i[1] = b + 1;
        i[2] = b + 2;
        i[3] = b + 2;
        i[4] = b + 1;
        i[5] = b + 3;
    }
}

} // namespace

void D3DDisplay::InitDrawArrays()
{
    FillQuadIndices(QuadIndices, 256);
    for (Vertex2D &v : Verts2) {
        v = Vertex2D {};
    }
    BatchVertices.assign(4 * MaxBatchQuads, Vertex2D {});
    BatchIndices.resize(6 * MaxBatchQuads);
    FillQuadIndices(BatchIndices.data(), MaxBatchQuads);
    for (Vertex3D &v : Verts3) {
        v = Vertex3D {};
    }
}

void D3DDisplay::UnbindStages()
{
    PromoteTexture(0, 0);
    PromoteTexture(0, 1);
}

// ---- 3-D lines and fans ----

void D3DDisplay::Draw3D(gfx::Primitive type, const Vec3 *points, int count, int batch)
{
    if (!points || count <= 0 || !Device) {
        return;
    }
    FlushWorld();
    std::uint16_t saved = StateMask;
    SetLighting(false);
    UnbindStages();
    std::uint32_t c = PackArgb(Color);
    for (int start = 0; start < count; start += batch) {
        int n = std::min(batch, count - start);
        for (int i = 0; i < n; i++) {
            const Vec3 &p = points[start + i];
            Verts3[i] = { p.x, p.y, p.z, c, 0, 0 };
        }
        Device->DrawPrimitive(type, Fvf3D, Verts3, n);
    }
    ApplyStateMask(saved);
}

void D3DDisplay::DrawLine(const Vec3 &from, const Vec3 &to)
{
    const Vec3 points[2] = { from, to };
    Draw3D(gfx::Primitive::LineList, points, 2, 2);
}

void D3DDisplay::DrawLines(const Vec3 *points, int segments)
{
    Draw3D(gfx::Primitive::LineList, points, 2 * segments, 256);
}

void D3DDisplay::DrawLineStrip(const Vec3 *points, int count)
{
    Draw3D(gfx::Primitive::LineStrip, points, count, DynamicVertices);
}

void D3DDisplay::DrawFan(const Vec3 *points, int count)
{
    Draw3D(gfx::Primitive::TriangleFan, points, count, DynamicVertices);
}

// ---- 2-D lines and rectangles ----

void D3DDisplay::Draw2D(gfx::Primitive type, const Vec2 *points, int count, int batch)
{
    if (!points || count <= 0 || !Device) {
        return;
    }
    UnbindStages();
    std::uint32_t c = PackArgb(Color);
    for (int start = 0; start < count; start += batch) {
        int n = std::min(batch, count - start);
        for (int i = 0; i < n; i++) {
            Vertex2D &v = Verts2[i];
            v.x = points[start + i].x;
            v.y = points[start + i].y;
            v.color = c;
        }
        Device->DrawPrimitive(type, Fvf2D, Verts2, n);
    }
}

void D3DDisplay::DrawLine2D(const Vec2 &from, const Vec2 &to)
{
    const Vec2 points[2] = { from, to };
    Draw2D(gfx::Primitive::LineList, points, 2, 2);
}

void D3DDisplay::DrawLines2D(const Vec2 *points, int segments)
{
    Draw2D(gfx::Primitive::LineList, points, 2 * segments, 256);
}

void D3DDisplay::DrawLineStrip2D(const Vec2 *points, int count)
{
    Draw2D(gfx::Primitive::LineStrip, points, count, DynamicVertices);
}

void D3DDisplay::DrawThickLine2D(const Vec2 *points, int count, float width, bool roundCaps)
{
    // Three vertices a point (outer edge, centre, outer edge) keep 16-bit
    // indices in reach; no caller draws anything near this long.
    constexpr int MaxPoints = 20000;
    if (!points || count < 2 || !Device) {
        return;
    }
    count = std::min(count, MaxPoints);
    SetLighting(false);
    SetSpecular(false);
    SetZTest(true);
    SetZWrite(false);
    SetAlphaBlend(true);
    SetDither(true);
    UnbindStages();

    const std::uint32_t centre = PackArgb(Color);
    const std::uint32_t edge = centre & 0x00FFFFFFu; // the line fades out at its edges
    auto unit = [](Vec2 d, Vec2 &out) {
        float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len < 1e-6f) {
            return false;
        }
        out = { d.x / len, d.y / len };
        return true;
    };
    std::vector<Vertex2D> verts;
    std::vector<std::uint16_t> indices;
    verts.reserve(static_cast<std::size_t>(3 * count + 6));
    auto vertex = [&](Vec2 p, std::uint32_t color) {
        Vertex2D v;
        v.x = p.x;
        v.y = p.y;
        v.color = color;
        verts.push_back(v);
        return static_cast<std::uint16_t>(verts.size() - 1);
    };
    // Wound clockwise on the screen whichever way the line runs, so that
    // the default culling keeps them: the order is checked per triangle.
    auto triangle = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        const Vertex2D &p = verts[a], &q = verts[b], &r = verts[c];
        float cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        if (cross < 0) {
            std::swap(b, c);
        }
        indices.insert(indices.end(), { a, b, c });
    };

    for (int i = 0; i < count; i++) {
        Vec2 d = i == 0      ? points[1] - points[0]
            : i == count - 1 ? points[i] - points[i - 1]
                             : (points[i + 1] - points[i - 1]) * 0.5f;
        Vec2 u {}, side {};
        if (unit(d, u)) {
            side = { -u.y * width, u.x * width };
        }
        vertex(points[i] - side, edge);
        vertex(points[i], centre);
        vertex(points[i] + side, edge);
    }
    for (int i = 0; i + 1 < count; i++) {
        auto a = static_cast<std::uint16_t>(3 * i), b = static_cast<std::uint16_t>(3 * i + 3);
        triangle(a, a + 1, b);
        triangle(a + 1, b + 1, b);
        triangle(a + 1, a + 2, b + 1);
        triangle(a + 2, b + 2, b + 1);
    }
    if (roundCaps) {
        // A half octagon of radius width on the outside of each end.
        auto cap = [&](int end, Vec2 outward, bool atStart) {
            Vec2 u {};
            if (!unit(outward, u)) {
                return;
            }
            auto first = static_cast<std::uint16_t>(3 * end);
            auto centreVertex = static_cast<std::uint16_t>(first + 1);
            const Vec2 p = points[end];
            const Vec2 side { -u.y, u.x };
            // A fan from the edge vertex on one side, through three rim
            // vertices at 45-degree steps round the outward tip, to the other.
            std::uint16_t prev = atStart ? static_cast<std::uint16_t>(first + 2) : first;
            std::uint16_t last = atStart ? first : static_cast<std::uint16_t>(first + 2);
            const float c = 0.70710678f;
            const Vec2 rim[3]
                = { (side * -c + u * c) * width, u * width, (side * c + u * c) * width };
            for (const Vec2 &r : rim) {
                std::uint16_t v = vertex(p + r, edge);
                triangle(centreVertex, prev, v);
                prev = v;
            }
            triangle(centreVertex, prev, last);
        };
        cap(0, points[0] - points[1], true);
        cap(count - 1, points[count - 1] - points[count - 2], false);
    }
    Device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, Fvf2D, verts.data(),
        static_cast<int>(verts.size()), indices.data(), static_cast<int>(indices.size()));
}

void D3DDisplay::ReservedDraw(float, float, float, float) { }

void D3DDisplay::FillRect2D(const Vec2 &a, const Vec2 &b)
{
    const Vec2 points[4] = { { a.x, a.y }, { b.x, a.y }, { a.x, b.y }, { b.x, b.y } };
    Draw2D(gfx::Primitive::TriangleStrip, points, 4, 4);
}

// ---- text ----

void D3DDisplay::TextPass(
    const char *text, float x, float y, float z, std::uint32_t color, bool screen, LineFound line)
{
    if (screen && Batch.quads + MaxTextChars > MaxBatchQuads) {
        DrawTextBatch();
    }
    const bool fromLines = line.pieces != nullptr;
    if (screen && (Batch.runs.empty() || Batch.runs.back().lines != fromLines)) {
        Batch.runs.push_back({ fromLines, Batch.quads, 0 });
    }
    int n = 0;
    if (fromLines) {
        // Each piece's texels are those its glyph quads would have filtered,
        // at the same pixels.
        for (int i = 0; i < line.count; i++) {
            const LinePiece &p = line.pieces[i];
            const float x0 = x + p.x, x1 = x0 + p.width, y0 = y + p.y, y1 = y0 + p.height;
            Vertex2D *v = &BatchVertices[4 * (Batch.quads + n)];
            v[0] = { x0, y0, 0, 1, color, p.u0, p.v0 };
            v[1] = { x1, y0, 0, 1, color, p.u1, p.v0 };
            v[2] = { x0, y1, 0, 1, color, p.u0, p.v1 };
            v[3] = { x1, y1, 0, 1, color, p.u1, p.v1 };
            n++;
        }
    } else {
        const Font &f = *CurrentFont;
        float s = TextScale;
        for (const char *p = text; *p && n < MaxTextChars; p++) {
            const Glyph &g = f.GlyphOf(*p);
            float w = s * g.advance;
            float h = s * g.height;
            if (g.advance != 0 || g.height != 0) {
                float y1 = screen ? y + h : y - h;
                const float corner[4][4] = { { x, y, g.u0, g.v0 }, { x + w, y, g.u1, g.v0 },
                    { x, y1, g.u0, g.v1 }, { x + w, y1, g.u1, g.v1 } };
                for (int k = 0; k < 4; k++) {
                    if (screen) {
                        BatchVertices[4 * (Batch.quads + n) + k] = { corner[k][0], corner[k][1], 0,
                            1, color, corner[k][2], corner[k][3] };
                    } else {
                        Verts3[4 * n + k]
                            = { corner[k][0], corner[k][1], z, color, corner[k][2], corner[k][3] };
                    }
                }
                n++;
            }
            x += w;
        }
    }
    if (screen) {
        Batch.quads += n;
        Batch.runs.back().quads += n;
    } else if (n > 0) {
        Device->DrawIndexedPrimitive(
            gfx::Primitive::TriangleList, Fvf3D, Verts3, 4 * n, QuadIndices, 6 * n);
    }
}

void D3DDisplay::DrawTextPasses(const char *text, float x, float y, bool screen, LineFound line)
{
    float s = TextScale;
    std::uint32_t shadowBlack = PackArgb({ 0, 0, 0, ShadowAlpha });
    std::uint32_t shadowWhite = PackArgb({ 1, 1, 1, ShadowAlpha });
    // y grows downwards on the screen and upwards in the 3-D plane.
    float down = screen ? 1.0f : -1.0f;
    if (TextStyle == TextDropShadow) {
        TextPass(text, x + 2 * s, y + (screen ? 3 * s : -2 * s), 1.0f, shadowBlack, screen, line);
    } else if (TextStyle == TextEmboss || TextStyle == TextEngrave) {
        float m = TextStyle == TextEmboss ? 1.0f : -1.0f;
        TextPass(text, x + m * s, y + down * m * s, m * s, shadowBlack, screen, line);
        TextPass(text, x - m * s, y - down * m * s, -m * s, shadowWhite, screen, line);
    }
    TextPass(text, x, y, 0.0f, PackArgb(Color), screen, line);
}

void D3DDisplay::PrepareText(bool screen)
{
    SetLighting(false);
    SetSpecular(false);
    SetAlphaBlend(true);
    SetDither(false);
    SetFiltering(true, false);
    if (screen) {
        SetZTest(false);
        SetZWrite(false);
    }
    PromoteTexture(CurrentFont->textureSlot, 0);
    PromoteTexture(0, 1);
}

void D3DDisplay::DrawText(const char *text, float x, float y)
{
    if (!text || !CurrentFont || !Device) {
        return;
    }
    FlushWorld();
    std::uint16_t saved = StateMask;
    PrepareText(false);
    DrawTextPasses(text, x, y, false, LineFound {});
    ApplyStateMask(saved);
}

void D3DDisplay::DrawText2D(const char *text, float x, float y)
{
    if (!text || !CurrentFont || !Device || x > float(Width) || y > float(Height)) {
        return;
    }
    if (Batch.open && (Batch.textureSlot != CurrentFont->textureSlot || Batch.style != TextStyle)) {
        FlushDrawing();
    }
    if (!Batch.open) {
        OpenTextBatch();
    }
    DrawTextPasses(text, x, y, true, LineFor(text, x, y));
}

// The text's states go to the device once for the whole batch; the callers
// go on seeing their own in StateMask.
void D3DDisplay::OpenTextBatch()
{
    const std::uint16_t callers = StateMask;
    PrepareText(true);
    Batch.open = true;
    Batch.textureSlot = CurrentFont->textureSlot;
    Batch.style = TextStyle;
    Batch.textMask = StateMask;
    Batch.callerMask = callers;
    Batch.quads = 0;
    Batch.runs.clear();
    Batch.lines = LineCacheLimit > 0 && BoundSurface[0] && Device;
    StateMask = callers;
    gfx::SetPendingWork(&D3DDisplay::RunTextBatch, this);
}

void D3DDisplay::RunTextBatch(void *display)
{
    static_cast<D3DDisplay *>(display)->FlushDrawing();
}

// The quads gathered so far, in the order they were asked for; the batch
// stays open.
void D3DDisplay::DrawTextBatch()
{
    if (Batch.quads == 0) {
        return;
    }
    gfx::SetPendingWork(nullptr, nullptr);
    bool rebind = false;
    for (const TextRun &run : Batch.runs) {
        if (run.quads == 0) {
            continue;
        }
        if (run.lines) {
            if (Atlas.dirty) {
                ReloadVideoCopy(Atlas.texture, "DrawText2D: Load(%s) failed %08X\n");
                Atlas.dirty = false;
            }
            Atlas.texture.Blend = Textures[Batch.textureSlot].Blend;
            BindEntry(Atlas.texture, 0);
            if (Atlas.filtered) {
                FilterLinesTexture(true);
            }
            rebind = true;
        } else if (rebind) {
            BindFontOfBatch();
            rebind = false;
        }
        Device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, Fvf2D,
            BatchVertices.data() + 4 * run.first, 4 * run.quads, BatchIndices.data(),
            6 * run.quads);
    }
    if (rebind) {
        BindFontOfBatch();
    }
    Batch.quads = 0;
    Batch.runs.clear();
    gfx::SetPendingWork(&D3DDisplay::RunTextBatch, this);
}

// The font's texture on stage 0 again, as the batch's states had it.
void D3DDisplay::BindFontOfBatch()
{
    const std::uint16_t now = StateMask;
    StateMask = Batch.textMask;
    CurrentTexture0 = 0xFFFF; // the lines' texture: no slot
    PromoteTexture(Batch.textureSlot, 0);
    if (Atlas.filtered) {
        FilterLinesTexture(false);
    }
    StateMask = now;
}

void D3DDisplay::FlushDrawing()
{
    if (!Batch.open) {
        return;
    }
    DrawTextBatch();
    gfx::SetPendingWork(nullptr, nullptr);
    Batch.open = false;
    // Back from the text's states to the callers': a caller's state change
    // that brought us here is already in StateMask and goes to the device
    // when we return.
    const std::uint16_t now = StateMask;
    StateMask = Batch.textMask;
    ApplyStateMask(Batch.callerMask);
    StateMask = now;
}

void D3DDisplay::DiscardTextBatch()
{
    if (Batch.open) {
        gfx::SetPendingWork(nullptr, nullptr);
    }
    Batch = TextBatch {};
}

const char *D3DDisplay::MeasureText(const char *text, Vec3 &extent)
{
    float w = 0, h = 0;
    const char *end = MeasureText2D(text, w, h);
    extent = { w, h, 0 };
    return end;
}

const char *D3DDisplay::MeasureText2D(const char *text, float &width, float &height)
{
    width = height = 0;
    if (!text) {
        return text;
    }
    const char *p = text;
    for (int n = 0; *p && n < MaxTextChars; p++, n++) {
        if (CurrentFont) {
            const Glyph &g = CurrentFont->GlyphOf(*p);
            width += g.advance;
            height = std::max(height, g.height);
        }
    }
    width *= TextScale;
    height *= TextScale;
    return p;
}

// ---- copies to and from the screen ----

// Clips dst to the screen, moving the source edges by the cut scaled to the
// source size (a stretched copy stays undistorted). False when nothing is left.
bool D3DDisplay::ClipCopy(gfx::Rect &dst, gfx::Rect &src) const
{
    if (dst.left >= Width || dst.right <= 0 || dst.top >= Height || dst.bottom <= 0
        || dst.Width() <= 0 || dst.Height() <= 0) {
        return false;
    }
    float sx = float(src.Width()) / float(dst.Width());
    float sy = float(src.Height()) / float(dst.Height());
    if (dst.left < 0) {
        src.left += int(float(-dst.left) * sx);
        dst.left = 0;
    }
    if (dst.right > Width) {
        src.right -= int(float(dst.right - Width) * sx);
        dst.right = Width;
    }
    if (dst.top < 0) {
        src.top += int(float(-dst.top) * sy);
        dst.top = 0;
    }
    if (dst.bottom > Height) {
        src.bottom -= int(float(dst.bottom - Height) * sy);
        dst.bottom = Height;
    }
    return src.Width() > 0 && src.Height() > 0;
}

D3DDisplay::TextureEntry *D3DDisplay::BitmapEntry()
{
    if (!CurrentBitmap || !CurrentBitmap->handle) {
        return nullptr;
    }
    int slot = CurrentBitmap->handle->slot;
    if (slot < 1 || slot >= CacheSlots || !Textures[slot].References || !Textures[slot].System) {
        return nullptr;
    }
    return &Textures[slot];
}

gfx::Surface *D3DDisplay::BitmapSource(TextureEntry &e)
{
    // A copy in video memory is copied by the renderer itself; from the
    // system surface every blit sends the whole picture again.
    bool &failed = NoBitmapCopy[&e - Textures];
    if (Device && DD && (DeviceDesc.devCaps & gfx::DevVidmemTextures) && !failed) {
        if (!e.Video) {
            MakeVideoCopy(e, "Blit");
            failed = e.Video == nullptr; // not tried again, nor logged, every frame
        } else if (e.Video->IsLost() != gfx::Ok) {
            RestoreVideoCopy(e, "Blit");
        }
        if (e.Video) {
            LruTouch(e);
        }
    }
    return e.Video ? e.Video : e.System;
}

void D3DDisplay::Blit(const Vec2 &a, const Vec2 &b)
{
    TextureEntry *e = BitmapEntry();
    if (!e || !Back) {
        return;
    }
    gfx::Rect dst { int(a.x), int(a.y), int(b.x), int(b.y) };
    gfx::Rect from { 0, 0, CurrentBitmap->width, CurrentBitmap->height };
    if (!ClipCopy(dst, from)) {
        return;
    }
    gfx::Surface *src = BitmapSource(*e);
    std::uint32_t flags = gfx::BltAsync | gfx::BltDoNotWait;
    for (int tries = 0; tries < MaxBlitTries; tries++) {
        gfx::Result r = Back->Blt(&dst, src, &from, flags);
        if (r == gfx::ErrWasStillDrawing) {
            flags = gfx::BltWait;
        } else if (r == gfx::ErrSurfaceLost) {
            gfx::Result restored = Primary ? Primary->Restore() : gfx::ErrGeneric;
            if (gfx::Failed(restored)) {
                Log::Printf("Restore (Blit) failed %08X\n", restored);
                return;
            }
            // The back buffer may be the surface that was lost, or the
            // bitmap's video copy: that one is loaded again from its pixels.
            if (Back->IsLost() != gfx::Ok) {
                Back->Restore();
            }
            src = BitmapSource(*e);
        } else {
            return;
        }
    }
}

// With the bitmap's copy in video memory a texture, one quad of it darkened
// by its vertex colour: a single pass over the pixels, where a blit and a
// blended rectangle would take two. Point sampling at texel centres takes
// each texel as the blit does.
void D3DDisplay::BlitVeiled(const Vec2 &a, const Vec2 &b, float veil)
{
    TextureEntry *e = BitmapEntry();
    if (!e || !Back || !Device) {
        return;
    }
    const float v = std::clamp(veil, 0.0f, 1.0f);
    gfx::Surface *picture = BitmapSource(*e);
    if (!picture || picture != e->Video) {
        Blit(a, b);
        const std::uint16_t saved = StateMask;
        SetAlphaBlend(true);
        SetZTest(false);
        const ::Color colour = Color;
        Color = { 0.0f, 0.0f, 0.0f, v };
        FillRect2D(a, b);
        Color = colour;
        ApplyStateMask(saved);
        return;
    }
    const int x0 = int(a.x), y0 = int(a.y), x1 = int(b.x), y1 = int(b.y);
    if (x0 >= Width || x1 <= 0 || y0 >= Height || y1 <= 0 || x1 <= x0 || y1 <= y0) {
        return;
    }
    FlushWorld();
    const std::uint16_t saved = StateMask;
    SetLighting(false);
    SetSpecular(false);
    SetAlphaBlend(false);
    SetZTest(false);
    SetZWrite(false);
    SetFiltering(false, false);
    SetClamp(true, false);
    PromoteTexture(0, 1);
    BindStage(0, picture);
    CurrentTexture0 = static_cast<std::uint16_t>(e - Textures);
    const std::uint32_t c = PackArgb({ 1.0f - v, 1.0f - v, 1.0f - v, 1.0f });
    // Pixel centres on integers: the quad's edges half a pixel before them.
    const float l = float(x0) - 0.5f, r = float(x1) - 0.5f, t = float(y0) - 0.5f,
                bo = float(y1) - 0.5f;
    Vertex2D *q = Verts2;
    q[0] = { l, t, 0, 1, c, 0, 0 };
    q[1] = { r, t, 0, 1, c, 1, 0 };
    q[2] = { l, bo, 0, 1, c, 0, 1 };
    q[3] = { r, bo, 0, 1, c, 1, 1 };
    Device->DrawPrimitive(gfx::Primitive::TriangleStrip, Fvf2D, q, 4);
    ApplyStateMask(saved);
}

// The pixels land in the bitmap's own buffer, which stays the picture that
// a lost video copy is loaded from again (and that a screenshot writes); a
// video copy is loaded from it after the copy.
void D3DDisplay::Blat(const Vec2 &a, const Vec2 &b)
{
    BlatFrom(Fullscreen ? Primary : Back, a, b);
}

void D3DDisplay::BlatDrawn(const Vec2 &a, const Vec2 &b)
{
    BlatFrom(Back, a, b);
}

void D3DDisplay::BlatFrom(gfx::Surface *screen, const Vec2 &a, const Vec2 &b)
{
    TextureEntry *e = BitmapEntry();
    if (!e || !screen) {
        return;
    }
    gfx::Surface *dstSurface = e->System;
    gfx::Rect from { int(a.x), int(a.y), int(b.x), int(b.y) };
    gfx::Rect to { 0, 0, CurrentBitmap->width, CurrentBitmap->height };
    if (!ClipCopy(from, to)) {
        return;
    }
    for (int tries = 0; tries < MaxBlitTries; tries++) {
        gfx::Result r = dstSurface->Blt(&to, screen, &from, gfx::BltWait);
        if (r == gfx::ErrSurfaceLost) {
            gfx::Result restored = Primary ? Primary->Restore() : gfx::ErrGeneric;
            if (gfx::Failed(restored)) {
                Log::Printf("Restore (Blat) failed %08X\n", restored);
                return;
            }
            if (screen->IsLost() != gfx::Ok) {
                screen->Restore();
            }
        } else {
            if (gfx::Failed(r)) {
                Log::Printf("Blat failed %08X\n", r);
            } else {
                ReloadVideoCopy(*e, "Blat: Load(%s) failed %08X\n");
            }
            return;
        }
    }
}

// ---- projection ----

void D3DDisplay::ProjectPoints(Vec3 *points, int count)
{
    for (int i = 0; i < count; i++) {
        Vec3 out;
        ProjectPoint(points[i], out);
        points[i] = out;
    }
}

float D3DDisplay::ProjectPoint(const Vec3 &in, Vec3 &out)
{
    return GetScreenMatrix().ProjectPoint(in, out);
}

Matrix D3DDisplay::GetScreenMatrix()
{
    FlushWorld();
    if (ScreenStale) {
        // Only the world level changes between frames' draws.
        RebuildScreenStack(1, Projection, View);
        ScreenStale = false;
    }
    return Screen.TopMatrix();
}
