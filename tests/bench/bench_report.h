// A console reporter that also keeps each benchmark's real time per
// iteration, so that a benchmark program can print ratios between its runs
// after Google Benchmark's own table.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // A table without colours: the output usually goes to a log.
    RecordingReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                seconds[run.benchmark_name()]
                    = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds of a over seconds of b, or a negative value when either did not run.
    double Ratio(const std::string &a, const std::string &b) const
    {
        auto x = seconds.find(a), y = seconds.find(b);
        return x != seconds.end() && y != seconds.end() && y->second > 0 ? x->second / y->second
                                                                         : -1.0;
    }
};
