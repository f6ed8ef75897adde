// The game-data archive: the smallest archive against bytes made by Python,
// lookups, lazy loads through probe payloads, round trips through the writer,
// damaged directories and records, and the archive the build makes.
#include "core/file.h"
#include "core/gamedata.h"
#include "core/strings.h"
#include "tests/support/temp_folder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

// The largest single allocation while a test watches, to show that damaged
// counts and sizes never turn into large allocations. Replaces the global
// allocation functions of this test program; everything else is unchanged.
namespace {
// Tests the GameData archive by building node trees in memory, writing them, opening the result in
// a fresh GameData and asking for items, which loads their records on demand. The fixture swaps
// the registered payload factories for Probe, whose counter and recorded pointers show what was
// read and linked, and puts the old ones back afterwards. Damaged input is made from hand-built
// bytes or raw payloads. These two globals are shared by the replaced operator new and
// AllocationWatch, which together record the largest single request made during a watched stretch.
std::atomic<bool> Watching { false };
std::atomic<std::size_t> Largest { 0 };
} // namespace

// Requests are noted before malloc is tried, so a huge one counts even if it then fails. The
// counter is atomic because allocations may come from more than one thread.
[[gnu::noinline]] void *operator new(std::size_t n)
{
    if (Watching.load(std::memory_order_relaxed)) {
        std::size_t old = Largest.load(std::memory_order_relaxed);
        // A failed exchange reloads old with the current maximum, so the loop ends as soon as this
        // thread has stored n or another has recorded something at least as large.
        while (n > old && !Largest.compare_exchange_weak(old, n)) { }
    }
    // malloc(0) may return null, which would look like running out of memory, so a request for
    // zero bytes becomes one byte.
    if (void *p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete have to hand it to
// free.
[[gnu::noinline]] void operator delete(void *p) noexcept
{
    std::free(p);
}
// Compilers may call this sized form instead of the plain one, so it has to be replaced along with
// it.
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Watches for as long as the object lives. The counter is global, so a second watch started inside
// the first would reset its maximum and end its watching early.
struct AllocationWatch {
    AllocationWatch()
    {
        // Cleared before watching starts, so that no allocation made under the watch is lost by
        // the reset.
        Largest = 0;
        Watching = true;
    }
    ~AllocationWatch() { Watching = false; }
    std::size_t LargestSoFar() const { return Largest; }
};
// One mebibyte, 1048576 bytes. The tests want the largest request strictly below it, so an
// allocation of exactly this size already fails them.
constexpr std::size_t Large = 1 << 20;

// Turns each pair of digits into one byte, so "3143" gives '1', 'C'. An odd digit at the end is
// dropped, and a pair that does not start with a hex digit makes std::stoi throw.
Bytes FromHex(const std::string &hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Little-endian pieces of hand-made directories, independent of the writer.
void Put16(Bytes &b, unsigned v)
{
    // Low byte first, and the casts drop anything above 16 bits: 0x0102 becomes 02 01.
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes &b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutString(Bytes &b, const std::string &s)
{
    // The length word holds at most 65535; the characters follow it without a terminator.
    Put16(b, static_cast<unsigned>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
// A directory record's fields before its children.
void PutDirHead(Bytes &b, const std::string &name, std::uint32_t offset, unsigned count)
{
    // The head is the node magic, the name, an empty text, the payload offset and the child count.
    // For "Bottom" that is 4 + 8 + 2 + 4 + 2 = 20 bytes. The type word in front of a child is not
    // part of it, so callers add it themselves.
    b.insert(b.end(), { '1', 'N', 'D', 'G' });
    PutString(b, name);
    PutString(b, "");
    Put32(b, offset);
    Put16(b, count);
}
Bytes FileMagic()
{
    return { '1', 'C', 'D', 'G' };
}

// A payload for item types whose real readers live elsewhere: it counts its
// reads and records what the archive hands it.
class Probe : public Payload {
public:
    static constexpr std::uint32_t Magic = 0x50524231; // 'PRB1'
    // Shared by all probes and set to zero in SetUp; tests compare it to show that a record was
    // read once or not at all.
    static inline int Reads = 0;

    std::uint32_t id = 0;
    std::vector<std::string> wanted; // template names, for composites
    std::vector<Payload *> materials;
    // One entry per wanted name, in the same order, with null where the lookup found nothing. The
    // pointers are borrowed, as in materials.
    std::vector<Payload *> bound;

    bool Read(File &file) override
    {
        // Counted before anything is checked, so an attempt that fails on a bad magic or a short
        // record counts too.
        Reads++;
        std::uint32_t magic = 0;
        std::uint16_t n = 0;
        if (!file.ReadValue(magic) || magic != Magic || !file.ReadValue(id) || !file.ReadValue(n)) {
            return false;
        }
        for (int i = 0; i < n; i++) {
            char name[64];
            // ReadString returns the bytes consumed, length word included. An empty name gives 2
            // and is accepted; less than 2 means that not even the length word was there.
            if (file.ReadString(name, sizeof name) < 2) {
                return false;
            }
            wanted.emplace_back(name);
        }
        return true;
    }
    bool Write(File &file) override
    {
        bool ok = file.WriteValue(Magic) && file.WriteValue(id)
            && file.WriteValue(static_cast<std::uint16_t>(wanted.size()));
        for (const std::string &w : wanted) {
            // Once one write has failed, ok stays false and the remaining names are not written.
            ok = ok && file.WriteString(w.c_str()) > 0;
        }
        return ok;
    }
    void *Object() override { return this; }
    // The address of a variable that belongs to Probe alone stands for the class, so a payload can
    // be told from one of another class before Object is cast.
    const void *Tag() const override { return &PayloadTag<Probe>; }
    void SetMaterial(int slot, Payload *material) override
    {
        // Slots may arrive in any order. Setting slot 1 first grows the vector to two entries and
        // leaves slot 0 null until it is set.
        if (static_cast<int>(materials.size()) <= slot) {
            materials.resize(static_cast<std::size_t>(slot) + 1);
        }
        materials[static_cast<std::size_t>(slot)] = material;
    }
    bool BindTemplates(const TemplateLookup &lookup) override
    {
        for (const std::string &w : wanted) {
            // A failed lookup is stored as null and the method still returns true, so a missing
            // template does not make the composite itself fail.
            bound.push_back(lookup(w.c_str()));
        }
        return true;
    }
};

// TearDown pairs this list with savedFactories by index. Sound belongs here although it ends up
// without a factory, because its old one has to be saved and restored too.
constexpr int ProbeTypes[] = { NodeType::Model, NodeType::Material, NodeType::Particle,
    NodeType::Composite, NodeType::Sound };

class GameDataTest : public ::testing::Test {
protected:
    // Factories are registered for the whole program, not for one GameData, so the old one is
    // saved before it is replaced.
    void SetUp() override
    {
        for (int t : ProbeTypes) {
            savedFactories.push_back(GameData::PayloadFactoryFor(t));
            GameData::RegisterPayload(t, MakeProbe);
        }
        // Sounds stay without a reader: an item type that no subsystem reads.
        GameData::RegisterPayload(NodeType::Sound, nullptr);
        Probe::Reads = 0;
    }
    void TearDown() override
    {
        // Runs over what was saved, not over the whole type list, so a SetUp cut short still
        // restores matching pairs.
        for (std::size_t i = 0; i < savedFactories.size(); i++) {
            GameData::RegisterPayload(ProbeTypes[i], savedFactories[i]);
        }
    }

    static std::unique_ptr<Payload> MakeProbe() { return std::make_unique<Probe>(); }

    std::string PathOf(const std::string &name) const { return folder.PathOf(name); }
    // A failed assertion in here returns from this helper only; the calling test is marked as
    // failed but goes on.
    void Put(const std::string &path, const Bytes &bytes) const
    {
        File f;
        ASSERT_TRUE(f.OpenWrite(path.c_str()));
        // An empty vector may have a null data pointer, so Write is skipped and opening alone
        // leaves an empty file.
        if (!bytes.empty()) {
            ASSERT_EQ(f.Write(bytes.data(), static_cast<int>(bytes.size())),
                static_cast<int>(bytes.size()));
        }
    }
    Bytes Get(const std::string &path) const
    {
        File f;
        // Holds files up to 1 MiB; anything longer would be cut. The buffer is exactly as big as
        // Large, so calling Get during an AllocationWatch would make that test fail.
        Bytes out(1 << 20);
        // EXPECT and not ASSERT, because ASSERT macros need a function that returns void.
        EXPECT_TRUE(f.OpenRead(path.c_str()));
        out.resize(static_cast<std::size_t>(f.Read(out.data(), static_cast<int>(out.size()))));
        return out;
    }

    static void RemoveAllSections(GameData &data)
    {
        // Deleting a node takes it out of its parent's list, so FirstChild moves on with each
        // round; without that unlinking the loop would touch freed memory.
        while (DataNode *c = data.Root()->FirstChild()) {
            delete c;
        }
    }
    static int CountChildren(const DataNode *n)
    {
        int count = 0;
        for (const DataNode *c = n->FirstChild(); c; c = c->NextSibling()) {
            count++;
        }
        return count;
    }
    // Loads every node that has a reader; the count of those that failed.
    static int LoadAll(GameData &data)
    {
        int failed = 0;
        // Walks the tree with its own stack instead of recursion. Children are pushed after their
        // parent was tried, whether or not that load worked.
        std::vector<DataNode *> stack { data.Root() };
        while (!stack.empty()) {
            DataNode *node = stack.back();
            stack.pop_back();
            // LoadNode also returns false for a node without a reader, such as a sound here.
            // HasFailed is what tells a damaged record from that case.
            if (!data.LoadNode(node) && node->HasFailed()) {
                failed++;
            }
            for (DataNode *c = node->FirstChild(); c; c = c->NextSibling()) {
                stack.push_back(c);
            }
        }
        return failed;
    }
    // AddChild gives the new node a payload from the factory registered in SetUp, which is why a
    // Probe can be filled in at once. A refused name is reported and yields null.
    static Probe *AddProbe(DataNode *section, int type, const char *name, std::uint32_t id)
    {
        DataNode *n = section->AddChild(type, name);
        EXPECT_NE(n, nullptr) << name;
        auto *p = n ? n->Object<Probe>() : nullptr;
        if (p) {
            p->id = id;
        }
        return p;
    }

    // A tree with an item of every kind the tests look at.
    static void BuildSample(GameData &data)
    {
        // A new GameData already has its default sections, so the items are added to those found
        // by type.
        DataNode *strings = data.FindSection(NodeType::StringSection);
        DataNode *item = strings->AddChild(NodeType::StringTable, "Strings");
        StringTable *table = item->Object<StringTable>();
        table->AddLanguage("English");
        table->AddLanguage("French");
        int e = table->AddEntry("CockSolo");
        table->SetText(e, 0, "Solo");
        table->SetText(e, 1, "Seul");
        DataNode *colors = data.FindSection(NodeType::ColorSection);
        *colors->AddChild(NodeType::Color, "Fog")->Object<Color>()
            = Color { 0.64f, 0.74f, 0.84f, 1 };
        *colors->AddChild(NodeType::Color, "Halo")->Object<Color>() = Color { 0, 0, 0.9f, 0 };
        DataNode *binary = data.FindSection(NodeType::BinarySection);
        binary->AddChild(NodeType::Binary, "Credits")->Object<BinaryBlob>()->Set("abc", 3);
        // Left as created, with no bytes set, to cover a blob of size 0.
        binary->AddChild(NodeType::Binary, "Empty");

        DataNode *models = data.FindSection(NodeType::ModelSection);
        DataNode *materials = data.FindSection(NodeType::MaterialSection);
        AddProbe(materials, NodeType::Material, "Steel", 11);
        AddProbe(materials, NodeType::Material, "Glass", 12);
        AddProbe(models, NodeType::Model, "MainPod", 1);
        // A model names its materials through child nodes, and their order gives the slot: for
        // Shuttle below, Steel becomes slot 0 and Glass slot 1.
        models->FindChild("MainPod")->AddChild(NodeType::MaterialRef, "Steel");
        AddProbe(models, NodeType::Model, "Shuttle", 2);
        models->FindChild("Shuttle")->AddChild(NodeType::MaterialRef, "Steel");
        models->FindChild("Shuttle")->AddChild(NodeType::MaterialRef, "Glass");

        DataNode *particles = data.FindSection(NodeType::ParticleSection);
        AddProbe(particles, NodeType::Particle, "Spark", 18);
        Probe *portal = AddProbe(
            data.FindSection(NodeType::CompositeSection), NodeType::Composite, "Portal", 22);
        // The lower-case "spark" has to find "Spark", and "Missing" is absent on purpose;
        // CompositesBindTheirTemplates checks both.
        portal->wanted = { "spark", "Missing" };
    }

    TempFolder folder { "tetherix_gdt" };
    std::vector<PayloadFactory> savedFactories;
};

// The smallest archive that gets through start-up's archive checks, made by
// this Python, independent of the writer:
//   cs = lambda s: struct.pack('<H', len(s)) + s.encode()
//   d = lambda name, kids: b'1NDG' + cs(name) + cs('') + struct.pack('<IH', 0, len(kids))
//                          + b''.join(struct.pack('<H', t) + r for t, r in kids)
//   b'1CDG' + d('Game Data', [(8, d('Strings', [(9, d('Strings', []))]))])
//   + b'1RTS' + struct.pack('<HH', 1, 0) + cs('English') + struct.pack('<H', 1)
//   + cs('UIReady') + cs('Ready')
const Bytes SmallestArchive
    = FromHex("31434447314e4447090047616d65204461746100000000000001000800314e44"
              "470700537472696e677300000000000001000900314e44470700537472696e67"
              "73000000000000000031525453010000000700456e676c697368010007005549"
              "526561647905005265616479");

TEST_F(GameDataTest, SmallestArchiveMatchesTheIndependentBytes)
{
    // Guards the hex text itself: a lost or doubled digit pair would otherwise show up as a
    // confusing difference further on.
    ASSERT_EQ(SmallestArchive.size(), 108u);
    GameData data;
    // The default sections would be written as well, so they go first and only the one Strings
    // branch reaches the file.
    RemoveAllSections(data);
    DataNode *strings = data.Root()->AddChild(NodeType::StringSection, "Strings");
    StringTable *table = strings->AddChild(NodeType::StringTable, "Strings")->Object<StringTable>();
    ASSERT_NE(table, nullptr);
    table->AddLanguage("English");
    table->SetText(table->AddEntry("UIReady"), 0, "Ready");
    ASSERT_TRUE(data.Write(PathOf("Small.gdt").c_str()));
    EXPECT_EQ(Get(PathOf("Small.gdt")), SmallestArchive);
    // 73 bytes of magic and directory come before the first record.
    EXPECT_EQ(strings->FirstChild()->PayloadOffset(), 73u);

    Put(PathOf("Python.gdt"), SmallestArchive);
    GameData read;
    ASSERT_TRUE(read.Open(PathOf("Python").c_str()));
    StringTable *got = read.GetStringTable("strings");
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->Get("uiready"), "Ready");
    // Every default section exists again, Materials inside Models included.
    for (int type : { 1, 4, 6, 8, 10, 13, 15, 17, 19, 21, 23, 25, 27 }) {
        SCOPED_TRACE(type);
        DataNode *section = read.FindSection(type);
        ASSERT_NE(section, nullptr);
        EXPECT_STREQ(section->Name(), DefaultSectionName(type));
    }
    DataNode *models = read.Root()->FindSection(NodeType::ModelSection);
    EXPECT_NE(models->FindSection(NodeType::MaterialSection), nullptr);
}

TEST_F(GameDataTest, DefaultTreeOrder)
{
    GameData data;
    const char *expected[] = { "Models", "Bitmaps", "Fonts", "Strings", "Sounds", "Music",
        "Particles", "Colors", "Fragments", "Glows", "Binary" };
    // Walks siblings, so both the order and the absence of a twelfth section are checked.
    // Materials and Composites are not in the list because they sit inside Models and Particles.
    DataNode *c = data.Root()->FirstChild();
    for (const char *name : expected) {
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->Name(), name);
        c = c->NextSibling();
    }
    EXPECT_EQ(c, nullptr);
    EXPECT_STREQ(data.Root()->Name(), "Game Data");
    EXPECT_STREQ(data.Root()->FirstChild()->FirstChild()->Name(), "Materials");
    EXPECT_EQ(data.FindSection(NodeType::Color), nullptr); // not a section type
    EXPECT_STREQ(data.FindSection(NodeType::CompositeSection)->Parent()->Name(), "Particles");
}

TEST_F(GameDataTest, OpenNamesTheFile)
{
    struct Case {
        const char *asked;
        const char *opened;
    };
    // ".gdt" is added unless the name holds ".gdt" or ".GDT" exactly.
    const Case cases[] = {
        { "Tetherix", "Tetherix.gdt" },
        { "Upper.GDT", "Upper.GDT" },
        { "Mixed.Gdt", "Mixed.Gdt.gdt" },
        { "Inner.gdt.old", "Inner.gdt.old" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        // The file exists only under the name that Open should arrive at, so a wrong rule for the
        // extension fails the open as well as the name check.
        Put(PathOf(c.opened), SmallestArchive);
        GameData data;
        ASSERT_TRUE(data.Open(PathOf(c.asked).c_str()));
        EXPECT_EQ(std::string(data.FileName()), PathOf(c.opened));
    }
    GameData data;
    EXPECT_FALSE(data.Open(PathOf("Missing").c_str()));
    // A name that cannot take its extension is refused, not cut to another file.
    EXPECT_FALSE(data.Open(std::string(258, 'a').c_str()));
    EXPECT_NE(data.FindSection(NodeType::GlowSection), nullptr);
}

TEST_F(GameDataTest, LookupsIgnoreCaseAndKeepTypes)
{
    {
        // The inner block ends the writing tree before the file is opened, so whatever the lookups
        // find has come through the archive.
        GameData data;
        BuildSample(data);
        ASSERT_TRUE(data.Write(PathOf("Sample.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Sample").c_str()));
    DataNode *pod = data.Find(NodeType::Model, "MAINPOD");
    ASSERT_NE(pod, nullptr);
    EXPECT_STREQ(pod->Name(), "MainPod");
    // The name of a model asked as a sound: the sound section has no such child.
    EXPECT_EQ(data.GetPayload(NodeType::Sound, "MainPod"), nullptr);
    // Materials sit inside Models, so they are not found as models.
    EXPECT_EQ(data.Find(NodeType::Model, "Steel"), nullptr);
    // Only item types are looked up.
    EXPECT_EQ(data.Find(NodeType::ModelSection, "Materials"), nullptr);
    // Null even though the sample holds this material, since Find does not serve that type.
    // SharedMaterialIsReadOnce reaches it through FindSection and FindChild instead.
    EXPECT_EQ(data.Find(NodeType::Material, "Steel"), nullptr);
    // The right node asked for the wrong class gives null too.
    EXPECT_EQ(data.Get<Color>(NodeType::Model, "MainPod"), nullptr);
    EXPECT_NE(data.Get<Probe>(NodeType::Model, "MainPod"), nullptr);

    ASSERT_NE(data.GetColor("fog"), nullptr);
    // Exact comparison of floats works because the record stores the four bytes of each value
    // unchanged.
    EXPECT_EQ(data.GetColor("fog")->b, 0.84f);
    EXPECT_EQ(data.GetColor("Nope"), nullptr);
    BinaryBlob *credits = data.GetBinary("CREDITS");
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->Size(), 3u);
    // A blob of size 0 loads with no data.
    ASSERT_NE(data.GetBinary("Empty"), nullptr);
    EXPECT_EQ(data.GetBinary("Empty")->Size(), 0u);
}

TEST_F(GameDataTest, SharedMaterialIsReadOnce)
{
    {
        GameData data;
        BuildSample(data);
        ASSERT_TRUE(data.Write(PathOf("Sample.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Sample").c_str()));
    ASSERT_TRUE(data.KeepOpen());
    // Loading a model also loads the materials its child nodes name, so this one call reads two
    // records, MainPod and Steel.
    Probe *main = data.Get<Probe>(NodeType::Model, "MainPod");
    Probe *shuttle = data.Get<Probe>(NodeType::Model, "Shuttle");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(shuttle, nullptr);
    data.CloseKept();
    DataNode *materials = data.FindSection(NodeType::MaterialSection);
    DataNode *steel = materials->FindChild("Steel");
    // Two models name Steel: one item, read once, used twice.
    EXPECT_EQ(steel->UseCount(), 2);
    EXPECT_EQ(materials->FindChild("Glass")->UseCount(), 1);
    // Reads: MainPod, Steel, Shuttle, Glass.
    EXPECT_EQ(Probe::Reads, 4);
    ASSERT_EQ(main->materials.size(), 1u);
    ASSERT_EQ(shuttle->materials.size(), 2u);
    // The model holds the very payload that the material node owns, not a copy, so both models
    // point at one object.
    EXPECT_EQ(main->materials[0], steel->GetPayload());
    EXPECT_EQ(shuttle->materials[0], steel->GetPayload());
    EXPECT_EQ(shuttle->materials[1], materials->FindChild("Glass")->GetPayload());
    EXPECT_EQ(static_cast<Probe *>(shuttle->materials[1])->id, 12u);
    // Asking again reads nothing.
    EXPECT_EQ(data.Get<Probe>(NodeType::Model, "mainpod"), main);
    EXPECT_EQ(Probe::Reads, 4);
}

TEST_F(GameDataTest, CompositesBindTheirTemplates)
{
    {
        GameData data;
        BuildSample(data);
        ASSERT_TRUE(data.Write(PathOf("Sample.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Sample").c_str()));
    auto *portal = static_cast<Probe *>(data.GetComposite("PORTAL"));
    ASSERT_NE(portal, nullptr);
    ASSERT_EQ(portal->bound.size(), 2u);
    ASSERT_NE(portal->bound[0], nullptr);
    // The id was set only in the tree that was written, so 18 here means that binding also loaded
    // the particle's record.
    EXPECT_EQ(static_cast<Probe *>(portal->bound[0])->id, 18u);
    // A template the particle section lacks leaves its entry empty.
    EXPECT_EQ(portal->bound[1], nullptr);
    EXPECT_EQ(data.GetComposite("Nope"), nullptr);
}

TEST_F(GameDataTest, WriterRoundTripsEveryRecord)
{
    {
        GameData data;
        BuildSample(data);
        DataNode *sounds = data.FindSection(NodeType::SoundSection);
        // A record from elsewhere, placed as it is.
        DataNode *beep = sounds->AddChild(NodeType::Sound, "Beep");
        // Sound has no factory in these tests, so AddChild leaves the node without a payload, and
        // the raw one supplies the bytes to write.
        beep->SetPayload(std::make_unique<RawPayload>("SND1", 4));
        beep->SetText("a second text");
        ASSERT_TRUE(data.Write(PathOf("Sample.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Sample").c_str()));
    StringTable *table = data.GetStringTable("Strings");
    ASSERT_NE(table, nullptr);
    // Get answers in the selected language, so French has to be chosen before "Seul" can come back
    // for the same key.
    ASSERT_TRUE(table->SetLanguage("French"));
    EXPECT_STREQ(table->Get("CockSolo"), "Seul");
    Color *halo = data.GetColor("Halo");
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->r, 0.0f);
    EXPECT_EQ(halo->b, 0.9f);
    EXPECT_EQ(halo->a, 0.0f);
    EXPECT_EQ(std::memcmp(data.GetBinary("Credits")->Data(), "abc", 3), 0);
    EXPECT_EQ(data.Get<Probe>(NodeType::Particle, "Spark")->id, 18u);

    // An item whose type has no reader is in the tree but never loads.
    DataNode *beep = data.Find(NodeType::Sound, "beep");
    ASSERT_NE(beep, nullptr);
    EXPECT_STREQ(beep->Text(), "a second text");
    EXPECT_EQ(beep->GetPayload(), nullptr);
    EXPECT_FALSE(data.LoadNode(beep));
    // Having no reader is not a failure of the record, so the node is not marked and could still
    // be given a payload, as happens below.
    EXPECT_FALSE(beep->HasFailed());

    // The tree as read writes the same archive again, offsets included.
    Bytes first = Get(PathOf("Sample.gdt"));
    // The writer takes records from payloads in memory and not from the opened file, so all of
    // them are loaded first. Beep cannot load, so it gets its raw bytes again.
    EXPECT_EQ(LoadAll(data), 0);
    data.Find(NodeType::Sound, "Beep")->SetPayload(std::make_unique<RawPayload>("SND1", 4));
    ASSERT_TRUE(data.Write(PathOf("Again.gdt").c_str()));
    EXPECT_EQ(Get(PathOf("Again.gdt")), first);
}

TEST_F(GameDataTest, WriterRefusesWhatTheReaderWouldRefuse)
{
    GameData data;
    // A sound item without a record to write.
    data.FindSection(NodeType::SoundSection)->AddChild(NodeType::Sound, "Beep");
    EXPECT_FALSE(data.Write(PathOf("NoRecord.gdt").c_str()));

    GameData deep;
    DataNode *n = deep.Root();
    // With <= the loop adds MaxDepth + 1 levels below the root, one more than the reader accepts
    // in DamagedDirectoriesFailCleanly.
    for (int i = 0; i <= GameData::MaxDepth; i++) {
        n = n->AddChild(NodeType::BinarySection, "Deeper");
    }
    EXPECT_FALSE(deep.Write(PathOf("Deep.gdt").c_str()));
}

TEST_F(GameDataTest, NodeRules)
{
    GameData data;
    DataNode *colors = data.FindSection(NodeType::ColorSection);
    DataNode *fog = colors->AddChild(NodeType::Color, "Fog");
    ASSERT_NE(fog, nullptr);
    // Names of siblings are compared without regard to case, so FOG clashes with Fog.
    EXPECT_EQ(colors->AddChild(NodeType::Color, "FOG"), nullptr);
    EXPECT_EQ(colors->AddChild(29, "Other"), nullptr);
    EXPECT_EQ(colors->AddChild(0, "Other"), nullptr);
    EXPECT_NE(colors->AddChild(NodeType::Color, nullptr), nullptr); // no name, no check
    DataNode *halo = colors->AddChild(NodeType::Color, "Halo");
    // A refused name leaves the old one in place.
    EXPECT_FALSE(halo->SetUniqueName("fog"));
    EXPECT_STREQ(halo->Name(), "Halo");
    EXPECT_TRUE(halo->SetUniqueName("HaloAlt"));
    EXPECT_EQ(colors->FindTyped(NodeType::Color, "haloalt"), halo);
    EXPECT_EQ(colors->FindTyped(NodeType::Model, "haloalt"), nullptr);
    EXPECT_EQ(halo->Root(), data.Root());
    // A fresh colour item is white.
    EXPECT_EQ(fog->Object<Color>()->g, 1.0f);
    // Names keep 31 characters, texts 259.
    fog->SetName(std::string(40, 'n').c_str());
    EXPECT_EQ(std::strlen(fog->Name()), 31u);
    fog->SetText(std::string(300, 't').c_str());
    EXPECT_EQ(std::strlen(fog->Text()), 259u);
    // The destructor unlinks the node from its parent, so neither the lookup nor the count below
    // sees it again.
    delete halo;
    EXPECT_EQ(colors->FindChild("HaloAlt"), nullptr);
    // Fog under its long new name, and the child without a name.
    EXPECT_EQ(CountChildren(colors), 2);
    data.Reset();
    // The section is looked up afresh, because Reset rebuilds the tree and pointers taken earlier,
    // such as colors, must not be used after it.
    EXPECT_EQ(data.FindSection(NodeType::ColorSection)->FirstChild(), nullptr);
}

TEST_F(GameDataTest, LoadsAfterCloseKeptOpenTheArchive)
{
    Put(PathOf("Small.gdt"), SmallestArchive);
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Small").c_str()));
    ASSERT_TRUE(data.KeepOpen());
    data.CloseKept();
    EXPECT_FALSE(data.IsKeptOpen());
    // Open has read the directory only, so the string table still has to come from the file that
    // is now gone.
    fs::remove(PathOf("Small.gdt"));
    // No archive to open: this load fails, and the failure does not stick.
    EXPECT_EQ(data.GetStringTable("Strings"), nullptr);
    Put(PathOf("Small.gdt"), SmallestArchive);
    ASSERT_NE(data.GetStringTable("Strings"), nullptr);

    // The kept file serves loads even after the name is gone.
    GameData kept;
    ASSERT_TRUE(kept.Open(PathOf("Small").c_str()));
    ASSERT_TRUE(kept.KeepOpen());
    // On POSIX systems an open file can lose its name and stay readable through its handle. Where
    // removing an open file is refused, this call would throw.
    fs::remove(PathOf("Small.gdt"));
    EXPECT_NE(kept.GetStringTable("Strings"), nullptr);
    kept.Reset();
    EXPECT_FALSE(kept.IsKeptOpen());
    EXPECT_EQ(kept.Root()->FindSection(NodeType::StringSection)->FirstChild(), nullptr);
}

TEST_F(GameDataTest, AFailedRecordStaysFailed)
{
    // The smallest archive with its string table's magic broken.
    Bytes bad = SmallestArchive;
    // Offset 73 is the first byte after the directory, so the directory stays whole, Open succeeds
    // and only the load of the table fails.
    bad[73] = 'X';
    Put(PathOf("Bad.gdt"), bad);
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Bad").c_str()));
    DataNode *node = data.Find(NodeType::StringTable, "Strings");
    EXPECT_EQ(data.GetStringTable("Strings"), nullptr);
    // A damaged record marks the node, unlike the missing file in
    // LoadsAfterCloseKeptOpenTheArchive, where a later ask tries again.
    EXPECT_TRUE(node->HasFailed());
    // Asked again: still null, not the half-read table as a success.
    EXPECT_FALSE(data.LoadNode(node));
    EXPECT_EQ(data.GetStringTable("Strings"), nullptr);

    // A model whose material is missing fails, and so does every later ask.
    GameData built;
    DataNode *models = built.FindSection(NodeType::ModelSection);
    AddProbe(models, NodeType::Model, "Lonely", 3);
    models->FindChild("Lonely")->AddChild(NodeType::MaterialRef, "Nowhere");
    ASSERT_TRUE(built.Write(PathOf("Lonely.gdt").c_str()));
    GameData read;
    ASSERT_TRUE(read.Open(PathOf("Lonely").c_str()));
    EXPECT_EQ(read.Get<Probe>(NodeType::Model, "Lonely"), nullptr);
    EXPECT_EQ(read.Get<Probe>(NodeType::Model, "Lonely"), nullptr);
    // The model's own record was read once and found good; its missing material made the load
    // fail. The second ask was answered from the failed state without reading again.
    EXPECT_EQ(Probe::Reads, 1);
}

TEST_F(GameDataTest, TruncatedAtEveryByte)
{
    {
        GameData data;
        BuildSample(data);
        ASSERT_TRUE(data.Write(PathOf("Sample.gdt").c_str()));
    }
    Bytes whole = Get(PathOf("Sample.gdt"));
    // Opened only to learn offsets from the undamaged file; the loop below opens cut copies.
    GameData probe;
    ASSERT_TRUE(probe.Open(PathOf("Sample").c_str()));
    std::uint32_t base = probe.Root()->PayloadOffset(); // the root's offset 0, rebased
    // A colour record is four floats of 4 bytes, so this is the first offset after Fog's record.
    std::uint32_t fogEnd = probe.Find(NodeType::Color, "Fog")->PayloadOffset() + 16;

    // Starts after Get, whose 1 MiB buffer would break the limit by itself.
    AllocationWatch watch;
    for (std::size_t n = 0; n < whole.size(); n++) {
        SCOPED_TRACE(n);
        Put(PathOf("Cut.gdt"), Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        GameData data;
        bool opened = data.Open(PathOf("Cut").c_str());
        // The directory opens exactly when all of it is there.
        ASSERT_EQ(opened, n >= base);
        ASSERT_NE(data.FindSection(NodeType::BinarySection), nullptr);
        if (!opened) {
            continue;
        }
        ASSERT_TRUE(data.KeepOpen());
        // The number of failures is ignored, since most cuts damage some record; the point is that
        // trying them all neither crashes nor allocates much.
        LoadAll(data);
        // Fog loads exactly when its 16 bytes are all inside the cut, whatever happened to the
        // records behind it.
        EXPECT_EQ(data.GetColor("Fog") != nullptr, n >= fogEnd);
    }
    EXPECT_LT(watch.LargestSoFar(), Large);
}

TEST_F(GameDataTest, DamagedDirectoriesFailCleanly)
{
    struct Case {
        const char *name;
        Bytes bytes;
    };
    // The first "Level" is the root, so "Bottom" lies depth levels below it: chain(1) is a root
    // with one child.
    auto chain = [](int depth) {
        Bytes b = FileMagic();
        for (int i = 0; i < depth; i++) {
            PutDirHead(b, "Level", 0, 1);
            Put16(b, NodeType::BinarySection);
        }
        PutDirHead(b, "Bottom", 0, 0);
        return b;
    };
    auto oneChild = [](unsigned type) {
        Bytes b = FileMagic();
        // The count of 2 matches what follows, and a good Strings node comes second, so only the
        // odd type can make the directory fail.
        PutDirHead(b, "Game Data", 0, 2);
        Put16(b, type);
        PutDirHead(b, "Odd", 0, 0);
        Put16(b, NodeType::StringSection);
        PutDirHead(b, "Strings", 0, 0);
        return b;
    };
    Bytes manyChildren = FileMagic();
    // Claims 65535 children but holds one, so the reader runs out of bytes at the second.
    PutDirHead(manyChildren, "Game Data", 0, 0xFFFF);
    Put16(manyChildren, NodeType::StringSection);
    PutDirHead(manyChildren, "Strings", 0, 0);
    Bytes longSkip = FileMagic();
    // A name length of 65535 with a single byte behind it.
    longSkip.insert(longSkip.end(), { '1', 'N', 'D', 'G', 0xFF, 0xFF, 'x' });
    Bytes badMagic = SmallestArchive;
    badMagic[0] = '2';
    Bytes badNodeMagic = SmallestArchive;
    // Index 4 is where the root's node magic starts, right behind the four bytes of the file
    // magic.
    badNodeMagic[4] = '2';

    const Case cases[] = {
        { "a deep directory", chain(5000) },
        { "one level past the limit", chain(GameData::MaxDepth + 1) },
        { "an unknown child type", oneChild(29) },
        { "child type 0", oneChild(0) },
        { "more children than bytes", manyChildren },
        { "a name longer than the file", longSkip },
        { "a bad file magic", badMagic },
        { "a bad node magic", badNodeMagic },
        { "an empty file", {} },
    };
    // Starts after the damaged inputs have been built, so that building them is not counted.
    AllocationWatch watch;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put(PathOf("Damaged.gdt"), c.bytes);
        GameData data;
        EXPECT_FALSE(data.Open(PathOf("Damaged").c_str()));
        // A failed Open also has to leave a message for the caller to show.
        EXPECT_STRNE(data.LastError(), "");
        // The default tree is there after a failure.
        EXPECT_EQ(CountChildren(data.Root()), 11);
        EXPECT_EQ(data.GetStringTable("Strings"), nullptr);
    }
    EXPECT_LT(watch.LargestSoFar(), Large);

    // At the limit itself the directory still opens.
    Put(PathOf("Deep.gdt"), chain(GameData::MaxDepth));
    GameData data;
    EXPECT_TRUE(data.Open(PathOf("Deep").c_str()));
}

TEST_F(GameDataTest, OverlongNamesDoNotShiftLaterFields)
{
    Bytes b = FileMagic();
    PutDirHead(b, std::string(40, 'R') + "oot", 0, 1);
    Put16(b, NodeType::ColorSection);
    Bytes text(300, 't');
    // Written out by hand because PutDirHead stores an empty text, and this node needs one of 300
    // characters.
    b.insert(b.end(), { '1', 'N', 'D', 'G' });
    PutString(b, "Colors");
    PutString(b, std::string(text.begin(), text.end()));
    Put32(b, 0);
    Put16(b, 1);
    Put16(b, NodeType::Color);
    PutDirHead(b, std::string(33, 'F'), 0, 0);
    // struct.pack('<4f', 0.25, 0.5, 0.75, 1.0)
    Bytes color = FromHex("0000803e0000003f0000403f0000803f");
    // The colour comes straight after the directory, which is where its stored offset of 0 points.
    b.insert(b.end(), color.begin(), color.end());
    Put(PathOf("Long.gdt"), b);

    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Long").c_str()));
    EXPECT_EQ(std::string(data.Root()->Name()), std::string(31, 'R'));
    DataNode *colors = data.FindSection(NodeType::ColorSection);
    // The 41 characters beyond the limit must be skipped in the file. Otherwise the offset and
    // child count would be read from the middle of the text.
    EXPECT_EQ(std::strlen(colors->Text()), 259u);
    // The name was cut from 33 to 31 letters while reading, so the lookup uses the shortened form.
    Color *c = data.GetColor(std::string(31, 'F').c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->b, 0.75f);
}

TEST_F(GameDataTest, DamagedRecordsFailWithoutLargeAllocations)
{
    GameData built;
    DataNode *binary = built.FindSection(NodeType::BinarySection);
    // A blob that claims nearly 4 GiB and holds ten bytes.
    Bytes huge;
    Put32(huge, 0xFFFFFFF0u);
    huge.insert(huge.end(), 10, 'x');
    binary->AddChild(NodeType::Binary, "Huge")
        ->SetPayload(
            std::make_unique<RawPayload>(huge.data(), static_cast<std::uint32_t>(huge.size())));
    // A string table that claims 65535 languages and keys.
    Bytes table = FromHex("31525453ffff0000ffff");
    built.FindSection(NodeType::StringSection)
        ->AddChild(NodeType::StringTable, "Strings")
        ->SetPayload(
            std::make_unique<RawPayload>(table.data(), static_cast<std::uint32_t>(table.size())));
    ASSERT_TRUE(built.Write(PathOf("Records.gdt").c_str()));

    GameData data;
    ASSERT_TRUE(data.Open(PathOf("Records").c_str()));
    // Watching starts once the archive is open, so the limit applies to the two loads alone.
    AllocationWatch watch;
    EXPECT_EQ(data.GetBinary("Huge"), nullptr);
    EXPECT_EQ(data.GetStringTable("Strings"), nullptr);
    EXPECT_LT(watch.LargestSoFar(), Large);
}

#ifdef TETHERIX_GDT_FILE
// The archive the build makes: what start-up and the screens ask of it.
TEST(BuiltArchive, HoldsTheStringsAndColors)
{
    // Runs without the GameDataTest fixture, so the factories in force are those TearDown put
    // back, not the probes.
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    StringTable *strings = data.GetStringTable("Strings");
    ASSERT_NE(strings, nullptr);
    for (const char *language :
        { "English", "French", "German", "Spanish", "Italian", "Greek", "Russian" }) {
        EXPECT_TRUE(strings->SetLanguage(language)) << language;
    }
    // The loop leaves its last language, Russian, selected, so English has to be chosen again
    // before the texts are compared.
    ASSERT_TRUE(strings->SetLanguage("English"));
    struct Text {
        const char *key;
        const char *text;
    };
    // Texts quoted by the screens that show them.
    for (const Text &t :
        { Text { "GameOver", "Game Over" }, Text { "HighScore", "New High Score!" },
            Text { "KeyFPrefix", "F" }, Text { "OK", "OK" } }) {
        EXPECT_STREQ(strings->Get(t.key), t.text);
    }
    for (const char *key : { "UIReady", "CockSolo", "PauseContinue", "NameMain", "PlayerDuplicate",
             "Startup4", "EndHost", "KeySpace", "BombUIstr3", "CtrlPOV" }) {
        const char *text = strings->Get(key);
        // Null is ruled out first, since the comparison below is only about the text being empty.
        ASSERT_NE(text, nullptr) << key;
        EXPECT_STRNE(text, "") << key;
    }
    // Every language has every key (the stand-in strings of the others repeat English).
    ASSERT_TRUE(strings->SetLanguage("Russian"));
    EXPECT_STREQ(strings->Get("CockSolo"), "Solo");

    struct Rgba {
        const char *name;
        float r, g, b, a;
    };
    const Rgba colors[] = {
        { "HUDOverlay", 0.933f, 0.345f, 0.133f, 1 },
        { "HUDBackground", 0.311f, 0.115f, 0.044f, 0.333f },
        { "RadarBlipPod", 0.65f, 0.65f, 0.65f, 1 },
        { "RadarBlipPrisoner", 0, 0.8f, 0, 1 },
        { "RadarBlipIndigo", 1, 0.9f, 0.6f, 1 },
        { "RadarBlipPlayer", 1, 1, 1, 1 },
        { "RadarBlipOpponent", 1, 1, 1, 0.9f },
        { "Fog", 0.64f, 0.74f, 0.84f, 1 },
        { "FogAlt", 0.64f, 0.74f, 0.84f, 1 },
        { "Halo", 0, 0, 0.9f, 0 },
        { "HaloAlt", 0.9f, 0, 0, 0 },
    };
    for (const Rgba &want : colors) {
        SCOPED_TRACE(want.name);
        Color *c = data.GetColor(want.name);
        ASSERT_NE(c, nullptr);
        // Compared exactly, so the build has to store the same nearest float that the compiler
        // makes from the decimal written here.
        EXPECT_EQ(c->r, want.r);
        EXPECT_EQ(c->g, want.g);
        EXPECT_EQ(c->b, want.b);
        EXPECT_EQ(c->a, want.a);
    }
}
#endif

} // namespace
