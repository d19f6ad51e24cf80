#pragma once

#include <optional>
#include <string_view>

namespace morvane {

// What a close command closes. Raw strings are the case names.
enum class CloseTargetScope { tabOrEditor, windowOrWorkspace, allWindows };

std::string_view toString(CloseTargetScope scope);
std::optional<CloseTargetScope> closeTargetScopeFromString(std::string_view raw);

// How an application organises what it closes.
enum class AppCloseKind { multiWindowIDE, multiTabBrowser, standardWindow };

// Where the shortcut of a recorded click was found.
enum class ClickShortcutSource { none, axMenu, tooltip, menuCatalog, inferredTrafficLight };

} // namespace morvane
