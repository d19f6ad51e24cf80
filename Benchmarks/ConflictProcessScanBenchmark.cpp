#include "MorvaneCore/Foundation/Conflicts/KnownConflictingTools.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"
#include "Platform/Host/DesktopFacilities.hpp"
#include "Platform/Host/OwnProcesses.hpp"

#include <benchmark/benchmark.h>

#include <dirent.h>

namespace {

using namespace morvane;

// One reading of the person's processes for the tools that run without a window, as the
// conflict detector makes it at most once in five seconds: every /proc entry of this user, its
// command name and arguments, matched against the table; the environment of a match is read for
// its display.
void BM_WindowlessToolScanOfTheProcessTable(benchmark::State& state) {
    std::size_t processes = 0;
    if (DIR* d = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(d)) processes += (*e->d_name >= '1' && *e->d_name <= '9') ? 1 : 0;
        ::closedir(d);
    }
    for (auto _ : state) {
        const auto tools = platform::OwnProcesses::names(
            [](std::string_view name) { return KnownConflictingTools::isWindowlessToolName(ConflictText::normalized(name)); });
        benchmark::DoNotOptimize(tools.size());
    }
    state.counters["processes"] = double(processes);
}
BENCHMARK(BM_WindowlessToolScanOfTheProcessTable)->Unit(benchmark::kMicrosecond);

// Deciding how a desktop's facilities are reached from what was seen: made at every look at the
// session (start, and at most every 30 s before an action).
void BM_PlanDesktopFacilities(benchmark::State& state) {
    platform::DesktopObservation seen;
    seen.desktops = platform::currentDesktopNames("ubuntu:GNOME");
    for (int i = 0; i < 120; ++i) seen.busNames.insert(":1." + std::to_string(i));
    seen.busNames.insert("org.gnome.Shell");
    seen.findProgram = [](const std::string& name) -> std::optional<std::string> { return "/usr/bin/" + name; };
    for (auto _ : state) benchmark::DoNotOptimize(platform::planDesktopFacilities(seen));
}
BENCHMARK(BM_PlanDesktopFacilities)->Unit(benchmark::kMicrosecond);

} // namespace
