// The WAV reader and the music records: generated files with each header
// fault, files made by sox, and the WAV files Debian's alsa-utils installs,
// which nobody here made.
#include "core/file.h"
#include "sound/dsound.h"
#include "sound/wave_stream.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::audio::RiffChunk;

namespace {

// The helpers build a WAV file in memory: Fmt and Data make chunks, Riff lays them out behind a
// header, and Write puts the bytes in the test's folder. The tests read them back through
// WaveOpenFile, WaveFindData and WaveClose, or through a WaveStream, which is given its file name
// before Open and its bytes taken by Read. The music tests hand a stream to
// DSound::CheckMusicFormat, and the last test checks the saved form of a stream's file name.
constexpr const char *kAlsaSounds = "/usr/share/sounds/alsa";

// Low byte first, as RIFF stores its numbers: 0xFFFE goes out as FE FF.
void Put16(std::vector<std::uint8_t> &v, int x)
{
    v.push_back(std::uint8_t(x & 0xFF));
    v.push_back(std::uint8_t((x >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    for (int i = 0; i < 4; i++) {
        v.push_back(std::uint8_t(x >> (8 * i)));
    }
}

struct Chunk {
    std::string id;
    std::vector<std::uint8_t> body;
    // 0xFFFFFFFF stands for "not set", so that one size cannot be claimed.
    std::uint32_t claimed = 0xFFFFFFFF; // the size written, when not the body's
};

// The size after head counts the four form bytes, the chunk headers and the pad bytes, but not the
// first eight bytes of the file. A 16-byte fmt chunk and 400 data bytes give 4 + 24 + 408 = 436.
std::vector<std::uint8_t> Riff(
    const std::vector<Chunk> &chunks, const char *head = "RIFF", const char *form = "WAVE")
{
    std::vector<std::uint8_t> body(form, form + 4);
    for (const Chunk &c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        Put32(body, c.claimed != 0xFFFFFFFF ? c.claimed : std::uint32_t(c.body.size()));
        body.insert(body.end(), c.body.begin(), c.body.end());
        // RIFF chunks start at even offsets. The pad byte is left out of the chunk's own size, so
        // a 5-byte LIST says 5 and takes 6; a reader that skips only 5 misses the next chunk.
        if (c.body.size() & 1) {
            body.push_back(0);
        }
    }
    std::vector<std::uint8_t> file(head, head + 4);
    Put32(file, std::uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Chunk Fmt(int tag, int channels, int rate, int bits, int blockAlign = -1,
    std::vector<std::uint8_t> extra = {})
{
    Chunk c { "fmt ", {} };
    // Only a negative value is worked out (2 channels of 16 bits give 4). An explicit 0 stays,
    // which makes the BlockAlignZero case, and the byte rate becomes 0 with it.
    if (blockAlign < 0) {
        blockAlign = channels * bits / 8;
    }
    Put16(c.body, tag);
    Put16(c.body, channels);
    Put32(c.body, std::uint32_t(rate));
    Put32(c.body, std::uint32_t(rate * blockAlign));
    Put16(c.body, blockAlign);
    Put16(c.body, bits);
    c.body.insert(c.body.end(), extra.begin(), extra.end());
    return c;
}

Chunk Data(int bytes)
{
    Chunk c { "data", {} };
    for (int i = 0; i < bytes; i++) {
        // The bytes run 0, 7, 14 and so on, and repeat only after 256, so a read from a slightly
        // wrong offset gives different bytes.
        c.body.push_back(std::uint8_t(i * 7));
    }
    return c;
}

// Each test works in a folder of its own, which is the working folder, as
// the game's folder is for the music it names.
class WaveTest : public testing::Test {
protected:
    static void Write(const char *name, const std::vector<std::uint8_t> &bytes)
    {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Joins reads until one gives 0 or less, so the end of the data and a read error look the same
    // here; callers compare the length or the bytes.
    static std::vector<std::uint8_t> ReadAll(SoundStream &s, int chunk = 1000)
    {
        std::vector<std::uint8_t> all;
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(chunk));
        for (int n; (n = s.Read(buf.data(), chunk)) > 0;) {
            all.insert(all.end(), buf.begin(), buf.begin() + n);
        }
        return all;
    }
    // Runs a shell command of the test's own making (no outside input).
    static void Run(const std::string &command)
    {
        // An ASSERT leaves only this function, so after a failed command the calling test still
        // goes on, already marked as failed.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static bool HaveSox() { return std::system("sox --version > /dev/null 2>&1") == 0; }

    WorkingFolder folder { "tetherix_wave" };
};

// openResult is the exact value expected of WaveOpenFile, 0 for success. hasData is expected both
// of the search for the data chunk and of WaveStream::Open.
struct HeaderCase {
    const char *name;
    std::vector<std::uint8_t> file;
    std::uint32_t openResult;
    bool hasData;
};
// GoogleTest finds this by argument type and prints the case's name in a failure in place of the
// raw bytes of the struct.
void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// NoDataChunk is the case where the two steps part: the header opens with 0, yet no data is found,
// so the stream must not open. The names become test names, so they must be unique and hold only
// letters, digits and underscores.
const HeaderCase HeaderCases[] = {
    { "Pcm16Stereo", Riff({ Fmt(1, 2, 22050, 16), Data(400) }), 0, true },
    { "FmtOf14Bytes", Riff({ { "fmt ", std::vector<std::uint8_t>(14, 1) }, Data(4) }),
        WaveError::NotWave, false },
    { "BigEndianRiff", Riff({ Fmt(1, 2, 22050, 16), Data(4) }, "RIFX"), WaveError::NotWave, false },
    { "NotWave", Riff({ Fmt(1, 2, 22050, 16), Data(4) }, "RIFF", "AVI "), WaveError::NotWave,
        false },
    { "NoFmt", Riff({ Data(4) }), platform::audio::RiffFile::kErrChunkNotFound, false },
    // Another tag: the count of extra bytes is read, and so are they.
    { "FloatWithExtraCount", Riff({ Fmt(3, 2, 22050, 32, -1, { 0, 0 }), Data(8) }), 0, true },
    { "ExtensibleWithExtras",
        Riff({ Fmt(0xFFFE, 2, 22050, 16, -1, { 4, 0, 16, 0, 3, 0 }), Data(8) }), 0, true },
    // 100 extra bytes announced, the file ends first.
    { "ExtraBytesCutShort", Riff({ Fmt(3, 2, 22050, 32, -1, { 100, 0 }) }), WaveError::NotWave,
        false },
    { "BlockAlignZero", Riff({ Fmt(1, 2, 22050, 16, 0), Data(8) }), WaveError::NotWave, false },
    { "OddListBeforeData",
        Riff({ Fmt(1, 2, 22050, 16), { "LIST", { 'I', 'N', 'F', 'O', 'x' } }, Data(400) }), 0,
        true },
    { "NoDataChunk", Riff({ Fmt(1, 2, 22050, 16) }), 0, false },
    { "Empty", {}, WaveError::NotWave, false },
};

class WaveHeaders : public WaveTest, public testing::WithParamInterface<HeaderCase> { };

TEST_P(WaveHeaders, AreCheckedAndNeverCrash)
{
    const HeaderCase &c = GetParam();
    Write("case.wav", c.file);
    WaveHandle handle;
    WaveFormatPtr format;
    RiffChunk riff;
    EXPECT_EQ(WaveOpenFile("case.wav", handle, format, riff), c.openResult);
    // The handle must be set exactly when the result is 0, since the code below takes it as leave
    // to search and close.
    EXPECT_EQ(handle != nullptr, c.openResult == 0);
    if (handle) {
        RiffChunk data;
        EXPECT_EQ(WaveFindData(*handle, riff, data) == 0, c.hasData);
        WaveClose(handle, format);
    }
    // The same file again through the stream, whose single bool covers a bad header and a missing
    // data chunk alike.
    WaveStream stream;
    stream.SetFileName("case.wav");
    EXPECT_EQ(stream.Open(), c.hasData);
}

INSTANTIATE_TEST_SUITE_P(Wave, WaveHeaders, testing::ValuesIn(HeaderCases),
    [](const auto &info) { return std::string(info.param.name); });

// A missing file has its own result, apart from the NotWave that an empty file gives.
TEST_F(WaveTest, AMissingFileCannotBeOpened)
{
    WaveHandle handle;
    WaveFormatPtr format;
    RiffChunk riff;
    EXPECT_EQ(WaveOpenFile("absent.wav", handle, format, riff), WaveError::CannotOpen);
}

TEST_F(WaveTest, StreamsWholeFramesAndRewinds)
{
    // 4001 data bytes of 16-bit stereo: 1000 whole frames and a stray byte,
    // which is never read (it would shift every frame after the loop seam).
    Chunk data = Data(4001);
    Write("odd.wav", Riff({ Fmt(1, 2, 22050, 16), { "LIST", { 'a', 'b', 'c' } }, data }));
    WaveStream s;
    s.SetFileName("odd.wav");
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.rate, 22050);
    // A frame is 2 channels of 2 bytes, and 4001 / 4 is 1000 with 1 left over.
    EXPECT_EQ(s.frameCount, 1000u);
    // 999 is no multiple of the 4-byte frame, so the requests do not line up with the frames; the
    // joined bytes must still be the first 4000.
    std::vector<std::uint8_t> all = ReadAll(s, 999);
    EXPECT_EQ(all, std::vector<std::uint8_t>(data.body.begin(), data.body.begin() + 4000));
    EXPECT_EQ(s.Read(all.data(), 4), 0);
    ASSERT_TRUE(s.Rewind());
    std::uint8_t first[4];
    ASSERT_EQ(s.Read(first, 4), 4);
    EXPECT_EQ(first[1], data.body[1]);
    s.Close();
    EXPECT_EQ(s.Read(first, 4), 0);
}

TEST_F(WaveTest, AFileThatEndsInsideItsDataIsAReadError)
{
    Chunk data = Data(4000);
    // The header promises twice the bytes that follow. Open still succeeds; the shortage shows
    // only when a read meets it.
    data.claimed = 8000;
    Write("cut.wav", Riff({ Fmt(1, 2, 22050, 16), data }));
    WaveStream s;
    s.SetFileName("cut.wav");
    ASSERT_TRUE(s.Open());
    std::vector<std::uint8_t> buf(3000);
    // This leaves 1000 bytes in the file, fewer than the next request, which must give 0 and not
    // the 1000.
    EXPECT_EQ(s.Read(buf.data(), 3000), 3000);
    // The next read runs past the end of the file.
    EXPECT_EQ(s.Read(buf.data(), 3000), 0);
    // A failed read does not spoil the stream: after Rewind the first 3000 bytes can be read
    // again.
    ASSERT_TRUE(s.Rewind());
    EXPECT_EQ(s.Read(buf.data(), 3000), 3000);
}

TEST_F(WaveTest, OnlyPlainFileNamesOpen)
{
    Write("ok.wav", Riff({ Fmt(1, 2, 22050, 16), Data(8) }));
    fs::create_directories("sub");
    // This file exists and is valid, so the refusal of sub/in.wav comes from its name and not from
    // a missing file.
    Write("sub/in.wav", Riff({ Fmt(1, 2, 22050, 16), Data(8) }));
    const struct {
        const char *name;
        bool opens;
    } cases[] = { { "ok.wav", true }, { "OK.WAV", true }, { "sub/in.wav", false },
        { "sub\\in.wav", false }, { "../ok.wav", false }, { "..", false }, { "", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WaveStream s;
        s.SetFileName(c.name);
        EXPECT_EQ(s.Open(), c.opens);
    }
}

TEST_F(WaveTest, TheFormatRuleOnFilesMadeBySox)
{
    if (!HaveSox()) {
        FAIL() << "sox is needed (Debian package sox)";
    }
    Run("sox -n -r 22050 -b 16 -c 2 -e signed good.wav synth 0.1 sine 440");
    // This file and the next two each differ from good.wav in one property: sample size, channel
    // count, then rate. Each refusal thus tests one part of the rule.
    Run("sox -n -r 22050 -b 8 -c 2 eight.wav synth 0.1 sine 440");
    Run("sox -n -r 22050 -b 16 -c 1 -e signed mono.wav synth 0.1 sine 440");
    Run("sox -n -r 44100 -b 16 -c 2 -e signed fast.wav synth 0.1 sine 440");
    Run("sox good.wav -t raw good.raw");
    DSound sound;
    const struct {
        const char *name;
        bool plays;
    } cases[] = { { "good.wav", true }, { "eight.wav", false }, { "mono.wav", false },
        { "fast.wav", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WaveStream s;
        s.SetFileName(c.name);
        EXPECT_TRUE(s.Open()); // the reader takes every PCM file
        s.Close();
        // The check is given a closed stream and leaves it open only when it accepts the format,
        // so ReadAll below starts at the first data byte without another Open.
        EXPECT_EQ(sound.CheckMusicFormat(&s), c.plays);
        EXPECT_EQ(s.IsOpen(), c.plays);
        if (c.plays) {
            // The PCM bytes are the ones sox writes raw.
            std::ifstream raw("good.raw", std::ios::binary);
            std::vector<std::uint8_t> expected { std::istreambuf_iterator<char>(raw),
                std::istreambuf_iterator<char>() };
            EXPECT_EQ(ReadAll(s), expected);
        }
    }
}

TEST_F(WaveTest, RealWavFilesAreTakenOrRefusedByTheFormatRule)
{
    if (!fs::is_directory(kAlsaSounds)) {
        FAIL() << kAlsaSounds << " is needed (Debian package alsa-utils)";
    }
    DSound sound;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(kAlsaSounds)) {
        if (entry.path().extension() != ".wav") {
            continue;
        }
        files++;
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        // The stream opens plain names only, so each file is copied into the working folder first.
        fs::copy_file(entry.path(), name);
        // Debian's files are 16-bit mono at 48000 Hz: read, then refused for
        // music.
        WaveStream s;
        s.SetFileName(name.c_str());
        ASSERT_TRUE(s.Open());
        EXPECT_EQ(s.bits, 16);
        EXPECT_GT(ReadAll(s).size(), 0u);
        s.Close();
        // The expected answer is worked out from the fields that Open filled in, so a file that
        // did fit the rule would be expected to pass.
        EXPECT_EQ(sound.CheckMusicFormat(&s), s.bits == 16 && s.rate == 22050 && s.channels == 2);

        // Without sox only this half is left out; the reading checks above still count.
        if (HaveSox()) {
            // The same sound brought to 22050 Hz stereo by sox is music.
            std::string music = "music_" + name;
            Run("sox '" + name + "' -r 22050 -c 2 -b 16 -e signed '" + music + "'");
            WaveStream m;
            m.SetFileName(music.c_str());
            // No Open comes before this: the check opens the stream itself, which also fills in
            // frameCount.
            EXPECT_TRUE(sound.CheckMusicFormat(&m));
            EXPECT_GT(m.frameCount, 0u);
        }
    }
    // An empty folder would run none of the checks above and pass without this.
    EXPECT_GT(files, 0);
}

TEST_F(WaveTest, MusicRecords)
{
    WaveStream s;
    // No such file is made in this test: writing a record needs only the name.
    s.SetFileName("Cockpit.wav");
    {
        File f;
        ASSERT_TRUE(f.OpenWrite("rec.mus"));
        ASSERT_TRUE(s.WriteRecord(f));
    }
    std::ifstream in("rec.mus", std::ios::binary);
    std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    // "1SUM", a zero word, the counted name.
    std::vector<std::uint8_t> expected = { '1', 'S', 'U', 'M', 0, 0, 0, 0, 11, 0 };
    for (const char *p = "Cockpit.wav"; *p; p++) {
        expected.push_back(std::uint8_t(*p));
    }
    EXPECT_EQ(bytes, expected);

    // A 60-character name keeps its first 46.
    std::vector<std::uint8_t> longName = { '1', 'S', 'U', 'M', 9, 9, 9, 9, 60, 0 };
    std::string sixty(60, 'x');
    for (int i = 0; i < 60; i++) {
        sixty[i] = char('a' + i % 26);
    }
    // The four 9 bytes stand where WriteRecord puts its zero word; the record must be read all the
    // same.
    longName.insert(longName.end(), sixty.begin(), sixty.end());
    Write("long.mus", longName);
    WaveStream r;
    File f;
    ASSERT_TRUE(f.OpenRead("long.mus"));
    ASSERT_TRUE(r.ReadRecord(f));
    // The comparison stops at the terminator, so it also shows that the cut name ends right after
    // its 46th character, a t.
    EXPECT_EQ(std::string(r.fileName), sixty.substr(0, 46));

    Write("other.mus", { '1', 'D', 'N', 'S', 0, 0, 0, 0, 0, 0 });
    // The tag is right, but the record ends two bytes into the word after it; other.mus is long
    // enough and has the wrong tag.
    Write("short.mus", { '1', 'S', 'U', 'M', 0, 0 });
    for (const char *name : { "other.mus", "short.mus" }) {
        SCOPED_TRACE(name);
        WaveStream bad;
        File g;
        ASSERT_TRUE(g.OpenRead(name));
        EXPECT_FALSE(bad.ReadRecord(g));
    }
}

} // namespace
