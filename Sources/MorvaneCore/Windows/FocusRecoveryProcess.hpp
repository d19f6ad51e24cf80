#pragma once

#include <cstdint>

namespace morvane {

// A process told apart from a later one that reuses its pid by its launch time (seconds since 1970).
struct FocusRecoveryProcess {
    std::int32_t pid = 0;
    double launched = 0;
    bool operator==(const FocusRecoveryProcess&) const = default;
};

} // namespace morvane
