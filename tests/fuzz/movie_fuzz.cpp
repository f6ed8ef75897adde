// Fuzzes the movie-clip reader: the input is a clip record, loaded from a
// buffer of exactly its size, coloured, started on a picture of its own
// size in each pixel format and played to its end, its sound converted.
#include "sound/mmv_clip.h"
#include "sound/sample.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto record = std::make_unique<std::uint8_t[]>(size ? size : 1);
    if (size) {
        std::memcpy(record.get(), data, size);
    }
    MmvClip clip;
    if (!clip.Load(record.get(), size)) {
        return 0;
    }
    // Pictures of a sane size only: a huge header size is the clip's to
    // refuse at decode time, not the fuzzer's to allocate.
    const std::uint64_t pixels = std::uint64_t(clip.Width()) * std::uint64_t(clip.Height());
    clip.SetColor({ 0.5f, 1.0f, 0.25f, 1.0f });
    const std::uint32_t formats[]
        = { MmvClip::FormatA1R5G5B5, MmvClip::FormatA8R8G8B8, MmvClip::FormatA4R4G4B4 };
    for (std::uint32_t format : formats) {
        std::vector<std::uint8_t> bytes;
        ClipPicture picture { format, 16, 16, nullptr };
        if (clip.Width() > 0 && clip.Height() > 0 && pixels <= 512 * 512) {
            picture.width = clip.Width();
            picture.height = clip.Height();
        }
        bytes.resize(std::size_t(picture.width) * std::size_t(picture.height) * 4);
        picture.pixels = bytes.data();
        Sample sample;
        sample.CreateSilent(int(format % 4), 11025, 64);
        clip.Start(picture, sample);
        for (int step = 0; step < 256 && clip.IsPlaying(); step++) {
            clip.AdvanceBy(picture, clip.FrameTime() * float(step % 3));
        }
    }
    return 0;
}
