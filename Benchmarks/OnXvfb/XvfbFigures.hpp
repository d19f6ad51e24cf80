#pragma once

// The whole-program benchmark's figures: samples with their name and unit, printed as a table row,
// the monotonic clock, and what the process holds.

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace xvfbbench {

long long monotonicNs();

struct Figure {
    std::string name;
    std::string unit;
    std::vector<double> samples;
};

double quantile(std::vector<double> v, double q);
void print(const Figure& f);

// The median of the per-stroke ratios (the strokes drawn in turn pair up in order: each pair from
// the same moment of the machine) and the ratio of the means, of `on` over `off`, whose samples
// come `perStroke` to a stroke.
std::pair<double, double> pairedRatios(const Figure& on, const Figure& off, std::size_t perStroke);
// The median move of each stroke, in the order drawn: on a shared machine a stroke's ordinary moves
// run at one of two speeds for the whole stroke, and which lane the slow strokes land on moves a
// cell's ratio of means.
std::vector<double> strokeMedians(const Figure& f, std::size_t perStroke);

// What the process holds now: resident memory (all, file-backed, anonymous) in MB, the part of it
// that is the program's own file (its code: it grows when the start-up order is out of date), threads
// and open file descriptors, and the threads' names (each with its count when several share one).
struct ProcessSize {
    double rssMB = 0, rssFileMB = 0, rssAnonMB = 0, rssProgramMB = 0;
    int threads = 0, fds = 0;
    std::string threadNames;
};

ProcessSize readProcessSize(pid_t pid);
void printProcessSize(const std::string& when, const ProcessSize& size);

// What each thread of a process has spent, from /proc/<pid>/task/*/schedstat: time on CPU and the
// times it ran.
struct ThreadTimes {
    std::map<int, std::pair<std::string, std::pair<long long, long long>>> byTid; // tid → name, (ns, runs)
    long long ns = 0;
    long long runs = 0;
};

ThreadTimes readTimes(pid_t pid);
// What the process spent between two readings (ns, runs), over the threads alive at the second:
// a thread that ended in between takes its counts along, and a total taken over each reading
// would then go down.
std::pair<long long, long long> spentBetween(const ThreadTimes& before, const ThreadTimes& after);
// Per thread name, between two readings: the CPU (ns), or with `runs` the times each thread ran.
std::map<std::string, long long> threadDelta(const ThreadTimes& before, const ThreadTimes& after, bool runs = false);
// How many threads are in any of the `later` readings and not in `before`: the threads started in
// between (one that started and ended between two readings is in none of them).
std::size_t threadsStarted(const ThreadTimes& before, std::initializer_list<const ThreadTimes*> later);

} // namespace xvfbbench
