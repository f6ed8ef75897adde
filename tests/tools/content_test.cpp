// The content builder's levels and its contents check: the level and castle
// records of the built archive read back by a reader written from their
// layout, hand-made sources against hand-written bytes, bad sources refused,
// and the builder failing (and leaving no archive) when an item that the
// contents list names is missing.
#include "core/gamedata.h"
#include "core/strings.h"
#include "core/text.h"
#include "tests/display/records_fixture.h"
#include "tools/gdt/level_content.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace {

// Reads little-endian fields, never past the end; ok turns false instead.
class Reader {
public:
    // The reader keeps only the pointer and size, so the blob's bytes must stay alive as long as
    // it does. ReadLevel and ReadCastle each make one on the stack for a single pass.
    Reader(const std::uint8_t *data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    std::uint32_t U32() { return Take(4); }
    std::uint16_t U16() { return std::uint16_t(Take(2)); }
    std::int16_t I16() { return std::int16_t(Take(2)); }
    float F32()
    {
        std::uint32_t u = Take(4);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // All 16 bytes are consumed whatever the text's length, so the next field starts in the right
    // place. Text ends at the first zero: with "AB", a zero, then "C", the size stays 2 while i is
    // 3, so the C is dropped.
    std::string Text16()
    {
        std::string s;
        for (int i = 0; i < 16; i++) {
            char c = char(Take(1));
            if (c && s.size() == std::size_t(i)) {
                s += c;
            }
        }
        return s;
    }
    void Skip(std::size_t n)
    {
        // Once ok is false it stays false, and the position is put at the end. AtEnd therefore
        // tests ok as well, or an overrun would look like a complete read.
        ok = ok && at_ + n <= size_;
        at_ = ok ? at_ + n : size_;
    }
    bool AtEnd() const { return ok && at_ == size_; }
    bool ok = true;

private:
    // Bytes are joined from the highest down, so 31 4C 50 53 gives 0x53504C31. After a failed read
    // each later one gives 0 without moving, so callers can check ok once after several reads. n
    // may be at most 4, the size of the result.
    std::uint32_t Take(int n)
    {
        if (!ok || at_ + std::size_t(n) > size_) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--) {
            v = v << 8 | data_[at_ + std::size_t(i)];
        }
        at_ += std::size_t(n);
        return v;
    }
    const std::uint8_t *data_;
    std::size_t size_, at_ = 0;
};

constexpr float TwoPi = 6.2831855f;

struct LevelSummary {
    // Indexed by the lists' order in the record. A list left out by its flag bit keeps the count
    // 0.
    std::array<int, 10> counts {};
    int castles = 0;
};

// A level record by its layout: the tag, the flags, then ten counted lists,
// the last two only with their flag bits.
bool ReadLevel(const BinaryBlob &blob, LevelSummary &out)
{
    // Bytes per entry of each list. Lists 2 and 3 begin with a four-byte kind, and lists 3 and 8
    // end with a two-byte count and two unused bytes. The rest is floats: list 3 has 20 - 4 = 16
    // bytes, four words, less one for the count, so three floats.
    static const int sizes[10] = { 12, 12, 12, 20, 12, 12, 12, 8, 16, 8 };
    Reader r(blob.Data(), blob.Size());
    if (r.U32() != 0x53504C31) {
        return false;
    }
    std::uint32_t flags = r.U32();
    for (int list = 0; list < 10; list++) {
        // Bit 0 of the flags announces list 8 and bit 1 list 9. An absent list has not even a
        // count in the record, so reading one would take bytes that belong to what follows.
        if (list >= 8 && !(flags & (1u << (list - 8)))) {
            continue;
        }
        int n = r.U16();
        out.counts[std::size_t(list)] = n;
        // Testing ok here stops a corrupt count, up to 65535, from running on through zeros once
        // the record has ended.
        for (int k = 0; k < n && r.ok; k++) {
            int floats = (sizes[list] - ((list == 2 || list == 3) ? 4 : 0)) / 4;
            if (list == 2 || list == 3) {
                std::uint32_t kind = r.U32();
                // Kind 0 is accepted in a level's lists, while ReadNode refuses it inside a
                // castle. A wrong kind fails the test but reading goes on, since the entry's size
                // does not depend on it.
                EXPECT_TRUE(kind <= 14 && kind != 10 && kind != 12) << "kind " << kind;
            }
            if (list == 3 || list == 8) {
                floats -= 1; // the count and its two unused bytes
            }
            for (int f = 0; f < floats; f++) {
                float a = r.F32();
                // One bound serves every float, whether it is an angle, a spread or a radius. A
                // read past the end gives 0 and passes here; AtEnd is what reports it.
                EXPECT_TRUE(std::isfinite(a) && std::fabs(a) <= TwoPi) << "list " << list;
            }
            if (list == 3 || list == 8) {
                EXPECT_GT(r.I16(), 0) << "list " << list;
                r.Skip(2);
            }
        }
    }
    out.castles = out.counts[6];
    // Fails both for a record cut short and for one with bytes left over, so a wrong entry size in
    // the table shows up here too.
    return r.AtEnd();
}

struct CastleSummary {
    std::string model;
    std::uint32_t flags = 0;
    // trees counts the sites that hold a pod, pods counts the nodes of all the trees together. A
    // cargo pod with a cannon on it at one site gives trees 1 and pods 2.
    int parts = 0, trees = 0, pods = 0, prisoners = 0;
};

// Reads one pod and, through recursion, the pods docked to it. Each of the six slots is a two-byte
// mark; a nonzero one is followed at once by the child's whole node, before the parent's next
// slot. A leaf thus takes 4 + 6 * 2 = 16 bytes.
bool ReadNode(Reader &r, CastleSummary &out, int depth)
{
    // The root is depth 0. The limit keeps a corrupt record full of nonzero slots from recursing
    // until the stack runs out.
    if (depth > 40) {
        return false;
    }
    std::uint16_t kind = r.U16();
    r.I16(); // the parent's docking point
    out.pods++;
    EXPECT_TRUE(kind <= 14 && kind != 0 && kind != 10 && kind != 12) << "kind " << kind;
    for (int slot = 0; slot < 6 && r.ok; slot++) {
        if (r.I16() != 0 && !ReadNode(r, out, depth + 1)) {
            return false;
        }
    }
    return r.ok;
}

bool ReadCastle(const BinaryBlob &blob, CastleSummary &out)
{
    Reader r(blob.Data(), blob.Size());
    if (r.U32() != 0x43415331) {
        return false;
    }
    out.model = r.Text16();
    out.flags = r.U32();
    // These two expectations also move the reader past the damage and strength fields, so removing
    // one would shift everything after it.
    EXPECT_TRUE(std::isfinite(r.F32()));
    EXPECT_TRUE(std::isfinite(r.F32()));
    out.parts = r.I16();
    // A negative count runs no loop; the unread bytes then make AtEnd fail.
    for (int p = 0; p < out.parts && r.ok; p++) {
        r.Skip(16);
        EXPECT_LT(r.U16(), 360);
        if (r.I16() != 0) {
            out.trees++;
            if (!ReadNode(r, out, 0)) {
                return false;
            }
        }
    }
    // The prisoner count is stored only when this bit is set. Without it the record must end
    // straight after the last part.
    if (out.flags & 8) {
        out.prisoners = r.I16();
    }
    return r.AtEnd();
}

std::string ArcadeName(int n)
{
    // At least two digits: 1 gives "Arcade01" and 12 gives "Arcade12".
    char name[32];
    std::snprintf(name, sizeof name, "Arcade%02d", n);
    return name;
}

TEST(LevelRecords, TheArchiveRecordsReadBackByTheirLayoutAndMakeMatches)
{
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE));
    std::array<int, 10> used {};
    // An ASSERT inside the lambda returns from the lambda alone, so the calling loop carries on
    // with whatever the summary holds. Each record read successfully adds its counts to used for
    // the check at the end of the test.
    auto level = [&](const std::string &name, LevelSummary &summary) {
        SCOPED_TRACE(name);
        BinaryBlob *blob = data.GetBinary(name.c_str());
        ASSERT_NE(blob, nullptr);
        ASSERT_TRUE(ReadLevel(*blob, summary)) << "the record does not end where its lists do";
        for (std::size_t k = 0; k < used.size(); k++) {
            used[k] += summary.counts[k];
        }
    };
    // The campaign: consecutive levels from 1; each level with castles has
    // its castle record, naming a castle model of the archive and carrying pods.
    int levels = 0;
    while (data.GetBinary(ArcadeName(levels + 1).c_str())) {
        levels++;
        LevelSummary summary;
        level(ArcadeName(levels), summary);
        std::string castle = ArcadeName(levels) + "Castle";
        SCOPED_TRACE(castle);
        BinaryBlob *blob = data.GetBinary(castle.c_str());
        // Checked both ways: a castle record for a level without castles is as wrong as a missing
        // one.
        EXPECT_EQ(blob != nullptr, summary.castles > 0);
        if (blob) {
            CastleSummary c;
            ASSERT_TRUE(ReadCastle(*blob, c)) << "the record does not end where its parts do";
            EXPECT_TRUE(SameText(c.model.substr(0, 9).c_str(), "CastlePod")) << c.model;
            EXPECT_NE(data.Find(NodeType::Model, c.model.c_str()), nullptr) << c.model;
            EXPECT_GT(c.trees, 0);
            EXPECT_LE(c.prisoners, 4);
        }
        // A level is won by destroying castles or, without castles, its robots.
        EXPECT_GT(summary.castles + summary.counts[5], 0);
    }
    // Without this, an archive lacking Arcade01 would skip the loop above and pass.
    EXPECT_GE(levels, 2);
    // Every arena has places for the players and regions where pods return.
    for (int n = 1; n <= 5; n++) {
        LevelSummary summary;
        level("Death" + std::to_string(n), summary);
        // List 0 holds single starts, so two are needed; one ring from list 1 is enough by itself.
        EXPECT_TRUE(summary.counts[0] >= 2 || summary.counts[1] >= 1) << "Death" << n;
        EXPECT_GT(summary.counts[4], 0) << "Death" << n;
        EXPECT_GT(summary.counts[2] + summary.counts[3], 0) << "Death" << n;
    }
    // Summed over campaign and arenas, so that no list's layout goes unread, the two optional ones
    // included.
    for (std::size_t k = 0; k < used.size(); k++) {
        EXPECT_GT(used[k], 0) << "no level uses list " << k;
    }
}

using LevelSource = RecordFiles;

TEST_F(LevelSource, RecordsHaveTheBytesOfTheirLayout)
{
    // The temporary stream closes at the end of the statement, which puts the text on disk before
    // ReadLevelSource opens the file.
    std::ofstream(PathOf("levels.txt")) << "# a small level and castle\n"
                                           "level Tiny 1 2\n"
                                           "  group CargoPod 0 90 180 3\n"
                                           "  asteroids 0 0 0 1\n"
                                           "end\n"
                                           "castles TinyCastle\n"
                                           "  model CastlePodKeep\n"
                                           "  prisoners 2\n"
                                           "  site 90\n"
                                           "    pod CargoPod 4\n"
                                           "      pod CannonPod 4\n"
                                           "  site 0 empty\n"
                                           "end\n";
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> records;
    ASSERT_TRUE(ReadLevelSource(PathOf("levels.txt"), records));
    // Records come in source order, the level and then the castle. Both are indexed below, so a
    // wrong number must stop the test here.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, "Tiny");
    // Degrees in the source become radians in the record. The 62 bytes are 8 for tag and flags, 6
    // for three empty lists, 2 + 20 for the group, 8 for four empty lists and 2 + 16 for the
    // asteroids.
    const std::vector<std::uint8_t> level = {
        0x31, 0x4C, 0x50, 0x53, 0x11, 0x02, 0x00, 0x00, // 'SPL1', asteroids, A 1, B 2
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // no starts, ring, pods
        0x01, 0x00, 0x01, 0x00, 0x00, 0x00,             // one group: cargo
        0x00, 0x00, 0x00, 0x00, 0xDB, 0x0F, 0xC9, 0x3F, //   0, pi/2
        0xDB, 0x0F, 0x49, 0x40, 0x03, 0x00, 0x00, 0x00, //   spread pi, 3 pods
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // no spawns, enemies, castles, satellites
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // one asteroid group: 0, 0,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, //   radius 0, one
        0x00, 0x00,                                     //   unused; no capsule list
    };
    EXPECT_EQ(records[0].second, level);
    std::vector<std::uint8_t> castle = { 0x31, 0x53, 0x41, 0x43 };
    // The array's size pads the 13 letters with three zeros to fill the fixed 16-byte field.
    const char model[16] = "CastlePodKeep";
    castle.insert(castle.end(), model, model + 16);
    const std::uint8_t rest[] = {
        0x08, 0x00, 0x00, 0x00,                         // prisoners follow
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, // damage 1, strength 1
        0x02, 0x00,                                     // two sites
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // unused
        0x5A, 0x00, 0x01, 0x00,                         // 90 degrees, a tree
        0x01, 0x00, 0x04, 0x00,                         // cargo at the castle's point 4
        0x01, 0x00,                                     //   first slot: a cannon
        0x05, 0x00, 0x04, 0x00,                         //     at the cargo's top (point 4)
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             //     a leaf
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   //   the other five slots empty
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // second site: unused
        0x00, 0x00, 0x00, 0x00,                         // 0 degrees, no tree
        0x02, 0x00,                                     // two prisoners
    };
    castle.insert(castle.end(), std::begin(rest), std::end(rest));
    // The loop below indexes both arrays, so the sizes must agree first. Comparing byte by byte
    // names the offset that differs.
    ASSERT_EQ(records[1].second.size(), castle.size());
    for (std::size_t i = 0; i < castle.size(); i++) {
        EXPECT_EQ(records[1].second[i], castle[i]) << "byte " << i;
    }
}

TEST_F(LevelSource, BadSourcesAreRefused)
{
    struct Case {
        const char *what;
        const char *text;
    };
    const Case cases[] = {
        { "no end", "level L\n  pod CargoPod 0 0\n" },
        { "unknown list", "level L\n  pods CargoPod 0 0\nend\n" },
        { "a castle placed as a pod", "level L\n  pod Castle 0 0\nend\n" },
        { "a count of zero", "level L\n  group CargoPod 0 0 1 0\nend\n" },
        { "too few values", "level L\n  start 0 0\nend\n" },
        { "a repeated name", "level L\nend\nlevel L\nend\n" },
        { "a castle without a model", "castles C\n  site 0\nend\n" },
        { "not a castle model", "castles C\n  model CargoPod\nend\n" },
        { "a pod before its site", "castles C\n  model CastlePodKeep\n  pod CargoPod 0\nend\n" },
        { "docked at a point nobody may use",
            "castles C\n  model CastlePodKeep\n  site 0\n    pod CannonPod 0\n"
            "      pod CargoPod 0\nend\n" },
        { "no open point facing the parent's",
            "castles C\n  model CastlePodKeep\n  site 0\n    pod CargoPod 0\n"
            "      pod EnginePod 4\nend\n" },
        { "two roots on one site",
            "castles C\n  model CastlePodKeep\n  site 0\n    pod CargoPod 0\n"
            "    pod CargoPod 1\nend\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(PathOf("levels.txt")) << c.text;
        // Fresh for each case, so a name from an earlier source cannot be what gets a later one
        // refused.
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> records;
        EXPECT_FALSE(ReadLevelSource(PathOf("levels.txt"), records));
    }
}

// The builder run on a small content folder whose contents list names one
// thing: it succeeds only when the archive holds it.
using ContentBuild = RecordFiles;

TEST_F(ContentBuild, FailsAndLeavesNoArchiveWhenAListedItemIsMissing)
{
    std::filesystem::path content = folder.Path() / "content";
    std::filesystem::create_directories(content);
    // Opening the stream truncates the file, so a later call with the same name replaces the
    // content. The cases below rely on this to change one file and keep the others.
    auto write = [&](const char *file, const char *text) { std::ofstream(content / file) << text; };
    write("strings.txt", "languages English\nUIReady \"Ready\"\n");
    write("colors.txt", "Fog 0.5 0.5 0.5 1\n");
    write("sounds.txt", "Beep 8 11025 0.1 blip 440 0 1\n");
    write("music.txt", "Tune Tune.wav 120 0 4 7 12\n");
    write("levels.txt", "level Arcade01\n  start 0 0 0\nend\n");
    write("effects.txt", "");
    write("graphics.txt",
        "material Paint\nmaterial Marker\nmodel Ball sphere 1 6 3 Paint\nmodels parts.txt\n");
    // Two docking points, dock_top and dock_left, give this model the two sites that the castle
    // cases further down count against.
    write("parts.txt",
        "model CastlePodT\n  body box 0 0 0 4 2 4 Paint\n  dock_top point 0 1 0\n"
        "  dock_left point -2 0 0\nend\n");
    write("movies.txt", "Arcade01Movie_en face 2 0.1 1.0\n");
    write("credits.txt", "lf \"CredTest\"\ncrlf \"\\t#Line\"\ntail \"never shown\"\n");
    struct Case {
        const char *line;
        bool builds;
        const char *message;
    };
    const Case cases[] = {
        { "model Ball registry", true, "1 listed items found" },
        { "model Ghost registry", false, "missing model: Ghost" },
        { "model Ball registry body", false, "missing group body of model: Ball" },
        { "key UIReady match", true, "1 listed items found" },
        { "key NoSuchKey match", false, "missing string key: NoSuchKey" },
        { "color Fog registry", true, "1 listed items found" },
        { "color HaloAlt registry", false, "missing color: HaloAlt" },
        { "sound Beep pods", true, "1 listed items found" },
        { "music Tune registry", true, "1 listed items found" },
        { "music Cockpit registry", false, "missing music: Cockpit" },
        { "binary Arcade01 arcade", true, "1 listed items found" },
        { "binary Arcade02 arcade", false, "missing binary: Arcade02" },
        { "binary Credits screens", true, "1 listed items found" },
        { "glow NavRed pods", false, "missing glow: NavRed" },
        { "model Ball", false, "expected: KIND NAME READ-BY" },
    };
    std::string archive = PathOf("out.gdt");
    std::string log = PathOf("build.log");
    // Runs the builder; checks its outcome, that an archive is left only on
    // success, and the message; gives back what it said.
    auto build = [&](const Case &c) {
        // The archive of the previous case must go first, or the exists check would find it after
        // a failed build.
        std::filesystem::remove(archive);
        // The error stream is redirected after the output, so both end up in the log and the
        // message is found whichever one carries it.
        std::string command = std::string("'") + TETHERIX_GDTBUILD + "' '" + content.string()
            + "' '" + archive + "' > '" + log + "' 2>&1";
        int status = std::system(command.c_str());
        std::ifstream in(log);
        std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        EXPECT_EQ(status == 0, c.builds) << text;
        EXPECT_EQ(std::filesystem::exists(archive), c.builds);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        write("contents.txt", (std::string("# one item\n") + c.line + "\n").c_str());
        std::string text = build(c);
        if (!c.builds) {
            EXPECT_NE(text.find("contents.txt:2:"), std::string::npos) << text;
        }
    }

    // A castle's layout must fit its model: no more sites than it has, and
    // each tree's first pod able to dock at its site.
    write("contents.txt", "model Ball registry\n");
    // Here line holds the castle's sites instead of a contents entry. A site marked empty still
    // counts, so two plain sites and an empty one make 3 against the model's 2.
    const Case castles[] = {
        { "  site 0\n    pod CannonPod 0\n  site 0\n    pod TurretPod 1\n", true,
            "1 listed items found" },
        { "  site 0\n  site 0\n  site 0 empty\n", false,
            "C names 3 docking sites, CastlePodT has 2" },
        { "  site 0\n    pod TurretPod 0\n", false, "C: the pod at site 0 cannot dock there" },
    };
    for (const Case &c : castles) {
        SCOPED_TRACE(c.line);
        write("levels.txt",
            (std::string("level Arcade01\n  castle 0 20 0\nend\ncastles C\n"
                         "  model CastlePodT\n")
                + c.line + "end\n")
                .c_str());
        build(c);
    }
}

// The real contents list passes on the real archive (the build checked it);
// every arcade level and arena is on it.
TEST(ContentsList, NamesEveryLevelRecord)
{
    std::ifstream in(std::string(TETHERIX_CONTENT_DIR) + "/contents.txt");
    std::set<std::string> binaries;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("binary", 0) == 0) {
            // The search starts at 6, just after "binary". For "binary Arcade01 arcade" the name
            // starts at 7 and the next space is at 15, so 8 characters are taken.
            std::size_t start = line.find_first_not_of(' ', 6);
            binaries.insert(line.substr(start, line.find(' ', start) - start));
        }
    }
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE));
    DataNode *section = data.FindSection(NodeType::BinarySection);
    ASSERT_NE(section, nullptr);
    int count = 0;
    for (DataNode *n = section->FirstChild(); n; n = n->NextSibling(), count++) {
        EXPECT_EQ(binaries.count(n->Name()), 1u) << n->Name() << " is not on the list";
    }
    // The loop shows that each archive record is listed. With distinct record names, equal totals
    // then show the reverse, that no listed name lacks a record.
    EXPECT_EQ(count, int(binaries.size()));
}

} // namespace
