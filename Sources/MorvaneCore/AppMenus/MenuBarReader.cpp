/*
 * Reads an application's menu bar into a flat list of the commands that have a usable shortcut,
 * and finds the process that hosts the menus of a helper. readMenuBarCommands locates the bar and
 * starts a Walk there; collect then descends recursively, reading each child through
 * readMenuItemAttributes and extending the path of titles as it goes. Attributes are requested in
 * one batch, with copyAttributeValue as the one-by-one route when that fails. One deadline covers
 * the whole walk, and reaching it or a count limit ends the walk with the commands gathered so
 * far, not with an error.
 */
#include "MorvaneCore/AppMenus/MenuBarReader.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>

namespace morvane::MenuBarReader {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityValue;
using platform::ProcessID;

namespace {

// Compared with lowercased path titles, so the Latin entries must be lower case here.
constexpr std::array<std::string_view, 8> libraryMenuNames{
    "bookmarks", "书签", "書籤", "ブックマーク", "history", "历史记录", "歷史記錄", "履歴",
};

// The order is a contract with fill, which picks the field by index; moving or inserting a name
// means changing its cases too.
const std::vector<std::string> itemAttributeNames{
    "AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers", "AXMenuItemCmdVirtualKey", "AXMenuItemCmdGlyph", "AXEnabled",
};

std::shared_ptr<platform::Accessibility> accessibility() { return platform::services()->accessibility; }

// After one of these errors the element's remaining attributes are not requested. Any other error
// leaves just the one attribute absent.
bool isStoppingError(AccessibilityError error) {
    return error == AccessibilityError::apiDisabled || error == AccessibilityError::cannotComplete ||
           error == AccessibilityError::invalidUIElement;
}

// A value that is missing, null or an error value counts as absent.
std::optional<AccessibilityValue> present(const AccessibilityValue& value) {
    if (value.isNull() || value.asError()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> integerOf(const std::optional<AccessibilityValue>& value) {
    if (!value) return std::nullopt;
    if (auto number = value->asNumber()) return static_cast<std::int64_t>(*number);
    return std::nullopt;
}

// An absent value leaves the field at its default, so a partly readable item keeps whatever could
// be read.
void fill(MenuItemAttributes& out, std::size_t index, const std::optional<AccessibilityValue>& value) {
    if (!value) return;
    switch (index) {
    case 0:
        if (const auto* text = value->asString()) out.title = UnicodeText::trimmed(*text);
        break;
    case 1:
        if (const auto* text = value->asString()) out.commandCharacter = *text;
        break;
    // A value that is present but not numeric becomes 0 here, while the virtual key and glyph
    // become absent.
    case 2: out.modifiers = integerOf(value).value_or(0); break;
    case 3: out.virtualKey = integerOf(value); break;
    case 4: out.glyph = integerOf(value); break;
    case 5:
        if (auto flag = value->asBoolean()) {
            out.isEnabled = *flag;
        } else if (auto number = value->asNumber()) {
            out.isEnabled = *number != 0;
        }
        break;
    default: break;
    }
}

std::optional<platform::RunningApplication> runningApplication(ProcessID pid) {
    const auto workspace = platform::services()->workspace;
    return workspace ? workspace->application(pid) : std::nullopt;
}

bool isRegular(const std::optional<platform::RunningApplication>& app) {
    return app && app->activationPolicy == platform::ActivationPolicy::regular;
}

// Keeps references to the caller's strings, so it must not outlive them. It is built as an
// aggregate in member order, so reordering the members breaks the initialiser in
// readMenuBarCommands.
struct Walk {
    platform::Accessibility& ax;
    std::vector<AppMenuCommand> commands;
    std::size_t inspected = 0;
    double deadline = 0;
    const std::string& bundleId;
    const std::string& appName;
    const std::string& appVersion;
    const std::string& layoutID;

    // Tested on entry to collect and before each child, so once a limit is reached every open
    // level of the recursion returns.
    bool exhausted() const {
        return commands.size() >= maxCommands || inspected >= maxInspected || monotonicNowSeconds() >= deadline;
    }

    void collect(const AccessibilityElement& element, const std::vector<std::string>& path, int depth) {
        if (depth > maxDepth || exhausted()) return;
        ax.setMessagingTimeout(element, messagingTimeout);
        const auto value = ax.attributeValue(element, "AXChildren");
        if (!value) return;
        auto children = value->asElements();
        if (!children) return;
        // Depth counts tree levels, not titles, since the untitled menus between them count as
        // well. The bar is read at 0, a "History" bar item at 1, its untitled menu at 2 and an
        // item with a submenu at 3. The cut therefore applies inside submenus, while the entries
        // directly in the library menu are not trimmed.
        if (depth >= 3 && std::ranges::any_of(path, [](const std::string& component) {
                return std::ranges::find(libraryMenuNames, ExclusionText::lowercased(component)) != libraryMenuNames.end();
            })) {
            if (children->size() > libraryChildLimit) children->resize(libraryChildLimit);
        }
        for (const auto& child : *children) {
            if (exhausted()) return;
            ++inspected;
            const auto item = readMenuItemAttributes(child, deadline);
            if (item.title.empty()) {
                collect(child, path, depth + 1); // the untitled menu under a bar item
                continue;
            }
            // Each child extends its own copy, so siblings do not see each other's titles.
            auto childPath = path;
            childPath.push_back(item.title);
            // Skipping here comes before the recursion, so the whole recent-items submenu is left
            // out.
            if (AppMenuCommandCatalog::isRecentItemsTitle(item.title)) continue;
            // An item without a usable key, or one judged dynamic or private, adds no command, but
            // its children are still walked below.
            if (const auto key = canonicalKeyFromMenuItem(item.virtualKey, item.glyph, item.commandCharacter, item.modifiers);
                key && !AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(childPath, item.title, true)) {
                commands.push_back(AppMenuCommand::make(bundleId, appName, appVersion, childPath, item.title, *key,
                                                        std::nullopt, item.isEnabled, layoutID));
            }
            collect(child, childPath, depth + 1);
        }
    }
};

} // namespace

// Tries the cheapest answer first: the process itself if it is a regular application, then a
// running regular application with the same canonical identifier, then the nearest regular
// ancestor. If none fits, the given pid comes back unchanged.
ProcessID resolveMenuHostPID(ProcessID pid, const std::optional<std::string>& bundleIdHint) {
    if (pid <= 0) return pid;
    const auto app = runningApplication(pid);
    if (isRegular(app)) return pid;
    // A given hint takes precedence over the process's own identifier. With an empty identifier
    // the search by name is skipped and the ancestors are tried directly.
    std::optional<std::string> identifier = bundleIdHint;
    if (!identifier && app) identifier = app->bundleIdentifier;
    if (identifier && !identifier->empty()) {
        const std::string canonical = ProcessRelationship::canonicalBundleId(*identifier);
        if (const auto workspace = platform::services()->workspace) {
            for (const auto& candidate : workspace->runningApplications()) {
                if (candidate.isTerminated || candidate.activationPolicy != platform::ActivationPolicy::regular ||
                    candidate.pid < 1 || !candidate.bundleIdentifier) {
                    continue;
                }
                if (ProcessRelationship::canonicalBundleId(*candidate.bundleIdentifier) == canonical) return candidate.pid;
            }
        }
    }
    ProcessID current = pid;
    // Climbs at most four parents. With 900 started by 700 and 700 by a regular application 500,
    // the second round returns 500. A missing parent, or one with pid 1 or below, ends the climb
    // with the original pid, not the last ancestor reached.
    for (int level = 0; level < 4; ++level) {
        const auto parent = ProcessRelationship::parentPID(current);
        if (!parent || *parent <= 1) return pid;
        if (isRegular(runningApplication(*parent))) return *parent;
        current = *parent;
    }
    return pid;
}

// A missing service, an unreadable bar and a menu without shortcuts all give an empty list, so the
// caller cannot tell them apart.
std::vector<AppMenuCommand> readMenuBarCommands(ProcessID pid, const std::string& bundleId, const std::string& appName,
                                                const std::string& appVersion, const std::string& keyboardLayoutID) {
    const auto ax = accessibility();
    if (pid <= 0 || !ax) return {};
    const auto app = platform::Accessibility::applicationElement(pid);
    ax->setMessagingTimeout(app, messagingTimeout);
    const auto bar = ax->attributeValue(app, "AXMenuBar");
    if (!bar) return {};
    const auto barElement = bar->asElement();
    if (!barElement) return {};
    ax->setMessagingTimeout(*barElement, messagingTimeout);
    // The budget starts only now, so the time spent finding the bar is not charged to the walk.
    Walk walk{*ax, {}, 0, monotonicNowSeconds() + readBudget, bundleId, appName, appVersion, keyboardLayoutID};
    walk.collect(*barElement, {}, 0);
    // The explicit move is needed because a member of a local object would otherwise be copied on
    // return.
    return std::move(walk.commands);
}

MenuItemAttributes readMenuItemAttributes(const AccessibilityElement& element, std::optional<double> deadline) {
    MenuItemAttributes out;
    const auto ax = accessibility();
    if (!ax) return out;
    ax->setMessagingTimeout(element, messagingTimeout);
    const auto batch = ax->attributeValues(element, itemAttributeNames, false);
    // Values are assigned by index, so a batch of another length is ignored and the attributes are
    // read one by one instead.
    if (batch && batch->size() == itemAttributeNames.size()) {
        for (std::size_t i = 0; i < batch->size(); ++i) fill(out, i, present((*batch)[i]));
        return out;
    }
    // Returns the defaults at once instead of making up to six further requests to an element that
    // has just failed this way.
    if (!batch && isStoppingError(batch.error())) return out;
    for (std::size_t i = 0; i < itemAttributeNames.size(); ++i) {
        auto [goOn, value] = copyAttributeValue(itemAttributeNames[i], element, deadline);
        // Stopping keeps the fields already filled; the rest stay at their defaults.
        if (!goOn) break;
        fill(out, i, value);
    }
    return out;
}

// The flag says whether to go on to the next attribute, the second part is the value. True with no
// value means this attribute is absent; false means the deadline has passed, there is no service
// or a stopping error occurred. Without a deadline there is no time check.
std::pair<bool, std::optional<AccessibilityValue>> copyAttributeValue(std::string_view attribute, const AccessibilityElement& element,
                                                                      std::optional<double> deadline) {
    if (deadline && monotonicNowSeconds() >= *deadline) return {false, std::nullopt};
    const auto ax = accessibility();
    if (!ax) return {false, std::nullopt};
    const auto value = ax->attributeValue(element, attribute);
    if (value) return {true, present(*value)};
    return {!isStoppingError(value.error()), std::nullopt};
}

} // namespace morvane::MenuBarReader
