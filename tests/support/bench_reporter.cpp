// The benchmark reporter that keeps each run's time per iteration.
#include "tests/support/bench_reporter.h"

// Files each error-free iteration run's seconds per iteration under its benchmark name, a later
// run replacing an earlier one of that name, then lets the console reporter print; Seconds looks
// the figure up.
void RecordingReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
            secondsByName[run.benchmark_name()]
                = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

// For an unknown name the output is left untouched.
bool RecordingReporter::Seconds(const std::string &name, double &seconds) const
{
    const auto found = secondsByName.find(name);
    if (found == secondsByName.end()) {
        return false;
    }
    seconds = found->second;
    return true;
}
