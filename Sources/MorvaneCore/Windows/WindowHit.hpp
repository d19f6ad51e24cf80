#pragma once

#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/WindowServer.hpp"

#include <set>
#include <variant>
#include <vector>

namespace morvane {

// The answer of windowHit: a window, no window (a valid query that matched nothing), or an
// invalid query (refused before any row was read).
struct WindowHitResult {
    struct NoWindow {
        bool operator==(const NoWindow&) const = default;
    };
    struct Invalid {
        bool operator==(const Invalid&) const = default;
    };
    std::variant<WindowServerWindow, NoWindow, Invalid> value = NoWindow{};

    const WindowServerWindow* window() const { return std::get_if<WindowServerWindow>(&value); }
    bool isInvalid() const { return std::holds_alternative<Invalid>(value); }
    bool operator==(const WindowHitResult&) const = default;
};

inline constexpr std::size_t windowHitRowLimit = 10'000;

// Which window of the rows (front to back) lies under the point, or, by front process, the first
// layer-0 window of the front pid. Refuses more than 10,000 rows, a front pid <= 0, a launch time
// that is not positive and finite, and (by point) a non-finite point. By point: the first frame
// containing the point, else the first containing it grown by 2 pt.
WindowHitResult windowHit(const std::vector<platform::WindowRow>* rows, platform::Point point, bool byFrontProcess,
                          const FocusRecoveryProcess& front, const std::set<platform::WindowID>& excluded = {});
// The same by point over windows already read from their rows (front to back), with the same
// refusals: what a snapshot that keeps its rows parsed answers without reading them again.
WindowHitResult windowHitAmong(const std::vector<WindowServerWindow>& windows, platform::Point point, const FocusRecoveryProcess& front);

} // namespace morvane
