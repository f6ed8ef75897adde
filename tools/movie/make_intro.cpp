// make_intro: encodes the stand-in intro movie.
//
//   make_intro OUTPUT.avi
//
// Writes the pictures and sound of intro_frames.h as a small AVI file; on any error
// no file is left.
#include "core/file.h"
#include "core/log.h"
#include "platform/video/video.h"
#include "tools/movie/intro_frames.h"

#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        Log::Printf("usage: make_intro OUTPUT.avi\n");
        return 2;
    }
    namespace video = platform::video;
    video::Writer writer;
    video::Result r
        = writer.Open(argv[1], intro::Width, intro::Height, intro::Rate, intro::SoundRate);
    std::vector<std::uint32_t> picture(std::size_t(intro::Width) * intro::Height);
    // Each picture is followed by its share of the sound.
    constexpr int share = intro::SoundRate / intro::Rate;
    std::vector<std::int16_t> sound(std::size_t(share) * 2);
    for (int f = 0; r == video::Ok && f < intro::FrameCount; f++) {
        intro::DrawFrame(f, picture.data());
        r = writer.Write(picture.data());
        for (int i = 0; i < share; i++) {
            sound[std::size_t(2 * i)] = intro::SoundAt(f * share + i, 0);
            sound[std::size_t(2 * i + 1)] = intro::SoundAt(f * share + i, 1);
        }
        if (r == video::Ok) {
            r = writer.WriteSound(sound.data(), share);
        }
    }
    if (r == video::Ok) {
        r = writer.Close();
    }
    if (r != video::Ok) {
        Log::Printf("make_intro: cannot write %s (%08X)\n", argv[1], r);
        RemoveFile(argv[1]);
        return 1;
    }
    Log::Printf("make_intro: %s, %u bytes\n", argv[1], FileSize(argv[1]));
    return 0;
}
