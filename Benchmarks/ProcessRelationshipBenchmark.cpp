#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Platform.hpp"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace morvane;

// A child that sleeps until it is killed.
pid_t sleepingChild() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    return pid;
}

// Two processes of one parent (this one) that are not each other's ancestors: asking whether
// they are related walks both lines of ancestors through the system's process table, as a
// shortcut on the release does for a window of another application above the target's.
void BM_RelationOfTwoSiblingProcesses(benchmark::State& state) {
    platform::install({});
    const pid_t a = sleepingChild(), b = sleepingChild();
    if (a <= 0 || b <= 0) {
        state.SkipWithError("no child process");
        return;
    }
    for (auto _ : state) {
        // The system's table as each question reads it.
        benchmark::DoNotOptimize(ProcessRelationship::isRelated(a, b));
    }
    for (const pid_t pid : {a, b}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_RelationOfTwoSiblingProcesses);

} // namespace
