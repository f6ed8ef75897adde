// Bitmap pixels in every format, the IMG1 record (with hostile records) and
// the Windows bitmap writer, the latter checked with ImageMagick.
#include "display/bitmap.h"
#include "tests/display/records_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Checks how pixels move between a bitmap's buffer, 32-bit ARGB colours, the IMG1 record and
// Windows bitmap files. The pixel tests put raw bytes or colours into tiny images and read the
// other side back, which pins down byte order and rounding. The record tests write an image to
// bytes and read it again, or build damaged records by hand and require the target to keep its old
// content. The file tests save an image, read header fields at fixed offsets and let ImageMagick
// decode the pixels, so a mistake in the writer cannot hide behind a matching one in a reader.
struct PixelCase {
    const char *name;
    std::uint32_t format;
    std::vector<std::uint8_t> stored;
    std::uint32_t argb;
};

TEST(BitmapPixels, ExpandsEveryFormat)
{
    // Stored bytes are little-endian and narrow channels move to the top of their byte with zeros
    // below. For A4R4G4B4, 34 12 is 0x1234 and becomes 0x10203040; for R5G6B5, E0 07 is 0x07E0, so
    // green 63 becomes 63 * 4 = 0xFC.
    const PixelCase cases[] = {
        { "L8", PixelFormat::L8, { 0x80 }, 0xFF808080 },
        // The ignored top bit does not make the pixel transparent.
        { "X1R5G5B5", PixelFormat::X1R5G5B5, { 0xFF, 0x7F }, 0xFFF8F8F8 },
        // Without the top bit an A1R5G5B5 pixel is transparent; 31 becomes 248.
        { "A1R5G5B5", PixelFormat::A1R5G5B5, { 0xFF, 0x7F }, 0x00F8F8F8 },
        { "R5G6B5", PixelFormat::R5G6B5, { 0xE0, 0x07 }, 0xFF00FC00 },
        { "R8G8B8", PixelFormat::R8G8B8, { 0x01, 0x02, 0x03 }, 0xFF030201 },
        { "A8R8G8B8", PixelFormat::A8R8G8B8, { 0x01, 0x02, 0x03, 0x04 }, 0x04030201 },
        { "A4R4G4B4", PixelFormat::A4R4G4B4, { 0x34, 0x12 }, 0x10203040 },
    };
    for (const PixelCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b;
        b.Create(c.format, 1, 1);
        std::memcpy(b.pixels, c.stored.data(), c.stored.size());
        EXPECT_EQ(b.GetPixel(0), c.argb);
        // Packing the expanded colour gives the stored bytes back (the X1 bit aside).
        Bitmap back;
        back.Create(c.format, 1, 1);
        back.SetPixel(0, c.argb);
        if (c.format != PixelFormat::X1R5G5B5) {
            EXPECT_EQ(std::memcmp(back.pixels, c.stored.data(), c.stored.size()), 0);
        }
    }
}

TEST(BitmapPixels, OneBitAlphaFollowsTheThreshold)
{
    // At threshold 50 the comparison is strict: 60 sets the bit, 50 does not. Threshold 0 does not
    // mean that any alpha passes; it puts the cut between 127 and 128.
    struct Case {
        int threshold, alpha;
        bool set;
    } cases[] = { { 0, 128, true }, { 0, 127, false }, { 50, 60, true }, { 50, 50, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << "/" << c.alpha);
        Bitmap b;
        b.Create(PixelFormat::A1R5G5B5, 1, 1);
        b.alphaThreshold = std::uint8_t(c.threshold);
        b.SetPixel(0, std::uint32_t(c.alpha) << 24);
        // The alpha bit is bit 15 of the little-endian pixel, hence the top bit of the second
        // byte.
        EXPECT_EQ((b.pixels[1] & 0x80) != 0, c.set);
    }
}

TEST(BitmapPixels, PaletteTakesNearestFirstOfEquals)
{
    Bitmap b;
    b.Create(PixelFormat::P8, 1, 1);
    b.palette[3] = 0xFF101010;
    b.palette[4] = 0xFF303030;
    b.palette[5] = 0xFF101010;
    // The entries not under test become white, far from 0x121212, so none of them can win. Entries
    // 3 and 5 are both 2 away per channel and entry 4 is 30 away, so the lower index 3 must be
    // chosen.
    b.palette[0] = 0xFFFFFFFF;
    for (int i = 6; i < 256; i++) {
        b.palette[i] = 0xFFFFFFFF;
    }
    b.palette[1] = b.palette[2] = 0xFFFFFFFF;
    b.SetPixel(0, 0xFF121212);
    EXPECT_EQ(b.pixels[0], 3);
    EXPECT_EQ(b.GetPixel(0), 0xFF101010u);
}

TEST(BitmapConvert, WhiteToGreyIsJustBelowFull)
{
    Bitmap b;
    b.Create(PixelFormat::A8R8G8B8, 2, 1);
    b.Fill(0xFFFFFFFF);
    b.Convert(PixelFormat::L8);
    // 441.673 x 0.57735026 is just below 255 and the integer part is taken.
    EXPECT_EQ(b.pixels[0], 254);
    EXPECT_EQ(b.pixels[1], 254);
}

TEST(BitmapConvert, ReusesBufferOfEqualBitsAndKeepsColours)
{
    Bitmap b;
    b.Create(PixelFormat::R5G6B5, 2, 2);
    b.SetPixel(1, 0xFFF80000);
    // Kept only to compare addresses. Both formats take 16 bits a pixel, so the buffer can stay;
    // the later step to 32 bits needs twice the room, and this pointer must not be read through
    // after it.
    std::uint8_t *before = b.pixels;
    b.Convert(PixelFormat::A4R4G4B4);
    EXPECT_EQ(b.pixels, before);
    // Alpha 255 and red 248 keep their top nibbles: 0xF0 each.
    EXPECT_EQ(b.GetPixel(1), 0xF0F00000u);
    b.Convert(PixelFormat::A8R8G8B8);
    EXPECT_EQ(b.GetPixel(1), 0xF0F00000u);
    EXPECT_EQ(b.Pitch(), 8);
}

TEST(BitmapConvert, FontPreparationGivesWhiteWithCoverage)
{
    // Grey 128 in L8 becomes white with alpha nibble 8 in A4R4G4B4.
    Bitmap b;
    b.Create(PixelFormat::L8, 1, 1);
    b.pixels[0] = 128;
    // Traced: 0x80 expands to 0xFF808080 and packs to 0xF888, AlphaFromBlue makes it 0x8888, and
    // whitening gives 0x8FFF. AlphaFromBlue has to come first, because whitening sets blue to F
    // and would lose the coverage.
    b.Convert(PixelFormat::A4R4G4B4);
    b.AlphaFromBlue();
    b.SetColorKeepAlpha(ArgbWhite);
    EXPECT_EQ(b.pixels[0] | b.pixels[1] << 8, 0x8FFF);
}

TEST(BitmapRemap, ChangesOnlyGreyAndByteFormats)
{
    std::uint8_t inv[256];
    for (int i = 0; i < 256; i++) {
        inv[i] = std::uint8_t(255 - i);
    }
    for (std::uint32_t f = 1; f <= 8; f++) {
        SCOPED_TRACE(f);
        Bitmap b;
        b.Create(f, 1, 1);
        // The tables turn 0 into 255, so a new pixel whose first byte is still 0 shows that its
        // format was left alone.
        b.RemapChannels(inv, inv, inv);
        bool changed = b.pixels[0] != 0;
        EXPECT_EQ(changed, f == 1 || f == 6 || f == 7);
    }
}

using BitmapRecord = RecordFiles;

TEST_F(BitmapRecord, EmptyImageIsTwentyFiveBytes)
{
    Bitmap b;
    std::vector<std::uint8_t> bytes = BytesOf(b);
    // 4 bytes of magic, 2 for each empty name, four 16-bit fields and a 32-bit reserved value make
    // 20; the flag word and three trailing bytes make 25. The magic is a little-endian number, so
    // its letters appear reversed.
    ASSERT_EQ(bytes.size(), 25u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "1GMI");
    // Flags 0x000C, then reserved byte, threshold and blend mode.
    EXPECT_EQ(bytes[20], 0x0C);
    EXPECT_EQ(bytes[21], 0x00);
}

TEST_F(BitmapRecord, RoundTripsPaletteAndFrameChain)
{
    Bitmap b;
    b.Create(PixelFormat::P8, 3, 2);
    b.SetName("Anim");
    b.SetPath("c:\\art\\anim.bmp");
    b.palette[7] = 0xFF123456;
    b.pixels[5] = 7;
    b.frameTime = 0.25f;
    b.blendMode = 1;
    b.alphaThreshold = 9;
    Bitmap *last = &b;
    for (int k = 0; k < 2; k++) {
        last->nextFrame = new Bitmap;
        last->nextFrame->Create(PixelFormat::A8R8G8B8, 1, 1);
        last->nextFrame->SetPixel(0, 0x11000000u * std::uint32_t(k + 1));
        last->nextFrame->frameTime = 0.5f;
        // The frames get different blend modes, 0 and 1, so trailers handed to the wrong frame
        // would show up.
        last->nextFrame->blendMode = k;
        last = last->nextFrame;
    }
    std::vector<std::uint8_t> bytes = BytesOf(b);
    Bitmap r;
    ASSERT_TRUE(ReadBytes(r, bytes));
    EXPECT_STREQ(r.name, "Anim");
    EXPECT_STREQ(r.path, "c:\\art\\anim.bmp");
    EXPECT_EQ(r.GetPixel(5), 0xFF123456u);
    EXPECT_EQ(r.frameTime, 0.25f);
    EXPECT_EQ(r.blendMode, 1);
    EXPECT_EQ(r.alphaThreshold, 9);
    ASSERT_NE(r.nextFrame, nullptr);
    ASSERT_NE(r.nextFrame->nextFrame, nullptr);
    EXPECT_EQ(r.nextFrame->nextFrame->nextFrame, nullptr);
    EXPECT_EQ(r.nextFrame->firstFrame, &r);
    EXPECT_EQ(r.nextFrame->nextFrame->firstFrame, &r);
    EXPECT_EQ(r.nextFrame->GetPixel(0), 0x11000000u);
    EXPECT_EQ(r.nextFrame->nextFrame->GetPixel(0), 0x22000000u);
    // Each frame's trailing fields are its own, though they follow its successor.
    EXPECT_EQ(r.nextFrame->blendMode, 0);
    EXPECT_EQ(r.nextFrame->nextFrame->blendMode, 1);
    // Writing the image that was read must give the same bytes, which also covers stored values
    // without a check of their own here.
    EXPECT_EQ(BytesOf(r), bytes);
}

// An IMG1 head: magic, names, format, bits, size, reserved value.
Bytes Head(std::uint32_t format, std::uint32_t bits, std::uint32_t w, std::uint32_t h)
{
    Bytes b;
    b.U32(Bitmap::Magic).Str("x").Str("").U16(format).U16(bits).U16(w).U16(h).U32(0xFF000000);
    return b;
}

TEST_F(BitmapRecord, RefusesHostileRecordsAndStaysUntouched)
{
    struct Case {
        const char *name;
        Bytes bytes;
    };
    Bytes damagedFrame = Head(1, 8, 1, 1);
    damagedFrame.U8(9).U16(0x0E).F32(0.1f).Raw(Head(7, 32, 1, 1).b); // nested pixels cut short
    // Empty images keep each link short. Flags 0x0E announce a frame time and a following frame,
    // so every link promises another one, and the chain is one longer than MaxFrames.
    Bytes longChain;
    for (int k = 0; k < Bitmap::MaxFrames + 1; k++) {
        longChain.Raw(Head(0, 0, 0, 0).b).U16(0x0E).F32(0.1f);
    }
    // The sizes are chosen to outrun the data: 60000 x 60000 x 4 is 14.4 billion bytes, more than
    // 32 bits can count, and a 4 x 4 image of 24 bits needs 48 bytes but gets 10.
    const Case cases[] = {
        { "wrong magic", Bytes().U32(0x494D4732).Zeros(30) },
        { "short magic", Bytes().U16(0x4731) },
        // Format 7 with a bit count of 8 would leave a quarter-sized buffer.
        { "bits disagree with format", Head(7, 8, 2, 2).Zeros(4).U16(0x0C).Zeros(3) },
        { "unknown format", Head(9, 0, 0, 0).U16(0x0C).Zeros(3) },
        { "huge size", Head(7, 32, 60000, 60000).Zeros(64) },
        { "pixels cut short", Head(6, 24, 4, 4).Zeros(10) },
        { "palette cut short", Head(2, 8, 1, 1).Zeros(1).U16(0x0D).Zeros(100) },
        { "damaged nested frame", damagedFrame },
        { "endless frame chain", longChain },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The target starts with recognisable content. A reader must therefore accept the whole
        // record, nested frames included, before it replaces anything; the damaged nested frame
        // fails only after a valid outer image.
        Bitmap b;
        b.Create(PixelFormat::L8, 2, 1);
        b.SetName("Keep");
        b.pixels[1] = 42;
        EXPECT_FALSE(ReadBytes(b, c.bytes.b));
        EXPECT_STREQ(b.name, "Keep");
        EXPECT_EQ(b.format, PixelFormat::L8);
        EXPECT_EQ(b.pixels[1], 42);
        EXPECT_EQ(b.nextFrame, nullptr);
    }
}

TEST_F(BitmapRecord, OldRecordsWithoutTrailerFlagsKeepDefaults)
{
    Bytes b = Head(1, 8, 1, 1);
    // With no flag set the record ends right after the flag word, so reading trailer bytes
    // regardless would run past the end.
    b.U8(5).U16(0x00);
    Bitmap r;
    ASSERT_TRUE(ReadBytes(r, b.b));
    EXPECT_EQ(r.pixels[0], 5);
    EXPECT_EQ(r.blendMode, 0);
}

// ---- Windows bitmap files ----

using BitmapFile = RecordFiles;

// Returns an empty string when the command exits with an error, so callers need only test for
// empty. Error output goes to the same file as normal output.
std::string RunTool(const std::string &command, const std::string &outFile)
{
    if (std::system((command + " > " + outFile + " 2>&1").c_str()) != 0) {
        return "";
    }
    std::ifstream in(outFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The caller must make sure that at + 3 is inside the vector. The top byte is widened to unsigned
// before the shift, since a value of 0x80 or more shifted by 24 does not fit a signed int.
std::uint32_t Le32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

TEST_F(BitmapFile, ScreenshotSizeAndHeader)
{
    Bitmap b;
    b.Create(PixelFormat::A8R8G8B8, 640, 480);
    std::string p = PathOf("Zeph0000.bmp");
    ASSERT_TRUE(b.SaveBmp(p.c_str()));
    std::vector<std::uint8_t> bytes = Load(p);
    // 32-bit pixels are stored as 24: 1920 bytes a row, no padding needed.
    EXPECT_EQ(bytes.size(), 54u + 1920u * 480u);
    // In a Windows bitmap the bit depth is at byte 28 and the start of the pixels at byte 10; 54
    // is the 14-byte file header plus the 40-byte info header.
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(Le32(bytes, 10), 54u);
}

struct FileCase {
    const char *name;
    std::uint32_t format;
    std::uint32_t offset, compression, depth;
};

TEST_F(BitmapFile, OutsideReaderSeesTheSamePixels)
{
    // A missing tool fails the test instead of skipping it, so the outside check cannot silently
    // drop out.
    ASSERT_EQ(std::system("command -v convert > /dev/null 2>&1"), 0)
        << "ImageMagick is not installed (Debian package imagemagick; scripts/install-deps.sh "
           "installs it)";
    // Pixels start at 54 plus any table: 256 palette entries of 4 bytes give 1078, three 4-byte
    // channel masks give 66. Compression 3 is the standard value that announces those masks.
    const FileCase cases[] = {
        { "L8", PixelFormat::L8, 1078, 0, 8 },
        { "P8", PixelFormat::P8, 1078, 0, 8 },
        { "X1R5G5B5", PixelFormat::X1R5G5B5, 66, 3, 16 },
        { "R5G6B5", PixelFormat::R5G6B5, 66, 3, 16 },
        { "A4R4G4B4", PixelFormat::A4R4G4B4, 66, 3, 16 },
        { "R8G8B8", PixelFormat::R8G8B8, 54, 0, 24 },
        { "A8R8G8B8", PixelFormat::A8R8G8B8, 54, 0, 24 },
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // 3 x 2 so that rows need padding; distinct colours per corner.
        Bitmap b;
        b.Create(c.format, 3, 2);
        // Red rises while blue falls, so all 256 entries differ and a wrong index shows as a wrong
        // colour.
        if (b.palette) {
            for (std::uint32_t k = 0; k < 256; k++) {
                b.palette[k] = 0xFF000000 | k << 16 | (255 - k);
            }
        }
        const std::uint32_t colours[6]
            = { 0xFFF00000, 0xFF00F000, 0xFF0000F0, 0xFFF0F0F0, 0xFF000000, 0xFF808080 };
        for (int i = 0; i < 6; i++) {
            b.SetPixel(i, colours[i]);
        }
        std::string p = PathOf("shot.bmp");
        ASSERT_TRUE(b.SaveBmp(p.c_str()));
        std::vector<std::uint8_t> bytes = Load(p);
        EXPECT_EQ(Le32(bytes, 10), c.offset);
        EXPECT_EQ(Le32(bytes, 30), c.compression);
        EXPECT_EQ(bytes[28], c.depth);
        // The tool prints one line per pixel, as "x,y: " and later # with hex digits; depth 8
        // makes the first six digits red, green and blue.
        std::string txt = RunTool("convert '" + p + "' -depth 8 txt:-", PathOf("out.txt"));
        ASSERT_FALSE(txt.empty());
        for (int i = 0; i < 6; i++) {
            // The stored colour is the reference, not colours[i], because grey and palette images
            // cannot hold every requested colour. Alpha is masked off.
            std::uint32_t want = b.GetPixel(i) & 0xFFFFFF;
            char expect[64];
            std::snprintf(expect, sizeof expect, "%d,%d: ", i % 3, i / 3);
            std::size_t at = txt.find(expect);
            ASSERT_NE(at, std::string::npos) << txt;
            std::size_t hash = txt.find('#', at);
            ASSERT_NE(hash, std::string::npos);
            std::uint32_t got = std::uint32_t(std::stoul(txt.substr(hash + 1, 6), nullptr, 16));
            // Readers widen 4- and 5-bit channels by replicating bits; this code
            // shifts, so the 16-bit formats may differ by less than one step.
            int tolerance = c.depth == 16 ? 16 : 0;
            for (int shift = 0; shift < 24; shift += 8) {
                int d = int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF);
                EXPECT_LE(std::abs(d), tolerance) << std::hex << got << " want " << want;
            }
        }
    }
}

TEST_F(BitmapFile, FailsWithoutPixelsOrFile)
{
    Bitmap empty;
    EXPECT_FALSE(empty.SaveBmp(PathOf("none.bmp").c_str()));
    Bitmap b;
    b.Create(PixelFormat::L8, 1, 1);
    // The folders do not exist, and saving must report that rather than succeed.
    EXPECT_FALSE(b.SaveBmp(PathOf("missing/dir/x.bmp").c_str()));
}

} // namespace
