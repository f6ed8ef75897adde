// The content builder's movie clips: movies.txt names each clip with the
// figure it shows; this step draws the pictures and the sound and writes
// them as "MMV1" records in binary items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameData;

// One clip: frames of 128 x 128 shade levels (0..15) and its 8-bit sound,
// drawn from a figure name ("face", "pod" or "burst"); false for another
// name. The seed varies the figure between clips.
bool DrawClip(const std::string &figure, int frames, float frameTime, std::uint32_t seed,
    std::vector<std::vector<std::uint8_t>> &pictures, std::vector<std::uint8_t> &sound);

// Adds every clip of movies.txt in dir as a binary item.
bool AddMovies(GameData &data, const std::string &dir);
