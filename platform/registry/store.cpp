// The store's names, and its roots, keys and values.
#include "platform/registry/store.h"

#include <numeric>

namespace platform::registry::detail {

namespace {

std::uint32_t FindRoot(const Store &store, std::string_view root)
{
    return store.rootIndex.Find(
        NameHash(None, root), [&](std::uint32_t r) { return SameNoCase(store.roots[r], root); });
}

// The order of Store::byPath: by root, then by path ignoring case with '\'
// before every other character, so that a key and those below it are a run.
bool Before(const Section &s, std::uint32_t root, std::string_view path)
{
    const auto rank = [](char c) { return c == '\\' ? 0 : static_cast<unsigned char>(Lower(c)); };
    return s.root != root ? s.root < root
                          : std::lexicographical_compare(s.path.begin(), s.path.end(), path.begin(),
                              path.end(), [&](char a, char b) { return rank(a) < rank(b); });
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
    std::size_t segment = 0; // where the current segment starts
    for (std::size_t i = 0; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '\\') {
            if (i == segment || i - segment > 255) {
                return path.empty();
            }
            segment = i + 1;
        }
    }
    return !HasControl(path);
}

bool HasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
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

void Store::Clear()
{
    roots.clear();
    sections.clear();
    values.clear();
    rootIndex.Clear();
    keyIndex.Clear();
    valueIndex.Clear();
    byPath.clear();
    texts.clear();
    badLine = 0;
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
        return store.sections[i].Is(r, path);
    });
}

std::uint32_t AddToKeyIndex(Store &store, std::uint32_t section)
{
    const Section &s = store.sections[section];
    return store.keyIndex.FindOrAdd(
        s.hash, section, [&](std::uint32_t i) { return store.sections[i].Is(s.root, s.path); });
}

std::uint32_t AddSection(Store &store, Root root, std::string_view path)
{
    const std::uint32_t r = FindOrAddRoot(store, RootName(root));
    store.sections.push_back({ store.Keep(std::string(path)), r, NameHash(r, path) });
    return AddToKeyIndex(store, static_cast<std::uint32_t>(store.sections.size() - 1));
}

bool HoldsKey(Store &store, Root root, std::string_view path, bool remove)
{
    const std::vector<Section> &sections = store.sections;
    std::vector<std::uint32_t> &order = store.byPath;
    if (order.size() != sections.size()) {
        order.resize(sections.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return Before(sections[a], sections[b].root, sections[b].path);
        });
    }
    const std::uint32_t r = FindRoot(store, RootName(root));
    bool held = false;
    for (auto i = std::lower_bound(order.begin(), order.end(), path,
             [&](std::uint32_t s, std::string_view p) { return Before(sections[s], r, p); });
         i != order.end() && sections[*i].root == r && IsUnder(sections[*i].path, path); i++) {
        held = held || !sections[*i].removed;
        if (held && !remove) {
            break;
        }
        store.sections[*i].removed |= remove;
    }
    return held;
}

std::uint32_t FindValue(const Store &store, std::uint32_t section, std::string_view name)
{
    return store.valueIndex.Find(NameHash(section, name),
        [&](std::uint32_t i) { return store.values[i].Is(section, name); });
}

void SetValue(Store &store, std::uint32_t section, Value v)
{
    v.section = section;
    const auto index = static_cast<std::uint32_t>(store.values.size());
    const std::uint32_t i = store.valueIndex.FindOrAdd(NameHash(section, v.name), index,
        [&](std::uint32_t j) { return store.values[j].Is(section, v.name); });
    (i == index ? store.values.emplace_back() : store.values[i]) = v;
}

} // namespace platform::registry::detail
