// The "MTL2" writer and the "MTL1"/"MTL2" reader.
#include "display/material.h"

#include "core/file.h"

#include <cstring>

void Material::SetName(const char *text)
{
    std::strncpy(name, text ? text : "", MaxName);
    name[MaxName] = 0;
}

bool Material::Write(File &file) const
{
    std::uint16_t unlit = lit ? 0 : 1;
    std::uint16_t order = static_cast<std::uint16_t>(drawOrder);
    return file.WriteValue(Magic2) && file.WriteString(name) != 0 && file.WriteValue(unlit)
        && file.WriteValue(ambient) && file.WriteValue(diffuse) && file.WriteValue(specular)
        && file.WriteValue(emissive) && file.WriteValue(power) && file.WriteValue(order)
        && texture.Write(file);
}

bool Material::Read(File &file)
{
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || (magic != Magic1 && magic != Magic2)) {
        return false;
    }
    bool v2 = magic == Magic2;
    // Names in these records are at most 30 characters; longer ones are cut and
    // the rest skipped so that the fields after them stay in place.
    char text[MaxName] = {};
    std::uint16_t unlit = 0;
    if (file.ReadString(text, sizeof text) < 2 || (v2 && !file.ReadValue(unlit))) {
        return false;
    }
    ColorValue c[4];
    float p = 0;
    std::int16_t order = 0;
    if (!file.ReadValue(c) || !file.ReadValue(p) || (v2 && !file.ReadValue(order))) {
        return false;
    }
    std::memcpy(name, text, sizeof text);
    name[MaxName] = 0;
    lit = (unlit & 1) ? 0 : 1;
    ambient = c[0];
    diffuse = c[1];
    specular = c[2];
    emissive = c[3];
    power = p;
    drawOrder = order;
    return texture.Read(file);
}
