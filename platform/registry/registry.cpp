// The registry over a REGEDIT4 text file, with the few values the system
// itself would answer (the DirectX version) built in.
#include "platform/registry/registry.h"

#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform::registry {

namespace {

namespace files = platform::files;

constexpr std::uint32_t TypeString = 1;
constexpr std::uint32_t TypeBinary = 3;
constexpr std::uint32_t TypeDword = 4;

// A registry file is a few hundred bytes; anything this large is not one.
constexpr std::size_t MaxStoreBytes = 4u << 20;
constexpr std::size_t MaxSegment = 255;

constexpr std::string_view Header = "REGEDIT4";

struct Value {
    std::string name;
    std::uint32_t type = TypeString;
    std::string data; // raw bytes; a text value holds its terminating zero
};

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); i++) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Names match ignoring ASCII case; the indexes hash them folded (FNV-1a).
std::uint64_t FoldedHash(std::string_view text, std::uint64_t h = 14695981039346656037ull)
{
    for (char c : text) {
        h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
    }
    return h;
}

// An open-addressing table of indexes into a vector, keyed by a hash; the
// caller confirms each candidate. Adding and finding cost no allocation of
// their own, which keeps a parse of many keys close to the speed of reading.
class HashIndex {
public:
    static constexpr std::uint32_t Empty = 0xFFFFFFFFu;

    void Clear()
    {
        slots_.clear();
        count_ = 0;
    }
    void Reserve(std::size_t entries)
    {
        if (entries * 2 > slots_.size()) {
            Grow(entries * 2);
        }
    }
    void Add(std::uint64_t hash, std::uint32_t index)
    {
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow(slots_.size() * 2);
        }
        Place(Slot { index, hash });
        count_++;
    }
    // Calls match(index) for every entry of this hash until it returns true;
    // that index, or Empty.
    template <typename Match> std::uint32_t Find(std::uint64_t hash, Match match) const
    {
        if (slots_.empty()) {
            return Empty;
        }
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = slots_[i];
            if (slot.index == Empty) {
                return Empty;
            }
            if (slot.hash == hash && match(slot.index)) {
                return slot.index;
            }
        }
    }

private:
    struct Slot {
        std::uint32_t index = Empty;
        std::uint64_t hash = 0;
    };
    void Place(const Slot &slot)
    {
        std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].index != Empty) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
    void Grow(std::size_t atLeast)
    {
        std::size_t size = 16;
        while (size < atLeast) {
            size *= 2;
        }
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot {});
        for (const Slot &slot : old) {
            if (slot.index != Empty) {
                Place(slot);
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

struct Section {
    std::uint32_t root = 0; // index in Store::roots
    std::string path;
    std::vector<Value> values;
    HashIndex byName; // used once the section holds many values
};

// Sections with up to this many values are searched in order.
constexpr std::size_t IndexedValues = 16;

// The parsed file. The indexes keep parsing and look-ups linear in the size
// of the file however many keys and values it holds.
struct Store {
    std::vector<std::string> roots; // each root as first written, "HKEY_LOCAL_MACHINE"
    std::vector<Section> sections;
    HashIndex byKey; // sections by root and path
    int badLine = 0; // first line that did not parse, 0 when none
};

// A finalizer over FNV-1a, so that the slot, taken from the low bits,
// depends on every byte of the name.
std::uint64_t Mixed(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

std::uint64_t KeyHash(std::string_view root, std::string_view path)
{
    return Mixed(FoldedHash(path, FoldedHash(root) ^ 0x5c));
}

const std::string &RootOf(const Store &store, const Section &section)
{
    return store.roots[section.root];
}

std::uint32_t FindSectionIndex(const Store &store, std::string_view root, std::string_view path)
{
    return store.byKey.Find(KeyHash(root, path), [&](std::uint32_t i) {
        const Section &s = store.sections[i];
        return SameNoCase(store.roots[s.root], root) && SameNoCase(s.path, path);
    });
}

Section &AddSection(Store &store, std::string_view root, std::string path)
{
    std::uint32_t r = 0;
    while (r < store.roots.size() && !SameNoCase(store.roots[r], root)) {
        r++;
    }
    if (r == store.roots.size()) {
        store.roots.emplace_back(root);
    }
    auto index = static_cast<std::uint32_t>(store.sections.size());
    store.byKey.Add(KeyHash(root, path), index);
    store.sections.push_back(Section { r, std::move(path), {}, {} });
    return store.sections.back();
}

void IndexValues(Section &s)
{
    s.byName.Clear();
    if (s.values.size() > IndexedValues) {
        for (std::size_t j = 0; j < s.values.size(); j++) {
            s.byName.Add(Mixed(FoldedHash(s.values[j].name)), static_cast<std::uint32_t>(j));
        }
    }
}

// After sections or values were removed.
void Reindex(Store &store)
{
    store.byKey.Clear();
    for (std::size_t i = 0; i < store.sections.size(); i++) {
        Section &s = store.sections[i];
        store.byKey.Add(KeyHash(store.roots[s.root], s.path), static_cast<std::uint32_t>(i));
        IndexValues(s);
    }
}

// What a Windows machine with DirectX 7 answers without any file entry. A
// value of the same name in the file wins, so a test can pretend otherwise.
struct BuiltInValue {
    Root root;
    const char *path;
    const char *name;
    const char *text;
};
constexpr BuiltInValue BuiltInValues[] = {
    { Root::LocalMachine, "Software\\Microsoft\\DirectX", "Version", "4.07.00.0700" },
};
// Keys that always exist (their parents with them).
struct BuiltInKey {
    Root root;
    const char *path;
};
constexpr BuiltInKey BuiltInKeys[] = {
    { Root::LocalMachine, "Software\\Microsoft\\DirectX" },
    { Root::CurrentUser, "Software" },
};

std::string Override;

const char *RootName(Root root)
{
    return root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// True when path is ancestor itself or lies below it.
bool IsUnder(std::string_view path, std::string_view ancestor)
{
    if (ancestor.empty()) {
        return true;
    }
    if (path.size() < ancestor.size() || !SameNoCase(path.substr(0, ancestor.size()), ancestor)) {
        return false;
    }
    return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Key paths: segments split at '\', none empty, none longer than 255, no
// control characters (a line break would end the file's key line).
bool ValidPath(std::string_view path)
{
    if (path.empty()) {
        return true;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('\\', start);
        std::string_view seg
            = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (seg.empty() || seg.size() > MaxSegment) {
            return false;
        }
        for (char c : seg) {
            if (IsControl(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool ValidValueName(std::string_view name)
{
    for (char c : name) {
        if (IsControl(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string Join(const std::string &parent, const char *sub)
{
    if (!sub || !*sub) {
        return parent;
    }
    return parent.empty() ? std::string(sub) : parent + "\\" + sub;
}

// ---- parsing ----

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// A quoted text from s[pos] (which is '"'); pos ends past the closing quote.
// \\ and \" are escapes; a backslash before anything else is kept, so a
// hand-written "C:\Games" means what it says.
bool ParseQuoted(std::string_view s, std::size_t &pos, std::string &out)
{
    out.clear();
    pos++;
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') {
            return true;
        }
        if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
            out += s[pos++];
            continue;
        }
        out += c;
    }
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "xx,xx,..." with optional blanks; an empty list is allowed.
bool ParseHexBytes(std::string_view s, std::string &out)
{
    out.clear();
    s = Trim(s);
    if (s.empty()) {
        return true;
    }
    std::size_t pos = 0;
    for (;;) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) {
            pos++;
        }
        if (pos + 2 > s.size() || HexDigit(s[pos]) < 0 || HexDigit(s[pos + 1]) < 0) {
            return false;
        }
        out += static_cast<char>(HexDigit(s[pos]) * 16 + HexDigit(s[pos + 1]));
        pos += 2;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) {
            pos++;
        }
        if (pos == s.size()) {
            return true;
        }
        if (s[pos++] != ',') {
            return false;
        }
    }
}

bool ParseData(std::string_view s, Value &v)
{
    if (!s.empty() && s.front() == '"') {
        std::size_t pos = 0;
        std::string text;
        if (!ParseQuoted(s, pos, text) || pos != s.size()) {
            return false;
        }
        v.type = TypeString;
        v.data = text;
        v.data += '\0';
        return true;
    }
    if (s.substr(0, 6) == "dword:") {
        std::string_view digits = s.substr(6);
        if (digits.empty() || digits.size() > 8) {
            return false;
        }
        std::uint32_t n = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) {
                return false;
            }
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        v.type = TypeDword;
        v.data.assign(reinterpret_cast<const char *>(&n), 4);
        return true;
    }
    if (s.substr(0, 4) == "hex:") {
        v.type = TypeBinary;
        return ParseHexBytes(s.substr(4), v.data);
    }
    if (s.substr(0, 4) == "hex(") {
        std::size_t close = s.find("):");
        if (close == std::string_view::npos || close == 4 || close > 12) {
            return false;
        }
        std::uint32_t type = 0;
        for (char c : s.substr(4, close - 4)) {
            int d = HexDigit(c);
            if (d < 0) {
                return false;
            }
            type = type * 16 + static_cast<std::uint32_t>(d);
        }
        v.type = type;
        return ParseHexBytes(s.substr(close + 2), v.data);
    }
    return false;
}

bool ParseValueLine(std::string_view line, Value &v)
{
    std::size_t pos = 0;
    if (line.front() == '@') {
        v.name.clear();
        pos = 1;
    } else if (line.front() == '"') {
        if (!ParseQuoted(line, pos, v.name)) {
            return false;
        }
    } else {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    return ParseData(line.substr(pos + 1), v);
}

std::uint32_t FindValueIndex(const Section &section, std::string_view name)
{
    if (section.values.size() <= IndexedValues) {
        for (std::size_t i = 0; i < section.values.size(); i++) {
            if (SameNoCase(section.values[i].name, name)) {
                return static_cast<std::uint32_t>(i);
            }
        }
        return HashIndex::Empty;
    }
    return section.byName.Find(Mixed(FoldedHash(name)),
        [&](std::uint32_t i) { return SameNoCase(section.values[i].name, name); });
}

void SetValue(Section &section, Value v)
{
    std::uint32_t i = FindValueIndex(section, v.name);
    if (i != HashIndex::Empty) {
        section.values[i] = std::move(v);
        return;
    }
    std::uint64_t hash = Mixed(FoldedHash(v.name));
    section.values.push_back(std::move(v));
    if (section.values.size() == IndexedValues + 1) {
        IndexValues(section);
    } else if (section.values.size() > IndexedValues + 1) {
        section.byName.Add(hash, static_cast<std::uint32_t>(section.values.size() - 1));
    }
}

const Value *FindValueIn(const Section &section, std::string_view name)
{
    std::uint32_t i = FindValueIndex(section, name);
    return i == HashIndex::Empty ? nullptr : &section.values[i];
}

Section *FindSection(Store &store, std::string_view root, std::string_view path)
{
    std::uint32_t i = FindSectionIndex(store, root, path);
    return i == HashIndex::Empty ? nullptr : &store.sections[i];
}

const Section *FindSection(const Store &store, std::string_view root, std::string_view path)
{
    std::uint32_t i = FindSectionIndex(store, root, path);
    return i == HashIndex::Empty ? nullptr : &store.sections[i];
}

void Parse(std::string_view text, Store &store)
{
    // A UTF-8 byte-order mark from an editor is not part of the header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    std::size_t keyLines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '['));
    store.sections.reserve(keyLines);
    store.byKey.Reserve(keyLines);
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    bool headerSeen = false;
    bool skipping = false; // values under a key line that did not parse
    Section *current = nullptr;
    auto bad = [&](std::size_t index) {
        if (store.badLine == 0) {
            store.badLine = static_cast<int>(index) + 1;
        }
    };
    for (std::size_t i = 0; i < lines.size(); i++) {
        std::size_t first = i;
        std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (!headerSeen) {
            headerSeen = true;
            if (line == Header) {
                continue;
            }
            // Not a registry file (perhaps a wrong path in the environment):
            // read what looks right, but never overwrite it.
            bad(i);
        }
        if (line.front() == '[') {
            current = nullptr;
            skipping = true;
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') {
                bad(i);
                continue;
            }
            std::string_view inner = line.substr(1, line.size() - 2);
            std::size_t slash = inner.find('\\');
            std::string_view root = inner.substr(0, slash);
            std::string_view path = slash == std::string_view::npos ? "" : inner.substr(slash + 1);
            if (root.size() < 6 || !SameNoCase(root.substr(0, 5), "HKEY_") || !ValidPath(path)) {
                bad(i);
                continue;
            }
            skipping = false;
            current = FindSection(store, root, path);
            if (!current) {
                current = &AddSection(store, root, std::string(path));
            }
            continue;
        }
        // Binary data may go on over lines that end with a backslash.
        std::string joined;
        if (line.back() == '\\' && line.find("=hex") != std::string_view::npos) {
            joined.assign(line.substr(0, line.size() - 1));
            while (i + 1 < lines.size()) {
                std::string_view next = Trim(lines[++i]);
                if (!next.empty() && next.back() == '\\') {
                    joined.append(next.substr(0, next.size() - 1));
                    continue;
                }
                joined.append(next);
                break;
            }
            line = joined;
        }
        if (!current) {
            if (!skipping) {
                bad(first);
            }
            continue;
        }
        Value v;
        if (!ParseValueLine(line, v)) {
            bad(first);
            continue;
        }
        SetValue(*current, std::move(v));
    }
}

// ---- writing ----

void AppendQuoted(std::string &out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

void AppendHex(std::string &out, std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); i++) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (i) {
            out += ',';
        }
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

// Text goes in quotes when it can; text with line breaks or other control
// characters, or without its terminator, keeps its exact bytes as hex(1).
bool Printable(const Value &v)
{
    if (v.data.empty() || v.data.back() != '\0') {
        return false;
    }
    for (std::size_t i = 0; i + 1 < v.data.size(); i++) {
        unsigned char c = static_cast<unsigned char>(v.data[i]);
        if (c == 0 || IsControl(c)) {
            return false;
        }
    }
    return true;
}

std::string Serialize(const Store &store)
{
    std::string out(Header);
    out += '\n';
    for (const Section &s : store.sections) {
        out += "\n[";
        out += RootOf(store, s);
        if (!s.path.empty()) {
            out += '\\';
            out += s.path;
        }
        out += "]\n";
        for (const Value &v : s.values) {
            if (v.name.empty()) {
                out += '@';
            } else {
                AppendQuoted(out, v.name);
            }
            out += '=';
            if (v.type == TypeString && Printable(v)) {
                AppendQuoted(out, std::string_view(v.data).substr(0, v.data.size() - 1));
            } else if (v.type == TypeDword && v.data.size() == 4) {
                std::uint32_t n;
                std::memcpy(&n, v.data.data(), 4);
                char text[16];
                std::snprintf(text, sizeof text, "dword:%08x", n);
                out += text;
            } else {
                if (v.type == TypeBinary) {
                    out += "hex:";
                } else {
                    char text[24];
                    std::snprintf(text, sizeof text, "hex(%x):", v.type);
                    out += text;
                }
                AppendHex(out, v.data);
            }
            out += '\n';
        }
    }
    out += '\n';
    return out;
}

// ---- the file ----

// The file's bytes. A missing file (or no path at all) reads as empty; a
// file that cannot be read is IoError with the reason in why.
Status ReadFile(const std::string &path, std::string &out, std::string &why)
{
    out.clear();
    why.clear();
    if (path.empty()) {
        return Status::Ok;
    }
    files::Handle fd = files::OpenRegular(path, files::OpenMode::ReadShared, &why);
    if (fd == files::InvalidHandle) {
        if (errno == ENOENT) {
            why.clear();
            return Status::Ok;
        }
        return Status::IoError;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = std::strerror(errno);
            files::Close(fd);
            return Status::IoError;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > MaxStoreBytes) {
            files::Close(fd);
            return Status::Damaged;
        }
    }
    files::Close(fd);
    return Status::Ok;
}

// The file as last read and parsed. Each use reads its bytes again (cheap),
// but parses them only when they differ from the last ones or the path
// changed, so a run parses the file once unless it changes.
struct StoreCache {
    bool filled = false;
    std::string path;
    std::string bytes;
    Status status = Status::Ok; // of the read: Ok, Damaged or IoError
    std::string why;            // the reason of an IoError
    Store store;
};
StoreCache Cached;

// The current store: Ok, or IoError when the file cannot be read, and then
// the store is empty so that the built-in answers still hold. A file too
// large to be a registry file is an empty store that is never rewritten.
Status LoadStore(const Store *&out)
{
    std::string path = StorePath();
    std::string text, why;
    Status s = ReadFile(path, text, why);
    if (!Cached.filled || s != Cached.status || path != Cached.path || text != Cached.bytes) {
        Cached.store = Store {};
        if (s == Status::Damaged) {
            Cached.store.badLine = 1;
        } else if (s == Status::Ok) {
            Parse(text, Cached.store);
        }
        Cached.filled = true;
        Cached.path = std::move(path);
        Cached.bytes = std::move(text);
        Cached.status = s;
    }
    Cached.why = std::move(why);
    out = &Cached.store;
    return s == Status::IoError ? s : Status::Ok;
}

void MakeParents(const std::string &path)
{
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        std::string dir = path.substr(0, pos);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return;
        }
    }
}

bool WriteAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a complete new file beside the old one, then renames it over: a
// reader sees either the old file or the new one, never a part.
Status SaveStore(const Store &store)
{
    std::string target = StorePath();
    if (target.empty()) {
        return Status::IoError;
    }
    // Keep a symbolic link in place and replace the file it points to.
    struct stat lst { };
    if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(target.c_str(), resolved)) {
            return Status::IoError;
        }
        target = resolved;
    }
    MakeParents(target);

    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return Status::IoError;
    }
    struct stat st { };
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, Serialize(store)) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return Status::IoError;
    }
    std::size_t slash = target.rfind('/');
    std::string dir
        = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Status::Ok;
}

bool KeyExists(const Store &store, Root root, std::string_view path)
{
    if (path.empty() || FindSection(store, RootName(root), path)) {
        return true;
    }
    for (const Section &s : store.sections) {
        if (SameNoCase(RootOf(store, s), RootName(root)) && IsUnder(s.path, path)) {
            return true;
        }
    }
    for (const BuiltInKey &k : BuiltInKeys) {
        if (k.root == root && IsUnder(k.path, path)) {
            return true;
        }
    }
    return false;
}

// The value's type and bytes; false when neither the file nor the built-in
// answers hold it.
bool FindValue(
    const Store &store, const Key &key, const char *name, std::uint32_t &type, std::string &data)
{
    std::string_view n = name ? name : "";
    if (const Section *s = FindSection(store, RootName(key.root), key.path)) {
        if (const Value *v = FindValueIn(*s, n)) {
            type = v->type;
            data = v->data;
            return true;
        }
    }
    for (const BuiltInValue &b : BuiltInValues) {
        if (b.root == key.root && SameNoCase(b.path, key.path) && SameNoCase(b.name, n)) {
            type = TypeString;
            data = b.text;
            data += '\0';
            return true;
        }
    }
    return false;
}

Status Lookup(const Key &key, const char *name, std::uint32_t &type, std::string &data)
{
    if (!key.open) {
        return Status::InvalidKey;
    }
    const Store *store = nullptr;
    Status s = LoadStore(store);
    if (KeyExists(*store, key.root, key.path) && FindValue(*store, key, name, type, data)) {
        return Status::Ok;
    }
    return s == Status::Ok ? Status::NotFound : s;
}

// Loads the store, lets change edit it and saves it when change says so.
template <typename Change> Status Modify(Change change)
{
    const Store *current = nullptr;
    Status s = LoadStore(current);
    if (s != Status::Ok) {
        return s;
    }
    if (current->badLine != 0) {
        return Status::Damaged;
    }
    Store store = *current;
    bool changed = false;
    s = change(store, changed);
    if (s != Status::Ok || !changed) {
        return s;
    }
    // The next read parses what was written.
    Cached.filled = false;
    return SaveStore(store);
}

Status SetRaw(const Key &key, const char *name, std::uint32_t type, std::string data)
{
    if (!key.open) {
        return Status::InvalidKey;
    }
    std::string n = name ? name : "";
    if (!ValidValueName(n)) {
        return Status::BadName;
    }
    return Modify([&](Store &store, bool &changed) {
        if (!KeyExists(store, key.root, key.path)) {
            return Status::NotFound;
        }
        Section *s = FindSection(store, RootName(key.root), key.path);
        if (!s) {
            s = &AddSection(store, RootName(key.root), key.path);
        }
        SetValue(*s, Value { n, type, std::move(data) });
        changed = true;
        return Status::Ok;
    });
}

} // namespace

const char *StatusText(Status status)
{
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::NotFound:
        return "not found";
    case Status::MoreData:
        return "value too long for the buffer";
    case Status::WrongType:
        return "value of another type";
    case Status::BadName:
        return "name not allowed";
    case Status::InvalidKey:
        return "key not open";
    case Status::Damaged:
        return "registry file damaged";
    case Status::IoError:
        return "registry file not readable or writable";
    }
    return "unknown";
}

std::string StorePath()
{
    if (!Override.empty()) {
        return Override;
    }
    const char *env = std::getenv("TETHERIX_REGISTRY");
    if (env && *env) {
        return env;
    }
    // Relative XDG values are to be ignored.
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        return std::string(xdg) + "/tetherix/registry.reg";
    }
    const char *home = std::getenv("HOME");
    if (home && *home) {
        return std::string(home) + "/.config/tetherix/registry.reg";
    }
    return {};
}

void SetStorePath(const std::string &path)
{
    Override = path;
}

std::string StoreReadError()
{
    return Cached.why;
}

Status CheckStore(int &firstBadLine)
{
    const Store *store = nullptr;
    Status s = LoadStore(store);
    firstBadLine = store->badLine;
    if (s != Status::Ok) {
        return s;
    }
    return store->badLine ? Status::Damaged : Status::Ok;
}

Status OpenKey(Root root, const char *path, Key &out)
{
    std::string p = path ? path : "";
    if (!ValidPath(p)) {
        return Status::BadName;
    }
    const Store *store = nullptr;
    Status s = LoadStore(store);
    if (!KeyExists(*store, root, p)) {
        return s == Status::Ok ? Status::NotFound : s;
    }
    out = Key { root, p, true };
    return Status::Ok;
}

Status OpenKey(const Key &parent, const char *subkey, Key &out)
{
    if (!parent.open) {
        return Status::InvalidKey;
    }
    return OpenKey(parent.root, Join(parent.path, subkey).c_str(), out);
}

Status CreateKey(Root root, const char *path, Key &out)
{
    std::string p = path ? path : "";
    if (!ValidPath(p)) {
        return Status::BadName;
    }
    const Store *store = nullptr;
    Status s = LoadStore(store);
    if (s != Status::Ok) {
        return s;
    }
    if (!KeyExists(*store, root, p)) {
        s = Modify([&](Store &fresh, bool &changed) {
            if (!KeyExists(fresh, root, p)) {
                AddSection(fresh, RootName(root), p);
                changed = true;
            }
            return Status::Ok;
        });
        if (s != Status::Ok) {
            return s;
        }
    }
    out = Key { root, p, true };
    return Status::Ok;
}

Status CreateKey(const Key &parent, const char *subkey, Key &out)
{
    if (!parent.open) {
        return Status::InvalidKey;
    }
    return CreateKey(parent.root, Join(parent.path, subkey).c_str(), out);
}

void CloseKey(Key &key)
{
    key = Key {};
}

Status QueryString(const Key &key, const char *name, char *buffer, std::uint32_t &size)
{
    std::uint32_t type = 0;
    std::string data;
    Status s = Lookup(key, name, type, data);
    if (s != Status::Ok) {
        return s;
    }
    if (type != TypeString) {
        return Status::WrongType;
    }
    // The text up to its first zero, handed out always terminated.
    std::size_t len = std::min(data.find('\0'), data.size());
    std::uint32_t needed = static_cast<std::uint32_t>(len + 1);
    if (!buffer || size < needed) {
        size = needed;
        return Status::MoreData;
    }
    std::memcpy(buffer, data.data(), len);
    buffer[len] = '\0';
    size = needed;
    return Status::Ok;
}

Status QueryDword(const Key &key, const char *name, std::uint32_t &value)
{
    std::uint32_t type = 0;
    std::string data;
    Status s = Lookup(key, name, type, data);
    if (s != Status::Ok) {
        return s;
    }
    if (type != TypeDword || data.size() != 4) {
        return Status::WrongType;
    }
    std::memcpy(&value, data.data(), 4);
    return Status::Ok;
}

Status SetString(const Key &key, const char *name, const char *text)
{
    std::string data = text ? text : "";
    data += '\0';
    return SetRaw(key, name, TypeString, std::move(data));
}

Status SetDword(const Key &key, const char *name, std::uint32_t value)
{
    return SetRaw(key, name, TypeDword, std::string(reinterpret_cast<const char *>(&value), 4));
}

Status DeleteValue(const Key &key, const char *name)
{
    if (!key.open) {
        return Status::InvalidKey;
    }
    std::string_view n = name ? name : "";
    return Modify([&](Store &store, bool &changed) {
        Section *s = FindSection(store, RootName(key.root), key.path);
        if (!s) {
            return Status::NotFound;
        }
        for (std::size_t i = 0; i < s->values.size(); i++) {
            if (SameNoCase(s->values[i].name, n)) {
                s->values.erase(s->values.begin() + static_cast<std::ptrdiff_t>(i));
                Reindex(store);
                changed = true;
                return Status::Ok;
            }
        }
        return Status::NotFound;
    });
}

Status DeleteKey(Root root, const char *path)
{
    std::string p = path ? path : "";
    if (p.empty() || !ValidPath(p)) {
        return Status::BadName;
    }
    return Modify([&](Store &store, bool &changed) {
        if (!KeyExists(store, root, p)) {
            return Status::NotFound;
        }
        std::vector<Section> kept;
        for (Section &s : store.sections) {
            if (SameNoCase(RootOf(store, s), RootName(root)) && IsUnder(s.path, p)) {
                changed = true;
            } else {
                kept.push_back(std::move(s));
            }
        }
        store.sections = std::move(kept);
        Reindex(store);
        // The parent may have existed only through this key; it stays.
        std::size_t slash = p.rfind('\\');
        if (changed && slash != std::string::npos) {
            std::string parent = p.substr(0, slash);
            if (!KeyExists(store, root, parent)) {
                AddSection(store, RootName(root), parent);
            }
        }
        return Status::Ok;
    });
}

Status DeleteKey(const Key &parent, const char *subkey)
{
    if (!parent.open) {
        return Status::InvalidKey;
    }
    if (!subkey || !*subkey) {
        return Status::BadName;
    }
    return DeleteKey(parent.root, Join(parent.path, subkey).c_str());
}

} // namespace platform::registry
