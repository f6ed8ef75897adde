// The in-memory image: a pixel buffer in one of eight formats with a name,
// a palette for P8, a chain of further frames and a blend mode, stored as
// "IMG1" records; SurfaceBitmap adds a display surface for blits.
#pragma once

#include <cstdint>

namespace platform::window {
struct Window;
}

class File;

// Pixel format codes as stored in records.
namespace PixelFormat {
enum : std::uint32_t {
    None = 0,
    L8 = 1,
    P8 = 2,
    X1R5G5B5 = 3,
    A1R5G5B5 = 4,
    R5G6B5 = 5,
    R8G8B8 = 6,
    A8R8G8B8 = 7,
    A4R4G4B4 = 8,
};
} // namespace PixelFormat

// 8, 8, 16, 16, 16, 24, 32, 16 for codes 1..8; 0 otherwise.
int BitsPerPixel(std::uint32_t format);
bool FormatHasAlpha(std::uint32_t format);

constexpr std::uint32_t ArgbWhite = 0xFFFFFFFF; // opaque white as a packed colour

class Bitmap {
public:
    static constexpr std::uint32_t Magic = 0x494D4731; // 'IMG1'
    static constexpr int MaxName = 31;
    static constexpr int MaxPath = 259;
    // Limits of the reader: records come from files.
    static constexpr int MaxSide = 4096;
    static constexpr int MaxFrames = 256;

    Bitmap();
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    virtual ~Bitmap();

    void Clear();
    bool Create(std::uint32_t format, int width, int height);
    // Pixels, palette and settings of other; not its frame chain.
    bool Copy(const Bitmap &other);
    void SetName(const char *text);
    void SetPath(const char *text);

    std::uint32_t GetPixel(int i) const;
    void SetPixel(int i, std::uint32_t argb);
    void Convert(std::uint32_t format);
    void AlphaFromBlue();
    void SetAlpha(std::uint8_t a);
    void SetColorKeepAlpha(std::uint32_t argb);
    void Fill(std::uint32_t argb);
    void SetBlendMode(int mode) { blendMode = mode; }
    void RemapChannels(
        const std::uint8_t *blue, const std::uint8_t *green, const std::uint8_t *red);

    // Windows bitmap file; null path writes to the bitmap's own path.
    bool SaveBmp(const char *path) const;
    // Draws the pixels stretched over the window's whole client area, before
    // the display exists (the splash of start-up); false when nothing could
    // be drawn.
    bool ShowInWindow(platform::window::Window *window) const;

    bool Write(File &file) const;
    bool Read(File &file);

    bool HasAlpha() const { return FormatHasAlpha(format); }
    int Bits() const { return BitsPerPixel(format); }
    int PixelCount() const { return int(width) * int(height); }
    int Pitch() const { return int(width) * Bits() / 8; }
    std::uint32_t ByteSize() const { return std::uint32_t(Pitch()) * height; }
    const char *Name() const { return name; }
    const char *Path() const { return path; }
    Bitmap *NextFrame() const { return nextFrame; }
    Bitmap *FirstFrame() const { return firstFrame; }

    std::uint32_t format = PixelFormat::None;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t *pixels = nullptr;
    std::uint32_t *palette = nullptr; // 256 entries, P8 only
    char name[MaxName + 1] = {};
    char path[MaxPath + 1] = {};
    Bitmap *firstFrame = this;
    Bitmap *nextFrame = nullptr; // owned
    float frameTime = 0.1f;
    std::uint32_t reservedValue = 0xFF000000;
    std::uint8_t reservedByte = 0;
    std::uint8_t alphaThreshold = 0;
    int blendMode = 0; // 0 alpha blend, 1 additive

private:
    std::uint32_t Pack(std::uint32_t argb) const;
    void Store(std::uint8_t *p, std::uint32_t packed) const;
    bool ReadOne(File &file, bool &hasNext, float &time);
    bool ReadTrailer(File &file, std::uint16_t flags);
    bool WriteOne(File &file) const;

    std::uint16_t readFlags_ = 0;
};

// The display's handle on a texture-cache slot holding a bitmap's surface.
class SurfaceHandle {
public:
    explicit SurfaceHandle(std::uint16_t slot)
        : slot(slot)
    {
    }
    virtual ~SurfaceHandle() = default;
    std::uint16_t slot;
};

// A bitmap that can be copied to and from the screen. The destructor deletes the
// handle only: Display::UnloadBitmap releases the slot first.
class SurfaceBitmap : public Bitmap {
public:
    ~SurfaceBitmap() override;
    SurfaceHandle *handle = nullptr;
};
