#pragma once

#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"

#include <functional>
#include <string>
#include <vector>

namespace morvane {

// The sources the conflict detector reads; each is thread-safe. Tests replace them.
struct GestureConflictEnvironment {
    // One identifier per running application.
    std::function<std::vector<std::string>()> runningBundleIdentifiers;
    // One identifier per foreign process that owns an enabled tap.
    std::function<std::vector<std::string>()> activeEventTapOwnerBundleIdentifiers;
    std::function<std::vector<LiveEventTapDescriptor>()> liveEventTaps;
    // The person's own processes of known tools that run without a window, by process name.
    std::function<std::vector<std::string>()> windowlessToolProcesses;

    // Over the installed platform; every source is empty in a test run.
    static GestureConflictEnvironment live();
    // The running processes are read at most once in this many seconds; askers in between get the
    // last reading.
    static constexpr double processScanInterval = 5.0;
};

} // namespace morvane
