// gdtbuild: packs the sources in content/ into the game-data archive.
//
//   gdtbuild CONTENT_DIR OUTPUT.gdt
//
// Each content step below reads one kind of source and adds its items to the
// tree; the archive is written with the same record writers the game reads
// with. A later record type adds one step (and its sources to content/).
// On any error the step names the file and line, and no archive is left.
#include "core/file.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string path;
    int line = 0;

    bool Error(const char *what, const std::string &detail = {}) const
    {
        Log::Printf("%s:%d: %s%s%s\n", path.c_str(), line, what, detail.empty() ? "" : ": ",
                    detail.c_str());
        return false;
    }
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

void SkipBlanks(const std::string &s, std::size_t &i)
{
    while (i < s.size() && IsBlank(s[i])) {
        i++;
    }
}

std::string Word(const std::string &s, std::size_t &i)
{
    SkipBlanks(s, i);
    std::size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) {
        i++;
    }
    return s.substr(start, i - start);
}

// A double-quoted text with the escapes \n \t \" and \\.
bool QuotedText(const Source &src, const std::string &s, std::size_t &i, std::string &out)
{
    SkipBlanks(s, i);
    if (i >= s.size() || s[i] != '"') {
        return src.Error("expected a text in double quotes");
    }
    out.clear();
    for (i++; i < s.size(); i++) {
        char c = s[i];
        if (c == '"') {
            i++;
            return true;
        }
        if (c == '\\') {
            if (++i >= s.size()) {
                break;
            }
            switch (s[i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            default: return src.Error("unknown escape", std::string("\\") + s[i]);
            }
            continue;
        }
        out += c;
    }
    return src.Error("the text has no closing quote");
}

bool OnlyBlanksLeft(const Source &src, const std::string &s, std::size_t i)
{
    SkipBlanks(s, i);
    return i >= s.size() || src.Error("unexpected text after the value", s.substr(i));
}

bool IsComment(const std::string &s)
{
    std::size_t i = 0;
    SkipBlanks(s, i);
    return i >= s.size() || s[i] == '#';
}

// strings.txt: a "languages" line naming every column (the first is the one
// every key must have), then lines of Key "text" or Key.Language "text".
// Languages without their own text repeat the first language's.
bool AddStrings(GameData &data, const std::string &dir)
{
    Source src{dir + "/strings.txt"};
    std::ifstream in(src.path, std::ios::binary);
    if (!in) {
        return src.Error("cannot be read");
    }
    StringTable table;
    // Per entry and language: whether the source gave that text.
    std::vector<std::vector<bool>> given;
    std::string s;
    while (std::getline(in, s)) {
        src.line++;
        if (IsComment(s)) {
            continue;
        }
        std::size_t i = 0;
        std::string head = Word(s, i);
        if (head == "languages") {
            if (table.LanguageCount() > 0) {
                return src.Error("the languages are already named");
            }
            for (std::string name = Word(s, i); !name.empty(); name = Word(s, i)) {
                if (table.AddLanguage(name.c_str()) < 0) {
                    return src.Error("bad or repeated language", name);
                }
            }
            if (table.LanguageCount() == 0) {
                return src.Error("no languages named");
            }
            continue;
        }
        if (table.LanguageCount() == 0) {
            return src.Error("the languages line must come first");
        }
        std::string key = head;
        int language = 0;
        std::size_t dot = head.find('.');
        if (dot != std::string::npos) {
            key = head.substr(0, dot);
            std::string name = head.substr(dot + 1);
            language = -1;
            for (int l = 0; l < table.LanguageCount(); l++) {
                if (SameText(table.LanguageName(l), name.c_str())) {
                    language = l;
                }
            }
            if (language < 0) {
                return src.Error("unknown language", name);
            }
        }
        if (key.empty() || key.size() > StringTable::MaxKey) {
            return src.Error("a key must have 1 to 15 characters", key);
        }
        std::string text;
        if (!QuotedText(src, s, i, text) || !OnlyBlanksLeft(src, s, i)) {
            return false;
        }
        if (text.size() > StringTable::MaxText) {
            return src.Error("a text may have at most 1023 characters");
        }
        int entry = -1;
        for (int e = 0; e < table.KeyCount(); e++) {
            if (SameText(table.Key(e), key.c_str())) {
                entry = e;
            }
        }
        if (entry < 0) {
            if (language != 0) {
                return src.Error("a key's first-language text must come first", key);
            }
            entry = table.AddEntry(key.c_str());
            given.emplace_back(static_cast<std::size_t>(table.LanguageCount()), false);
        } else if (given[entry][language]) {
            return src.Error("repeated text", head);
        }
        table.SetText(entry, language, text.c_str());
        given[entry][language] = true;
    }
    for (int e = 0; e < table.KeyCount(); e++) {
        for (int l = 1; l < table.LanguageCount(); l++) {
            if (!given[e][l]) {
                table.SetText(e, l, table.Text(e, 0));
            }
        }
    }
    DataNode *section = data.FindSection(NodeType::StringSection);
    DataNode *item = section ? section->AddChild(NodeType::StringTable, "Strings") : nullptr;
    StringTable *payload = item ? item->Object<StringTable>() : nullptr;
    if (!payload) {
        return src.Error("the string table item cannot be made");
    }
    *payload = std::move(table);
    Log::Printf("gdtbuild: %d strings in %d languages\n", payload->KeyCount(),
                payload->LanguageCount());
    return true;
}

bool Number(const Source &src, const std::string &word, float &out)
{
    const char *end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    if (word.empty() || ec != std::errc() || p != end || !std::isfinite(out) || out < 0.0f ||
        out > 1.0f) {
        return src.Error("a colour part must be a number from 0 to 1", word);
    }
    return true;
}

// colors.txt: lines of Name red green blue alpha.
bool AddColors(GameData &data, const std::string &dir)
{
    Source src{dir + "/colors.txt"};
    std::ifstream in(src.path, std::ios::binary);
    if (!in) {
        return src.Error("cannot be read");
    }
    DataNode *section = data.FindSection(NodeType::ColorSection);
    int count = 0;
    std::string s;
    while (std::getline(in, s)) {
        src.line++;
        if (IsComment(s)) {
            continue;
        }
        std::size_t i = 0;
        std::string name = Word(s, i);
        if (name.size() > DataNode::MaxName) {
            return src.Error("a name may have at most 31 characters", name);
        }
        float v[4];
        for (float &part : v) {
            if (!Number(src, Word(s, i), part)) {
                return false;
            }
        }
        if (!OnlyBlanksLeft(src, s, i)) {
            return false;
        }
        DataNode *item = section ? section->AddChild(NodeType::Color, name.c_str()) : nullptr;
        Color *color = item ? item->Object<Color>() : nullptr;
        if (!color) {
            return src.Error("repeated colour", name);
        }
        *color = Color{v[0], v[1], v[2], v[3]};
        count++;
    }
    Log::Printf("gdtbuild: %d colours\n", count);
    return true;
}

using ContentStep = bool (*)(GameData &data, const std::string &dir);
constexpr ContentStep Steps[] = {
    AddStrings,
    AddColors,
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        Log::Printf("usage: gdtbuild CONTENT_DIR OUTPUT.gdt\n");
        return 2;
    }
    GameData data;
    for (ContentStep step : Steps) {
        if (!step(data, argv[1])) {
            return 1;
        }
    }
    if (!data.Write(argv[2])) {
        Log::Printf("gdtbuild: cannot write %s\n", argv[2]);
        RemoveFile(argv[2]);
        return 1;
    }
    Log::Printf("gdtbuild: %s, %u bytes\n", argv[2], FileSize(argv[2]));
    return 0;
}
