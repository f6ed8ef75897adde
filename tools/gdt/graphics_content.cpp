// Builds the image, material, model and font records of the stand-in game
// data. File names in graphics.txt are plain names inside the content folder
// (images, models) or the font folder: no absolute paths and no "..".
#include "tools/gdt/graphics_content.h"

#include "core/gamedata.h"
#include "core/log.h"
#include "display/bitmap.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/records.h"
#include "tools/gdt/image_content.h"
#include "tools/gdt/model_content.h"
#include "tools/gdt/source_lines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <png.h>
#include <sstream>
#include <tuple>

namespace {

// The match ignores case in s only, so tail has to be given in lower case: ".png" matches "A.PNG",
// but a tail of ".PNG" would match nothing. The cast to unsigned char keeps std::tolower defined
// for bytes above 127.
bool EndsWith(const std::string &s, const char *tail)
{
    std::size_t n = std::strlen(tail);
    if (s.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; i++) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) {
            return false;
        }
    }
    return true;
}

// Plain relative names only, so that the list cannot reach outside its folders.
bool SafeName(const std::string &name)
{
    // Both separators matter: a leading slash would make the path absolute, and backslashes are
    // refused anywhere. A forward slash further in is let through, so "sub/a.png" passes.
    return !name.empty() && name[0] != '/' && name.find("..") == std::string::npos
        && name.find('\\') == std::string::npos;
}

// A file that cannot be opened gives an empty vector and no error of its own; LoadBmp then refuses
// it by its size check.
std::vector<std::uint8_t> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Reads n bytes (at most 4) as a little-endian number, starting from the highest byte: 34 12 gives
// 0x1234. Nothing is checked here, so the caller must know that at + n lies within b.
std::uint32_t Le(const std::vector<std::uint8_t> &b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) {
        v = v << 8 | b[at + std::size_t(i)];
    }
    return v;
}

// Reads the header fields at their fixed places, refuses what it cannot decode, checks that the
// pixel rows are all there, and only then creates the bitmap. On failure out is left as it was and
// error says why.
bool LoadBmp(const std::string &path, Bitmap &out, std::string &error)
{
    std::vector<std::uint8_t> b = ReadAll(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        error = "not a Windows bitmap";
        return false;
    }
    std::uint32_t offset = Le(b, 10, 4);
    std::int32_t w = std::int32_t(Le(b, 18, 4));
    std::int32_t h = std::int32_t(Le(b, 22, 4));
    int bits = int(Le(b, 28, 2));
    std::uint32_t compression = Le(b, 30, 4);
    // A negative height marks a file whose rows run from the top down; the sign has to be noted
    // before it is dropped.
    bool topDown = h < 0;
    h = std::abs(h);
    if (w <= 0 || h <= 0 || w > Bitmap::MaxSide || h > Bitmap::MaxSide || compression != 0
        || (bits != 8 && bits != 24 && bits != 32)) {
        error = "unsupported bitmap (8, 24 or 32 bits, uncompressed)";
        return false;
    }
    // Rows in the file are padded to a multiple of four bytes. Five pixels of 24 bits take 15
    // bytes, and (15 + 3) & ~3 gives a row of 16.
    std::size_t row = (std::size_t(w) * std::size_t(bits) / 8 + 3) & ~std::size_t(3);
    // This check covers every pixel read below, which uses no bounds test of its own. For 8 bits
    // it also covers the full palette of 256 four-byte entries, so any index byte can be looked
    // up.
    if (offset + row * std::size_t(h) > b.size() || (bits == 8 && 54 + 1024 > b.size())) {
        error = "bitmap file cut short";
        return false;
    }
    // Only 32-bit files keep an alpha channel; for the other depths alpha is filled in as 255
    // below.
    out.Create(bits == 32 ? PixelFormat::A8R8G8B8 : PixelFormat::R8G8B8, w, h);
    for (int y = 0; y < h; y++) {
        // The usual file stores the bottom row first: with h = 4, row 0 of the bitmap comes from
        // stored row 3.
        std::size_t src = offset + row * std::size_t(topDown ? y : h - 1 - y);
        for (int x = 0; x < w; x++) {
            std::uint32_t argb;
            if (bits == 8) {
                // The pixel byte picks a palette entry, stored blue, green, red and one spare
                // byte. Reading three bytes low end first gives 0xRRGGBB and leaves the spare one
                // out.
                argb = 0xFF000000 | Le(b, 54 + 4 * std::size_t(b[src + std::size_t(x)]), 3);
            } else if (bits == 24) {
                argb = 0xFF000000 | Le(b, src + 3 * std::size_t(x), 3);
            } else {
                argb = Le(b, src + 4 * std::size_t(x), 4);
            }
            out.SetPixel(y * w + x, argb);
        }
    }
    return true;
}

// Uses libpng's simplified interface, which converts whatever kind of PNG it finds to the one
// format asked for. The bitmap is written only after the whole image has been decoded.
bool LoadPng(const std::string &path, Bitmap &out, std::string &error)
{
    png_image image;
    // libpng expects the structure cleared and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    // The size comes from the file, so it is checked before the pixel buffer is allocated. Leaving
    // between begin and finish needs png_image_free; after png_image_finish_read libpng has
    // released its own state, even on failure.
    if (image.width > unsigned(Bitmap::MaxSide) || image.height > unsigned(Bitmap::MaxSide)) {
        png_image_free(&image);
        error = "image too large";
        return false;
    }
    // BGRA bytes are the little-endian A8R8G8B8 words of the bitmap.
    image.format = PNG_FORMAT_BGRA;
    // PNG_IMAGE_SIZE depends on the format as well as the sides, so the format must be set first.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    out.Create(PixelFormat::A8R8G8B8, int(image.width), int(image.height));
    std::memcpy(out.pixels, pixels.data(), out.ByteSize());
    bool opaque = true;
    // Alpha is the fourth byte of each pixel. If every one is 255 the channel carries nothing, and
    // the bitmap is converted to the format without it.
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        opaque = opaque && pixels[i] == 255;
    }
    if (opaque) {
        out.Convert(PixelFormat::R8G8B8);
    }
    return true;
}

// A small arrow for the mouse pointer: white with a black edge, clear around.
void MakeCursorImage(Bitmap &out)
{
    const int n = 32;
    out.Create(PixelFormat::A8R8G8B8, n, n);
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            // The right edge slopes two pixels for every three rows. In row 15 the arrow covers x
            // = 0 to 10, with black at 0, 9 and 10 and white between; rows 26 and 27 are all
            // black, and those from 28 on are clear.
            bool inside = x <= y * 2 / 3 && y < 28;
            bool edge = inside && (x == 0 || x >= y * 2 / 3 - 1 || y >= 26);
            out.SetPixel(y * n + x, inside ? (edge ? 0xFF000000 : 0xFFFFFFFF) : 0);
        }
    }
}

// Squares of cell pixels alternate between a and b, with a in the top left corner: with cell = 4,
// pixel (5, 0) has 1 + 0 = 1, odd, and gets b. The image keeps its alpha channel unless both
// colours are opaque.
void MakeChecker(Bitmap &out, int w, int h, std::uint32_t a, std::uint32_t b, int cell)
{
    out.Create(PixelFormat::A8R8G8B8, w, h);
    // Keeps the divisions below from dividing by zero.
    cell = std::max(cell, 1);
    bool opaque = (a >> 24) == 255 && (b >> 24) == 255;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            out.SetPixel(y * w + x, ((x / cell + y / cell) & 1) ? b : a);
        }
    }
    if (opaque) {
        out.Convert(PixelFormat::R8G8B8);
    }
}

// One line of graphics.txt: its place for the messages and its words.
struct Line {
    // Held by reference, so a Line must not outlive the Source it was read from.
    const Source &src;
    std::vector<std::string> words;
};

// Passes on the result of Source::Error, so that a handler can report a bad line and give up in
// one return statement.
bool Fail(const Line &line, const std::string &why)
{
    return line.src.Error(why);
}

// Turns the lines of graphics.txt into items of the game data. Line picks a handler by the first
// word; each handler checks its words, makes an item through NewItem and fills the object that
// belongs to it. One Builder must serve the whole list, since images_ carries the images from
// earlier lines to the materials that use them.
class Builder {
public:
    Builder(GameData &data, const std::string &dir)
        : data_(data)
        , dir_(dir)
    {
    }
    // Within the class this method hides the struct of the same name, which is why the struct is
    // written ::Line throughout.
    bool Line(const ::Line &l);

private:
    bool Image(const ::Line &l);
    bool MaterialLine(const ::Line &l);
    bool Model(const ::Line &l);
    bool FontLine(const ::Line &l);
    DataNode *NewItem(const ::Line &l, int section, int type, const std::string &name);

    GameData &data_;
    std::string dir_;
    // The images made so far by name, for the texture field of materials. The map does not own the
    // bitmaps; they are the objects of nodes in data_.
    std::map<std::string, Bitmap *> images_;
};

DataNode *Builder::NewItem(const ::Line &l, int section, int type, const std::string &name)
{
    return ::NewItem(data_, l.src, section, type, name);
}

// The third word chooses the source of the pixels. The keywords and generated kinds are tested
// before file names, so a file that shares one of those words cannot be loaded by it.
bool Builder::Image(const ::Line &l)
{
    const auto &w = l.words;
    if (w.size() < 3) {
        return Fail(l, "image NAME FILE | cursor | checker W H ARGB ARGB CELL");
    }
    DataNode *n = NewItem(l, NodeType::BitmapSection, NodeType::Bitmap, w[1]);
    Bitmap *b = n ? n->Object<Bitmap>() : nullptr;
    if (!b) {
        return false;
    }
    std::string error;
    if (w[2] == "cursor") {
        MakeCursorImage(*b);
    } else if (w[2] == "checker") {
        int width, height, cell;
        std::uint32_t c1, c2;
        if (w.size() != 8) {
            return Fail(l, "checker W H ARGB ARGB CELL");
        }
        if (!Integer(l.src, w[3], 1, Bitmap::MaxSide, width)
            || !Integer(l.src, w[4], 1, Bitmap::MaxSide, height) || !Argb(l.src, w[5], c1)
            || !Argb(l.src, w[6], c2) || !Integer(l.src, w[7], 1, 4096, cell)) {
            return false;
        }
        MakeChecker(*b, width, height, c1, c2, cell);
    } else if (IsGeneratedImage(w[2])) {
        if (!MakeGeneratedImage(l.src, w, *b)) {
            return false;
        }
    } else {
        if (!SafeName(w[2])) {
            return Fail(l, "image files are plain names in the content folder");
        }
        if (!LoadImageFile(dir_ + "/" + w[2], *b, error)) {
            return Fail(l, w[2] + ": " + error);
        }
        // Only images read from a file get a path, and it is the name within the content folder,
        // without dir_.
        b->SetPath(w[2].c_str());
    }
    b->SetName(w[1].c_str());
    // Registered last, so a line that failed above never offers its image to a material.
    images_[w[1]] = b;
    return true;
}

// Reads the fields as a key followed by its values, in any order. Each branch moves i past the
// values it used, so an image called "ambient" after "texture" is not taken for a key.
bool Builder::MaterialLine(const ::Line &l)
{
    const auto &w = l.words;
    if (w.size() < 2) {
        return Fail(l,
            "material NAME [texture IMAGE] [diffuse R G B A] ... [power P] [unlit] "
            "[order N] [blend add]");
    }
    DataNode *n = NewItem(l, NodeType::MaterialSection, NodeType::Material, w[1]);
    Material *m = n ? n->Object<Material>() : nullptr;
    if (!m) {
        return false;
    }
    m->SetName(w[1].c_str());
    bool ambientGiven = false;
    for (std::size_t i = 2; i < w.size(); i++) {
        const std::string &key = w[i];
        ambientGiven = ambientGiven || key == "ambient";
        ColorValue *c = key == "ambient" ? &m->ambient
            : key == "diffuse"           ? &m->diffuse
            : key == "specular"          ? &m->specular
            : key == "emissive"          ? &m->emissive
                                         : nullptr;
        int order = 0;
        if (c) {
            // The last of the four values is at i + 4, which must be a valid index. "material m
            // diffuse 1 1 1 1" has 7 words; with i = 2 the last value is word 6, so it passes.
            if (i + 4 >= w.size()) {
                return Fail(l, key + " takes four numbers");
            }
            if (!Real(l.src, w[i + 1], c->r) || !Real(l.src, w[i + 2], c->g)
                || !Real(l.src, w[i + 3], c->b) || !Real(l.src, w[i + 4], c->a)) {
                return false;
            }
            i += 4;
        } else if (key == "power" && i + 1 < w.size()) {
            if (!Real(l.src, w[i + 1], m->power)) {
                return false;
            }
            i++;
        } else if (key == "order" && i + 1 < w.size()) {
            // The bounds are those of a signed 16-bit number.
            if (!Integer(l.src, w[i + 1], -32768, 32767, order)) {
                return false;
            }
            m->drawOrder = order;
            i++;
        } else if (key == "unlit") {
            m->lit = 0;
        } else if (key == "blend" && i + 1 < w.size() && w[i + 1] == "add") {
            m->texture.blendMode = 1;
            i++;
        } else if (key == "texture" && i + 1 < w.size()) {
            // Only images already built are found, so an image line must stand above the materials
            // that use it.
            auto it = images_.find(w[i + 1]);
            if (it == images_.end()) {
                return Fail(l, "no image " + w[i + 1] + " above this line");
            }
            // The mode is saved before Copy and the larger of the two is kept, so "blend add"
            // holds whether it stands before or after "texture", and an image with a blend mode of
            // its own keeps that too.
            int blend = m->texture.blendMode;
            m->texture.Copy(*it->second);
            m->texture.blendMode = std::max(blend, it->second->blendMode);
            i++;
        } else {
            // A known key whose value is missing ends up here as well, since the branches above
            // test i + 1 before they match; so does "blend" with any word but "add".
            return Fail(l, "unknown or incomplete material field " + key);
        }
    }
    // Without an ambient colour of its own a material reflects the scene's
    // ambient light as it does the sun's: its diffuse colour. With the
    // default black, every side the sun does not reach drew black.
    if (!ambientGiven) {
        // Done after the loop, so that a diffuse field counts wherever it stands on the line.
        m->ambient = m->diffuse;
    }
    return true;
}

// Each branch fills the mesh and the list of its material names; BindMaterials then ties those
// names to the model's node. A third word that is neither "obj" nor "sphere" is left to
// MakeGeneratedModel.
bool Builder::Model(const ::Line &l)
{
    const auto &w = l.words;
    if (w.size() < 4) {
        return Fail(l,
            "model NAME obj FILE | sphere RADIUS SLICES STACKS MATERIAL | globe | rock | "
            "stars | beam ...");
    }
    DataNode *n = NewItem(l, NodeType::ModelSection, NodeType::Model, w[1]);
    Mesh *m = n ? n->Object<Mesh>() : nullptr;
    if (!m) {
        return false;
    }
    std::vector<std::string> materials;
    if (w[2] == "obj") {
        std::string error;
        if (!SafeName(w[3])) {
            return Fail(l, "model files are plain names in the content folder");
        }
        if (!LoadObj(dir_ + "/" + w[3], *m, materials, error)) {
            return Fail(l, w[3] + ": " + error);
        }
    } else if (w[2] == "sphere") {
        float radius;
        int slices, stacks;
        if (w.size() != 7) {
            return Fail(l, "sphere RADIUS SLICES STACKS MATERIAL");
        }
        // At the upper limits the sphere has 181 * 181 = 32761 vertices and 180 * 180 = 32400
        // quads, well under the 65535 that the OBJ reader allows.
        if (!Real(l.src, w[3], radius) || !Integer(l.src, w[4], 3, 180, slices)
            || !Integer(l.src, w[5], 2, 180, stacks)) {
            return false;
        }
        MakeSphere(*m, radius, slices, stacks);
        materials.push_back(w[6]);
    } else if (!MakeGeneratedModel(l.src, w, *m, materials)) {
        return false;
    }
    return BindMaterials(data_, l.src, n, materials);
}

// All words are checked before the item is made. The font file is looked up in FontFolder and not
// in the content folder.
bool Builder::FontLine(const ::Line &l)
{
    const auto &w = l.words;
    int size = 0;
    if (w.size() != 5 || !SafeName(w[2])
        || (w[4] != "latin" && w[4] != "greek" && w[4] != "cyrillic")) {
        return Fail(l, "font NAME TTF-FILE PIXELS latin|greek|cyrillic");
    }
    if (!Integer(l.src, w[3], 4, 128, size)) {
        return false;
    }
    DataNode *n = NewItem(l, NodeType::FontSection, NodeType::Font, w[1]);
    Font *f = n ? n->Object<Font>() : nullptr;
    if (!f) {
        return false;
    }
    // The word was checked above, so the last case can only be "latin".
    FontScript script = w[4] == "greek" ? FontScript::Greek
        : w[4] == "cyrillic"            ? FontScript::Cyrillic
                                        : FontScript::Latin;
    std::string error;
    if (!RasteriseFont(std::string(FontFolder) + "/" + w[2], size, script, *f, error)) {
        return Fail(l, w[2] + ": " + error);
    }
    f->SetName(w[1].c_str());
    return true;
}

// Needs at least one word on the line, as it reads words[0] without a test.
bool Builder::Line(const ::Line &l)
{
    const std::string &kind = l.words[0];
    if (kind == "image") {
        return Image(l);
    }
    if (kind == "material") {
        return MaterialLine(l);
    }
    if (kind == "model") {
        return Model(l);
    }
    if (kind == "font") {
        return FontLine(l);
    }
    // Takes a whole folder of shape models. A "models" line with the wrong number of words, or a
    // name SafeName refuses, falls through to the unknown-line error.
    if (kind == "models" && l.words.size() == 2 && SafeName(l.words[1])) {
        return AddShapeModels(data_, dir_ + "/" + l.words[1]);
    }
    return Fail(l, "unknown line " + kind);
}

} // namespace

// Maps a one-byte character code to the Unicode character drawn for it, or 0 for a code without a
// glyph. Greek and Cyrillic letters take the places of Latin letters and some punctuation; codes
// they do not claim, such as digits, fall through to the Latin ranges at the end.
unsigned CharacterFor(FontScript script, int code)
{
    if (code == 255) {
        return '_'; // the text cursor, whatever the script
    }
    if (script == FontScript::Greek) {
        if (code >= 'a' && code <= 'y') {
            return 0x3B1 + unsigned(code - 'a'); // alpha..omega, final sigma at r
        }
        if (code >= 'A' && code <= 'Y') {
            unsigned c = 0x391 + unsigned(code - 'A');
            // R is 17 places after A and lands on 0x3A2, so it gives 0x3A3, the same capital sigma
            // that S gives.
            return c == 0x3A2 ? 0x3A3 : c; // capital final sigma does not exist
        }
    } else if (script == FontScript::Cyrillic) {
        // Cyrillic has more letters than the 26 codes of a to z, so these punctuation codes carry
        // on where z stops at 0x449: '{' gives 0x44A and '`' gives 0x44F. The order of the
        // characters in both strings is therefore part of the mapping.
        static const char lower[] = "{|}~_`";
        static const char upper[] = "[\\]^";
        if (code >= 'a' && code <= 'z') {
            return 0x430 + unsigned(code - 'a');
        }
        if (code >= 'A' && code <= 'Z') {
            return 0x410 + unsigned(code - 'A');
        }
        // Code 0 is kept from strchr, which would find the string's terminator and return a letter
        // for it.
        if (const char *p = code ? std::strchr(lower, code) : nullptr) {
            return 0x430 + 26 + unsigned(p - lower);
        }
        if (const char *p = code ? std::strchr(upper, code) : nullptr) {
            return 0x410 + 26 + unsigned(p - upper);
        }
    }
    if ((code >= 32 && code <= 126) || (code >= 160 && code <= 254)) {
        return unsigned(code);
    }
    return 0;
}

// The kind is judged by the ending of the name alone, in either case, and not by the content.
bool LoadImageFile(const std::string &path, Bitmap &out, std::string &error)
{
    if (EndsWith(path, ".bmp")) {
        return LoadBmp(path, out, error);
    }
    if (EndsWith(path, ".png")) {
        return LoadPng(path, out, error);
    }
    error = "images are .bmp or .png files";
    return false;
}

// Works in three passes: render every code that has a character into a cell of its own, find the
// smallest square that holds all the cells, then copy them in and record each glyph's size and
// texture corners. The Font is not touched until the packing has succeeded.
bool RasteriseFont(
    const std::string &ttfPath, int pixelSize, FontScript script, Font &out, std::string &error)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType did not start";
        return false;
    }
    if (FT_New_Face(library, ttfPath.c_str(), 0, &face) != 0
        || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
        // Closing the library also frees a face opened from it, so this serves both failures.
        FT_Done_FreeType(library);
        error = "cannot open the font";
        return false;
    }
    // FreeType gives these in 64ths of a pixel, and the descender is negative below the baseline.
    // An ascender of 960 and a descender of -256 give an ascent of 15 and a height of 15 + 4 = 19.
    int ascent = int(face->size->metrics.ascender >> 6);
    int height = ascent - int(face->size->metrics.descender >> 6);
    // Each glyph gets a cell as wide as its advance and as tall as the line, so
    // that a quad of advance x height shows it on the common baseline.
    struct Cell {
        int code, width;
        std::vector<std::uint8_t> coverage;
    };
    std::vector<Cell> cells;
    for (int code = 0; code < 256; code++) {
        // A character the font lacks is skipped by its index, as loading it would draw the font's
        // missing-character glyph instead.
        unsigned ch = CharacterFor(script, code);
        if (ch == 0 || FT_Get_Char_Index(face, ch) == 0
            || FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) {
            continue;
        }
        FT_GlyphSlot g = face->glyph;
        // Adding 32 rounds to the nearest pixel: an advance of 672 (10.5 pixels) gives 704 >> 6 =
        // 11. The minimum of 1 keeps every cell from being empty.
        int width = std::max(int((g->advance.x + 32) >> 6), 1);
        Cell cell { code, width, std::vector<std::uint8_t>(std::size_t(width * height), 0) };
        const FT_Bitmap &bm = g->bitmap;
        for (int y = 0; y < int(bm.rows); y++) {
            // The baseline lies ascent rows below the top of the cell, and bitmap_top is the
            // glyph's height above it. With ascent 15 and bitmap_top 12 the glyph starts at row 3.
            // Pixels that overhang the cell are dropped.
            int cy = ascent - g->bitmap_top + y;
            for (int x = 0; x < int(bm.width); x++) {
                int cx = g->bitmap_left + x;
                if (cx >= 0 && cx < width && cy >= 0 && cy < height) {
                    std::uint8_t v = bm.buffer[y * bm.pitch + x];
                    std::uint8_t &dst = cell.coverage[std::size_t(cy * width + cx)];
                    dst = std::max(dst, v);
                }
            }
        }
        // The cell owns a copy of the pixels. FreeType reuses the glyph slot on each load, and the
        // library is closed before the cells are packed.
        cells.push_back(std::move(cell));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Shelf packing into a power-of-two square with a one-pixel gap.
    int side = 64;
    std::vector<std::pair<int, int>> at;
    // Tries sides of 64, 128 and so on to 2048, starting over each time. With a height of 19 the
    // shelves start at y = 1, 21 and 41, so a side of 64 has room for three.
    for (;; side *= 2) {
        if (side > 2048) {
            error = "glyphs do not fit a 2048 x 2048 image";
            return false;
        }
        // at must match cells index for index, so the places from a failed try are thrown away.
        at.clear();
        int x = 1, y = 1;
        bool fits = true;
        for (const Cell &c : cells) {
            if (x + c.width + 1 > side) {
                x = 1;
                y += height + 1;
            }
            if (y + height + 1 > side) {
                fits = false;
                break;
            }
            at.emplace_back(x, y);
            x += c.width + 1;
        }
        if (fits) {
            break;
        }
    }
    out.Create(PixelFormat::L8, side, side);
    // Codes that got no cell keep this blank glyph.
    for (Glyph &g : out.glyphs) {
        g = Glyph {};
    }
    float s = float(side);
    for (std::size_t k = 0; k < cells.size(); k++) {
        const Cell &c = cells[k];
        auto [x0, y0] = at[k];
        for (int y = 0; y < height; y++) {
            // An L8 image has one byte a pixel, so a row of the square is side bytes.
            std::memcpy(out.pixels + std::size_t((y0 + y) * side + x0),
                c.coverage.data() + std::size_t(y * c.width), std::size_t(c.width));
        }
        Glyph &g = out.glyphs[c.code];
        g.advance = float(c.width);
        g.height = float(height);
        // Texture coordinates are the cell's edges as fractions of the side: x0 = 1 and width 11
        // in a side of 64 give u0 = 1/64 and u1 = 12/64.
        g.u0 = float(x0) / s;
        g.v0 = float(y0) / s;
        g.u1 = float(x0 + c.width) / s;
        g.v1 = float(y0 + height) / s;
    }
    return true;
}

namespace {

// A Wavefront OBJ file read line by line into a shape: the vertex lists, the
// groups and materials as they are named, and the faces whose corners become
// the shape's vertices (one per distinct position, texture and normal).
class ObjReader {
public:
    // One line; false with error set when it is refused.
    bool Line(const std::string &text, int lineNo, std::string &error)
    {
        std::istringstream ls(text);
        std::string key;
        ls >> key;
        // Stays null for keys not handled here, so comments, blank lines and other statements are
        // passed over.
        const char *why = nullptr;
        if (key == "v" || key == "vn") {
            why = Position(ls, key == "v" ? positions : normals);
        } else if (key == "vt") {
            why = TexturePoint(ls);
        } else if (key == "g" || key == "o") {
            why = GroupName(ls);
        } else if (key == "usemtl") {
            std::string name;
            ls >> name;
            slot = shape.Slot(name);
        } else if (key == "f") {
            why = Face(ls);
        }
        if (why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
        return true;
    }

    // The model and its material names, once every line is read.
    bool Finish(Mesh &out, std::vector<std::string> &materials, std::string &error)
    {
        // Face opens a slot under this name when a face comes before any usemtl, so finding it
        // means that some face has no material.
        if (std::find(shape.materials.begin(), shape.materials.end(), "")
            != shape.materials.end()) {
            error = "faces without a usemtl material";
            return false;
        }
        materials = shape.materials;
        // The flags cover the whole mesh: one corner with a normal is enough to choose Normals
        // over VertexColors, and one with a texture point adds Texture1.
        return shape.Finish(out,
            (hasNormals ? RenderFlag::Normals : RenderFlag::VertexColors)
                | (hasUv ? std::uint32_t(RenderFlag::Texture1) : 0u),
            error);
    }

private:
    static const char *Position(std::istringstream &ls, std::vector<Vec3> &into)
    {
        Vec3 p {};
        // Further numbers on the line are ignored.
        if (!(ls >> p.x >> p.y >> p.z)) {
            return "three numbers expected";
        }
        into.push_back(p);
        return nullptr;
    }

    const char *TexturePoint(std::istringstream &ls)
    {
        Vec2 t {};
        if (!(ls >> t.x >> t.y)) {
            return "two numbers expected";
        }
        uvs.push_back(t);
        return nullptr;
    }

    const char *GroupName(std::istringstream &ls)
    {
        std::string name;
        ls >> name;
        if (name.size() > std::size_t(Group::MaxName)) {
            return "a group name is too long";
        }
        current = shape.PartIndex(name);
        return nullptr;
    }

    // A corner "v", "v/t", "v//n" or "v/t/n" (negative indices count back from
    // the last one read) as the index of its shape vertex.
    const char *Corner(const std::string &corner, int &index)
    {
        int v = 0, t = 0, nn = 0;
        std::string text = corner;
        char *p = text.data();
        // strtol moves p to the first character it did not use and gives 0 where there are no
        // digits. For "7//3" it reads v = 7, then t = 0 with p on the second slash, then nn = 3.
        v = int(std::strtol(p, &p, 10));
        if (*p == '/') {
            t = int(std::strtol(p + 1, &p, 10));
            if (*p == '/') {
                nn = int(std::strtol(p + 1, &p, 10));
            }
        }
        // Indices count from 1, and negative ones from the end: with 8 positions read, -1 becomes
        // 8 - 1 + 1 = 8.
        auto fix = [](int i, std::size_t n) { return i < 0 ? int(n) + i + 1 : i; };
        v = fix(v, positions.size());
        t = fix(t, uvs.size());
        nn = fix(nn, normals.size());
        // A position is required, while 0 for t or nn means that the corner has none. The upper
        // limits are what has been read so far, so a face can only use points above it in the
        // file.
        if (v < 1 || v > int(positions.size()) || t < 0 || t > int(uvs.size()) || nn < 0
            || nn > int(normals.size())) {
            return "face index out of range";
        }
        // Built after the negative indices are resolved, so "-1" and "8" can share one vertex.
        auto key = std::make_tuple(v, t, nn);
        auto found = known.find(key);
        if (found == known.end()) {
            std::vector<Vertex> &vertices = shape.vertices;
            if (vertices.size() >= 65535) {
                return "more than 65535 vertices";
            }
            Vertex vx;
            vx.position = positions[std::size_t(v - 1)];
            if (t) {
                vx.u = uvs[std::size_t(t - 1)].x;
                vx.v = 1.0f - uvs[std::size_t(t - 1)].y; // images are stored top down
                hasUv = true;
            }
            if (nn) {
                vx.normal = normals[std::size_t(nn - 1)];
                hasNormals = true;
            }
            // The new index is the size before push_back, so the map entry has to be made first.
            found = known.emplace(key, int(vertices.size())).first;
            vertices.push_back(vx);
        }
        index = found->second;
        return nullptr;
    }

    // A face: a quad stays a quad, any other polygon becomes a fan of triangles.
    const char *Face(std::istringstream &ls)
    {
        std::vector<int> corners;
        std::string corner;
        while (ls >> corner) {
            int index = 0;
            if (const char *why = Corner(corner, index)) {
                return why;
            }
            corners.push_back(index);
        }
        if (corners.size() < 3) {
            return "a face needs three corners";
        }
        // The slot opened here stays in use until the next usemtl.
        if (slot < 0) {
            slot = shape.Slot("");
        }
        if (corners.size() == 4) {
            shape.AddQuad(current, corners[0], corners[1], corners[2], corners[3], slot);
        } else {
            // The fan turns about the first corner: five corners give (0, 1, 2), (0, 2, 3) and (0,
            // 3, 4).
            for (std::size_t k = 1; k + 1 < corners.size(); k++) {
                shape.AddTriangle(current, corners[0], corners[k], corners[k + 1], slot);
            }
        }
        if (shape.triangles.size() > 65535 || shape.quads.size() > 65535) {
            return "too many faces";
        }
        return nullptr;
    }

    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    // From the position, texture and normal indices of a corner, 0 for none, to its place in
    // shape.vertices.
    std::map<std::tuple<int, int, int>, int> known;
    // Part 0 of the shape holds the faces before the first group.
    ShapeMesh shape;
    // The part and the material slot that the next face goes into; g or o and usemtl change them.
    // A slot of -1 means that no material has been named yet.
    int current = 0;
    int slot = -1;
    bool hasNormals = false, hasUv = false;
};

} // namespace

// Stops at the first refused line. The reader gathers everything in its own shape, so out is not
// written before Finish.
bool LoadObj(
    const std::string &path, Mesh &out, std::vector<std::string> &materials, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open";
        return false;
    }
    ObjReader reader;
    std::string text;
    for (int lineNo = 1; std::getline(in, text); lineNo++) {
        if (!reader.Line(text, lineNo, error)) {
            return false;
        }
    }
    return reader.Finish(out, materials, error);
}

void MakeSphere(Mesh &out, float radius, int slices, int stacks)
{
    // The seam has two columns of vertices, at u = 0 and u = 1, so that the texture does not run
    // backwards across the last slice. With 8 slices and 4 stacks that makes 9 * 5 = 45 vertices
    // for 32 quads.
    int columns = slices + 1;
    out.Create(columns * (stacks + 1), 1, 0, slices * stacks, true);
    for (int j = 0; j <= stacks; j++) {
        for (int i = 0; i <= slices; i++) {
            Vec3 n = BallDirection(i, j, slices, stacks);
            int k = j * columns + i;
            out.SetPosition(k, n * radius);
            out.SetNormal(k, n);
            out.SetUV(k, float(i) / float(slices), float(j) / float(stacks));
        }
    }
    for (int j = 0; j < stacks; j++) {
        for (int i = 0; i < slices; i++) {
            int a = j * columns + i;
            // Seen from outside the corners go round the way every solid's do.
            out.SetQuad(j * slices + i, a, a + 1, a + columns + 1, a + columns);
        }
    }
    // Bounds are taken last, once every position is set.
    out.root->ComputeBounds(out);
    out.ComputeBounds();
}

// Registers the payloads, then feeds each line of graphics.txt, split into words, to a single
// Builder. The order of the lines matters, as materials look up images already made.
bool AddGraphics(GameData &data, const std::string &dir)
{
    // The items get their record objects from the payload factory.
    RegisterGraphicsPayloads();
    Source src { dir + "/graphics.txt" };
    Builder builder(data, dir);
    return ForEachLine(src, [&](const std::string &text) {
        return builder.Line(::Line { src, Words(text) });
    });
}
