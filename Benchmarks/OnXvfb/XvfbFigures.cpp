/*
 * Turns raw samples and readings of /proc into the numbers the benchmark prints. Latency samples
 * are gathered in a Figure, and the medians and ratios taken from it all go through quantile. CPU
 * use works by snapshots: readTimes is called before and after a stretch of work, and the other
 * functions match the two readings by thread id. Nothing is kept between calls, so the caller
 * holds the earlier reading.
 */
#include "XvfbFigures.hpp"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>

namespace xvfbbench {

namespace fs = std::filesystem;

// Only differences between two calls mean anything; this clock does not jump when the wall clock
// is set.
long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Picks the nearest rank, with no interpolation: of 10 samples, q 0.9 gives 0.9 * 9 + 0.5 = 8.6,
// so index 8, the ninth smallest. Of 4 samples the median is the third smallest. The vector is
// taken by value because sorting must not disturb the caller's order, which the per-stroke
// functions rely on.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

void print(const Figure& f) {
    double sum = 0;
    for (double v : f.samples) sum += v;
    // Milliseconds to the hundredth: a click's latency moves by tenths of one.
    const int digits = f.unit == "ms" ? 2 : 1;
    // Columns are median, 90th percentile, maximum, mean, count and unit. Without samples the
    // count is 0 and so are the figures; max_element would have nothing to point at.
    std::printf("| %-60s | %9.*f | %9.*f | %9.*f | %9.*f | %5zu | %s\n", f.name.c_str(), digits, quantile(f.samples, 0.5), digits,
                quantile(f.samples, 0.9), digits, f.samples.empty() ? 0.0 : *std::max_element(f.samples.begin(), f.samples.end()),
                digits, f.samples.empty() ? 0.0 : sum / static_cast<double>(f.samples.size()), f.samples.size(), f.unit.c_str());
}

ProcessSize readProcessSize(pid_t pid) {
    ProcessSize size;
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    std::string key;
    while (status >> key) {
        long long value = 0;
        if (key == "VmRSS:" && status >> value) size.rssMB = static_cast<double>(value) / 1024.0;
        else if (key == "RssFile:" && status >> value) size.rssFileMB = static_cast<double>(value) / 1024.0;
        else if (key == "RssAnon:" && status >> value) size.rssAnonMB = static_cast<double>(value) / 1024.0;
        else if (key == "Threads:" && status >> value) size.threads = static_cast<int>(value);
        // Skips the unit or the values of a key not wanted, which would otherwise be read as keys.
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    std::error_code error;
    // Left empty when the link cannot be read, and then the mappings are not searched at all.
    const fs::path program = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
    std::ifstream smaps(fs::path("/proc") / std::to_string(pid) / "smaps");
    bool ofProgram = false;
    for (std::string line; !program.empty() && std::getline(smaps, line);) {
        // A mapping's first line ends with its path; its Rss line follows among the counts.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            // Holds for all the count lines up to the next mapping. The space before the path
            // keeps a longer path with the same ending from matching. Count lines such as
            // "AnonHugePages:" also start with a hex digit, but have no dash before their first
            // space.
            ofProgram = line.ends_with(" " + program.string());
        } else if (ofProgram && line.starts_with("Rss:")) {
            size.rssProgramMB += static_cast<double>(std::stoll(line.substr(4))) / 1024.0;
        }
    }
    // The error_code forms end the walk quietly if the process exits meanwhile, where the plain
    // ones would throw.
    for (auto it = fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", error); !error && it != fs::directory_iterator();
         it.increment(error))
        ++size.fds;
    // Which threads they are: a count above the few that always run says nothing of who started
    // the others.
    std::map<std::string, int> byName;
    for (auto it = fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name)) ++byName[name];
    }
    for (const auto& [name, count] : byName) {
        if (!size.threadNames.empty()) size.threadNames += ", ";
        size.threadNames += count > 1 ? name + " ×" + std::to_string(count) : name;
    }
    return size;
}

void printProcessSize(const std::string& when, const ProcessSize& size) {
    std::printf("  %s: RSS %.1f MB (file %.1f, of it the program's own %.1f; anonymous %.1f), %d threads, %d fds\n", when.c_str(),
                size.rssMB, size.rssFileMB, size.rssProgramMB, size.rssAnonMB, size.threads, size.fds);
    if (!size.threadNames.empty()) std::printf("    threads: %s\n", size.threadNames.c_str());
}

// Returns the median of the stroke-by-stroke ratios, then the ratio of the overall means. With
// perStroke 2, on {2,4,3,3} and off {1,2,3,3} give ratios 2 and 1, whose median here is 2, and
// means 3 / 2.25 = 1.33.
std::pair<double, double> pairedRatios(const Figure& on, const Figure& off, std::size_t perStroke) {
    const auto sum = [](const std::vector<double>& v, std::size_t from, std::size_t n) {
        double total = 0;
        for (std::size_t i = from; i < from + n && i < v.size(); ++i) total += v[i];
        return total;
    };
    std::vector<double> ratios;
    // Samples beyond the last full pair of strokes are left out of the ratios but still count in
    // the means.
    const std::size_t pairs = std::min(on.samples.size(), off.samples.size()) / std::max<std::size_t>(1, perStroke);
    for (std::size_t p = 0; p < pairs; ++p) {
        const double offSum = sum(off.samples, p * perStroke, perStroke);
        if (offSum > 0) ratios.push_back(sum(on.samples, p * perStroke, perStroke) / offSum);
    }
    const double offAll = sum(off.samples, 0, off.samples.size());
    const double means = offAll > 0 && !on.samples.empty()
                             ? (sum(on.samples, 0, on.samples.size()) / static_cast<double>(on.samples.size())) /
                                   (offAll / static_cast<double>(off.samples.size()))
                             : 0.0;
    return {ratios.empty() ? 0.0 : quantile(ratios, 0.5), means};
}

std::vector<double> strokeMedians(const Figure& f, std::size_t perStroke) {
    std::vector<double> medians;
    // A step of zero would never advance the loop below.
    if (perStroke == 0) return medians;
    // An incomplete last stroke is dropped: 7 samples at 3 a stroke give two medians.
    for (std::size_t begin = 0; begin + perStroke <= f.samples.size(); begin += perStroke) {
        const auto from = f.samples.begin() + static_cast<std::ptrdiff_t>(begin);
        medians.push_back(quantile(std::vector<double>(from, from + static_cast<std::ptrdiff_t>(perStroke)), 0.5));
    }
    return medians;
}

ThreadTimes readTimes(pid_t pid) {
    ThreadTimes t;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::ifstream stat(entry.path() / "schedstat");
        long long ns = 0, wait = 0, runs = 0;
        // The three numbers are time on the CPU, time waiting for one, and timeslices run. A
        // thread that ended since the listing is skipped.
        if (!(stat >> ns >> wait >> runs)) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        t.byTid[std::stoi(entry.path().filename().string())] = {name, {ns, runs}};
        t.ns += ns;
        t.runs += runs;
    }
    return t;
}

// Subtracts thread by thread, not total from total, since an ended thread takes its time out of
// the later total. With A 10 and B 5 before, A 12 and C 1 after, this gives 2 + 1 = 3, where the
// totals would give -2. What B ran after the first reading is lost.
std::pair<long long, long long> spentBetween(const ThreadTimes& before, const ThreadTimes& after) {
    long long ns = 0, runs = 0;
    for (const auto& [tid, entry] : after.byTid) {
        auto it = before.byTid.find(tid);
        ns += entry.second.first - (it != before.byTid.end() ? it->second.second.first : 0);
        runs += entry.second.second - (it != before.byTid.end() ? it->second.second.second : 0);
    }
    return {ns, runs};
}

// The set counts a thread once however many readings show it; one that began and ended between
// readings goes unseen.
std::size_t threadsStarted(const ThreadTimes& before, std::initializer_list<const ThreadTimes*> later) {
    std::set<int> started;
    for (const ThreadTimes* reading : later) {
        for (const auto& [tid, entry] : reading->byTid) {
            if (!before.byTid.contains(tid)) started.insert(tid);
        }
    }
    return started.size();
}

std::map<std::string, long long> threadDelta(const ThreadTimes& before, const ThreadTimes& after, bool runs) {
    std::map<std::string, long long> out;
    for (const auto& [tid, entry] : after.byTid) {
        long long base = 0;
        if (auto it = before.byTid.find(tid); it != before.byTid.end()) base = runs ? it->second.second.second : it->second.second.first;
        // Threads sharing a name are added together, under the name they had in the later reading.
        out[entry.first] += (runs ? entry.second.second : entry.second.first) - base;
    }
    return out;
}

} // namespace xvfbbench
