// Effect items of the stand-in game data, written with the display's own
// record writers: particle templates (PTX3) whose sprites are drawn here,
// composites (PTC1) that name templates defined above them, fragments
// (FRG1), glows (GLW2) and the sky's bitmaps (IMG1).
#include "tools/gdt/effects_content.h"

#include "core/gamedata.h"
#include "display/bitmap.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"
#include "display/records.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// A repeatable value noise in 0..1 over a square of cells.
float Noise(int x, int y, int period)
{
    // Both indices are taken modulo period, so the lattice repeats and a pattern spanning whole
    // periods tiles. The products are worked out in int before the conversion, so period must stay
    // at 30 or below: 29 * 73856093 still fits, 30 * 73856093 does not. The callers here use 6, 8
    // and 16.
    auto hash = [period](int i, int j) {
        std::uint32_t h
            = std::uint32_t((i % period) * 73856093) ^ std::uint32_t((j % period) * 19349663);
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        return float((h ^ (h >> 15)) & 0xFFFF) / 65535.0f;
    };
    return hash(x, y);
}

// Blends the lattice values at the four corners of the cell holding the point. The wrap in Noise
// joins the far edge to the near one: with period 6, x = 5.5 lies between columns 5 and 6, and
// column 6 hashes as column 0.
float SmoothNoise(float x, float y, int period)
{
    int i = int(std::floor(x)), j = int(std::floor(y));
    float fx = x - float(i), fy = y - float(j);
    // Easing the fractions gives the blend zero slope at the cell borders, so no creases show
    // along the lattice. A fraction of 0.25 becomes 0.0625 * 2.5 = 0.15625, while 0, 0.5 and 1
    // stay put.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = Noise(i, j, period), b = Noise(i + 1, j, period);
    float c = Noise(i, j + 1, period), d = Noise(i + 1, j + 1, period);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

std::uint32_t Argb(float a, float r, float g, float b)
{
    // Clamping comes before scaling, since a part above 1 would otherwise spill into the bits of
    // its neighbour. Rounding is to nearest: 0.5 gives 127.5 and so 128.
    auto byte = [](float v) {
        return std::uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A separator in the middle can yield an empty part, but one at the end adds none: "1,,2" gives
// three parts and "1,2," gives two.
std::vector<std::string> Split(const std::string &s, char by)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) {
        parts.push_back(part);
    }
    return parts;
}

// The number must use up the whole string, so "1.5x" and an empty string fail, as do infinities,
// NaN and values too large for a float. out is written even on failure.
bool ToFloat(const std::string &s, float &out)
{
    char *end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && end && *end == 0 && std::isfinite(out);
}

// The parts are stored from left to right as they are read, so a bad third part leaves red and
// green already changed in out.
bool ToColor(const std::string &s, Color &out)
{
    std::vector<std::string> p = Split(s, ',');
    return p.size() == 4 && ToFloat(p[0], out.r) && ToFloat(p[1], out.g) && ToFloat(p[2], out.b)
        && ToFloat(p[3], out.a);
}

// The key=value words of a line; a bare word is a key with an empty value.
class Keys {
public:
    bool Parse(const std::vector<std::string> &words, std::size_t from, std::string &error)
    {
        for (std::size_t i = from; i < words.size(); i++) {
            // The split is at the first '=', so a later one belongs to the value. A bare word gets
            // an empty value, which suits Flag but makes Number and Colour fail.
            std::size_t eq = words[i].find('=');
            std::string key = words[i].substr(0, eq);
            if (values_.count(key)) {
                error = "key given twice: " + key;
                return false;
            }
            values_[key] = eq == std::string::npos ? "" : words[i].substr(eq + 1);
        }
        return true;
    }
    // Each reads and removes its key; a missing key leaves the value as it was.
    bool Number(const char *key, float &out, std::string &error)
    {
        auto it = values_.find(key);
        if (it == values_.end()) {
            return true;
        }
        bool ok = ToFloat(it->second, out);
        // Removing the key is what lets Done tell a key that was read from one that nobody asked
        // for. The text must be converted first, because erase ends the life of the string.
        values_.erase(it);
        return ok || (error = std::string("not a number: ") + key, false);
    }
    bool Colour(const char *key, Color &out, std::string &error)
    {
        auto it = values_.find(key);
        if (it == values_.end()) {
            return true;
        }
        bool ok = ToColor(it->second, out);
        values_.erase(it);
        return ok || (error = std::string("not a colour R,G,B,A: ") + key, false);
    }
    // Presence alone sets a flag; what follows an '=' is not looked at.
    bool Flag(const char *key) { return values_.erase(key) > 0; }
    // Whatever no reader took is a mistake in the list.
    bool Done(std::string &error) const
    {
        // Call this after the last reader, since a key not yet taken counts as unknown. The map is
        // sorted, so with several left over the alphabetically first is named.
        if (values_.empty()) {
            return true;
        }
        error = "unknown key: " + values_.begin()->first;
        return false;
    }

private:
    std::map<std::string, std::string> values_;
};

// Sprites by name, for the particle lines that follow in the same list.
std::map<std::string, std::unique_ptr<Bitmap>> &Sprites()
{
    // The map lives until the program ends and is shared by successive AddEffectLine calls,
    // whichever GameData they fill. That is how a particle line finds a sprite from an earlier
    // line.
    static std::map<std::string, std::unique_ptr<Bitmap>> sprites;
    return sprites;
}

// Serves both sprite and bitmap lines, whose words have the same layout: kind, name, shape, size
// and an optional "add". The kind in w[0] goes into the usage message.
bool MakeNamedImage(const std::vector<std::string> &w, Bitmap &out, std::string &error)
{
    char *end = nullptr;
    long size = w.size() >= 4 ? std::strtol(w[3].c_str(), &end, 10) : 0;
    // With too few words strtol is never called and end stays null. A non-zero *end means that
    // text follows the digits, as in "64px".
    if (w.size() < 4 || w.size() > 5 || !end || *end || size < 8 || size > 256
        || (w.size() == 5 && w[4] != "add")) {
        error = w[0] + " NAME SHAPE SIZE(8..256) [add]";
        return false;
    }
    if (w[1].size() > std::size_t(Bitmap::MaxName)) {
        error = "name over 31 characters: " + w[1];
        return false;
    }
    if (!MakeEffectImage(w[2], int(size), out)) {
        error = "unknown shape: " + w[2];
        return false;
    }
    out.SetName(w[1].c_str());
    out.SetBlendMode(w.size() == 5 ? 1 : 0);
    return true;
}

// Adds the item and insists on a payload, because the line functions write their values straight
// into that record. The item is in the tree from here on, so a line that fails later still leaves
// it there, partly filled.
DataNode *NewItem(
    GameData &data, int section, int type, const std::string &name, std::string &error)
{
    if (name.empty() || name.size() > std::size_t(DataNode::MaxName)) {
        error = "item names hold 1 to 31 characters: " + name;
        return nullptr;
    }
    DataNode *s = data.FindSection(section);
    DataNode *n = s ? s->AddChild(type, name.c_str()) : nullptr;
    if (!n || !n->GetPayload()) {
        error = "cannot add " + name + " (a duplicate name?)";
        return nullptr;
    }
    return n;
}

bool ParticleLine(GameData &data, const std::vector<std::string> &w, std::string &error)
{
    if (w.size() < 3) {
        error = "particle NAME SPRITE key=value...";
        return false;
    }
    // The sprite is looked up before the item is made, so a wrong sprite name adds nothing to the
    // tree.
    auto sprite = Sprites().find(w[2]);
    if (sprite == Sprites().end()) {
        error = "no sprite named " + w[2] + " above";
        return false;
    }
    DataNode *n = NewItem(data, NodeType::ParticleSection, NodeType::Particle, w[1], error);
    ParticleEmitter *e = n ? n->Object<ParticleEmitter>() : nullptr;
    if (!e) {
        return false;
    }
    // The sprite stays in the map, so several particle lines can use the same one.
    e->sprite.Copy(*sprite->second);
    Keys k;
    // The chain stops at the first failure, which keeps that reader's message in error. A key that
    // is absent leaves the record's own default.
    if (!k.Parse(w, 3, error) || !k.Colour("a", e->colorA, error)
        || !k.Colour("b", e->colorB, error) || !k.Number("gravity", e->gravityFactor, error)
        || !k.Number("drag", e->drag, error) || !k.Number("life", e->lifetime, error)
        || !k.Number("fade", e->fadeRate, error) || !k.Number("pjit", e->positionJitter, error)
        || !k.Number("vjit", e->velocityJitter, error) || !k.Number("spin", e->spinRange, error)
        || !k.Number("spinbase", e->spinBase, error) || !k.Number("size", e->initialSize, error)
        || !k.Number("grow", e->growth, error) || !k.Number("max", e->maxSize, error)
        || !k.Number("bias", e->depthBias, error)) {
        return false;
    }
    // The flags must be taken before Done, which would otherwise report them as unknown keys.
    e->randomRotation = k.Flag("rotate") ? 1 : 0;
    e->streak = k.Flag("streak") ? 1 : 0;
    if (!k.Done(error)) {
        return false;
    }
    // The test is on the record rather than on the words, so it also covers a default left in
    // place by an absent key.
    if (!(e->fadeRate > 0.0f) || !(e->lifetime > 0.0f)) {
        error = "a particle needs fade > 0 and life > 0";
        return false;
    }
    return true;
}

bool CompositeLine(GameData &data, const std::vector<std::string> &w, std::string &error)
{
    if (w.size() < 3) {
        error = "composite NAME [duration=S] [loop] [move] EMITTER@START...";
        return false;
    }
    DataNode *n = NewItem(data, NodeType::CompositeSection, NodeType::Composite, w[1], error);
    ParticleEffect *e = n ? n->Object<ParticleEffect>() : nullptr;
    if (!e) {
        return false;
    }
    DataNode *particles = data.FindSection(NodeType::ParticleSection);
    std::vector<std::string> settings;
    for (std::size_t i = 2; i < w.size(); i++) {
        std::size_t at = w[i].find('@');
        if (at == std::string::npos) {
            settings.push_back(w[i]);
            continue;
        }
        std::string name = w[i].substr(0, at);
        float start = 0;
        if (!ToFloat(w[i].substr(at + 1), start) || start < 0.0f) {
            error = "not a start time: " + w[i];
            return false;
        }
        // The composite is given the template's name, so the check here catches a misspelt one. It
        // also means that a particle line has to come before the composites that use it.
        if (!particles || !particles->FindTyped(NodeType::Particle, name.c_str())) {
            error = "no particle named " + name + " above";
            return false;
        }
        e->AddEmitter(name.c_str(), start);
    }
    Keys k;
    if (!k.Parse(settings, 0, error) || !k.Number("duration", e->duration, error)) {
        return false;
    }
    e->flags = std::uint16_t((k.Flag("loop") ? ParticleEffect::LoopFlag : 0)
        | (k.Flag("move") ? ParticleEffect::MoveFlag : 0));
    if (!k.Done(error)) {
        return false;
    }
    if (e->EmitterCount() == 0) {
        error = "a composite needs at least one EMITTER@START";
        return false;
    }
    return true;
}

bool FragmentLine(GameData &data, const std::vector<std::string> &w, std::string &error)
{
    if (w.size() < 2) {
        error = "fragment NAME key=value...";
        return false;
    }
    DataNode *n = NewItem(data, NodeType::FragmentSection, NodeType::Fragment, w[1], error);
    FragmentEmitter *e = n ? n->Object<FragmentEmitter>() : nullptr;
    if (!e) {
        return false;
    }
    Keys k;
    // Done has to stay last in the chain: it passes when the readers before it have emptied the
    // set of keys.
    return k.Parse(w, 2, error) && k.Colour("a", e->colorA, error)
        && k.Colour("b", e->colorB, error) && k.Number("hold", e->holdTime, error)
        && k.Number("fade", e->fadeRate, error) && k.Number("pjit", e->positionJitter, error)
        && k.Number("vjit", e->velocityJitter, error) && k.Number("sjit", e->sizeJitter, error)
        && k.Number("size", e->size, error) && k.Number("spin", e->spinRate, error)
        && k.Done(error);
}

bool GlowLine(GameData &data, const std::vector<std::string> &w, std::string &error)
{
    if (w.size() < 2) {
        error = "glow NAME key=value...";
        return false;
    }
    DataNode *n = NewItem(data, NodeType::GlowSection, NodeType::Glow, w[1], error);
    Glow *g = n ? n->Object<Glow>() : nullptr;
    if (!g) {
        return false;
    }
    Keys k;
    if (!k.Parse(w, 2, error) || !k.Colour("color", g->color, error)
        || !k.Number("size", g->size, error) || !k.Number("on", g->onTime, error)
        || !k.Number("off", g->offTime, error) || !k.Number("bias", g->depthBias, error)
        || !k.Done(error)) {
        return false;
    }
    if (g->onTime < 0.0f || g->offTime < 0.0f) {
        error = "glow times must not be negative";
        return false;
    }
    // The period is derived, not a key of its own, so it has to follow the reading of both times:
    // on=0.5 and off=1.5 give 2.
    g->period = g->onTime + g->offTime;
    // The record carries an image; the glow's own is a small soft dot.
    MakeEffectImage("soft", 16, g->bitmap);
    g->bitmap.SetName((w[1] + "Dot").c_str());
    return true;
}

} // namespace

bool MakeEffectImage(const std::string &shape, int size, Bitmap &out)
{
    static const char *const shapes[]
        = { "soft", "spark", "smoke", "ring", "flare", "sun", "noise" };
    int kind = -1;
    // The position in shapes is the case number in the switch below, and 6 also picks the pixel
    // format. A new shape needs a name, a case and a higher bound here.
    for (int i = 0; i < 7; i++) {
        if (shape == shapes[i]) {
            kind = i;
        }
    }
    if (kind < 0 || size < 1) {
        return false;
    }
    // The noise shape is opaque and gets a format without alpha; the others carry their outline in
    // the alpha.
    out.Create(kind == 6 ? PixelFormat::R8G8B8 : PixelFormat::A8R8G8B8, size, size);
    const float half = float(size) * 0.5f;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            // Pixel centres are mapped to -1..1 about the middle, which keeps the image symmetric:
            // at size 8, x = 0 gives -0.875 and x = 7 gives 0.875.
            float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            float r = std::sqrt(dx * dx + dy * dy);
            // Falls from 1 in the middle to 0 at radius 1. The corners lie beyond that, so shapes
            // scaled by it are transparent there.
            float fall = std::fmax(0.0f, 1.0f - r);
            std::uint32_t c = 0;
            switch (kind) {
            case 0: // a soft round dot
                c = Argb(fall * fall, 1, 1, 1);
                break;
            case 1: { // a hot core with four rays
                // A ray is brightest on its axis and gone at 1/8 of the half width to either side.
                // Multiplying by fall below fades it out before the image border.
                float rays = std::fmax(0.0f, 1.0f - std::fabs(dx) * 8.0f)
                    + std::fmax(0.0f, 1.0f - std::fabs(dy) * 8.0f);
                float a = std::fmin(1.0f, fall * fall * fall * 3.0f + rays * fall);
                c = Argb(a, 1, 1, 1);
                break;
            }
            case 2: { // a lumpy puff
                float n
                    = SmoothNoise(float(x) * 6.0f / float(size), float(y) * 6.0f / float(size), 6);
                // The noise varies the opacity between 0.45 and 1 of the fall-off, and the grey
                // between 0.8 and 1, so the puff looks uneven but still ends at radius 1.
                c = Argb(
                    fall * (0.45f + 0.55f * n), 0.8f + 0.2f * n, 0.8f + 0.2f * n, 0.8f + 0.2f * n);
                break;
            }
            case 3: { // a thin bright ring
                // Full at radius 0.75 and zero 1/6 away on either side, about 0.58 to 0.92, so the
                // border does not cut the ring.
                float band = std::fmax(0.0f, 1.0f - std::fabs(r - 0.75f) * 6.0f);
                c = Argb(band, 1, 1, 1);
                break;
            }
            case 4: { // a faint disc with a brighter rim, for the lens flare
                float rim = std::fmax(0.0f, 1.0f - std::fabs(r - 0.85f) * 10.0f);
                // The rim peaks at 0.85 and spans 0.75 to 0.95, lifting the opacity from 0.35 to
                // 1. Outside radius 1 the disc stops at once.
                float a = r < 1.0f ? 0.35f + 0.65f * rim : 0.0f;
                c = Argb(a, 1, 1, 1);
                break;
            }
            case 5: { // the sun: a white disc in a yellow corona
                float disc = r < 0.35f ? 1.0f : 0.0f;
                // At the disc's edge fall is 0.65 and the corona about 0.34, so the opacity steps
                // down there from 1 and then fades to 0 at radius 1.
                float corona = std::pow(fall, 2.5f);
                float a = std::fmin(1.0f, disc + corona);
                c = Argb(a, 1, 1, disc > 0 ? 1.0f : 0.75f);
                break;
            }
            default: { // soft grey noise for detail textures, mostly light
                // Two layers, 8 and 16 cells across, are averaged. Each period equals its number
                // of cells, so the texture repeats without a seam. The weights sum to 1, which
                // keeps v between 0.7 and 1.
                float n = 0.5f
                        * SmoothNoise(
                            float(x) * 8.0f / float(size), float(y) * 8.0f / float(size), 8)
                    + 0.5f
                        * SmoothNoise(
                            float(x) * 16.0f / float(size), float(y) * 16.0f / float(size), 16);
                float v = 0.7f + 0.3f * n;
                c = Argb(1, v, v, v);
                break;
            }
            }
            out.SetPixel(y * size + x, c);
        }
    }
    return true;
}

bool AddEffectLine(GameData &data, const std::string &line, std::string &error)
{
    std::vector<std::string> w;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        // A '#' that begins a word ends the line, so a remark may follow the values; inside a word
        // it is an ordinary character.
        if (word[0] == '#') {
            break;
        }
        w.push_back(word);
    }
    if (w.empty()) {
        return true;
    }
    // The items get their record objects from the payload factory.
    RegisterGraphicsPayloads();
    if (w[0] == "sprite") {
        // The image is built aside and stored when complete, so a failed line leaves an earlier
        // sprite of that name alone. A good line with a repeated name replaces it.
        auto image = std::make_unique<Bitmap>();
        if (!MakeNamedImage(w, *image, error)) {
            return false;
        }
        Sprites()[w[1]] = std::move(image);
        return true;
    }
    if (w[0] == "bitmap") {
        DataNode *n = w.size() >= 2
            ? NewItem(data, NodeType::BitmapSection, NodeType::Bitmap, w[1], error)
            : nullptr;
        Bitmap *b = n ? n->Object<Bitmap>() : nullptr;
        // Without a name NewItem was not called and has left no reason, so the usage is given
        // here. Otherwise its own message stands.
        if (w.size() < 2) {
            error = "bitmap NAME SHAPE SIZE [add]";
        }
        return b && MakeNamedImage(w, *b, error);
    }
    if (w[0] == "particle") {
        return ParticleLine(data, w, error);
    }
    if (w[0] == "composite") {
        return CompositeLine(data, w, error);
    }
    if (w[0] == "fragment") {
        return FragmentLine(data, w, error);
    }
    if (w[0] == "glow") {
        return GlowLine(data, w, error);
    }
    error = "unknown kind: " + w[0];
    return false;
}
