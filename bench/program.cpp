// A program started as a user starts it: a copy in a folder of its own with its position file
// beside it, timed from the start to the map of its window, seen on the benchmark's own
// connection.

#include "bench.h"

#include <filesystem>
#include <fstream>

#include <stdlib.h>

namespace bench {

Program::~Program()
{
    process.reset();
    if (!folder.empty())
        std::filesystem::remove_all(folder);
}

std::unique_ptr<Program> start(xkit::Display &x, const std::string &exe)
{
    auto p = std::make_unique<Program>();
    std::string folder = "/tmp/perikam-bench-XXXXXX";
    p->folder = ::mkdtemp(folder.data());
    const std::filesystem::path program(exe);
    const std::string copy = p->folder + "/" + program.filename().string();
    std::filesystem::copy_file(exe, copy);
    std::ofstream(p->folder + "/" + program.stem().string() + ".ini") << xkit::Perikam::formPlace;

    const auto begin = Clock::now();
    p->process = std::make_unique<xkit::Child>(copy);
    if (p->pid() <= 0)
        return p;
    // The window manager maps its frame: the client is found inside it.
    p->frame = x.waitForMap(
        [&](xcb_window_t w) { return x.clientWithin(w, p->pid()) != XCB_WINDOW_NONE; });
    if (p->frame != XCB_WINDOW_NONE)
        p->msToMap = ms(Clock::now() - begin);
    return p;
}

} // namespace bench
