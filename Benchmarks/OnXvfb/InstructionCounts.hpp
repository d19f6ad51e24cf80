#pragma once

// The program's instructions, thread by thread, under valgrind's callgrind: a figure that holds from
// run to run where its CPU time does not (a click's few hundred microseconds move with the cache and
// the machine's load by a fifth between two runs of the same program).

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace xvfbbench {

class InstructionCounts {
public:
    // Its counts are written in `folder`.
    explicit InstructionCounts(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A script that runs `binary` under callgrind, each thread counted apart; empty when it could
    // not be written or valgrind is not installed.
    std::string wrapperFor(const std::string& binary) const;
    // Counts from here on only.
    bool zero(pid_t pid) const;
    // The instructions each thread ran since `zero`, by callgrind's thread number: 1 is the main
    // thread, then each in the order it was made.
    std::map<int, long long> read(pid_t pid) const;

private:
    std::filesystem::path folder_;
};

} // namespace xvfbbench
