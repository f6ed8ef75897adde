// Temporary files for the record tests: write a record, read it back, or read
// hand-made bytes.
#pragma once

#include "core/file.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Carries records between memory and real files in a temporary folder. A record's own Write fills
// one file, which is loaded back as raw bytes; hand-made bytes go into another, which the record's
// own Read then parses. The builder below makes such bytes through chained appends.
class RecordFiles : public ::testing::Test {
protected:
    std::string PathOf(const char *name) const { return folder.PathOf(name); }

    template <typename T> std::vector<std::uint8_t> BytesOf(const T &record)
    {
        std::string p = PathOf("out.bin");
        {
            // The inner scope destroys the File before Load opens the same path.
            File f;
            EXPECT_TRUE(f.OpenWrite(p.c_str()));
            EXPECT_TRUE(record.Write(f));
        }
        return Load(p);
    }
    static std::vector<std::uint8_t> Load(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
    template <typename T> bool ReadBytes(T &record, const std::vector<std::uint8_t> &bytes)
    {
        std::string p = PathOf("in.bin");
        {
            // The stream flushes and closes at the end of this scope, so the File below sees every
            // byte.
            std::ofstream out(p, std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        }
        File f;
        EXPECT_TRUE(f.OpenRead(p.c_str()));
        return record.Read(f);
    }

    TempFolder folder { "tetherix_rec" };
};

// Little-endian builders for hand-made records.
struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes &U8(std::uint32_t v)
    {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    // Low byte first: 0x1234 appends 34 then 12, since U8 keeps only the low eight bits.
    Bytes &U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes &U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
    Bytes &F32(float f)
    {
        std::uint32_t v;
        // Copies the bit pattern: 1.0f is 0x3F800000, appended as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes &Str(const std::string &s)
    {
        // A 16-bit length and no terminator: "abc" gives 03 00 61 62 63.
        U16(std::uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes &Raw(const std::vector<std::uint8_t> &more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Bytes &Zeros(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};
