// The settings tree and its file format.
#include "core/settings.h"

#include "core/file.h"

#include <cstring>

namespace {

// Copies at most length bytes and always ends the copy with a zero, so out needs room for length +
// 1. A null name gives an empty string. The name need not end at length: FindPath uses this to
// lift one segment out of a longer path.
void CopyName(char *out, const char *name, int length)
{
    int n = 0;
    if (name) {
        while (n < length && name[n]) {
            out[n] = name[n];
            n++;
        }
    }
    out[n] = '\0';
}

// A node of a type code that reads and discards a value the tree has no
// place for. One per type and thread, reused: a scratch group has no
// children, so nested unknown groups can share it.
Setting *ScratchNode(SettingType type)
{
    thread_local ByteSetting byteNode("", 0);
    thread_local ShortSetting shortNode("", 0);
    thread_local IntSetting intNode("", 0);
    thread_local FloatSetting floatNode("", 0.0f);
    thread_local BoolSetting boolNode("", false);
    thread_local StringSetting stringNode("", nullptr);
    thread_local SettingGroup groupNode("");
    switch (type) {
    case SettingType::Byte:
        return &byteNode;
    case SettingType::Short:
        return &shortNode;
    case SettingType::Int:
        return &intNode;
    case SettingType::Float:
        return &floatNode;
    case SettingType::Bool:
        return &boolNode;
    case SettingType::String:
        return &stringNode;
    case SettingType::Group:
        return &groupNode;
    }
    return nullptr;
}

// Bounds the paths CopyValues builds; a longer one is cut at this many bytes.
constexpr int MaxPathLength = 255;

} // namespace

// ---- Setting ----

Setting::Setting(SettingType type, const char *name)
    : type_(type)
{
    CopyName(name_, name, NameLength);
}

// A node owns every sibling after it, so deleting one from the middle of a chain would take the
// rest of the chain with it.
Setting::~Setting()
{
    // The chain is unlinked node by node so that a long one cannot recurse deeply.
    Setting *node = next_;
    next_ = nullptr;
    while (node) {
        Setting *after = node->next_;
        // With the link cleared, the deleted node's own destructor finds nothing to walk. Left
        // set, it would delete the rest of the chain and leave after pointing at freed memory.
        node->next_ = nullptr;
        delete node;
        node = after;
    }
}

bool Setting::Read(File &)
{
    return true;
}

bool Setting::Write(File &)
{
    return true;
}

// ---- values ----

template <typename T, SettingType Code> bool ValueSetting<T, Code>::Read(File &file)
{
    // Read into a local first, so a failed read keeps the old value and leaves loaded_ alone. The
    // result is true even then; a file that has ended is noticed by ReadEntries when it asks for
    // the next type code.
    T read {};
    if (file.ReadValue(read)) {
        value = read;
        loaded_ = true;
    }
    return true;
}

template <typename T, SettingType Code> bool ValueSetting<T, Code>::Write(File &file)
{
    return file.WriteValue(value);
}

// The member bodies above are visible only in this source file, so each value type has to be
// instantiated here. A new one needs its own line.
template class ValueSetting<std::uint8_t, SettingType::Byte>;
template class ValueSetting<std::int16_t, SettingType::Short>;
template class ValueSetting<std::int32_t, SettingType::Int>;
template class ValueSetting<float, SettingType::Float>;

bool BoolSetting::Read(File &file)
{
    std::uint8_t byte = 0;
    if (file.ReadValue(byte)) {
        // Any nonzero byte counts as true, while Write produces only 0 or 1.
        value = byte != 0;
        loaded_ = true;
    }
    return true;
}

bool BoolSetting::Write(File &file)
{
    return file.WriteValue(static_cast<std::uint8_t>(value ? 1 : 0));
}

StringSetting::StringSetting(const char *name, const char *text)
    : Setting(SettingType::String, name)
{
    SetText(text);
}

void StringSetting::SetText(const char *text)
{
    CopyName(text_, text, TextLength);
}

bool StringSetting::Read(File &file)
{
    // The counted string, taken whole into a scratch buffer first so that a
    // file ending inside it leaves the old text. Whatever exceeds the node's
    // length is skipped, so the entries after it stay in place.
    std::uint16_t length = 0;
    if (!file.ReadValue(length)) {
        return true;
    }
    char text[TextLength + 1] = {};
    // If TextLength were 63, a stored length of 100 would keep 63 bytes and skip the other 37.
    int keep = length < TextLength ? length : TextLength;
    if (file.Read(text, keep) != keep) {
        return true;
    }
    if (length > keep) {
        file.SeekRelative(length - keep);
    }
    // The whole array is copied, terminator included: text was zero-filled and at most TextLength
    // of its bytes were read into.
    std::memcpy(text_, text, sizeof text_);
    loaded_ = true;
    return true;
}

bool StringSetting::Write(File &file)
{
    int length = static_cast<int>(std::strlen(text_));
    // Success means the two-byte length and all the characters went out, so "abc" has to report 5.
    return file.WriteString(text_) == 2 + length;
}

// ---- groups ----

int FindPathSeparator(const char *path)
{
    for (int i = 0; path && path[i]; i++) {
        if (path[i] == '/' || path[i] == '\\') {
            return i;
        }
    }
    return -1;
}

SettingGroup::SettingGroup(const char *name)
    : Setting(SettingType::Group, name)
{
}

SettingGroup::~SettingGroup()
{
    // Deleting the first child is enough, because its destructor frees the siblings. Child groups
    // free their own children in the same way.
    delete first_;
}

bool SettingGroup::Read(File &file)
{
    return ReadEntries(file, 1);
}

bool SettingGroup::Write(File &file)
{
    return WriteEntries(file);
}

// Clears the flags of the whole subtree. Only values set them again while reading; ReadEntries
// does not mark groups.
void SettingGroup::ForgetLoaded()
{
    for (Setting *child = first_; child; child = child->next_) {
        child->loaded_ = false;
        if (child->type_ == SettingType::Group) {
            static_cast<SettingGroup *>(child)->ForgetLoaded();
        }
    }
}

// Reads entries of type code, name and value until a code of 0. The root starts at depth 0 and
// each nested group adds one, so the depth check bounds the recursion whatever the file holds. On
// failure the values already read stay in the tree. When a file repeats an entry, the later value
// wins.
bool SettingGroup::ReadEntries(File &file, int depth)
{
    if (depth > MaxSettingDepth) {
        return false;
    }
    for (;;) {
        // A file that ends before its closing 0 ends the read as a failure.
        std::uint16_t code = 0;
        if (!file.ReadValue(code)) {
            return false;
        }
        if (code == 0) {
            return true;
        }
        // The size of a value of unknown type cannot be known, so there is no way to step over it
        // and the read ends here.
        if (code > static_cast<std::uint16_t>(SettingType::String)) {
            return false;
        }
        SettingType type = static_cast<SettingType>(code);
        // As much of the name as a node holds; ReadString skips the rest of a
        // longer one, so the value after it stays in place.
        char name[NameLength + 1];
        if (file.ReadString(name, sizeof name) == 0) {
            return false;
        }
        // Type and name must both match. An entry whose name exists under another type goes to a
        // scratch node: its bytes are consumed and the tree keeps its value.
        Setting *child = FindChild(type, name);
        if (!child) {
            child = ScratchNode(type);
        }
        // Groups bypass Read, which would restart the depth at 1 and defeat the limit.
        bool ok = type == SettingType::Group
            ? static_cast<SettingGroup *>(child)->ReadEntries(file, depth + 1)
            : child->Read(file);
        if (!ok) {
            return false;
        }
    }
}

// Mirrors ReadEntries: code, counted name, value, in list order. Nested groups come back here
// through their Write, and each closes with its own 0, even when empty.
bool SettingGroup::WriteEntries(File &file)
{
    for (Setting *child = first_; child; child = child->next_) {
        int nameLength = static_cast<int>(std::strlen(child->name_));
        if (!file.WriteValue(static_cast<std::uint16_t>(child->type_))
            || file.WriteString(child->name_) != 2 + nameLength || !child->Write(file)) {
            return false;
        }
    }
    return file.WriteValue(static_cast<std::uint16_t>(0));
}

// Takes ownership of the node and adds it at the tail, so the saved order is the order of adding.
// Duplicates are not refused, but FindChild returns the first match and the later node stays
// hidden from lookups.
Setting *SettingGroup::Append(Setting *node)
{
    if (!node) {
        return nullptr;
    }
    // Walking the links rather than the nodes lets an empty list and a filled one share the same
    // code.
    Setting **link = &first_;
    while (*link) {
        link = &(*link)->next_;
    }
    *link = node;
    return node;
}

SettingGroup *SettingGroup::AddGroup(const char *name)
{
    return static_cast<SettingGroup *>(Append(new SettingGroup(name)));
}

ShortSetting *SettingGroup::AddShort(const char *name, std::int16_t value)
{
    return static_cast<ShortSetting *>(Append(new ShortSetting(name, value)));
}

IntSetting *SettingGroup::AddInt(const char *name, std::int32_t value)
{
    return static_cast<IntSetting *>(Append(new IntSetting(name, value)));
}

FloatSetting *SettingGroup::AddFloat(const char *name, float value)
{
    return static_cast<FloatSetting *>(Append(new FloatSetting(name, value)));
}

BoolSetting *SettingGroup::AddBool(const char *name, bool value)
{
    return static_cast<BoolSetting *>(Append(new BoolSetting(name, value)));
}

StringSetting *SettingGroup::AddString(const char *name, const char *text)
{
    return static_cast<StringSetting *>(Append(new StringSetting(name, text)));
}

Setting *SettingGroup::FindChild(SettingType type, const char *name) const
{
    if (!name) {
        return nullptr;
    }
    // The first byte first: most children differ there, which spares the
    // load of a large file a call per child.
    for (Setting *child = first_; child; child = child->next_) {
        if (child->type_ == type && child->name_[0] == name[0]
            && std::strcmp(child->name_, name) == 0) {
            return child;
        }
    }
    return nullptr;
}

SettingGroup *SettingGroup::FindGroup(const char *name) const
{
    return static_cast<SettingGroup *>(FindChild(SettingType::Group, name));
}

// Every segment but the last must name a group; only the last is looked up with the given type. A
// child whose own name contains a separator cannot be reached this way.
Setting *SettingGroup::FindPath(SettingType type, const char *path) const
{
    if (!path) {
        return nullptr;
    }
    const SettingGroup *group = this;
    for (;;) {
        int cut = FindPathSeparator(path);
        if (cut < 0) {
            return group->FindChild(type, path);
        }
        char segment[NameLength + 1];
        // Cut to the length at which node names are stored, so an overlong group name still
        // matches its node.
        CopyName(segment, path, cut < NameLength ? cut : NameLength);
        group = group->FindGroup(segment);
        if (!group) {
            return nullptr;
        }
        // For "video/width" the cut is 5, and stepping 6 bytes leaves "width" for the next round.
        path += cut + 1;
    }
}

namespace {

// The cast is valid only because FindPath matches on the type code, so Node and type must agree in
// every call.
template <typename Node> Node *FindTyped(const SettingGroup &g, SettingType type, const char *path)
{
    return static_cast<Node *>(g.FindPath(type, path));
}

// Leaves out untouched when nothing is found, so a caller can preset a default. CopyValues relies
// on this.
template <typename Node, typename T>
bool GetTyped(const SettingGroup &g, SettingType type, const char *path, T &out)
{
    Node *node = FindTyped<Node>(g, type, path);
    if (!node) {
        return false;
    }
    out = node->value;
    return true;
}

// Changes existing settings only; a missing path is reported, not created.
template <typename Node, typename T>
bool SetTyped(SettingGroup &g, SettingType type, const char *path, T in)
{
    Node *node = FindTyped<Node>(g, type, path);
    if (!node) {
        return false;
    }
    node->value = in;
    return true;
}

} // namespace

bool SettingGroup::GetByte(const char *path, std::uint8_t &value) const
{
    return GetTyped<ByteSetting>(*this, SettingType::Byte, path, value);
}

bool SettingGroup::GetShort(const char *path, std::int16_t &value) const
{
    return GetTyped<ShortSetting>(*this, SettingType::Short, path, value);
}

bool SettingGroup::GetInt(const char *path, std::int32_t &value) const
{
    return GetTyped<IntSetting>(*this, SettingType::Int, path, value);
}

bool SettingGroup::GetFloat(const char *path, float &value) const
{
    return GetTyped<FloatSetting>(*this, SettingType::Float, path, value);
}

bool SettingGroup::GetBool(const char *path, bool &value) const
{
    return GetTyped<BoolSetting>(*this, SettingType::Bool, path, value);
}

bool SettingGroup::GetString(const char *path, const char *&text) const
{
    StringSetting *node = FindTyped<StringSetting>(*this, SettingType::String, path);
    if (!node) {
        return false;
    }
    text = node->Text();
    return true;
}

bool SettingGroup::SetShort(const char *path, std::int16_t value)
{
    return SetTyped<ShortSetting>(*this, SettingType::Short, path, value);
}

bool SettingGroup::SetInt(const char *path, std::int32_t value)
{
    return SetTyped<IntSetting>(*this, SettingType::Int, path, value);
}

bool SettingGroup::SetFloat(const char *path, float value)
{
    return SetTyped<FloatSetting>(*this, SettingType::Float, path, value);
}

bool SettingGroup::SetBool(const char *path, bool value)
{
    return SetTyped<BoolSetting>(*this, SettingType::Bool, path, value);
}

// A null text empties the setting, and one longer than TextLength is cut.
bool SettingGroup::SetString(const char *path, const char *text)
{
    StringSetting *node = FindTyped<StringSetting>(*this, SettingType::String, path);
    if (!node) {
        return false;
    }
    node->SetText(text);
    return true;
}

// This tree decides what is copied: settings found only in other are ignored, and those other
// lacks, or holds under another type, keep their values.
void SettingGroup::CopyFrom(const SettingGroup &other)
{
    CopyValues(other, "");
}

void SettingGroup::CopyValues(const SettingGroup &other, const char *prefix)
{
    for (Setting *child = first_; child; child = child->next_) {
        char path[MaxPathLength + 1];
        int n = 0;
        for (const char *p = prefix; *p && n < MaxPathLength; p++) {
            path[n++] = *p;
        }
        // No separator after an empty prefix: a top-level group gives "video", and its child
        // "video/width".
        if (n > 0 && n < MaxPathLength) {
            path[n++] = '/';
        }
        for (const char *p = child->name_; *p && n < MaxPathLength; p++) {
            path[n++] = *p;
        }
        path[n] = '\0';

        switch (child->type_) {
        case SettingType::Group:
            // The recursion descends this tree only; other stays the same group throughout, which
            // is why the full path is carried along.
            static_cast<SettingGroup *>(child)->CopyValues(other, path);
            break;
        case SettingType::Byte:
            // The getter writes straight into the node, and only on success, so its result can be
            // ignored.
            other.GetByte(path, static_cast<ByteSetting *>(child)->value);
            break;
        case SettingType::Short:
            other.GetShort(path, static_cast<ShortSetting *>(child)->value);
            break;
        case SettingType::Int:
            other.GetInt(path, static_cast<IntSetting *>(child)->value);
            break;
        case SettingType::Float:
            other.GetFloat(path, static_cast<FloatSetting *>(child)->value);
            break;
        case SettingType::Bool:
            other.GetBool(path, static_cast<BoolSetting *>(child)->value);
            break;
        case SettingType::String: {
            const char *text = nullptr;
            if (other.GetString(path, text)) {
                static_cast<StringSetting *>(child)->SetText(text);
            }
            break;
        }
        }
    }
}

// ---- root ----

SettingsRoot::SettingsRoot()
    : SettingGroup("Root")
{
}

bool SettingsRoot::Load(File &file)
{
    // Must come before the read, so that the flags describe this file alone and not an earlier
    // load.
    ForgetLoaded();
    return ReadEntries(file, 0);
}

bool SettingsRoot::Save(File &file)
{
    // Entries are a few bytes each: gathered, they reach the file in a few
    // writes, and Flush tells whether all of them did.
    file.BufferWrites();
    // Only the children are written, never the root's own name, which matches Load reading entries
    // directly.
    bool ok = WriteEntries(file);
    // Flush stands first so that it runs even when an entry failed to write.
    return file.Flush() && ok;
}
