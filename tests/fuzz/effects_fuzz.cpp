// Fuzzes the effect record readers: the same bytes are read as a particle
// template (PTX1-PTX3), a composite (PTC1), a fragment emitter (FRG1) and a
// glow (GLW1/GLW2). What a reader accepts is written back, read again and
// must give the same bytes; then the object runs a few frames with whatever
// rates, sizes and times the record gave, long and short, which must end.
#include "core/app.h"
#include "core/file.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

char InPath[512];
char OutPath[512];

bool Ready()
{
    static const bool ready = [] {
        MathTables::Build();
        std::random_device random;
        std::string base = (std::filesystem::temp_directory_path()
            / ("tetherix_fx_fuzz_" + std::to_string(random())))
                               .string();
        std::snprintf(InPath, sizeof InPath, "%s.in", base.c_str());
        std::snprintf(OutPath, sizeof OutPath, "%s.out", base.c_str());
        std::atexit([] {
            RemoveFile(InPath);
            RemoveFile(OutPath);
        });
        return true;
    }();
    return ready;
}

std::vector<std::uint8_t> Slurp(const char *path)
{
    std::vector<std::uint8_t> bytes;
    File f;
    if (f.OpenRead(path)) {
        std::uint8_t buffer[4096];
        for (int n; (n = f.Read(buffer, sizeof buffer)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    }
    return bytes;
}

template <typename T> std::vector<std::uint8_t> Written(const T &record)
{
    File out;
    if (!out.OpenWrite(OutPath) || !record.Write(out)) {
        std::abort();
    }
    out.Close();
    return Slurp(OutPath);
}

template <typename T> void Check(void (*use)(T &))
{
    File in;
    if (!in.OpenRead(InPath)) {
        return;
    }
    T record;
    if (!record.Read(in)) {
        return;
    }
    std::vector<std::uint8_t> first = Written(record);
    T again;
    File back;
    if (!back.OpenRead(OutPath) || !again.Read(back) || Written(again) != first) {
        std::abort();
    }
    use(record);
}

// Frames of very different lengths.
constexpr float Steps[] = { 0.033f, 1e-7f, 5.0f, 1e30f };

void UseEmitter(ParticleEmitter &e)
{
    e.AllocParticles(8);
    for (float dt : Steps) {
        FrameTime = dt;
        for (int i = 0; i < 3; i++) {
            e.Spawn({ 0, 0, 0 }, { 1, 2, 3 });
        }
        e.Update();
    }
}

void UseEffect(ParticleEffect &fx)
{
    ParticleEmitter e;
    e.AllocParticles(4);
    for (int i = 0; i < fx.EmitterCount(); i++) {
        fx.SetEmitter(i, &e);
    }
    fx.AllocInstances(2);
    fx.Start({ 0, 0, 0 }, { 1, 0, 0 });
    for (float dt : Steps) {
        FrameTime = dt;
        fx.Update();
        e.Update();
    }
}

void UseFragments(FragmentEmitter &f)
{
    f.AllocFragments(4);
    for (float dt : Steps) {
        FrameTime = dt;
        f.Spawn({ 0, 0, 0 }, { 0, 1, 0 });
        f.Update();
    }
}

void UseGlow(Glow &g)
{
    g.AllocNodes(4);
    g.AddNode({ 0, 0, 0 });
    for (float dt : Steps) {
        FrameTime = dt;
        g.Update();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (!Ready()) {
        return 0;
    }
    {
        File out;
        if (!out.OpenWrite(InPath)
            || (size > 0 && out.Write(bytes, static_cast<int>(size)) != static_cast<int>(size))) {
            return 0;
        }
    }
    Check<ParticleEmitter>(UseEmitter);
    Check<ParticleEffect>(UseEffect);
    Check<FragmentEmitter>(UseFragments);
    Check<Glow>(UseGlow);
    return 0;
}
