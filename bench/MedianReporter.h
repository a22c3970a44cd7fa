#pragma once

// The console reporter that also keeps each benchmark's real and CPU time per iteration, so a
// benchmark can print its ratios and budgets after the table. When the runs are repeated
// (--benchmark_repetitions=5 on a busy machine) the median is kept, never a spread figure.

#include <benchmark/benchmark.h>
#include <map>
#include <set>
#include <string>

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerIteration;
    std::map<std::string, double> cpuNsPerIteration;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string &name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0 &&
                                !run.error_occurred && !m_medians.count(name);
            if (median || single) {
                nsPerIteration[name] = run.GetAdjustedRealTime();
                cpuNsPerIteration[name] = run.GetAdjustedCPUTime();
            }
            if (median)
                m_medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> m_medians;
};
