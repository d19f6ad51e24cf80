#pragma once

#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/WindowServer.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace morvane {

// One on-screen window as the focus code sees it.
struct WindowFocusSurface {
    std::uint32_t id = 0;
    platform::ProcessID pid = 0;
    // Alpha above 0.01, layer 0 or above, on screen, width and height above 0.
    bool visible = false;
    // An ordinary document window: layer 0 and at least 60 × 60.
    bool standard = false;
    platform::Rect frame;
    bool operator==(const WindowFocusSurface&) const = default;
};

enum class WindowPresence { visible, empty, unavailable };

// The strict reading of the window list: complete and clean, or unavailable.
struct WindowFocusSnapshot {
    // None: the list could not be read or was rejected.
    std::optional<std::vector<WindowFocusSurface>> surfaces;
    bool operator==(const WindowFocusSnapshot&) const = default;

    static WindowFocusSnapshot unavailable() { return {}; }
    static WindowFocusSnapshot of(std::vector<WindowFocusSurface> list) { return {std::move(list)}; }
    bool isUnavailable() const { return !surfaces.has_value(); }

    // The rows of a window-list query, or none when one row fails a check (a non-numeric or
    // non-integral id, pid or layer, an alpha outside 0...1, bad bounds, a repeated window number,
    // an on-screen value that is not a Boolean) or the list is longer than 10,000 rows.
    static std::optional<std::vector<WindowFocusSurface>> parseSurfaces(const std::optional<std::vector<platform::WindowRow>>& rows);
    static WindowFocusSnapshot parse(const std::optional<std::vector<platform::WindowRow>>& rows) { return {parseSurfaces(rows)}; }

    // Whether the process shows a visible window other than the excluded ones.
    WindowPresence presence(platform::ProcessID pid, const std::set<std::uint32_t>& excluding = {}) const;
};

// What must be seen on screen after a close, a close-all or a minimize.
struct WindowFocusProof {
    struct Closed {
        platform::ProcessID pid = 0;
        std::set<std::uint32_t> ids;
        bool all = false;
        bool operator==(const Closed&) const = default;
    };
    struct Minimized {
        platform::ProcessID pid = 0;
        std::uint32_t id = 0;
        bool operator==(const Minimized&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<None, Closed, Minimized> value;
    bool operator==(const WindowFocusProof&) const = default;

    static WindowFocusProof closed(platform::ProcessID pid, std::set<std::uint32_t> ids, bool all) {
        return {Closed{pid, std::move(ids), all}};
    }
    static WindowFocusProof minimized(platform::ProcessID pid, std::uint32_t id) { return {Minimized{pid, id}}; }
    static WindowFocusProof none() { return {None{}}; }

    // Built from the snapshot taken before the action.
    static WindowFocusProof make(WindowActionType action, platform::ProcessID pid, std::optional<std::uint32_t> window,
                                 const WindowFocusSnapshot& before);
    // Tested against a snapshot taken after it; `expectedFrame` is the window's frame before a
    // minimize: a window shrunk to at most 65 % of that area is on its way to the Dock.
    bool isSatisfied(const WindowFocusSnapshot& after, std::optional<platform::Rect> expectedFrame = std::nullopt) const;
};

} // namespace morvane
