// The report's rows and the statistics in their cells.

#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>

namespace bench {

Report::Report(int idleSeconds)
{
    // Both tables get their headings here, so they are printed even when no row follows. The six
    // columns must stay in the order in which add writes a Row's fields.
    mMeasures << "| measure | perikam: median (min to max) | baseline | ratio | target | |\n"
              << "|---|---|---|---|---|---|\n";
    // The leading newline leaves a blank line after the last measure, which ends the first table
    // in markdown once print joins the two.
    mIdle << "\n| idle over " << idleSeconds
          << " s | wake-ups per second | CPU (s) | X server CPU meanwhile (s) |\n"
          << "|---|---|---|---|\n";
}

void Report::add(const Row &r)
{
    mMeasures << "| " << r.what << " | " << r.perikam << " | " << r.baseline << " | " << r.ratio
              << " | " << r.target << " | " << r.verdict << " |\n";
}

void Report::addLatencies(const std::string &what, const std::vector<double> &latencies, int tries)
{
    if (latencies.empty())
        return;
    const double p95 = percentile(latencies, 0.95);
    // A try that gave no latency misses the target however fast the others were: 19 latencies from
    // 20 tries are MISSED.
    add({what,
        formatted("p50 %.2f, p95 %.2f (n=%zu)", percentile(latencies, 0.5), p95, latencies.size()),
        "", "", "p95 <= 16", verdict(p95 <= 16 && int(latencies.size()) == tries)});
}

void Report::addIdle(
    const std::string &program, double wakeUps, double cpuSeconds, double serverCpuSeconds)
{
    mIdle << "| " << program
          << formatted(" | %.2f | %.4f | %.4f |\n", wakeUps, cpuSeconds, serverCpuSeconds);
}

void Report::print(const std::string &file) const
{
    const std::string tables = mMeasures.str() + mIdle.str();
    std::printf("%s", tables.c_str());
    if (!file.empty())
        std::ofstream(file) << tables;
}

// Interpolates between the two nearest ranks: for 10, 20, 30, 40 and p = 0.95 the rank is 2.85,
// giving 30 + 10 * 0.85 = 38.5. The vector is a copy, so sorting leaves the caller's order alone.
double percentile(std::vector<double> v, double p)
{
    // Without this, size() - 1 would wrap around. NAN fails every <= comparison, so a target
    // tested against it reads MISSED.
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const double rank = p * double(v.size() - 1);
    const auto low = std::size_t(std::floor(rank));
    // At p = 1 low is already the last index, and high must not pass it.
    const auto high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (rank - double(low));
}

std::string spread(const std::vector<double> &v, const char *format)
{
    if (v.empty())
        return "–"; // nothing was measured: every try failed, and said so
    char text[128];
    // The format is used three times, so it must take exactly one double: "%.1f" becomes "%.1f
    // (%.1f to %.1f)".
    const std::string f = std::string(format) + " (" + format + " to " + format + ")";
    std::snprintf(text, sizeof text, f.c_str(), percentile(v, 0.5),
        *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    return text;
}

std::string ratio(double a, double b)
{
    if (b <= 0)
        return "–"; // nothing to compare with
    return formatted("%.2f", a / b);
}

std::string verdict(bool met)
{
    return met ? "met" : "MISSED";
}

std::string formatted(const char *format, ...)
{
    // Longer results are cut to 127 characters and the terminator.
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace bench
