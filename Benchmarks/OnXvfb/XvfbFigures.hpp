#pragma once

// The whole-program benchmark's figures: samples with their name and unit, printed as a table row,
// the monotonic clock, and what the process holds.

#include <sys/types.h>

#include <string>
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

// What the process holds now: resident memory (all, file-backed, anonymous) in MB, threads and open
// file descriptors, and the threads' names (each with its count when several share one).
struct ProcessSize {
    double rssMB = 0, rssFileMB = 0, rssAnonMB = 0;
    int threads = 0, fds = 0;
    std::string threadNames;
};

ProcessSize readProcessSize(pid_t pid);
void printProcessSize(const std::string& when, const ProcessSize& size);

} // namespace xvfbbench
