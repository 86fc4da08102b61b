// The soak test: thousands of gestures on a real X server with real pointer and key events, and
// what the program holds measured after the first hundred and at the end: resident memory, open
// file descriptors, X resources of its client, Qt objects and Qt timers. Nothing may grow but
// the heap by what Qt keeps of each menu opening. A gesture that goes wrong is named with what
// the program saw of it, the star is brought back to a known state, and the run goes on.
//   perikam_soak [--cycles N] [--only click|press|drag|menu|cancel|help|minimize]
//   (eight gestures a cycle; with --only, those of the one kind)

#include "xkit.h"

#include <QDateTime>
#include <QThread>

#include <xcb/res.h>

#include <algorithm>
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

constexpr QPoint starAt = xkit::Perikam::formAt;
// Clicks low on the star, everything else high: the balloon, shown at the click for five
// seconds, covers the star above and right of its tail and takes the presses there, as it
// should. So the clicks take turns between two places on the lower arms, each clear of the
// balloon that the other shows: a click on the balloon would show no new one, and be lost to
// the soak the moment the old one hides.
constexpr QPoint clickPlaces[] = {starAt + QPoint(20, 48), starAt + QPoint(44, 48)};
constexpr QPoint grip{31, 12};
constexpr QPoint centre = starAt + grip;
using xkit::keyC, xkit::keyEscape, xkit::keyN, xkit::keyV, xkit::keyX;

using Figures = std::map<std::string, long>; // what the program holds, by name

// What Qt 6.4 keeps of each opening of a menu (the Soak section of docs/testing.md), with room.
constexpr long menuOpeningBytes = 128;

void sleepFor(std::chrono::milliseconds time)
{
    QThread::msleep(static_cast<unsigned long>(time.count()));
}

// Each window of the client whose IDs lie in base/mask, anywhere in the tree: what it is, so
// that a window more at the end tells which of the program's windows it was made for.
void describeWindows(xkit::Display &x, xcb_window_t parent, std::uint32_t base, std::uint32_t mask,
    std::vector<std::string> &out)
{
    for (xcb_window_t window : x.children(parent)) {
        if ((window & ~mask) == base) {
            const QSize size = x.size(window);
            const QPoint at = x.rootPosition(window);
            std::string wmClass = x.text(window, "WM_CLASS");
            std::replace(wmClass.begin(), wmClass.end(), '\0', ' ');
            char line[120];
            std::snprintf(line, sizeof line, "0x%x in 0x%x, %dx%d at %d,%d, %s%s", window, parent,
                size.width(), size.height(), at.x(), at.y(),
                x.viewable(window) ? "viewable" : "not viewable",
                x.overrideRedirect(window) ? ", override-redirect" : "");
            out.push_back(std::string(line) + ", class \"" + wmClass + "\", name \""
                + x.text(window, "_NET_WM_NAME") + "\"");
        }
        describeWindows(x, window, base, mask, out);
    }
}

// The X resources of the client that owns the window, by type, as the X-Resource extension
// counts them, and the bytes of its pixmaps; and its windows, described.
void addXResources(
    xkit::Display &x, xcb_window_t window, Figures &figures, std::vector<std::string> &windows)
{
    xcb_connection_t *c = x.connection();
    auto clients = xkit::own(xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr));
    if (!clients)
        return;
    auto it = xcb_res_query_clients_clients_iterator(clients.get());
    for (; it.rem; xcb_res_client_next(&it)) {
        if ((window & ~it.data->resource_mask) != it.data->resource_base)
            continue;
        const std::uint32_t xid = it.data->resource_base;
        auto resources = xkit::own(xcb_res_query_client_resources_reply(
            c, xcb_res_query_client_resources(c, xid), nullptr));
        if (resources) {
            auto type = xcb_res_query_client_resources_types_iterator(resources.get());
            for (; type.rem; xcb_res_type_next(&type)) {
                auto name = xkit::own(xcb_get_atom_name_reply(
                    c, xcb_get_atom_name(c, type.data->resource_type), nullptr));
                if (name)
                    figures["X "
                        + std::string(xcb_get_atom_name_name(name.get()),
                            std::size_t(xcb_get_atom_name_name_length(name.get())))]
                        = type.data->count;
            }
        }
        auto bytes = xkit::own(xcb_res_query_client_pixmap_bytes_reply(
            c, xcb_res_query_client_pixmap_bytes(c, xid), nullptr));
        if (bytes)
            figures["X pixmap KiB"] = long(bytes->bytes / 1024);
        describeWindows(x, x.root(), xid, it.data->resource_mask, windows);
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
    Soak(xkit::Display &x, xkit::Perikam &star, std::string countsFile, std::string traceFile)
        : x(x), star(star), countsFile(std::move(countsFile)), traceFile(std::move(traceFile))
    {
    }

    long gestures = 0;
    long menuOpenings = 0;
    std::vector<std::string> lost; // "gesture N: kind", one for each gesture that went wrong
    bool stuck = false; // a lost gesture left the star in a state the soak could not mend

    // Eight gestures of every kind, or of one kind alone to find which one makes something
    // grow.
    void cycle(long number, const std::string &only)
    {
        const auto run = [&](const char *kind) { return !stuck && (only.empty() || only == kind); };
        if (run("click"))
            click();
        if (run("press") && (only == "press" || number % 2 == 0))
            longPress(); // twice in two cycles: the photograph is back
        if (run("drag"))
            drag(QPoint(40, -20)); // up: the balloon lies below
        if (run("drag"))
            drag(QPoint(-40, 20));
        if (run("menu"))
            menu(keyEscape);
        if (run("cancel"))
            menu(keyC);
        if (run("help"))
            help();
        if (run("minimize"))
            minimizeAndRestore();
        if (!stuck && only.empty() && number % 2 == 1)
            longPress();
    }

    Figures figures(std::vector<std::string> &windows)
    {
        // Settled: the balloon gone, the face cyan again.
        sleepFor(5500ms);
        Figures f;
        const pid_t pid = star.process.pid();
        f["RSS KiB"] = proc::statusField(pid, "VmRSS:");
        f["open fds"] = proc::openFiles(pid);
        f["threads"] = proc::statusField(pid, "Threads:");
        addXResources(x, star.window, f, windows);
        addQtCounts(pid, countsFile, f);
        return f;
    }

    bool closeAndCheckThePlace()
    {
        if (!choose(keyX).empty())
            return false;
        return star.process.waitForExit(5s) == 0
            && star.readPositionFile() == "[mainform]\ntop=107\nleft=192\n";
    }

private:
    // A gesture starts: its number, its kind, and where the program's trace of it begins.
    void begin(const char *kind)
    {
        ++gestures;
        current = kind;
        started = QDateTime::currentMSecsSinceEpoch();
        traceStart = traceSize();
    }

    std::uintmax_t traceSize() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(traceFile, error);
        return error ? 0 : size;
    }

    // The gesture went wrong: says so with what the program saw of it, and brings the star back
    // to a known state for the next.
    void fail(const std::string &what)
    {
        lost.push_back("gesture " + std::to_string(gestures) + ": " + current);
        std::fprintf(stderr, "gesture %ld (%s, begun at %lld): %s\n", gestures, current, started,
            what.c_str());
        // A program kept from running (a loaded machine) handles the gesture late: its lines,
        // each with the time it was handled, may yet come.
        xkit::waitFor([&] { return traceSize() > traceStart; }, 3s);
        std::ifstream trace(traceFile);
        trace.seekg(std::streamoff(traceStart));
        int lines = 0;
        for (std::string line; std::getline(trace, line) && lines < 60; ++lines)
            std::fprintf(stderr, "  the program saw: %s\n", line.c_str());
        if (lines == 0)
            std::fprintf(stderr, "  the program saw no pointer event of it\n");
        if (!recover()) {
            std::fprintf(stderr, "the star could not be brought back: the run ends here\n");
            stuck = true;
        }
    }

    bool minimized()
    {
        // Some managers keep a minimized window mapped and only say it is hidden.
        return !x.viewable(star.window) || x.hasState(star.window, "_NET_WM_STATE_HIDDEN");
    }

    bool balloonShown()
    {
        const xcb_window_t balloon = star.balloon(x);
        return balloon && x.viewable(balloon);
    }

    // Menu closed, help window gone, star on screen at its first place, balloon gone, no button
    // held. A program still busy gets a few tries.
    bool recover()
    {
        for (int round = 1; round <= 3; ++round) {
            const std::string wrong = bringBack();
            if (wrong.empty()) {
                std::fprintf(
                    stderr, "  brought back: menu closed, balloon gone, star at 192,107\n");
                return true;
            }
            std::fprintf(stderr, "  not yet brought back: %s\n", wrong.c_str());
            sleepFor(5s);
        }
        return false;
    }

    // What is still wrong after one try, or nothing.
    std::string bringBack()
    {
        x.button(1, false);
        x.button(3, false);
        for (int attempt = 0; attempt < 5 && menuOpen(); ++attempt) {
            x.type(keyEscape);
            xkit::waitFor([&] { return !menuOpen(); }, 500ms);
        }
        for (xcb_window_t w : helpWindows())
            x.closeByWindowManager(w);
        if (minimized()) {
            x.activate(star.window);
            xkit::waitFor([&] { return !minimized(); });
        }
        xkit::waitFor([&] { return !balloonShown(); }, 6s);
        const QPoint place = x.rootPosition(star.window);
        if (place != starAt) {
            // A slow drag, each step waited for.
            x.moveTo(place + grip);
            sleepFor(200ms);
            x.button(3, true);
            sleepFor(200ms);
            x.moveTo(starAt + grip);
            sleepFor(200ms);
            x.button(3, false);
            xkit::waitFor([&] { return x.rootPosition(star.window) == starAt; }, 3s);
        }
        sleepFor(300ms);
        if (menuOpen())
            return "a menu is open";
        if (!helpWindows().empty())
            return "the help window is open";
        if (minimized())
            return "the star is minimized";
        if (balloonShown())
            return "the balloon shows";
        if (x.rootPosition(star.window) != starAt)
            return "the star is elsewhere";
        return {};
    }

    bool menuOpen() { return xkit::openMenu(x, star) != XCB_WINDOW_NONE; }
    // Waits until the active window has held still for a moment. The manager moves the focus
    // some time after a gesture asked for it or closed a window (the menu's end, "キャンセル",
    // the help window's close, a restore); a menu opened in that moment closed again or never
    // took the key. A hand is never that quick: the soak once was, and lost one gesture in
    // about 170 under xfwm4.
    void settleFocus()
    {
        xcb_window_t last = x.activeWindow();
        for (int same = 0, polls = 0; same < 2 && polls < 50; ++polls) {
            sleepFor(40ms);
            const xcb_window_t now = x.activeWindow();
            same = now == last ? same + 1 : 0;
            last = now;
        }
    }

    // The soak's gestures keep a brisker pace than the kit's, which rest on the star before they
    // press: thousands of them are the point here.
    bool rightClick()
    {
        ++menuOpenings;
        x.moveTo(centre);
        x.button(3, true);
        sleepFor(30ms);
        x.button(3, false);
        return xkit::waitFor([&] { return menuOpen(); }, 5s);
    }

    void click()
    {
        begin("click");
        const QPoint at = clickPlaces[clicks++ % 2];
        x.click(at);
        // The balloon shows, its tail on this click: the one before, elsewhere, may still show.
        if (!xkit::waitFor([&] {
                return balloonShown() && x.rootPosition(star.balloon(x)) == at - QPoint(30, 30);
            }))
            fail("no balloon at the click within 10 s");
    }

    void longPress()
    {
        begin("long press");
        x.moveTo(centre);
        x.button(1, true);
        sleepFor(500ms);
        x.button(1, false);
        x.sync();
    }

    void drag(QPoint by)
    {
        begin("right drag");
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
        if (!xkit::waitFor([&] { return x.rootPosition(star.window) == to; })) {
            const QPoint at = x.rootPosition(star.window);
            fail("star at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + ", not "
                + std::to_string(to.x()) + "," + std::to_string(to.y()));
        } else if (menuOpen()) {
            fail("the drag opened the menu");
        }
    }

    // Opens the menu and types the key. The menu takes the keyboard a moment after it maps:
    // a key typed before that reaches the star, which ignores it, and is typed again.
    // Says what went wrong, or nothing.
    std::string choose(std::uint32_t key)
    {
        if (!rightClick()) {
            char active[80];
            std::snprintf(active, sizeof active, "the menu did not open (active window 0x%x)",
                unsigned(x.activeWindow()));
            return active;
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            x.type(key);
            if (xkit::waitFor([&] { return !menuOpen(); }, 500ms))
                return {};
        }
        char focus[80];
        std::snprintf(focus, sizeof focus, "the menu did not close (input focus 0x%x, menu 0x%x)",
            unsigned(x.inputFocus()), unsigned(xkit::openMenu(x, star)));
        return focus;
    }

    void menu(std::uint32_t key)
    {
        begin(key == keyEscape ? "menu" : "cancel");
        if (const std::string wrong = choose(key); !wrong.empty())
            return fail(wrong);
        settleFocus();
    }

    std::vector<xcb_window_t> helpWindows()
    {
        std::vector<xcb_window_t> found = xkit::helpWindows(x, star);
        std::erase_if(found, [&](xcb_window_t w) { return !x.viewable(w); });
        return found;
    }

    void help()
    {
        begin("help");
        if (const std::string wrong = choose(keyV); !wrong.empty())
            return fail(wrong + ", for help");
        if (!xkit::waitFor([&] { return helpWindows().size() == 1; }))
            return fail("no help window");
        const xcb_window_t window = helpWindows().front();
        x.closeByWindowManager(window);
        if (!xkit::waitFor([&] { return helpWindows().empty(); }))
            return fail("the help window did not close");
        settleFocus();
    }

    void minimizeAndRestore()
    {
        begin("minimize");
        if (const std::string wrong = choose(keyN); !wrong.empty())
            return fail(wrong + ", for minimize");
        if (!xkit::waitFor([&] { return minimized(); }))
            return fail("the star did not minimize");
        x.activate(star.window); // as a taskbar does
        if (!xkit::waitFor([&] { return !minimized(); }))
            return fail("the star did not come back");
        settleFocus();
    }

    xkit::Display &x;
    xkit::Perikam &star;
    std::string countsFile;
    std::string traceFile;
    const char *current = "";
    std::uintmax_t traceStart = 0;
    qint64 started = 0; // ms since the epoch, as the trace counts
    long clicks = 0;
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
    const std::string folder = xkit::newFolder();
    const std::string countsFile = folder + "/counts", traceFile = folder + "/trace";
    xkit::Perikam star(xkit::Perikam::formPlace, {},
        {{"PERIKAM_COUNTS", countsFile}, {"PERIKAM_TRACE", traceFile}});
    if (!star.appear(x)) {
        std::fprintf(stderr, "the star did not appear\n");
        return 1;
    }
    sleepFor(500ms);
    Soak soak(x, star, countsFile, traceFile);

    std::vector<std::pair<long, Figures>> samples;
    long openingsAtFirst = 0;
    std::vector<std::string> firstWindows, lastWindows;
    long nextSample = 100;
    for (long number = 0; number < cycles && !soak.stuck; ++number) {
        soak.cycle(number, only);
        if (soak.gestures >= nextSample || number + 1 == cycles) {
            std::vector<std::string> windows;
            samples.emplace_back(soak.gestures, soak.figures(windows));
            if (samples.size() == 1) {
                openingsAtFirst = soak.menuOpenings;
                firstWindows = windows;
            }
            lastWindows = std::move(windows);
            std::fprintf(stderr, "%ld gestures, %zu lost\n", soak.gestures, soak.lost.size());
            nextSample = nextSample == 100 ? 500 : nextSample + 500;
        }
    }
    if (samples.empty()) {
        std::printf("\n%ld gestures, %zu lost; the run ended before the first figures\n",
            soak.gestures, soak.lost.size());
        std::filesystem::remove_all(folder);
        return 1;
    }
    print("What the program holds", samples);

    // Grown: more than the noise of the allocator in memory, and than what Qt keeps of each
    // menu opening since the first sample (judged per opening, so a longer run is held to the
    // same rate); anything else at all.
    const Figures &first = samples.front().second;
    const Figures &last = samples.back().second;
    const long openings = soak.menuOpenings - openingsAtFirst;
    const long menuKiB = openings * menuOpeningBytes / 1024;
    int grown = 0;
    for (const auto &[name, value] : last) {
        const auto before = first.find(name);
        const long allowed = name == "RSS KiB" ? 1024 + menuKiB
            : name == "heap in use KiB"        ? 256 + menuKiB
            : name == "X pixmap KiB"           ? 64
                                               : 0;
        if (before == first.end() || value > before->second + allowed) {
            std::printf("grew: %s\n", name.c_str());
            ++grown;
        }
    }
    if (grown && firstWindows != lastWindows) {
        std::printf("the program's windows after %ld gestures:\n", samples.front().first);
        for (const std::string &window : firstWindows)
            std::printf("  %s\n", window.c_str());
        std::printf("and at the end:\n");
        for (const std::string &window : lastWindows)
            std::printf("  %s\n", window.c_str());
    }
    if (openings > 0 && first.contains("heap in use KiB"))
        std::printf("heap per menu opening: %ld bytes over %ld openings (allowed: 256 KiB of noise "
                    "and %ld bytes an opening)\n",
            (last.at("heap in use KiB") - first.at("heap in use KiB")) * 1024 / openings, openings,
            menuOpeningBytes);
    const bool saved = !soak.stuck && soak.closeAndCheckThePlace();
    std::printf("\n%ld gestures, %zu lost; %s; closed with the place saved: %s\n", soak.gestures,
        soak.lost.size(), grown ? "something grew" : "nothing grew", saved ? "yes" : "no");
    for (const std::string &gesture : soak.lost)
        std::printf("lost: %s\n", gesture.c_str());
    std::filesystem::remove_all(folder);
    return grown == 0 && saved && soak.lost.empty() ? 0 : 1;
}
