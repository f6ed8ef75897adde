/*
 * Checks a finished archive against two text sources and goes on after a miss, so that one run can
 * report several. CheckContents walks the contents list, finds each item by kind and name, loads
 * it where a reader is registered and looks inside string tables, music and models for what the
 * line asks. CheckCastleLayouts turns the level source into castle plans, takes each castle's
 * model from the archive and compares its docking sites with the plan. Each opens the archive for
 * itself, and a source that cannot be read ends either check at once.
 */
#include "tools/gdt/listed_contents.h"

#include "core/file.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/text.h"
#include "display/mesh.h"
#include "sound/wave_stream.h"
#include "tools/gdt/level_content.h"
#include "tools/gdt/source_lines.h"

namespace {

// A word that can open a list line, with the node type it stands for. "key" shares its type with
// "strings" because a key is looked up inside a table and is no item of its own.
struct Kind {
    const char *word;
    int type;
};
const Kind Kinds[] = {
    { "strings", NodeType::StringTable },
    { "key", NodeType::StringTable },
    { "color", NodeType::Color },
    { "sound", NodeType::Sound },
    { "music", NodeType::Music },
    { "bitmap", NodeType::Bitmap },
    { "material", NodeType::Material },
    { "model", NodeType::Model },
    { "font", NodeType::Font },
    { "binary", NodeType::Binary },
    { "particle", NodeType::Particle },
    { "composite", NodeType::Composite },
    { "fragment", NodeType::Fragment },
    { "glow", NodeType::Glow },
};

// A castle's docking sites in model order, by side: the top-level groups whose
// names begin "dock_", at most 40 as the castle keeps.
std::vector<int> SiteSides(const Mesh &mesh)
{
    // The position in this array is the side number CanDockOnSide takes, 0 for left up to 5 for
    // bottom, so the order must stay as it is.
    static const char *const sides[]
        = { "dock_left", "dock_right", "dock_front", "dock_back", "dock_top", "dock_bottom" };
    std::vector<int> out;
    for (const Group *g = mesh.root->firstChild; g && out.size() < 40; g = g->nextSibling) {
        std::string name = g->name;
        if (!SameText(name.substr(0, 5).c_str(), "dock_")) {
            continue;
        }
        int side = 0; // any other "dock_" name counts as left
        for (int k = 0; k < 6; k++) {
            side = SameText(g->name, sides[k]) ? k : side;
        }
        // The entry's position becomes the site number: top-level groups dock_top, hull, dock_left
        // give { 4, 0 }, so site 1 is on the left.
        out.push_back(side);
    }
    return out;
}

bool HasKey(const StringTable &table, const std::string &key)
{
    for (int e = 0; e < table.KeyCount(); e++) {
        if (SameText(table.Key(e), key.c_str())) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CheckContents(const std::string &listPath, const std::string &archivePath)
{
    GameData data;
    if (!data.Open(archivePath.c_str())) {
        Log::Printf("%s: %s\n", archivePath.c_str(), data.LastError());
        return false;
    }
    Source src { listPath };
    // The folder is needed to find music files: out/game.gdt gives "out", and a bare file name
    // gives the current folder.
    std::size_t slash = archivePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : archivePath.substr(0, slash);
    int checked = 0, missing = 0;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::vector<std::string> w = Words(s);
        const Kind *kind = nullptr;
        for (const Kind &k : Kinds) {
            if (w[0] == k.word) {
                kind = &k;
            }
        }
        // A malformed line returns false and ends the walk, unlike a missing item, which returns
        // true after being counted.
        if (!kind || w.size() < 3) {
            return src.Error("expected: KIND NAME READ-BY [GROUPS...]", s);
        }
        if (kind->type != NodeType::Model && w.size() > 3) {
            return src.Error("only models list groups", w[1]);
        }
        checked++;
        // Every item lives in the section of the type before its own.
        bool key = w[0] == "key";
        // A key line first finds the item "Strings"; the key itself, w[1], is searched in that
        // table once it has loaded.
        const std::string &name = key ? std::string("Strings") : w[1];
        DataNode *section = data.FindSection(kind->type - 1);
        DataNode *node = section ? section->FindChild(name.c_str()) : nullptr;
        // A miss is counted and the walk goes on, so that one build names them all.
        if (!node || node->Type() != kind->type) {
            missing++;
            src.Error("missing " + w[0], name);
            return true;
        }
        // Records whose reader is registered must load.
        if (GameData::PayloadFactoryFor(kind->type) && !data.LoadNode(node)) {
            missing++;
            src.Error("does not load: " + w[0], name);
            return true;
        }
        if (key) {
            StringTable *table = node->Object<StringTable>();
            if (!table || !HasKey(*table, w[1])) {
                missing++;
                src.Error("missing string key", w[1]);
            }
        }
        // A piece of music names its file, which the game opens beside the archive.
        if (kind->type == NodeType::Music) {
            WaveStream *stream = node->Object<WaveStream>();
            std::string file = folder + "/" + (stream ? stream->fileName : "");
            if (!stream || !FileExists(file.c_str())) {
                missing++;
                src.Error("missing the music file", file);
            }
        }
        if (kind->type == NodeType::Model) {
            Mesh *mesh = node->Object<Mesh>();
            // Groups start at the fourth word, after KIND, NAME and READ-BY. Each absent one is
            // counted by itself, so one model line can add several misses.
            for (std::size_t g = 3; g < w.size(); g++) {
                if (!mesh || !mesh->FindGroup(w[g].c_str())) {
                    missing++;
                    src.Error("missing group " + w[g] + " of model", w[1]);
                }
            }
        }
        return true;
    });
    if (!read) {
        return false;
    }
    if (missing > 0) {
        Log::Printf("%s: %d of %d listed items or groups are missing\n", archivePath.c_str(),
            missing, checked);
        return false;
    }
    Log::Printf("gdtbuild: %d listed items found\n", checked);
    return true;
}

bool CheckCastleLayouts(const std::string &levelsPath, const std::string &archivePath)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> records;
    std::vector<CastlePlan> plans;
    GameData data;
    if (!ReadLevelSource(levelsPath, records, &plans) || !data.Open(archivePath.c_str())) {
        Log::Printf("%s: the castles cannot be checked\n", levelsPath.c_str());
        return false;
    }
    int faults = 0;
    for (const CastlePlan &plan : plans) {
        Mesh *mesh = data.Get<Mesh>(NodeType::Model, plan.model.c_str());
        if (!mesh) {
            Log::Printf("%s: %s: no castle model %s\n", levelsPath.c_str(), plan.name.c_str(),
                plan.model.c_str());
            faults++;
            continue;
        }
        std::vector<int> sides = SiteSides(*mesh);
        // A model with more sites than the record names passes. SiteSides stops at 40, so a record
        // naming more than that fails whatever the model holds.
        if (plan.sites > int(sides.size())) {
            Log::Printf("%s: %s names %d docking sites, %s has %d\n", levelsPath.c_str(),
                plan.name.c_str(), plan.sites, plan.model.c_str(), int(sides.size()));
            faults++;
        }
        for (const auto &[site, kind] : plan.roots) {
            // The size test comes first because sides is indexed by the site number. With sides {
            // 0, 1, 4 }, the pod at site 2 must be able to dock at a top site.
            if (site >= int(sides.size()) || !CanDockOnSide(kind, sides[std::size_t(site)])) {
                Log::Printf("%s: %s: the pod at site %d cannot dock there\n", levelsPath.c_str(),
                    plan.name.c_str(), site);
                faults++;
            }
        }
    }
    return faults == 0;
}
