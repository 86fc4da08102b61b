// Measures perikam against the baseline program on a private X server with a window manager:
// time to map, memory after the map, idle cost, click to balloon, and drag latency; and the
// idle cost of small X programs that users know, for comparison. Prints the tables in markdown,
// and writes them to the file --out names.
//
//   perikam-bench --perikam PATH --baseline PATH --xserver-pid PID [--runs N] [--clicks N]
//                 [--moves N] [--idle SECONDS (60 at least)] [--others a,b,c] [--dpi N]
//                 [--out FILE]

#include "measures.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

bench::Options readOptions(int argc, char *argv[])
{
    bench::Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--perikam")
            o.perikam = value;
        else if (key == "--baseline")
            o.baseline = value;
        else if (key == "--xserver-pid")
            o.xserver = std::stoi(value);
        else if (key == "--runs")
            o.runs = std::stoi(value);
        else if (key == "--clicks")
            o.clicks = std::stoi(value);
        else if (key == "--moves")
            o.moves = std::stoi(value);
        else if (key == "--idle")
            o.idleSeconds = std::stoi(value);
        else if (key == "--others")
            o.others = value;
        else if (key == "--dpi")
            o.dpi = std::stoi(value);
        else if (key == "--out")
            o.out = value;
    }
    // Wake-ups a minute apart (a clock's hand) need a long enough look to be seen at all.
    o.idleSeconds = std::max(o.idleSeconds, 60);
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    const bench::Options o = readOptions(argc, argv);
    if (o.perikam.empty() || o.baseline.empty()) {
        std::fprintf(
            stderr, "usage: %s --perikam PATH --baseline PATH --xserver-pid PID ...\n", argv[0]);
        return 2;
    }
    xkit::Display x;
    if (!x.ok()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    x.watchTopLevels();
    // The desktop's font resolution, served as a HiDPI desktop serves it, for every program the
    // benchmark starts.
    std::optional<xkit::SettingsManager> settings;
    if (o.dpi) {
        settings.emplace(x, o.dpi);
        if (!settings->ok()) {
            std::fprintf(
                stderr, "cannot serve %d dpi: needs xsettingsd, alone on the screen\n", o.dpi);
            return 1;
        }
    }

    bench::Report report(o.idleSeconds);
    bench::reportStartups(report, bench::measureStartups(x, o));
    bench::reportIdleLooks(report, bench::measureIdleLooks(x, o), o);
    report.addLatencies("click to balloon (ms)", bench::measureClicks(x, o), o.clicks);
    report.addLatencies("drag move to ConfigureNotify (ms)", bench::measureDrag(x, o), o.moves);
    report.print(o.out);
    return 0;
}
