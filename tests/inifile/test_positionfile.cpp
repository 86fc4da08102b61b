// The position file: reading rules, writing rules, what a write must keep byte for byte, and
// writes that fail. Tables of cases; every failing row is reported.

#include "files.h"
#include "positionfile.h"
#include "profile.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

using testfiles::readFile;
using testfiles::writeFile;

int failures = 0;

void check(bool ok, const std::string &why, const std::string &detail = {})
{
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s %s\n", why.c_str(), detail.c_str());
        ++failures;
    }
}

std::string shown(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return "\"" + out + "\"";
}

// A folder of our own, removed at the end.
struct Folder
{
    std::string path;
    Folder()
    {
        char name[] = "/tmp/perikam-ini-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

void testParseInteger()
{
    struct Case
    {
        const char *text;
        std::optional<std::int32_t> want;
    };
    const Case cases[] = {
        {"40", 40},
        {"-812", -812},
        {"+7", 7},
        {"0", 0},
        {"007", 7},
        {"0x20", 32},
        {"0X20", 32},
        {"$20", 32},
        {"0xff", 255},
        {"$7FFFFFFF", INT32_MAX},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0xFFFFFFFF", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"12 34", std::nullopt},
        {"1.5", std::nullopt},
        {"0x-5", std::nullopt},
        {"-0x10", std::nullopt},
        {"+-3", std::nullopt},
    };
    for (const Case &c : cases)
        check(inifile::parseInteger(c.text) == c.want, "parseInteger", c.text);
}

void testReading()
{
    struct Case
    {
        const char *why;
        std::string text;
        inifile::Position want; // left, top
    };
    const Case cases[] = {
        {"a file the program wrote", "[mainform]\ntop=40\nleft=812\n", {812, 40}},
        {"CRLF line endings", "[mainform]\r\ntop=40\r\nleft=812\r\n", {812, 40}},
        {"names without regard to case", "[MainForm]\nTOP=5\nLeft=6\n", {6, 5}},
        {"blanks around names and values", "  [ mainform ]  \n  top =  7  \n\tleft\t=\t-8\t\n",
            {-8, 7}},
        {"the first of duplicate sections", "[mainform]\ntop=1\n[mainform]\ntop=2\nleft=3\n",
            {0, 1}},
        {"the first of duplicate keys", "[mainform]\ntop=1\ntop=2\n", {0, 1}},
        {"keys of another section do not count", "[other]\ntop=9\n[mainform]\nleft=4\n", {4, 0}},
        {"hand-edited hexadecimal and garbage", "[mainform]\ntop=0x20\nleft=abc\n", {0, 32}},
        {"a value outside 32 bits", "[mainform]\ntop=4294967296\nleft=$20\n", {32, 0}},
        {"no final newline", "[mainform]\ntop=3\nleft=4", {4, 3}},
        {"comments and blank lines", "; saved\n\n[mainform]\n; top=99\ntop=3\n\nleft=4\n", {4, 3}},
        {"a header without its closing bracket is no header", "[mainform\ntop=3\n", {0, 0}},
        {"text after the closing bracket: no header", "[mainform] x\ntop=3\n", {0, 0}},
        {"NUL bytes and binary", "\0\xff[mainform]\0\ntop=3\n"s, {0, 0}},
        {"NUL bytes in other lines", "\0\xff\n[mainform]\ntop=3\n\0=\0\n"s, {0, 3}},
        {"empty value", "[mainform]\ntop=\nleft=5\n", {5, 0}},
        {"empty file", "", {0, 0}},
        {"a key line without '='", "[mainform]\ntop 5\nleft=5\n", {5, 0}},
        {"a byte-order mark", "\xef\xbb\xbf[mainform]\r\ntop=40\r\nleft=50\r\n", {50, 40}},
        {"a byte-order mark before blanks", "\xef\xbb\xbf  [mainform]\ntop=1\n", {0, 1}},
        {"a byte-order mark elsewhere is no mark", "\n\xef\xbb\xbf[mainform]\ntop=1\n", {0, 0}},
        {"half a byte-order mark", "\xef\xbb[mainform]\ntop=1\n", {0, 0}},
        {"lone carriage returns end lines", "[mainform]\rtop=40\rleft=50\r", {50, 40}},
        {"mixed line endings", "[mainform]\rtop=40\r\nleft=50\n", {50, 40}},
        {"a carriage return inside a value ends it", "[mainform]\ntop=4\r0\n", {0, 4}},
    };
    Folder folder;
    for (const Case &c : cases) {
        const std::string path = folder / "case.ini";
        writeFile(path, c.text);
        const inifile::Position got = inifile::loadPosition(path);
        check(got == c.want, c.why,
            "got left " + std::to_string(got.left) + " top " + std::to_string(got.top));
    }
    check(inifile::loadPosition(folder / "missing.ini") == inifile::Position{},
        "a missing file gives 0, 0");
    check(inifile::loadPosition(folder.path) == inifile::Position{}, "a folder gives 0, 0");
}

void testWriting()
{
    struct Case
    {
        const char *why;
        std::string before;
        std::string after; // with top 40 and left 812 written, in that order
    };
    const Case cases[] = {
        {"a new file", "", "[mainform]\ntop=40\nleft=812\n"},
        {"values replaced", "[mainform]\ntop=1\nleft=2\n", "[mainform]\ntop=40\nleft=812\n"},
        {"CRLF kept, comments kept", "; where the star was\r\n[mainform]\r\ntop=1\r\nleft=2\r\n",
            "; where the star was\r\n[mainform]\r\ntop=40\r\nleft=812\r\n"},
        {"other sections and keys kept byte for byte",
            "[other]\r\nx = 1 \r\n\r\n[mainform]\nwidth=3\ntop=1\n[last]\n\tz=\n",
            "[other]\r\nx = 1 \r\n\r\n[mainform]\nwidth=3\ntop=40\nleft=812\n[last]\n\tz=\n"},
        {"missing keys go after the section's last line, before blank lines",
            "[mainform]\nwidth=3\n\n[next]\n", "[mainform]\nwidth=3\ntop=40\nleft=812\n\n[next]\n"},
        {"a missing section is appended", "[other]\nx=1\n",
            "[other]\nx=1\n[mainform]\ntop=40\nleft=812\n"},
        {"a file without a final newline", "[other]\nx=1",
            "[other]\nx=1\n[mainform]\ntop=40\nleft=812\n"},
        {"a last key without a final newline", "[mainform]\nleft=2\ntop=1",
            "[mainform]\nleft=812\ntop=40"},
        {"only the first of duplicates changes", "[mainform]\ntop=1\ntop=2\nleft=3\n",
            "[mainform]\ntop=40\ntop=2\nleft=812\n"},
        {"the key keeps its spelling, blanks around it go", "[MAINFORM]\n  TOP = 1\nLeft=2\n",
            "[MAINFORM]\nTOP=40\nLeft=812\n"},
        {"CRLF files get CRLF lines", "[other]\r\nx=1\r\n",
            "[other]\r\nx=1\r\n[mainform]\r\ntop=40\r\nleft=812\r\n"},
        {"a header without its bracket is kept as it is", "[mainform\r",
            "[mainform\r[mainform]\rtop=40\rleft=812\r"},
        {"a byte-order mark is kept", "\xef\xbb\xbf[mainform]\r\ntop=1\r\nleft=2\r\n",
            "\xef\xbb\xbf[mainform]\r\ntop=40\r\nleft=812\r\n"},
        {"a byte-order mark alone", "\xef\xbb\xbf", "\xef\xbb\xbf[mainform]\ntop=40\nleft=812\n"},
        {"a byte-order mark before another section", "\xef\xbb\xbf[other]\nx=1",
            "\xef\xbb\xbf[other]\nx=1\n[mainform]\ntop=40\nleft=812\n"},
        {"lone carriage returns kept", "[mainform]\rtop=1\rleft=2\r",
            "[mainform]\rtop=40\rleft=812\r"},
        {"a key added to a file of carriage returns", "; note\r[mainform]\rtop=1\r\r",
            "; note\r[mainform]\rtop=40\rleft=812\r\r"},
        {"a section added to a file of carriage returns", "[other]\rx=1\r",
            "[other]\rx=1\r[mainform]\rtop=40\rleft=812\r"},
        {"a last line after carriage returns", "[mainform]\rtop=1",
            "[mainform]\rtop=40\rleft=812\r"},
        {"binary bytes around are kept", "\0\x01\xfe\n[mainform]\ntop=1\n"s,
            "\0\x01\xfe\n[mainform]\ntop=40\nleft=812\n"s},
    };
    Folder folder;
    for (const Case &c : cases) {
        const std::string path = folder / "case.ini";
        writeFile(path, c.before);
        const auto error = inifile::savePosition(path, {812, 40});
        check(!error, c.why, "write failed");
        const std::string got = readFile(path);
        check(got == c.after, c.why, "got " + shown(got));
    }

    const std::string negative = folder / "negative.ini";
    inifile::savePosition(negative, {-30, -5});
    check(readFile(negative) == "[mainform]\ntop=-5\nleft=-30\n", "negative values are written");
    check(
        inifile::loadPosition(negative) == inifile::Position{-30, -5}, "negative values read back");
}

void testFileKeepsItsPermissionsAndLinks()
{
    Folder folder;
    const std::string path = folder / "perm.ini";
    writeFile(path, "[mainform]\ntop=1\n");
    ::chmod(path.c_str(), 0640);
    inifile::savePosition(path, {1, 2});
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    check((st.st_mode & 07777) == 0640, "permissions are kept");

    const std::string target = folder / "real.ini";
    const std::string link = folder / "link.ini";
    writeFile(target, "[mainform]\n");
    ::symlink(target.c_str(), link.c_str());
    inifile::savePosition(link, {5, 6});
    struct stat lst
    {
    };
    ::lstat(link.c_str(), &lst);
    check(S_ISLNK(lst.st_mode), "a link stays a link");
    check(inifile::loadPosition(target) == inifile::Position{5, 6}, "the linked file is written");

    // A link whose file does not exist yet: the file is made where the link points.
    const std::string dangling = folder / "dangling.ini";
    const std::string later = folder / "later.ini";
    ::symlink("later.ini", dangling.c_str());
    inifile::savePosition(dangling, {7, 8});
    struct stat dst
    {
    };
    ::lstat(dangling.c_str(), &dst);
    check(S_ISLNK(dst.st_mode), "a dangling link stays a link");
    check(inifile::loadPosition(later) == inifile::Position{7, 8}, "its file is made");

    // Nothing but the files themselves is left in the folder.
    Folder elsewhere;
    const std::string listing = elsewhere / "listing";
    std::system(("ls -A '" + folder.path + "' > '" + listing + "'").c_str());
    check(readFile(listing) == "dangling.ini\nlater.ini\nlink.ini\nperm.ini\nreal.ini\n",
        "no temporary files are left", readFile(listing));
}

// Root with a user's environment (sudo -E, su -m) saves the per-user file only where no other
// user controls the way to it: never through a user's link into a file of root's, never into a
// user's folder, and it leaves no folder of root's in their home. Elsewhere the save fails.
void testRootInAUsersHome(uid_t user, gid_t group)
{
    struct Case
    {
        const char *why;
        std::function<void(const Folder &)> prepare; // the home is "home"
        bool saved;
    };
    const auto own = [&](const std::string &path) { ::lchown(path.c_str(), user, group); };
    const Case cases[] = {
        {"root's own home", [](const Folder &) {}, true},
        {"a user's home without .config", [&](const Folder &f) { own(f / "home"); }, false},
        {"a user's .config/perikam",
            [&](const Folder &f) {
                ::mkdir((f / "home/.config").c_str(), 0700);
                ::mkdir((f / "home/.config/perikam").c_str(), 0700);
                own(f / "home");
                own(f / "home/.config");
                own(f / "home/.config/perikam");
            },
            false},
        {"root's folder in a user's home",
            [&](const Folder &f) {
                ::mkdir((f / "home/.config").c_str(), 0700);
                ::mkdir((f / "home/.config/perikam").c_str(), 0700);
                own(f / "home");
                own(f / "home/.config");
            },
            false},
        {"a user's link to a file of root's",
            [&](const Folder &f) {
                ::mkdir((f / "home/.config").c_str(), 0755);
                ::mkdir((f / "home/.config/perikam").c_str(), 0755);
                ::symlink(
                    (f / "roots.ini").c_str(), (f / "home/.config/perikam/perikam.ini").c_str());
                own(f / "home/.config/perikam/perikam.ini");
            },
            false},
        {"root's link in root's folder",
            [&](const Folder &f) {
                ::mkdir((f / "home/.config").c_str(), 0755);
                ::mkdir((f / "home/.config/perikam").c_str(), 0755);
                ::symlink(
                    (f / "roots.ini").c_str(), (f / "home/.config/perikam/perikam.ini").c_str());
            },
            true},
        {"a folder of root's that anyone may write",
            [&](const Folder &f) { ::chmod((f / "home").c_str(), 0777); }, false},
        {"a folder of root's that anyone may write, sticky as /tmp",
            [&](const Folder &f) { ::chmod((f / "home").c_str(), 01777); }, true},
    };
    for (const Case &c : cases) {
        Folder folder;
        ::mkdir((folder / "home").c_str(), 0755);
        writeFile(folder / "roots.ini", "[mainform]\ntop=1\nleft=2\n");
        c.prepare(folder);
        const inifile::PositionFile file{folder / "home/.config/perikam/perikam.ini", true};
        const auto exists = [&](const char *name) {
            struct stat st
            {
            };
            return ::lstat((folder / name).c_str(), &st) == 0;
        };
        const bool hadConfig = exists("home/.config"), hadFolder = exists("home/.config/perikam");
        const auto error = inifile::savePosition(file, {30, 40});
        check(!error == c.saved, c.why, error.value_or("saved"));
        if (c.saved)
            continue;
        check(readFile(folder / "roots.ini") == "[mainform]\ntop=1\nleft=2\n", c.why,
            "root's file written through the link");
        check(exists("home/.config") == hadConfig && exists("home/.config/perikam") == hadFolder,
            c.why, "a folder of root's made");
    }
}

// Root saving a user's file (a star started with sudo, an administrator's script) leaves it the
// user's: the replacement gets the owner and group of the file it replaces. Only root can give a
// file away, so the test needs root.
int testOwnersAreKept()
{
    if (::geteuid() != 0) {
        std::printf("owners: skipped, only root can save a file that another user owns\n");
        return 77;
    }
    const passwd *user = ::getpwnam("nobody");
    const group *users = ::getgrnam("nogroup");
    if (!user || !users) {
        std::printf("owners: skipped, no user nobody or group nogroup\n");
        return 77;
    }
    struct Case
    {
        const char *why;
        uid_t user;
        gid_t group;
        mode_t mode;
    };
    const Case cases[] = {
        {"another user's file", user->pw_uid, users->gr_gid, 0640},
        {"root's file of another group", 0, users->gr_gid, 0660},
        {"another user's file in root's group", user->pw_uid, 0, 0600},
    };
    Folder folder;
    for (const Case &c : cases) {
        const std::string path = folder / (std::string(c.why) + ".ini");
        writeFile(path, "[mainform]\ntop=1\nleft=2\n");
        ::chown(path.c_str(), c.user, c.group);
        ::chmod(path.c_str(), c.mode);
        check(!inifile::savePosition(path, {812, 40}), c.why, "write failed");
        struct stat st
        {
        };
        ::stat(path.c_str(), &st);
        check(st.st_uid == c.user && st.st_gid == c.group, c.why,
            "owned by " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid));
        check((st.st_mode & 07777) == c.mode, c.why, "mode changed");
        check(readFile(path) == "[mainform]\ntop=40\nleft=812\n", c.why, shown(readFile(path)));
    }
    // A new file is the writer's own.
    const std::string fresh = folder / "new.ini";
    inifile::savePosition(fresh, {1, 2});
    struct stat st
    {
    };
    ::stat(fresh.c_str(), &st);
    check(st.st_uid == 0 && st.st_gid == ::getegid(), "a new file is root's");
    testRootInAUsersHome(user->pw_uid, users->gr_gid);
    std::printf("owners: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}

void testFailedWrites()
{
    Folder folder;
    // The ".ini" path is a folder.
    const std::string dir = folder / "perikam.ini";
    ::mkdir(dir.c_str(), 0755);
    const auto error = inifile::savePosition(dir, {1, 2});
    check(error && *error == dir + " に書き込めません", "a folder in the way is reported",
        error.value_or("no error"));

    // The folder does not exist.
    const std::string gone = folder / "no/such/perikam.ini";
    check(inifile::savePosition(gone, {1, 2}).has_value(), "a missing folder is reported");

    // The disk fills up during the write: the old file stays as it was.
    const std::string path = folder / "full.ini";
    const std::string old = "; keep me\n[mainform]\ntop=1\nleft=2\n" + std::string(100, ' ');
    writeFile(path, old);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        ::_exit(inifile::savePosition(path, {812, 40}) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a full disk is reported");
    check(readFile(path) == old, "a failed write leaves the old file");
}

// A file its owner may not write is read-only, as an editor says, and the user's wish: binding the
// program whoever runs it, root (whom the kernel would let write) and a member of a group with the
// write bit alike. The write fails and the file stays the very same file.
void testReadOnlyFiles()
{
    struct Case
    {
        const char *why;
        mode_t mode;
        bool viaLink;
        bool written;
    };
    const Case cases[] = {
        {"read-only for everyone", 0444, false, false},
        {"readable by the owner only", 0400, false, false},
        {"no permission bits at all", 0000, false, false},
        {"read-only, through a link", 0444, true, false},
        {"writable by the group only", 0464, false, false},
        {"writable by the others only", 0446, false, false},
        {"writable by the owner", 0644, false, true},
    };
    Folder folder;
    const std::string old = "; pinned\n[mainform]\ntop=1\nleft=2\n";
    for (const Case &c : cases) {
        const std::string file = folder / (std::string(c.why) + ".ini");
        const std::string link = folder / (std::string(c.why) + ".link");
        writeFile(file, old);
        ::chmod(file.c_str(), c.mode);
        ::symlink(file.c_str(), link.c_str());
        struct stat before
        {
        };
        ::stat(file.c_str(), &before);
        const std::string path = c.viaLink ? link : file;
        const auto error = inifile::savePosition(path, {812, 40});
        struct stat after
        {
        };
        ::stat(file.c_str(), &after);
        if (c.written) {
            check(!error, c.why, "write failed");
            check(readFile(file) == "; pinned\n[mainform]\ntop=40\nleft=812\n", c.why,
                "got " + shown(readFile(file)));
            check((after.st_mode & 07777) == c.mode, c.why, "mode changed");
            continue;
        }
        check(error && *error == path + " に書き込めません", c.why, error.value_or("no error"));
        check(after.st_ino == before.st_ino && (after.st_mode & 07777) == c.mode, c.why,
            "the file was replaced");
        ::chmod(file.c_str(), 0600); // so that this test can read it, whoever runs it
        check(readFile(file) == old, c.why, "got " + shown(readFile(file)));
    }
}

void testAHugeFileOfGarbage()
{
    // Binary bytes, NULs and invalid UTF-8 in very long lines, up to just under the size limit,
    // with the section at the end: read and rewritten whole, the garbage kept byte for byte.
    Folder folder;
    const std::string path = folder / "huge.ini";
    std::string garbage;
    garbage.reserve(platform::profileSizeLimit);
    std::uint32_t seed = 1;
    while (garbage.size() < platform::profileSizeLimit - 32) {
        seed = seed * 1103515245 + 12345;
        const char byte = char(seed >> 16);
        garbage += byte == '\n' && (seed & 0x300) ? '\0' : byte; // a few lines, most of them long
    }
    garbage += "\n[mainform]\ntop=5\n";
    writeFile(path, garbage);
    check(inifile::loadPosition(path).top == 5, "a key after megabytes of garbage is found");
    check(!inifile::savePosition(path, {7, 8}), "a huge file is rewritten");
    const std::string after = readFile(path);
    check(after.size() == garbage.size() + 7
            && after.compare(0, garbage.size() - 6, garbage, 0, garbage.size() - 6) == 0,
        "the garbage is kept byte for byte");
    check(inifile::loadPosition(path) == inifile::Position{7, 8}, "and the new place reads back");
}

// The address space the process takes now, in bytes.
rlim_t addressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmSize:"))
            return rlim_t(std::stoul(line.substr(7))) * 1024;
    return 0;
}

// Lets the process grow by no more than this from now on.
void limitGrowth(rlim_t bytes)
{
    const rlim_t limit = addressSpace() + bytes;
    const rlimit memory{limit, limit};
    ::setrlimit(RLIMIT_AS, &memory);
}

// Runs a check in a child with time and memory limits: a hang or an endless read is a failure,
// not a stuck test. An endless loop is caught by its processor time, which load does not stretch;
// a read that blocks, by a clock long enough for an unoptimised build on a busy machine. True when
// the check ran to its end and found nothing wrong.
bool inChild(const std::function<void()> &run, const char *why)
{
    const int before = failures;
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit processorTime{10, 10};
        ::setrlimit(RLIMIT_CPU, &processorTime);
        ::alarm(120);
        limitGrowth(1u << 30);
        run();
        ::_exit(failures == before ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    check(ok, why, WIFEXITED(status) ? "(the child's failures are above)" : "hung or crashed");
    return ok;
}

struct Kind
{
    mode_t type; // S_IFREG, S_IFIFO, ...
    dev_t device;
};

std::optional<Kind> kindOf(const std::string &path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Kind{st.st_mode & S_IFMT, S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? st.st_rdev : 0};
}

// A position file that is no regular file, after links are followed: reading gives the defaults
// without blocking; writing never replaces it, writes in place only to a null device (the idiom
// for "keep nothing"), and otherwise fails as any failed write does.
void testFilesThatAreNotRegularFiles()
{
    const bool root = ::geteuid() == 0;
    if (!root)
        std::printf("a terminal and a block device left out: mknod needs root\n");
    struct Case
    {
        const char *why;
        std::function<bool(const std::string &)> make; // false: not here
        bool linked; // the position file is a link to it
        bool writable; // a write goes through, in place
    };
    // Root makes devices of its own, so that a faulty save cannot replace the system's; anyone
    // else links to the system's, which they cannot replace.
    const auto node = [root](mode_t type, dev_t device, const char *system = nullptr) {
        return [=](const std::string &path) {
            if (!root)
                return system && ::symlink(system, path.c_str()) == 0;
            return ::mknod(path.c_str(), type | 0666, device) == 0;
        };
    };
    const auto fifo = [](const std::string &path) { return ::mkfifo(path.c_str(), 0666) == 0; };
    const auto socket = [](const std::string &path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    };
    const auto folder = [](const std::string &path) { return ::mkdir(path.c_str(), 0777) == 0; };
    const Case cases[] = {
        {"a FIFO", fifo, false, false},
        {"a link to a FIFO", fifo, true, false},
        {"a socket", socket, false, false},
        {"a folder", folder, false, false},
        {"a null device", node(S_IFCHR, ::makedev(1, 3), "/dev/null"), false, true},
        {"a link to a null device", node(S_IFCHR, ::makedev(1, 3), "/dev/null"), true, true},
        {"a link to a zero device", node(S_IFCHR, ::makedev(1, 5), "/dev/zero"), true, false},
        {"a full device", node(S_IFCHR, ::makedev(1, 7), "/dev/full"), false, false},
        {"a terminal", node(S_IFCHR, ::makedev(5, 0)), false, false},
        {"a block device", node(S_IFBLK, ::makedev(7, 250)), true, false},
    };
    Folder dir;
    for (const Case &c : cases) {
        const std::string thing = dir / (std::string(c.why) + ".node");
        const std::string path = c.linked ? dir / (std::string(c.why) + ".ini") : thing;
        if (!c.make(thing))
            continue;
        if (c.linked)
            ::symlink(thing.c_str(), path.c_str());
        const auto before = kindOf(thing);
        inChild(
            [&] {
                check(inifile::loadPosition(path) == inifile::Position{}, c.why, "read");
                const auto error = inifile::savePosition(path, {812, 40});
                if (c.writable)
                    check(!error, c.why, error.value_or(""));
                else
                    check(error && *error == path + " に書き込めません", c.why,
                        error.value_or("no error"));
            },
            c.why);
        const auto after = kindOf(thing);
        check(after && before && after->type == before->type && after->device == before->device,
            c.why, "it was replaced");
        check(!c.linked || kindOf(path)->type == S_IFLNK, c.why, "the link was replaced");
    }

    // The system's own devices, through links, only read: an endless one is never read.
    for (const char *device : {"/dev/zero", "/dev/null", "/dev/urandom"}) {
        const std::string link = dir / (std::string("system") + device + ".ini");
        ::mkdir((dir / "system").c_str(), 0777);
        ::mkdir((dir / "system/dev").c_str(), 0777);
        ::symlink(device, link.c_str());
        inChild(
            [&] {
                check(inifile::loadPosition(link) == inifile::Position{}, device, "read");
                check(!platform::readProfileString(link, "mainform", "top"), device);
            },
            device);
    }
}

std::uint64_t fileSize(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// A file beyond the size limit is unreadable: it reads as no file, and a write fails and leaves
// it untouched; so does a write that would take a file beyond the limit.
void testTheSizeLimit()
{
    const std::uint64_t limit = platform::profileSizeLimit;
    const std::string place = "[mainform]\ntop=5\nleft=6\n";
    struct Case
    {
        const char *why;
        std::uint64_t size; // the section first, then NULs up to this size
        inifile::Position read;
        bool written;
    };
    const Case cases[] = {
        {"a sparse file of 1 GiB", 1ull << 30, {}, false},
        {"one byte over the limit", limit + 1, {}, false},
        {"exactly the limit, and a write that would go over it", limit, {6, 5}, false},
        {"a write that reaches the limit exactly", limit - 12, {6, 5}, true},
    };
    Folder folder;
    for (const Case &c : cases) {
        const std::string path = folder / "big.ini";
        writeFile(path, place);
        ::truncate(path.c_str(), off_t(c.size)); // a sparse tail of NULs
        struct stat before
        {
        };
        ::stat(path.c_str(), &before);
        inChild(
            [&] {
                check(inifile::loadPosition(path) == c.read, c.why, "read");
                // 12 bytes longer than the place it replaces
                const auto error = inifile::savePosition(path, {-200000, -100000});
                check(c.written == !error, c.why, error.value_or("written"));
            },
            c.why);
        struct stat after
        {
        };
        ::stat(path.c_str(), &after);
        if (c.written) {
            check(fileSize(path) == c.size + 12, c.why, "the place was not written");
            continue;
        }
        check(after.st_ino == before.st_ino && fileSize(path) == c.size, c.why, "replaced");
        std::string head(place.size(), '\0');
        std::ifstream(path, std::ios::binary).read(head.data(), std::streamsize(head.size()));
        check(head == place, c.why, "changed");
    }
}

// The memory a read and a write take does not grow with the file: a file of 15 MiB of short
// lines (the worst case for a list of lines) is read and rewritten in a child that may grow by
// no more than 4 MiB.
void testMemoryDoesNotGrowWithTheFile()
{
    Folder folder;
    const std::string path = folder / "lines.ini";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string lines(1 << 20, '\n');
        for (int i = 0; i < 15; ++i)
            out << lines;
        out << "[mainform]\ntop=3\n";
    }
#ifdef __SANITIZE_ADDRESS__
    std::printf("memory bound left out: AddressSanitizer keeps freed memory aside\n");
    return;
#endif
    inChild(
        [&] {
            limitGrowth(4u << 20);
            check(inifile::loadPosition(path) == inifile::Position{0, 3}, "15 MiB of lines read");
            check(!inifile::savePosition(path, {8, 7}), "15 MiB of lines rewritten");
        },
        "15 MiB of lines in a fixed amount of memory");
    check(fileSize(path) == (15u << 20) + 24, "the lines are kept, the place written",
        std::to_string(fileSize(path)));
}

void testPathOfTheExecutable()
{
    struct Case
    {
        const char *exe, *want;
    };
    const Case cases[] = {
        {"/usr/local/bin/perikam", "/usr/local/bin/perikam.ini"},
        {"/opt/p/perikam.exe", "/opt/p/perikam.ini"},
        {"/opt/p/star.v2.bin", "/opt/p/star.v2.ini"},
        {"/opt/my.folder/perikam", "/opt/my.folder/perikam.ini"},
        {"/opt/p/.perikam", "/opt/p/.perikam.ini"},
        {"perikam", "perikam.ini"},
    };
    for (const Case &c : cases)
        check(inifile::positionFilePathFor(c.exe) == c.want, "position file path", c.exe);
    const std::string own = inifile::positionFilePath();
    check(own.ends_with("/test_positionfile.ini"), "the running executable's own path", own);
}

mode_t modeOf(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The package's build keeps the place in the user's configuration folder.
void testTheUsersOwnFile()
{
    struct Case
    {
        const char *configHome, *home, *want;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/perikam/perikam.ini"},
        {"/cfg/", "/home/u", "/cfg/perikam/perikam.ini"},
        {nullptr, "/home/u", "/home/u/.config/perikam/perikam.ini"},
        {"", "/home/u", "/home/u/.config/perikam/perikam.ini"},
        {"relative/cfg", "/home/u", "/home/u/.config/perikam/perikam.ini"},
        {"~/cfg", "/home/u/", "/home/u/.config/perikam/perikam.ini"},
        {nullptr, "/", "/.config/perikam/perikam.ini"},
    };
    for (const Case &c : cases)
        check(inifile::userPositionFilePath(c.configHome, c.home) == c.want, "user file path",
            c.configHome ? c.configHome : "(unset)");

    // From the environment, as the program takes it.
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    const inifile::PositionFile perUser = inifile::positionFile(true);
    check(perUser.path == "/cfg/perikam/perikam.ini" && perUser.makesFolder, "per user",
        perUser.path);
    ::setenv("XDG_CONFIG_HOME", "cfg", 1);
    check(inifile::positionFile(true).path == "/home/u/.config/perikam/perikam.ini",
        "a relative XDG_CONFIG_HOME is ignored", inifile::positionFile(true).path);
    ::unsetenv("XDG_CONFIG_HOME");
    check(inifile::positionFile(true).path == "/home/u/.config/perikam/perikam.ini",
        "XDG_CONFIG_HOME unset", inifile::positionFile(true).path);
    const inifile::PositionFile beside = inifile::positionFile(false);
    check(beside.path == inifile::positionFilePath() && !beside.makesFolder,
        "the default build: beside the executable", beside.path);

    // The first save makes the missing folders, for the user alone; later ones find them.
    Folder folder;
    const inifile::PositionFile file{folder / "config/perikam/perikam.ini", true};
    check(inifile::loadPosition(file) == inifile::Position{0, 0}, "no folder reads as 0, 0");
    check(!inifile::savePosition(file, {-5, 40}), "the first save makes the folders");
    check(readFile(file.path) == "[mainform]\ntop=40\nleft=-5\n", "the file written",
        shown(readFile(file.path)));
    check(modeOf(folder / "config") == 0700 && modeOf(folder / "config/perikam") == 0700,
        "the folders are the user's alone");
    check(inifile::loadPosition(file) == inifile::Position{-5, 40}, "read back");
    ::chmod((folder / "config/perikam").c_str(), 0755);
    check(!inifile::savePosition(file, {1, 2}), "a second save");
    check(modeOf(folder / "config/perikam") == 0755, "a folder that exists is left as it is");

    // A beside-the-executable file never makes a folder.
    const std::string nowhere = folder / "gone/perikam.ini";
    check(inifile::savePosition(nowhere, {1, 2}) == nowhere + " に書き込めません",
        "no folder is made beside the executable");
    check(modeOf(folder / "gone") == 0, "and none was made");

    // Folders that cannot be made: the save fails with the file's full path.
    writeFile(folder / "plain", "");
    const inifile::PositionFile underAFile{folder / "plain/perikam/perikam.ini", true};
    check(inifile::savePosition(underAFile, {1, 2}) == underAFile.path + " に書き込めません",
        "a file in the folder's way");
    ::mkdir((folder / "locked").c_str(), 0755);
    const inifile::PositionFile locked{folder / "locked/config/perikam/perikam.ini", true};
    inChild(
        [&] {
            // Root may write anywhere: try it as nobody.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                check(false, "cannot become nobody");
            else if (::geteuid() != 0)
                ::chmod((folder / "locked").c_str(), 0555);
            check(inifile::savePosition(locked, {1, 2}) == locked.path + " に書き込めません",
                "a folder that cannot be written");
        },
        "a configuration folder that cannot be made");
    check(modeOf(folder / "locked/config") == 0, "nothing made in it");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "owners")
        return testOwnersAreKept();
    testParseInteger();
    testReading();
    testWriting();
    testFileKeepsItsPermissionsAndLinks();
    testFailedWrites();
    testReadOnlyFiles();
    testFilesThatAreNotRegularFiles();
    testAHugeFileOfGarbage();
    testTheSizeLimit();
    testMemoryDoesNotGrowWithTheFile();
    testPathOfTheExecutable();
    testTheUsersOwnFile();
    std::printf("position file: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
