// Writing the store as the registry file's REGEDIT4 text.
#include "platform/registry/store.h"

#include <cstdio>
#include <cstring>

namespace platform::registry::detail {

namespace {

// Turns the live sections and values of a store into registry file text, header line first.
// Serialize groups the values by section in one pass, then walks the sections in order and hands
// each value to AppendValue, which picks the quoted, dword or hex form. AppendQuoted escapes names
// and texts alike. All of it is appended to one string, and the store is only read.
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

void AppendValue(std::string &out, const Value &v)
{
    if (v.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, v.name);
    }
    out += '=';
    // Text goes in quotes when it can; text with line breaks or other
    // control characters, or without its terminator, keeps its exact bytes
    // as hex(1).
    std::string_view text = v.data;
    // With the flag set the zero lies outside data; without it data must end in the zero itself.
    // That byte is cut from text only, so v.data keeps it for the hex form.
    const bool terminated = v.terminated || (!text.empty() && text.back() == '\0');
    text.remove_suffix(terminated && !v.terminated ? 1 : 0);
    char number[24];
    if (v.type == TypeString && terminated && !HasControl(text)) {
        AppendQuoted(out, text);
    } else if (v.type == TypeDword && v.data.size() == 4) {
        std::uint32_t n;
        // Copied because data is a view with no promise of alignment. On a little-endian machine
        // the bytes 01 00 00 00 come out as dword:00000001.
        std::memcpy(&n, v.data.data(), 4);
        std::snprintf(number, sizeof number, "dword:%08x", n);
        out += number;
    } else {
        std::snprintf(number, sizeof number, "hex(%x):", v.type);
        out += v.type == TypeBinary ? "hex:" : number;
        const std::string bytes = BytesOf(v);
        for (std::size_t i = 0; i < bytes.size(); i++) {
            std::snprintf(number, sizeof number, "%s%02x", i ? "," : "",
                static_cast<unsigned char>(bytes[i]));
            out += number;
        }
    }
    out += '\n';
}

} // namespace

std::string Serialize(const Store &store)
{
    // Grouping first avoids a scan of all values for each section and keeps their store order. A
    // live value's section is used as an index unchecked.
    std::vector<std::vector<std::uint32_t>> values(store.sections.size());
    for (std::uint32_t i = 0; i < store.values.size(); i++) {
        if (!store.values[i].removed) {
            values[store.values[i].section].push_back(i);
        }
    }
    std::string out = std::string(Header) + "\n";
    for (std::uint32_t i = 0; i < store.sections.size(); i++) {
        const Section &s = store.sections[i];
        if (!s.removed) {
            out += "\n[" + std::string(store.roots[s.root]);
            out += (s.path.empty() ? "" : "\\") + std::string(s.path) + "]\n";
            for (std::uint32_t v : values[i]) {
                AppendValue(out, store.values[v]);
            }
        }
    }
    return out + "\n";
}

} // namespace platform::registry::detail
