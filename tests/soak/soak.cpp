// The soak test: thousands of gestures on a real X server with real pointer and key events, and
// what the program holds measured after the first hundred and at the end: resident memory, open
// file descriptors, X resources of its client, Qt objects and Qt timers. Nothing may grow.
//   perikam_soak [--cycles N] [--only click|press|drag|menu|cancel|help|minimize]
//   (eight gestures a cycle; with --only, those of the one kind)

#include "xkit.h"

#include <QThread>

#include <xcb/res.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr QPoint starAt{192, 107};
// Clicks low on the star, everything else high: the balloon, shown at the click for five
// seconds, covers the star below its tail and would take the presses meant for the star.
constexpr QPoint clickAt = starAt + QPoint(20, 48);
constexpr QPoint grip{31, 12};
constexpr QPoint centre = starAt + grip;
constexpr std::uint32_t keyC = 'c', keyV = 'v', keyN = 'n', keyX = 'x', escape = 0xff1b;
const std::string helpTitle = "ペリカモ  バージョン＆ヘルプ";

using Figures = std::map<std::string, long>; // what the program holds, by name

void sleepFor(std::chrono::milliseconds time)
{
    QThread::msleep(static_cast<unsigned long>(time.count()));
}

long statusField(pid_t pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

long openFiles(pid_t pid)
{
    const auto fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    return long(std::distance(std::filesystem::directory_iterator(fds), {}));
}

// The X resources of the client that owns the window, by type, as the X-Resource extension
// counts them, and the bytes of its pixmaps.
void addXResources(xkit::Display &x, xcb_window_t window, Figures &figures)
{
    xcb_connection_t *c = x.connection();
    auto clients = xkit::Reply<xcb_res_query_clients_reply_t>(
        xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr), &std::free);
    if (!clients)
        return;
    auto it = xcb_res_query_clients_clients_iterator(clients.get());
    for (; it.rem; xcb_res_client_next(&it)) {
        if ((window & ~it.data->resource_mask) != it.data->resource_base)
            continue;
        const std::uint32_t xid = it.data->resource_base;
        auto resources = xkit::Reply<xcb_res_query_client_resources_reply_t>(
            xcb_res_query_client_resources_reply(
                c, xcb_res_query_client_resources(c, xid), nullptr),
            &std::free);
        if (resources) {
            auto type = xcb_res_query_client_resources_types_iterator(resources.get());
            for (; type.rem; xcb_res_type_next(&type)) {
                auto name = xkit::Reply<xcb_get_atom_name_reply_t>(
                    xcb_get_atom_name_reply(
                        c, xcb_get_atom_name(c, type.data->resource_type), nullptr),
                    &std::free);
                if (name)
                    figures["X "
                        + std::string(xcb_get_atom_name_name(name.get()),
                            std::size_t(xcb_get_atom_name_name_length(name.get())))]
                        = type.data->count;
            }
        }
        auto bytes = xkit::Reply<xcb_res_query_client_pixmap_bytes_reply_t>(
            xcb_res_query_client_pixmap_bytes_reply(
                c, xcb_res_query_client_pixmap_bytes(c, xid), nullptr),
            &std::free);
        if (bytes)
            figures["X pixmap KiB"] = long(bytes->bytes / 1024);
        return;
    }
}

// The program's own count of Qt objects and timers, asked for with SIGUSR1.
void addQtCounts(pid_t pid, const std::string &file, Figures &figures)
{
    const auto lines = [&] {
        std::ifstream in(file);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    };
    const std::size_t before = lines().size();
    ::kill(pid, SIGUSR1);
    if (!xkit::waitFor([&] { return lines().size() > before; }, 5s))
        return;
    std::istringstream last(lines().back());
    std::string word;
    long objects = 0, timers = 0, heap = 0;
    last >> word >> objects >> word >> timers >> word >> heap;
    figures["Qt objects"] = objects;
    figures["Qt timers"] = timers;
    figures["heap in use KiB"] = heap / 1024;
}

class Soak
{
public:
    Soak(xkit::Display &x, xkit::Perikam &star, std::string countsFile)
        : x(x), star(star), countsFile(std::move(countsFile))
    {
    }

    long gestures = 0;
    long failures = 0;

    // Eight gestures of every kind, or of one kind alone to find which one makes something
    // grow.
    void cycle(long number, const std::string &only)
    {
        const auto run = [&](const char *kind) { return only.empty() || only == kind; };
        if (run("click"))
            click();
        if (run("press") && (only == "press" || number % 2 == 0))
            longPress(); // twice in two cycles: the photograph is back
        if (run("drag")) {
            drag(QPoint(40, -20)); // up: the balloon lies below
            drag(QPoint(-40, 20));
        }
        if (run("menu"))
            menu(escape);
        if (run("cancel"))
            menu(keyC);
        if (run("help"))
            help();
        if (run("minimize"))
            minimizeAndRestore();
        if (only.empty() && number % 2 == 1)
            longPress();
    }

    Figures figures()
    {
        // Settled: the balloon gone, the face cyan again.
        sleepFor(5500ms);
        Figures f;
        const pid_t pid = star.process.pid();
        f["RSS KiB"] = statusField(pid, "VmRSS:");
        f["open fds"] = openFiles(pid);
        f["threads"] = statusField(pid, "Threads:");
        addXResources(x, star.window, f);
        addQtCounts(pid, countsFile, f);
        return f;
    }

    bool closeAndCheckThePlace()
    {
        if (!choose(keyX))
            return false;
        return star.process.waitForExit(5s) == 0
            && star.readPositionFile() == "[mainform]\ntop=107\nleft=192\n";
    }

private:
    void expect(bool ok, const char *what)
    {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "gesture %ld: %s failed\n", gestures, what);
        }
    }

    void type(std::uint32_t keysym)
    {
        x.key(keysym, true);
        x.key(keysym, false);
        x.sync();
    }

    std::vector<xcb_window_t> openMenus()
    {
        std::vector<xcb_window_t> found;
        for (xcb_window_t w : x.topLevelsOf(star.process.pid()))
            if (x.overrideRedirect(w) && x.viewable(w) && x.text(w, "WM_NAME") != "Form3")
                found.push_back(w);
        return found;
    }

    bool rightClick()
    {
        x.moveTo(centre);
        x.button(3, true);
        sleepFor(30ms);
        x.button(3, false);
        return xkit::waitFor([&] { return !openMenus().empty(); }, 5s);
    }

    void click()
    {
        ++gestures;
        x.click(clickAt);
        expect(xkit::waitFor([&] {
            const xcb_window_t balloon = star.balloon(x);
            return balloon && x.viewable(balloon);
        }),
            "the balloon");
    }

    void longPress()
    {
        ++gestures;
        x.moveTo(centre);
        x.button(1, true);
        sleepFor(500ms);
        x.button(1, false);
        x.sync();
    }

    void drag(QPoint by)
    {
        ++gestures;
        const QPoint from = x.rootPosition(star.window) + grip;
        x.moveTo(from);
        x.button(3, true);
        sleepFor(60ms);
        for (int step = 1; step <= 4; ++step) {
            x.moveTo(from + by * step / 4);
            sleepFor(10ms);
        }
        x.button(3, false);
        const QPoint to = from - grip + by;
        const bool moved = xkit::waitFor([&] { return x.rootPosition(star.window) == to; });
        if (!moved)
            std::fprintf(stderr, "star at %d,%d, not %d,%d\n", x.rootPosition(star.window).x(),
                x.rootPosition(star.window).y(), to.x(), to.y());
        expect(moved, "a right drag");
    }

    // Opens the menu and types the key. The menu takes the keyboard a moment after it maps:
    // a key typed before that reaches the star, which ignores it, and is typed again.
    bool choose(std::uint32_t key)
    {
        if (!rightClick())
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            type(key);
            if (xkit::waitFor([&] { return openMenus().empty(); }, 500ms))
                return true;
        }
        return false;
    }

    void menu(std::uint32_t key)
    {
        ++gestures;
        expect(choose(key), "the menu");
    }

    std::vector<xcb_window_t> helpWindows()
    {
        std::vector<xcb_window_t> found;
        for (xcb_window_t w : x.clientsOf(star.process.pid()))
            if (x.text(w, "_NET_WM_NAME") == helpTitle && x.viewable(w))
                found.push_back(w);
        return found;
    }

    void help()
    {
        ++gestures;
        expect(choose(keyV), "the menu for help");
        expect(xkit::waitFor([&] { return helpWindows().size() == 1; }), "the help window");
        for (xcb_window_t w : helpWindows())
            x.closeByWindowManager(w);
        expect(xkit::waitFor([&] { return helpWindows().empty(); }), "closing help");
    }

    void minimizeAndRestore()
    {
        ++gestures;
        expect(choose(keyN), "the menu for minimize");
        expect(xkit::waitFor([&] { return !x.viewable(star.window); }), "minimize");
        x.activate(star.window); // as a taskbar does
        expect(xkit::waitFor([&] { return x.viewable(star.window); }), "restore");
    }

    xkit::Display &x;
    xkit::Perikam &star;
    std::string countsFile;
};

void print(const char *title, const std::vector<std::pair<long, Figures>> &samples)
{
    std::printf("%s\n\n| after gestures |", title);
    for (const auto &[gestures, figures] : samples)
        std::printf(" %ld |", gestures);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const auto &[name, value] : samples.back().second) {
        std::printf("| %s |", name.c_str());
        for (const auto &[gestures, figures] : samples) {
            const auto found = figures.find(name);
            std::printf(" %ld |", found == figures.end() ? -1L : found->second);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    long cycles = 250;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--cycles")
            cycles = std::stol(argv[i + 1]);
        else if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    }

    xkit::Display x;
    if (!x.ok()) {
        std::fprintf(stderr, "no X display: run tests/soak/run.sh\n");
        return 2;
    }
    const std::string countsFile = xkit::newFolder() + "/counts";
    xkit::Perikam star(xkit::Perikam::formPlace, {}, {{"PERIKAM_COUNTS", countsFile}});
    if (!star.appear(x)) {
        std::fprintf(stderr, "the star did not appear\n");
        return 1;
    }
    sleepFor(500ms);
    Soak soak(x, star, countsFile);

    std::vector<std::pair<long, Figures>> samples;
    long nextSample = 100;
    for (long number = 0; number < cycles; ++number) {
        soak.cycle(number, only);
        if (soak.gestures >= nextSample || number + 1 == cycles) {
            samples.emplace_back(soak.gestures, soak.figures());
            std::fprintf(stderr, "%ld gestures\n", soak.gestures);
            nextSample = nextSample == 100 ? 500 : nextSample + 500;
        }
    }
    print("What the program holds", samples);

    // Grown: more than the noise of the allocator in memory, anything else at all.
    const Figures &first = samples.front().second;
    const Figures &last = samples.back().second;
    int grown = 0;
    for (const auto &[name, value] : last) {
        const auto before = first.find(name);
        const long allowed = name == "RSS KiB" ? 1024
            : name == "heap in use KiB"        ? 256
            : name == "X pixmap KiB"           ? 64
                                               : 0;
        if (before == first.end() || value > before->second + allowed) {
            std::printf("grew: %s\n", name.c_str());
            ++grown;
        }
    }
    const bool saved = soak.closeAndCheckThePlace();
    std::printf("\n%ld gestures, %ld failed; %s; closed with the place saved: %s\n", soak.gestures,
        soak.failures, grown ? "something grew" : "nothing grew", saved ? "yes" : "no");
    std::filesystem::remove_all(std::filesystem::path(countsFile).parent_path());
    return grown == 0 && saved && soak.failures == 0 ? 0 : 1;
}
