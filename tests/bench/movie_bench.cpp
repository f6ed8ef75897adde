// The cost of one picture of a 640 x 480 video: decoded, converted into the
// player's surface and blitted over a 640 x 480 window on OpenGL, against
// the 33.3 ms of a frame at 30 Hz. Prints the share after Google
// Benchmark's own table.
#include "core/app.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/movie.h"
#include "platform/gfx/gfx.h"
#include "platform/video/video.h"
#include "platform/window/window.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace {

constexpr int W = 640, H = 480, Rate = 30, Count = 60;
std::string VideoPath;

// Two seconds at 30 pictures a second: a gradient sky with a square and a
// bar that move, like the intro movie's pictures at twice their size.
void DrawPicture(int f, std::vector<std::uint32_t> &argb)
{
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            std::uint32_t r = std::uint32_t(30 + f * 3) & 255, g = std::uint32_t(40 + y / 6),
                          b = std::uint32_t(170 - f) & 255;
            bool square = x >= 32 + f * 8 && x < 128 + f * 8 && y >= 192 && y < 288;
            bool bar = y >= 400 - f * 5 && y < 424 - f * 5;
            argb[std::size_t(y * W + x)] = square ? 0xFFFAF0C8u
                : bar                             ? 0xFF28DC5Au
                                                  : 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

bool WriteVideo(const std::string &path)
{
    namespace video = platform::video;
    video::Writer writer;
    if (writer.Open(path, W, H, Rate) != video::Ok) {
        return false;
    }
    std::vector<std::uint32_t> picture(std::size_t(W) * H);
    for (int f = 0; f < Count; f++) {
        DrawPicture(f, picture);
        if (writer.Write(picture.data()) != video::Ok) {
            return false;
        }
    }
    return writer.Close() == video::Ok;
}

// One picture per iteration: the clock moves on by one picture's time, so
// that Update decodes exactly the next one and Draw blits it.
void DecodeAndDraw(benchmark::State &state)
{
    Movie movie;
    double now = 0.0;
    movie.SetClock([&now] { return now; });
    if (!movie.Open(VideoPath.c_str())) {
        state.SkipWithError("the video does not open");
        return;
    }
    for (auto _ : state) {
        if (!movie.Update()) {
            state.PauseTiming();
            now = 0.0;
            movie.Open(VideoPath.c_str());
            state.ResumeTiming();
            movie.Update();
        }
        movie.Draw();
        now += 1.0 / Rate;
    }
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    TempFolder folder("movie_bench");
    VideoPath = folder.PathOf("bench.avi");
    if (!WriteVideo(VideoPath)) {
        Log::Printf("movie_bench: cannot write %s\n", VideoPath.c_str());
        return 1;
    }
    return bench::WithDisplayOnX("movie_bench", "movie bench", W, H,
        [argc, argv](bench::BenchWindow &, D3DDisplay &) mutable {
            benchmark::RegisterBenchmark("movie/picture640x480", DecodeAndDraw)
                ->Unit(benchmark::kMillisecond);
            bench::RecordingReporter reporter;
            if (!bench::RunAll(argc, argv, reporter)) {
                return 1;
            }

            const double picture = reporter.Seconds("movie/picture640x480");
            if (picture > 0) {
                Log::Printf(
                    "\nOne 640x480 video picture decoded and drawn: %.2f ms, %.0f %% of a 30 Hz "
                    "frame\n",
                    picture * 1e3, picture * 30.0 * 100.0);
            }
            return 0;
        });
}
