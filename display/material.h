// A surface's colours, specular power, two textures and draw order, stored as
// "MTL2" records ("MTL1" is read too). Meshes share materials through their slots.
#pragma once

#include "display/bitmap.h"

#include <cstdint>

class File;

struct ColorValue {
    float r, g, b, a;
    bool operator==(const ColorValue &) const = default;
};

class Material {
public:
    static constexpr std::uint32_t Magic1 = 0x4D544C31; // 'MTL1'
    static constexpr std::uint32_t Magic2 = 0x4D544C32; // 'MTL2'
    static constexpr int MaxName = 31;

    Material() = default;
    Material(const Material &) = delete;
    Material &operator=(const Material &) = delete;
    virtual ~Material() = default;

    void SetName(const char *text);
    bool Write(File &file) const;
    bool Read(File &file);

    // Drawn after the opaque groups of the same draw order.
    bool IsTranslucent() const { return texture.HasAlpha() || diffuse.a < 1.0f; }
    const char *Name() const { return name; }

    ColorValue ambient { 0, 0, 0, 1 };
    ColorValue diffuse { 1, 1, 1, 1 };
    ColorValue specular { 0, 0, 0, 1 };
    ColorValue emissive { 0, 0, 0, 1 };
    float power = 20.0f;
    Bitmap texture;
    Bitmap secondTexture;
    char name[MaxName + 1] = {};
    std::int32_t drawOrder = 0;
    std::uint8_t lit = 1;
    std::uint16_t displaySlot = 0;
};
