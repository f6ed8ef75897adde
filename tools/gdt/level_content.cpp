/*
 * Turns a text file of level and castle blocks into binary records and stores each one as a named
 * blob in the game data. AddLevels has ReadLevelSource parse the whole file first, then adds the
 * records. Inside a block, a level line goes to AddListLine, which appends finished bytes to one
 * of ten lists, while a castle line goes to AddCastleLine, which grows a tree of docked pods. The
 * end line closes the block and has it written out, so a block's state lives from its opening line
 * to its end. Pod kinds are plain numbers that index both the name table and the docking table,
 * and that also go into the records.
 */
#include "tools/gdt/level_content.h"

#include "core/gamedata.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/text.h"
#include "tools/gdt/source_lines.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

// The position of a name is the kind's number, used by PodKindCode, by the rows of DockPlaces and
// in the written records. Reordering the names would change the data and break the match with the
// docking table.
const char *const KindNames[] = { "MainPod", "CargoPod", "SolarPanel", "EnginePod", "FuelPod",
    "CannonPod", "BombPod", "MinePod", "MissilePod", "TurretPod", "Castle", "Satellite", "Saucer",
    "ClusterPod", "Prisoner" };
constexpr int KindCount = int(std::size(KindNames));

// The docking points of each pod kind, in the pods' own order: side (0 left,
// 1 right, 2 front, 3 back, 4 top, 5 bottom), whether the pod may dock by it
// (open) and whether another pod may dock at it (usable). Castles take their
// points from their model, so the builder checks only the trees' inner joints.
struct DockPlace {
    // Sides come in facing pairs that differ in the lowest bit, which Opposite depends on.
    int side;
    bool open, usable;
};
// A pod's place in its row is the INDEX that a castle's pod line gives. An unknown kind gets an
// empty list, so callers can loop over the result without checking the kind. Both tables are
// static, so the returned reference stays valid.
const std::vector<DockPlace> &DockPlaces(int kind)
{
    static const std::vector<DockPlace> none;
    static const std::vector<DockPlace> table[KindCount] = {
        { { 3, false, true } },                                              // main
        { { 0, 1, 1 }, { 1, 1, 1 }, { 2, 1, 1 }, { 3, 1, 1 }, { 4, 0, 1 } }, // cargo
        { { 0, 1, 0 }, { 1, 1, 0 }, { 5, 1, 0 } },                           // solar
        { { 2, 1, 0 } },                                                     // engine
        { { 0, 1, 1 }, { 1, 1, 1 }, { 2, 1, 1 }, { 3, 1, 1 }, { 4, 0, 1 } }, // fuel
        { { 5, 1, 0 } },                                                     // cannon
        { { 0, 1, 1 }, { 1, 1, 1 }, { 2, 1, 1 }, { 4, 0, 1 } },              // bomb
        { { 0, 1, 1 }, { 1, 1, 1 }, { 2, 1, 1 }, { 4, 0, 1 } },              // mine
        { { 5, 1, 0 } },                                                     // missile
        { { 0, 1, 0 }, { 1, 1, 0 }, { 2, 1, 0 }, { 3, 1, 0 } },              // turret
        {}, {}, {},      // castle, satellite, saucer
        { { 3, 1, 0 } }, // cluster
        {},              // prisoner
    };
    return kind >= 0 && kind < KindCount ? table[kind] : none;
}

// Flipping the lowest bit swaps 0 with 1, 2 with 3 and 4 with 5: top, 4, gives bottom, 5.
int Opposite(int side)
{
    return side ^ 1;
}

// Looks at open and not at usable: the question is whether this pod can attach by the side, not
// whether another can attach to it.
bool HasOpenSide(int kind, int side)
{
    for (const DockPlace &p : DockPlaces(kind)) {
        if (p.side == side && p.open) {
            return true;
        }
    }
    return false;
}

// Collects a record's bytes with the low byte first, whatever the byte order of the machine
// running the builder.
class Bytes {
public:
    // Keeps the low 16 bits and drops the rest, so callers check ranges beforehand.
    void U16(std::uint32_t v)
    {
        data.push_back(std::uint8_t(v & 0xFF));
        data.push_back(std::uint8_t((v >> 8) & 0xFF));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Stores the float's own bit pattern; memcpy reads it without breaking the aliasing rules.
    void F32(float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Zeros(std::size_t n) { data.insert(data.end(), n, 0); }
    std::vector<std::uint8_t> data;
};

// A level: the ten lists of records, each kept as its bytes and a count.
struct Level {
    std::string name;
    // Each number shares the record's flags word in a four-bit field, hence the range 0 to 15
    // checked when the level line is read.
    int numberA = 0, numberB = 0;
    std::array<Bytes, 10> lists;
    std::array<int, 10> counts {};
};

// Describes one kind of level line. The fields fix both the number of words expected and the
// layout of the bytes written, so a change here changes the record format.
struct ListForm {
    const char *word;
    int list;        // 0..9 in record order
    bool kind;       // starts with a pod kind
    int angles;      // placement angles, in degrees
    int extraAngles; // further angles (heading, spread, radius), in degrees
    bool count;      // ends with an i16 count and 2 unused bytes
};
const ListForm ListForms[] = {
    { "start", 0, false, 2, 1, false },
    { "ring", 1, false, 2, 1, false },
    { "pod", 2, true, 2, 0, false },
    { "group", 3, true, 2, 1, true },
    { "spawn", 4, false, 2, 1, false },
    { "enemy", 5, false, 2, 1, false },
    { "castle", 6, false, 2, 1, false },
    { "satellite", 7, false, 2, 0, false },
    { "asteroids", 8, false, 2, 1, true },
    { "capsule", 9, false, 2, 0, false },
};

// Checks a line against its form and appends one entry to that list. When a later value fails, the
// bytes already appended stay and the count is not raised, so the level must be abandoned after a
// false return.
bool AddListLine(const Source &src, const std::vector<std::string> &w, Level &level)
{
    const ListForm *form = nullptr;
    for (const ListForm &f : ListForms) {
        if (w[0] == f.word) {
            form = &f;
        }
    }
    if (!form) {
        return src.Error("unknown level line", w[0]);
    }
    // For a group line this is 1 + 1 + 3 + 1 = 6: the word itself, a kind, three angles and a
    // count. Its entry takes 4 + 12 + 2 + 2 = 20 bytes.
    std::size_t want = 1 + (form->kind ? 1 : 0) + std::size_t(form->angles + form->extraAngles)
        + (form->count ? 1 : 0);
    if (w.size() != want) {
        return src.Error("wrong number of values for", w[0]);
    }
    Bytes &out = level.lists[std::size_t(form->list)];
    std::size_t at = 1;
    if (form->kind) {
        int kind = PodKindCode(w[at++]);
        // Refuses unknown names (-1), Castle (10) and Saucer (12).
        if (kind < 0 || kind == 10 || kind == 12) {
            return src.Error("not a pod kind a level can place", w[at - 1]);
        }
        out.U32(std::uint32_t(kind));
    }
    for (int k = 0; k < form->angles + form->extraAngles; k++) {
        double degrees = 0;
        if (!Real(src, w[at++], -360.0, 360.0, degrees)) {
            return false;
        }
        out.F32(float(degrees * DegreesToRadians));
    }
    if (form->count) {
        // The upper limit keeps the count positive when it is read as a signed 16-bit number.
        int n = 0;
        if (!Integer(src, w[at], 1, 32767, n)) {
            return false;
        }
        out.U16(std::uint32_t(n));
        out.Zeros(2);
    }
    level.counts[std::size_t(form->list)]++;
    return true;
}

// Lists 0 to 7 are written even when empty, as a zero count, so a reader finds them by order
// alone. The counts must match the entries, since nothing else marks where a list ends.
std::vector<std::uint8_t> LevelRecord(const Level &level)
{
    Bytes out;
    out.U32(0x53504C31); // 'SPL1'
    // Bits 0 and 1 announce the asteroid and capsule lists, bits 4 to 7 hold numberA and bits 8 to
    // 11 numberB. Asteroids without capsules and the numbers 3 and 5 give 0x1 + 0x30 + 0x500 =
    // 0x531.
    std::uint32_t flags = (level.counts[8] > 0 ? 1u : 0u) | (level.counts[9] > 0 ? 2u : 0u)
        | std::uint32_t(level.numberA) << 4 | std::uint32_t(level.numberB) << 8;
    out.U32(flags);
    for (std::size_t k = 0; k < level.lists.size(); k++) {
        // The last two lists are present only with their flag bits.
        if (k >= 8 && !(flags & (1u << (k - 8)))) {
            continue;
        }
        out.U16(std::uint32_t(level.counts[k]));
        out.data.insert(out.data.end(), level.lists[k].data.begin(), level.lists[k].data.end());
    }
    return out.data;
}

// A pod in a castle's tree, owning the pods docked to it. The indent matters only while parsing
// and is not written.
struct Node {
    int kind = 1;
    int index = -1;
    int indent = 0;
    std::vector<std::unique_ptr<Node>> children;
};

// A null root means a site with no pods, which is still written and counted.
struct Site {
    int degrees = 0;
    std::unique_ptr<Node> root;
};

struct CastleSource {
    std::string name;
    std::string model;
    bool shield = false, turns = false, goal = false, hasPrisoners = false;
    float damage = 1.0f, strength = 1.0f;
    int prisoners = 0;
    std::vector<Site> sites;
    // These pointers own nothing. They stay valid while sites and children grow, because moving a
    // unique_ptr leaves its node where it is.
    std::vector<Node *> open; // the pods of the current site's tree, deepest last
};

// Writes the tree depth first: each of six slots has a presence word, followed at once by the
// child's whole subtree if there is one. A pod without children takes 2 + 2 + 12 = 16 bytes. Slots
// follow the order of the source lines; the docking point is told by the child's own index.
void WriteNode(Bytes &out, const Node &n)
{
    out.U16(std::uint32_t(n.kind));
    out.U16(std::uint32_t(std::uint16_t(std::int16_t(n.index))));
    for (std::size_t slot = 0; slot < 6; slot++) {
        bool present = slot < n.children.size();
        out.U16(present ? 1 : 0);
        if (present) {
            WriteNode(out, *n.children[slot]);
        }
    }
}

std::vector<std::uint8_t> CastleRecord(const CastleSource &c)
{
    Bytes out;
    out.U32(0x43415331); // 'CAS1'
    // At most 15 characters are copied into the zeroed array, so the fixed 16-byte field always
    // ends in a zero.
    char model[16] = {};
    std::memcpy(model, c.model.data(), std::min<std::size_t>(c.model.size(), 15));
    out.data.insert(out.data.end(), model, model + 16);
    // The strength is written with or without a shield, but the prisoner count at the end is
    // present only with bit 3, so that flag decides the record's length.
    out.U32((c.shield ? 1u : 0u) | (c.turns ? 2u : 0u) | (c.goal ? 4u : 0u)
        | (c.hasPrisoners ? 8u : 0u));
    out.F32(c.damage);
    out.F32(c.strength);
    out.U16(std::uint32_t(c.sites.size()));
    for (const Site &s : c.sites) {
        // An empty site takes 20 bytes: these 16 zeros, its degrees and a zero presence word.
        out.Zeros(16);
        out.U16(std::uint32_t(s.degrees));
        out.U16(s.root ? 1 : 0);
        if (s.root) {
            WriteNode(out, *s.root);
        }
    }
    if (c.hasPrisoners) {
        out.U16(std::uint32_t(c.prisoners));
    }
    return out.data;
}

// A castle's line: model, flags, a site or a pod of the current site's tree.
bool AddCastleLine(const Source &src, const std::string &line, CastleSource &c)
{
    std::vector<std::string> w = Words(line);
    // A known key with the wrong number of words matches no branch and ends at the unknown line
    // error.
    const std::string &key = w[0];
    double value = 0;
    int n = 0;
    if (key == "model" && w.size() == 2) {
        if (w[1].size() > 15
            || (!SameText(w[1].substr(0, 9).c_str(), "CastlePod")
                && !SameText(w[1].c_str(), "CastleBody18"))) {
            return src.Error("a castle model is a CastlePod model of at most 15 characters", w[1]);
        }
        c.model = w[1];
    } else if (key == "shield" && w.size() == 2) {
        if (!Real(src, w[1], 0.0, 1e6, value)) {
            return false;
        }
        // The line itself switches the shield on, even with the value 0; the value only sets the
        // strength.
        c.shield = true;
        c.strength = float(value);
    } else if (key == "turns" && w.size() == 1) {
        c.turns = true;
    } else if (key == "goal" && w.size() == 1) {
        c.goal = true;
    } else if (key == "prisoners" && w.size() == 2) {
        if (!Integer(src, w[1], 0, 4, n)) {
            return false;
        }
        c.hasPrisoners = true;
        c.prisoners = n;
    } else if (key == "damage" && w.size() == 2) {
        if (!Real(src, w[1], 0.0, 100.0, value)) {
            return false;
        }
        c.damage = float(value);
    } else if (key == "site" && (w.size() == 2 || w.size() == 3)) {
        if (!Integer(src, w[1], 0, 359, n)) {
            return false;
        }
        // The word empty is checked but not stored: a site stays empty as long as no pod line
        // follows it.
        if (w.size() == 3 && w[2] != "empty") {
            return src.Error("a site line is: site DEGREES [empty]");
        }
        c.sites.push_back({ n, nullptr });
        // The next pod must start a new tree and not dock to a pod of the previous site.
        c.open.clear();
    } else if (key == "pod" && w.size() == 3) {
        // pod KIND INDEX: docks at the INDEX-th docking point of the pod it is
        // indented under, or of the castle for the tree's root.
        if (c.sites.empty()) {
            return src.Error("a pod comes after its site");
        }
        auto node = std::make_unique<Node>();
        node->kind = PodKindCode(w[1]);
        node->indent = Indent(line);
        // Besides the kinds a level refuses, this rules out MainPod (0).
        if (node->kind < 0 || node->kind == 0 || node->kind == 10 || node->kind == 12) {
            return src.Error("not a pod kind a castle can carry", w[1]);
        }
        // The wide range serves the root, whose docking points belong to the castle's model. For
        // other pods the parent's table narrows it further down.
        if (!Integer(src, w[2], 0, 39, node->index)) {
            return false;
        }
        // Drops pods that are not indented less than this one, leaving its parent last. After pods
        // at indents 2, 4 and 6, a new one at 4 drops the 6 and the 4 and docks to the pod at 2.
        while (!c.open.empty() && c.open.back()->indent >= node->indent) {
            c.open.pop_back();
        }
        // Taken before the node is moved into the tree, since node is null afterwards.
        Node *raw = node.get();
        Site &site = c.sites.back();
        if (c.open.empty()) {
            if (site.root) {
                return src.Error("a site holds one tree; indent the pods docked to it");
            }
            // Satellites and prisoners have no docking points, so they stop here. Which side faces
            // the castle is not checked.
            if (DockPlaces(node->kind).empty()) {
                return src.Error("this pod cannot dock", w[1]);
            }
            site.root = std::move(node);
        } else {
            Node &parent = *c.open.back();
            const std::vector<DockPlace> &places = DockPlaces(parent.kind);
            if (raw->index >= int(places.size()) || !places[std::size_t(raw->index)].usable) {
                return src.Error("the parent has no usable docking point of that index", w[2]);
            }
            // A CannonPod opens only at the bottom, 5. Under a CargoPod it fits index 4, whose
            // side is top, but not index 0, a left side that needs an open right side.
            if (!HasOpenSide(raw->kind, Opposite(places[std::size_t(raw->index)].side))) {
                return src.Error("the pod has no open point facing that docking point", w[1]);
            }
            // WriteNode has six slots and would leave out a seventh child.
            if (parent.children.size() >= 6) {
                return src.Error("a pod carries at most six others");
            }
            parent.children.push_back(std::move(node));
        }
        // Pods without children go on the list too, as the next line may be indented under them.
        c.open.push_back(raw);
    } else {
        return src.Error("unknown castle line", line);
    }
    return true;
}

} // namespace

int PodKindCode(const std::string &name)
{
    for (int k = 0; k < KindCount; k++) {
        if (SameText(name.c_str(), KindNames[k])) {
            return k;
        }
    }
    return -1;
}

// The side is that of the point being docked at, not the pod's own: for a pod to sit on a top
// point, 4, its bottom, 5, must be open. An unknown kind gives false.
bool CanDockOnSide(int kind, int side)
{
    return HasOpenSide(kind, Opposite(side));
}

// Appends to out and, when castles is not null, adds a plan for each castle. Records finished
// before an error remain in out, so a caller should use the results only after a true return.
bool ReadLevelSource(const std::string &path,
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> &out,
    std::vector<CastlePlan> *castles)
{
    Source src { path };
    std::unique_ptr<Level> level;
    std::unique_ptr<CastleSource> castle;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::vector<std::string> w = Words(s);
        // At most one of level and castle is set at a time. An end outside a block falls through
        // to the check for an opening line and is refused there.
        if (w[0] == "end" && w.size() == 1 && (level || castle)) {
            if (level) {
                out.emplace_back(level->name, LevelRecord(*level));
            } else {
                if (castle->model.empty()) {
                    return src.Error("a castle needs its model", castle->name);
                }
                out.emplace_back(castle->name, CastleRecord(*castle));
                if (castles) {
                    CastlePlan plan { castle->name, castle->model, int(castle->sites.size()), {} };
                    for (std::size_t k = 0; k < castle->sites.size(); k++) {
                        // Empty sites add no root, but the plan's site count includes them: three
                        // sites with one empty give a count of 3 and two roots.
                        if (const Node *root = castle->sites[k].root.get()) {
                            plan.roots.emplace_back(root->index, root->kind);
                        }
                    }
                    castles->push_back(std::move(plan));
                }
            }
            level.reset();
            castle.reset();
            return true;
        }
        if (!level && !castle) {
            bool isLevel = w[0] == "level" && (w.size() == 2 || w.size() == 4);
            if ((!isLevel && (w[0] != "castles" || w.size() != 2)) || !ItemName(src, w[1])) {
                return src.Error("expected: level NAME [A B] | castles NAME", w[0]);
            }
            // Levels and castles share one set of names, and names already in out on entry count
            // as well.
            for (const auto &[name, bytes] : out) {
                if (SameText(name.c_str(), w[1].c_str())) {
                    return src.Error("repeated record name", w[1]);
                }
            }
            if (!isLevel) {
                castle = std::make_unique<CastleSource>();
                castle->name = w[1];
                return true;
            }
            level = std::make_unique<Level>();
            level->name = w[1];
            return w.size() == 2
                || (Integer(src, w[2], 0, 15, level->numberA)
                    && Integer(src, w[3], 0, 15, level->numberB));
        }
        return level ? AddListLine(src, w, *level) : AddCastleLine(src, s, *castle);
    });
    // Tested only after a successful read, so that an earlier error is not followed by a second
    // message.
    if (read && (level || castle)) {
        return src.Error("the last record has no end");
    }
    return read;
}

bool AddLevels(GameData &data, const std::string &dir)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> records;
    std::string path = dir + "/levels.txt";
    if (!ReadLevelSource(path, records)) {
        return false;
    }
    // A missing section is reported at the first record, through the null item; a file with no
    // records still succeeds.
    DataNode *section = data.FindSection(NodeType::BinarySection);
    for (const auto &[name, bytes] : records) {
        DataNode *item = section ? section->AddChild(NodeType::Binary, name.c_str()) : nullptr;
        BinaryBlob *blob = item ? item->Object<BinaryBlob>() : nullptr;
        // Items added before a failure stay in data, whereas a parsing error returns before data
        // is touched.
        if (!blob) {
            Log::Printf("%s: the item %s cannot be made\n", path.c_str(), name.c_str());
            return false;
        }
        blob->Set(bytes.data(), std::uint32_t(bytes.size()));
    }
    Log::Printf("gdtbuild: %d level and castle records\n", int(records.size()));
    return true;
}
