// The pictures of the stand-in intro movie, drawn from the frame number, so
// that the build that encodes them and the tests that play the file agree
// on what each picture shows: a sky that shifts from dusk blue to violet
// over a gradient, and a bright square and a bar that cross it; and on its
// sound, a tone that rises through the movie, left and right a fifth apart.
#pragma once

#include <cmath>
#include <cstdint>

namespace intro {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Rate = 10;       // pictures per second
constexpr int FrameCount = 30; // three seconds
constexpr const char *FileName = "TetherixIntro.avi";
constexpr int SoundRate = 22050;
constexpr int SoundFrames = SoundRate * FrameCount / Rate;

inline std::uint32_t Argb(int r, int g, int b)
{
    auto c = [](int v) { return std::uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// One picture of Width x Height 0xAARRGGBB words, rows top-down.
inline void DrawFrame(int frame, std::uint32_t *argb)
{
    const int squareX = 16 + frame * 8, squareY = 96;
    const int barY = 200 - frame * 5;
    for (int y = 0; y < Height; y++) {
        for (int x = 0; x < Width; x++) {
            std::uint32_t c = Argb(30 + frame * 6, 40 + y / 3, 170 - frame * 3);
            if (x >= squareX && x < squareX + 48 && y >= squareY && y < squareY + 48) {
                c = Argb(250, 240, 200);
            } else if (y >= barY && y < barY + 12) {
                c = Argb(40, 220, 90);
            }
            argb[y * Width + x] = c;
        }
    }
}

// The sound frame i of the track, on the left (0) or right (1) channel.
inline std::int16_t SoundAt(int i, int channel)
{
    const double t = double(i) / SoundRate;
    const double f = (220.0 + 40.0 * t) * (channel ? 1.5 : 1.0);
    const double fade = std::fmin(1.0, std::fmin(t / 0.05, (3.0 - t) / 0.05));
    return std::int16_t(std::lround(8000.0 * fade * std::sin(2.0 * 3.14159265358979 * f * t)));
}

} // namespace intro
