// What the benchmarks share: a console reporter that also keeps the time per
// iteration of every benchmark, and default flags that repeat each benchmark
// in random interleaving, so that a ratio of two benchmarks compares runs
// made under the same load of the machine.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // The median over the repetitions of the seconds per iteration of the
    // benchmark of this name (without its repetition part); 0 when it did not run.
    double Seconds(const std::string &name) const
    {
        auto it = runs_.find(name);
        if (it == runs_.end() || it->second.empty()) {
            return 0.0;
        }
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    name += "/" + run.run_name.args;
                }
                runs_[name].push_back(
                    run.real_accumulated_time / static_cast<double>(run.iterations));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, std::vector<double>> runs_;
};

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
