// XKB layout names to language identifiers, and reading them from the X
// server (its active group and the rule names it was set up with) or from
// the system's keyboard defaults file.
#include "platform/input/xkb_layout.h"

#include "platform/input/input.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <vector>

namespace platform::input {

namespace {

// Turns the layout of the user's session into one 16-bit language identifier, with US English as
// the fallback throughout. SessionKeyboardLanguage asks the X server first through QueryXkbLayout
// and reads the defaults file when that gives no layout. Both sources hold comma-separated lists
// of layouts and variants, which PickXkbGroup cuts down to a single pair by group number.
// LanguageForXkbLayout then looks that pair up in Table. The functions share no changing state, so
// the order of calls does not matter.
constexpr std::uint16_t Lang(unsigned primary, unsigned sub)
{
    // Lang(0x0C, 4) is 0x1000 | 0x0C = 0x100C. The primary part must stay below 0x400, or it would
    // run into the sub part.
    return static_cast<std::uint16_t>((sub << 10) | primary);
}
constexpr std::uint16_t EnglishUs = Lang(0x09, 1);

struct LayoutLanguage {
    const char *layout;
    std::uint16_t language;
    const char *variantWord;       // a variant containing this word ...
    std::uint16_t variantLanguage; // ... gives this language instead
};

// Layouts whose language changes the game's keyboard tables; all others
// type as US English does.
constexpr LayoutLanguage Table[] = {
    { "de", Lang(0x07, 1), nullptr, 0 },
    { "at", Lang(0x07, 3), nullptr, 0 },
    { "ch", Lang(0x07, 2), "fr", Lang(0x0C, 4) },
    { "cz", Lang(0x05, 1), nullptr, 0 },
    { "hu", Lang(0x0E, 1), nullptr, 0 },
    { "pl", Lang(0x15, 1), nullptr, 0 },
    { "ro", Lang(0x18, 1), nullptr, 0 },
    { "sk", Lang(0x1B, 1), nullptr, 0 },
    { "si", Lang(0x24, 1), nullptr, 0 },
    { "hr", Lang(0x1A, 1), nullptr, 0 },
    { "ba", Lang(0x1A, 5), nullptr, 0 },
    { "rs", Lang(0x1A, 3), "latin", Lang(0x1A, 2) },
    { "gr", Lang(0x08, 1), nullptr, 0 },
    { "bg", Lang(0x02, 1), nullptr, 0 },
    { "fr", Lang(0x0C, 1), nullptr, 0 },
    { "be", Lang(0x0C, 2), nullptr, 0 },
    { "ca", Lang(0x0C, 3), "eng", Lang(0x09, 4) },
    { "ru", Lang(0x19, 1), nullptr, 0 },
    { "ua", Lang(0x22, 1), nullptr, 0 },
    { "by", Lang(0x23, 1), nullptr, 0 },
    { "lt", Lang(0x27, 1), nullptr, 0 },
    { "ge", Lang(0x37, 1), nullptr, 0 },
    { "az", Lang(0x2C, 1), "cyrillic", Lang(0x2C, 2) },
    { "uz", Lang(0x43, 2), "latin", Lang(0x43, 1) },
    { "gb", Lang(0x09, 2), nullptr, 0 },
    { "es", Lang(0x0A, 1), nullptr, 0 },
    { "it", Lang(0x10, 1), nullptr, 0 },
    { "us", EnglishUs, nullptr, 0 },
};

// Empty items are kept, so that a layout and its variant stay at the same index: "us,,de" gives
// "us", "" and "de". An empty list gives one empty item, which is why the result has an element 0
// whatever the input.
std::vector<std::string> Split(const std::string &list)
{
    std::vector<std::string> out(1);
    for (char c : list) {
        if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::string Trim(const std::string &s)
{
    std::size_t a = s.find_first_not_of(" \t\r\n");
    // Without this return a blank string would pass npos to substr, which throws.
    if (a == std::string::npos) {
        return "";
    }
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The value of NAME=value in a shell-style defaults file, without quotes.
bool DefaultsValue(const std::string &text, const char *name, std::string &value)
{
    std::size_t pos = 0;
    // With the "=" in the key, a longer name that begins the same way does not match.
    std::string key = std::string(name) + "=";
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Trimming allows indented lines and CR LF line ends. A line that starts with "#" fails
        // the comparison below, and the first line that matches wins.
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string v = Trim(line.substr(key.size()));
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        value = v;
        return true;
    }
    return false;
}

} // namespace

// The layout must match exactly, but the variant need only contain the word: "ch" with
// "fr_nodeadkeys" gives 0x100C, and "ch" with no variant gives 0x0807.
std::uint16_t LanguageForXkbLayout(const std::string &layout, const std::string &variant)
{
    for (const LayoutLanguage &e : Table) {
        if (layout == e.layout) {
            if (e.variantWord && variant.find(e.variantWord) != std::string::npos) {
                return e.variantLanguage;
            }
            return e.language;
        }
    }
    return EnglishUs;
}

// Layouts "us,ru" with variants ",phonetic" and group 1 give "ru" and "phonetic". A group outside
// the list falls back to the first layout, and a variant list that is too short gives an empty
// variant.
void PickXkbGroup(const std::string &layouts, const std::string &variants, int group,
    std::string &layout, std::string &variant)
{
    std::vector<std::string> l = Split(layouts);
    std::vector<std::string> v = Split(variants);
    std::size_t g = group >= 0 && static_cast<std::size_t>(group) < l.size()
        ? static_cast<std::size_t>(group)
        : 0;
    layout = Trim(l[g]);
    variant = g < v.size() ? Trim(v[g]) : "";
}

bool ParseKeyboardDefaults(const std::string &text, std::string &layout, std::string &variant)
{
    std::string layouts, variants;
    if (!DefaultsValue(text, "XKBLAYOUT", layouts)) {
        return false;
    }
    // The result is ignored because a variant is optional; variants then stays empty. The file
    // knows no active group, so the first one is taken.
    DefaultsValue(text, "XKBVARIANT", variants);
    PickXkbGroup(layouts, variants, 0, layout, variant);
    return !layout.empty();
}

bool QueryXkbLayout(void *x11Display, std::string &layout, std::string &variant)
{
    auto *dpy = static_cast<Display *>(x11Display);
    if (!dpy) {
        return false;
    }
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor)) {
        return false;
    }
    // Stays on the first group if the state can't be read.
    int group = 0;
    XkbStateRec state;
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success) {
        group = state.group;
    }
    // True asks for an existing atom only, so None means that nobody has set the property on this
    // server.
    Atom names = XInternAtom(dpy, "_XKB_RULES_NAMES", True);
    if (names == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Rules, model, layouts, variants and options, each ended by a NUL.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), names, 0, 1024, False, XA_STRING, &type,
            &format, &count, &after, &data)
            != Success
        || !data) {
        return false;
    }
    std::vector<std::string> fields(1);
    if (format == 8) {
        // Stops after the fifth NUL, when a sixth, empty field has been opened.
        for (unsigned long i = 0; i < count && fields.size() <= 5; i++) {
            if (data[i] == 0) {
                fields.emplace_back();
            } else {
                fields.back() += static_cast<char>(data[i]);
            }
        }
    }
    XFree(data);
    // Makes indices 2 and 3 valid for a short property or another format, and drops the sixth
    // field.
    fields.resize(5);
    PickXkbGroup(fields[2], fields[3], group, layout, variant);
    return !layout.empty();
}

std::uint16_t SessionKeyboardLanguage(void *x11Display)
{
    std::string layout, variant;
    // A layout that the server names but Table lacks ends here as US English; the file is not
    // consulted for it.
    if (QueryXkbLayout(x11Display, layout, variant)) {
        return LanguageForXkbLayout(layout, variant);
    }
    if (std::FILE *f = std::fopen("/etc/default/keyboard", "rb")) {
        char buffer[16384];
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        if (ParseKeyboardDefaults(std::string(buffer, n), layout, variant)) {
            return LanguageForXkbLayout(layout, variant);
        }
    }
    return EnglishUs;
}

} // namespace platform::input
