#pragma once

// The measures, in the order the benchmark takes them, with the rows they add to the report
// (the latencies' rows are the report's own: Report::addLatencies).

#include "bench.h"
#include "report.h"

#include <optional>
#include <utility>
#include <vector>

namespace bench {

// startup.cpp: time to map, and memory after the map (MiB), run after run.
struct Startup
{
    std::vector<double> map, rss, pss, dirty;
};
struct Startups
{
    Startup perikam, baseline;
};
Startups measureStartups(xkit::Display &x, const Options &o);
void reportStartups(Report &report, const Startups &startups);

// idle.cpp: what a program costs while left alone.
struct Idle
{
    double cpu = 0, wakeUps = 0, server = 0; // seconds, per second, seconds
};
struct IdleLooks
{
    Idle perikam, baseline;
    std::optional<Idle> perikamAfterUse; // none when its help window did not open
    std::vector<std::pair<std::string, Idle>> others;
};
IdleLooks measureIdleLooks(xkit::Display &x, const Options &o);
void reportIdleLooks(Report &report, const IdleLooks &looks, const Options &o);

// clicks.cpp: from the button's release to the balloon's map (ms), click after click.
std::vector<double> measureClicks(xkit::Display &x, const Options &o);

// drag.cpp: from a pointer move in a right drag to the frame's move (ms), move after move.
std::vector<double> measureDrag(xkit::Display &x, const Options &o);

} // namespace bench
