#include "tools/gdt/image_content.h"

#include "display/bitmap.h"
#include "tools/gdt/source_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct Form {
    const char *kind;
    std::size_t words; // with the image's name and kind
    const char *usage;
};

const Form Forms[] = {
    { "planet", 6, "planet W H SEED" },
    { "ocean", 6, "ocean W H SEED" },
    { "clouds", 7, "clouds W H SEED ALPHA" },
    { "noise", 8, "noise W H ARGB ARGB SEED" },
    { "disc", 6, "disc W H ARGB" },
    { "glow", 6, "glow W H ARGB" },
    { "ring", 7, "ring W H ARGB WIDTH" },
    { "frame", 8, "frame W H ARGB ARGB BORDER" },
    { "bars", 7, "bars W H ARGB COUNT" },
    { "blips", 4, "blips W" },
    { "candidate", 4, "candidate W" },
    { "vduparts", 4, "vduparts W" },
};

const Form *FindForm(const std::string &kind)
{
    for (const Form &f : Forms) {
        if (kind == f.kind) {
            return &f;
        }
    }
    return nullptr;
}

std::uint32_t Hash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h
        = seed * 374761393u + std::uint32_t(x) * 668265263u + std::uint32_t(y) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth value noise in 0..1 that repeats every period cells across x.
float ValueNoise(float x, float y, int period, std::uint32_t seed)
{
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    auto corner = [&](int cx, int cy) {
        int wrapped = ((cx % period) + period) % period;
        return float(Hash(wrapped, cy, seed) & 0xFFFF) / 65535.0f;
    };
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    float sx = smooth(fx), sy = smooth(fy);
    float top = corner(x0, y0) + (corner(x0 + 1, y0) - corner(x0, y0)) * sx;
    float bottom = corner(x0, y0 + 1) + (corner(x0 + 1, y0 + 1) - corner(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Four octaves of the noise at (u, v) in 0..1, repeating across u.
float Fractal(float u, float v, std::uint32_t seed)
{
    float sum = 0, weight = 0, amplitude = 1;
    int period = 6;
    for (int octave = 0; octave < 4; octave++) {
        sum += amplitude
            * ValueNoise(u * float(period), v * float(period) / 2, period, seed + octave);
        weight += amplitude;
        amplitude *= 0.5f;
        period *= 2;
    }
    return sum / weight;
}

// The planet's height: the noise looked up at a place pushed about by more
// noise, which bends the cells' straight edges into coasts. Both pushes
// repeat across u, so the map still closes round the globe.
float Continents(float u, float v, std::uint32_t seed)
{
    float du = 0.08f * (Fractal(u, v, seed + 101) - 0.5f);
    float dv = 0.16f * (Fractal(u, v, seed + 202) - 0.5f);
    return Fractal(u + du + 1.0f, std::clamp(v + dv, 0.0f, 1.0f), seed);
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float pa = float((a >> shift) & 0xFF), pb = float((b >> shift) & 0xFF);
        out |= std::uint32_t(std::lround(pa + (pb - pa) * t)) << shift;
    }
    return out;
}

std::uint32_t WithAlpha(std::uint32_t argb, float alpha)
{
    float a = float(argb >> 24) * std::clamp(alpha, 0.0f, 1.0f);
    return std::uint32_t(std::lround(a)) << 24 | (argb & 0xFFFFFF);
}

// Sea level of the planet's noise: about 40 % of the surface is land.
constexpr float SeaLevel = 0.52f;

// How far a pixel lies inside a shape, for the flat ones: 1 well inside, 0
// outside, a soft pixel at the edge. (x, y) from -1 to 1 across the cell.
float Coverage(const std::string &shape, float x, float y, float pixel)
{
    float d = 0;
    if (shape == "disc") {
        d = 1 - std::sqrt(x * x + y * y);
    } else if (shape == "square") {
        d = 0.8f - std::max(std::fabs(x), std::fabs(y));
    } else if (shape == "triangle") {
        d = std::min({ 0.8f - y, (y + 0.8f) * 0.5f - std::fabs(x) * 0.9f });
    } else {
        d = 1 - (std::fabs(x) + std::fabs(y));
    }
    return std::clamp(d / pixel + 0.5f, 0.0f, 1.0f);
}

// The VDU look's parts, on a grid of 256 texels (the places the look's quads
// read): white shapes that the look's colour tints, on mid-tone fills where
// text goes over them, so that both the text in the look's colour and the
// pressed button's black text stand out.
std::uint32_t VduPartsPixel(float tx, float ty)
{
    const std::uint32_t white = 0xFFFFFFFF, dark = 0xFF585858, clear = 0x00FFFFFF;
    auto frame = [&](float x0, float y0, float x1, float y1, float border, std::uint32_t fill) {
        bool in = tx >= x0 && tx < x1 && ty >= y0 && ty < y1;
        bool edge = tx < x0 + border || tx >= x1 - border || ty < y0 + border || ty >= y1 - border;
        return !in ? 0u : edge ? white : fill;
    };
    const int col = int(tx) / 64, row = int(ty) / 64;
    // Inside a 64-texel cell, from -1 to 1.
    const float cx = (tx - 64 * col - 32) / 28, cy = (ty - 64 * row - 32) / 28;
    const float r = std::sqrt(cx * cx + cy * cy);
    if (ty >= 192) { // bar and text field
        return frame(2, 194, 250, 250, 3, dark);
    }
    if (row == 1 && col >= 1 && col <= 2) { // button body
        return frame(66, 66, 186, 122, 3, dark);
    }
    if (col == 3 && row >= 1) { // side panel
        return 0xFF9A9A9A;
    }
    switch (row * 4 + col) {
    case 0: // radio on: a ring round a dot
        return r < 0.45f || (r > 0.7f && r < 0.95f) ? white : clear;
    case 4: // radio off: the ring
        return r > 0.7f && r < 0.95f ? white : clear;
    case 1: // slider end: a short upright bar
        return std::fabs(cx) < 0.2f && std::fabs(cy) < 0.8f ? white : clear;
    case 2: // slider track: a line across the middle
        return std::fabs(cy) < 0.12f ? white : clear;
    case 3: // slider thumb: a disc
        return r < 0.8f ? white : clear;
    case 8: // check on: a box with a filled square
    case 9: // check off: the box
        if (std::max(std::fabs(cx), std::fabs(cy)) > 0.75f
            && std::max(std::fabs(cx), std::fabs(cy)) < 0.95f) {
            return white;
        }
        return col == 0 && std::max(std::fabs(cx), std::fabs(cy)) < 0.5f ? white : clear;
    case 10: // arrow: a triangle pointing up
        return Coverage("triangle", cx, -cy, 0.05f) > 0.5f ? white : clear;
    default:
        return clear;
    }
}

// The docking candidate's box: four corner brackets, and in the region the
// target markers show, (0.8072, 0.0884) to (0.9272, 0.2084), a small ring.
std::uint32_t CandidatePixel(float u, float v, float pixel)
{
    const float thick = 0.035f, arm = 0.25f, margin = 0.02f;
    float du = std::min(u, 1 - u) - margin, dv = std::min(v, 1 - v) - margin;
    bool inBox = du >= 0 && dv >= 0;
    bool nearCorner = std::min(u, 1 - u) < arm && std::min(v, 1 - v) < arm;
    bool edge = inBox && (du < thick || dv < thick) && nearCorner;
    // The marker's region sits inside the top-right bracket, clear of it.
    float mu = u - 0.8672f, mv = v - 0.1484f;
    float r = std::sqrt(mu * mu + mv * mv);
    float ring = std::clamp(1 - std::fabs(r - 0.045f) / (0.012f + pixel), 0.0f, 1.0f);
    if (edge) {
        return 0xFFFFFFFF;
    }
    return WithAlpha(0xFFFFFFFF, ring);
}

} // namespace

bool IsGeneratedImage(const std::string &kind)
{
    return FindForm(kind) != nullptr;
}

bool MakeGeneratedImage(const Source &src, const std::vector<std::string> &w, Bitmap &out)
{
    const Form *form = FindForm(w[2]);
    if (!form) {
        return src.Error("unknown image source", w[2]);
    }
    if (w.size() != form->words) {
        return src.Error("expected", form->usage);
    }
    const std::string &kind = w[2];
    int width = 0, height = 0;
    if (!Integer(src, w[3], 1, Bitmap::MaxSide, width)) {
        return false;
    }
    if (kind == "blips" || kind == "candidate" || kind == "vduparts") {
        height = width;
    } else if (!Integer(src, w[4], 1, Bitmap::MaxSide, height)) {
        return false;
    }
    std::uint32_t c1 = 0xFFFFFFFF, c2 = 0xFFFFFFFF;
    int seed = 0, count = 0;
    double fraction = 0;
    bool ok = true;
    if (kind == "planet" || kind == "ocean" || kind == "clouds") {
        ok = Integer(src, w[5], 0, 1 << 30, seed)
            && (kind != "clouds" || Real(src, w[6], 0, 1, fraction));
    } else if (kind == "noise") {
        ok = Argb(src, w[5], c1) && Argb(src, w[6], c2) && Integer(src, w[7], 0, 1 << 30, seed);
    } else if (kind == "disc" || kind == "glow") {
        ok = Argb(src, w[5], c1);
    } else if (kind == "ring") {
        ok = Argb(src, w[5], c1) && Real(src, w[6], 0.01, 1, fraction);
    } else if (kind == "frame") {
        ok = Argb(src, w[5], c1) && Argb(src, w[6], c2) && Integer(src, w[7], 1, 4096, count);
    } else if (kind == "bars") {
        ok = Argb(src, w[5], c1) && Integer(src, w[6], 1, 64, count);
    }
    if (!ok) {
        return false;
    }
    out.Create(PixelFormat::A8R8G8B8, width, height);
    bool opaque = kind == "planet" || (kind == "noise" && (c1 >> 24) == 255 && (c2 >> 24) == 255);
    for (int y = 0; y < height; y++) {
        float v = (float(y) + 0.5f) / float(height);
        for (int x = 0; x < width; x++) {
            float u = (float(x) + 0.5f) / float(width);
            // Across the cell from -1 to 1, and one pixel in those units.
            float px = 2 * u - 1, py = 2 * v - 1;
            float pixel = 2.0f / float(std::min(width, height));
            std::uint32_t argb = 0;
            if (kind == "planet" || kind == "ocean") {
                float n = Continents(u, v, std::uint32_t(seed));
                float latitude = std::fabs(2 * v - 1);
                bool land = n > SeaLevel;
                if (kind == "ocean") {
                    argb = land ? 0x00FFFFFFu : 0xC0FFFFFFu;
                } else if (latitude > 0.86f + 0.06f * (n - 0.5f)) {
                    argb = 0xFFF2F6FA; // polar ice
                } else if (land) {
                    argb = Mix(0xFF3F8A38, 0xFF9A8552, (n - SeaLevel) * 4.0f);
                } else {
                    argb = Mix(0xFF0C2A66, 0xFF2E6AB0, (n - SeaLevel + 0.25f) * 4.0f);
                }
            } else if (kind == "clouds") {
                float n = Fractal(u + 0.37f, v, std::uint32_t(seed));
                argb = WithAlpha(0xFFFFFFFF, (n - 0.56f) * 4.0f * float(fraction));
            } else if (kind == "noise") {
                argb = Mix(c1, c2, (Fractal(u, v, std::uint32_t(seed)) - 0.2f) * 1.6f);
            } else if (kind == "disc") {
                argb = WithAlpha(c1, Coverage("disc", px, py, pixel));
            } else if (kind == "glow") {
                // Brightest at the centre, fading to nothing at the rim.
                float fade = std::max(0.0f, 1 - std::sqrt(px * px + py * py));
                argb = WithAlpha(c1, fade * fade);
            } else if (kind == "ring") {
                float r = std::sqrt(px * px + py * py);
                float inside = std::clamp((1 - r) / pixel + 0.5f, 0.0f, 1.0f);
                float rim = std::clamp((r - (1 - float(fraction))) / pixel + 0.5f, 0.0f, 1.0f);
                argb = WithAlpha(c1, std::min(inside, rim));
            } else if (kind == "frame") {
                bool border = x < count || y < count || x >= width - count || y >= height - count;
                argb = border ? c1 : c2;
            } else if (kind == "bars") {
                // COUNT bars over the middle two thirds of the height.
                float slot = u * float(2 * count + 1);
                bool bar = int(slot) % 2 == 1 && v > 1.0f / 6 && v < 5.0f / 6;
                argb = bar ? c1 : 0;
            } else if (kind == "candidate") {
                argb = CandidatePixel(u, v, pixel / 2);
            } else if (kind == "vduparts") {
                argb = VduPartsPixel(u * 256, v * 256);
            } else {
                static const char *shapes[4] = { "disc", "square", "triangle", "diamond" };
                int cell = (y * 2 / height) * 2 + x * 2 / width;
                float cx = std::fmod(u * 2, 1.0f) * 2 - 1, cy = std::fmod(v * 2, 1.0f) * 2 - 1;
                argb = WithAlpha(0xFFFFFFFF, Coverage(shapes[cell], cx, cy, pixel * 2));
            }
            out.SetPixel(y * width + x, argb);
        }
    }
    if (opaque) {
        out.Convert(PixelFormat::R8G8B8);
    }
    return true;
}
