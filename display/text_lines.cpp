// 2-D text lines drawn from one shared texture: a line at a whole pixel,
// unscaled, in a font whose glyph rectangles are one texel a pixel, has its
// glyphs' texels laid side by side there and is drawn as one quad for each
// run of glyphs that can share one, filtering the same texels at the same
// pixels as its glyph quads: the same picture. A line goes there when it is
// asked for again, in the same frame or the next; until then it is drawn from
// its words' pieces where all of them are there, and anything else glyph by
// glyph.
//
// Screen pixel centres fall on whole coordinates, so pixel c of a glyph quad
// (its rectangle's texel columns tx .. tx + w - 1) filters columns tx + c - 1
// and tx + c, half each, and likewise for rows. Which pixels on a quad's
// edges it draws is the rasteriser's fill rule: the renderer draws the pixels
// on its left and top edges but not those on its right and bottom ones (pixel
// rows 0 .. h - 1), so a glyph's footprint is its rectangle, the column left
// of it and the row above it; the row below is kept as well, so that the
// pieces serve a renderer with the other rule for rows. Laid side by side,
// glyph B may follow glyph A in one quad only where A's last column holds the
// same texels as the column left of B; anywhere else a new quad begins.
//
// For fonts of four or eight bits a channel (every font the game links) the
// texture holds instead what that filter makes of the footprint at each
// pixel, eight bits a channel, and is drawn with point sampling at texel
// centres: one texel read a pixel in place of four. The filtering is the
// renderer's own arithmetic: channels widened to eight bits (k * 17 for
// four), each row's pair averaged, then the two rows, each rounded half up.
// A renderer that rounds otherwise could differ from the glyph quads by one
// step of a channel.
#include "display/d3d_display.h"
#include "display/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gfx = platform::gfx;

namespace {

constexpr int MaxLineChars = 256; // as many as a text pass draws
constexpr int MaxAtlasSide = 2048;
constexpr std::size_t TableSize = 8192; // lines: half as many at most

bool Whole(float v)
{
    return std::floor(v) == v;
}

// Whether a texture coordinate lies on a texel edge: within 1/1024 texel.
bool OnTexelEdge(float texels)
{
    return std::fabs(texels - std::round(texels)) < 1.0f / 1024.0f;
}

void DropSurface(gfx::Surface *&s)
{
    if (s) {
        s->Release();
        s = nullptr;
    }
}

// Whether two texel counts agree within 1/1024 texel.
bool Near(float a, float b)
{
    return std::fabs(a - b) < 1.0f / 1024.0f;
}

// Two texels of four bits a channel (four bytes) as eight bits a channel
// (eight bytes, in the same order): each byte's two nibbles spread into two
// bytes, the low one first, then each nibble k made k * 17.
std::uint64_t WidenNibbles(std::uint32_t texels)
{
    std::uint64_t y = texels;
    y = (y | (y << 16)) & 0x0000FFFF0000FFFFull;
    y = (y | (y << 8)) & 0x00FF00FF00FF00FFull;
    y = (y & 0x000F000F000F000Full) | ((y & 0x00F000F000F000F0ull) << 4);
    return y * 17;
}

// The byte-wise average of two words of eight channels, each rounded half
// up: (x + y + 1) >> 1 for every byte at once.
std::uint64_t HalfUp(std::uint64_t x, std::uint64_t y)
{
    return (x | y) - (((x ^ y) & 0xFEFEFEFEFEFEFEFEull) >> 1);
}

std::uint64_t Word(const std::uint8_t *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A row of n channel bytes of what the linear filter gives half way between
// four texels, from two rows of texels step bytes apart (a texel and its
// right neighbour): the renderer averages each row's pair, then the two
// rows, each rounded half up. above and below hold n + step bytes.
void FilterRow(
    const std::uint8_t *above, const std::uint8_t *below, int step, int n, std::uint8_t *out)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t top = HalfUp(Word(above + i), Word(above + i + step));
        const std::uint64_t bottom = HalfUp(Word(below + i), Word(below + i + step));
        const std::uint64_t w = HalfUp(top, bottom);
        std::memcpy(out + i, &w, sizeof w);
    }
    auto half = [](int x, int y) { return (x + y + 1) >> 1; };
    for (; i < n; i++) {
        out[i] = static_cast<std::uint8_t>(
            half(half(above[i], above[i + step]), half(below[i], below[i + step])));
    }
}

std::uint64_t HashOf(const char *p, std::size_t n)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < n; i++) {
        h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    }
    return h;
}

} // namespace

bool D3DDisplay::SeenLines::SeenBefore(std::uint64_t hash)
{
    hash |= 1; // 0 marks an empty slot
    for (const std::vector<std::uint64_t> &frame : frames) {
        if (frame.empty()) {
            continue;
        }
        const std::size_t mask = frame.size() - 1;
        for (std::size_t at = hash & mask; frame[at] != 0; at = (at + 1) & mask) {
            if (frame[at] == hash) {
                return true;
            }
        }
    }
    std::vector<std::uint64_t> &now = frames[0];
    if (now.empty()) {
        now.assign(Slots, 0);
    }
    if (count < Slots / 2) {
        std::size_t at = hash & (Slots - 1);
        while (now[at] != 0) {
            at = (at + 1) & (Slots - 1);
        }
        now[at] = hash;
        count++;
    }
    return false;
}

void D3DDisplay::SeenLines::NextFrame()
{
    if (count == 0 && lastCount == 0) {
        return; // nothing noted in either frame
    }
    std::swap(frames[0], frames[1]);
    std::fill(frames[0].begin(), frames[0].end(), 0);
    lastCount = count;
    count = 0;
}

void D3DDisplay::SetLineCacheLimit(std::size_t bytes)
{
    LineCacheLimit = bytes;
    DropLineImages(true);
    Atlas.image.Clear();
}

int D3DDisplay::CachedLineCount() const
{
    return Atlas.composed;
}

D3DDisplay::LineFound D3DDisplay::LineFor(const char *text, float x, float y)
{
    if (!Batch.lines || TextScale != 1.0f || !Whole(x) || !Whole(y)) {
        return {};
    }
    const Font &f = *CurrentFont;
    if (!f.pixels || f.Bits() % 8 != 0 || f.textureSlot < 1 || f.textureSlot >= CacheSlots) {
        return {};
    }
    // The texture is made for the font's texel format: another one empties it.
    if (Atlas.image.pixels && Atlas.fontFormat != f.format) {
        DropLineImages(true);
        Atlas.image.Clear();
    }
    if (!Atlas.image.pixels && !MakeLineAtlas()) {
        return {};
    }
    std::size_t length = 0;
    while (length < std::size_t(MaxLineChars) && text[length]) {
        length++;
    }
    LineFound found;
    bool emptied = false;
    switch (FindLine(text, length, Atlas.seen, found, emptied)) {
    case LineState::Pieces:
        return found;
    case LineState::Glyphs:
        return {};
    case LineState::Unseen:
        break;
    }
    return LineFromWords(text, length);
}

D3DDisplay::LineState D3DDisplay::FindLine(
    const char *text, std::size_t length, SeenLines &seen, LineFound &found, bool &emptied)
{
    const Font &f = *CurrentFont;
    std::string &key = LineKey;
    key.assign(reinterpret_cast<const char *>(&CurrentFont), sizeof CurrentFont);
    key.append(reinterpret_cast<const char *>(&f.textureSlot), sizeof f.textureSlot);
    key.push_back(ClampsStage0(Batch.textMask) ? 'c' : 'w');
    key.append(text, length);
    const std::uint64_t hash = HashOf(key.data(), key.size());
    for (int attempt = 0; attempt < 2; attempt++) {
        const std::size_t mask = Atlas.table.size() - 1;
        std::size_t at = hash & mask;
        while (Atlas.table[at].used) {
            const LineEntry &e = Atlas.table[at];
            if (e.hash == hash && e.keyLength == key.size()
                && std::memcmp(Atlas.keys.data() + e.keyAt, key.data(), key.size()) == 0) {
                if (e.count < 0) {
                    return LineState::Glyphs;
                }
                found = { Atlas.pieces.data() + e.first, e.count };
                return LineState::Pieces;
            }
            at = (at + 1) & mask;
        }
        // A line seen for the first time, in this frame or the one before,
        // is not laid into the texture: text that changes every frame never
        // enters it (nor empties it of the lines that stay).
        if (attempt == 0 && !seen.SeenBefore(hash)) {
            return LineState::Unseen;
        }
        if (std::size_t(Atlas.entries) < Atlas.table.size() / 2) {
            LineEntry entry;
            entry.hash = hash;
            entry.keyAt = static_cast<std::uint32_t>(Atlas.keys.size());
            entry.keyLength = static_cast<std::uint32_t>(key.size());
            entry.used = true;
            const std::size_t keysBefore = Atlas.keys.size();
            const std::size_t piecesBefore = Atlas.pieces.size();
            if (ComposeLine(text, length, entry)) {
                Atlas.keys.insert(Atlas.keys.end(), key.begin(), key.end());
                Atlas.table[at] = entry;
                Atlas.entries++;
                Atlas.composed += entry.count >= 0;
                if (entry.count < 0) {
                    return LineState::Glyphs;
                }
                found = { Atlas.pieces.data() + entry.first, entry.count };
                return LineState::Pieces;
            }
            Atlas.keys.resize(keysBefore);
            Atlas.pieces.resize(piecesBefore);
        }
        // Full: what waits is drawn from it first, then it starts again.
        if (Batch.quads > 0) {
            DrawTextBatch();
        }
        EmptyLineAtlas();
        emptied = true;
    }
    return LineState::Glyphs;
}

// A line asked for the first time is drawn from the pieces of its words
// (each with the spaces after it) where every word has them: text that
// changes in a word or two every frame keeps the rest of its glyphs in the
// texture, a few quads a line instead of one a glyph. A piece filters the
// texels its glyphs' quads filter wherever its run begins, so cutting the
// runs at the words changes no pixel. The words go in as lines do, when
// asked for again; they are noted apart from the lines, so that they never
// crowd out the lines a frame notes.
D3DDisplay::LineFound D3DDisplay::LineFromWords(const char *text, std::size_t length)
{
    const Font &f = *CurrentFont;
    // Pieces gathered before the texture empties point at texels gone: the
    // words are looked up again, once.
    for (int attempt = 0; attempt < 2; attempt++) {
        WordPieces.clear();
        bool emptied = false, all = true;
        float x = 0; // where the word begins in the line
        for (std::size_t at = 0; at < length;) {
            std::size_t end = at;
            while (end < length && text[end] != ' ') {
                end++;
            }
            while (end < length && text[end] == ' ') {
                end++;
            }
            if (at == 0 && end == length) {
                return {}; // a single word: the line itself, seen first
            }
            LineFound found;
            const LineState state = FindLine(text + at, end - at, Atlas.seenWords, found, emptied);
            if (emptied) {
                break;
            }
            // The other words are still asked for, so that they go in too.
            all = all && state == LineState::Pieces;
            for (int i = 0; all && i < found.count; i++) {
                LinePiece p = found.pieces[i];
                p.x += x;
                WordPieces.push_back(p);
            }
            for (std::size_t k = at; k < end; k++) {
                x += f.GlyphOf(text[k]).advance;
            }
            at = end;
        }
        if (!emptied) {
            return all ? LineFound { WordPieces.data(), int(WordPieces.size()) } : LineFound {};
        }
    }
    return {};
}

// The line's runs of glyphs, each laid into the texture and given a piece;
// entry.count stays -1 where the line must be drawn glyph by glyph. False
// when the texture has no room for it.
bool D3DDisplay::ComposeLine(const char *text, std::size_t length, LineEntry &entry)
{
    const Font &f = *CurrentFont;
    const int bytes = f.Bits() / 8;
    struct Glyphs {
        int x, tx, ty, w, h;
    };
    Glyphs glyphs[MaxLineChars];
    int count = 0, x = 0;
    for (const char *p = text; p < text + length; p++) {
        const Glyph &g = f.GlyphOf(*p);
        if (!Whole(g.advance) || !Whole(g.height) || g.advance < 0 || g.height < 0) {
            return true;
        }
        const int w = int(g.advance), h = int(g.height);
        if (w > 0 && h > 0) {
            const float tx = g.u0 * f.width, ty = g.v0 * f.height;
            if (!OnTexelEdge(tx) || !OnTexelEdge(ty) || !Near(g.u1 * f.width - tx, float(w))
                || !Near(g.v1 * f.height - ty, float(h))) {
                return true;
            }
            const Glyphs one { x, int(std::round(tx)), int(std::round(ty)), w, h };
            if (one.tx < 0 || one.ty < 0 || one.tx + w > f.width || one.ty + h > f.height) {
                return true;
            }
            glyphs[count++] = one;
        }
        x += w;
    }
    // Texels left of and above a rectangle at the image's edge come by the
    // stage's addressing.
    const bool clamp = ClampsStage0(Batch.textMask);
    auto address = [clamp](int at, int size) {
        return clamp ? std::clamp(at, 0, size - 1) : (at % size + size) % size;
    };
    const int from = f.Pitch();
    auto rowOf = [&](int r) {
        return f.pixels + (unsigned(r) < unsigned(f.height) ? r : address(r, f.height)) * from;
    };
    auto texel = [&](int c, int r) {
        return rowOf(r) + (unsigned(c) < unsigned(f.width) ? c : address(c, f.width)) * bytes;
    };
    // Whether column a (rows ra - 1 .. ra + h) holds the texels of column b
    // (rows rb - 1 .. rb + h).
    auto sameColumn = [&](int a, int ra, int b, int rb, int h) {
        for (int r = -1; r <= h; r++) {
            const std::uint8_t *p = texel(a, ra + r), *q = texel(b, rb + r);
            for (int k = 0; k < bytes; k++) {
                if (p[k] != q[k]) {
                    return false;
                }
            }
        }
        return true;
    };
    const int atlasW = Atlas.image.width, atlasH = Atlas.image.height;
    const int to = Atlas.image.Pitch();
    // The footprint's texels: the font's own, or for the filtered texture
    // eight bits a channel as the renderer widens them (a four-bit channel
    // k becomes k * 17, the same fraction of full).
    const int footBytes = Atlas.image.Bits() / 8;
    const bool widen = Atlas.filtered && f.format == PixelFormat::A4R4G4B4;
    auto copy = [&](std::uint8_t *dst, const std::uint8_t *src, int texels) {
        if (!widen) {
            std::memcpy(dst, src, std::size_t(texels * bytes));
            return;
        }
        for (int t = 0; t < texels; t += 2, src += 4, dst += 8) {
            std::uint32_t two = 0;
            std::memcpy(&two, src, texels - t > 1 ? 4 : 2);
            const std::uint64_t wide = WidenNibbles(two);
            std::memcpy(dst, &wide, texels - t > 1 ? 8 : 4);
        }
    };
    // Where a footprint texel's alpha lies, for the formats that have one.
    const std::uint32_t footFormat = Atlas.image.format;
    const int alphaByte = footFormat == PixelFormat::A8R8G8B8                        ? 3
        : footFormat == PixelFormat::A4R4G4B4 || footFormat == PixelFormat::A1R5G5B5 ? 1
                                                                                     : -1;
    const std::uint8_t alphaMask = footFormat == PixelFormat::A8R8G8B8 ? 0xFF
        : footFormat == PixelFormat::A4R4G4B4                          ? 0xF0
                                                                       : 0x80;
    entry.first = static_cast<int>(Atlas.pieces.size());
    int pieces = 0;
    for (int i = 0; i < count;) {
        // The run: glyphs i .. j - 1, side by side at one height.
        const int h = glyphs[i].h;
        int width = glyphs[i].w, j = i + 1;
        while (j < count && glyphs[j].h == h && glyphs[j].x == glyphs[j - 1].x + glyphs[j - 1].w
            && width + glyphs[j].w + 2 <= atlasW
            && sameColumn(glyphs[j - 1].tx + glyphs[j - 1].w - 1, glyphs[j - 1].ty,
                glyphs[j].tx - 1, glyphs[j].ty, h)) {
            width += glyphs[j].w;
            j++;
        }
        // Its footprint: the run's texels with the column left of it and the
        // rows above and below it, and a transparent column on its right.
        const int footCols = width + 2, footRows = h + 2;
        const int fp = (footCols * footBytes + 7) / 8 * 8; // whole words, for the scan below
        Atlas.footprint.assign(std::size_t(fp) * std::size_t(footRows), 0);
        std::uint8_t *foot = Atlas.footprint.data();
        for (int r = -1; r <= h; r++) {
            std::uint8_t *row = foot + (r + 1) * fp;
            copy(row, texel(glyphs[i].tx - 1, glyphs[i].ty + r), 1);
            int c = 1;
            for (int k = i; k < j; k++) {
                const Glyphs &g = glyphs[k];
                copy(row + c * footBytes, rowOf(g.ty + r) + g.tx * bytes, g.w);
                c += g.w;
            }
        }
        // Filtered, it takes a texel for each pixel (c, r) the run can
        // cover; unfiltered, the footprint itself and a transparent row and
        // column apart from the next, which the filter may reach.
        const int cols = Atlas.filtered ? width + 1 : width + 2;
        const int rows = Atlas.filtered ? h + 1 : h + 3;
        if (cols > atlasW || rows > atlasH) {
            entry.count = -1;
            return true;
        }
        if (Atlas.shelfX + cols > atlasW) {
            Atlas.shelfY += Atlas.shelfHeight;
            Atlas.shelfX = 0;
            Atlas.shelfHeight = 0;
        }
        if (Atlas.shelfY + rows > atlasH) {
            return false;
        }
        const int ax = Atlas.shelfX, ay = Atlas.shelfY;
        Atlas.shelfX += cols;
        Atlas.shelfHeight = std::max(Atlas.shelfHeight, rows);
        Atlas.rows = std::max(Atlas.rows, ay + rows);
        std::uint8_t *out = Atlas.image.pixels + ay * to + ax * footBytes;
        if (Atlas.filtered) {
            // Texel (c, r) is what the filter makes of footprint texels
            // c .. c + 1 and r .. r + 1, the ones pixel (c, r) filters.
            for (int r = 0; r <= h; r++) {
                const std::uint8_t *above = foot + r * fp, *below = above + fp;
                std::uint8_t *row = out + r * to;
                FilterRow(above, below, footBytes, cols * footBytes, row);
            }
        } else {
            for (int r = 0; r < footRows; r++) {
                std::memcpy(out + r * to, foot + r * fp, std::size_t((width + 1) * footBytes));
            }
        }
        // Pixel (c, r) of the run filters its texels c .. c + 1 and r .. r + 1.
        // Rows and columns at its sides where all of them are transparent
        // are left out: blending them changes nothing.
        int left = 0, right = width, top = 0, bottom = h;
        if (alphaByte >= 0) {
            // The rows OR-ed together a word at a time: a row shows where any
            // of its alphas does, a column where any row's alpha there does.
            std::uint64_t alphas = 0;
            for (int k = alphaByte; k < 8; k += footBytes) {
                alphas |= std::uint64_t(alphaMask) << (8 * k);
            }
            const int words = fp / 8;
            std::uint64_t columns[(MaxAtlasSide + 2) * 4 / 8 + 1];
            std::fill(columns, columns + words, 0);
            bool rowShows[MaxAtlasSide + 1], colShows[MaxAtlasSide + 2];
            for (int r = 0; r <= h + 1; r++) {
                const std::uint8_t *row = foot + r * fp;
                std::uint64_t any = 0;
                for (int w = 0; w < words; w++) {
                    const std::uint64_t v = Word(row + 8 * w);
                    columns[w] |= v;
                    any |= v;
                }
                rowShows[r] = (any & alphas) != 0;
            }
            const auto *merged = reinterpret_cast<const std::uint8_t *>(columns);
            for (int c = 0; c <= width; c++) {
                colShows[c] = (merged[c * footBytes + alphaByte] & alphaMask) != 0;
            }
            colShows[width + 1] = false;
            auto shows = [](const bool *texels, int at) { return texels[at] || texels[at + 1]; };
            while (top <= h && !shows(rowShows, top)) {
                top++;
            }
            if (top > h) {
                i = j; // nothing of the run shows
                continue;
            }
            while (!shows(rowShows, bottom)) {
                bottom--;
            }
            while (!shows(colShows, left)) {
                left++;
            }
            while (!shows(colShows, right)) {
                right--;
            }
        }
        // A side that is cut lies half a pixel beyond the last pixel that
        // shows, where no pixel centre lies; one that is not stays where the
        // glyph quads' side was, for the fill rule to decide as it did there.
        const float x0 = left > 0 ? float(left) - 0.5f : 0.0f;
        const float x1 = right < width ? float(right) + 0.5f : float(width);
        const float y0 = top > 0 ? float(top) - 0.5f : 0.0f;
        const float y1 = bottom < h ? float(bottom) + 0.5f : float(h);
        // At a pixel centre x of the run the filter sits between its texels
        // x and x + 1 of the footprint; a filtered texture has that pixel's
        // texel x there, sampled at its centre.
        const float at = Atlas.filtered ? 0.5f : 1.0f;
        LinePiece piece;
        piece.x = float(glyphs[i].x) + x0;
        piece.y = y0;
        piece.width = x1 - x0;
        piece.height = y1 - y0;
        piece.u0 = (float(ax) + at + x0) / float(atlasW);
        piece.v0 = (float(ay) + at + y0) / float(atlasH);
        piece.u1 = (float(ax) + at + x1) / float(atlasW);
        piece.v1 = (float(ay) + at + y1) / float(atlasH);
        Atlas.pieces.push_back(piece);
        pieces++;
        i = j;
    }
    Atlas.dirty = Atlas.dirty || pieces > 0;
    entry.count = pieces;
    return true;
}

// The texture, as large as the limit and the device allow, with room for
// its bookkeeping made once.
bool D3DDisplay::MakeLineAtlas()
{
    const Font &f = *CurrentFont;
    // Fonts of four or eight bits a channel get the filtered texture, in
    // eight bits a channel; others keep their own texels.
    const bool filtered = f.format == PixelFormat::A4R4G4B4 || f.format == PixelFormat::A8R8G8B8;
    const std::uint32_t format = filtered ? PixelFormat::A8R8G8B8 : f.format;
    const std::size_t bytes = std::size_t(BitsPerPixel(format) / 8);
    int side = std::min({ MaxAtlasSide, DeviceDesc.maxTextureWidth, DeviceDesc.maxTextureHeight });
    int w = 1;
    while (w * 2 <= side) {
        w *= 2;
    }
    int h = w;
    auto fits = [&] { return std::size_t(w) * std::size_t(h) * bytes <= LineCacheLimit; };
    while (h > 64 && !fits()) {
        h /= 2;
    }
    while (w > 64 && !fits()) {
        w /= 2;
    }
    if (w < 64 || !fits()) {
        return false;
    }
    if (!Atlas.image.Create(format, w, h)) {
        return false;
    }
    Atlas.image.SetName("text lines");
    Atlas.filtered = filtered;
    Atlas.fontFormat = f.format;
    std::memset(Atlas.image.pixels, 0, std::size_t(h) * std::size_t(Atlas.image.Pitch()));
    // Making the surface must not draw the open batch: the line goes into it next.
    gfx::SetPendingWork(nullptr, nullptr);
    Atlas.texture = TextureEntry {};
    Atlas.texture.System = MakeTextureSurface(Atlas.image);
    gfx::SetPendingWork(&D3DDisplay::RunTextBatch, this);
    if (!Atlas.texture.System) {
        Atlas.image.Clear();
        return false;
    }
    std::snprintf(Atlas.texture.Name, sizeof Atlas.texture.Name, "%s", Atlas.image.name);
    Atlas.texture.Blend = Textures[f.textureSlot].Blend;
    Atlas.table.assign(TableSize, LineEntry {});
    Atlas.keys.reserve(TableSize / 2 * 64);
    Atlas.pieces.reserve(TableSize);
    EmptyLineAtlas();
    return true;
}

void D3DDisplay::EmptyLineAtlas()
{
    if (Atlas.rows > 0) {
        // Only texels a piece was made for are ever filtered: the old ones
        // may stay between them.
        Atlas.dirty = true;
        // The texture drawn so far may still be read by the frame: the next
        // texels go into a new one rather than wait for it.
        if (Atlas.texture.Video) {
            gfx::SetPendingWork(nullptr, nullptr);
            LruRemove(Atlas.texture);
            ForgetBinding(Atlas.texture.Video);
            DropSurface(Atlas.texture.Video);
            if (Batch.open) {
                gfx::SetPendingWork(&D3DDisplay::RunTextBatch, this);
            }
        }
    }
    Atlas.shelfX = Atlas.shelfY = Atlas.shelfHeight = Atlas.rows = 0;
    std::fill(Atlas.table.begin(), Atlas.table.end(), LineEntry {});
    Atlas.keys.clear();
    Atlas.pieces.clear();
    Atlas.entries = Atlas.composed = 0;
}

void D3DDisplay::DropLineImages(bool forget)
{
    if (!Atlas.texture.System) {
        return;
    }
    // Text waiting to be drawn may still sample the texture.
    if (Batch.open && Device && Batch.quads > 0) {
        DrawTextBatch();
    }
    gfx::SetPendingWork(nullptr, nullptr);
    LruRemove(Atlas.texture);
    ForgetBinding(Atlas.texture.Video);
    DropSurface(Atlas.texture.Video);
    if (forget) {
        ForgetBinding(Atlas.texture.System);
        DropSurface(Atlas.texture.System);
        Atlas.image.Clear();
        Atlas.table.clear();
        Atlas.keys.clear();
        Atlas.pieces.clear();
        Atlas.entries = Atlas.composed = 0;
        Atlas.shelfX = Atlas.shelfY = Atlas.shelfHeight = Atlas.rows = 0;
    }
    Atlas.dirty = true;
    if (Batch.open) {
        gfx::SetPendingWork(&D3DDisplay::RunTextBatch, this);
    }
}
