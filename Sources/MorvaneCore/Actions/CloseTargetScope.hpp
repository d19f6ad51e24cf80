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
// The kind by the application's identifier alone: editors and browsers by their identifiers, every
// other application (and no application) a standard window.
AppCloseKind appCloseKindOf(std::optional<std::string_view> bundleId);

// Where the shortcut of a recorded click was found.
enum class ClickShortcutSource { none, axMenu, tooltip, menuCatalog, inferredTrafficLight };
// Raw strings are the case names.
std::string_view toString(ClickShortcutSource source);
std::optional<ClickShortcutSource> clickShortcutSourceFromString(std::string_view raw);
// How much a source is trusted when two disagree: axMenu 4, tooltip 3, menuCatalog 2,
// inferredTrafficLight 1, none 0.
int sourcePriority(ClickShortcutSource source);

} // namespace morvane
