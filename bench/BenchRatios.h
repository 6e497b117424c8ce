#pragma once

// A benchmark measured against a baseline (the C API doing the same reads, a copy of the same file, a bare writer
// placing the same photos) prints, after the table, the program's time over the baseline's and the goal it has.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench {

struct Ratio {
    std::string measured; // a benchmark's function name, with "/args" when it has arguments
    std::string baseline;
    double goal = 0; // the most the ratio may be; 0: none
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None), m_ratios(std::move(ratios))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // Of repeated runs, the median stands for them all.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string key =
                run.run_name.function_name + (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
            if (m_medians.count(key) && !median)
                continue;
            m_seconds[key] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median)
                m_medians.insert(key);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        for (const Ratio& r : m_ratios) {
            const auto measured = m_seconds.find(r.measured);
            const auto baseline = m_seconds.find(r.baseline);
            if (measured == m_seconds.end() || baseline == m_seconds.end() || baseline->second <= 0)
                continue;
            const double ratio = measured->second / baseline->second;
            out << "ratio " << r.measured << " / " << r.baseline << " = " << ratio << "x";
            if (r.goal > 0)
                out << " (goal <= " << r.goal << "x: " << (ratio <= r.goal ? "met" : "missed") << ")";
            out << "\n";
        }
    }

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_seconds;
    std::set<std::string> m_medians;
};

// Runs the benchmarks the command line selects and prints the ratios of those that ran. Returns main's value.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
