#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a close command closes where it is shown: ⌘W closes a tab in a browser or an editor but
// the window in an ordinary application, ⇧⌘W an editor's project window, ⌥⌘W every window. Pure
// functions over constant tables; the colours and the pill are the interface's.
namespace morvane::CloseScopeUI {

// Everything a view needs to show one scope in one application.
struct DisplayInfo {
    CloseTargetScope scope = CloseTargetScope::windowOrWorkspace;
    std::string badgeText;
    std::string contextTitle;    // the application's own title, "Close Current Web Tab"
    std::string contextSubtitle; // "Current tab only"
    std::string symbolName;
    AppCloseCapability capability;

    bool operator==(const DisplayInfo&) const = default;
};

// The scope of a shortcut in an application, optionally known as the shortcut of the menu item
// with `menuPath` and `title` (pass empty ones without a menu item).
std::optional<CloseTargetScope> inferScope(const ShortcutAction& shortcut, std::optional<std::string_view> bundleId,
                                           const std::vector<std::string>& menuPath, std::string_view title);
// The scope of a rule's action.
std::optional<CloseTargetScope> inferScope(const ActionModel& action, std::optional<std::string_view> bundleId);
// The scope of a recorded click.
std::optional<CloseTargetScope> inferScope(const CapturedClickAction& click);

bool isBareCmdW(const ShortcutAction& shortcut);
bool isShiftCmdW(const ShortcutAction& shortcut);
bool isCloseAllShortcut(const ShortcutAction& shortcut);
// Titles that name no scope of their own ("Close", "关闭", ...).
bool isBareCloseTitle(std::string_view text);
// Generic close rule names that say nothing about the scope ("Close Tab / Window", ...).
bool isAmbiguousCloseRuleName(std::string_view text);

// Trimmed; none for an absent or empty identifier and for "*" (the global profile).
std::optional<std::string> normalizedBundleId(std::optional<std::string_view> bundleId);
// The normalised identifier, else the one the application's name stands for.
std::optional<std::string> effectiveBundleId(std::optional<std::string_view> bundleId, std::optional<std::string_view> appName);
// The identifier of a well-known application by its name (any letter case), or none.
std::optional<std::string> fallbackBundleId(std::optional<std::string_view> appName);

std::string badgeText(CloseTargetScope scope);
std::string symbolName(CloseTargetScope scope);

DisplayInfo displayInfo(CloseTargetScope scope, std::optional<std::string_view> bundleId);
std::optional<DisplayInfo> displayInfo(const ActionModel& action, std::optional<std::string_view> bundleId);

// "File › Close Window" from a menu path; none for no components or a single bare close title.
std::optional<std::string> formattedBreadcrumb(const std::vector<std::string>& menuPath);
// The breadcrumb unless it only repeats the item's own title.
std::optional<std::string> visibleMenuBreadcrumb(const std::vector<std::string>& menuPath, std::string_view title);

} // namespace morvane::CloseScopeUI
