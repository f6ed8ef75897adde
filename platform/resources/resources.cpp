// Reader of compiled resource files. Every count and offset is checked
// against the bytes there are: resources are ours, but a reader that
// trusts its input is one bad build away from reading past the end.
#include "platform/resources/resources.h"

#include <cstdlib>
#include <cstring>

namespace platform::resources {
namespace {

// Indexes a compiled resource image by numeric type and id, and decodes strings, version texts and
// icons from it. The Module constructor walks the entries once and records where each one's data
// lies; the readers then ask Find for a blob and parse its bytes on demand. Blobs and version
// nodes point into the caller's image and copy nothing, so the image must outlive the module.
// Multi-byte numbers are read little-endian, byte by byte, so alignment does not matter.
// SetProgramModule has to run before Program gives a module with entries.
std::uint16_t U16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const std::uint8_t *p)
{
    // The top byte is widened before its shift, because as an int it could run into the sign bit.
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16))
        | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::size_t Align4(std::size_t n)
{
    // Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
    return (n + 3) & ~static_cast<std::size_t>(3);
}

// A type or name field: 0xFFFF and an ordinal, or a UTF-16 string. Sets the
// ordinal (0 for a name) and returns the bytes used, 0 when malformed.
std::size_t ReadNameOrId(const std::uint8_t *p, std::size_t left, std::uint16_t &id)
{
    if (left < 2) {
        return 0;
    }
    if (U16(p) == 0xFFFF) {
        if (left < 4) {
            return 0;
        }
        id = U16(p + 2);
        return 4;
    }
    id = 0;
    for (std::size_t i = 0; i + 1 < left; i += 2) {
        if (U16(p + i) == 0) {
            // The terminator counts too, so an empty name uses 2 bytes and stays distinct from the
            // 0 of a malformed field.
            return i + 2;
        }
    }
    return 0;
}

// Empty until SetProgramModule fills it, and then look-ups simply find nothing.
Module ProgramModule;

// UTF-16 text to 8-bit, up to a terminator or n characters.
std::string Narrow(const std::uint8_t *p, std::size_t chars)
{
    std::string s;
    for (std::size_t i = 0; i < chars; i++) {
        std::uint16_t c = U16(p + 2 * i);
        if (c == 0) {
            break;
        }
        s += c < 256 ? static_cast<char>(c) : '?';
    }
    return s;
}

// One node of a version-information tree.
struct VersionNode {
    std::string key;
    const std::uint8_t *value = nullptr;
    std::size_t valueBytes = 0;
    bool text = false;
    const std::uint8_t *children = nullptr;
    std::size_t childBytes = 0;
};

// The node's pointers lead into p, with offsets aligned relative to the node's start. On success
// used is the padded length, which may pass left when the last node has no padding.
bool ReadVersionNode(const std::uint8_t *p, std::size_t left, VersionNode &node, std::size_t &used)
{
    if (left < 6) {
        return false;
    }
    std::size_t length = U16(p);
    std::size_t valueLength = U16(p + 2);
    node.text = U16(p + 4) == 1;
    if (length < 6 || length > left) {
        return false;
    }
    std::size_t pos = 6;
    std::size_t keyStart = pos;
    while (pos + 1 < length && U16(p + pos) != 0) {
        pos += 2;
    }
    // The key ran to the end of the node without a terminator.
    if (pos + 1 >= length) {
        return false;
    }
    node.key = Narrow(p + keyStart, (pos - keyStart) / 2);
    pos = Align4(pos + 2);
    // A text value's length counts UTF-16 characters, a binary one's counts bytes.
    std::size_t valueBytes = node.text ? valueLength * 2 : valueLength;
    // A value that claims too much is cut to the node instead of refused: with length 40, pos 32
    // and 12 value bytes, 8 remain. Alignment alone can carry pos past length, and then nothing is
    // left.
    if (pos + valueBytes > length) {
        valueBytes = pos <= length ? length - pos : 0;
    }
    node.value = p + pos;
    node.valueBytes = valueBytes;
    pos = Align4(pos + valueBytes);
    node.children = p + (pos < length ? pos : length);
    node.childBytes = pos < length ? length - pos : 0;
    used = Align4(length);
    return true;
}

bool FindChild(const std::uint8_t *p, std::size_t bytes, const char *key, VersionNode &out)
{
    std::size_t pos = 0;
    while (pos < bytes) {
        VersionNode node;
        std::size_t used = 0;
        if (!ReadVersionNode(p + pos, bytes - pos, node, used)) {
            return false;
        }
        if (node.key == key) {
            out = node;
            return true;
        }
        // A node is at least 6 bytes long, so used is at least 8 and the loop always advances.
        pos += used;
    }
    return false;
}

} // namespace

Module::Module(const std::uint8_t *data, std::size_t size)
{
    std::size_t pos = 0;
    while (pos + 8 <= size) {
        const std::uint8_t *p = data + pos;
        std::size_t dataSize = U32(p);
        std::size_t headerSize = U32(p + 4);
        // The order matters: the header is compared with the rest before it is subtracted, so
        // neither subtraction can wrap below zero.
        if (headerSize < 16 || headerSize > size - pos || dataSize > size - pos - headerSize) {
            break;
        }
        std::uint16_t type = 0, id = 0;
        std::size_t n1 = ReadNameOrId(p + 8, headerSize - 8, type);
        std::size_t n2 = n1 ? ReadNameOrId(p + 8 + n1, headerSize - 8 - n1, id) : 0;
        // Entries with a string name or ordinal 0 are left out, but the scan goes on behind them.
        if (n1 && n2 && type && id) {
            entries_.push_back({ type, id, Blob { p + headerSize, dataSize } });
        }
        // Entries start at multiples of 4: a 32-byte header with 5 bytes of data puts the next one
        // at 40.
        pos = Align4(pos + headerSize + dataSize);
    }
}

Blob Module::Find(std::uint16_t type, std::uint16_t id) const
{
    for (const Entry &e : entries_) {
        if (e.type == type && e.id == id) {
            return e.blob;
        }
    }
    return {};
}

Blob FindDialog(const Module &module, std::uint16_t id)
{
    return module.Find(TypeDialog, id);
}

void SetProgramModule(const std::uint8_t *data, std::size_t size)
{
    ProgramModule = Module(data, size);
}

const Module &Program()
{
    return ProgramModule;
}

int LoadString(const Module &module, std::uint16_t id, char *buffer, int size)
{
    if (size <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    // Strings come in blocks of 16, block n + 1 holding ids 16n to 16n + 15,
    // each a UTF-16 length and that many characters.
    Blob block = module.Find(TypeString, static_cast<std::uint16_t>(id / 16 + 1));
    if (!block) {
        return 0;
    }
    std::size_t pos = 0;
    // The block has no table of offsets, so the strings before the wanted one must be stepped
    // over. Id 35 is in block 3, at i = 3.
    for (int i = 0; i < 16; i++) {
        if (pos + 2 > block.size) {
            return 0;
        }
        std::size_t len = U16(block.data + pos);
        pos += 2;
        if (pos + 2 * len > block.size) {
            return 0;
        }
        if (i == id % 16) {
            std::string s = Narrow(block.data + pos, len);
            // One byte is kept for the terminator; a size of 1 therefore gives an empty text and
            // returns 0.
            if (static_cast<int>(s.size()) >= size) {
                s.resize(static_cast<std::size_t>(size - 1));
            }
            std::memcpy(buffer, s.c_str(), s.size() + 1);
            return static_cast<int>(s.size());
        }
        pos += 2 * len;
    }
    return 0;
}

bool VersionString(const Module &module, const char *block, const char *key, std::string &out)
{
    Blob res = module.Find(TypeVersion, 1);
    if (!res) {
        return false;
    }
    VersionNode root, files, table, value;
    std::size_t used = 0;
    if (!ReadVersionNode(res.data, res.size, root, used)) {
        return false;
    }
    // Each level is searched only inside the children of the one before, and the names must match
    // in case.
    if (!FindChild(root.children, root.childBytes, "StringFileInfo", files)
        || !FindChild(files.children, files.childBytes, block, table)
        || !FindChild(table.children, table.childBytes, key, value)) {
        return false;
    }
    out = Narrow(value.value, value.valueBytes / 2);
    return true;
}

bool LoadIcon(const Module &module, std::uint16_t id, int size, std::vector<std::uint32_t> &argb,
    int &width, int &height)
{
    Blob group = module.Find(TypeGroupIcon, id);
    if (!group || group.size < 6) {
        return false;
    }
    std::size_t count = U16(group.data + 4);
    if (6 + count * 14 > group.size) {
        return false;
    }
    int bestId = -1, bestDiff = 1 << 30;
    for (std::size_t i = 0; i < count; i++) {
        const std::uint8_t *e = group.data + 6 + i * 14;
        // A width byte of 0 stands for 256, which does not fit in a byte.
        int w = e[0] ? e[0] : 256;
        int diff = std::abs(w - size);
        // Only a smaller difference replaces the best, so the first of two equals wins: for size
        // 40, a 32 listed before a 48 is taken.
        if (U16(e + 6) == 32 && diff < bestDiff) {
            bestDiff = diff;
            bestId = U16(e + 12);
        }
    }
    if (bestId < 0) {
        return false;
    }
    // The group only lists its images; the pixels are a resource of their own under the id found.
    Blob image = module.Find(TypeIcon, static_cast<std::uint16_t>(bestId));
    if (!image || image.size < 40) {
        return false;
    }
    // A DIB: its header, then bottom-up BGRA rows, then the AND mask.
    std::size_t header = U32(image.data);
    auto w = static_cast<std::int32_t>(U32(image.data + 4));
    auto h2 = static_cast<std::int32_t>(U32(image.data + 8));
    std::uint16_t bpp = U16(image.data + 14);
    if (header < 40 || bpp != 32 || w <= 0 || w > 256 || h2 <= 0 || h2 > 512) {
        return false;
    }
    // The stored height counts the colour rows and the mask rows together, so 64 means an image 32
    // high.
    int h = h2 / 2;
    std::size_t need = header + static_cast<std::size_t>(w) * h * 4;
    if (need > image.size) {
        return false;
    }
    // The outputs are first touched here, after the last check, so a failed call leaves them as
    // they were.
    argb.assign(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; y++) {
        // Rows are flipped: with h = 32, output row 0 comes from stored row 31.
        const std::uint8_t *row = image.data + header + static_cast<std::size_t>(h - 1 - y) * w * 4;
        for (int x = 0; x < w; x++) {
            // The bytes B, G, R, A read as a little-endian number give 0xAARRGGBB.
            argb[static_cast<std::size_t>(y) * w + x] = U32(row + 4 * x);
        }
    }
    width = w;
    height = h;
    return true;
}

} // namespace platform::resources
