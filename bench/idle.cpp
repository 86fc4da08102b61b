// The cost of a program left alone: CPU time and wake-ups from the scheduler's counts over all
// its threads, and the X server's CPU time meanwhile, from a second after its window appeared.
// Taken at perikam, at the baseline, at perikam once used, and at small X programs that users
// know. The look lasts a minute at least: a clock's hand wakes its program once a minute.

#include "measures.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace bench {

namespace {

// The cost of a process left alone, once it has had a second to settle.
Idle idleOf(pid_t pid, const Options &o)
{
    std::this_thread::sleep_for(1s);
    const double cpu0 = cpuSeconds(pid), server0 = cpuSeconds(o.xserver);
    const double woken0 = timesScheduled(pid);
    std::this_thread::sleep_for(std::chrono::seconds(o.idleSeconds));
    Idle idle;
    idle.cpu = cpuSeconds(pid) - cpu0;
    idle.server = cpuSeconds(o.xserver) - server0;
    idle.wakeUps = (timesScheduled(pid) - woken0) / o.idleSeconds;
    return idle;
}

Idle measureIdle(xkit::Display &x, const std::string &exe, const Options &o)
{
    auto p = start(x, exe);
    return idleOf(p->pid(), o);
}

// perikam once used: a click whose balloon has come and gone, then the menu and, from it, the
// help window, which stays open. What Qt would leave armed after painting shows here.
std::optional<Idle> measureIdleAfterUse(xkit::Display &x, const Options &o)
{
    auto p = start(x, o.perikam);
    std::this_thread::sleep_for(1s);
    x.fakeInput(XCB_MOTION_NOTIFY, 0, onTheStar(o));
    click(x, 1);
    if (!x.waitForMap([&](xcb_window_t w) { return xkit::isBalloon(x, w); }))
        return std::nullopt;
    std::this_thread::sleep_for(5500ms); // the balloon's countdown
    const auto isHelp = [&](xcb_window_t w) {
        const xcb_window_t client = x.clientWithin(w, p->pid());
        return client && x.text(client, "_NET_WM_NAME") == xkit::helpTitle;
    };
    // The menu takes the keyboard a moment after it maps: a key typed before that is lost, and
    // is typed again.
    bool helpShown = false;
    for (int attempt = 0; attempt < 5 && !helpShown; ++attempt) {
        click(x, 3);
        std::this_thread::sleep_for(500ms);
        x.fakeInput(XCB_KEY_PRESS, x.keycode(xkit::keyV));
        x.fakeInput(XCB_KEY_RELEASE, x.keycode(xkit::keyV));
        helpShown = x.waitForMap(isHelp, 2s) != XCB_WINDOW_NONE;
    }
    if (!helpShown)
        return std::nullopt;
    std::this_thread::sleep_for(1s);
    return idleOf(p->pid(), o);
}

std::string onPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return {};
}

// Another program, as installed, with its own defaults; none when it cannot be started.
std::optional<Idle> measureIdleOther(const std::string &exe, const Options &o)
{
    xkit::Child other(exe);
    if (other.pid() <= 0)
        return std::nullopt;
    std::this_thread::sleep_for(1s); // mapped
    if (!other.running())
        return std::nullopt;
    return idleOf(other.pid(), o);
}

} // namespace

IdleLooks measureIdleLooks(xkit::Display &x, const Options &o)
{
    std::fprintf(stderr, "idle, %d s each\n", o.idleSeconds);
    IdleLooks looks;
    looks.perikam = measureIdle(x, o.perikam, o);
    looks.baseline = measureIdle(x, o.baseline, o);
    looks.perikamAfterUse = measureIdleAfterUse(x, o);
    if (!looks.perikamAfterUse)
        std::fprintf(stderr, "the help window did not open: no idle look after use\n");
    std::istringstream names(o.others);
    for (std::string name; std::getline(names, name, ',');) {
        const std::string exe = onPath(name);
        std::optional<Idle> idle = exe.empty() ? std::nullopt : measureIdleOther(exe, o);
        if (idle)
            looks.others.emplace_back(name, *idle);
        else
            std::fprintf(stderr, "%s left out: not found or did not start\n", name.c_str());
    }
    return looks;
}

void reportIdleLooks(Report &report, const IdleLooks &looks, const Options &o)
{
    const Idle &pk = looks.perikam, &base = looks.baseline;
    report.add({"idle CPU over " + std::to_string(o.idleSeconds) + " s (s)",
        formatted("%.4f", pk.cpu), formatted("%.4f", base.cpu), ratio(pk.cpu, base.cpu), "<= 1.00",
        verdict(pk.cpu <= base.cpu)});
    report.add(
        {"idle wake-ups per second", formatted("%.2f", pk.wakeUps), formatted("%.2f", base.wakeUps),
            ratio(pk.wakeUps, base.wakeUps), "0", verdict(pk.wakeUps == 0)});
    if (const auto &used = looks.perikamAfterUse)
        report.add({"idle wake-ups per second after a click, the menu and the help window",
            formatted("%.2f", used->wakeUps), "", "", "0", verdict(used->wakeUps == 0)});
    report.add({"X server CPU meanwhile (s)", formatted("%.4f", pk.server),
        formatted("%.4f", base.server), ratio(pk.server, base.server), "", ""});

    // The same idle look at every program, side by side.
    const auto addIdle = [&](const std::string &program, const Idle &idle) {
        report.addIdle(program, idle.wakeUps, idle.cpu, idle.server);
    };
    addIdle("perikam", pk);
    if (looks.perikamAfterUse)
        addIdle("perikam, help window open after use", *looks.perikamAfterUse);
    addIdle("Qt baseline", base);
    for (const auto &[program, idle] : looks.others)
        addIdle(program, idle);
}

} // namespace bench
