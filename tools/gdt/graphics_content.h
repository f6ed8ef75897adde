// The content builder's graphics: images from BMP or PNG files (or drawn in
// code), materials, models from Wavefront OBJ files (or spheres made in code)
// and fonts rasterised from a TrueType file, listed in content/graphics.txt.
#pragma once

#include <string>
#include <vector>

class Bitmap;
class Font;
class GameData;
class Mesh;

// Where the TrueType files named by graphics.txt are looked up.
inline constexpr const char *FontFolder = "/usr/share/fonts/truetype/dejavu";

// How a font lays the letters of its script onto byte codes: Latin is ASCII
// plus Latin-1 above 159; Greek and Cyrillic put their letters on the ASCII
// letter codes (and, for Cyrillic, six and four punctuation codes), the way
// the keyboard tables and the string table type them. Byte 255 is the text cursor.
enum class FontScript { Latin, Greek, Cyrillic };

// The Unicode character drawn for a byte in a script; 0 for none.
unsigned CharacterFor(FontScript script, int code);

// Adds everything graphics.txt in dir lists. Errors name the file and line.
bool AddGraphics(GameData &data, const std::string &dir);

// The pieces, for tests. Each returns false with a reason in error.
bool LoadImageFile(const std::string &path, Bitmap &out, std::string &error);
bool RasteriseFont(
    const std::string &ttfPath, int pixelSize, FontScript script, Font &out, std::string &error);
// Faces after "usemtl X" use the slot of X; the names come back in slot order.
bool LoadObj(
    const std::string &path, Mesh &out, std::vector<std::string> &materials, std::string &error);
void MakeSphere(Mesh &out, float radius, int slices, int stacks);
