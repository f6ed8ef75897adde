// Video files: pictures written by the encoder come back from the decoder
// in order, with their times and close to what was written; missing,
// damaged and foreign files are refused or end with a failure, never a
// crash; the fake decoder stands in as told.
#include "platform/video/video.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace video = platform::video;

namespace {

// Draw relies on Count staying small: at the last frame, 11, red is 220 and blue 90, and a few
// frames more would run a channel out of its 8 bits.
constexpr int W = 64, H = 48, Rate = 10, Count = 12;

// Flat halves that change colour with the frame, so that a codec keeps
// them closely.
void Draw(int frame, std::uint32_t *argb)
{
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            // Frame 3 has red 60 on the left, green 40 at the top and blue 210. Neighbouring
            // frames differ by 20 in red on the left and by 15 in blue everywhere, more than the
            // error of 12 the order test allows, so a swapped or repeated picture shows.
            std::uint32_t r = x < W / 2 ? 20u * frame : 200u, g = y < H / 2 ? 40u : 180u,
                          b = 255u - 15u * frame;
            argb[y * W + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

int Channel(std::uint32_t c, int shift)
{
    return int(c >> shift & 255);
}

// The largest channel difference away from the edges of the halves.
int InnerError(const std::vector<std::uint32_t> &got, int frame)
{
    std::vector<std::uint32_t> want(std::size_t(W * H));
    Draw(frame, want.data());
    int worst = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            // Codecs blur colour across an edge, so columns 29 to 35 and rows 21 to 27 are left
            // out.
            if (std::abs(x - W / 2) < 4 || std::abs(y - H / 2) < 4) {
                continue;
            }
            // Blue, green and red; alpha is not compared here.
            for (int shift : { 0, 8, 16 }) {
                worst = std::max(worst,
                    std::abs(Channel(got[std::size_t(y * W + x)], shift)
                        - Channel(want[std::size_t(y * W + x)], shift)));
            }
        }
    }
    return worst;
}

// The checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failure the path is still returned.
std::string WriteClip(const TempFolder &folder, const std::string &name)
{
    std::string path = folder.PathOf(name);
    video::Writer writer;
    EXPECT_EQ(writer.Open(path, W, H, Rate), video::Ok);
    std::vector<std::uint32_t> picture(std::size_t(W * H));
    for (int f = 0; f < Count; f++) {
        Draw(f, picture.data());
        EXPECT_EQ(writer.Write(picture.data()), video::Ok);
    }
    EXPECT_EQ(writer.Close(), video::Ok);
    return path;
}

std::vector<char> Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void Put(const std::string &path, const std::vector<char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(Video, WrittenPicturesComeBackInOrder)
{
    TempFolder folder("video");
    std::string path = WriteClip(folder, "clip.avi");
    video::Result r = video::ErrGeneric;
    auto decoder = video::OpenFile(path, r);
    ASSERT_NE(decoder, nullptr) << std::hex << r;
    EXPECT_EQ(decoder->Width(), W);
    EXPECT_EQ(decoder->Height(), H);
    EXPECT_NEAR(decoder->FrameRate(), Rate, 0.01);
    video::Frame frame;
    for (int f = 0; f < Count; f++) {
        SCOPED_TRACE(f);
        ASSERT_EQ(decoder->Next(frame), video::Ok);
        EXPECT_NEAR(frame.time, double(f) / Rate, 1e-6);
        // The size must be settled first, as InnerError indexes the picture without checking it.
        ASSERT_EQ(frame.argb.size(), std::size_t(W * H));
        EXPECT_LE(InnerError(frame.argb, f), 12);
        EXPECT_EQ(frame.argb[0] >> 24, 0xFFu);
    }
    EXPECT_EQ(decoder->Next(frame), video::EndOfStream);
    // Asking again after the end gives the end again, not an error or an old picture.
    EXPECT_EQ(decoder->Next(frame), video::EndOfStream);
}

TEST(Video, MissingDamagedAndForeignFilesAreRefusedOrEnd)
{
    TempFolder folder("video");
    std::string good = WriteClip(folder, "clip.avi");
    const std::vector<char> bytes = Bytes(good);
    // The damage table needs this: size minus 300 would wrap round on a smaller file, and the 200
    // bytes of the first case must be a real cut.
    ASSERT_GT(bytes.size(), 1000u);

    video::Result r = video::Ok;
    EXPECT_EQ(video::OpenFile(folder.PathOf("none.avi"), r), nullptr);
    EXPECT_EQ(r, video::ErrNotFound);

    Put(folder.PathOf("text.avi"), std::vector<char>(4000, 'x'));
    EXPECT_EQ(video::OpenFile(folder.PathOf("text.avi"), r), nullptr);
    EXPECT_EQ(r, video::ErrBadFormat);

    // A name that looks like another protocol is a plain file name.
    EXPECT_EQ(video::OpenFile("http://127.0.0.1:1/x.avi", r), nullptr);

    // Cut or scrambled copies: refused, or pictures until an end or a failure.
    struct Damage {
        const char *name;
        std::size_t keep;   // bytes kept
        std::size_t flipAt; // every 97th byte from here flipped (0: none)
    };
    const Damage damages[] = {
        { "header only", 200, 0 },
        { "half", bytes.size() / 2, 0 },
        { "all but the index", bytes.size() - 300, 0 },
        { "scrambled pictures", bytes.size(), 2000 },
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<char> damaged(bytes.begin(), bytes.begin() + std::ptrdiff_t(d.keep));
        // The test of flipAt inside the condition ends the loop at once for 0, which would
        // otherwise be a valid index; with 2000 the bytes 2000, 2097, 2194 and so on are inverted.
        for (std::size_t i = d.flipAt; d.flipAt && i < damaged.size(); i += 97) {
            damaged[i] = char(~damaged[i]);
        }
        std::string path = folder.PathOf("damaged.avi");
        Put(path, damaged);
        std::vector<std::int16_t> track;
        // The result is not checked, since a damaged file may be refused or found silent; only the
        // empty track matters.
        video::DecodeSound(path, 22050, track);
        EXPECT_TRUE(track.empty()); // the clip has no sound; nothing made up
        auto decoder = video::OpenFile(path, r);
        if (!decoder) {
            EXPECT_NE(r, video::Ok);
            continue;
        }
        video::Frame frame;
        int pictures = 0;
        // The cap keeps a decoder that never reports an end from hanging the test; reaching 1000
        // then fails the check against Count.
        while (pictures < 1000 && decoder->Next(frame) == video::Ok) {
            pictures++;
            ASSERT_EQ(frame.argb.size(), std::size_t(W * H));
        }
        EXPECT_LE(pictures, Count);
    }
}

TEST(Video, SoundTrackComesBackWhole)
{
    TempFolder folder("video");
    std::string path = folder.PathOf("sound.avi");
    video::Writer writer;
    ASSERT_EQ(writer.Open(path, W, H, Rate, 22050), video::Ok);
    std::vector<std::uint32_t> picture(std::size_t(W * H));
    std::vector<std::int16_t> track;
    for (int f = 0; f < Count; f++) {
        Draw(f, picture.data());
        ASSERT_EQ(writer.Write(picture.data()), video::Ok);
        // One picture lasts a tenth of a second, so its share is 22050 / 10 = 2205 moments of two
        // channels, 4410 values. WriteSound takes the 2205, not the number of values.
        std::vector<std::int16_t> share(2205 * 2);
        for (std::size_t i = 0; i < share.size(); i++) {
            // Counting from track.size() carries the pattern on across shares, so a lost or
            // swapped share shows: the first begins at -10000, the second at 4410 * 37 % 20000 -
            // 10000 = -6830. The subtraction wraps in size_t, and the cast to 16 bits brings the
            // negative value back.
            share[i] = std::int16_t((track.size() + i) * 37 % 20000 - 10000);
        }
        ASSERT_EQ(writer.WriteSound(share.data(), 2205), video::Ok);
        track.insert(track.end(), share.begin(), share.end());
    }
    ASSERT_EQ(writer.Close(), video::Ok);
    std::vector<std::int16_t> got;
    ASSERT_EQ(video::DecodeSound(path, 22050, got), video::Ok);
    EXPECT_EQ(got, track);
    // At another rate: as long, in proportion.
    ASSERT_EQ(video::DecodeSound(path, 11025, got), video::Ok);
    // The track holds 12 * 4410 = 52920 values, so about 26460 are due; the 64 leaves room for the
    // resampler's ends.
    EXPECT_NEAR(double(got.size()), double(track.size()) / 2, 64);

    // No sound track: nothing, and no failure; no file: not found.
    EXPECT_EQ(video::DecodeSound(WriteClip(folder, "silent.avi"), 22050, got), video::Ok);
    // The vector still held the samples of the last decoding, so this also shows that old contents
    // are dropped.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(video::DecodeSound(folder.PathOf("none.avi"), 22050, got), video::ErrNotFound);
}

TEST(Video, WriterRefusesOddSizes)
{
    TempFolder folder("video");
    video::Writer writer;
    EXPECT_EQ(writer.Open(folder.PathOf("odd.avi"), 63, 48, 10), video::ErrInvalidArg);
    // The refused Open left no file to write to, and the picture is null as well.
    EXPECT_EQ(writer.Write(nullptr), video::ErrInvalidArg);
    EXPECT_EQ(writer.Open(folder.PathOf("no/such/folder.avi"), 64, 48, 10), video::ErrNotFound);
}

TEST(Video, FakeDecoderStandsInForFiles)
{
    // The replacement is global to the process and sees each path that OpenFile is given.
    video::SetOpenFunction([](const std::string &path, video::Result &r) {
        r = video::Ok;
        return video::MakeFakeDecoder(
            4, 2, path == "short" ? 2 : 5, 25.0,
            [](int f, std::uint32_t *argb) { argb[0] = std::uint32_t(f); }, 3);
    });
    video::Result r = video::ErrGeneric;
    auto decoder = video::OpenFile("any", r);
    // Put back before the first ASSERT, which would leave the test early on failure and let the
    // fake reach later tests.
    video::SetOpenFunction(nullptr);
    ASSERT_NE(decoder, nullptr);
    video::Frame frame;
    for (int f = 0; f < 3; f++) {
        ASSERT_EQ(decoder->Next(frame), video::Ok);
        EXPECT_EQ(frame.argb[0], std::uint32_t(f));
        EXPECT_DOUBLE_EQ(frame.time, f / 25.0);
    }
    // The fake has 5 pictures for this path, but its last argument, 3, makes it fail after
    // pictures 0, 1 and 2, so an error comes here and not an end of stream.
    EXPECT_EQ(decoder->Next(frame), video::ErrGeneric);
    // The real decoder is back.
    EXPECT_EQ(video::OpenFile("/nonexistent/any.avi", r), nullptr);
}

} // namespace
