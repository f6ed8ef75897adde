// The game-data archive: directory tree, lazy payload loads and the writer.
#include "core/gamedata.h"

#include "core/file.h"
#include "core/strings.h"
#include "core/text.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The default sections, in the order of the default tree.
struct SectionInfo {
    int type;
    const char *name;
};
constexpr SectionInfo Sections[] = {
    { NodeType::ModelSection, "Models" },
    { NodeType::MaterialSection, "Materials" },
    { NodeType::BitmapSection, "Bitmaps" },
    { NodeType::FontSection, "Fonts" },
    { NodeType::StringSection, "Strings" },
    { NodeType::SoundSection, "Sounds" },
    { NodeType::MusicSection, "Music" },
    { NodeType::ParticleSection, "Particles" },
    { NodeType::CompositeSection, "Composites" },
    { NodeType::ColorSection, "Colors" },
    { NodeType::FragmentSection, "Fragments" },
    { NodeType::GlowSection, "Glows" },
    { NodeType::BinarySection, "Binary" },
};

// The item types that Find serves: each sits in the section whose code is one less.
bool IsFindableItem(int type)
{
    // Materials and composites are left out because their sections lie inside the model and
    // particle sections, while Find looks only at sections directly under the root.
    switch (type) {
    case NodeType::Model:
    case NodeType::Bitmap:
    case NodeType::Font:
    case NodeType::StringTable:
    case NodeType::Sound:
    case NodeType::Music:
    case NodeType::Particle:
    case NodeType::Color:
    case NodeType::Fragment:
    case NodeType::Glow:
    case NodeType::Binary:
        return true;
    default:
        return false;
    }
}

// Items whose node owns a payload object (references and views do not).
bool HasPayloadObject(int type)
{
    // The range check comes first, so a type that passes here is also a valid index into
    // Factories.
    return IsNodeType(type) && !IsSectionType(type) && type != NodeType::SubItem
        && type != NodeType::MaterialRef;
}

// The factory, holding core's own record types from the start. Constant
// initialisation: registration from any start-up code finds it ready.
constexpr std::array<PayloadFactory, NodeType::Last + 1> BuiltInFactories()
{
    // Entries not filled in below stay null, and a node of such a type gets no payload until a
    // factory is registered.
    std::array<PayloadFactory, NodeType::Last + 1> table {};
    table[NodeType::StringTable] = MakePayload<StringTable>;
    table[NodeType::Color] = MakePayload<Color>;
    table[NodeType::Binary] = MakePayload<BinaryBlob>;
    return table;
}
std::array<PayloadFactory, NodeType::Last + 1> Factories = BuiltInFactories();

// Copies at most limit bytes and always terminates, so out needs room for limit + 1. A null text
// gives an empty one.
void CopyLimited(char *out, const char *in, int limit)
{
    std::size_t n = in ? std::strlen(in) : 0;
    if (n > static_cast<std::size_t>(limit)) {
        n = static_cast<std::size_t>(limit);
    }
    if (n) {
        std::memcpy(out, in, n);
    }
    out[n] = '\0';
}

// Smallest child entry: its type, then magic, two empty strings, offset, count.
constexpr std::uint32_t MinChildBytes = 2 + 4 + 2 + 2 + 4 + 2;

bool SeekTo(File &file, std::uint32_t offset)
{
    // File::Seek takes an int, so a larger offset cannot be reached. This also turns away the
    // 0xFFFFFFFF that Rebase stores for an offset out of range.
    if (offset > static_cast<std::uint32_t>(INT_MAX)) {
        return false;
    }
    int position = static_cast<int>(offset);
    return file.Seek(position) == position;
}

} // namespace

bool IsSectionType(int type)
{
    switch (type) {
    case 1:
    case 4:
    case 6:
    case 8:
    case 10:
    case 13:
    case 15:
    case 17:
    case 19:
    case 21:
    case 23:
    case 25:
    case 27:
        return true;
    default:
        return false;
    }
}

bool IsNodeType(int type)
{
    return type >= 1 && type <= NodeType::Last;
}

const char *DefaultSectionName(int type)
{
    for (const SectionInfo &s : Sections) {
        if (s.type == type) {
            return s.name;
        }
    }
    return nullptr;
}

// The defaults of these three hooks suit a record that has no materials, sub-objects or templates.
// BindTemplates answers true because AfterRecord passes its result on as the success of the whole
// load.
void Payload::SetMaterial(int, Payload *) { }

void *Payload::SubObject(int)
{
    return nullptr;
}

bool Payload::BindTemplates(const TemplateLookup &)
{
    return true;
}

// Null data gives an empty payload, whatever the size says.
RawPayload::RawPayload(const void *data, std::uint32_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    if (p) {
        bytes_.assign(p, p + size);
    }
}

bool RawPayload::Read(File &)
{
    // Raw bytes are only handed in through the constructor, for writing; there is no record layout
    // to read them back by.
    return false;
}

bool RawPayload::Write(File &file)
{
    std::size_t done = 0;
    while (done < bytes_.size()) {
        std::size_t left = bytes_.size() - done;
        // File::Write counts in int, so the bytes go out in pieces of at most 1 MiB: 2.5 MiB takes
        // two full pieces and one of half a MiB.
        int n = static_cast<int>(left < (1u << 20) ? left : (1u << 20));
        if (file.Write(bytes_.data() + done, n) != n) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void *RawPayload::Object()
{
    // The result points to the byte vector itself, not to its first byte.
    return &bytes_;
}

bool ReadExactly(File &file, std::uint32_t n, std::vector<std::uint8_t> &out)
{
    out.clear();
    // The vector grows a piece at a time, each piece only after the previous
    // one arrived in full.
    constexpr std::uint32_t Piece = 1u << 16;
    std::uint32_t done = 0;
    while (done < n) {
        // With n at 150000 the steps are 65536, 65536 and 18928. A damaged length far beyond the
        // file's end therefore fails after at most one piece too many, instead of reserving the
        // whole claimed size.
        std::uint32_t step = n - done < Piece ? n - done : Piece;
        out.resize(done + step);
        if (file.Read(out.data() + done, static_cast<int>(step)) != static_cast<int>(step)) {
            out.clear();
            out.shrink_to_fit();
            return false;
        }
        done += step;
    }
    return true;
}

// ---- DataNode ----

DataNode::DataNode(int type)
    : type_(type)
{
    // The factory is asked once, at construction, so a type must be registered before the tree
    // that holds its nodes is built. A node made earlier keeps an empty payload_ and cannot be
    // loaded.
    if (HasPayloadObject(type)) {
        PayloadFactory make = GameData::PayloadFactoryFor(type);
        if (make) {
            payload_ = make();
        }
    }
}

DataNode::~DataNode()
{
    while (firstChild_) {
        // The child's destructor calls Unlink, which moves firstChild_ on to the next sibling;
        // without that this loop would not end.
        delete firstChild_; // unlinks itself
    }
    Unlink();
}

// Takes the node out of its parent's list but keeps its own children. It walks the links rather
// than the nodes, so the first child needs no special case. A second call does nothing, as parent_
// is null by then.
void DataNode::Unlink()
{
    if (!parent_) {
        return;
    }
    DataNode **link = &parent_->firstChild_;
    while (*link && *link != this) {
        link = &(*link)->nextSibling_;
    }
    if (*link) {
        *link = nextSibling_;
    }
    parent_ = nullptr;
    nextSibling_ = nullptr;
}

DataNode *DataNode::AddChild(int type, const char *name)
{
    // A null name skips the duplicate check. ReadDirectory uses this, since it must create the
    // child before it can read the child's name.
    if (!IsNodeType(type) || (name && FindChild(name))) {
        return nullptr;
    }
    auto *child = new DataNode(type);
    child->SetName(name);
    child->parent_ = this;
    // The child goes to the end of the list. Order matters: the directory is written in it, and
    // AfterRecord numbers material slots and sub-objects by it.
    DataNode **link = &firstChild_;
    while (*link) {
        link = &(*link)->nextSibling_;
    }
    *link = child;
    return child;
}

// Looks at direct children only and returns the first match, whatever its type; callers that need
// a certain type check it or use FindTyped.
DataNode *DataNode::FindChild(const char *name) const
{
    if (!name) {
        return nullptr;
    }
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        if (SameText(c->name_, name)) {
            return c;
        }
    }
    return nullptr;
}

DataNode *DataNode::FindTyped(int type, const char *name) const
{
    if (!name) {
        return nullptr;
    }
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        if (c->type_ == type && SameText(c->name_, name)) {
            return c;
        }
    }
    return nullptr;
}

// Looks at direct children only. For a section nested deeper, such as the materials inside the
// models, use FindOfType or search in two steps.
DataNode *DataNode::FindSection(int type) const
{
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        if (c->type_ == type) {
            return c;
        }
    }
    return nullptr;
}

// Depth first, starting with this node: a match deep inside the first child wins over a match in
// the second child itself.
DataNode *DataNode::FindOfType(int type)
{
    if (type_ == type) {
        return this;
    }
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        if (DataNode *found = c->FindOfType(type)) {
            return found;
        }
    }
    return nullptr;
}

DataNode *DataNode::Root()
{
    DataNode *n = this;
    while (n->parent_) {
        n = n->parent_;
    }
    return n;
}

bool DataNode::SetUniqueName(const char *name)
{
    if (parent_) {
        for (DataNode *c = parent_->firstChild_; c; c = c->nextSibling_) {
            // The node itself is skipped, so it may be given its present name again. Only siblings
            // are compared; the same name elsewhere in the tree is no conflict.
            if (c != this && name && SameText(c->name_, name)) {
                return false;
            }
        }
    }
    SetName(name);
    return true;
}

void DataNode::SetName(const char *name)
{
    CopyLimited(name_, name, MaxName);
}

void DataNode::SetText(const char *text)
{
    CopyLimited(text_, text, MaxText);
}

void DataNode::SetPayload(std::unique_ptr<Payload> payload)
{
    // The new payload counts as unloaded, which also clears an earlier failure, so the next
    // ReadPayload reads a record into it. WritePayload does not look at the state and can write it
    // as it is.
    payload_ = std::move(payload);
    state_ = State::Unloaded;
}

// Reads one node and, through recursion, everything below it: magic, name, text, offset, child
// count, then a type word before each child. bytesLeft is what the file still holds from this
// node's magic on, and maxDepth bounds the recursion. On failure the node may be left half filled;
// GameData::Open then rebuilds the whole tree.
bool DataNode::ReadDirectory(File &file, int depth, int maxDepth, std::uint32_t bytesLeft)
{
    std::uint32_t magic = 0;
    if (depth > maxDepth || !file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    // Children already present, such as the default sections under the root, give way to those in
    // the file.
    while (firstChild_) {
        delete firstChild_;
    }
    name_[0] = '\0';
    int start = file.Tell();
    std::uint16_t count = 0;
    // ReadString keeps what fits and skips the rest, so later fields stay put.
    if (file.ReadString(name_, sizeof name_) == 0 || file.ReadString(text_, sizeof text_) == 0
        || !file.ReadValue(offset_) || !file.ReadValue(count)) {
        return false;
    }
    // The 4 is the magic, read before start was taken. With both strings empty the rest is 2 + 2 +
    // 4 + 2 = 10 bytes, so used is 14; with the type word in front that makes the 16 of
    // MinChildBytes.
    std::uint32_t used = 4 + static_cast<std::uint32_t>(file.Tell() - start);
    if (used > bytesLeft) {
        return false; // a string skipped past the end of the file
    }
    bytesLeft -= used;
    // Refuses a count the remaining bytes cannot hold before any child is made: 100 children need
    // at least 1600 bytes.
    if (static_cast<std::uint64_t>(count) * MinChildBytes > bytesLeft) {
        return false;
    }
    for (int i = 0; i < count; i++) {
        std::uint16_t type = 0;
        if (bytesLeft < MinChildBytes || !file.ReadValue(type)) {
            return false;
        }
        // An unknown type has no record layout to skip: the directory is damaged.
        DataNode *child = AddChild(type, nullptr);
        if (!child) {
            return false;
        }
        int before = file.Tell();
        if (!child->ReadDirectory(file, depth + 1, maxDepth, bytesLeft - 2)) {
            return false;
        }
        // The child was allowed bytesLeft - 2 and fails if it uses more, so this subtraction
        // cannot wrap below zero.
        bytesLeft -= 2 + static_cast<std::uint32_t>(file.Tell() - before);
    }
    return true;
}

bool DataNode::WriteDirectory(File &file, int depth, int maxDepth) const
{
    int count = 0;
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        count++;
    }
    // The depth limit is the one Open reads with, and the count is stored in 16 bits, so a tree
    // that could not be read back is refused here.
    if (depth > maxDepth || count > 0xFFFF) {
        return false;
    }
    std::size_t nameLength = std::strlen(name_);
    std::size_t textLength = std::strlen(text_);
    // WriteString returns 2 plus the bytes that went out, so comparing with the full length
    // catches a short write.
    if (!file.WriteValue(Magic) || file.WriteString(name_) != 2 + int(nameLength)
        || file.WriteString(text_) != 2 + int(textLength) || !file.WriteValue(offset_)
        || !file.WriteValue(static_cast<std::uint16_t>(count))) {
        return false;
    }
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        if (!file.WriteValue(static_cast<std::uint16_t>(c->type_))
            || !c->WriteDirectory(file, depth + 1, maxDepth)) {
            return false;
        }
    }
    return true;
}

void DataNode::Rebase(std::uint32_t base)
{
    // An offset pushed past 4 GiB cannot be a place in the file: it stays
    // out of range (and its load fails) instead of wrapping onto real data.
    std::uint64_t moved = static_cast<std::uint64_t>(offset_) + base;
    offset_ = moved > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(moved);
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        c->Rebase(base);
    }
}

// Loads the node at most once and remembers the outcome: a loaded node answers true and a failed
// one false without touching the file. Sections and the root have no record, a material reference
// loads the material it names, and other items read their own record. The file position afterwards
// is unspecified, so each load seeks for itself.
bool DataNode::ReadPayload(File &file)
{
    switch (state_) {
    case State::Loaded:
        return true;
    case State::Failed:
    case State::Loading: // a reference cycle in a damaged archive
        return false;
    case State::Unloaded:
        break;
    }
    if (type_ == NodeType::Root || IsSectionType(type_)) {
        state_ = State::Loaded;
        return true;
    }
    if (type_ == NodeType::MaterialRef) {
        return ReadMaterialRef(file);
    }
    if (type_ == NodeType::SubItem) {
        // A sub-item has no record reader of its own. Only its offset is checked here; its view_
        // is set by the parent item in AfterRecord.
        bool ok = SeekTo(file, offset_);
        state_ = ok ? State::Loaded : State::Failed;
        return ok;
    }
    return ReadItem(file);
}

bool DataNode::ReadItem(File &file)
{
    if (!payload_) {
        return false; // no reader for this type: stays unloaded
    }
    // Set before anything is read, so a load that comes back to this node through its references
    // is refused in ReadPayload instead of recursing without end.
    state_ = State::Loading;
    // The order matters: AfterRecord asks the payload for sub-objects and hands it materials,
    // which needs its record read first. A failure there, such as a missing material, fails this
    // item too.
    bool ok = SeekTo(file, offset_) && payload_->Read(file) && AfterRecord(file);
    if (!ok) {
        // Nothing half-read is handed out later: the node stays failed and
        // its payload goes back to an empty one.
        PayloadFactory make = GameData::PayloadFactoryFor(type_);
        // Only a payload of the kind the factory makes is replaced by an empty one. One of another
        // kind, put in through SetPayload, is kept.
        if (make && payload_->Tag() == make()->Tag()) {
            payload_ = make();
        }
    }
    state_ = ok ? State::Loaded : State::Failed;
    return ok;
}

bool DataNode::AfterRecord(File &file)
{
    switch (type_) {
    case NodeType::Model: {
        int slot = 0;
        for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
            if (c->type_ != NodeType::MaterialRef) {
                continue;
            }
            if (!c->ReadPayload(file) || !c->target_) {
                return false;
            }
            // Slots count only the material references, in child order: a reference, a sub-item
            // and another reference give slots 0 and 1. The pointer stays owned by the material's
            // node, so models naming the same material share one payload.
            payload_->SetMaterial(slot++, c->target_->payload_.get());
        }
        return true;
    }
    case NodeType::Material:
    case NodeType::Font:
    case NodeType::Particle: {
        int index = 0;
        for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
            if (c->type_ != NodeType::SubItem) {
                continue;
            }
            if (!c->ReadPayload(file)) {
                return false;
            }
            // The view points to what the parent's payload returns for this index, counting
            // sub-items only. The child does not own it.
            c->view_ = payload_->SubObject(index++);
        }
        return true;
    }
    case NodeType::Composite: {
        // Templates come from the particle section that holds this composite's section.
        DataNode *particles = parent_ ? parent_->parent_ : nullptr;
        auto lookup = [&file, particles](const char *name) -> Payload * {
            DataNode *t = particles ? particles->FindTyped(NodeType::Particle, name) : nullptr;
            // A template is loaded on demand while the composite is loading. A missing one and one
            // that fails to load both give null, and BindTemplates decides what that means for the
            // composite.
            return t && t->ReadPayload(file) ? t->payload_.get() : nullptr;
        };
        return payload_->BindTemplates(lookup);
    }
    default:
        return true;
    }
}

// Resolves the reference by its own name, looking in the materials section inside the root's model
// section, and then loads that material. The reference succeeds only if the material does.
bool DataNode::ReadMaterialRef(File &file)
{
    state_ = State::Loading;
    if (!target_) {
        DataNode *models = Root()->FindSection(NodeType::ModelSection);
        DataNode *materials = models ? models->FindSection(NodeType::MaterialSection) : nullptr;
        DataNode *material = materials ? materials->FindChild(name_) : nullptr;
        // Only a material item can be a model's material.
        if (!material || material->type_ != NodeType::Material) {
            state_ = State::Failed;
            return false;
        }
        // The target is kept, so the search and the use count happen once for each reference, not
        // once for each load.
        target_ = material;
        material->useCount_++;
    }
    bool ok = target_->ReadPayload(file);
    state_ = ok ? State::Loaded : State::Failed;
    return ok;
}

// Writes this node's record and then its children's, noting where each record starts. It loads
// nothing: a payload not yet read is written in its present state, so whoever rewrites an archive
// must load its items first.
bool DataNode::WritePayload(File &file, std::uint32_t base)
{
    offset_ = 0;
    if (HasPayloadObject(type_)) {
        int position = file.Tell();
        // An item without a payload cannot be written, and that fails the whole write. The
        // position test also catches a failed Tell, which returns 0.
        if (!payload_ || position < static_cast<int>(base)) {
            return false;
        }
        // Offsets in the file count from the end of the directory: with base 500, a record at 740
        // is stored as 240, and Rebase turns that back into 740.
        offset_ = static_cast<std::uint32_t>(position) - base;
        if (!payload_->Write(file)) {
            return false;
        }
    }
    for (DataNode *c = firstChild_; c; c = c->nextSibling_) {
        if (!c->WritePayload(file, base)) {
            return false;
        }
    }
    return true;
}

// ---- GameData ----

GameData::GameData()
{
    BuildDefaultTree();
}

GameData::~GameData()
{
    CloseKept();
}

void GameData::RegisterPayload(int type, PayloadFactory factory)
{
    // Types that own no payload are ignored without notice.
    if (HasPayloadObject(type)) {
        Factories[static_cast<std::size_t>(type)] = factory;
    }
}

PayloadFactory GameData::PayloadFactoryFor(int type)
{
    return HasPayloadObject(type) ? Factories[static_cast<std::size_t>(type)] : nullptr;
}

void GameData::BuildDefaultTree()
{
    // Replacing root_ destroys the old tree, so node and payload pointers handed out earlier are
    // invalid after Open, Reset or a failure in Open.
    root_ = std::make_unique<DataNode>(NodeType::Root);
    root_->SetName("Game Data");
    CreateMissingSections();
}

void GameData::CreateMissingSections()
{
    for (const SectionInfo &s : Sections) {
        if (s.type == NodeType::MaterialSection || s.type == NodeType::CompositeSection) {
            continue; // made with their parents below
        }
        DataNode *section = root_->FindSection(s.type);
        bool created = false;
        if (!section) {
            section = root_->AddChild(s.type, s.name);
            created = section != nullptr;
        }
        // The materials section is added to a model section read from a file as well as to a new
        // one.
        if (section && s.type == NodeType::ModelSection
            && !section->FindSection(NodeType::MaterialSection)) {
            section->AddChild(NodeType::MaterialSection, "Materials");
        }
        // Composites are added only to a particle section made just now; one that came from an
        // archive stays as it was read.
        if (created && s.type == NodeType::ParticleSection) {
            section->AddChild(NodeType::CompositeSection, "Composites");
        }
    }
}

void GameData::Reset()
{
    CloseKept();
    BuildDefaultTree();
}

// Leaves the default tree in place of a half-read one, so the object stays usable. It always
// returns false, so Open can end with it in one statement.
bool GameData::Fail(const char *why)
{
    lastError_ = why;
    CloseKept();
    BuildDefaultTree();
    return false;
}

// Reads only the directory; records are loaded later by LoadNode, which opens the file again by
// fileName_. The extension is added when the name has none, and whatever was open before is
// dropped first, even if this call then fails.
bool GameData::Open(const char *name)
{
    Reset();
    lastError_ = "";
    char full[MaxFileName + 1] = {};
    CopyLimited(full, name, MaxFileName);
    if (!std::strstr(full, ".gdt") && !std::strstr(full, ".GDT")) {
        // A name cut to fit would be another file: refuse it instead.
        if (std::strlen(full) + 4 > static_cast<std::size_t>(MaxFileName)) {
            return Fail("the file name is too long");
        }
        std::strcat(full, ".gdt");
    }
    std::memcpy(fileName_, full, sizeof fileName_);

    File file;
    if (!file.OpenRead(fileName_)) {
        return Fail("the file cannot be opened");
    }
    std::uint32_t size = FileSize(fileName_);
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || magic != Magic) {
        return Fail("the file is not a game-data archive");
    }
    // The four bytes of the archive's own magic are already read, so they are taken off the size.
    // A file shorter than that gives 0 instead of wrapping.
    if (!root_->ReadDirectory(file, 0, MaxDepth, size >= 4 ? size - 4 : 0)) {
        return Fail("the directory is damaged");
    }
    // The records follow the directory directly, so the position after reading it is the base that
    // turns stored offsets into places in the file.
    root_->Rebase(static_cast<std::uint32_t>(file.Tell()));
    CreateMissingSections();
    return true;
}

// Saves LoadNode from opening the file for each item. Call it after Open, which closes a kept
// file. If it fails, loads still work by opening the file each time.
bool GameData::KeepOpen()
{
    CloseKept();
    auto file = std::make_unique<File>();
    if (!file->OpenRead(fileName_)) {
        return false;
    }
    kept_ = std::move(file);
    return true;
}

void GameData::CloseKept()
{
    kept_.reset();
}

bool GameData::LoadNode(DataNode *node)
{
    if (!node) {
        return false;
    }
    // The known outcomes are answered first, so no file is opened for them.
    if (node->IsLoaded()) {
        return true;
    }
    if (node->HasFailed()) {
        return false;
    }
    if (kept_) {
        return node->ReadPayload(*kept_);
    }
    File file;
    // A file that cannot be opened does not mark the node as failed, so a later call tries again.
    if (!file.OpenRead(fileName_)) {
        return false;
    }
    return node->ReadPayload(file);
}

DataNode *GameData::Find(int type, const char *name)
{
    if (!IsFindableItem(type)) {
        return nullptr;
    }
    // An item's section has the type code just below its own, which holds for the types
    // IsFindableItem lets through.
    DataNode *section = root_->FindSection(type - 1);
    DataNode *item = section ? section->FindChild(name) : nullptr;
    // The name search ignores types, so a child of another type with this name is turned away
    // here.
    return item && item->Type() == type ? item : nullptr;
}

Payload *GameData::GetPayload(int type, const char *name)
{
    DataNode *node = Find(type, name);
    // A null node makes LoadNode return false, so it is not dereferenced. The payload stays owned
    // by the node.
    return LoadNode(node) ? node->GetPayload() : nullptr;
}

StringTable *GameData::GetStringTable(const char *name)
{
    return Get<StringTable>(NodeType::StringTable, name);
}

Color *GameData::GetColor(const char *name)
{
    return Get<Color>(NodeType::Color, name);
}

BinaryBlob *GameData::GetBinary(const char *name)
{
    return Get<BinaryBlob>(NodeType::Binary, name);
}

Payload *GameData::GetComposite(const char *name)
{
    // The composites lie inside the particle section, so the whole tree is searched rather than
    // the root's direct children.
    DataNode *section = root_->FindOfType(NodeType::CompositeSection);
    DataNode *item = section ? section->FindChild(name) : nullptr;
    return LoadNode(item) ? item->GetPayload() : nullptr;
}

DataNode *GameData::FindSection(int type)
{
    // Searches all levels, unlike DataNode::FindSection, and refuses item types, so the result is
    // a section or null.
    return IsSectionType(type) ? root_->FindOfType(type) : nullptr;
}

bool GameData::Write(const char *fileName)
{
    File file;
    if (!file.OpenWrite(fileName) || !file.WriteValue(Magic)) {
        return false;
    }
    // Pass 1: the directory with the old offsets, only to learn its size.
    if (!root_->WriteDirectory(file, 0, MaxDepth)) {
        return false;
    }
    // The first pass ends where the records begin, which makes this position the base for their
    // offsets.
    auto base = static_cast<std::uint32_t>(file.Tell());
    // The records, each node noting its offset; then pass 2 rewrites the
    // directory in place, now with the offsets (the same size as before).
    if (!root_->WritePayload(file, base) || file.Seek(4) != 4
        || !root_->WriteDirectory(file, 0, MaxDepth) || file.Tell() != static_cast<int>(base)) {
        return false;
    }
    // WritePayload left the offsets relative to the directory's end; this makes them absolute
    // places in the written file, the form Open also leaves them in.
    root_->Rebase(base);
    return true;
}
