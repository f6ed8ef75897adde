// Writing the store as the registry file's REGEDIT4 text.
#include "platform/registry/store.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry::detail {

namespace {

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

void AppendValue(std::string &out, const Value &v)
{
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

} // namespace

std::string Serialize(const Store &store)
{
    std::vector<std::vector<std::uint32_t>> values(store.sections.size());
    for (std::uint32_t i = 0; i < store.values.size(); i++) {
        if (!store.values[i].removed) {
            values[store.values[i].section].push_back(i);
        }
    }
    std::string out(Header);
    out += '\n';
    for (std::uint32_t i = 0; i < store.sections.size(); i++) {
        const Section &s = store.sections[i];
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
        for (std::uint32_t v : values[i]) {
            AppendValue(out, store.values[v]);
        }
    }
    out += '\n';
    return out;
}

} // namespace platform::registry::detail
