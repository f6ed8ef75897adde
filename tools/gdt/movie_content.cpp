/*
 * Paints short clips by formula and stores each as a binary item: pictures of one byte per pixel,
 * plus an 8-bit sound. AddMovies checks a line of the list, makes a seed from the clip's name and
 * calls DrawClip, which picks the painter for the figure, runs it once per frame and then samples
 * Voice. MmvClip::Write packs the result into one record. Nothing depends on chance or the clock,
 * so the same line gives the same pictures and sound.
 */
#include "tools/gdt/movie_content.h"

#include "core/gamedata.h"
#include "core/log.h"
#include "core/strings.h"
#include "sound/mmv_clip.h"
#include "tools/gdt/source_lines.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int Side = 128;         // the size of every screen that shows a clip
constexpr int AudioRate = 11025;  // the clips' sound
constexpr double MaxSeconds = 10; // the longest sound a screen's sample holds
constexpr double Pi = 3.14159265358979323846;

// Rounds first and clamps after, so the painters' formulas may overshoot: 15.6 rounds to 16 and
// becomes 15.
int Level(double v)
{
    return std::clamp(int(std::lround(v)), 0, 15);
}

// A talking head: face, eyes that blink now and then, a mouth that opens
// and closes with the syllables.
void DrawFace(int f, std::uint32_t seed, std::vector<std::uint8_t> &p)
{
    // The absolute sine runs from 0 to 9 and closes the mouth about every 3.5 frames (Pi / 0.9);
    // the seed shifts where it starts.
    const double mouth = std::fabs(std::sin(f * 0.9 + seed % 7)) * 9.0;
    // One frame in 18 is a blink. With seed % 5 == 3 the first is frame 15, as (15 + 3) % 18 is 0.
    const bool blink = (f + int(seed % 5)) % 18 == 0;
    for (int y = 0; y < Side; y++) {
        for (int x = 0; x < Side; x++) {
            double dx = x - 64.0, dy = y - 60.0;
            double r = std::sqrt(dx * dx + dy * dy * 0.8);
            int level = 0;
            if (r < 44.0) {
                // Brightest at the centre (9), falling towards the rim, with the left side lit
                // more: level with the centre, dx = -30 gives 7 and dx = 30 gives 5.
                level = Level(5.0 + 4.0 * (1.0 - r / 44.0) - dx / 30.0);
            } else if (r < 48.0) {
                level = 13;
            } else if (y > 104 && std::fabs(dx) < 40.0 - (y - 104) * 0.5) {
                level = 7; // shoulders
            }
            for (int side : { -1, 1 }) {
                double ex = x - (64.0 + side * 16.0), ey = y - 50.0;
                // A blink weighs the height 16 times, which squeezes the eye to a quarter of its
                // height and keeps its width.
                if (ex * ex + ey * ey * (blink ? 16.0 : 1.0) < 30.0) {
                    level = 15;
                }
            }
            // The 1.0 keeps the divisor above zero, so a closed mouth is still a thin line. The
            // mouth comes last because it must cover the face.
            double mx = (x - 64.0) / 16.0, my = (y - 80.0) / (1.0 + mouth);
            if (mx * mx + my * my < 1.0) {
                level = 2;
            }
            p[std::size_t(y * Side + x)] = std::uint8_t(level);
        }
    }
}

// A pod turning on the spot inside a pulsing ring.
void DrawPod(int f, std::uint32_t seed, std::vector<std::uint8_t> &p)
{
    // A full turn takes 24 frames; the seed only changes the starting angle.
    const double a = f * 2.0 * Pi / 24.0 + seed % 11;
    const double c = std::cos(a), s = std::sin(a);
    const double ring = 54.0 + 3.0 * std::sin(f * 0.5);
    for (int y = 0; y < Side; y++) {
        for (int x = 0; x < Side; x++) {
            double dx = x - 64.0, dy = y - 64.0;
            // Turns the pixel back into the pod's own axes, so that the outline test below needs
            // no angle.
            double u = dx * c + dy * s, v = -dx * s + dy * c;
            double r = std::sqrt(dx * dx + dy * dy);
            int level = 0;
            // The half height swells from 16 at the ends (u = 34) to 20 in the middle.
            if (std::fabs(u) < 34.0 && std::fabs(v) < 16.0 + 4.0 * std::cos(u / 34.0 * Pi / 2)) {
                // The factor c swaps the bright and dark ends over half a turn. The sum can reach
                // 16, which Level cuts to 15.
                level = Level(8.0 + 6.0 * c * (u / 34.0) + 2.0 * (v < 0));
            } else if (std::fabs(r - ring) < 2.0) {
                level = 10;
            }
            p[std::size_t(y * Side + x)] = std::uint8_t(level);
        }
    }
}

// Rings that grow from the centre, with turning rays.
void DrawBurst(int f, std::uint32_t, std::vector<std::uint8_t> &p)
{
    for (int y = 0; y < Side; y++) {
        for (int x = 0; x < Side; x++) {
            double dx = x - 64.0, dy = y - 64.0;
            double r = std::sqrt(dx * dx + dy * dy);
            double level = 0.0;
            for (int k = 0; k < 3; k++) {
                // Three fronts 30 pixels apart move 3 pixels a frame and wrap at 90, so the rings
                // repeat every 10 frames: at frame 10 they are at 30, 60 and 0 again.
                double front = std::fmod(f * 3.0 + k * 30.0, 90.0);
                level = std::max(level, 15.0 - std::fabs(r - front) * 3.0);
            }
            // The factor 8 gives eight rays, and 0.9 keeps only a narrow core of each. Taking the
            // larger level lets rays and rings cross without adding up.
            double ray = std::cos(8.0 * std::atan2(dy, dx) + f * 0.2);
            if (r < 60.0 && ray > 0.9) {
                level = std::max(level, 9.0 - r / 10.0);
            }
            p[std::size_t(y * Side + x)] = std::uint8_t(Level(level));
        }
    }
}

// The sound of a figure at time t, about -1..1.
double Voice(const std::string &figure, double t, std::uint32_t seed)
{
    if (figure == "face") {
        // Syllables of 0.18 s with short gaps, the pitch wandering.
        double syllable = std::fmod(t, 0.24);
        if (syllable > 0.18) {
            return 0.0;
        }
        // The pitch, 130 to 210 Hz, changes only between syllables, where the sound is silent, so
        // the jump in phase makes no click.
        int n = int(t / 0.24);
        double f0 = 170.0 + 40.0 * std::sin(n * 1.7 + seed % 13);
        double env = std::sin(Pi * syllable / 0.18);
        return env * (0.6 * std::sin(2 * Pi * f0 * t) + 0.3 * std::sin(4 * Pi * f0 * t));
    }
    if (figure == "pod") {
        return 0.4 * std::sin(2 * Pi * 110.0 * t) + 0.2 * std::sin(2 * Pi * 220.0 * t);
    }
    // A rising fanfare of four notes, each 0.25 s, repeated.
    static const double notes[] = { 262.0, 330.0, 392.0, 523.0 };
    double within = std::fmod(t, 0.25);
    double f0 = notes[int(t / 0.25) % 4];
    // The decay restarts with each note and falls to about 0.37 of its start by the note's end.
    return 0.7 * std::exp(-4.0 * within) * std::sin(2 * Pi * f0 * t);
}

} // namespace

bool DrawClip(const std::string &figure, int frames, float frameTime, std::uint32_t seed,
    std::vector<std::vector<std::uint8_t>> &pictures, std::vector<std::uint8_t> &sound)
{
    // Null marks an unknown figure. Voice has no such check and plays the fanfare for whatever is
    // neither face nor pod, so a new figure needs a branch in both places.
    void (*draw)(int, std::uint32_t, std::vector<std::uint8_t> &) = figure == "face" ? DrawFace
        : figure == "pod"                                                            ? DrawPod
        : figure == "burst"                                                          ? DrawBurst
                                                                                     : nullptr;
    if (!draw) {
        return false;
    }
    // The painters write by index and never resize, so each picture must already hold Side * Side
    // bytes.
    pictures.assign(std::size_t(frames), std::vector<std::uint8_t>(Side * Side, 0));
    for (int f = 0; f < frames; f++) {
        draw(f, seed, pictures[std::size_t(f)]);
    }
    // The pictures are not cut with the sound: 300 frames of 0.05 s last 15 s but get 10 s of
    // sound, 110250 samples.
    const double seconds = std::min(MaxSeconds, double(frames) * frameTime);
    const auto count = std::size_t(seconds * AudioRate);
    sound.resize(count);
    for (std::size_t i = 0; i < count; i++) {
        double t = double(i) / AudioRate;
        // Short fades at both ends, so that the clip neither clicks in nor out.
        double fade = std::min({ 1.0, t / 0.01, (seconds - t) / 0.02 });
        double v = std::clamp(Voice(figure, t, seed) * fade, -1.0, 1.0);
        // Silence is 128, and full swing gives 28 to 228, which fits a byte.
        sound[i] = std::uint8_t(std::lround(128.0 + v * 100.0));
    }
    return true;
}

bool AddMovies(GameData &data, const std::string &dir)
{
    Source src { dir + "/movies.txt" };
    DataNode *section = data.FindSection(NodeType::BinarySection);
    int count = 0;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::size_t i = 0;
        std::string name = Word(s, i);
        std::string figure = Word(s, i);
        int frames = 0;
        double frameTime = 0, aspect = 0;
        // Each Word call moves i on, so the order of these checks is the order of the fields on
        // the line.
        if (!ItemName(src, name) || !Integer(src, Word(s, i), 1, 1000, frames)
            || !Real(src, Word(s, i), 0.01, 1.0, frameTime)
            || !Real(src, Word(s, i), 0.25, 4.0, aspect) || !OnlyBlanksLeft(src, s, i)) {
            return false;
        }
        // The hash wraps at 32 bits; "ab" gives 97 * 31 + 98 = 3105. The cast gives bytes above
        // 127 the same value whether char is signed or not. Renaming a clip therefore changes its
        // look.
        std::uint32_t seed = 0;
        for (char c : name) {
            seed = seed * 31u + std::uint8_t(c);
        }
        std::vector<std::vector<std::uint8_t>> pictures;
        std::vector<std::uint8_t> sound;
        if (!DrawClip(figure, frames, float(frameTime), seed, pictures, sound)) {
            return src.Error("unknown figure", figure);
        }
        std::vector<std::uint8_t> record = MmvClip::Write(
            Side, Side, float(aspect), float(frameTime), pictures, AudioRate, sound);
        DataNode *item = section ? section->AddChild(NodeType::Binary, name.c_str()) : nullptr;
        BinaryBlob *blob = item ? item->Object<BinaryBlob>() : nullptr;
        if (!blob) {
            return src.Error("repeated clip", name);
        }
        blob->Set(record.data(), std::uint32_t(record.size()));
        count++;
        return true;
    });
    // The failed check has already logged its message. Clips added before the bad line stay in
    // data.
    if (!read) {
        return false;
    }
    Log::Printf("gdtbuild: %d movie clips\n", count);
    return true;
}
