#pragma once

#include "MorvaneCore/Windows/WindowCatalogRecords.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace morvane {

class WindowMRUTracker;

// Turns the window list, the applications' accessibility windows and the recency order into the
// switcher's rows and the row to select first. Stateless; blocks its caller at most the overall
// budget while it asks up to eight applications at once, each within its own budget.
namespace WindowCatalogCollector {

struct CollectionResult {
    std::vector<WindowSwitcherItem> items;
    std::int64_t initialSelectionIndex = -1;
    std::unordered_set<platform::WindowID> cgSupplementedWindowIDs;
    bool operator==(const CollectionResult&) const = default;
};

inline constexpr int maxParallelQueries = 8;

// `overallTimeout` none: no overall limit.
CollectionResult collect(const WindowSwitcherConfig& config, WindowSwitcherScope scope, std::optional<platform::ProcessID> targetPID,
                         const WindowMRUTracker& mruTracker, const WindowCatalogEnvironment& environment, double perAppTimeout,
                         std::optional<double> overallTimeout);

bool shouldExcludeAuxiliaryDialog(const WindowCatalogAXWindow& window, bool appHasStandardWindow);
std::int64_t suggestedInitialSelectionIndex(const std::vector<WindowSwitcherItem>& items, std::optional<platform::ProcessID> frontmostPID,
                                            const std::function<bool(platform::ProcessID, platform::ProcessID)>& isRelatedProcess);
// The first text that is not blank, trimmed; "Window" when none.
std::string resolveTitle(const std::optional<std::string>& a, const std::optional<std::string>& b, const std::optional<std::string>& c,
                         const std::optional<std::string>& d);
// Whether `a` is listed before `b`.
bool precedes(const WindowSwitcherItem& a, const WindowSwitcherItem& b, const WindowMRUTracker& tracker);

} // namespace WindowCatalogCollector

} // namespace morvane
