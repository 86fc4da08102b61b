// Measures perikam against the baseline program on a private X server with a window manager:
// time to map, memory after the map, idle cost, click to balloon, and drag latency; and the
// idle cost of small X programs that users know, for comparison.
//
//   perikam-bench --perikam PATH --baseline PATH --xserver-pid PID [--runs N] [--clicks N]
//                 [--moves N] [--idle SECONDS (60 at least)] [--others a,b,c] [--out FILE]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

// Puts programs through timed trials on an X display and prints the figures as markdown tables.
// main opens the one xcb connection and selects the root window's events before anything starts;
// the helpers then share that connection. A trial calls start, drives the program with XTest input
// or leaves it alone, and reads the result from X events or from /proc, and the Program's
// destructor ends the process. The trials run strictly one after another, because waitEvent takes
// events off the shared queue and drops the ones its test rejects.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Keeps the fraction: 1500 microseconds give 1.5, where a cast to whole milliseconds would give 1.
double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Options
{
    std::string perikam, baseline, out;
    // Left at 0, there is no such folder under /proc, so cpuSeconds gives 0 and the X server's
    // column reads zero.
    pid_t xserver = 0;
    // The warm-up count has no option on the command line, and main raises idleSeconds to 60 when
    // less is asked.
    int runs = 15, warmup = 2, clicks = 50, moves = 100, idleSeconds = 60;
    std::string others = "xeyes,oclock,xclock"; // found on PATH; a missing one is left out
};

// ---- X --------------------------------------------------------------------------------------

xcb_connection_t *c = nullptr;
// Map notices of top-level windows are reported to this window, and pointer moves are given in its
// coordinates.
xcb_window_t root = 0;

// Replies and events from xcb are allocated with malloc and belong to the caller, so they must go
// to free and not to delete. A null reply may be wrapped too: the deleter is not called for it.
template <typename T> std::unique_ptr<T, decltype(&std::free)> own(T *p)
{
    return {p, &std::free};
}

// The 0 for only_if_exists makes the server create an unknown atom, so 0 comes back only when the
// request fails. Each call waits for a round trip.
xcb_atom_t atom(const char *name)
{
    auto r = own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : 0;
}

std::uint32_t cardinal(xcb_window_t w, const char *property)
{
    // The length is counted in four-byte units, so 1 fetches one 32-bit value.
    auto r = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    // A property that is not set comes back with format 0 and gives 0, which the caller cannot
    // tell from a stored zero.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
        return 0;
    return *static_cast<std::uint32_t *>(xcb_get_property_value(r.get()));
}

std::string text(xcb_window_t w, const char *property)
{
    // 256 four-byte units allow at most 1024 bytes; a longer text is cut there. The type is not
    // checked, so Latin-1 and UTF-8 properties both come back as raw bytes.
    auto r = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    if (!r)
        return {};
    return std::string(static_cast<char *>(xcb_get_property_value(r.get())),
        std::size_t(xcb_get_property_value_length(r.get())));
}

std::string name(xcb_window_t w)
{
    return text(w, "WM_NAME");
}

// The window itself, or the client inside a window manager's frame, that belongs to pid.
xcb_window_t clientOf(xcb_window_t w, pid_t pid, int depth = 0)
{
    // A window manager's frame does not carry the program's pid, so the search goes on into its
    // children. A window without the property reads as 0 and matches no started process.
    if (pid_t(cardinal(w, "_NET_WM_PID")) == pid)
        return w;
    // Depths 0, 1 and 2 are searched further, so windows down to three levels below the first are
    // looked at. Each one costs several round trips.
    if (depth > 2)
        return 0;
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (const xcb_window_t found = clientOf(children[i], pid, depth + 1))
            return found;
    return 0;
}

// Waits for an event that the test accepts, up to the limit; false on timeout.
bool waitEvent(
    const std::function<bool(xcb_generic_event_t *)> &wanted, Clock::duration limit = 10s)
{
    // The end is fixed once, so a stream of unwanted events cannot stretch the wait.
    const auto end = Clock::now() + limit;
    for (;;) {
        // The queue must be emptied before poll: while xcb waits for a reply, as the tests
        // themselves often make it do, it may read events off the socket into its own queue, and
        // poll would then sleep although they are there.
        while (auto *raw = xcb_poll_for_event(c)) {
            auto event = own(raw);
            if (wanted(event.get()))
                return true;
        }
        // Rounded down, so less than one whole millisecond left counts as a timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return false;
        // The result of poll is not needed: after data, a timeout or a signal, the loop looks at
        // the queue and the clock again.
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
}

void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
{
    // For a motion, detail 0 means absolute coordinates, and naming the root fixes the screen they
    // refer to. For buttons and keys, detail is the button number or keycode and the position
    // plays no part.
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : 0,
        std::int16_t(x), std::int16_t(y), 0);
    // Without the flush the request could stay in xcb's buffer. It does not wait for the server to
    // act, so a clock read just after the call marks the sending.
    xcb_flush(c);
}

// ---- processes ------------------------------------------------------------------------------

struct Program
{
    pid_t pid = -1;
    // Stays empty for a program run from where it is installed, and the destructor then removes
    // nothing.
    std::string folder;
    xcb_window_t frame = 0; // the top-level window that became viewable
    // Negative until the window has been mapped; measureStartup takes that as a failed start.
    double msToMap = -1;

    ~Program()
    {
        // The process is killed and reaped before its folder goes, so it can no longer write
        // there, and no zombie is left for the later trials.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

// Starts a copy of the program in a folder of its own, its position file putting the window at
// the baseline's place, and waits until its window is viewable.
std::unique_ptr<Program> start(const std::string &exe)
{
    auto p = std::make_unique<Program>();
    std::string folder = "/tmp/perikam-bench-XXXXXX";
    // mkdtemp puts the unique name into the string's own buffer and returns a pointer to it, which
    // is copied here.
    p->folder = ::mkdtemp(folder.data());
    const std::string copy = p->folder + "/" + std::filesystem::path(exe).filename().string();
    std::filesystem::copy_file(exe, copy);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the program starts. For a program named perikam it is perikam.ini, beside the copy;
    // measureClicks and measureDrag count on the same 192 and 107.
    std::ofstream(p->folder + "/" + std::filesystem::path(exe).stem().string() + ".ini")
        << "[mainform]\ntop=107\nleft=192\n";

    char *argv[] = {const_cast<char *>(copy.c_str()), nullptr};
    // Read after the copying, so that only the launch and the program's own start-up are timed.
    const auto begin = Clock::now();
    if (posix_spawn(&p->pid, copy.c_str(), nullptr, nullptr, argv, environ) != 0)
        return p;
    // After ten seconds without the window, p is returned all the same, with frame 0 and msToMap
    // at -1.
    waitEvent([&](xcb_generic_event_t *e) {
        if ((e->response_type & 0x7f) != XCB_MAP_NOTIFY)
            return false;
        const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
        if (map->event != root || !clientOf(map->window, p->pid))
            return false;
        p->msToMap = ms(Clock::now() - begin);
        // This is the frame when the window manager adds one, and it is the window whose
        // ConfigureNotify measureDrag waits for.
        p->frame = map->window;
        return true;
    });
    return p;
}

std::map<std::string, long> readFields(const std::string &path)
{
    std::map<std::string, long> fields;
    std::ifstream in(path);
    std::string key;
    long value;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        // A line such as "Rss: 20480 kB" is stored as 20480 under "Rss:", colon included. A line
        // whose second word is no number, like the address range at the head of smaps_rollup, is
        // passed over.
        if (words >> key >> value)
            fields[key] = value;
    }
    return fields;
}

// CPU time of all the process's threads, in nanoseconds as the scheduler counts it: far finer
// than the clock ticks of /proc/PID/stat, which an idle program hardly reaches in 20 s.
double cpuSeconds(pid_t pid)
{
    double nanoseconds = 0;
    // With an error code the iterator of a vanished process is simply empty and the sum is 0;
    // without it, an exception would end the benchmark.
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double thread = 0;
        // A thread that ended between the listing and the reading adds nothing.
        if (in >> thread)
            nanoseconds += thread;
    }
    return nanoseconds / 1e9;
}

// How often the process's threads have been put on a processor so far (the scheduler's count,
// third field of schedstat): every wake-up counts one.
double timesScheduled(pid_t pid)
{
    double count = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        // The first two fields are times and are read only to reach the third.
        double running = 0, waiting = 0, slices = 0;
        if (in >> running >> waiting >> slices)
            count += slices;
    }
    return count;
}

// ---- statistics -----------------------------------------------------------------------------

double percentile(std::vector<double> v, double p)
{
    // Comparisons with NAN are false, so a verdict drawn from no values comes out as MISSED.
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    // The rank may fall between two values, which are then blended. With 50 values and p = 0.95 it
    // is 46.55, giving v[46] plus 0.55 of the step to v[47].
    const double rank = p * double(v.size() - 1);
    const auto low = std::size_t(std::floor(rank));
    // Keeps the upper index in range when the rank is the last element, as with p = 1 or a single
    // value.
    const auto high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (rank - double(low));
}

std::string spread(const std::vector<double> &v, const char *format)
{
    char text[128];
    // "%.1f" becomes "%.1f (%.1f to %.1f)", filled with median, least and greatest. v must hold at
    // least one value, since the ends are dereferenced.
    const std::string f = std::string(format) + " (" + format + " to " + format + ")";
    std::snprintf(text, sizeof text, f.c_str(), percentile(v, 0.5),
        *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    return text;
}

struct Row
{
    // Filled by position, in the order of the table's columns. Rows that only inform leave target
    // and verdict empty.
    std::string what, perikam, baseline, ratio, target, verdict;
};

std::string ratioText(double a, double b)
{
    if (b <= 0)
        return "–"; // nothing to compare with
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

// ---- the measurements -----------------------------------------------------------------------

struct Startup
{
    // Milliseconds for map, MiB for the rest. One run adds to all four, so equal indexes belong to
    // the same run.
    std::vector<double> map, rss, pss, dirty;
};

void measureStartup(const std::string &exe, Startup &into)
{
    auto p = start(exe);
    if (p->msToMap < 0) {
        std::fprintf(stderr, "%s did not map\n", exe.c_str());
        return;
    }
    // Lets the program finish its first painting before its memory is read; the time to map is
    // already taken.
    std::this_thread::sleep_for(500ms);
    const auto mem = readFields("/proc/" + std::to_string(p->pid) + "/smaps_rollup");
    into.map.push_back(p->msToMap);
    // The kernel gives kB: 20480 becomes 20 MiB.
    into.rss.push_back(double(mem.at("Rss:")) / 1024.0);
    into.pss.push_back(double(mem.at("Pss:")) / 1024.0);
    into.dirty.push_back(double(mem.at("Private_Dirty:")) / 1024.0);
}

struct Idle
{
    double cpu = 0, wakeUps = 0, server = 0; // seconds, per second, seconds
};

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
    // A rate, unlike the two CPU times, which cover the whole look: 1200 over 60 s give 20 per
    // second, about what a 50 ms timer causes.
    idle.wakeUps = (timesScheduled(pid) - woken0) / o.idleSeconds;
    return idle;
}

Idle measureIdle(const std::string &exe, const Options &o)
{
    auto p = start(exe);
    // p has to live until idleOf returns, since its destructor kills the process being watched.
    return idleOf(p->pid, o);
}

// The key's code in the server's keyboard map, or 0.
std::uint8_t keycodeOf(xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    // Both ends count: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto map = own(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    // The table is flat, with keysyms_per_keycode entries for each keycode. With 7 per key and a
    // lowest keycode of 8, index 100 belongs to 8 + 100 / 7 = 22.
    for (int i = 0; i < count * map->keysyms_per_keycode; ++i)
        if (syms[i] == keysym)
            return std::uint8_t(setup->min_keycode + i / map->keysyms_per_keycode);
    return 0;
}

bool mapped(const std::function<bool(xcb_window_t)> &which, Clock::duration limit = 10s)
{
    return waitEvent(
        [&](xcb_generic_event_t *e) {
            return (e->response_type & 0x7f) == XCB_MAP_NOTIFY
                && which(reinterpret_cast<xcb_map_notify_event_t *>(e)->window);
        },
        limit);
}

// perikam once used: a click whose balloon has come and gone, then the menu and, from it, the
// help window, which stays open. What Qt would leave armed after painting shows here.
std::optional<Idle> measureIdleAfterUse(const Options &o)
{
    auto p = start(o.perikam);
    std::this_thread::sleep_for(1s);
    const int x = 192 + 31, y = 107 + 30;
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    fake(XCB_BUTTON_PRESS, 1);
    std::this_thread::sleep_for(30ms);
    fake(XCB_BUTTON_RELEASE, 1);
    if (!mapped([](xcb_window_t w) { return name(w) == "Form3"; }))
        return std::nullopt;
    std::this_thread::sleep_for(5500ms); // the balloon's countdown
    const auto isHelp = [&](xcb_window_t w) {
        // The title is set on the client, not on the frame that the map notice names, so the
        // client is found first.
        const xcb_window_t client = clientOf(w, p->pid);
        return client && text(client, "_NET_WM_NAME").find("ヘルプ") != std::string::npos;
    };
    // The menu takes the keyboard a moment after it maps: a key typed before that is lost, and
    // is typed again.
    bool helpShown = false;
    // The pointer still rests on the star from the click, so each attempt can open the menu anew.
    for (int attempt = 0; attempt < 5 && !helpShown; ++attempt) {
        fake(XCB_BUTTON_PRESS, 3);
        std::this_thread::sleep_for(30ms);
        fake(XCB_BUTTON_RELEASE, 3);
        std::this_thread::sleep_for(500ms);
        // Keysyms of Latin-1 characters equal their character codes, so 'v' can be passed as it
        // is.
        fake(XCB_KEY_PRESS, keycodeOf('v'));
        fake(XCB_KEY_RELEASE, keycodeOf('v'));
        helpShown = mapped(isHelp, 2s);
    }
    if (!helpShown)
        return std::nullopt;
    std::this_thread::sleep_for(1s);
    return idleOf(p->pid, o);
}

// Another program, as installed, with its own defaults; none when it cannot be started.
std::optional<Idle> measureIdleOther(const std::string &exe, const Options &o)
{
    Program p;
    char *argv[] = {const_cast<char *>(exe.c_str()), nullptr};
    if (posix_spawn(&p.pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0)
        return std::nullopt;
    std::this_thread::sleep_for(1s); // mapped
    // With WNOHANG, 0 means still running; anything else means it has ended or cannot be waited
    // for.
    if (::waitpid(p.pid, nullptr, WNOHANG) != 0) {
        // The process is already reaped and its number may be given to another, so the destructor
        // must not signal it.
        p.pid = -1;
        return std::nullopt;
    }
    return idleOf(p.pid, o);
}

std::string onPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    // The first folder with an executable of that name wins, as in a shell.
    for (std::string folder; std::getline(folders, folder, ':');)
        if (::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return {};
}

std::vector<double> measureClicks(const Options &o)
{
    auto p = start(o.perikam);
    std::this_thread::sleep_for(1s);
    std::vector<double> latencies;
    for (int i = 0; i < o.clicks; ++i) {
        fake(XCB_MOTION_NOTIFY, 0, 192 + 31, 107 + 30);
        fake(XCB_BUTTON_PRESS, 1);
        std::this_thread::sleep_for(30ms);
        fake(XCB_BUTTON_RELEASE, 1);
        const auto released = Clock::now();
        xcb_window_t balloon = 0;
        if (!waitEvent([&](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    return false;
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
                if (map->event != root || name(map->window) != "Form3")
                    return false;
                // Taken after name has asked the server for the title, so that round trip is part
                // of the figure.
                latencies.push_back(ms(Clock::now() - released));
                balloon = map->window;
                return true;
            }))
            break;
        // Past the countdown: the next click shows a hidden balloon again.
        waitEvent([&](xcb_generic_event_t *e) {
            return (e->response_type & 0x7f) == XCB_UNMAP_NOTIFY
                && reinterpret_cast<xcb_unmap_notify_event_t *>(e)->window == balloon;
        });
        std::this_thread::sleep_for(100ms);
    }
    return latencies;
}

std::vector<double> measureDrag(const Options &o)
{
    auto p = start(o.perikam);
    std::this_thread::sleep_for(1s);
    int x = 192 + 31, y = 107 + 30;
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    fake(XCB_BUTTON_PRESS, 3);
    std::this_thread::sleep_for(150ms); // the star reads the cursor when it handles the press
    std::vector<double> latencies;
    // The place expected of the frame, starting where the position file puts it.
    int wx = 192, wy = 107;
    for (int i = 0; i < o.moves; ++i) {
        // Ten steps go right and ten back, while the height alternates: the first move takes the
        // pointer from (223, 137) to (226, 135), and after twenty it is back at its start.
        const int dx = (i % 20 < 10) ? 3 : -3, dy = (i % 2) ? 2 : -2;
        x += dx, y += dy, wx += dx, wy += dy;
        fake(XCB_MOTION_NOTIFY, 0, x, y);
        const auto moved = Clock::now();
        if (!waitEvent(
                [&](xcb_generic_event_t *e) {
                    if ((e->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
                        return false;
                    const auto *cfg = reinterpret_cast<xcb_configure_notify_event_t *>(e);
                    // Demanding the exact place keeps a late notice from an earlier move from
                    // being taken for this one.
                    return cfg->window == p->frame && cfg->x == wx && cfg->y == wy;
                },
                2s))
            break;
        latencies.push_back(ms(Clock::now() - moved));
        std::this_thread::sleep_for(20ms);
    }
    // Sent also after a timeout: the pressed state is the server's and would outlast the program.
    fake(XCB_BUTTON_RELEASE, 3);
    return latencies;
}

} // namespace

int main(int argc, char *argv[])
{
    Options o;
    // Options come in pairs; an unknown key is skipped with its value, and a last key without a
    // value is ignored.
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
        else if (key == "--out")
            o.out = value;
    }
    // Wake-ups a minute apart (a clock's hand) need a long enough look to be seen at all.
    o.idleSeconds = std::max(o.idleSeconds, 60);
    if (o.perikam.empty() || o.baseline.empty()) {
        std::fprintf(
            stderr, "usage: %s --perikam PATH --baseline PATH --xserver-pid PID ...\n", argv[0]);
        return 2;
    }
    int screen = 0;
    c = xcb_connect(nullptr, &screen);
    // xcb_connect does not return null on failure, so the error has to be asked of the connection.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Reports the mapping, unmapping and moving of the root's children, on which all the waits
    // rest. It must be selected before the first start, and does not clash with the window
    // manager's own selection.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    Startup pk, base, discard;
    for (int i = 0; i < o.warmup; ++i) {
        measureStartup(o.perikam, discard);
        measureStartup(o.baseline, discard);
    }
    for (int i = 0; i < o.runs; ++i) {
        std::fprintf(stderr, "start-up run %d of %d\n", i + 1, o.runs);
        // The programs take turns, so a slow drift in the machine's state falls on both alike.
        measureStartup(o.perikam, pk);
        measureStartup(o.baseline, base);
    }
    std::fprintf(stderr, "idle, %d s each\n", o.idleSeconds);
    const Idle pkIdle = measureIdle(o.perikam, o);
    const Idle baseIdle = measureIdle(o.baseline, o);
    const std::optional<Idle> usedIdle = measureIdleAfterUse(o);
    if (!usedIdle)
        std::fprintf(stderr, "the help window did not open: no idle look after use\n");
    std::vector<std::pair<std::string, Idle>> others;
    std::istringstream otherNames(o.others);
    for (std::string other; std::getline(otherNames, other, ',');) {
        const std::string exe = onPath(other);
        std::optional<Idle> idle = exe.empty() ? std::nullopt : measureIdleOther(exe, o);
        if (idle)
            others.emplace_back(other, *idle);
        else
            std::fprintf(stderr, "%s left out: not found or did not start\n", other.c_str());
    }
    std::fprintf(stderr, "%d clicks, about 5 s each\n", o.clicks);
    const std::vector<double> clicks = measureClicks(o);
    std::fprintf(stderr, "%d drag moves\n", o.moves);
    const std::vector<double> moves = measureDrag(o);

    const double mapRatio = percentile(pk.map, 0.5) / percentile(base.map, 0.5);
    const double dirtyExtra = percentile(pk.dirty, 0.5) - percentile(base.dirty, 0.5);
    const auto verdict = [](bool met) { return std::string(met ? "met" : "MISSED"); };
    // One buffer serves all the rows, so when a row needs two figures the first is copied into a
    // before the second overwrites it.
    char text[64];
    std::vector<Row> rows;
    // The verdict uses the unrounded ratio: 1.104 is shown as 1.10 and still counts as MISSED.
    rows.push_back({"time to map (ms)", spread(pk.map, "%.1f"), spread(base.map, "%.1f"),
        ratioText(percentile(pk.map, 0.5), percentile(base.map, 0.5)), "<= 1.10",
        verdict(mapRatio <= 1.10)});
    rows.push_back({"RSS after map (MiB)", spread(pk.rss, "%.1f"), spread(base.rss, "%.1f"),
        ratioText(percentile(pk.rss, 0.5), percentile(base.rss, 0.5)), "", ""});
    rows.push_back({"PSS after map (MiB)", spread(pk.pss, "%.1f"), spread(base.pss, "%.1f"),
        ratioText(percentile(pk.pss, 0.5), percentile(base.pss, 0.5)), "", ""});
    std::snprintf(text, sizeof text, "%+.2f MiB", dirtyExtra);
    rows.push_back({"private dirty after map (MiB)", spread(pk.dirty, "%.2f"),
        spread(base.dirty, "%.2f"), text, "<= +1 MiB", verdict(dirtyExtra <= 1.0)});
    std::snprintf(text, sizeof text, "%.4f", pkIdle.cpu);
    std::string a = text;
    std::snprintf(text, sizeof text, "%.4f", baseIdle.cpu);
    rows.push_back({"idle CPU over " + std::to_string(o.idleSeconds) + " s (s)", a, text,
        ratioText(pkIdle.cpu, baseIdle.cpu), "<= 1.00", verdict(pkIdle.cpu <= baseIdle.cpu)});
    std::snprintf(text, sizeof text, "%.2f", pkIdle.wakeUps);
    a = text;
    std::snprintf(text, sizeof text, "%.2f", baseIdle.wakeUps);
    // Exactly zero is asked for: a single wake-up in 60 s shows as 0.02 and misses the target.
    rows.push_back({"idle wake-ups per second", a, text,
        ratioText(pkIdle.wakeUps, baseIdle.wakeUps), "0", verdict(pkIdle.wakeUps == 0)});
    if (usedIdle) {
        std::snprintf(text, sizeof text, "%.2f", usedIdle->wakeUps);
        rows.push_back({"idle wake-ups per second after a click, the menu and the help window",
            text, "", "", "0", verdict(usedIdle->wakeUps == 0)});
    }
    std::snprintf(text, sizeof text, "%.4f", pkIdle.server);
    a = text;
    std::snprintf(text, sizeof text, "%.4f", baseIdle.server);
    rows.push_back(
        {"X server CPU meanwhile (s)", a, text, ratioText(pkIdle.server, baseIdle.server), "", ""});
    if (!clicks.empty()) {
        std::snprintf(text, sizeof text, "p50 %.2f, p95 %.2f (n=%zu)", percentile(clicks, 0.5),
            percentile(clicks, 0.95), clicks.size());
        // The count is compared as well, so a series that broke off after 49 of 50 clicks misses
        // the target however quick those were.
        rows.push_back({"click to balloon (ms)", text, "", "", "p95 <= 16",
            verdict(percentile(clicks, 0.95) <= 16 && int(clicks.size()) == o.clicks)});
    }
    if (!moves.empty()) {
        std::snprintf(text, sizeof text, "p50 %.2f, p95 %.2f (n=%zu)", percentile(moves, 0.5),
            percentile(moves, 0.95), moves.size());
        rows.push_back({"drag move to ConfigureNotify (ms)", text, "", "", "p95 <= 16",
            verdict(percentile(moves, 0.95) <= 16 && int(moves.size()) == o.moves)});
    }

    std::ostringstream table;
    table << "| measure | perikam: median (min to max) | baseline | ratio | target | |\n"
          << "|---|---|---|---|---|---|\n";
    for (const Row &r : rows)
        table << "| " << r.what << " | " << r.perikam << " | " << r.baseline << " | " << r.ratio
              << " | " << r.target << " | " << r.verdict << " |\n";
    // The same idle look at every program, side by side.
    table << "\n| idle over " << o.idleSeconds
          << " s | wake-ups per second | CPU (s) | X server CPU meanwhile (s) |\n"
          << "|---|---|---|---|\n";
    others.insert(others.begin(), {{"perikam", pkIdle}, {"Qt baseline", baseIdle}});
    // Goes in second, which gives the order perikam, perikam after use, Qt baseline, then the
    // others as they were named.
    if (usedIdle)
        others.insert(others.begin() + 1, {"perikam, help window open after use", *usedIdle});
    for (const auto &[program, idle] : others) {
        std::snprintf(
            text, sizeof text, " | %.2f | %.4f | %.4f |\n", idle.wakeUps, idle.cpu, idle.server);
        // The text brings its own separators and the line's end, so only the program's name goes
        // before it.
        table << "| " << program << text;
    }
    std::printf("%s", table.str().c_str());
    if (!o.out.empty())
        std::ofstream(o.out) << table.str();
    xcb_disconnect(c);
    return 0;
}
