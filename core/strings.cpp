// The string table, blob and colour records.
#include "core/strings.h"

#include "core/file.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "core/text.h"

#include <cstring>

namespace {

// A counted string of which the reader keeps at most limit characters and
// skips the rest. False when the record ends inside it.
bool ReadCounted(File &file, std::string &out, int limit)
{
    // The record is a u16 length followed by that many characters without a terminator. On failure
    // out may already be resized and partly filled, so callers must drop it.
    std::uint16_t stored = 0;
    if (!file.ReadValue(stored)) {
        return false;
    }
    // With limit 15 and a stored length of 20, keep is 15 and the remaining 5 bytes are read into
    // a throwaway buffer below, which leaves the file at the start of the next field.
    int keep = stored < limit ? stored : limit;
    out.resize(static_cast<std::size_t>(keep));
    if (keep > 0 && file.Read(out.data(), keep) != keep) {
        return false;
    }
    if (stored > keep) {
        // Skipped bytes must exist too: a skip past the end is a short record.
        std::string rest(static_cast<std::size_t>(stored - keep), '\0');
        if (file.Read(rest.data(), stored - keep) != stored - keep) {
            return false;
        }
    }
    return true;
}

// The expected result counts the u16 length prefix plus the characters, so "abc" must report 5.
// Anything else counts as a failed write.
bool WriteCounted(File &file, const std::string &text)
{
    return file.WriteString(text.c_str()) == 2 + static_cast<int>(text.size());
}

} // namespace

bool StringTable::Read(File &file)
{
    // Emptying first means a wrong magic also leaves no old table behind.
    Free();
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    // Every count is followed by the records it counts, so a damaged count
    // runs out of bytes at once and the vectors grow only with what was read.
    std::uint16_t languageCount = 0;
    bool ok = file.ReadValue(languageCount);
    for (int i = 0; ok && i < languageCount; i++) {
        // A u16 precedes each language name. Its value is dropped here, and Write puts 0 in its
        // place, but it must be consumed to reach the name.
        std::uint16_t ignored = 0;
        std::string name;
        ok = file.ReadValue(ignored) && ReadCounted(file, name, MaxText);
        if (ok) {
            languages_.push_back(std::move(name));
        }
    }
    std::uint16_t keyCount = 0;
    ok = ok && file.ReadValue(keyCount);
    for (int i = 0; ok && i < keyCount; i++) {
        Entry entry;
        ok = ReadCounted(file, entry.key, MaxKey);
        // The texts of an entry carry no count of their own; the language count from the header
        // rules the loop. Each kept entry thus has exactly one text per language, which Get and
        // Text rely on when they index texts.
        for (int l = 0; ok && l < languageCount; l++) {
            std::string text;
            ok = ReadCounted(file, text, MaxText);
            // This also runs after a failed read, but the entry is then never added to the table.
            entry.texts.push_back(std::move(text));
        }
        if (ok) {
            entries_.push_back(std::move(entry));
        }
    }
    // Loading is all or nothing: languages and entries gathered before the failure are thrown
    // away.
    if (!ok) {
        Free();
        return false;
    }
    if (!languages_.empty()) {
        selected_ = 0;
    }
    return true;
}

bool StringTable::Write(File &file) const
{
    // Both counts are stored as u16. Without this check 65536 entries would be cast to 0 and the
    // file would read back as a table without entries.
    if (languages_.size() > 0xFFFF || entries_.size() > 0xFFFF) {
        return false;
    }
    // Once ok turns false, the && chains skip all later writes. Bytes already written stay in the
    // file, so a failed save leaves a partial record.
    bool ok = file.WriteValue(Magic);
    ok = ok && file.WriteValue(static_cast<std::uint16_t>(languages_.size()));
    for (const std::string &name : languages_) {
        ok = ok && file.WriteValue(std::uint16_t { 0 }) && WriteCounted(file, name);
    }
    ok = ok && file.WriteValue(static_cast<std::uint16_t>(entries_.size()));
    for (const Entry &entry : entries_) {
        ok = ok && WriteCounted(file, entry.key);
        for (const std::string &text : entry.texts) {
            ok = ok && WriteCounted(file, text);
        }
    }
    return ok;
}

bool StringTable::SetLanguage(const char *name)
{
    if (!name) {
        return false;
    }
    for (std::size_t i = 0; i < languages_.size(); i++) {
        // Read does not reject repeated names, so the first match wins.
        if (SameText(languages_[i].c_str(), name)) {
            selected_ = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

const char *StringTable::Get(const char *key) const
{
    // These cases return null without a log line; only a key that was really searched for gets
    // logged below.
    if (selected_ < 0 || selected_ >= LanguageCount() || !key) {
        return nullptr;
    }
    for (const Entry &entry : entries_) {
        if (SameText(entry.key.c_str(), key)) {
            return entry.texts[static_cast<std::size_t>(selected_)].c_str();
        }
    }
    Log::Printf("Not in StringTable: \"%s\"\n", key);
    return nullptr;
}

void StringTable::Free()
{
    languages_.clear();
    entries_.clear();
    selected_ = -1;
}

const char *StringTable::LanguageName(int language) const
{
    if (language < 0 || language >= LanguageCount()) {
        return nullptr;
    }
    return languages_[static_cast<std::size_t>(language)].c_str();
}

const char *StringTable::Key(int entry) const
{
    if (entry < 0 || entry >= KeyCount()) {
        return nullptr;
    }
    return entries_[static_cast<std::size_t>(entry)].key.c_str();
}

const char *StringTable::Text(int entry, int language) const
{
    if (entry < 0 || entry >= KeyCount() || language < 0 || language >= LanguageCount()) {
        return nullptr;
    }
    const Entry &e = entries_[static_cast<std::size_t>(entry)];
    return e.texts[static_cast<std::size_t>(language)].c_str();
}

int StringTable::AddLanguage(const char *name)
{
    // Languages are refused once entries exist because AddEntry sizes each entry's texts to the
    // language count of that moment. A later language would leave older entries one text short.
    if (!name || std::strlen(name) > MaxText || !entries_.empty() || languages_.size() >= 0xFFFF) {
        return -1;
    }
    for (const std::string &l : languages_) {
        if (SameText(l.c_str(), name)) {
            return -1;
        }
    }
    languages_.emplace_back(name);
    // The first language added becomes the selection, matching what Read does for a loaded table.
    if (selected_ < 0) {
        selected_ = 0;
    }
    return LanguageCount() - 1;
}

int StringTable::AddEntry(const char *key)
{
    if (!key || !*key || std::strlen(key) > MaxKey || entries_.size() >= 0xFFFF) {
        return -1;
    }
    for (const Entry &e : entries_) {
        if (SameText(e.key.c_str(), key)) {
            return -1;
        }
    }
    Entry entry;
    entry.key = key;
    // Creates one empty text per language, so SetText can assign by index without growing
    // anything.
    entry.texts.resize(languages_.size());
    entries_.push_back(std::move(entry));
    return KeyCount() - 1;
}

bool StringTable::SetText(int entry, int language, const char *text)
{
    if (entry < 0 || entry >= KeyCount() || language < 0 || language >= LanguageCount()) {
        return false;
    }
    if (!text || std::strlen(text) > MaxText) {
        return false;
    }
    entries_[static_cast<std::size_t>(entry)].texts[static_cast<std::size_t>(language)] = text;
    return true;
}

bool BinaryBlob::Read(File &file)
{
    Free();
    std::uint32_t size = 0;
    if (!file.ReadValue(size)) {
        return false;
    }
    // A short read may leave some bytes in the vector, so the failure path frees them and the blob
    // ends up empty.
    if (!ReadExactly(file, size, bytes_)) {
        Free();
        return false;
    }
    return true;
}

bool BinaryBlob::Write(File &file) const
{
    // The record is the u32 size followed by the bytes. An empty blob writes just the size, since
    // the loop below does not run.
    std::uint32_t size = Size();
    if (!file.WriteValue(size)) {
        return false;
    }
    // File::Write takes an int count, so large blobs go in pieces.
    std::uint32_t done = 0;
    while (done < size) {
        // A blob of 2,500,000 bytes goes out as 1,048,576, 1,048,576 and 402,848.
        int n = static_cast<int>(size - done < (1u << 20) ? size - done : (1u << 20));
        if (file.Write(bytes_.data() + done, n) != n) {
            return false;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

void BinaryBlob::Free()
{
    // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back as well.
    bytes_.clear();
    bytes_.shrink_to_fit();
}

void BinaryBlob::Set(const void *data, std::uint32_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    // Null data gives an empty blob whatever size says. The data must not point into this blob's
    // own bytes, because assign replaces them while reading the source.
    bytes_.assign(p, p + (p ? size : 0));
}

bool Color::Read(File &file)
{
    // Reading into a local array first keeps the colour unchanged when fewer than 16 bytes arrive.
    // Values are taken as stored, without clamping to 0..1.
    float v[4];
    if (file.Read(v, sizeof v) != int(sizeof v)) {
        return false;
    }
    r = v[0];
    g = v[1];
    b = v[2];
    a = v[3];
    return true;
}

bool Color::Write(File &file) const
{
    // The order must match the one Read unpacks.
    const float v[4] = { r, g, b, a };
    return file.Write(v, sizeof v) == int(sizeof v);
}
