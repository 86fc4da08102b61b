#include "safewrite.h"

#include "profile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::ini {

namespace {

// The mode a new file gets: read and write for everyone the umask allows. The umask is read,
// not set and restored, so no other thread ever sees it changed.
mode_t newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return 0666 & ~mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 0644;
}

// Who a new file belongs to: the owner and group of the file it replaces, when there is one.
struct Owner
{
    bool keep = false;
    uid_t user = 0;
    gid_t group = 0;
};

// Fills an open file, gives it its owner and mode and makes it durable. The owner goes first,
// as a change of owner drops the set-ID bits. A file system that cannot give a file away (one
// without owners, or a process that is not root and not the owner) leaves it to whoever wrote
// it, as any new file is: the save still holds the new place.
bool fill(int fd, const Writer &write, const Owner &owner, mode_t mode)
{
    if (!write(fd))
        return false;
    if (owner.keep) {
        struct stat now
        {
        };
        if (::fstat(fd, &now) == 0 && (now.st_uid != owner.user || now.st_gid != owner.group)) {
            // Either way the save goes on: a file not given away stays its writer's (above).
            [[maybe_unused]] const bool givenAway = ::fchown(fd, owner.user, owner.group) == 0;
        }
    }
    return ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

// A new file beside the path, filled, under a temporary name; the name, or "".
std::string writeBeside(const std::string &folder, const std::string &path, const Writer &write,
    const Owner &owner, mode_t mode)
{
    // An unnamed file first, named only once it is complete: a kill while it is written
    // leaves nothing behind.
    if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
        const std::string name = path + ".new" + std::to_string(::getpid());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ::unlink(name.c_str());
        const bool named = fill(fd, write, owner, mode)
            && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (::close(fd) == 0 && named)
            return name;
        ::unlink(name.c_str());
        // Some file systems and sandboxes refuse unnamed files or /proc: a named one will do.
    }
    std::string name = path + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    const bool filled = fill(fd, write, owner, mode);
    if (::close(fd) != 0 || !filled) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

} // namespace

bool isNullDevice(const struct stat &st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

int openRegularFile(const std::string &path)
{
    // A FIFO would wait for a writer, a device may be endless or do something when opened:
    // checked before the open and again on what was opened.
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
        || std::uint64_t(st.st_size) > profileSizeLimit)
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened
    {
    };
    if (fd >= 0
        && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino
            || opened.st_dev != st.st_dev)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        std::string next(target, std::size_t(n));
        if (next.front() != '/') {
            const auto slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = std::move(next);
    }
    return path;
}

bool replaceFile(const std::string &path, const Writer &write)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);

    struct stat old
    {
    };
    const bool exists = ::stat(path.c_str(), &old) == 0;
    const mode_t mode = exists ? old.st_mode & 07777 : newFileMode();
    const Owner owner{exists, old.st_uid, old.st_gid};

    const std::string name = writeBeside(folder, path, write, owner, mode);
    if (name.empty())
        return false;
    if (::rename(name.c_str(), path.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writeInPlace(const std::string &path, std::string_view text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    const bool written = ::fstat(fd, &st) == 0 && isNullDevice(st) && writeAll(fd, text);
    return ::close(fd) == 0 && written;
}

bool mayReplace(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT; // none yet: it is made
    if ((st.st_mode & S_IWUSR) == 0)
        return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace platform::ini
