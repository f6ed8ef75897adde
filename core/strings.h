// Three payload records of the game-data archive: the multi-language string
// table, the opaque binary blob and the colour. Each reads and writes its own
// record, so the game and the content builder share one layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class File;

// Every visible text of the game, in several languages, looked up by key in
// the selected language.
class StringTable {
public:
    static constexpr std::uint32_t Magic = 0x53545231; // 'STR1'
    // What the reader keeps of each field; longer fields are skipped whole.
    static constexpr int MaxKey = 15;
    static constexpr int MaxText = 1023;

    // False when the magic is missing or wrong, or when the record ends early
    // (the table is then empty). Selects language 0 when there is one.
    bool Read(File &file);
    // False when any part of the record could not be written.
    bool Write(File &file) const;

    // Selects the language of that name, ignoring case; false, and the
    // selection unchanged, when the table has none of that name.
    bool SetLanguage(const char *name);
    // The key's text in the selected language. Null without a selection, and
    // null with a log line when no key matches. Valid while the table lives.
    const char *Get(const char *key) const;
    // Empty table, no language selected.
    void Free();

    int LanguageCount() const { return static_cast<int>(languages_.size()); }
    const char *LanguageName(int language) const;
    int SelectedLanguage() const { return selected_; }
    int KeyCount() const { return static_cast<int>(entries_.size()); }
    const char *Key(int entry) const;
    const char *Text(int entry, int language) const;

    // Building a table (the content builder and tests). Languages come first;
    // each new entry starts with every language's text empty.
    // AddLanguage returns the language's index, -1 when the name is too long
    // (over MaxText), already there, or when entries exist.
    int AddLanguage(const char *name);
    // The entry's index; -1 for an empty or over-long key or one already there.
    int AddEntry(const char *key);
    // False for a bad index or a text over MaxText.
    bool SetText(int entry, int language, const char *text);

private:
    struct Entry {
        std::string key;
        std::vector<std::string> texts; // one per language
    };
    std::vector<std::string> languages_;
    std::vector<Entry> entries_;
    int selected_ = -1;
};

// Opaque bytes kept for their owner (movie clips, level layouts, credits).
class BinaryBlob {
public:
    // Frees any old bytes first. A size of 0 succeeds with no bytes; false
    // when the size or fewer than that many bytes arrive (nothing kept then).
    // Memory grows with the bytes actually read, never with the size field.
    bool Read(File &file);
    bool Write(File &file) const;
    void Free();

    void Set(const void *data, std::uint32_t size);
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    // Null when empty. The owner may edit the bytes in place.
    std::uint8_t *Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const std::uint8_t *Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A colour item: red, green, blue and alpha, each 0 to 1. A fresh one is white.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    // True when all 16 bytes arrived; the colour is unchanged otherwise.
    bool Read(File &file);
    bool Write(File &file) const;
};
