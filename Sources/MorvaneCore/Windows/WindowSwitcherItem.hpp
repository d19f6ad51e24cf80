#pragma once

#include "Platform/Host/ApplicationPresentation.hpp"

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// How a session is held: by a key (commits on its release) or open until a command ends it.
enum class WindowSwitcherPresentationMode { holdModifier, interactiveSticky };
std::string_view toString(WindowSwitcherPresentationMode value);
std::optional<WindowSwitcherPresentationMode> windowSwitcherPresentationModeFromString(std::string_view raw);

// What a row offers without switching to it.
enum class WindowSwitcherInlineAction { closeWindow, toggleMinimize, toggleHideApp, quitApp };
std::string_view toString(WindowSwitcherInlineAction value);
std::optional<WindowSwitcherInlineAction> windowSwitcherInlineActionFromString(std::string_view raw);

// One row of the panel: a window, or (window 0) a running application without windows.
struct WindowSwitcherItem {
    platform::WindowID windowID = 0;
    platform::ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::string appName;
    std::string title;
    platform::Rect frame;
    std::optional<platform::DisplayID> screenID;
    bool isMinimized = false;
    // False for windows known only from the window server's list.
    bool hasVerifiedMinimizedState = false;
    bool isHidden = false;
    bool isFullscreen = false;
    bool isFocused = false;
    bool isAccessoryOwner = false;
    bool isOnInactiveSpace = false;
    std::optional<std::int64_t> mruRank;
    std::int64_t zOrderIndex = 0;

    // "pid:windowID": the identity that keeps the selection across refreshes.
    std::string id() const;
    // Who the application-presentation service shows for the row: its application and window.
    platform::ApplicationSubject presentationSubject() const { return {bundleIdentifier.value_or(""), windowID, ""}; }
    bool isWindowlessApp() const { return windowID == 0; }

    bool operator==(const WindowSwitcherItem&) const = default;
};

// One element of the recency order.
struct WindowMRURecord {
    platform::ProcessID pid = 0;
    platform::WindowID windowID = 0;
    bool operator==(const WindowMRURecord&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::WindowSwitcherItem> {
    std::size_t operator()(const morvane::WindowSwitcherItem& value) const noexcept;
};
template <>
struct std::hash<morvane::WindowMRURecord> {
    std::size_t operator()(const morvane::WindowMRURecord& value) const noexcept {
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(value.pid)) << 32) | value.windowID);
    }
};
