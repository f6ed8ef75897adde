// The store: its names, roots, keys and values, and the REGEDIT4 text it is
// read from and written as.
#include "platform/registry/store.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>

namespace platform::registry::detail {

namespace {

bool IsControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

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

// s without the blanks around it, nor (unless told otherwise) carriage returns at its end.
std::string_view Trim(std::string_view s, bool carriageReturns = true)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty()
        && (s.back() == ' ' || s.back() == '\t' || (carriageReturns && s.back() == '\r'))) {
        s.remove_suffix(1);
    }
    return s;
}

// A quoted text from s[pos] (which is '"'); pos ends past the closing quote.
// Only \\ and \" are escapes, so a hand-written "C:\Games" means what it says.
// A text without escapes is a view of s, one with escapes is kept in the store.
bool ParseQuoted(std::string_view s, std::size_t &pos, Store &store, std::string_view &out)
{
    const std::size_t start = ++pos;
    std::string text;
    bool escaped = false;
    for (; pos < s.size(); pos++) {
        char c = s[pos];
        if (c == '"') {
            out = escaped ? store.Keep(std::move(text)) : s.substr(start, pos - start);
            pos++;
            return true;
        }
        if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) {
            c = s[++pos];
            escaped = true;
        }
        text += c;
    }
    return false;
}

// The number of 1 to max hex digits, or false.
bool ParseHexNumber(std::string_view digits, std::size_t max, std::uint32_t &n)
{
    const char *end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, n, 16);
    return !digits.empty() && digits.size() <= max && error == std::errc() && stop == end;
}

// "xx,xx,..." with optional blanks; an empty list is allowed.
bool ParseHexBytes(std::string_view s, Store &store, std::string_view &out)
{
    s = Trim(s);
    std::string bytes;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t comma = std::min(s.find(',', pos), s.size());
        const std::string_view item = Trim(s.substr(pos, comma - pos), false);
        std::uint32_t byte = 0;
        if (item.size() != 2 || !ParseHexNumber(item, 2, byte) || comma + 1 == s.size()) {
            return false;
        }
        bytes += static_cast<char>(byte);
        pos = comma + 1;
    }
    out = bytes.empty() ? std::string_view {} : store.Keep(std::move(bytes));
    return true;
}

// A value line: the quoted name, or '@' for the default value, '=' and the data.
bool ParseValueLine(std::string_view s, Store &store, Value &v)
{
    std::size_t pos = s.front() == '"' ? 0 : 1; // else past '@'
    if ((pos == 0 ? !ParseQuoted(s, pos, store, v.name) : s.front() != '@') || pos == s.size()
        || s[pos] != '=') {
        return false;
    }
    s.remove_prefix(pos + 1);
    if (!s.empty() && s.front() == '"') {
        pos = 0;
        v.type = TypeString;
        v.terminated = true;
        return ParseQuoted(s, pos, store, v.data) && pos == s.size();
    }
    std::uint32_t n = 0;
    if (s.substr(0, 6) == "dword:" && ParseHexNumber(s.substr(6), 8, n)) {
        v.type = TypeDword;
        v.data = store.Keep(std::string(reinterpret_cast<const char *>(&n), 4));
        return true;
    }
    if (s.substr(0, 4) == "hex:") {
        v.type = TypeBinary;
        return ParseHexBytes(s.substr(4), store, v.data);
    }
    const std::size_t close = s.find("):");
    return s.substr(0, 4) == "hex(" && close != std::string_view::npos && close <= 12
        && ParseHexNumber(s.substr(4, close - 4), 8, v.type)
        && ParseHexBytes(s.substr(close + 2), store, v.data);
}

std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        out.append(c == '\\' || c == '"' ? 1 : 0, '\\') += c;
    }
    return out + '"';
}

void AppendValue(std::string &out, const Value &v)
{
    out += (v.name.empty() ? "@" : Quoted(v.name)) + '=';
    // Text with control characters or without its terminator keeps its exact bytes as hex(1).
    std::string_view text = v.data;
    const bool terminated = v.terminated || (!text.empty() && text.back() == '\0');
    text.remove_suffix(terminated && !v.terminated ? 1 : 0);
    char number[24];
    if (v.type == TypeString && terminated && !HasControl(text)) {
        out += Quoted(text);
    } else if (v.type == TypeDword && v.data.size() == 4) {
        std::uint32_t n;
        std::memcpy(&n, v.data.data(), 4);
        std::snprintf(number, sizeof number, "dword:%08x", n);
        out += number;
    } else {
        std::snprintf(number, sizeof number, "hex(%x):", v.type);
        out += v.type == TypeBinary ? "hex:" : number;
        const std::string bytes = v.Bytes();
        for (std::size_t i = 0; i < bytes.size(); i++) {
            std::snprintf(number, sizeof number, "%s%02x", i ? "," : "",
                static_cast<unsigned char>(bytes[i]));
            out += number;
        }
    }
    out += '\n';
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
        } else if (IsControl(path[i])) {
            return false;
        }
    }
    return true;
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

void NameIndex::Grow()
{
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot &s : old) {
        if (s.entry != None) {
            slots_[Probe(s.hash, [](std::uint32_t) { return false; })] = s;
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
    byPath.clear();
    kept.clear();
    texts.clear();
    badLine = 0;
    rewritable = true;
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
    return section == None ? None
                           : store.valueIndex.Find(NameHash(section, name),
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

void Parse(std::string_view text, Store &store)
{
    // A UTF-8 byte-order mark from an editor is not part of the header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    // The lines split at '\n'; the piece after the last one is a line too.
    std::size_t next = 0;
    int number = 0;
    auto nextLine = [&](std::string_view &line) {
        if (next > text.size()) {
            return false;
        }
        const std::size_t end = std::min(text.find('\n', next), text.size());
        line = text.substr(next, end - next);
        next = end + 1;
        number++;
        return true;
    };
    auto bad = [&](int line) { store.badLine = store.badLine == 0 ? line : store.badLine; };
    // The raw lines from start to the end of the last line read.
    auto lines = [&](std::size_t start) {
        return text.substr(start, std::min(next - 1, text.size()) - start);
    };
    bool headerSeen = false;
    // The section of the last key line; Skipped after one that did not parse,
    // whose values are passed over.
    constexpr std::uint32_t Skipped = None - 1;
    std::uint32_t current = None;
    std::uint32_t lastKey = None; // the last section of a key line that parsed
    // Key lines mostly repeat their root as written: its index is kept.
    std::string_view lastRoot;
    std::uint32_t lastRootIndex = None;
    for (std::string_view raw; nextLine(raw);) {
        const int first = number;
        const std::size_t start = static_cast<std::size_t>(raw.data() - text.data());
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        // Without the header it is perhaps not a registry file (a wrong path in
        // the environment): what looks right is read, and a rewrite keeps the rest.
        const bool firstLine = !std::exchange(headerSeen, true);
        if (firstLine && line == Header) {
            continue;
        } else if (firstLine) {
            bad(first);
        }
        if (line.front() == '[') {
            current = Skipped;
            const std::string_view inner = line.substr(1, line.size() - 2);
            // The root before the first backslash: mostly the last one again.
            const bool sameRoot = lastRootIndex != None && inner.size() > lastRoot.size()
                && inner[lastRoot.size()] == '\\' && inner.substr(0, lastRoot.size()) == lastRoot;
            const std::size_t slash = sameRoot ? lastRoot.size() : inner.find('\\');
            const std::string_view root = inner.substr(0, slash);
            const std::string_view path
                = slash == std::string_view::npos ? "" : inner.substr(slash + 1);
            if (line.back() != ']' || line.size() < 3 || line[1] == '-'
                || (!sameRoot && (root.size() < 6 || !SameNoCase(root.substr(0, 5), "HKEY_")))
                || !ValidPath(path)) {
                bad(first);
                store.kept.push_back({ lines(start), lastKey, false });
                continue;
            }
            if (!sameRoot) {
                lastRootIndex = FindOrAddRoot(store, root);
                lastRoot = root;
            }
            current = lastKey = static_cast<std::uint32_t>(store.sections.size());
            store.sections.push_back({ path, lastRootIndex, NameHash(lastRootIndex, path) });
            continue;
        }
        // Binary data may go on over lines that end with a backslash; the
        // joined line is kept, as the value views it.
        if (line.back() == '\\' && line.find("=hex") != std::string_view::npos) {
            std::string joined(line.substr(0, line.size() - 1));
            for (bool goesOn = true; goesOn && nextLine(raw);) {
                const std::string_view more = Trim(raw);
                goesOn = !more.empty() && more.back() == '\\';
                joined.append(more.substr(0, more.size() - (goesOn ? 1 : 0)));
            }
            line = store.Keep(std::move(joined));
        }
        Value v;
        if (current != None && current != Skipped && ParseValueLine(line, store, v)) {
            SetValue(store, current, v);
        } else if (current == Skipped) {
            // Part of the key line kept before it, whose lines stay together.
            Kept &k = store.kept.back();
            k.text = text.substr(static_cast<std::size_t>(k.text.data() - text.data()),
                lines(start).data() + lines(start).size() - k.text.data());
        } else {
            bad(first);
            store.kept.push_back({ lines(start), current, current != None });
        }
    }
    // The keys go into their index after the lines, where the short loop lets
    // the look-ups overlap. A key line that repeats an earlier one gives its
    // values to the first, as if they had followed it, and goes.
    std::vector<std::uint32_t> holder(store.sections.size());
    for (std::uint32_t i = 0; i < store.sections.size(); i++) {
        holder[i] = AddToKeyIndex(store, i);
        store.sections[i].removed = holder[i] != i;
    }
    for (std::size_t i = 0, count = store.values.size(); i < count; i++) {
        const Value v = store.values[i];
        if (!v.removed && holder[v.section] != v.section) {
            store.values[i].removed = true;
            SetValue(store, holder[v.section], v);
        }
    }
    for (Kept &k : store.kept) {
        k.section = k.inKey ? holder[k.section] : k.section;
    }
}

std::string Serialize(const Store &store)
{
    std::vector<std::vector<std::uint32_t>> values(store.sections.size());
    for (std::uint32_t i = 0; i < store.values.size(); i++) {
        if (!store.values[i].removed) {
            values[store.values[i].section].push_back(i);
        }
    }
    std::string out = std::string(Header) + "\n";
    // What was kept: among each key's values, after each key, before all.
    // Lines that end in a continuation ended the file: an empty line after
    // them keeps them from taking the line that now follows.
    const auto keep = [&out](std::string_view t) {
        out.append(t) += '\n';
        const std::string_view last = Trim(t.substr(t.rfind('\n') + 1));
        out.append(!last.empty() && last.back() == '\\' ? 1 : 0, '\n');
    };
    std::vector<std::vector<std::string_view>> inKey(store.sections.size()),
        afterKey(store.sections.size());
    for (const Kept &k : store.kept) {
        if (k.section == None) {
            keep(k.text);
        } else {
            (k.inKey ? inKey : afterKey)[k.section].push_back(k.text);
        }
    }
    for (std::uint32_t i = 0; i < store.sections.size(); i++) {
        const Section &s = store.sections[i];
        if (!s.removed) {
            out += "\n[" + std::string(store.roots[s.root]);
            out += (s.path.empty() ? "" : "\\") + std::string(s.path) + "]\n";
            for (std::uint32_t v : values[i]) {
                AppendValue(out, store.values[v]);
            }
            for (std::string_view t : inKey[i]) {
                keep(t);
            }
        }
        for (std::string_view t : afterKey[i]) {
            keep(t);
        }
    }
    return out + "\n";
}

} // namespace platform::registry::detail
