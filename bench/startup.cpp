// Time to map: from the start of the process to the map of its window, as the benchmark's own
// connection sees it. Memory: the kernel's counts half a second after the map. Both programs
// run by turns, after runs that are thrown away, so that both meet the same warm caches.

#include "measures.h"

#include <cstdio>
#include <thread>

namespace bench {

namespace {

void measureStartup(xkit::Display &x, const std::string &exe, Startup &into)
{
    auto p = start(x, exe);
    if (p->msToMap < 0) {
        std::fprintf(stderr, "%s did not map\n", exe.c_str());
        return;
    }
    std::this_thread::sleep_for(500ms);
    const auto mem = readFields("/proc/" + std::to_string(p->pid()) + "/smaps_rollup");
    into.map.push_back(p->msToMap);
    into.rss.push_back(double(mem.at("Rss:")) / 1024.0);
    into.pss.push_back(double(mem.at("Pss:")) / 1024.0);
    into.dirty.push_back(double(mem.at("Private_Dirty:")) / 1024.0);
}

} // namespace

Startups measureStartups(xkit::Display &x, const Options &o)
{
    Startups startups;
    Startup discard;
    for (int i = 0; i < o.warmup; ++i) {
        measureStartup(x, o.perikam, discard);
        measureStartup(x, o.baseline, discard);
    }
    for (int i = 0; i < o.runs; ++i) {
        std::fprintf(stderr, "start-up run %d of %d\n", i + 1, o.runs);
        measureStartup(x, o.perikam, startups.perikam);
        measureStartup(x, o.baseline, startups.baseline);
    }
    return startups;
}

void reportStartups(Report &report, const Startups &startups)
{
    const Startup &pk = startups.perikam, &base = startups.baseline;
    const auto median = [](const std::vector<double> &v) { return percentile(v, 0.5); };
    const double mapRatio = median(pk.map) / median(base.map);
    report.add({"time to map (ms)", spread(pk.map, "%.1f"), spread(base.map, "%.1f"),
        ratio(median(pk.map), median(base.map)), "<= 1.10", verdict(mapRatio <= 1.10)});
    report.add({"RSS after map (MiB)", spread(pk.rss, "%.1f"), spread(base.rss, "%.1f"),
        ratio(median(pk.rss), median(base.rss)), "", ""});
    report.add({"PSS after map (MiB)", spread(pk.pss, "%.1f"), spread(base.pss, "%.1f"),
        ratio(median(pk.pss), median(base.pss)), "", ""});
    const double dirtyExtra = median(pk.dirty) - median(base.dirty);
    report.add(
        {"private dirty after map (MiB)", spread(pk.dirty, "%.2f"), spread(base.dirty, "%.2f"),
            formatted("%+.2f MiB", dirtyExtra), "<= +1 MiB", verdict(dirtyExtra <= 1.0)});
}

} // namespace bench
