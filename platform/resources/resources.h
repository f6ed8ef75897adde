// The program's own resources: a compiled resource file (.res, built from
// resources/*.rc at build time and linked into the program) read by type and
// id, with readers for string tables, version information and icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::resources {

enum Type : std::uint16_t {
    TypeIcon = 3,
    TypeDialog = 5,
    TypeString = 6,
    TypeGroupIcon = 14,
    TypeVersion = 16,
};

struct Blob {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// A read-only view of one .res image. Entries with a malformed header end the
// scan; what was read before stays usable.
class Module {
public:
    Module() = default;
    Module(const std::uint8_t *data, std::size_t size);
    // The first entry of that numeric type and id, any language.
    Blob Find(std::uint16_t type, std::uint16_t id) const;

private:
    struct Entry {
        std::uint16_t type, id;
        Blob blob;
    };
    std::vector<Entry> entries_;
};

// The module of the running program, set once by its start-up.
void SetProgramModule(const std::uint8_t *data, std::size_t size);
const Module &Program();

// The dialog template (RT_DIALOG) of that id: its bytes and their size, or an
// empty blob.
Blob FindDialog(const Module &module, std::uint16_t id);

// String id from the string table, as 8-bit text (characters above 255 become
// '?'), at most size - 1 characters. Returns the length, 0 when missing.
int LoadString(const Module &module, std::uint16_t id, char *buffer, int size);

// A value of the version resource's text block (e.g. "040904b0",
// "ProductName"). False when the resource, block or key is missing.
bool VersionString(const Module &module, const char *block, const char *key, std::string &out);

// Pixels (0xAARRGGBB, rows top-down) of the image of icon group id whose size
// is closest to size. Only 32-bit images are read.
bool LoadIcon(const Module &module, std::uint16_t id, int size, std::vector<std::uint32_t> &argb,
    int &width, int &height);

} // namespace platform::resources
