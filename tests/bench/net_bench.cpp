// The network's per-object paths: packing and unpacking the 34-byte object
// state, feeding and evaluating the predictor channels of a proxy, and
// parsing the largest craft config. A counting allocator reports every
// allocation made while a benchmark runs (counter "allocs", expected 0).
#include "net/net_pack.h"
#include "net/object_messages.h"
#include "net/predictor.h"
#include "tests/support/counting_allocator.h"

#include <benchmark/benchmark.h>

namespace {

void PackUnpackState(benchmark::State &state)
{
    std::uint8_t bytes[NetObjectState::Size];
    float t = 0.0f;
    AllocationCount allocs;
    for (auto _ : state) {
        t += 0.001f;
        NetObjectState s;
        s.SetMotion({ 0.8f, 0.6f * t, 0.0f, 0.0f }, 1100.0f - t, { 0.95f, 0.0f, 0.31f, 0.0f },
            { 0.001f, t * 1e-4f, 0.0f }, 1.5f);
        s.SetValue24(1234.56f + t);
        s.SetUnit8(0.75f);
        s.SetSign(0.5f, NetObjectState::ThrustShift);
        s.SetThirds(-0.4f, NetObjectState::TurnShift);
        s.SetField(3, NetObjectState::WeaponShift, 3);
        s.SetField(1, NetObjectState::StateShift, 2);
        s.SetField(3, NetObjectState::LivesShift, 4);
        s.Encode(bytes);
        benchmark::DoNotOptimize(bytes);
        NetObjectState back;
        back.Decode(bytes);
        float sum = back.GetRadius() + back.GetHeading() + back.GetVelocity().x + back.GetSpin()
            + back.GetValue24() + back.GetUnit8() + back.GetSign(NetObjectState::ThrustShift)
            + back.GetThirds(NetObjectState::TurnShift) + back.position[1];
        benchmark::DoNotOptimize(sum);
    }
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PackUnpackState);

// Fifteen proxies' eleven channels each: one state fed and every channel
// evaluated, as a frame with a state for every proxy does.
void ProxyChannels(benchmark::State &state)
{
    constexpr int Proxies = 15, Channels = 11;
    static Predictor channels[Proxies][Channels];
    float t = 0.0f;
    AllocationCount allocs;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        float sum = 0.0f;
        for (auto &proxy : channels) {
            for (int c = 0; c < Channels; ++c) {
                proxy[c].AddSample(t, 0.5f + 0.001f * c * t);
                float v = 0.0f;
                proxy[c].Evaluate(t + 0.05f, v);
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    allocs.Report(state);
}
BENCHMARK(ProxyChannels);

// Parsing the largest config a craft sends: the craft and 40 pods.
void ParseLargestCraftConfig(benchmark::State &state)
{
    CraftConfig c;
    c.podCount = 41;
    for (int i = 0; i < 40; ++i) {
        c.pods[i] = { static_cast<std::uint16_t>(50 + i), static_cast<std::uint8_t>(i % 6),
            static_cast<std::uint16_t>(i ? 49 + i : SelfParentId) };
    }
    c.prisonerCount = 1;
    c.prisoners[0] = 7;
    std::uint8_t bytes[MaxObjectMessage];
    const int length = BuildCraftConfig(bytes, sizeof bytes, ObjectHeader {}, c);
    AllocationCount allocs;
    for (auto _ : state) {
        CraftConfig back;
        benchmark::DoNotOptimize(ParseCraftConfig(bytes, length, back));
        benchmark::DoNotOptimize(back.pods[39]);
    }
    allocs.Report(state);
}
BENCHMARK(ParseLargestCraftConfig);

} // namespace

BENCHMARK_MAIN();
