// What the kernel counts of a process: its memory (smaps_rollup) and its threads' time on a
// processor and wake-ups (schedstat), summed over all threads.

#include "bench.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {

std::map<std::string, long> readFields(const std::string &path)
{
    std::map<std::string, long> fields;
    std::ifstream in(path);
    std::string key;
    long value;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (words >> key >> value)
            fields[key] = value;
    }
    return fields;
}

namespace {

// The field of /proc/PID/task/*/schedstat (0: time running, 1: time waiting, 2: times run),
// summed over the threads.
double schedstatOf(pid_t pid, int field)
{
    double sum = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double value = 0;
        for (int i = 0; i <= field; ++i)
            in >> value;
        if (in)
            sum += value;
    }
    return sum;
}

} // namespace

double cpuSeconds(pid_t pid)
{
    return schedstatOf(pid, 0) / 1e9;
}

double timesScheduled(pid_t pid)
{
    return schedstatOf(pid, 2);
}

} // namespace bench
