// Fuzzes the game-data archive reader and the string-table reader. The input
// is written to a temporary file (the readers work on files) and opened as an
// archive, every node is loaded, and the same bytes are read as a string
// table, a blob and a colour record. Item types whose readers live in other
// subsystems get a stand-in record so that the model, composite and sub-item
// paths of the loader run too.
#include "core/file.h"
#include "core/gamedata.h"
#include "core/strings.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Stand-in record: u16 n, then n counted names (composites look each one up).
class FuzzRecord : public Payload {
public:
    bool Read(File &file) override
    {
        std::uint16_t n = 0;
        if (!file.ReadValue(n)) {
            return false;
        }
        for (int i = 0; i < n; i++) {
            char name[256];
            if (file.ReadString(name, sizeof name) < 2) {
                return false;
            }
            names.emplace_back(name);
        }
        return true;
    }
    bool Write(File &) override { return false; }
    void *Object() override { return this; }
    const void *Tag() const override { return &PayloadTag<FuzzRecord>; }
    void SetMaterial(int slot, Payload *material) override
    {
        if (slot >= 0 && slot < 64) {
            materials.push_back(material);
        }
    }
    void *SubObject(int index) override
    {
        return index < static_cast<int>(names.size()) ? &names[static_cast<std::size_t>(index)]
                                                      : nullptr;
    }
    bool BindTemplates(const TemplateLookup &lookup) override
    {
        for (const std::string &n : names) {
            lookup(n.c_str());
        }
        return true;
    }

    std::vector<std::string> names;
    std::vector<Payload *> materials;
};

std::unique_ptr<Payload> MakeFuzzRecord()
{
    return std::make_unique<FuzzRecord>();
}

// A folder for the run's scratch files; it goes, with them, when the fuzzer exits.
const TempFolder &Scratch()
{
    static const TempFolder folder("tetherix_fuzz_gdt");
    return folder;
}

const char *InputPath()
{
    static const std::string path = [] {
        for (int type : { NodeType::Model, NodeType::Bitmap, NodeType::Font, NodeType::Material,
                 NodeType::Sound, NodeType::Music, NodeType::Particle, NodeType::Composite,
                 NodeType::Fragment, NodeType::Glow }) {
            GameData::RegisterPayload(type, MakeFuzzRecord);
        }
        return Scratch().PathOf("input.gdt");
    }();
    return path.c_str();
}

void LoadAll(GameData &data, DataNode *node)
{
    data.LoadNode(node);
    for (DataNode *c = node->FirstChild(); c; c = c->NextSibling()) {
        LoadAll(data, c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const char *path = InputPath();
    {
        File out;
        if (!out.OpenWrite(path)
            || (size > 0 && out.Write(bytes, static_cast<int>(size)) != static_cast<int>(size))) {
            return 0;
        }
    }

    GameData data;
    if (data.Open(path)) {
        data.KeepOpen();
        LoadAll(data, data.Root());
        data.GetComposite("Portal");
        if (StringTable *table = data.GetStringTable("Strings")) {
            for (int i = 0; i < table->KeyCount(); i++) {
                table->Get(table->Key(i));
            }
        }
        data.CloseKept();
    }

    File in;
    if (!in.OpenRead(path)) {
        return 0;
    }
    StringTable table;
    if (table.Read(in)) {
        for (int l = 0; l < table.LanguageCount(); l++) {
            table.SetLanguage(table.LanguageName(l));
            for (int i = 0; i < table.KeyCount(); i++) {
                table.Get(table.Key(i));
            }
        }
    }
    in.Seek(0);
    BinaryBlob blob;
    blob.Read(in);
    in.Seek(0);
    Color color;
    color.Read(in);
    return 0;
}
