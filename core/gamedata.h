// The game-data archive: one packed file that starts with a directory tree of
// named, typed nodes (one per item, grouped in sections) followed by the items'
// records. The whole directory is read when the archive opens; each item's
// record is read the first time somebody asks for the item, once.
//
// Layout (little-endian; a magic is four letters read big-endian and stored
// little-endian, so 'GDC1' is the bytes 31 43 44 47):
//   file   := u32 'GDC1', dir (the root), the records
//   dir    := u32 'GDN1', counted name, counted text,
//             u32 offset (from the first byte after the whole directory),
//             u16 n, n x (u16 child type, dir)
//
// The record readers of the item types live with their subsystems. Each one
// plugs into the payload factory (GameData::RegisterPayload) before the archive
// is opened; core registers the string table, the colour and the blob itself.
// An item whose type has no registered reader is kept in the tree with no payload: it
// is found by name, but loading it fails and its getter answers null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class File;
class StringTable;
class BinaryBlob;
struct Color;

// Node type codes. Sections are bare nodes; items carry a payload.
namespace NodeType {
enum : int {
    Root = 0, // the tree's root only; never stored as a child type
    ModelSection = 1,
    Model = 2,
    SubItem = 3, // a view into its parent's payload (material, font, particle)
    BitmapSection = 4,
    Bitmap = 5,
    FontSection = 6,
    Font = 7,
    StringSection = 8,
    StringTable = 9,
    MaterialSection = 10, // inside the model section
    Material = 11,
    MaterialRef = 12, // child of a model: names a material item
    SoundSection = 13,
    Sound = 14,
    MusicSection = 15,
    Music = 16,
    ParticleSection = 17,
    Particle = 18,
    ColorSection = 19,
    Color = 20,
    CompositeSection = 21, // inside the particle section
    Composite = 22,
    FragmentSection = 23,
    Fragment = 24,
    GlowSection = 25,
    Glow = 26,
    BinarySection = 27,
    Binary = 28,
    Last = 28,
};
} // namespace NodeType

bool IsSectionType(int type);
bool IsNodeType(int type); // 1 to 28
// The name of a section's default node ("Models", ...), null for other types.
const char *DefaultSectionName(int type);

// A unique address per payload class: lets the typed getters check what they
// cast to. Works for classes that are only declared.
template <typename T> inline char PayloadTag = 0;

// The payload object of an item node, built empty with the node and filled by
// Read. Subsystems wrap their record classes in PayloadOf<T>, or derive from
// Payload when their type needs one of the hooks below.
class Payload {
public:
    using TemplateLookup = std::function<Payload *(const char *name)>;

    virtual ~Payload() = default;
    virtual bool Read(File &file) = 0;
    virtual bool Write(File &file) = 0;
    // The object the getters hand out, and the tag of its class.
    virtual void *Object() = 0;
    virtual const void *Tag() const = 0;

    // Hooks called after the record was read, by item type.
    // Model: the material of its n-th material reference goes into slot n.
    virtual void SetMaterial(int slot, Payload *material);
    // Material, font, particle: the n-th sub-object in the payload's own chain
    // (its bitmaps), for the n-th sub-item view; null when there is none.
    virtual void *SubObject(int index);
    // Composite: each entry without a template asks for it by name (null when
    // the particle section has none, or it failed to load). False fails the load.
    virtual bool BindTemplates(const TemplateLookup &lookup);
};

template <typename T> class PayloadOf : public Payload {
public:
    T object;
    bool Read(File &file) override { return object.Read(file); }
    bool Write(File &file) override { return object.Write(file); }
    void *Object() override { return &object; }
    const void *Tag() const override { return &PayloadTag<T>; }
};

using PayloadFactory = std::unique_ptr<Payload> (*)();
template <typename T> std::unique_ptr<Payload> MakePayload()
{
    return std::make_unique<PayloadOf<T>>();
}

// Ready-made record bytes, written as they are (the builder's way to place a
// record it got from elsewhere). It cannot be read back.
class RawPayload : public Payload {
public:
    RawPayload(const void *data, std::uint32_t size);
    bool Read(File &file) override;
    bool Write(File &file) override;
    void *Object() override;
    const void *Tag() const override { return &PayloadTag<RawPayload>; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads n bytes into out without trusting n: memory grows with what arrives,
// so a damaged count cannot make a large allocation. False when fewer arrive.
bool ReadExactly(File &file, std::uint32_t n, std::vector<std::uint8_t> &out);

// One node of the directory tree. Children keep the order they were added in.
class DataNode {
public:
    static constexpr int MaxName = 31;
    static constexpr int MaxText = 259;
    static constexpr std::uint32_t Magic = 0x47444E31; // 'GDN1'

    explicit DataNode(int type);
    DataNode(const DataNode &) = delete;
    DataNode &operator=(const DataNode &) = delete;
    // Unlinks the node from its parent and deletes its children.
    ~DataNode();

    // Null when a child of that name exists (ignoring case; a null name skips
    // the check) or the type is not a node type. Items get their empty payload
    // from the factory (none when their type has no reader registered).
    DataNode *AddChild(int type, const char *name);
    DataNode *FindChild(const char *name) const;           // ignoring case
    DataNode *FindTyped(int type, const char *name) const; // also of the type
    DataNode *FindSection(int type) const;                 // first child of the type
    DataNode *FindOfType(int type);                        // depth-first, this node first
    DataNode *Root();
    // Takes the name unless a sibling already has it (ignoring case).
    bool SetUniqueName(const char *name);
    void SetName(const char *name); // at most MaxName characters kept
    void SetText(const char *text); // at most MaxText characters kept

    int Type() const { return type_; }
    const char *Name() const { return name_; }
    const char *Text() const { return text_; }
    DataNode *Parent() const { return parent_; }
    DataNode *FirstChild() const { return firstChild_; }
    DataNode *NextSibling() const { return nextSibling_; }
    std::uint32_t PayloadOffset() const { return offset_; }
    bool IsLoaded() const { return state_ == State::Loaded; }
    bool HasFailed() const { return state_ == State::Failed; }

    // The payload, loaded or not (null for sections, references, views and
    // items without a reader). The builder fills it before writing.
    Payload *GetPayload() const { return payload_.get(); }
    void SetPayload(std::unique_ptr<Payload> payload);
    // The payload object when it is a T, else null.
    template <typename T> T *Object() const
    {
        Payload *p = payload_.get();
        return p && p->Tag() == &PayloadTag<T> ? static_cast<T *>(p->Object()) : nullptr;
    }
    // Material reference: the material item once resolved. Material item: how
    // many references resolved to it.
    DataNode *Target() const { return target_; }
    std::uint16_t UseCount() const { return useCount_; }
    // Sub-item view: the object of the parent's payload it stands for.
    void *View() const { return view_; }

    // Reads this node's directory record (replacing its children). Fails on a
    // bad magic, a short read, a child type that is not a node type, a child
    // count that cannot fit in bytesLeft, or nesting deeper than maxDepth.
    bool ReadDirectory(File &file, int depth, int maxDepth, std::uint32_t bytesLeft);
    bool WriteDirectory(File &file, int depth, int maxDepth) const;
    // Adds base to the payload offset of this node and all below it.
    void Rebase(std::uint32_t base);
    // Loads the payload once (sections succeed at once). A record that failed
    // stays failed: every later call answers false.
    bool ReadPayload(File &file);
    // Writes this node's record and then its children's, setting each payload
    // offset relative to base. False on a short write or an item without payload.
    bool WritePayload(File &file, std::uint32_t base);

private:
    enum class State { Unloaded, Loading, Loaded, Failed };

    bool ReadItem(File &file);
    bool ReadMaterialRef(File &file);
    bool AfterRecord(File &file);
    void Unlink();

    int type_;
    State state_ = State::Unloaded;
    std::uint32_t offset_ = 0;
    char name_[MaxName + 1] = {};
    char text_[MaxText + 1] = {};
    DataNode *parent_ = nullptr;
    DataNode *firstChild_ = nullptr;
    DataNode *nextSibling_ = nullptr;
    std::unique_ptr<Payload> payload_;
    DataNode *target_ = nullptr;
    std::uint16_t useCount_ = 0;
    void *view_ = nullptr;
};

// The archive: its file name, the tree (root "Game Data" with the default
// sections) and the file kept open during start-up's many loads.
class GameData {
public:
    static constexpr std::uint32_t Magic = 0x47444331; // 'GDC1'
    static constexpr int MaxFileName = 259;
    // The real tree is four levels deep; a damaged one must not exhaust the stack.
    static constexpr int MaxDepth = 16;

    GameData();
    GameData(const GameData &) = delete;
    GameData &operator=(const GameData &) = delete;
    ~GameData();

    // Resets the tree, takes the name (".gdt" appended unless it contains
    // ".gdt" or ".GDT"), reads the magic and the directory, rebases the offsets
    // and re-creates missing default sections. False when the file cannot be
    // opened, the magic is wrong, the directory is damaged or the name with
    // its extension is over MaxFileName (the default tree is there then).
    bool Open(const char *name);
    // Keeps the archive open for every load until CloseKept.
    bool KeepOpen();
    void CloseKept();
    // Loads a node's payload once, with the kept file or the archive opened
    // just for this load. False for null, for a failed record, and when the
    // archive cannot be opened.
    bool LoadNode(DataNode *node);

    // Item types only: the first child of the type's section (a direct child
    // of the root) with that name ignoring case, null unless it has the type.
    DataNode *Find(int type, const char *name);
    // Find and LoadNode: the loaded payload or null.
    Payload *GetPayload(int type, const char *name);
    template <typename T> T *Get(int type, const char *name)
    {
        Payload *p = GetPayload(type, name);
        return p && p->Tag() == &PayloadTag<T> ? static_cast<T *>(p->Object()) : nullptr;
    }
    StringTable *GetStringTable(const char *name);
    Color *GetColor(const char *name);
    BinaryBlob *GetBinary(const char *name);
    // First child of that name, whatever its type, of the first composite
    // section found depth-first; loaded.
    Payload *GetComposite(const char *name);
    // Section types only: the first node of the type, depth-first from the root.
    DataNode *FindSection(int type);
    // CloseKept, delete the tree (and every payload), build the default tree.
    void Reset();

    DataNode *Root() const { return root_.get(); }
    const char *FileName() const { return fileName_; }
    bool IsKeptOpen() const { return kept_ != nullptr; }
    // Why the last Open failed, for the tools ("" after a success).
    const char *LastError() const { return lastError_; }

    // Writes the tree as an archive (the content builder and tests; the game
    // never writes). Offsets are set in two passes: the directory's size does
    // not depend on their values. Afterwards the offsets are absolute, as after
    // Open. False on any failed write or a tree the reader would refuse.
    bool Write(const char *fileName);

    // The payload factory, shared by every archive. Subsystems register the
    // reader of their item type at start-up before the archive is opened; null
    // removes it. Types that are not item types are ignored.
    static void RegisterPayload(int type, PayloadFactory factory);
    static PayloadFactory PayloadFactoryFor(int type);

private:
    void BuildDefaultTree();
    void CreateMissingSections();
    bool Fail(const char *why);

    char fileName_[MaxFileName + 1] = {};
    std::unique_ptr<DataNode> root_;
    std::unique_ptr<File> kept_;
    const char *lastError_ = "";
};
