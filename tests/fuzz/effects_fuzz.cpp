// Fuzzes the effect record readers: the same bytes are read as a particle
// template (PTX1-PTX3), a composite (PTC1), a fragment emitter (FRG1) and a
// glow (GLW1/GLW2). What a reader accepts is written back, read again and
// must give the same bytes; then the object runs a few frames with whatever
// rates, sizes and times the record gave, long and short, which must end.
#include "core/app.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"
#include "tests/support/record_round_trip.h"

#include <cstddef>
#include <cstdint>

namespace {

const RecordRoundTrip &Records()
{
    static const RecordRoundTrip records = [] {
        MathTables::Build();
        return RecordRoundTrip("tetherix_fx_fuzz");
    }();
    return records;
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
    const RecordRoundTrip &records = Records();
    if (!records.Take(bytes, size)) {
        return 0;
    }
    records.CheckThenUse<ParticleEmitter>(UseEmitter);
    records.CheckThenUse<ParticleEffect>(UseEffect);
    records.CheckThenUse<FragmentEmitter>(UseFragments);
    records.CheckThenUse<Glow>(UseGlow);
    return 0;
}
