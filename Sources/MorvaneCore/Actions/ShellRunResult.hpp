#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// What a shell command left behind: its output (standard output, then standard error), its exit
// status, and why it did not start or did not finish.
struct ShellRunResult {
    std::string output;
    std::int32_t status = 0;
    std::optional<std::string> launchError;
    // The script ran past its time limit and was stopped; `launchError` says so and `output` holds
    // what it wrote until then.
    bool timedOut = false;
    bool operator==(const ShellRunResult&) const = default;
};

// What an AppleScript run answered.
struct AppleScriptRunResult {
    std::optional<std::string> result;
    std::optional<std::string> error;
    bool operator==(const AppleScriptRunResult&) const = default;
};

} // namespace morvane
