// The string table, blob and colour records: fixtures built with Python's
// struct module, round trips through the writers, and damaged records.
#include "core/file.h"
#include "core/strings.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes FromHex(const std::string &hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Made by this Python, independent of the writer:
//   cs = lambda s: struct.pack('<H', len(s)) + s.encode()
//   b'1RTS' + struct.pack('<H', 2) + b'\0\0' + cs('English') + b'\0\0' + cs('French')
//   + struct.pack('<H', 3) + cs('CockSolo') + cs('Solo') + cs('Seul')
//   + cs('UIReady') + cs('Ready') + cs('Pret')
//   + cs('ABCDEFGHIJKLMNOP') + cs('Sixteen') + cs('Seize')
const Bytes TwoLanguages
    = FromHex("31525453020000000700456e676c697368000006004672656e63680300080043"
              "6f636b536f6c6f0400536f6c6f04005365756c07005549526561647905005265"
              "61647904005072657410004142434445464748494a4b4c4d4e4f500700536978"
              "7465656e05005365697a65");

class RecordTest : public ::testing::Test {
protected:
    const char *Path() const { return path.c_str(); }
    void Put(const Bytes &bytes) const
    {
        File f;
        ASSERT_TRUE(f.OpenWrite(Path()));
        if (!bytes.empty()) {
            ASSERT_EQ(f.Write(bytes.data(), static_cast<int>(bytes.size())),
                static_cast<int>(bytes.size()));
        }
    }
    Bytes Get() const
    {
        File f;
        Bytes out(1 << 16);
        EXPECT_TRUE(f.OpenRead(Path()));
        out.resize(static_cast<std::size_t>(f.Read(out.data(), static_cast<int>(out.size()))));
        return out;
    }
    template <typename T> bool ReadFrom(T &record, const Bytes &bytes) const
    {
        Put(bytes);
        File f;
        return f.OpenRead(Path()) && record.Read(f);
    }

    TempFolder folder { "tetherix_records" };
    std::string path = folder.PathOf("records.bin");
};

TEST_F(RecordTest, StringTableReadsTheIndependentFixture)
{
    StringTable t;
    ASSERT_TRUE(ReadFrom(t, TwoLanguages));
    ASSERT_EQ(t.LanguageCount(), 2);
    EXPECT_STREQ(t.LanguageName(1), "French");
    // A load selects the first language.
    EXPECT_EQ(t.SelectedLanguage(), 0);
    EXPECT_STREQ(t.Get("cocksolo"), "Solo");
    EXPECT_TRUE(t.SetLanguage("FRENCH"));
    EXPECT_STREQ(t.Get("UIREADY"), "Pret");
    // The 16-character key keeps 15; its texts stay in place behind it.
    EXPECT_STREQ(t.Key(2), "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(t.Get("ABCDEFGHIJKLMNO"), "Seize");
}

TEST_F(RecordTest, StringTableWriterRoundTrips)
{
    StringTable t;
    ASSERT_TRUE(ReadFrom(t, TwoLanguages));
    // The table as read, written again: only the 16-character key comes out
    // 15 long, so the record is one byte shorter and otherwise the same.
    Put({});
    {
        File f;
        ASSERT_TRUE(f.OpenWrite(Path()));
        ASSERT_TRUE(t.Write(f));
    }
    Bytes expected = TwoLanguages;
    std::size_t keyAt = 73; // the length word of "ABCDEFGHIJKLMNOP"
    ASSERT_EQ(expected[keyAt], 16);
    expected[keyAt] = 15;
    expected.erase(expected.begin() + static_cast<long>(keyAt) + 2 + 15);
    EXPECT_EQ(Get(), expected);

    StringTable built;
    EXPECT_EQ(built.AddLanguage("English"), 0);
    EXPECT_EQ(built.AddLanguage("english"), -1);
    int e = built.AddEntry("UIReady");
    EXPECT_EQ(built.AddEntry("uiready"), -1);
    EXPECT_EQ(built.AddEntry("ABCDEFGHIJKLMNOP"), -1); // the reader would cut it
    EXPECT_EQ(built.AddLanguage("French"), -1);        // languages come first
    EXPECT_TRUE(built.SetText(e, 0, "Ready"));
    EXPECT_FALSE(built.SetText(e, 0, std::string(1024, 'x').c_str()));
    {
        File f;
        ASSERT_TRUE(f.OpenWrite(Path()));
        ASSERT_TRUE(built.Write(f));
    }
    StringTable back;
    ASSERT_TRUE(ReadFrom(back, Get()));
    EXPECT_STREQ(back.Get("UIReady"), "Ready");
}

TEST_F(RecordTest, StringTableLookupsAndLanguages)
{
    StringTable t;
    ASSERT_TRUE(ReadFrom(t, TwoLanguages));
    ASSERT_TRUE(t.SetLanguage("French"));
    // An unknown language keeps the previous selection.
    EXPECT_FALSE(t.SetLanguage("Klingon"));
    EXPECT_STREQ(t.Get("CockSolo"), "Seul");

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(t.Get("Nope"), nullptr);
    EXPECT_EQ(t.Get(nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Not in StringTable: \"Nope\"\n");

    // No languages: every lookup is null, and nothing is logged.
    StringTable empty;
    ASSERT_TRUE(ReadFrom(empty,
        FromHex("315254530000"
                "0100"
                "0100"
                "41")));
    EXPECT_EQ(empty.KeyCount(), 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(empty.Get("A"), nullptr);
    EXPECT_EQ(empty.Get("Nope"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    t.Free();
    EXPECT_EQ(t.SelectedLanguage(), -1);
    EXPECT_EQ(t.KeyCount(), 0);
}

TEST_F(RecordTest, DamagedStringTablesFailEmpty)
{
    StringTable t;
    EXPECT_FALSE(ReadFrom(t, FromHex("31525454"))); // 'STR2'
    // Every cut of the fixture ends inside the record: a clean failure with
    // an empty table, never a half-read success.
    for (std::size_t n = 0; n < TwoLanguages.size(); n++) {
        SCOPED_TRACE(n);
        Bytes cut(TwoLanguages.begin(), TwoLanguages.begin() + static_cast<long>(n));
        EXPECT_FALSE(ReadFrom(t, cut));
        EXPECT_EQ(t.KeyCount(), 0);
        EXPECT_EQ(t.Get("CockSolo"), nullptr);
    }
    // Counts of 65535 languages and keys with nothing behind them.
    EXPECT_FALSE(ReadFrom(t, FromHex("31525453ffff")));
    EXPECT_FALSE(ReadFrom(t, FromHex("315254530000ffff")));
}

TEST_F(RecordTest, BlobRecords)
{
    BinaryBlob blob;
    // A size of 0 is a success with no data.
    ASSERT_TRUE(ReadFrom(blob, FromHex("00000000")));
    EXPECT_EQ(blob.Size(), 0u);
    EXPECT_EQ(blob.Data(), nullptr);

    ASSERT_TRUE(ReadFrom(blob, FromHex("03000000616263")));
    ASSERT_EQ(blob.Size(), 3u);
    EXPECT_EQ(std::memcmp(blob.Data(), "abc", 3), 0);

    // Fewer bytes than the size says: false, and the old bytes are gone.
    EXPECT_FALSE(ReadFrom(blob, FromHex("05000000616263")));
    EXPECT_EQ(blob.Size(), 0u);
    EXPECT_FALSE(ReadFrom(blob, FromHex("0000")));

    BinaryBlob out;
    out.Set("hello", 5);
    Put({});
    {
        File f;
        ASSERT_TRUE(f.OpenWrite(Path()));
        ASSERT_TRUE(out.Write(f));
    }
    EXPECT_EQ(Get(), FromHex("0500000068656c6c6f"));
}

TEST_F(RecordTest, ColorRecords)
{
    Color fresh;
    // A fresh colour item is opaque white.
    EXPECT_EQ(fresh.r, 1.0f);
    EXPECT_EQ(fresh.a, 1.0f);

    // struct.pack('<4f', 0.25, 0.5, 0.75, 1.0)
    Color c;
    ASSERT_TRUE(ReadFrom(c, FromHex("0000803e0000003f0000403f0000803f")));
    EXPECT_EQ(c.r, 0.25f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.75f);
    EXPECT_EQ(c.a, 1.0f);

    // Twelve bytes are not a colour: it keeps its old value.
    EXPECT_FALSE(ReadFrom(c, FromHex("000000000000000000000000")));
    EXPECT_EQ(c.r, 0.25f);

    {
        File f;
        ASSERT_TRUE(f.OpenWrite(Path()));
        ASSERT_TRUE((Color { 0.25f, 0.5f, 0.75f, 1.0f }).Write(f));
    }
    EXPECT_EQ(Get(), FromHex("0000803e0000003f0000403f0000803f"));
}

} // namespace
