// Fuzzes the WAV reader and the sound and music records. The input is
// written to a temporary file (the readers work on files) and read as a WAV
// file, through the reader's functions and as a music stream that loops and
// rewinds, then as an SND1 record, which is converted and copied as the
// sound system would, and as an MUS1 record.
#include "core/file.h"
#include "sound/sample.h"
#include "sound/sound_system.h"
#include "sound/wave_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A plain buffer, so that the clean-up at exit never outlives the name.
char Name[64];

// The music stream opens plain names in the working folder (libFuzzer's
// artifacts land there too), so the input is a file of its own name there.
const char *InputName()
{
    static const bool ready = [] {
        std::random_device random;
        std::snprintf(Name, sizeof Name, "tetherix_sound_fuzz_%u.wav", unsigned(random()));
        std::atexit([] { std::remove(Name); });
        return true;
    }();
    return ready ? Name : "";
}

void ReadWave(const char *name)
{
    WaveHandle handle;
    WaveFormatPtr format;
    platform::audio::RiffChunk riff, data;
    if (WaveOpenFile(name, handle, format, riff) == 0) {
        if (WaveFindData(*handle, riff, data) == 0) {
            platform::audio::RiffChunk work = data;
            std::uint8_t buffer[4096];
            std::uint32_t got = 0;
            while (WaveReadData(*handle, sizeof buffer, buffer, work, got) == 0 && got > 0) { }
            WaveSeekData(*handle, data);
        }
        WaveClose(handle, format);
    }

    // The music thread's way of reading: whole halves, looping at the end.
    WaveStream stream;
    stream.SetFileName(name);
    if (stream.Open()) {
        std::vector<std::uint8_t> half(32768);
        for (int pass = 0; pass < 3; pass++) {
            std::uint32_t done = 0;
            bool rewound = false;
            while (done < half.size()) {
                int want = static_cast<int>(half.size() - done);
                int got = stream.Read(half.data() + done, want);
                done += static_cast<std::uint32_t>(got);
                if (got > 0) {
                    rewound = false;
                }
                if (got < want) {
                    if (rewound || !stream.Rewind()) {
                        break;
                    }
                    rewound = true;
                }
            }
        }
        stream.Close();
    }
}

void ReadSample(const char *name)
{
    File in;
    if (!in.OpenRead(name)) {
        return;
    }
    Sample sample;
    if (sample.Read(in)) {
        std::vector<std::uint8_t> copy(sample.DataBytes());
        Sample::CopyScaled(copy.data(), sample);
        for (std::uint32_t f = 0; f < sample.frames + 2 && f < 64; f++) {
            sample.ReadMono8(f);
            sample.ReadRight16(f);
            sample.ResampleLeft16(f * 0.5, 0.5);
            sample.ResampleMono8(f * 3.0, 3.0);
        }
        // What the sound system does on loading, then the other way round.
        sample.SetVolume(0.5f);
        sample.ConvertFormat(SampleFormat::Mono16, 22050);
        copy.resize(sample.DataBytes());
        Sample::CopyScaled(copy.data(), sample);
        sample.ConvertFormat(SampleFormat::Stereo8, 11025);
    }
    in.Seek(0);
    WaveStream record;
    record.ReadRecord(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const char *name = InputName();
    {
        File out;
        if (!out.OpenWrite(name)
            || (size > 0 && out.Write(bytes, static_cast<int>(size)) != static_cast<int>(size))) {
            return 0;
        }
    }
    ReadWave(name);
    ReadSample(name);
    return 0;
}
