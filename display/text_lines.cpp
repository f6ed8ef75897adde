// 2-D text lines kept as textures: a line drawn again at a whole pixel,
// unscaled, in a font whose glyph rectangles are one texel a pixel, gets one
// texture holding the texels its glyph quads filter, drawn as one quad a
// pass. The quad filters the same texels at the same pixels, and only
// transparent ones where no glyph lies, which blending leaves as they were:
// the same picture. Anything else is drawn glyph by glyph.
#include "display/d3d_display.h"
#include "display/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace gfx = platform::gfx;

namespace {

// Lines seen, textures made or not: the first sight only counts a use.
constexpr std::size_t MaxLines = 4096;
constexpr int MaxLineChars = 256; // as many as a text pass draws

bool Whole(float v)
{
    return std::floor(v) == v;
}

// Whether a texture coordinate lies on a texel edge: within 1/1024 texel.
bool OnTexelEdge(float texels)
{
    return std::fabs(texels - std::round(texels)) < 1.0f / 1024.0f;
}

int PowerOfTwo(int n)
{
    int p = 1;
    while (p < n) {
        p *= 2;
    }
    return p;
}

void DropSurface(gfx::Surface *&s)
{
    if (s) {
        s->Release();
        s = nullptr;
    }
}

} // namespace

void D3DDisplay::SetLineCacheLimit(std::size_t bytes)
{
    LineCacheLimit = bytes;
    if (bytes == 0) {
        DropLineImages(true);
    }
    TrimLines();
}

int D3DDisplay::CachedLineCount() const
{
    int n = 0;
    for (const LineImage &l : Lines) {
        n += l.texture.System != nullptr;
    }
    return n;
}

D3DDisplay::LineImage *D3DDisplay::LineFor(const char *text, float x, float y)
{
    if (!Batch.lines || TextScale != 1.0f || !Whole(x) || !Whole(y)) {
        return nullptr;
    }
    // Making and releasing textures must not draw the open batch: the line
    // goes into it next.
    gfx::SetPendingWork(nullptr, nullptr);
    LineImage *line = FindLine(text);
    if (Batch.open) {
        gfx::SetPendingWork(&D3DDisplay::RunTextBatch, this);
    } else {
        OpenTextBatch(); // an eviction drew what waited
    }
    return line;
}

D3DDisplay::LineImage *D3DDisplay::FindLine(const char *text)
{
    const Font &f = *CurrentFont;
    // The key is made in one string kept for it, with no allocation once it
    // has grown.
    std::string &key = LineKey;
    key.assign(reinterpret_cast<const char *>(&CurrentFont), sizeof CurrentFont);
    key.append(reinterpret_cast<const char *>(&f.textureSlot), sizeof f.textureSlot);
    key.push_back(ClampsStage0(Batch.textMask) ? 'c' : 'w');
    std::size_t length = 0;
    while (length < std::size_t(MaxLineChars) && text[length]) {
        length++;
    }
    key.append(text, length);
    auto found = LineIndex.find(key);
    if (found == LineIndex.end()) {
        Lines.emplace_back();
        Lines.back().key = key;
        LineIndex.emplace(key, std::prev(Lines.end()));
        TrimLines();
        return nullptr;
    }
    LineImage &line = *found->second;
    Lines.splice(Lines.end(), Lines, found->second);
    if (line.unusable) {
        return nullptr;
    }
    if (!line.texture.System) {
        if (!ComposeLine(line, text)) {
            return nullptr;
        }
        if (line.image.ByteSize() > LineCacheLimit) {
            ReleaseLine(line);
            line.unusable = true;
            return nullptr;
        }
        LineBytes += line.image.ByteSize();
        TrimLines();
    }
    return &line;
}

// The line's texture from the font's image. Screen pixel centres fall on
// whole coordinates, so each pixel of a glyph quad filters the 2 x 2 texels
// round a texel corner: the glyph's own and those one to its left and above.
// The texture holds, for every glyph, that footprint (its rectangle and the
// column left of it and the row above), so that its one quad filters the same
// texels at every pixel; pixels of its quad that no glyph covers must filter
// transparent texels only. False (and the line marked) where footprints
// disagree, a glyph is not one texel a pixel, or the line does not fit.
bool D3DDisplay::ComposeLine(LineImage &line, const char *text)
{
    const Font &f = *CurrentFont;
    const int bytes = f.Bits() / 8;
    const int fontSlot = f.textureSlot;
    line.unusable = true;
    if (!f.pixels || !f.HasAlpha() || f.Bits() % 8 != 0 || fontSlot < 1 || fontSlot >= CacheSlots) {
        return false;
    }
    struct Piece {
        int x, tx, ty, w, h;
    };
    std::vector<Piece> pieces;
    int width = 0, height = 0;
    for (const char *p = text; *p && p - text < MaxLineChars; p++) {
        const Glyph &g = f.GlyphOf(*p);
        if (!Whole(g.advance) || !Whole(g.height) || g.advance < 0 || g.height < 0) {
            return false;
        }
        const int w = int(g.advance), h = int(g.height);
        if (w > 0 && h > 0) {
            const float tx = g.u0 * f.width, ty = g.v0 * f.height;
            if (!OnTexelEdge(tx) || !OnTexelEdge(ty) || !OnTexelEdge(g.u1 * f.width - tx - w)
                || !OnTexelEdge(g.v1 * f.height - ty - h)) {
                return false;
            }
            const Piece piece { width, int(std::round(tx)), int(std::round(ty)), w, h };
            if (piece.tx < 0 || piece.ty < 0 || piece.tx + w > f.width || piece.ty + h > f.height) {
                return false;
            }
            pieces.push_back(piece);
        }
        width += w;
        height = std::max(height, h);
    }
    // Every pixel on a glyph quad's edge must filter transparent texels
    // only: whether an edge pixel is drawn depends on the rasteriser's fill
    // rule, and where it is not drawn its texels must change nothing. The
    // column right of a glyph and the row below it (or left and above) may
    // lie beyond the image's edge: there the stage's addressing decides.
    const bool clamp = ClampsStage0(Batch.textMask);
    auto address = [clamp](int at, int size) {
        return clamp ? std::clamp(at, 0, size - 1) : (at % size + size) % size;
    };
    auto fontAlpha = [&](int c, int r) {
        return f.GetPixel(address(r, f.height) * f.width + address(c, f.width)) >> 24;
    };
    for (const Piece &p : pieces) {
        auto edgeShows = [&](int c, int r) {
            return fontAlpha(p.tx + c - 1, p.ty + r - 1) || fontAlpha(p.tx + c, p.ty + r - 1)
                || fontAlpha(p.tx + c - 1, p.ty + r) || fontAlpha(p.tx + c, p.ty + r);
        };
        for (int r = 0; r <= p.h; r++) {
            for (int c = 0; c <= p.w; c += (r == 0 || r == p.h) ? 1 : p.w) {
                if (edgeShows(c, r)) {
                    return false;
                }
            }
        }
    }
    // The glyphs' rectangles side by side in a transparent border of one
    // texel: texel (c + 1, r + 1) is the line's texel (c, r).
    const int texW = PowerOfTwo(width + 2), texH = PowerOfTwo(height + 2);
    if (pieces.empty() || texW > DeviceDesc.maxTextureWidth || texH > DeviceDesc.maxTextureHeight) {
        return false;
    }
    line.image.Create(f.format, texW, texH);
    line.image.SetName("text line");
    const int from = f.Pitch(), to = line.image.Pitch();
    for (const Piece &p : pieces) {
        for (int row = 0; row < p.h; row++) {
            std::memcpy(line.image.pixels + (row + 1) * to + (p.x + 1) * bytes,
                f.pixels + (p.ty + row) * from + p.tx * bytes, std::size_t(p.w * bytes));
        }
    }
    // Pixel (c, r) of the line filters its texels (c - 1 .. c, r - 1 .. r).
    // Where they show, it must lie inside a glyph's quad, off its edges, so
    // that both draws cover it and filter the same texels; elsewhere the line
    // draws transparent texels, which change nothing.
    std::vector<bool> inside(std::size_t(width + 1) * std::size_t(height + 1));
    for (const Piece &p : pieces) {
        for (int r = 1; r < p.h; r++) {
            for (int c = 1; c < p.w; c++) {
                inside[std::size_t(r) * std::size_t(width + 1) + std::size_t(p.x + c)] = true;
            }
        }
    }
    auto alpha = [&](int c, int r) { return line.image.GetPixel(r * texW + c) >> 24; };
    int left = width, right = 0, top = height, bottom = 0;
    for (int r = 0; r <= height; r++) {
        for (int c = 0; c <= width; c++) {
            if (!alpha(c, r) && !alpha(c + 1, r) && !alpha(c, r + 1) && !alpha(c + 1, r + 1)) {
                continue;
            }
            if (!inside[std::size_t(r) * std::size_t(width + 1) + std::size_t(c)]) {
                line.image.Clear();
                return false;
            }
            left = std::min(left, c);
            right = std::max(right, c + 1);
            top = std::min(top, r);
            bottom = std::max(bottom, r + 1);
        }
    }
    if (right <= left) {
        line.image.Clear();
        return false;
    }
    line.texture.System = MakeTextureSurface(line.image);
    if (!line.texture.System) {
        line.image.Clear();
        return false;
    }
    line.texture.Blend = Textures[fontSlot].Blend;
    // The quad's edges lie half a pixel outside the pixels that show, where
    // no pixel centre lies: it covers those pixels and no others, whatever
    // the fill rule. At a point x of the line the filter sits between texels
    // x and x + 1 of the texture.
    line.left = float(left) - 0.5f;
    line.top = float(top) - 0.5f;
    line.width = right - left;
    line.height = bottom - top;
    line.u0 = (line.left + 1) / float(texW);
    line.v0 = (line.top + 1) / float(texH);
    line.u1 = (float(right) + 0.5f) / float(texW);
    line.v1 = (float(bottom) + 0.5f) / float(texH);
    line.unusable = false;
    return true;
}

void D3DDisplay::ReleaseLine(LineImage &line)
{
    if (line.texture.System) {
        LineBytes -= line.image.ByteSize();
    }
    LruRemove(line.texture);
    ForgetBinding(line.texture.Video);
    ForgetBinding(line.texture.System);
    DropSurface(line.texture.Video);
    DropSurface(line.texture.System);
    line.image.Clear();
}

void D3DDisplay::DropLineImages(bool forget)
{
    if (Lines.empty()) {
        return;
    }
    // Text waiting to be drawn may still sample these textures.
    if (Batch.open && Device) {
        DrawTextBatch();
    }
    for (LineImage &line : Lines) {
        ReleaseLine(line);
    }
    LineBytes = 0;
    if (forget) {
        Lines.clear();
        LineIndex.clear();
    }
}

// The line drawn last stays: its caller is about to draw it.
void D3DDisplay::TrimLines()
{
    while (Lines.size() > 1 && (LineBytes > LineCacheLimit || Lines.size() > MaxLines)) {
        LineImage &oldest = Lines.front();
        if (oldest.texture.System && Batch.open && Device) {
            DrawTextBatch();
        }
        ReleaseLine(oldest);
        LineIndex.erase(oldest.key);
        Lines.pop_front();
    }
}
