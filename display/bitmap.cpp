// Pixel access and conversion for the eight formats, the "IMG1" record and
// the Windows bitmap writer used for screenshots.
#include "display/bitmap.h"

#include "core/file.h"
#include "core/gamedata.h"
#include "platform/window/window.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The low byte comes first whatever the byte order of the machine, so the bytes 0x34 0x12 give
// 0x1234. p needs no alignment.
std::uint16_t Load16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Stores just the low 16 bits of v; the casts drop the rest, which lets Save32 pass its whole
// value first and the shifted upper half second.
void Save16(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Each byte is widened to an unsigned 32-bit value before its shift, because a plain int shifted
// by 24 could reach the sign bit.
std::uint32_t Load32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

void Save32(std::uint8_t *p, std::uint32_t v)
{
    Save16(p, v);
    Save16(p + 2, v >> 16);
}

// Nothing is masked here: r, g and b must already be at most 255, or their extra bits would run
// into the channel above.
std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// The luminance byte of the grey and palette formats: the length of the colour
// vector scaled so that white lands just below 255.
std::uint8_t Luminance(std::uint32_t argb)
{
    float r = float((argb >> 16) & 0xFF);
    float g = float((argb >> 8) & 0xFF);
    float b = float(argb & 0xFF);
    // The factor is about one over the square root of three, so a grey of value v comes back as
    // roughly v, while pure red, green or blue at 255 gives 147. The cast cuts off the fraction.
    float l = std::sqrt(r * r + g * g + b * b) * 0.57735026f;
    return static_cast<std::uint8_t>(l);
}

} // namespace

int BitsPerPixel(std::uint32_t format)
{
    // Indexed by format code. The test below keeps a larger code from reading past the table; it
    // yields 0, which Create and Convert take as "no pixel storage".
    static constexpr int bits[] = { 0, 8, 8, 16, 16, 16, 24, 32, 16 };
    return format <= 8 ? bits[format] : 0;
}

bool FormatHasAlpha(std::uint32_t format)
{
    return format == PixelFormat::A1R5G5B5 || format == PixelFormat::A8R8G8B8
        || format == PixelFormat::A4R4G4B4;
}

Bitmap::Bitmap() = default;

Bitmap::~Bitmap()
{
    delete[] pixels;
    delete[] palette;
    // Delete the chain without recursing through every frame's destructor.
    Bitmap *next = nextFrame;
    while (next) {
        Bitmap *after = next->nextFrame;
        // Detached before it is deleted, so that its own destructor finds an empty chain and frees
        // just that frame.
        next->nextFrame = nullptr;
        delete next;
        next = after;
    }
}

SurfaceBitmap::~SurfaceBitmap()
{
    delete handle;
}

// Returns to an empty image of format None. The frame time, threshold, blend mode and reserved
// fields keep their values.
void Bitmap::Clear()
{
    delete[] pixels;
    pixels = nullptr;
    delete[] palette;
    palette = nullptr;
    delete nextFrame;
    nextFrame = nullptr;
    name[0] = 0;
    path[0] = 0;
    format = PixelFormat::None;
    width = 0;
    height = 0;
}

// Replaces pixels and palette with zeroed ones and keeps the name, path and frame chain. A format
// without storage leaves pixels null although the size is recorded, so users of the buffer test
// pixels first.
bool Bitmap::Create(std::uint32_t newFormat, int newWidth, int newHeight)
{
    delete[] pixels;
    pixels = nullptr;
    delete[] palette;
    palette = nullptr;
    format = newFormat;
    width = static_cast<std::uint16_t>(newWidth);
    height = static_cast<std::uint16_t>(newHeight);
    if (BitsPerPixel(format) != 0) {
        // An image of no area still gets one byte, so that a non-null pixels means the format has
        // storage.
        pixels = new std::uint8_t[ByteSize() ? ByteSize() : 1]();
        if (format == PixelFormat::P8) {
            palette = new std::uint32_t[256]();
        }
    }
    return true;
}

bool Bitmap::Copy(const Bitmap &other)
{
    // Create frees the current buffers first, so copying a bitmap onto itself would lose the
    // pixels before they were read.
    if (&other == this) {
        return true;
    }
    Create(other.format, other.width, other.height);
    if (pixels && other.pixels) {
        std::memcpy(pixels, other.pixels, ByteSize());
    }
    if (palette && other.palette) {
        std::memcpy(palette, other.palette, 256 * sizeof(std::uint32_t));
    }
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(path, other.path, sizeof path);
    frameTime = other.frameTime;
    reservedValue = other.reservedValue;
    reservedByte = other.reservedByte;
    alphaThreshold = other.alphaThreshold;
    blendMode = other.blendMode;
    return true;
}

void Bitmap::SetName(const char *text)
{
    // strncpy adds no terminator when the text fills the limit, so the last byte is set by hand. A
    // null text gives an empty name.
    std::strncpy(name, text ? text : "", MaxName);
    name[MaxName] = 0;
}

void Bitmap::SetPath(const char *text)
{
    std::strncpy(path, text ? text : "", MaxPath);
    path[MaxPath] = 0;
}

// i counts pixels row by row, y * width + x, as rows have no padding. Without pixels or out of
// range the result is 0. Narrow channels are shifted up with zero low bits, so a 5-bit 31 reads as
// 248, not 255.
std::uint32_t Bitmap::GetPixel(int i) const
{
    if (!pixels || i < 0 || i >= PixelCount()) {
        return 0;
    }
    const std::uint8_t *p = pixels + std::size_t(i) * std::size_t(Bits() / 8);
    switch (format) {
    case PixelFormat::L8:
        return Argb(255, p[0], p[0], p[0]);
    case PixelFormat::P8:
        // The top byte of a palette entry is ignored and replaced with full alpha; without a
        // palette every pixel reads as opaque black.
        return 0xFF000000 | (palette ? palette[p[0]] & 0xFFFFFF : 0);
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
        std::uint32_t w = Load16(p);
        std::uint32_t a = format == PixelFormat::X1R5G5B5 || (w & 0x8000) ? 255 : 0;
        return Argb(a, ((w >> 10) & 31) << 3, ((w >> 5) & 31) << 3, (w & 31) << 3);
    }
    case PixelFormat::R5G6B5: {
        std::uint32_t w = Load16(p);
        return Argb(255, ((w >> 11) & 31) << 3, ((w >> 5) & 63) << 2, (w & 31) << 3);
    }
    case PixelFormat::R8G8B8:
        return Argb(255, p[2], p[1], p[0]);
    case PixelFormat::A8R8G8B8:
        return Load32(p);
    case PixelFormat::A4R4G4B4: {
        std::uint32_t w = Load16(p);
        return Argb(
            ((w >> 12) & 15) << 4, ((w >> 8) & 15) << 4, ((w >> 4) & 15) << 4, (w & 15) << 4);
    }
    default:
        return 0;
    }
}

// Gives the bits that Store writes for a colour in this bitmap's format. Channels are cut, not
// rounded: in R5G6B5 red 255 becomes 31 and red 7 becomes 0. As GetPixel leaves the low bits zero,
// a 16-bit pixel's channels survive being read and packed again.
std::uint32_t Bitmap::Pack(std::uint32_t argb) const
{
    std::uint32_t a = argb >> 24;
    std::uint32_t r = (argb >> 16) & 0xFF;
    std::uint32_t g = (argb >> 8) & 0xFF;
    std::uint32_t b = argb & 0xFF;
    switch (format) {
    case PixelFormat::L8:
        // Blue stands for the grey value, which is exact for pixels read from an L8 bitmap, where
        // the three channels are equal. Convert uses Luminance instead.
        return b;
    case PixelFormat::P8: {
        if (!palette) {
            return 0;
        }
        std::uint32_t best = 0;
        std::uint32_t bestDistance = 0xFFFFFFFF;
        // Nearest entry by squared distance over three channels. The strict comparison keeps the
        // lowest index among equals. The largest distance is 3 * 255 * 255 = 195075, so the first
        // entry always beats the starting value.
        for (std::uint32_t n = 0; n < 256; n++) {
            int db = int(palette[n] & 0xFF) - int(b);
            int dg = int((palette[n] >> 8) & 0xFF) - int(g);
            int dr = int((palette[n] >> 16) & 0xFF) - int(r);
            std::uint32_t d = std::uint32_t(db * db + dg * dg + dr * dr);
            if (d < bestDistance) {
                bestDistance = d;
                best = n;
            }
        }
        return best;
    }
    case PixelFormat::X1R5G5B5:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case PixelFormat::A1R5G5B5: {
        // Alpha of 128 or more is opaque whatever the threshold. A nonzero threshold can lower
        // that limit: with 40, alpha 41 sets the bit; with 0 it does not.
        bool opaque = (alphaThreshold != 0 && a > alphaThreshold) || a >= 128;
        return (opaque ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    }
    case PixelFormat::R5G6B5:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case PixelFormat::R8G8B8:
    case PixelFormat::A8R8G8B8:
        return argb;
    case PixelFormat::A4R4G4B4:
        return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
    default:
        return 0;
    }
}

// Works from the pixel size and touches no member buffer, so Convert can call it on a bitmap that
// has a format but no pixels. p must have room for one whole pixel.
void Bitmap::Store(std::uint8_t *p, std::uint32_t packed) const
{
    switch (Bits()) {
    case 8:
        p[0] = static_cast<std::uint8_t>(packed);
        break;
    case 16:
        Save16(p, packed);
        break;
    case 24:
        p[0] = static_cast<std::uint8_t>(packed);
        p[1] = static_cast<std::uint8_t>(packed >> 8);
        p[2] = static_cast<std::uint8_t>(packed >> 16);
        break;
    case 32:
        Save32(p, packed);
        break;
    default:
        break;
    }
}

void Bitmap::SetPixel(int i, std::uint32_t argb)
{
    if (!pixels || i < 0 || i >= PixelCount()) {
        return;
    }
    Store(pixels + std::size_t(i) * std::size_t(Bits() / 8), Pack(argb));
}

// Reads each pixel with GetPixel in the old format and packs it in the new one. format and palette
// must stay as they were until the loop ends, since GetPixel decodes by them.
void Bitmap::Convert(std::uint32_t target)
{
    if (target == format || target == PixelFormat::None || format == PixelFormat::None
        || BitsPerPixel(target) == 0 || !pixels) {
        // Without pixels there is nothing to translate, so a valid target is just recorded.
        if (target != PixelFormat::None && BitsPerPixel(target) != 0 && !pixels) {
            format = target;
        }
        return;
    }
    // Describes the target for Pack, Store and ByteSize. It never gets a buffer, so its destructor
    // has nothing to free.
    Bitmap out;
    out.format = target;
    out.width = width;
    out.height = height;
    out.alphaThreshold = alphaThreshold;
    // Formats of equal pixel size, such as R5G6B5 and A4R4G4B4, are converted in place: each pixel
    // is read completely before it is written, and none changes its position.
    bool reuse = BitsPerPixel(target) == Bits();
    std::uint8_t *buffer = reuse ? pixels : new std::uint8_t[out.ByteSize() ? out.ByteSize() : 1]();
    int n = PixelCount();
    int step = BitsPerPixel(target) / 8;
    bool grey = target == PixelFormat::L8 || target == PixelFormat::P8;
    for (int i = 0; i < n; i++) {
        std::uint32_t c = GetPixel(i);
        // A P8 target has no palette in out, so Pack would return 0 for it; the 8-bit formats take
        // the brightness directly.
        std::uint32_t packed = grey ? Luminance(c) : out.Pack(c);
        out.Store(buffer + std::size_t(i) * std::size_t(step), packed);
    }
    if (!reuse) {
        delete[] pixels;
        pixels = buffer;
    }
    format = target;
    if (target == PixelFormat::P8) {
        // The index bytes are luminance, so a grey ramp shows them as they were.
        if (!palette) {
            palette = new std::uint32_t[256];
        }
        for (std::uint32_t k = 0; k < 256; k++) {
            palette[k] = Argb(255, k, k, k);
        }
    } else {
        // A palette left behind would also be written by WriteOne, which goes by the pointer and
        // not by the format.
        delete[] palette;
        palette = nullptr;
    }
}

void Bitmap::AlphaFromBlue()
{
    if (!HasAlpha()) {
        return;
    }
    for (int i = 0, n = PixelCount(); i < n; i++) {
        std::uint32_t c = GetPixel(i);
        SetPixel(i, (c & 0xFFFFFF) | (c & 0xFF) << 24);
    }
}

void Bitmap::SetAlpha(std::uint8_t a)
{
    if (!HasAlpha()) {
        return;
    }
    for (int i = 0, n = PixelCount(); i < n; i++) {
        SetPixel(i, (GetPixel(i) & 0xFFFFFF) | std::uint32_t(a) << 24);
    }
}

void Bitmap::SetColorKeepAlpha(std::uint32_t argb)
{
    if (!pixels) {
        return;
    }
    // Formats without alpha have nothing to keep, so one packed colour serves for the whole image.
    if (!HasAlpha()) {
        Fill(argb);
        return;
    }
    for (int i = 0, n = PixelCount(); i < n; i++) {
        SetPixel(i, (GetPixel(i) & 0xFF000000) | (argb & 0xFFFFFF));
    }
}

void Bitmap::Fill(std::uint32_t argb)
{
    if (!pixels) {
        return;
    }
    std::uint32_t packed = Pack(argb);
    int step = Bits() / 8;
    for (int i = 0, n = PixelCount(); i < n; i++) {
        Store(pixels + std::size_t(i) * std::size_t(step), packed);
    }
}

// Each table needs 256 entries. L8 goes through the red table alone; P8, the 16-bit formats and
// the alpha byte of A8R8G8B8 stay unchanged.
void Bitmap::RemapChannels(
    const std::uint8_t *blue, const std::uint8_t *green, const std::uint8_t *red)
{
    if (!pixels || !blue || !green || !red) {
        return;
    }
    int n = PixelCount();
    if (format == PixelFormat::L8) {
        for (int i = 0; i < n; i++) {
            pixels[i] = red[pixels[i]];
        }
    } else if (format == PixelFormat::R8G8B8 || format == PixelFormat::A8R8G8B8) {
        int step = Bits() / 8;
        for (int i = 0; i < n; i++) {
            std::uint8_t *p = pixels + std::size_t(i) * std::size_t(step);
            p[0] = blue[p[0]];
            p[1] = green[p[1]];
            p[2] = red[p[2]];
        }
    }
}

bool Bitmap::ShowInWindow(platform::window::Window *window) const
{
    if (!pixels || width == 0 || height == 0) {
        return false;
    }
    std::vector<std::uint32_t> argb(PixelCount());
    for (int i = 0; i < PixelCount(); ++i) {
        argb[i] = GetPixel(i);
    }
    return platform::window::ShowPicture(window, argb.data(), width, height);
}

bool Bitmap::SaveBmp(const char *target) const
{
    if (!target) {
        target = path;
    }
    int bits = Bits();
    if (!pixels || bits == 0 || !target || !target[0]) {
        return false;
    }
    File file;
    if (!file.OpenWrite(target)) {
        return false;
    }
    // 32-bit pixels are saved as 24-bit ones and lose their alpha.
    int depth = bits == 32 ? 24 : bits;
    // Rows in a BMP file are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes
    // and become 16.
    std::uint32_t rowSize = (std::uint32_t(width) * std::uint32_t(depth) / 8 + 3) & ~3u;
    std::uint32_t imageSize = rowSize * height;
    // An 8-bit file needs a colour table: the palette for P8, a grey ramp for L8.
    bool table = format == PixelFormat::P8 || format == PixelFormat::L8;
    // The two headers take 14 + 40 = 54 bytes. A 16-bit file adds three 4-byte masks, so its
    // pixels start at 66; an 8-bit one adds 256 entries of 4 bytes.
    std::uint32_t offset = 54 + (depth == 16 ? 12 : 0) + (table ? 1024 : 0);

    std::vector<std::uint8_t> head(offset, 0);
    std::uint8_t *h = head.data();
    h[0] = 'B';
    h[1] = 'M';
    Save32(h + 2, offset + imageSize);
    Save32(h + 10, offset);
    Save32(h + 14, 40);
    Save32(h + 18, width);
    Save32(h + 22, height);
    Save16(h + 26, 1);
    Save16(h + 28, std::uint32_t(depth));
    // 3 is BI_BITFIELDS, which says that channel masks follow the header; 0 means plain
    // uncompressed pixels.
    Save32(h + 30, depth == 16 ? 3 : 0);
    Save32(h + 34, imageSize);
    Save32(h + 38, 1000);
    Save32(h + 42, 1000);
    if (depth == 16) {
        std::uint32_t masks[3] = { 0x7C00, 0x3E0, 0x1F };
        if (format == PixelFormat::R5G6B5) {
            masks[0] = 0xF800;
            masks[1] = 0x7E0;
        } else if (format == PixelFormat::A4R4G4B4) {
            masks[0] = 0xF00;
            masks[1] = 0xF0;
            masks[2] = 0xF;
        }
        for (int k = 0; k < 3; k++) {
            Save32(h + 54 + 4 * k, masks[k]);
        }
    }
    if (table) {
        for (std::uint32_t k = 0; k < 256; k++) {
            std::uint32_t entry
                = format == PixelFormat::P8 ? (palette ? palette[k] : 0) : Argb(0, k, k, k);
            Save32(h + 54 + 4 * k, entry);
        }
    }
    if (file.Write(head.data(), int(head.size())) != int(head.size())) {
        return false;
    }
    std::vector<std::uint8_t> row(rowSize, 0);
    int pitch = Pitch();
    // A positive height in the header means that the bottom row comes first, so the rows go out
    // from last to first.
    for (int y = int(height) - 1; y >= 0; y--) {
        const std::uint8_t *src = pixels + std::size_t(y) * std::size_t(pitch);
        if (bits == 32) {
            for (int x = 0; x < width; x++) {
                std::memcpy(&row[std::size_t(x) * 3], src + std::size_t(x) * 4, 3);
            }
        } else {
            // The bytes past pitch keep the zeros that row started with and form the padding.
            std::memcpy(row.data(), src, std::size_t(pitch));
        }
        if (file.Write(row.data(), int(rowSize)) != int(rowSize)) {
            return false;
        }
    }
    return true;
}

// The next frame's whole record is written before this frame's trailing bytes, so with two frames
// the trailer of the second precedes that of the first. Read depends on this nesting.
bool Bitmap::WriteOne(File &file) const
{
    // 0x04 and 0x08 announce the trailing bytes to ReadTrailer and are set in every record, as the
    // trailer is always written.
    std::uint16_t flags = 0x0C;
    if (palette) {
        flags |= 0x01;
    }
    if (nextFrame) {
        flags |= 0x02;
    }
    bool ok = file.WriteValue(Magic);
    if (!ok) {
        return false;
    }
    ok = file.WriteString(name) != 0 && file.WriteString(path) != 0;
    ok = ok && file.WriteValue(static_cast<std::uint16_t>(format))
        && file.WriteValue(static_cast<std::uint16_t>(Bits())) && file.WriteValue(width)
        && file.WriteValue(height) && file.WriteValue(reservedValue);
    std::uint32_t size = pixels ? ByteSize() : 0;
    if (ok && size) {
        ok = file.Write(pixels, int(size)) == int(size);
    } else if (ok && ByteSize()) {
        // Declared size without a buffer: zeros keep the record readable.
        std::vector<std::uint8_t> zeros(ByteSize(), 0);
        ok = file.Write(zeros.data(), int(zeros.size())) == int(zeros.size());
    }
    ok = ok && file.WriteValue(flags);
    if (ok && palette) {
        ok = file.Write(palette, 1024) == 1024;
    }
    if (ok && nextFrame) {
        // The frame time is stored only when another frame follows; a last frame reads back with
        // the default 0.1.
        ok = file.WriteValue(frameTime) && nextFrame->WriteOne(file);
    }
    std::uint8_t blend = static_cast<std::uint8_t>(blendMode);
    return ok && file.WriteValue(reservedByte) && file.WriteValue(alphaThreshold)
        && file.WriteValue(blend);
}

bool Bitmap::Write(File &file) const
{
    return WriteOne(file);
}

// The part of a record from the name to the palette; the magic is read already.
bool Bitmap::ReadOne(File &file, bool &hasNext, float &time)
{
    (void)time;
    std::uint16_t fmt = 0, bits = 0, w = 0, h = 0, flags = 0;
    if (file.ReadString(name, sizeof name) < 2 || file.ReadString(path, sizeof path) < 2) {
        return false;
    }
    if (!file.ReadValue(fmt) || !file.ReadValue(bits) || !file.ReadValue(w) || !file.ReadValue(h)
        || !file.ReadValue(reservedValue)) {
        return false;
    }
    // The pixel size comes from the format: a record whose bit count disagrees
    // would leave a buffer smaller than every user of the format expects.
    if (fmt > 8 || bits != BitsPerPixel(fmt) || w > MaxSide || h > MaxSide) {
        return false;
    }
    // Set before the pixels are read, because ByteSize is computed from these three.
    format = fmt;
    width = w;
    height = h;
    if (bits != 0) {
        std::vector<std::uint8_t> data;
        if (!ReadExactly(file, ByteSize(), data)) {
            return false;
        }
        pixels = new std::uint8_t[data.size() ? data.size() : 1]();
        if (!data.empty()) {
            std::memcpy(pixels, data.data(), data.size());
        }
    }
    if (!file.ReadValue(flags)) {
        return false;
    }
    if (flags & 0x01) {
        palette = new std::uint32_t[256];
        if (file.Read(palette, 1024) != 1024) {
            return false;
        }
    }
    hasNext = (flags & 0x02) != 0;
    // Kept until Read comes back up the chain, where ReadTrailer needs this frame's own flags.
    readFlags_ = flags;
    return true;
}

bool Bitmap::ReadTrailer(File &file, std::uint16_t flags)
{
    if (flags & 0x04) {
        if (!file.ReadValue(reservedByte) || !file.ReadValue(alphaThreshold)) {
            return false;
        }
    }
    if (flags & 0x08) {
        std::uint8_t blend = 0;
        if (!file.ReadValue(blend)) {
            return false;
        }
        blendMode = blend;
    }
    return true;
}

bool Bitmap::Read(File &file)
{
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    // Frames nest: each frame's trailing bytes follow its next frame's record.
    // Read the heads down the chain, then the trailers back up, into fresh
    // bitmaps, so that a damaged record leaves this one as it was.
    std::vector<std::unique_ptr<Bitmap>> frames;
    for (;;) {
        frames.push_back(std::make_unique<Bitmap>());
        Bitmap &b = *frames.back();
        bool hasNext = false;
        float unused = 0;
        if (!b.ReadOne(file, hasNext, unused)) {
            return false;
        }
        if (!hasNext) {
            break;
        }
        // The 256th frame may be the last one but may not announce another.
        if (frames.size() >= std::size_t(MaxFrames)) {
            return false;
        }
        std::uint32_t nested = 0;
        // The next record's magic is consumed here, since ReadOne starts after it.
        if (!file.ReadValue(b.frameTime) || !file.ReadValue(nested) || nested != Magic) {
            return false;
        }
    }
    for (std::size_t k = frames.size(); k-- > 0;) {
        if (!frames[k]->ReadTrailer(file, frames[k]->readFlags_)) {
            return false;
        }
    }
    // Ownership passes from the vector to the chain. frames[0] stays in the vector and hands over
    // its buffers below.
    for (std::size_t k = frames.size() - 1; k > 0; k--) {
        frames[k - 1]->nextFrame = frames[k].release();
    }
    Bitmap &top = *frames[0];
    delete[] pixels;
    delete[] palette;
    delete nextFrame;
    format = top.format;
    width = top.width;
    height = top.height;
    pixels = top.pixels;
    palette = top.palette;
    nextFrame = top.nextFrame;
    // top is destroyed with the vector; without its pointers it cannot free what this bitmap now
    // owns.
    top.pixels = nullptr;
    top.palette = nullptr;
    top.nextFrame = nullptr;
    std::memcpy(name, top.name, sizeof name);
    std::memcpy(path, top.path, sizeof path);
    frameTime = top.frameTime;
    reservedValue = top.reservedValue;
    reservedByte = top.reservedByte;
    alphaThreshold = top.alphaThreshold;
    blendMode = top.blendMode;
    // Each fresh frame still names itself as the first, so the chain is pointed at this bitmap's
    // first frame.
    for (Bitmap *b = nextFrame; b; b = b->nextFrame) {
        b->firstFrame = firstFrame;
    }
    return true;
}
