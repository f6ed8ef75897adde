// The registry file's contents as the store keeps them, shared by the
// registry's pieces (the store and its text, the file and the calls).
#pragma once

#include "platform/registry/registry.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry::detail {

constexpr std::uint32_t TypeString = 1, TypeBinary = 3, TypeDword = 4;
constexpr std::string_view Header = "REGEDIT4";
constexpr std::uint32_t None = 0xFFFFFFFFu; // no root, key or value

char Lower(char c);
bool SameNoCase(std::string_view a, std::string_view b);
// A key path: segments split at '\', none empty or longer than 255, no control
// characters (a line break would end the key line); "" is the root itself.
bool ValidPath(std::string_view path);
bool HasControl(std::string_view text); // which a value's name may not hold
// True when path is ancestor itself or lies below it.
bool IsUnder(std::string_view path, std::string_view ancestor);
const char *RootName(Root root);
// The hash of a name within its owner (a key's root, a value's section; None
// for a root), the same for names that match ignoring case.
std::uint32_t NameHash(std::uint32_t owner, std::string_view name);

struct Value {
    std::string_view name;
    std::string_view data; // raw bytes, a text's terminating zero included unless terminated
    std::uint32_t type = TypeString;
    std::uint32_t section = None;
    bool terminated = false; // a text from the file, whose terminating zero follows data
    bool removed = false;

    bool Is(std::uint32_t s, std::string_view n) const
    {
        return section == s && !removed && SameNoCase(name, n);
    }
    std::string Bytes() const { return terminated ? std::string(data) + '\0' : std::string(data); }
};

struct Section {
    std::string_view path; // without the root
    std::uint32_t root;    // index in Store::roots
    std::uint32_t hash;    // of the path within the root
    bool removed = false;

    bool Is(std::uint32_t r, std::string_view p) const
    {
        return root == r && !removed && SameNoCase(path, p);
    }
};

// Entries (roots, sections or values) by the hash of their names, open addressed,
// at most half the slots taken. The caller's match confirms a candidate and passes
// over removed entries, which stay in. Clear keeps the room for the next parse.
class NameIndex {
public:
    void Clear()
    {
        std::fill(slots_.begin(), slots_.end(), Slot {});
        count_ = 0;
    }
    // The entry of this hash that match accepts, or None.
    template <typename Match> std::uint32_t Find(std::uint32_t hash, Match match) const
    {
        return slots_.empty() ? None : slots_[Probe(hash, match)].entry;
    }
    // As Find, but when no entry matches, entry goes in and is returned.
    template <typename Match>
    std::uint32_t FindOrAdd(std::uint32_t hash, std::uint32_t entry, Match match)
    {
        if (2 * (count_ + 1) > slots_.size()) {
            Grow();
        }
        Slot &slot = slots_[Probe(hash, match)];
        if (slot.entry == None) {
            slot = { entry, hash };
            count_++;
        }
        return slot.entry;
    }

private:
    struct Slot {
        std::uint32_t entry = None, hash = 0; // whose low bits place the slot
    };
    // The slot of the entry that match accepts, else the empty one where it would go.
    template <typename Match> std::size_t Probe(std::uint32_t hash, Match match) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (slots_[i].entry == None || (slots_[i].hash == hash && match(slots_[i].entry))) {
                return i;
            }
        }
    }

    void Grow(); // to twice the slots
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Lines the parse did not understand, kept as they stand so that a rewrite
// loses nothing: a line among a key's values goes with that key; a key line
// that did not parse (with the lines that follow it, which belong to no key)
// and a line before the first key stay in their place among the keys.
struct Kept {
    std::string_view text; // the lines without their last line break
    std::uint32_t section; // the key it stands in or after; None before every key
    bool inKey;            // among the key's values
};

// The parsed file, as views into the file's bytes (kept by the cache) and
// into texts. Indexes keep the parse and look-ups linear in the file's size.
struct Store {
    std::vector<std::string_view> roots; // each as first written, "HKEY_LOCAL_MACHINE"
    // One for every key line, in file order, then for every key a change made;
    // a key line that repeats an earlier one gives its values to the first and goes.
    std::vector<Section> sections;
    std::vector<Value> values; // a section's in its order
    std::vector<Kept> kept;    // in file order
    NameIndex rootIndex, keyIndex, valueIndex;
    // The sections in the order of their keys, where a key and the keys
    // below it are one run; sorted by the first look-up after they changed.
    std::vector<std::uint32_t> byPath;
    std::deque<std::string> texts; // what the parse decoded, and the texts of changes
    int badLine = 0;               // first line that did not parse, 0 when none
    bool rewritable = true;        // false for a file too large to be a registry file

    void Clear();
    // The text, kept as long as the store lives.
    std::string_view Keep(std::string text) { return texts.emplace_back(std::move(text)); }
};

std::uint32_t FindOrAddRoot(Store &store, std::string_view root);
std::uint32_t FindSection(const Store &store, Root root, std::string_view path);
// Indexes the section's key: the section, or the earlier one of that key.
std::uint32_t AddToKeyIndex(Store &store, std::uint32_t section);
std::uint32_t AddSection(Store &store, Root root, std::string_view path);
// Whether the file holds the key or a key below it; with remove, they all go.
bool HoldsKey(Store &store, Root root, std::string_view path, bool remove = false);
// The value of that name, or None (also in the section None).
std::uint32_t FindValue(const Store &store, std::uint32_t section, std::string_view name);
// Sets v in the section: in the place of its name's value, else as its last.
void SetValue(Store &store, std::uint32_t section, Value v);

// Parses text into the cleared store; text must outlive the store's use.
void Parse(std::string_view text, Store &store);
std::string Serialize(const Store &store);

// The current store; status IoError when the file cannot be read, and then the
// store is empty so that the built-in answers hold. A file too large to be a
// registry file is an empty store that is never rewritten.
Store &LoadStore(Status &status);
void ForgetStore(); // the next use reads and parses the file again
// Writes a new file beside the old one and renames it over: a reader sees
// the old file or the new one, never a part.
Status SaveStore(const Store &store);

} // namespace platform::registry::detail
