// A benchmark reporter that prints Google Benchmark's own table and keeps the time per
// iteration of every run, so that a benchmark program can print its ratios after the table.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    // Seconds per iteration of the named benchmark; false when it did not run (filtered out
    // or failed).
    bool Seconds(const std::string &name, double &seconds) const;

private:
    std::map<std::string, double> secondsByName;
};
