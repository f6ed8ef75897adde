// The "FNV1" record: the glyph table, then the glyph image as "IMG1".
#include "display/font.h"

#include "core/file.h"

bool Font::Write(File &file) const
{
    return file.WriteValue(Magic) && file.Write(glyphs, sizeof glyphs) == int(sizeof glyphs)
        && Bitmap::Write(file);
}

bool Font::Read(File &file)
{
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    Glyph table[256];
    if (file.Read(table, sizeof table) != int(sizeof table)) {
        return false;
    }
    // A font whose image is damaged cannot draw: report it instead of loading it empty.
    if (!Bitmap::Read(file)) {
        return false;
    }
    for (int i = 0; i < 256; i++) {
        glyphs[i] = table[i];
    }
    return true;
}
