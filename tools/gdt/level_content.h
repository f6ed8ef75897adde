// The content builder's levels: levels.txt describes the arcade levels, their
// castles and the deathmatch arenas in words and degrees; this step writes
// them as the binary items the modes read ('SPL1' level and 'CAS1' castle
// records, little-endian, no padding).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameData;

// Pod kind codes of the records, by the names levels.txt uses (the pods'
// display names: "CargoPod", "Castle", "Saucer", ...); -1 for none.
int PodKindCode(const std::string &name);

// Adds every level and castle record of levels.txt in dir as a binary item.
bool AddLevels(GameData &data, const std::string &dir);

// The record bytes of one levels.txt (for tests): item name and bytes, in
// file order. False with the message on a bad line.
bool ReadLevelSource(
    const std::string &path, std::vector<std::pair<std::string, std::vector<std::uint8_t>>> &out);
