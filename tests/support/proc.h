#pragma once

// What the kernel tells of a process in /proc, for the tests, the soak and the benchmark.
// Plain C++.

#include <map>
#include <string>

#include <sys/types.h>

namespace proc {

// How often the process's threads have gone to sleep of their own accord so far (voluntary
// context switches): each wake-up ends in one, and a thread merely preempted adds none, so the
// tests' "no wake-up while idle" is not upset by a busy machine.
long sleepsOf(pid_t pid);

// How often the process's threads have been put on a processor so far (schedstat's third
// field): every wake-up counts one, preemptions too. The benchmark's stricter count.
double timesScheduled(pid_t pid);
// CPU time of all the process's threads, in nanoseconds as the scheduler counts it: far finer
// than the clock ticks of /proc/PID/stat, which an idle program hardly reaches in a minute.
double cpuSeconds(pid_t pid);

// A /proc file of "key value" lines, such as smaps_rollup.
std::map<std::string, long> readFields(const std::string &path);
// A number of /proc/PID/status ("VmRSS:", "Threads:"); -1 when it is not there.
long statusField(pid_t pid, const char *field);
long openFiles(pid_t pid);

} // namespace proc
