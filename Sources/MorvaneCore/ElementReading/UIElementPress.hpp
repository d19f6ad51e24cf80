#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/UIElementAction.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "Platform/ApplicationIdentifier.hpp"

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

// Why a recorded element was not pressed.
// `searchLimit`: not found in what the search reached, while part of the tree was left unread (a
// list too long to walk, a subtree that did not answer in time, the node limit, the time limit);
// `unavailable`: the application answered nothing at all.
enum class UIElementPressFailure { permission, application, ambiguous, unavailable, changed, notFound, refused, searchLimit };

inline std::string_view localizationKey(UIElementPressFailure failure) {
    switch (failure) {
    case UIElementPressFailure::permission: return "action.element.permission";
    case UIElementPressFailure::application: return "action.element.application";
    case UIElementPressFailure::ambiguous: return "action.element.ambiguous";
    case UIElementPressFailure::unavailable: return "action.element.unavailable";
    case UIElementPressFailure::changed: return "action.element.changed";
    case UIElementPressFailure::notFound: return "action.element.not_found";
    case UIElementPressFailure::refused: return "action.element.refused";
    case UIElementPressFailure::searchLimit: return "action.element.search_limit";
    }
    return "action.element.unknown";
}

inline ActionExecutionResult pressFailure(UIElementPressFailure failure) {
    return ActionExecutionResult::failed(L10n::tr(localizationKey(failure)));
}

// What the press needs of one element.
template <typename E>
struct UIElementPressNode {
    std::string title;
    std::string role;
    std::optional<std::vector<E>> children; // none: unreadable
    std::int32_t pid = 0;
    std::optional<bool> enabled;             // none: no usable enabled state
    bool hidden = false;
    std::optional<std::string> identifier;
    // Children left out of `children`: a node with a huge child count (a list of a hundred
    // thousand rows) gives only its first few.
    std::size_t omittedChildren = 0;
};

// Where to search one application, and whether that place is still the same.
template <typename E>
struct UIElementPressScope {
    std::vector<E> roots;
    std::function<bool()> current;
};

// One running instance of the target application.
template <typename E>
struct UIElementPressApplication {
    std::int32_t pid = 0;
    std::string bundle;
    std::any instance;                       // this launch; compared with `sameInstance`
    E element{};
    std::function<bool()> alive;
};

// Everything the press procedure reaches outside itself; the live form works on accessibility
// elements, tests on a scripted tree.
template <typename E>
struct UIElementPressEnvironment {
    std::function<bool()> permitted;
    std::function<std::vector<UIElementPressApplication<E>>(const std::string&)> applications;
    std::function<std::optional<std::int32_t>()> frontmostPID;
    std::function<std::optional<UIElementPressScope<E>>(const UIElementPressApplication<E>&, const UIElementAction&, bool notFrontmost)> scope;
    std::function<std::optional<UIElementPressNode<E>>(const E&)> read;
    std::function<ActionExecutionResult(const E&)> press;
    std::function<double()> now;
    std::function<bool(const std::any&, const std::any&)> sameInstance;
    int limit = 400;
    double timeout = 1.5;
};

namespace UIElementPressDetail {

inline constexpr std::string_view pressableRoles[] = {"AXButton", "AXMenuItem", "AXMenuBarItem", "AXMenuButton", "AXPopUpButton",
                                                      "AXCheckBox", "AXRadioButton", "AXLink", "AXToolbarButton"};
inline constexpr std::string_view menuRoles[] = {"AXMenuItem", "AXMenu", "AXMenuBarItem", "AXMenuBar"};

inline bool isPressable(std::string_view role) { return std::ranges::find(pressableRoles, role) != std::end(pressableRoles); }
inline bool isMenuRole(std::string_view role) { return std::ranges::find(menuRoles, role) != std::end(menuRoles); }
inline bool allowsHiddenMenus(std::string_view role) { return role.empty() || role == "AXMenuItem" || role == "AXMenuBarItem"; }

template <typename E>
bool matches(const UIElementPressNode<E>& node, const UIElementAction& action) {
    if (action.role.empty() ? !isPressable(node.role) : node.role != action.role) return false;
    if (action.identifier) return node.identifier && *node.identifier == *action.identifier;
    const auto a = ExclusionText::lowercased(UnicodeText::trimmed(node.title));
    const auto b = ExclusionText::lowercased(UnicodeText::trimmed(action.title));
    return !a.empty() && a == b;
}

template <typename E>
bool eligibleWhenHidden(const UIElementPressNode<E>& node, const UIElementAction& action) {
    return !node.hidden || (allowsHiddenMenus(action.role) && isMenuRole(node.role));
}

inline bool requestOver(const ActionPermitPtr& permit) { return permit && permit->request()->isOver(); }

} // namespace UIElementPressDetail

namespace UIElementInspector {

// Finds the recorded element again in the live application and presses it: one application
// instance, a bounded depth-first search, re-validations before the press, and the permit begun
// right before it. Every failure is a result; nothing is pressed on a doubt. What the search
// cannot reach (an unreadable or slow subtree, the rest of a huge list, elements past the node
// limit) is skipped, so that one such part of a window does not hide the rest of it; a search
// that found nothing then says it stopped at its limit, and only an application that answered
// nothing at all is called unavailable.
template <typename E, typename Hash = std::hash<E>>
ActionExecutionResult performPress(const UIElementAction& action, std::optional<std::int32_t> expectedPID, const ActionPermitPtr& permit,
                                   double deadline, const UIElementPressEnvironment<E>& env) {
    using namespace UIElementPressDetail;
    using F = UIElementPressFailure;
    if (permit) {
        if (auto cancelled = permit->request()->cancellationResult()) return *cancelled;
    }
    if (!env.permitted()) return pressFailure(F::permission);
    if (action.bundleIdentifier.empty() || UnicodeText::trimmed(action.title).empty() ||
        (action.identifier && UnicodeText::trimmed(*action.identifier).empty())) {
        return pressFailure(F::notFound);
    }
    std::optional<std::int32_t> front;
    if (expectedPID) {
        if (*expectedPID <= 0 || env.frontmostPID() != expectedPID) return pressFailure(F::changed);
        front = expectedPID;
    } else {
        front = env.frontmostPID();
    }
    const auto sameBundle = [&](const std::vector<UIElementPressApplication<E>>& all, std::optional<std::int32_t> pid) {
        std::vector<UIElementPressApplication<E>> out;
        for (const auto& app : all) {
            if (app.pid > 0 && platform::sameApplicationIdentifier(app.bundle, action.bundleIdentifier) && (!pid || app.pid == *pid))
                out.push_back(app);
        }
        return out;
    };
    const auto candidates = sameBundle(env.applications(action.bundleIdentifier), std::nullopt);
    std::vector<UIElementPressApplication<E>> frontmost;
    for (const auto& app : candidates) {
        if (front && app.pid == *front) frontmost.push_back(app);
    }
    const auto& chosen = expectedPID || !frontmost.empty() ? frontmost : candidates;
    if (chosen.empty()) return pressFailure(F::application);
    if (chosen.size() > 1) return pressFailure(F::ambiguous);
    const auto app = chosen.front();
    if (!app.alive()) return pressFailure(F::changed);
    const bool isFront = expectedPID.has_value() || (front && app.pid == *front);
    if (isFront && env.frontmostPID() != app.pid) return pressFailure(F::changed);

    const auto checkpoint = [&]() -> std::optional<ActionExecutionResult> {
        if (requestOver(permit)) return ActionExecutionResult::cancelled();
        if (env.now() >= deadline) return pressFailure(F::unavailable);
        return std::nullopt;
    };
    const auto sameInstance = [&]() {
        const auto again = sameBundle(env.applications(action.bundleIdentifier), app.pid);
        return again.size() == 1 && env.sameInstance(again.front().instance, app.instance) && again.front().alive();
    };
    if (!sameInstance()) return pressFailure(F::changed);
    if (auto stop = checkpoint()) return *stop;

    const auto scope = env.scope(app, action, !isFront);
    if (!scope) return pressFailure(F::unavailable);
    const auto revalidate = [&]() {
        return app.alive() && (!isFront || env.frontmostPID() == app.pid) && sameInstance() && scope->current();
    };

    // Depth-first search from the roots.
    std::unordered_set<E, Hash> visited;
    std::vector<E> stack;
    bool incomplete = false; // part of the tree was skipped
    bool answered = false;   // at least one element was read
    const auto enqueue = [&](const E& element) {
        if (visited.contains(element)) return;
        if (static_cast<int>(visited.size()) >= env.limit) {
            incomplete = true;
            return;
        }
        visited.insert(element);
        stack.push_back(element);
    };
    const auto outOfTime = [&] { return pressFailure(answered ? F::searchLimit : F::unavailable); };
    for (const auto& root : scope->roots) enqueue(root);
    std::optional<E> found;
    while (!stack.empty()) {
        const E element = stack.back();
        stack.pop_back();
        if (env.now() >= deadline) return outOfTime();
        const auto node = env.read(element);
        if (requestOver(permit)) return ActionExecutionResult::cancelled();
        if (env.now() >= deadline) return outOfTime();
        if (!node) {
            // Unreadable or too slow to answer: its subtree is skipped, the rest still searched.
            incomplete = true;
            continue;
        }
        answered = true;
        if (node->pid != app.pid) return pressFailure(F::changed);
        if (node->hidden) {
            if (!allowsHiddenMenus(action.role) || !isMenuRole(node->role)) continue;
        }
        if (isPressable(node->role)) {
            if (!node->enabled && node->children && !node->children->empty()) return pressFailure(F::unavailable);
            if (node->enabled == false) continue;
        }
        if (matches(*node, action)) {
            if (!node->enabled) return pressFailure(F::unavailable);
            if (*node->enabled) {
                if (found) return pressFailure(F::ambiguous);
                found = element;
            }
        }
        if (!node->children || node->omittedChildren > 0) incomplete = true;
        if (!node->children) continue;
        for (const auto& child : *node->children) {
            if (requestOver(permit)) return ActionExecutionResult::cancelled();
            if (env.now() >= deadline) return outOfTime();
            enqueue(child);
        }
    }
    if (!found && !answered) return pressFailure(F::unavailable);
    if (!found && incomplete) return pressFailure(F::searchLimit);
    if (!found) return pressFailure(F::notFound);

    if (auto stop = checkpoint()) return *stop;
    if (!revalidate()) return pressFailure(F::changed);
    const auto node = env.read(*found);
    if (!node) return pressFailure(F::unavailable);
    if (node->pid != app.pid || !matches(*node, action) || node->enabled != true || !eligibleWhenHidden(*node, action)) {
        return pressFailure(F::changed);
    }
    if (auto stop = checkpoint()) return *stop;
    if (!revalidate()) return pressFailure(F::changed);
    if (auto stop = checkpoint()) return *stop;
    if (permit && !permit->request()->beginClaimed(permit->id(), false)) return ActionExecutionResult::cancelled();
    if (auto stop = checkpoint()) return *stop;
    return env.press(*found);
}

} // namespace UIElementInspector

} // namespace morvane
