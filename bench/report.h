#pragma once

// The benchmark's report, in markdown: a table of perikam against the baseline measure by
// measure, and one of the idle look at every program side by side. Each row is written as it
// is added, in the order the measures are taken.

#include <sstream>
#include <string>
#include <vector>

namespace bench {

class Report
{
public:
    struct Row
    {
        std::string what, perikam, baseline, ratio, target, verdict;
    };

    explicit Report(int idleSeconds);
    // A row of the first table.
    void add(const Row &row);
    // A latency's row of the first table: met when the 95th percentile is within a frame at
    // 60 Hz and every try was seen. None when none was.
    void addLatencies(const std::string &what, const std::vector<double> &latencies, int tries);
    // A row of the second table: one program's idle look.
    void addIdle(
        const std::string &program, double wakeUps, double cpuSeconds, double serverCpuSeconds);
    // Both tables, to stdout and to the file named, if one is.
    void print(const std::string &file) const;

private:
    std::ostringstream mMeasures, mIdle;
};

// The statistics in the cells.
double percentile(std::vector<double> values, double p);
// The median, then the smallest and the largest value: "median (min to max)".
std::string spread(const std::vector<double> &values, const char *format);
// a over b; a dash where b is nothing to compare with.
std::string ratio(double a, double b);
std::string verdict(bool met);
// printf's format and values, as a string.
std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace bench
