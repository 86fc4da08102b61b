// What the kernel tells of a process in /proc.

#include "proc.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace proc {

namespace {

// The field of /proc/PID/task/*/schedstat (0: time running, 1: time waiting, 2: times run),
// summed over the threads.
double schedstatOf(pid_t pid, int field)
{
    double sum = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error code, a process that is gone gives an empty walk and a sum of 0 instead of an
    // exception.
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double value = 0;
        // Reads up to and including the field, each value replacing the last: field 2 takes three
        // reads.
        for (int i = 0; i <= field; ++i)
            in >> value;
        // A thread that ended meanwhile fails to read and adds nothing.
        if (in)
            sum += value;
    }
    return sum;
}

} // namespace

long sleepsOf(pid_t pid)
{
    long total = 0;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    // Without an error code, this throws when the process is gone.
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

double cpuSeconds(pid_t pid)
{
    // The kernel counts in nanoseconds: 2.5e9 gives 2.5 seconds.
    return schedstatOf(pid, 0) / 1e9;
}

double timesScheduled(pid_t pid)
{
    return schedstatOf(pid, 2);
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
        // The key keeps its colon: "rchar: 42" is stored under "rchar:". Lines without a number in
        // second place are skipped.
        if (words >> key >> value)
            fields[key] = value;
    }
    return fields;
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
    // Counting the calling process itself includes the descriptor opened for this walk.
    return long(std::distance(std::filesystem::directory_iterator(fds), {}));
}

} // namespace proc
