#pragma once

#include "MorvaneApp/AppState/Update/UpdateCheckOutcome.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

enum class UpdateAlertDecision { download, later, skipVersion };

// What the alert of one outcome shows, in the active language: title, the line under it, the
// buttons in order and, for a new release, its notes (the first 16,000 characters as received).
struct UpdateAlertContent {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    std::optional<std::string> releaseNotes;
    // The button Escape answers (Later, on the new-release alert); none: the platform's default.
    std::optional<std::size_t> escapeButton;
    bool operator==(const UpdateAlertContent&) const = default;
};

// None for `cancelled`, which shows nothing.
std::optional<UpdateAlertContent> makeUpdateAlert(const UpdateCheckOutcome& outcome);
// The decision a pressed button (0-based; none: closed) stands for.
UpdateAlertDecision updateAlertDecision(const UpdateCheckOutcome& outcome, std::optional<std::size_t> pressed);

} // namespace morvane::app
