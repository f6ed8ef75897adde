// The round trip of the record fuzz targets: the fuzzer's bytes become a file that each record
// type reads in turn; what a reader accepts is written back, read again and written once more,
// and the two writes must give the same bytes, or the run aborts. The scratch files live in a
// temporary folder that goes, with them, when the fuzzer exits.
#pragma once

#include "core/file.h"
#include "tests/support/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class RecordRoundTrip {
public:
    explicit RecordRoundTrip(const std::string &prefix)
        : folder_(prefix)
        , in_(folder_.PathOf("record.in"))
        , out_(folder_.PathOf("record.out"))
    {
    }

    // The fuzzer's bytes as the file the records are read from; false when it cannot be
    // written.
    bool Take(const std::uint8_t *bytes, std::size_t size) const
    {
        File out;
        return out.OpenWrite(in_.c_str())
            && (size == 0 || out.Write(bytes, static_cast<int>(size)) == static_cast<int>(size));
    }

    // Reads the file as a T; when it reads, use runs on the record (whatever it changes is
    // written back), then the round trip.
    template <typename T> void UseThenCheck(void (*use)(T &)) const
    {
        T record;
        if (Read(record)) {
            use(record);
            Check(record);
        }
    }

    // Reads the file as a T; when it reads, the round trip, then use runs on the record as read.
    template <typename T> void CheckThenUse(void (*use)(T &)) const
    {
        T record;
        if (Read(record)) {
            Check(record);
            use(record);
        }
    }

private:
    template <typename T> bool Read(T &record) const
    {
        File in;
        return in.OpenRead(in_.c_str()) && record.Read(in);
    }

    template <typename T> void Check(const T &record) const
    {
        const std::vector<std::uint8_t> first = Written(record);
        T again;
        File back;
        if (!back.OpenRead(out_.c_str()) || !again.Read(back) || Written(again) != first) {
            std::abort();
        }
    }

    template <typename T> std::vector<std::uint8_t> Written(const T &record) const
    {
        File out;
        if (!out.OpenWrite(out_.c_str()) || !record.Write(out)) {
            std::abort();
        }
        out.Close();
        std::vector<std::uint8_t> bytes;
        File f;
        if (f.OpenRead(out_.c_str())) {
            std::uint8_t buffer[4096];
            for (int n; (n = f.Read(buffer, sizeof buffer)) > 0;) {
                bytes.insert(bytes.end(), buffer, buffer + n);
            }
        }
        return bytes;
    }

    TempFolder folder_;
    std::string in_, out_;
};
