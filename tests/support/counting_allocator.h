// A counting allocator for the benchmarks that expect no allocation inside
// their timed loops: it replaces the program's allocation functions, so a
// program includes this header in exactly one of its sources.
#pragma once

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> Allocations { 0 };
} // namespace

[[gnu::noinline]] void *operator new(std::size_t n)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void *p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Allocations made from its construction on, reported as the benchmark's
// counter "allocs".
class AllocationCount {
public:
    AllocationCount()
        : start_(Allocations.load())
    {
    }
    void Report(benchmark::State &state) const
    {
        state.counters["allocs"] = double(Allocations.load() - start_);
    }

private:
    long start_;
};

} // namespace
