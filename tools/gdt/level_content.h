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

// Whether a pod of the kind can dock at a docking point of the side (0 left,
// 1 right, 2 front, 3 back, 4 top, 5 bottom): it has an open point facing it.
bool CanDockOnSide(int kind, int side);

// What a castle record asks of its model: how many docking sites it names
// and, for each tree, the site's number and the kind of the pod docked there.
struct CastlePlan {
    std::string name, model;
    int sites = 0;
    std::vector<std::pair<int, int>> roots; // site, pod kind
};

// Adds every level and castle record of levels.txt in dir as a binary item.
bool AddLevels(GameData &data, const std::string &dir);

// The record bytes of one levels.txt (for tests): item name and bytes, in
// file order. False with the message on a bad line.
// With castles, also the plan of each castle record.
bool ReadLevelSource(const std::string &path,
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> &out,
    std::vector<CastlePlan> *castles = nullptr);
