// The registry over a REGEDIT4 text file, with the few values the system
// itself would answer (the DirectX version) built in.
#include "platform/registry/registry.h"

#include "platform/files/files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <stdlib.h>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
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

// No entry: an empty slot, the end of a list, a root or key not found.
constexpr std::uint32_t None = 0xFFFFFFFFu;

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

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The eight bytes at p as a word.
std::uint64_t WordAt(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// ---- hashing names ignoring case ----

// Names are hashed and checked sixteen bytes at a time: a chunk of up to
// 16 bytes, folded to lower case as two words whose bytes past its length
// are zero, and its control characters (below 0x20, and 0x7F) and
// backslashes, the bytes a key path must look at one by one, as bits.
struct Chunk {
    std::uint64_t words[2];
    std::uint32_t specials;
};

constexpr std::size_t ChunkBytes = 16;

#if defined(__SSE2__)
// The bytes of the sixteen at p that equal c, a bit each.
std::uint32_t BytesEqual(const void *p, char c)
{
    const __m128i bytes = _mm_loadu_si128(static_cast<const __m128i *>(p));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// Sixteen bytes kept, then sixteen dropped: a window of it keeps n bytes.
alignas(16) constexpr unsigned char LengthMask[2 * ChunkBytes] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

// The chunk of the n bytes at p (1 to 16), which must have 16 bytes
// readable.
[[gnu::always_inline]] inline Chunk ChunkAt(const char *p, std::size_t n)
{
    // The special bytes are found in all sixteen, and those past n dropped
    // from the bits; the words are of the n bytes alone.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control
        = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes),
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
    const __m128i specials = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    const __m128i keep
        = _mm_loadu_si128(reinterpret_cast<const __m128i *>(LengthMask + ChunkBytes - n));
    const __m128i v = _mm_and_si128(bytes, keep);
    // 'A'..'Z' as signed bytes; bytes from 0x80 are negative and stay.
    const __m128i capitals = _mm_and_si128(
        _mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    const __m128i folded = _mm_or_si128(v, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
    Chunk c;
    c.words[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(folded));
    c.words[1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded)));
    c.specials = static_cast<std::uint32_t>(_mm_movemask_epi8(specials)) & ((1u << n) - 1);
    return c;
}
#else
// Without vector instructions, eight bytes at a time by bit arithmetic over
// a whole word.
constexpr std::uint64_t Ones = 0x0101010101010101ull;
constexpr std::uint64_t High = Ones * 0x80;

// The bytes of w that are zero, as their top bits.
std::uint64_t ZeroBytes(std::uint64_t w)
{
    return ~(((w & ~High) + ~High) | w) & High;
}

// w with its bytes 'A'..'Z' turned into 'a'..'z'.
std::uint64_t FoldWord(std::uint64_t w)
{
    std::uint64_t low = w & ~High;
    std::uint64_t fromA = low + Ones * (0x80 - 'A');
    std::uint64_t pastZ = low + Ones * (0x80 - 'Z' - 1);
    std::uint64_t capitals = (fromA ^ pastZ) & ~w & High;
    return w | (capitals >> 2);
}

// The bytes of w that are control characters or backslashes, a bit each.
std::uint32_t SpecialBits(std::uint64_t w)
{
    std::uint64_t below = ~(((w & ~High) + Ones * (0x80 - 0x20)) | w) & High;
    std::uint64_t found = below | ZeroBytes(w ^ (Ones * 0x7F)) | ZeroBytes(w ^ (Ones * '\\'));
    // Each byte's top bit gathered into one byte by the multiplication.
    return static_cast<std::uint32_t>(((found >> 7) * 0x0102040810204080ull) >> 56);
}

[[gnu::always_inline]] inline Chunk ChunkAt(const char *p, std::size_t n)
{
    Chunk c;
    c.specials = 0;
    for (std::size_t i = 0; i < 2; i++) {
        std::uint64_t w = 0;
        if (n > 8 * i) {
            std::memcpy(&w, p + 8 * i, std::min<std::size_t>(8, n - 8 * i));
        }
        c.words[i] = FoldWord(w);
        c.specials |= SpecialBits(w) << (8 * i);
    }
    c.specials &= (1u << n) - 1;
    return c;
}
#endif

std::uint64_t MixWord(std::uint64_t h, std::uint64_t w)
{
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}

// A finalizer, so that the slot, taken from the low bits, depends on every
// byte of the name.
std::uint64_t Mixed(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// The words of a text hash from this seed in turn, the last one padded
// with zero bytes, and the text's length goes in at the end (so that the
// hash can be taken in one pass over text whose end is not known yet).
constexpr std::uint64_t Seed = 0x243F6A8885A308D3ull;

std::uint64_t EndWords(std::uint64_t h, std::size_t length)
{
    return h ^ length;
}

// The hash of the size bytes at text folded to lower case, so that names
// that match ignoring case hash alike; Mixed or HashWithin finalizes it.
// When path is set, text is checked as a key path too: segments split at
// '\', none empty, none longer than 255, no control characters (a line
// break would end the file's key line); false when it is not one. An empty
// path is the root and valid. With Slack, 16 bytes past the text are
// readable and its last chunk is read in place.
template <bool Slack>
bool HashFoldedAt(const char *text, std::size_t size, bool path, std::uint64_t &hash)
{
    std::size_t segment = 0; // where the current segment starts
    std::uint64_t h = Seed;
    for (std::size_t i = 0; i < size; i += ChunkBytes) {
        const std::size_t n = std::min(ChunkBytes, size - i);
        Chunk c;
        if (Slack || n == ChunkBytes) {
            c = ChunkAt(text + i, n);
        } else {
            char room[ChunkBytes] = {};
            std::memcpy(room, text + i, n);
            c = ChunkAt(room, n);
        }
        for (std::uint32_t bits = path ? c.specials : 0; bits != 0; bits &= bits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
            if (text[at] != '\\' || at == segment || at - segment > MaxSegment) {
                return false;
            }
            segment = at + 1;
        }
        h = MixWord(h, c.words[0]);
        if (n > 8) {
            h = MixWord(h, c.words[1]);
        }
    }
    if (path && size > 0 && (segment == size || size - segment > MaxSegment)) {
        return false;
    }
    hash = EndWords(h, size);
    return true;
}

bool HashFolded(std::string_view text, bool path, std::uint64_t &hash)
{
    return HashFoldedAt<false>(text.data(), text.size(), path, hash);
}

// HashFolded's word hash, not yet finalized.
std::uint64_t FoldedWords(std::string_view text)
{
    std::uint64_t h = 0;
    HashFolded(text, false, h);
    return h;
}

std::uint64_t FoldedHash(std::string_view text)
{
    return Mixed(FoldedWords(text));
}

// A key's hash within its root, a value's within its key, from the words
// of its name.
std::uint64_t HashWithin(std::uint32_t owner, std::uint64_t nameWords)
{
    return Mixed(nameWords ^ ((owner + 1ull) * 0xC2B2AE3D27D4EB4Full));
}

std::uint64_t KeyHash(std::uint32_t root, std::uint64_t pathWords)
{
    return HashWithin(root, pathWords);
}

bool ValidPath(std::string_view path)
{
    std::uint64_t h;
    return HashFolded(path, true, h);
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

// An open-addressing table of indexes into a vector, keyed by a hash; the
// caller confirms each candidate. A slot keeps the hash's low half, which
// places it and passes over most candidates that are not the one without a
// look at the entry. Clearing keeps the room for the next parse.
class HashIndex {
public:
    void Clear()
    {
        // An empty slot is all ones.
        static_assert(std::is_trivially_copyable_v<Slot>);
        if (!slots_.empty()) {
            std::memset(static_cast<void *>(slots_.data()), 0xFF, slots_.size() * sizeof(Slot));
        }
        count_ = 0;
    }
    // Room for n entries in all without growing.
    void Reserve(std::size_t n)
    {
        if (Crowded(n)) {
            Grow(n);
        }
    }
    // The index of the entry of this hash that match accepts, or None.
    template <typename Match> std::uint32_t Find(std::uint64_t hash, Match match) const
    {
        if (slots_.empty()) {
            return None;
        }
        auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t i = tag & mask_;; i = (i + 1) & mask_) {
            const Slot &slot = slots_[i];
            if (slot.index == None) {
                return None;
            }
            if (slot.tag == tag && match(slot.index)) {
                return slot.index;
            }
        }
    }
    // As Find, but when no entry matches, index is added under this hash and
    // returned.
    template <typename Match>
    std::uint32_t FindOrAdd(std::uint64_t hash, std::uint32_t index, Match match)
    {
        if (Crowded(count_ + 1)) {
            Grow(count_ + 1);
        }
        auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t i = tag & mask_;; i = (i + 1) & mask_) {
            Slot &slot = slots_[i];
            if (slot.index == None) {
                slot = Slot { index, tag };
                count_++;
                return index;
            }
            if (slot.tag == tag && match(slot.index)) {
                return slot.index;
            }
        }
    }
    void Add(std::uint64_t hash, std::uint32_t index)
    {
        FindOrAdd(hash, index, [](std::uint32_t) { return false; });
    }

private:
    struct Slot {
        std::uint32_t index = None;
        std::uint32_t tag = None; // the hash's low half
    };
    // Searches stay short while at most half the slots are taken.
    bool Crowded(std::size_t n) const { return n * 2 > slots_.size(); }
    void Grow(std::size_t n)
    {
        std::vector<Slot> old = std::move(slots_);
        std::size_t size = std::max<std::size_t>(16, old.size() * 2);
        while (n * 2 > size) {
            size *= 2;
        }
        slots_.assign(size, Slot {});
        mask_ = size - 1;
        for (const Slot &slot : old) {
            if (slot.index != None) {
                std::size_t i = slot.tag & mask_;
                while (slots_[i].index != None) {
                    i = (i + 1) & mask_;
                }
                slots_[i] = slot;
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

// Room for the texts the store holds itself: what the parse decodes (one
// block as large as the file, which decoding never outgrows) and the texts
// of changes. Views into it stay valid until the next Clear, which keeps the
// block for the next parse.
class TextPool {
public:
    void Clear(std::size_t room)
    {
        if (room > capacity_) {
            block_.reset(new char[room]);
            capacity_ = room;
        }
        used_ = 0;
        extra_.clear();
    }
    // Room for up to n bytes; Keep then takes the ones written.
    char *Begin(std::size_t n)
    {
        if (n <= capacity_ - used_) {
            return block_.get() + used_;
        }
        return extra_.emplace_back(n, '\0').data();
    }
    std::string_view Keep(const char *start, std::size_t n)
    {
        if (n == 0) {
            return {};
        }
        if (start == block_.get() + used_) {
            used_ += n;
        }
        return { start, n };
    }
    std::string_view Copy(std::string_view text)
    {
        if (text.empty()) {
            return {};
        }
        char *room = Begin(text.size());
        std::memcpy(room, text.data(), text.size());
        return Keep(room, text.size());
    }

private:
    std::unique_ptr<char[]> block_;
    std::size_t capacity_ = 0, used_ = 0;
    std::deque<std::string> extra_; // what the block has no room for
};

struct Value {
    std::string_view name;
    std::string_view data; // raw bytes, a text's terminating zero included unless terminated
    std::uint32_t type = TypeString;
    std::uint32_t section = None;
    std::uint32_t next = None; // the section's next value
    bool terminated = false;   // a text from the file, whose terminating zero follows data
    bool removed = false;
};

// A text value holds its terminating zero.
std::string BytesOf(const Value &v)
{
    std::string bytes(v.data);
    if (v.terminated) {
        bytes += '\0';
    }
    return bytes;
}

// Kept small: a large file holds many. A default one is left unset, so
// that room for a run of them costs no writes (see Unset).
struct Section {
    Section() = default;
    Section(std::string_view path, std::uint32_t rootIndex)
        : pathText(path.data())
        , pathLength(static_cast<std::uint32_t>(path.size()))
        , root(rootIndex)
        , first(None)
        , last(None)
        , count(0)
        , removed(false)
    {
    }

    const char *pathText; // without the root
    std::uint32_t pathLength;
    std::uint32_t root;        // index in Store::roots
    std::uint32_t first, last; // its values, in order
    std::uint32_t count;
    bool removed;

    std::string_view Path() const { return { pathText, pathLength }; }
};

// An allocator that leaves the elements a vector grows by unset, as their
// default constructor does, rather than zeroing them: the parse makes room
// for a run of records at once and writes them in place.
template <typename T> struct Unset : std::allocator<T> {
    template <typename U> struct rebind {
        using other = Unset<U>;
    };
    Unset() = default;
    template <typename U> Unset(const Unset<U> &) { }
    template <typename U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T> using Records = std::vector<T, Unset<T>>;

// Sections with up to this many values are searched in order.
constexpr std::uint32_t IndexedValues = 16;

// The table of keys is kept in parts, chosen by a key's path: its length
// and its last eight bytes (the whole path when shorter), the bit that
// tells a letter's case set in each byte, so that paths that match ignoring
// case fall in one part. A parse notes each key line's part, which takes no
// hash; a part's table is built when a look-up first needs it, and only
// then are its key lines hashed and the ones found that repeat an earlier
// one, whose values go to the first. So a parse does little more than read
// the lines, a run hashes the keys of the parts its look-ups need, and a
// part's table (about a sixteenth of a large file's) fits a processor's own
// cache while it is built.
constexpr std::size_t KeyParts = 16;

// end is the path's last eight bytes as a little-endian word, or the whole
// path when shorter, its bytes past the path zero.
std::uint8_t PartOf(std::uint64_t end, std::size_t size)
{
    constexpr std::uint64_t CaseBits = 0x2020202020202020ull;
    return static_cast<std::uint8_t>((((end | CaseBits) ^ size) * 0x9E3779B97F4A7C15ull) >> 60);
}

std::uint8_t KeyPart(std::string_view path)
{
    std::uint64_t end = 0;
    const std::size_t n = std::min<std::size_t>(8, path.size());
    std::memcpy(&end, path.data() + path.size() - n, n);
    return PartOf(end, path.size());
}

struct KeyTablePart {
    HashIndex sections;
    bool built = false;
};

// The parsed file, as views into the file's bytes (which the cache keeps
// while the store lives) and into its own pool. The indexes keep parsing
// and look-ups linear in the size of the file however many keys and values
// it holds, and Clear keeps every vector's room, so parsing the file again
// allocates nothing.
struct Store {
    std::vector<std::string_view> roots; // each root as first written, "HKEY_LOCAL_MACHINE"
    HashIndex byRoot;
    // A section for every key line of the file, in file order, and for every
    // key a change made. A key line that repeats an earlier one is removed
    // when its part of the key table is built.
    Records<Section> sections;
    std::vector<Value> values;
    std::array<KeyTablePart, KeyParts> keys; // sections by root and path
    Records<std::uint8_t> lineParts;         // of the parsed key lines, by section
    Records<std::uint32_t> partLines;        // room for the key lines of a part
    HashIndex byName; // values of sections with many values, by section and name
    TextPool texts;
    std::string_view parsed; // the text of the last parse
    int badLine = 0;         // first line that did not parse, 0 when none

    void Clear(std::size_t fileBytes)
    {
        roots.clear();
        byRoot.Clear();
        sections.clear();
        values.clear();
        for (KeyTablePart &part : keys) {
            part.built = false;
        }
        lineParts.clear();
        byName.Clear();
        texts.Clear(fileBytes);
        parsed = {};
        badLine = 0;
    }
};

std::uint32_t FindRoot(const Store &store, std::string_view root)
{
    return store.byRoot.Find(
        FoldedHash(root), [&](std::uint32_t r) { return SameNoCase(store.roots[r], root); });
}

std::uint32_t FindOrAddRoot(Store &store, std::string_view root)
{
    auto index = static_cast<std::uint32_t>(store.roots.size());
    std::uint32_t r = store.byRoot.FindOrAdd(
        FoldedHash(root), index, [&](std::uint32_t i) { return SameNoCase(store.roots[i], root); });
    if (r == index) {
        store.roots.push_back(root);
    }
    return r;
}

bool IsKey(const Section &s, std::uint32_t root, std::string_view path)
{
    return s.root == root && !s.removed && SameNoCase(s.Path(), path);
}

HashIndex &KeyTable(Store &store, std::string_view path);

// path must stay valid while the store does.
std::uint32_t FindOrAddSection(Store &store, std::uint32_t root, std::string_view path)
{
    auto index = static_cast<std::uint32_t>(store.sections.size());
    const std::uint64_t hash = KeyHash(root, FoldedWords(path));
    std::uint32_t found = KeyTable(store, path).FindOrAdd(hash, index, [&](std::uint32_t i) {
        return IsKey(store.sections[i], root, path);
    });
    if (found == index) {
        store.sections.push_back(Section(path, root));
    }
    return found;
}

const char *RootName(Root root)
{
    return root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::uint32_t FindSection(Store &store, Root root, std::string_view path)
{
    std::uint32_t r = FindRoot(store, RootName(root));
    if (r == None) {
        return None;
    }
    const std::uint64_t hash = KeyHash(r, FoldedWords(path));
    return KeyTable(store, path).Find(hash, [&](std::uint32_t i) {
        return IsKey(store.sections[i], r, path);
    });
}

// A key made by a change: its path goes into the store's pool.
std::uint32_t AddSection(Store &store, Root root, std::string_view path)
{
    std::string_view kept = store.texts.Copy(path);
    std::uint32_t r = FindOrAddRoot(store, RootName(root));
    return FindOrAddSection(store, r, kept);
}

std::uint64_t ValueHash(std::uint32_t section, std::string_view name)
{
    return HashWithin(section, FoldedWords(name));
}

std::uint32_t FindValueIndex(const Store &store, std::uint32_t section, std::string_view name)
{
    const Section &s = store.sections[section];
    if (s.count <= IndexedValues) {
        for (std::uint32_t i = s.first; i != None; i = store.values[i].next) {
            if (SameNoCase(store.values[i].name, name)) {
                return i;
            }
        }
        return None;
    }
    return store.byName.Find(ValueHash(section, name), [&](std::uint32_t i) {
        const Value &v = store.values[i];
        return v.section == section && !v.removed && SameNoCase(v.name, name);
    });
}

// Sets the value of v's name in the section: in its place when the section
// holds one already, else as its last.
void SetValue(Store &store, std::uint32_t section, Value v)
{
    v.section = section;
    std::uint32_t i = FindValueIndex(store, section, v.name);
    if (i != None) {
        v.next = store.values[i].next;
        store.values[i] = v;
        return;
    }
    auto index = static_cast<std::uint32_t>(store.values.size());
    store.values.push_back(v);
    Section &s = store.sections[section];
    if (s.last == None) {
        s.first = index;
    } else {
        store.values[s.last].next = index;
    }
    s.last = index;
    s.count++;
    if (s.count == IndexedValues + 1) {
        for (std::uint32_t j = s.first; j != None; j = store.values[j].next) {
            store.byName.Add(ValueHash(section, store.values[j].name), j);
        }
    } else if (s.count > IndexedValues + 1) {
        store.byName.Add(ValueHash(section, v.name), index);
    }
}

// False when the section holds no value of that name.
bool RemoveValue(Store &store, std::uint32_t section, std::string_view name)
{
    std::uint32_t i = FindValueIndex(store, section, name);
    if (i == None) {
        return false;
    }
    Section &s = store.sections[section];
    std::uint32_t *link = &s.first;
    std::uint32_t previous = None;
    while (*link != i) {
        previous = *link;
        link = &store.values[*link].next;
    }
    *link = store.values[i].next;
    if (s.last == i) {
        s.last = previous;
    }
    s.count--;
    store.values[i].removed = true;
    return true;
}

// Gives the values of a key line that repeats an earlier one to the
// earlier one's section, as if they had followed it, and removes the line.
void MergeRepeat(Store &store, std::uint32_t holder, std::uint32_t repeat)
{
    Section &r = store.sections[repeat];
    for (std::uint32_t i = r.first; i != None;) {
        Value v = store.values[i];
        store.values[i].removed = true;
        i = v.next;
        v.next = None;
        SetValue(store, holder, v);
    }
    r.first = r.last = None;
    r.count = 0;
    r.removed = true;
}

// KeyHash of a section's key. A path of the parsed text that ends a chunk
// or more before the text does is read in place.
std::uint64_t SectionHash(const Store &store, const Section &s)
{
    const auto text = reinterpret_cast<std::uintptr_t>(store.parsed.data());
    const auto path = reinterpret_cast<std::uintptr_t>(s.pathText);
    std::uint64_t words;
    if (path >= text && path + s.pathLength + ChunkBytes <= text + store.parsed.size()) {
        HashFoldedAt<true>(s.pathText, s.pathLength, false, words);
    } else {
        HashFoldedAt<false>(s.pathText, s.pathLength, false, words);
    }
    return KeyHash(s.root, words);
}

void BuildKeyTablePart(Store &store, std::size_t p)
{
    KeyTablePart &part = store.keys[p];
    part.sections.Clear();
    // The part's key lines first, found sixteen at a time.
    const std::size_t lines = store.lineParts.size();
    const std::uint8_t *parts = store.lineParts.data();
    store.partLines.resize(lines);
    std::uint32_t *inPart = store.partLines.data();
    std::size_t count = 0;
    std::uint32_t line = 0;
#if defined(__SSE2__)
    for (; line + 16 <= lines; line += 16) {
        for (std::uint32_t found = BytesEqual(parts + line, static_cast<char>(p)); found != 0;
             found &= found - 1) {
            inPart[count++] = line + static_cast<std::uint32_t>(std::countr_zero(found));
        }
    }
#endif
    for (; line < lines; line++) {
        inPart[count] = line;
        count += parts[line] == p;
    }
    part.sections.Reserve(count);
    // The part's lines lie apart in the file: their sections, and then
    // their paths, are asked for some lines ahead of their turn.
    for (std::size_t k = 0; k < count; k++) {
        if (k + 16 < count) {
            __builtin_prefetch(&store.sections[inPart[k + 16]]);
        }
        if (k + 8 < count) {
            __builtin_prefetch(store.sections[inPart[k + 8]].pathText);
        }
        const std::uint32_t section = inPart[k];
        const Section &s = store.sections[section];
        // The sections are read only when hashes match: mostly a repeated
        // key. A section a change removed before the part was built (one
        // below a deleted key) never matches, and goes in to be passed over.
        const std::uint32_t first
            = part.sections.FindOrAdd(SectionHash(store, s), section, [&](std::uint32_t i) {
                  return !s.removed && IsKey(store.sections[i], s.root, s.Path());
              });
        if (first != section) {
            MergeRepeat(store, first, section);
        }
    }
    part.built = true;
}

// Part p of the key table, built.
HashIndex &BuiltPart(Store &store, std::size_t p)
{
    if (!store.keys[p].built) {
        BuildKeyTablePart(store, p);
    }
    return store.keys[p].sections;
}

// The part of the key table for a key of this path, built.
HashIndex &KeyTable(Store &store, std::string_view path)
{
    return BuiltPart(store, KeyPart(path));
}

// Builds the whole key table, so that the sections are the file's keys with
// no line repeated.
void BuildKeyTable(Store &store)
{
    for (std::size_t p = 0; p < KeyParts; p++) {
        BuiltPart(store, p);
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
// hand-written "C:\Games" means what it says. A text without escapes is a
// view of s itself, one with escapes is decoded into the pool.
bool ParseQuoted(std::string_view s, std::size_t &pos, TextPool &pool, std::string_view &out)
{
    std::size_t start = ++pos;
    while (pos < s.size() && s[pos] != '"' && s[pos] != '\\') {
        pos++;
    }
    if (pos == s.size()) {
        return false;
    }
    if (s[pos] == '"') {
        out = s.substr(start, pos - start);
        pos++;
        return true;
    }
    char *text = pool.Begin(s.size() - start);
    std::size_t n = pos - start;
    std::memcpy(text, s.data() + start, n);
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') {
            out = pool.Keep(text, n);
            return true;
        }
        if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
            c = s[pos++];
        }
        text[n++] = c;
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
bool ParseHexBytes(std::string_view s, TextPool &pool, std::string_view &out)
{
    out = {};
    s = Trim(s);
    if (s.empty()) {
        return true;
    }
    char *bytes = pool.Begin(s.size());
    std::size_t n = 0;
    std::size_t pos = 0;
    for (;;) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) {
            pos++;
        }
        if (pos + 2 > s.size() || HexDigit(s[pos]) < 0 || HexDigit(s[pos + 1]) < 0) {
            return false;
        }
        bytes[n++] = static_cast<char>(HexDigit(s[pos]) * 16 + HexDigit(s[pos + 1]));
        pos += 2;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) {
            pos++;
        }
        if (pos == s.size()) {
            out = pool.Keep(bytes, n);
            return true;
        }
        if (s[pos++] != ',') {
            return false;
        }
    }
}

bool ParseData(std::string_view s, TextPool &pool, Value &v)
{
    if (!s.empty() && s.front() == '"') {
        std::size_t pos = 0;
        if (!ParseQuoted(s, pos, pool, v.data) || pos != s.size()) {
            return false;
        }
        v.type = TypeString;
        v.terminated = true;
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
        v.data = pool.Copy(std::string_view(reinterpret_cast<const char *>(&n), 4));
        return true;
    }
    if (s.substr(0, 4) == "hex:") {
        v.type = TypeBinary;
        return ParseHexBytes(s.substr(4), pool, v.data);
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
        return ParseHexBytes(s.substr(close + 2), pool, v.data);
    }
    return false;
}

bool ParseValueLine(std::string_view line, TextPool &pool, Value &v)
{
    std::size_t pos = 0;
    if (line.front() == '@') {
        v.name = {};
        pos = 1;
    } else if (line.front() == '"') {
        if (!ParseQuoted(line, pos, pool, v.name)) {
            return false;
        }
    } else {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    return ParseData(line.substr(pos + 1), pool, v);
}

// Whether text starts with the bytes of prefix; for the short prefixes of
// key lines, faster than a call to compare.
bool SameBytes(const char *text, std::string_view prefix)
{
    std::size_t i = 0;
    for (; i + 8 <= prefix.size(); i += 8) {
        if (WordAt(text + i) != WordAt(prefix.data() + i)) {
            return false;
        }
    }
    for (; i < prefix.size(); i++) {
        if (text[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The start of key lines under one root, "[root\", as three overlapping
// words, so that a line is matched against it at once; usable for starts
// of 8 to 24 bytes (roots of 6 to 22), which hold every usual root.
struct KeyLineStart {
    bool usable = false;
    std::size_t size = 0;
    std::size_t middle = 0, last = 0; // where the second and third words lie
    std::uint64_t expected[3] = {};

    void Set(std::string_view root)
    {
        std::string text = "[" + std::string(root) + "\\";
        size = text.size();
        usable = size >= 8 && size <= 24;
        if (usable) {
            middle = std::min<std::size_t>(8, size - 8);
            last = size - 8;
            expected[0] = WordAt(text.data());
            expected[1] = WordAt(text.data() + middle);
            expected[2] = WordAt(text.data() + last);
        }
    }
    // Whether line, which holds size bytes at least, starts so.
    bool Starts(const char *line) const
    {
        return ((WordAt(line) ^ expected[0]) | (WordAt(line + middle) ^ expected[1])
                   | (WordAt(line + last) ^ expected[2]))
            == 0;
    }
};

// The line break of a key line whose path starts at first, or nullptr when
// it lies too near the text's end for QuickKeyPath, which reads a chunk
// past it. Most key lines of a large file end within a chunk of their path's
// start, where one look finds the break; a longer line is searched.
const char *KeyLineBreak(const char *first, const char *end)
{
    const char *found = nullptr;
#if defined(__SSE2__)
    if (const std::uint32_t breaks = BytesEqual(first, '\n'); breaks != 0) {
        return first + std::countr_zero(breaks);
    }
    found = static_cast<const char *>(
        std::memchr(first + ChunkBytes, '\n', end - first - ChunkBytes));
#else
    found = static_cast<const char *>(std::memchr(first, '\n', end - first));
#endif
    return found != nullptr && end - found > static_cast<std::ptrdiff_t>(ChunkBytes) ? found
                                                                                     : nullptr;
}

// Most lines of a large file are key lines under the root of the one
// before, "[root\path]" right up to the line break: the path of such a line
// is taken here, checked a chunk at a time. The caller has found that the
// line starts with the root's key line start, which holds eight bytes at
// least; first is where the path starts, and lineBreak the line's '\n',
// with a chunk of the text readable past it. On success path is the key's
// path and part its KeyPart. Anything else (blanks, a path that is not
// valid) is left to the line by line parse, which finds the same for a line
// taken here.
bool QuickKeyPath(
    const char *first, const char *lineBreak, std::string_view &path, std::uint8_t &part)
{
    if constexpr (std::endian::native != std::endian::little) {
        return false; // the words below are read as little-endian
    }
    if (lineBreak <= first) {
        return false;
    }
    const char *close = lineBreak - 1;
    if (*close == '\r') {
        close--;
    }
    if (close < first || *close != ']') {
        return false;
    }
    const auto size = static_cast<std::size_t>(close - first);
    // A path of one chunk that needs no look byte by byte (a large file's
    // keys, mostly) is checked at once; HashFoldedAt checks the others.
    std::uint64_t unused;
    if ((size - 1 >= ChunkBytes || ChunkAt(first, size).specials != 0)
        && !HashFoldedAt<true>(first, size, true, unused)) {
        return false;
    }
    // The path's last eight bytes; of a shorter one, the word that ends with
    // it (the line holds eight bytes before ']') shifted down to its bytes.
    std::uint64_t end = WordAt(close - 8);
    if (size < 8) {
        end = (end >> 8) >> (8 * (7 - size));
    }
    path = { first, size };
    part = PartOf(end, size);
    return true;
}

// The lines of a text, split at '\n'; the piece after the last one is a
// line too, even when empty.
class Lines {
public:
    explicit Lines(std::string_view text)
        : text_(text)
    {
    }
    bool Next(std::string_view &line)
    {
        if (pos_ > text_.size()) {
            return false;
        }
        std::size_t end = text_.size();
        if (pos_ < text_.size()) {
            const void *found = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
            if (found) {
                end = static_cast<std::size_t>(static_cast<const char *>(found) - text_.data());
            }
        }
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        number_++;
        return true;
    }
    int Number() const { return number_; } // of the last line, from 1
    // The text from the next line on.
    std::string_view Rest() const
    {
        return pos_ < text_.size() ? text_.substr(pos_) : std::string_view {};
    }
    // Passes over the next lines, the given bytes of Rest up to and with the
    // '\n' of the last one.
    void Skip(std::size_t bytes, int count)
    {
        pos_ += bytes;
        number_ += count;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

// Takes the run of key lines that QuickKeyPath takes at the start of text,
// under the root of start whose index is root, as sections of the store;
// returns where the run ends, and how many lines it took in count.
[[gnu::noinline]] const char *TakeKeyLines(
    std::string_view text, const KeyLineStart &start, std::uint32_t root, Store &store, int &count)
{
    count = 0;
    if (!start.usable) {
        return text.data();
    }
    const KeyLineStart words = start; // a copy the loop keeps at hand
    const std::size_t before = store.sections.size();
    // The records are written in place, in room made for twice as many as
    // the run has taken so far whenever it fills.
    std::size_t n = 0, room = 0;
    Section *sections = nullptr;
    std::uint8_t *parts = nullptr;
    const char *line = text.data();
    const char *const end = text.data() + text.size();
    std::string_view path;
    std::uint8_t part;
    // The last bytes of the text are left to the line by line parse: a line
    // here has two chunks after its start at least. A line break is looked
    // for only past a key line's start, so no byte is searched twice.
    for (const char *lineBreak; static_cast<std::size_t>(end - line) >= words.size + 2 * ChunkBytes
         && words.Starts(line) && (lineBreak = KeyLineBreak(line + words.size, end)) != nullptr
         && QuickKeyPath(line + words.size, lineBreak, path, part);
         line = lineBreak + 1, n++) {
        if (n == room) {
            room = std::max<std::size_t>(64, 2 * room);
            store.sections.resize(before + room);
            store.lineParts.resize(before + room);
            sections = store.sections.data() + before;
            parts = store.lineParts.data() + before;
        }
        sections[n] = Section(path, root);
        parts[n] = part;
    }
    store.sections.resize(before + n);
    store.lineParts.resize(before + n);
    count = static_cast<int>(n);
    return line;
}

// Parses text into the cleared store; text must outlive the store's use.
void Parse(std::string_view text, Store &store)
{
    store.Clear(text.size());
    store.parsed = text;
    // A UTF-8 byte-order mark from an editor is not part of the header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    Lines lines(text);
    bool headerSeen = false;
    bool skipping = false;  // values under a key line that did not parse
    bool inSection = false; // under a key line that parsed
    // Key lines mostly repeat their root as written: its index is kept.
    std::string_view lastRoot;
    std::uint32_t lastRootIndex = None;
    KeyLineStart lastStart;
    std::uint32_t current = None; // the section of the last key line
    auto addKey = [&](std::string_view path) {
        current = static_cast<std::uint32_t>(store.sections.size());
        store.sections.emplace_back(path, lastRootIndex);
        store.lineParts.push_back(KeyPart(path));
    };
    std::string joined;
    auto bad = [&](int number) {
        if (store.badLine == 0) {
            store.badLine = number;
        }
    };
    std::string_view raw;
    for (;;) {
        if (lastRootIndex != None) {
            std::string_view rest = lines.Rest();
            int taken = 0;
            const char *end = TakeKeyLines(rest, lastStart, lastRootIndex, store, taken);
            if (taken > 0) {
                lines.Skip(static_cast<std::size_t>(end - rest.data()), taken);
                current = static_cast<std::uint32_t>(store.sections.size() - 1);
                skipping = false;
                inSection = true;
            }
        }
        if (!lines.Next(raw)) {
            break;
        }
        int first = lines.Number();
        std::string_view line = Trim(raw);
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
            bad(first);
        }
        if (line.front() == '[') {
            inSection = false;
            skipping = true;
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') {
                bad(first);
                continue;
            }
            std::string_view inner = line.substr(1, line.size() - 2);
            // The root before the first backslash: mostly the last one again.
            bool sameRoot = lastRootIndex != None && inner.size() > lastRoot.size()
                && inner[lastRoot.size()] == '\\' && SameBytes(inner.data(), lastRoot);
            std::size_t slash = sameRoot ? lastRoot.size() : inner.find('\\');
            std::string_view root = inner.substr(0, slash);
            std::string_view path = slash == std::string_view::npos ? "" : inner.substr(slash + 1);
            if ((!sameRoot && (root.size() < 6 || !SameNoCase(root.substr(0, 5), "HKEY_")))
                || !ValidPath(path)) {
                bad(first);
                continue;
            }
            if (!sameRoot) {
                lastRootIndex = FindOrAddRoot(store, root);
                lastRoot = root;
                lastStart.Set(root);
            }
            skipping = false;
            inSection = true;
            addKey(path);
            continue;
        }
        // Binary data may go on over lines that end with a backslash.
        bool isJoined = false;
        if (line.back() == '\\' && line.find("=hex") != std::string_view::npos) {
            joined.assign(line.substr(0, line.size() - 1));
            while (lines.Next(raw)) {
                std::string_view next = Trim(raw);
                if (!next.empty() && next.back() == '\\') {
                    joined.append(next.substr(0, next.size() - 1));
                    continue;
                }
                joined.append(next);
                break;
            }
            line = joined;
            isJoined = true;
        }
        if (!inSection) {
            if (!skipping) {
                bad(first);
            }
            continue;
        }
        Value v;
        if (!ParseValueLine(line, store.texts, v)) {
            bad(first);
            continue;
        }
        if (isJoined) {
            // The joined line is scratch: what the value views of it is kept.
            v.name = store.texts.Copy(v.name);
            if (v.terminated) {
                v.data = store.texts.Copy(v.data);
            }
        }
        SetValue(store, current, v);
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
// The text to quote, or false.
bool PrintableText(const Value &v, std::string_view &text)
{
    text = v.data;
    if (!v.terminated) {
        if (text.empty() || text.back() != '\0') {
            return false;
        }
        text.remove_suffix(1);
    }
    for (char c : text) {
        if (IsControl(static_cast<unsigned char>(c))) {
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
        if (s.removed) {
            continue;
        }
        out += "\n[";
        out += store.roots[s.root];
        if (s.pathLength > 0) {
            out += '\\';
            out += s.Path();
        }
        out += "]\n";
        for (std::uint32_t i = s.first; i != None; i = store.values[i].next) {
            const Value &v = store.values[i];
            if (v.name.empty()) {
                out += '@';
            } else {
                AppendQuoted(out, v.name);
            }
            out += '=';
            std::string_view text;
            if (v.type == TypeString && PrintableText(v, text)) {
                AppendQuoted(out, text);
            } else if (v.type == TypeDword && v.data.size() == 4) {
                std::uint32_t n;
                std::memcpy(&n, v.data.data(), 4);
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", n);
                out += digits;
            } else {
                if (v.type == TypeBinary) {
                    out += "hex:";
                } else {
                    char prefix[24];
                    std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
                    out += prefix;
                }
                AppendHex(out, BytesOf(v));
            }
            out += '\n';
        }
    }
    out += '\n';
    return out;
}

// ---- the file ----

// A file's bytes in a block kept from one read to the next, so that reading
// a file again costs no allocation.
struct FileBytes {
    std::unique_ptr<char[]> block;
    std::size_t capacity = 0, size = 0;

    std::string_view View() const { return { block.get(), size }; }
    void Reserve(std::size_t n)
    {
        if (n > capacity) {
            std::unique_ptr<char[]> grown(new char[n]);
            if (size > 0) {
                std::memcpy(grown.get(), block.get(), size);
            }
            block = std::move(grown);
            capacity = n;
        }
    }
};

// What tells a later use that the file is still the one last read: its
// identity, size and times, and whether it had settled before the read.
struct FileStamp {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0, changed = 0; // nanoseconds since the epoch
    // Every write, truncation, rename, chmod or change of times sets a
    // file's ctime to the present, and nobody can set it back. When the
    // ctime lay more than two seconds (more than any file system's time
    // stamp granularity) before the read began, a later write shows a
    // different ctime; one changed more recently may be written again within
    // the same tick, unseen by its times, so its bytes are compared.
    bool settled = false;
};

// A file time as nanoseconds since the epoch.
template <typename FileTime> std::int64_t Nanoseconds(const FileTime &t)
{
    return std::int64_t(t.tv_sec) * 1000000000 + std::int64_t(t.tv_nsec);
}

// The clock the file system stamps its times by, in the same unit.
std::int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

FileStamp StampOf(const struct stat &st, std::int64_t readStart)
{
    constexpr std::int64_t SettleNanoseconds = 2000000000;
    FileStamp stamp;
    stamp.known = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = Nanoseconds(st.st_mtim);
    stamp.changed = Nanoseconds(st.st_ctim);
    stamp.settled = stamp.changed + SettleNanoseconds < readStart;
    return stamp;
}

// Whether the file at path is, without a doubt, the one the stamp was taken
// of, unchanged since.
bool Unchanged(const std::string &path, const FileStamp &stamp)
{
    struct stat st { };
    if (!stamp.known || !stamp.settled || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    return st.st_dev == stamp.device && st.st_ino == stamp.inode && st.st_size == stamp.size
        && Nanoseconds(st.st_mtim) == stamp.modified && Nanoseconds(st.st_ctim) == stamp.changed;
}

// The file's bytes, read whole into out, and its stamp (unknown when it was
// not read). A missing file (or no path at all) reads as empty; a file that
// cannot be read is IoError with the reason in why; one larger than a
// registry file can be is Damaged.
Status ReadFile(const std::string &path, FileBytes &out, FileStamp &stamp, std::string &why)
{
    out.size = 0;
    stamp = FileStamp {};
    why.clear();
    if (path.empty()) {
        return Status::Ok;
    }
    const std::int64_t readStart = NowNanoseconds();
    files::Handle fd = files::OpenRegular(path, files::OpenMode::ReadShared, &why);
    if (fd == files::InvalidHandle) {
        if (errno == ENOENT) {
            why.clear();
            return Status::Ok;
        }
        return Status::IoError;
    }
    // Room for the whole file and one byte more, so that one read takes it
    // and the next finds its end; a file that grows meanwhile gets more.
    struct stat st { };
    std::size_t expected = 0;
    bool statted = ::fstat(fd, &st) == 0;
    if (statted && st.st_size > 0) {
        expected = std::min(static_cast<std::size_t>(st.st_size), MaxStoreBytes);
    }
    out.Reserve(expected + 1);
    for (;;) {
        if (out.size == out.capacity) {
            out.Reserve(std::min(out.capacity * 2, MaxStoreBytes + 1));
        }
        ssize_t n = ::read(fd, out.block.get() + out.size, out.capacity - out.size);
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
        out.size += static_cast<std::size_t>(n);
        if (out.size > MaxStoreBytes) {
            break;
        }
    }
    files::Close(fd);
    if (statted) {
        stamp = StampOf(st, readStart);
    }
    return out.size > MaxStoreBytes ? Status::Damaged : Status::Ok;
}

// The file as last read and parsed. A use reads the file again unless its
// stamp shows it unchanged, and parses what it read only when the bytes
// differ from the last ones or the path changed, so a run parses the file
// once unless it changes. The store views the bytes it was parsed from.
struct StoreCache {
    bool filled = false;
    std::string path;
    FileBytes bytes;            // what the store was parsed from
    FileBytes fresh;            // the last read, when it matched bytes
    FileStamp stamp;            // of the last read
    Status status = Status::Ok; // of the read: Ok, Damaged or IoError
    std::string why;            // the reason of an IoError
    Store store;
};
StoreCache Cached;

// The current store: Ok, or IoError when the file cannot be read, and then
// the store is empty so that the built-in answers still hold. A file too
// large to be a registry file is an empty store that is never rewritten.
Status LoadStore(Store *&out)
{
    std::string path = StorePath();
    if (Cached.filled && path == Cached.path && Unchanged(path, Cached.stamp)) {
        out = &Cached.store;
        return Status::Ok;
    }
    // Another file, or a store already changed, is parsed whatever it
    // holds: its bytes take the place of the old ones at once.
    const bool parse = !Cached.filled || path != Cached.path;
    std::string why;
    Status s = ReadFile(path, parse ? Cached.bytes : Cached.fresh, Cached.stamp, why);
    if (parse || s != Cached.status || Cached.fresh.View() != Cached.bytes.View()) {
        if (!parse) {
            std::swap(Cached.fresh, Cached.bytes);
        }
        if (s == Status::Ok) {
            Parse(Cached.bytes.View(), Cached.store);
        } else {
            Cached.store.Clear(0);
            if (s == Status::Damaged) {
                Cached.store.badLine = 1;
            }
        }
        Cached.filled = true;
        Cached.path = std::move(path);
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

bool KeyExists(Store &store, Root root, std::string_view path)
{
    if (path.empty() || FindSection(store, root, path) != None) {
        return true;
    }
    std::uint32_t r = FindRoot(store, RootName(root));
    for (const Section &s : store.sections) {
        if (s.root == r && !s.removed && IsUnder(s.Path(), path)) {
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
    Store &store, const Key &key, const char *name, std::uint32_t &type, std::string &data)
{
    std::string_view n = name ? name : "";
    std::uint32_t section = FindSection(store, key.root, key.path);
    if (section != None) {
        std::uint32_t i = FindValueIndex(store, section, n);
        if (i != None) {
            type = store.values[i].type;
            data = BytesOf(store.values[i]);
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
    Store *store = nullptr;
    Status s = LoadStore(store);
    if (KeyExists(*store, key.root, key.path) && FindValue(*store, key, name, type, data)) {
        return Status::Ok;
    }
    return s == Status::Ok ? Status::NotFound : s;
}

// Loads the store, lets change edit it and saves it when change says so.
// The change edits the cached store itself, and only ever along with
// setting changed; the next use then parses what was written (or, when the
// write failed, what is still there).
template <typename Change> Status Modify(Change change)
{
    Store *store = nullptr;
    Status s = LoadStore(store);
    if (s != Status::Ok) {
        return s;
    }
    if (store->badLine != 0) {
        return Status::Damaged;
    }
    bool changed = false;
    s = change(*store, changed);
    if (changed) {
        Cached.filled = false;
    }
    if (s != Status::Ok || !changed) {
        return s;
    }
    // The file written holds each key once: every part of the key table is
    // built, which finds the repeated key lines.
    BuildKeyTable(*store);
    return SaveStore(*store);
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
        std::uint32_t section = FindSection(store, key.root, key.path);
        if (section == None) {
            section = AddSection(store, key.root, key.path);
        }
        Value v;
        v.name = store.texts.Copy(n);
        v.type = type;
        v.data = store.texts.Copy(data);
        SetValue(store, section, v);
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
    Store *store = nullptr;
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
    Store *store = nullptr;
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
    Store *store = nullptr;
    Status s = LoadStore(store);
    if (s != Status::Ok) {
        return s;
    }
    if (!KeyExists(*store, root, p)) {
        s = Modify([&](Store &fresh, bool &changed) {
            if (!KeyExists(fresh, root, p)) {
                AddSection(fresh, root, p);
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
        std::uint32_t section = FindSection(store, key.root, key.path);
        if (section == None || !RemoveValue(store, section, n)) {
            return Status::NotFound;
        }
        changed = true;
        return Status::Ok;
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
        std::uint32_t r = FindRoot(store, RootName(root));
        for (Section &s : store.sections) {
            if (s.root == r && !s.removed && IsUnder(s.Path(), p)) {
                s.removed = true;
                changed = true;
            }
        }
        // The parent may have existed only through this key; it stays.
        std::size_t slash = p.rfind('\\');
        if (changed && slash != std::string::npos) {
            std::string parent = p.substr(0, slash);
            if (!KeyExists(store, root, parent)) {
                AddSection(store, root, parent);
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
