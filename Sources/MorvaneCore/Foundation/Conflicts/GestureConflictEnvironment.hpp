#pragma once

#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"

#include <functional>
#include <string>
#include <vector>

namespace morvane {

// The three sources the conflict detector reads; each is thread-safe. Tests replace them.
struct GestureConflictEnvironment {
    // One identifier per running application.
    std::function<std::vector<std::string>()> runningBundleIdentifiers;
    // One identifier per foreign process that owns an enabled tap.
    std::function<std::vector<std::string>()> activeEventTapOwnerBundleIdentifiers;
    std::function<std::vector<LiveEventTapDescriptor>()> liveEventTaps;

    // Over the installed platform; every source is empty in a test run.
    static GestureConflictEnvironment live();
};

} // namespace morvane
