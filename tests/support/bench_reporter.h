// What the benchmarks share: a console reporter that also keeps the time per
// iteration of every benchmark (wall time, main-thread CPU time and, where the
// benchmark measures it, process CPU time), and default flags that repeat each
// benchmark in random interleaving, so that a ratio of two benchmarks compares
// runs made under the same load of the machine. On a shared machine the CPU
// times hold where the wall time does not: other programs' work lengthens the
// wall time of a frame, not the CPU time it takes.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <time.h>
#include <vector>

namespace bench {

// CPU seconds of every thread of the process (the software rasteriser's too).
inline double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The name of the counter ProcessCpu leaves on a run.
inline const char *ProcessCpuCounter()
{
    return "process_cpu_us";
}

// Measures the process CPU time of a benchmark's loop: made before the loop,
// it leaves the microseconds per iteration as a counter of the run when it goes.
class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State &state)
        : state_(state)
        , start_(ProcessCpuSeconds())
    {
    }
    ~ProcessCpu()
    {
        if (state_.iterations() > 0) {
            state_.counters[ProcessCpuCounter()]
                = (ProcessCpuSeconds() - start_) * 1e6 / double(state_.iterations());
        }
    }
    ProcessCpu(const ProcessCpu &) = delete;
    ProcessCpu &operator=(const ProcessCpu &) = delete;

private:
    benchmark::State &state_;
    double start_;
};

// The process's peak resident set (VmHWM of /proc/self/status) in MiB; 0 when unknown.
inline double PeakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "VmHWM: %ld kB", &kib) == 1) {
            return double(kib) / 1024.0;
        }
    }
    return 0.0;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // The medians over the repetitions of the benchmark of this name (without
    // its repetition part), in seconds per iteration; 0 when it did not run.
    // Wall time:
    double Seconds(const std::string &name) const { return Median(runs_, name); }
    // CPU time of the thread that ran the benchmark (the main thread):
    double ThreadCpuSeconds(const std::string &name) const { return Median(threadCpu_, name); }
    // CPU time of the whole process, for benchmarks that measure it (ProcessCpu):
    double ProcessCpuSeconds(const std::string &name) const { return Median(processCpu_, name); }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    name += "/" + run.run_name.args;
                }
                const double n = static_cast<double>(run.iterations);
                runs_[name].push_back(run.real_accumulated_time / n);
                threadCpu_[name].push_back(run.cpu_accumulated_time / n);
                auto it = run.counters.find(ProcessCpuCounter());
                if (it != run.counters.end()) {
                    processCpu_[name].push_back(it->second.value * 1e-6);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    using Times = std::map<std::string, std::vector<double>>;

    static double Median(const Times &times, const std::string &name)
    {
        auto it = times.find(name);
        if (it == times.end() || it->second.empty()) {
            return 0.0;
        }
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2.0;
    }

    Times runs_, threadCpu_, processCpu_;
};

// Prints the three ratios of a frame to its bare frame (medians of the
// interleaved repetitions): by wall time, by process CPU time and by
// main-thread CPU time. A figure that is missing is left out.
inline void PrintRatios(const RecordingReporter &r, const std::string &frame,
    const std::string &bare, void (*print)(const char *format, ...))
{
    const struct {
        const char *what;
        double frame, bare;
    } rows[] = {
        { "wall time", r.Seconds(frame), r.Seconds(bare) },
        { "process CPU time", r.ProcessCpuSeconds(frame), r.ProcessCpuSeconds(bare) },
        { "main-thread CPU time", r.ThreadCpuSeconds(frame), r.ThreadCpuSeconds(bare) },
    };
    for (const auto &row : rows) {
        if (row.frame > 0 && row.bare > 0) {
            print("  by %-20s %8.1f us against %7.1f us, ratio %.2f\n", row.what, row.frame * 1e6,
                row.bare * 1e6, row.frame / row.bare);
        }
    }
}

// Google Benchmark's arguments with these defaults in front, so that the
// command line still overrides them.
inline std::vector<char *> WithDefaults(int argc, char **argv, int repetitions)
{
    static std::string repeat;
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::vector<char *> args { argv[0], repeat.data(), interleave.data() };
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    return args;
}

// Runs the registered benchmarks with the command line's flags into the
// reporter; false when the command line holds flags Google Benchmark does not
// know (it has said which).
inline bool RunAll(int &argc, char **argv, RecordingReporter &reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// RunAll over the command line with WithDefaults' repetitions in front.
inline bool RunRepeated(int argc, char **argv, int repetitions, RecordingReporter &reporter)
{
    std::vector<char *> args = WithDefaults(argc, argv, repetitions);
    int count = static_cast<int>(args.size()) - 1;
    return RunAll(count, args.data(), reporter);
}

} // namespace bench
