// The store's names, and its roots, keys and values.
#include "platform/registry/store.h"

#include <algorithm>

namespace platform::registry::detail {

namespace {

bool IsControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool IsKey(const Section &s, std::uint32_t root, std::string_view path)
{
    return s.root == root && !s.removed && SameNoCase(s.Path(), path);
}

bool IsValue(const Value &v, std::uint32_t section, std::string_view name)
{
    return v.section == section && !v.removed && SameNoCase(v.name, name);
}

} // namespace

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return Lower(x) == Lower(y);
    });
}

bool ValidPath(std::string_view path)
{
    constexpr std::size_t MaxSegment = 255;
    std::size_t segment = 0; // where the current segment starts
    for (std::size_t i = 0; i < path.size(); i++) {
        if (path[i] == '\\') {
            if (i == segment || i - segment > MaxSegment) {
                return false;
            }
            segment = i + 1;
        } else if (IsControl(path[i])) {
            return false;
        }
    }
    return path.empty() || (segment < path.size() && path.size() - segment <= MaxSegment);
}

bool HasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), IsControl);
}

bool IsUnder(std::string_view path, std::string_view ancestor)
{
    return ancestor.empty()
        || (path.size() >= ancestor.size() && SameNoCase(path.substr(0, ancestor.size()), ancestor)
            && (path.size() == ancestor.size() || path[ancestor.size()] == '\\'));
}

const char *RootName(Root root)
{
    return root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::uint32_t NameHash(std::uint32_t owner, std::string_view name)
{
    // FNV-1a over the bytes folded to lower case, then mixed so that the low
    // bits, which place a slot, depend on every byte.
    std::uint64_t h = 0xCBF29CE484222325ull ^ ((owner + 1ull) * 0x9E3779B97F4A7C15ull);
    for (char c : name) {
        h = (h ^ static_cast<unsigned char>(Lower(c))) * 0x100000001B3ull;
    }
    h = (h ^ (h >> 32)) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::uint32_t>(h >> 32);
}

std::string BytesOf(const Value &v)
{
    return v.terminated ? std::string(v.data) + '\0' : std::string(v.data);
}

void NameIndex::Clear()
{
    std::fill(slots_.begin(), slots_.end(), Slot {});
    count_ = 0;
}

void NameIndex::Grow()
{
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot &slot : old) {
        if (slot.entry != None) {
            std::size_t i = slot.hash;
            while (slots_[i & mask].entry != None) {
                i++;
            }
            slots_[i & mask] = slot;
        }
    }
}

void Store::Clear()
{
    roots.clear();
    sections.clear();
    values.clear();
    rootIndex.Clear();
    keyIndex.Clear();
    valueIndex.Clear();
    texts.clear();
    badLine = 0;
}

std::string_view Store::Keep(std::string text)
{
    return texts.emplace_back(std::move(text));
}

std::uint32_t FindRoot(const Store &store, std::string_view root)
{
    return store.rootIndex.Find(
        NameHash(None, root), [&](std::uint32_t r) { return SameNoCase(store.roots[r], root); });
}

std::uint32_t FindOrAddRoot(Store &store, std::string_view root)
{
    const auto index = static_cast<std::uint32_t>(store.roots.size());
    const std::uint32_t r = store.rootIndex.FindOrAdd(NameHash(None, root), index,
        [&](std::uint32_t i) { return SameNoCase(store.roots[i], root); });
    if (r == index) {
        store.roots.push_back(root);
    }
    return r;
}

std::uint32_t FindSection(const Store &store, Root root, std::string_view path)
{
    const std::uint32_t r = FindRoot(store, RootName(root));
    return r == None ? None : store.keyIndex.Find(NameHash(r, path), [&](std::uint32_t i) {
        return IsKey(store.sections[i], r, path);
    });
}

std::uint32_t AddToKeyIndex(Store &store, std::uint32_t section)
{
    const Section &s = store.sections[section];
    return store.keyIndex.FindOrAdd(s.hash, section,
        [&](std::uint32_t i) { return IsKey(store.sections[i], s.root, s.Path()); });
}

std::uint32_t AddSection(Store &store, Root root, std::string_view path)
{
    const std::uint32_t r = FindOrAddRoot(store, RootName(root));
    store.sections.emplace_back(store.Keep(std::string(path)), r);
    return AddToKeyIndex(store, static_cast<std::uint32_t>(store.sections.size() - 1));
}

std::uint32_t FindValue(const Store &store, std::uint32_t section, std::string_view name)
{
    return store.valueIndex.Find(NameHash(section, name),
        [&](std::uint32_t i) { return IsValue(store.values[i], section, name); });
}

void SetValue(Store &store, std::uint32_t section, Value v)
{
    v.section = section;
    const auto index = static_cast<std::uint32_t>(store.values.size());
    const std::uint32_t i = store.valueIndex.FindOrAdd(NameHash(section, v.name), index,
        [&](std::uint32_t j) { return IsValue(store.values[j], section, v.name); });
    if (i == index) {
        store.values.push_back(v);
    } else {
        store.values[i] = v;
    }
}

bool RemoveValue(Store &store, std::uint32_t section, std::string_view name)
{
    const std::uint32_t i = FindValue(store, section, name);
    if (i != None) {
        store.values[i].removed = true;
    }
    return i != None;
}

} // namespace platform::registry::detail
