// gdtlist: prints a game-data archive's tree, one node a line: the type code,
// the name, and for items the record's offset and size. A record's size is the
// distance to the next record (or the end of the file), since the directory
// does not store sizes.
//
//   gdtlist ARCHIVE[.gdt]
#include "core/file.h"
#include "core/gamedata.h"
#include "core/log.h"

#include <algorithm>
#include <vector>

namespace {

bool HasRecord(const DataNode *n)
{
    int t = n->Type();
    return IsNodeType(t) && !IsSectionType(t) && t != NodeType::SubItem
        && t != NodeType::MaterialRef;
}

void CollectOffsets(const DataNode *n, std::vector<std::uint32_t> &out)
{
    if (HasRecord(n)) {
        out.push_back(n->PayloadOffset());
    }
    for (const DataNode *c = n->FirstChild(); c; c = c->NextSibling()) {
        CollectOffsets(c, out);
    }
}

void Print(
    const DataNode *n, int depth, const std::vector<std::uint32_t> &offsets, std::uint32_t fileSize)
{
    if (HasRecord(n)) {
        std::uint32_t at = n->PayloadOffset();
        auto next = std::upper_bound(offsets.begin(), offsets.end(), at);
        std::uint32_t end = next == offsets.end() ? fileSize : *next;
        std::uint32_t size = end > at ? end - at : 0;
        Log::Printf(
            "%*s%2d %-31s  at %u, %u bytes\n", depth * 2, "", n->Type(), n->Name(), at, size);
    } else {
        Log::Printf("%*s%2d %s\n", depth * 2, "", n->Type(), n->Name());
    }
    for (const DataNode *c = n->FirstChild(); c; c = c->NextSibling()) {
        Print(c, depth + 1, offsets, fileSize);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        Log::Printf("usage: gdtlist ARCHIVE[.gdt]\n");
        return 2;
    }
    GameData data;
    if (!data.Open(argv[1])) {
        Log::Printf("gdtlist: %s: %s\n", data.FileName(), data.LastError());
        return 1;
    }
    std::vector<std::uint32_t> offsets;
    CollectOffsets(data.Root(), offsets);
    std::sort(offsets.begin(), offsets.end());
    Print(data.Root(), 0, offsets, FileSize(data.FileName()));
    return 0;
}
