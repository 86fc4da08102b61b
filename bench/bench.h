#pragma once

// What the measures share: the options, a program started in a folder of its own, and what
// /proc tells of a process.

#include "proc.h"
#include "xkit.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <sys/types.h>

namespace bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Options
{
    std::string perikam, baseline, out;
    pid_t xserver = 0;
    int runs = 15, warmup = 2, clicks = 50, moves = 100, idleSeconds = 60;
    int dpi = 0; // served through XSETTINGS when set
    std::string others = "xeyes,oclock,xclock"; // found on PATH; a missing one is left out
};

// Where the position file puts both programs' windows, and a point on the star inside it, at
// the scale the font resolution gives (dpi / 96).
inline constexpr QPoint windowPlace = xkit::Perikam::formAt;
inline QPoint onTheStar(const Options &o)
{
    const double scale = o.dpi ? o.dpi / 96.0 : 1.0;
    return windowPlace + QPoint(int(31 * scale), int(30 * scale));
}

// A click held 30 ms where the pointer is, its events sent without waiting for the server.
inline void click(xkit::Display &x, int button)
{
    x.fakeInput(XCB_BUTTON_PRESS, std::uint8_t(button));
    std::this_thread::sleep_for(30ms);
    x.fakeInput(XCB_BUTTON_RELEASE, std::uint8_t(button));
}

// A program that start() started, stopped and its folder removed when it goes.
struct Program
{
    std::string folder;
    std::unique_ptr<xkit::Child> process;
    xcb_window_t frame = XCB_WINDOW_NONE; // the top-level window that became viewable
    double msToMap = -1;

    pid_t pid() const { return process ? process->pid() : -1; }
    ~Program();
};

// Starts a copy of the program in a folder of its own, its position file putting the window at
// the baseline's place, and waits until its window is viewable.
std::unique_ptr<Program> start(xkit::Display &x, const std::string &exe);

// What /proc tells of a process, as the tests read it.
using proc::cpuSeconds;
using proc::readFields;
using proc::timesScheduled;

} // namespace bench
