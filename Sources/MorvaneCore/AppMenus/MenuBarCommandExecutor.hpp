#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/MenuBarCommandAction.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Identifiers.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One element of a menu tree as the executor reads it.
template <typename Element>
struct MenuBarExecutionNode {
    Element element;
    std::string role;     // empty when unknown
    std::string title;    // trimmed; empty when unknown
    bool isEnabled = true; // true when unknown
    std::vector<Element> children;
};

// Every platform access of a menu command's execution, so the walk runs over any element type.
template <typename Element>
struct MenuBarExecutionEnvironment {
    using PID = platform::ProcessID;
    std::function<bool()> isPermitted;
    std::function<std::optional<PID>()> frontmostPID;
    std::function<PID(PID, std::optional<std::string>)> resolveHostPID;
    std::function<std::optional<std::string>(PID)> bundleIDForPID;
    std::function<std::optional<std::vector<Element>>(PID)> menuBarChildren;
    // Why no menu bar could be read, when something other than the application is the cause
    // (the desktop has accessibility off); nothing otherwise, and the item counts as not found.
    std::function<std::optional<ActionExecutionResult>(PID)> whyNoMenuBar;
    std::function<std::optional<MenuBarExecutionNode<Element>>(const Element&)> readNode;
    std::function<ActionExecutionResult(const Element&)> pressElement;
    // Posts the chord; true when it was posted. The process id is the expected one as given.
    std::function<bool(const ShortcutAction&, std::optional<PID>, const ActionPermitPtr&)> postShortcut;
    std::function<double()> now = monotonicNowSeconds;
    double timeout = 0.25;
};

namespace MenuBarCommandExecutor {

// Runs the command against the live menu bar of the target application (the environment above
// over accessibility elements, a 0.25 s walk).
ActionExecutionResult execute(const MenuBarCommandAction& command, std::optional<platform::ProcessID> expectedPID,
                              const ActionPermitPtr& permit);

// Over the installed platform: accessibility elements, the workspace and the key poster.
MenuBarExecutionEnvironment<platform::AccessibilityElement> liveEnvironment();

// The toggled wordings of a title in matching form ("show sidebar" → {"hide sidebar"}).
std::set<std::string> toggledTitleVariants(std::string_view matchingTitle);

// A title in the form the walk compares: the button-title matching form (lower case, ellipses,
// colons and trailing counters removed).
std::string matchingKey(std::string_view title);

// The texts the walk answers with; the templates take the title.
ActionExecutionResult notFound(std::string_view title);
ActionExecutionResult disabled(std::string_view title);
ActionExecutionResult failedWithKey(std::string_view key);
ActionExecutionResult keyNotPosted();

bool isRelatedProcess(platform::ProcessID a, platform::ProcessID b);
// Whether the process's identifier may stand for the command's application (exact, ignoring
// case, or through the canonical host identifiers).
bool identifierMatches(std::string_view actual, std::string_view hint);

namespace detail {

template <typename Element>
std::vector<MenuBarExecutionNode<Element>> collectCandidates(const std::vector<Element>& elements, double deadline,
                                                             const MenuBarExecutionEnvironment<Element>& env) {
    std::vector<MenuBarExecutionNode<Element>> out;
    for (const Element& element : elements) {
        if (env.now() >= deadline) break;
        auto node = env.readNode(element);
        if (!node) continue;
        if (node->role != "AXMenu" && !node->title.empty()) {
            out.push_back(std::move(*node));
            continue;
        }
        if (node->role != "AXMenu" && node->children.empty()) continue; // a separator
        // A menu (or an untitled holder): its titled items stand in its place, one level deep.
        for (const Element& child : node->children) {
            if (env.now() >= deadline) break;
            auto item = env.readNode(child);
            if (item && !item->title.empty()) out.push_back(std::move(*item));
        }
    }
    return out;
}

std::string trimmed(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);

template <typename Element>
const MenuBarExecutionNode<Element>* bestMatch(std::string_view component,
                                               const std::vector<MenuBarExecutionNode<Element>>& candidates,
                                               bool allowsToggledVariants) {
    const std::string target = trimmed(component);
    if (target.empty() || candidates.empty()) return nullptr;
    // The first enabled node of a stage's selection wins, else its first node.
    auto pick = [&](auto&& selects) -> const MenuBarExecutionNode<Element>* {
        const MenuBarExecutionNode<Element>* first = nullptr;
        for (const auto& node : candidates) {
            if (!selects(node)) continue;
            if (node.isEnabled) return &node;
            if (!first) first = &node;
        }
        return first;
    };
    if (auto* hit = pick([&](const auto& n) { return n.title == target; })) return hit;
    if (auto* hit = pick([&](const auto& n) { return equalIgnoringCase(n.title, target); })) return hit;
    const std::string key = matchingKey(target);
    if (key.empty()) return nullptr;
    if (auto* hit = pick([&](const auto& n) { return matchingKey(n.title) == key; })) return hit;
    if (!allowsToggledVariants) return nullptr;
    const auto variants = toggledTitleVariants(key);
    if (variants.empty()) return nullptr;
    return pick([&](const auto& n) { return variants.contains(matchingKey(n.title)); });
}

} // namespace detail

// The walk over an explicit environment; synchronous, on the caller's thread.
template <typename Element>
ActionExecutionResult execute(const MenuBarCommandAction& command, std::optional<platform::ProcessID> expectedPID,
                              const ActionPermitPtr& permit, const MenuBarExecutionEnvironment<Element>& env) {
    std::vector<std::string> components;
    for (const auto& raw : command.menuPath) {
        if (auto component = detail::trimmed(raw); !component.empty()) components.push_back(std::move(component));
    }
    if (components.empty()) return notFound(command.cleanTitle());
    if (!env.isPermitted()) return failedWithKey("action.element.permission");

    platform::ProcessID target = 0;
    if (!expectedPID) {
        const auto front = env.frontmostPID();
        if (!front || *front <= 0) return failedWithKey("action.element.application");
        target = *front;
    } else {
        if (*expectedPID <= 0) return failedWithKey("action.element.application");
        target = *expectedPID;
        const auto front = env.frontmostPID();
        if (front && *front > 0 && *front != target && !isRelatedProcess(target, *front)) {
            return failedWithKey("action.element.changed");
        }
    }

    std::optional<std::string> hint;
    if (!command.bundleIdentifier.empty() && command.bundleIdentifier != "*") hint = command.bundleIdentifier;
    const platform::ProcessID host = env.resolveHostPID(target, hint);
    if (hint) {
        auto actual = env.bundleIDForPID(host);
        if (!actual) actual = env.bundleIDForPID(target);
        if (!identifierMatches(actual.value_or(""), *hint)) return failedWithKey("menu_picker.exec.app_mismatch");
    }

    // Posted only when the menu bar gave no way to the item; never after a failed check.
    auto fallback = [&]() -> ActionExecutionResult {
        if (!command.fallbackShortcut) return notFound(command.breadcrumbDisplay());
        return env.postShortcut(*command.fallbackShortcut, expectedPID, permit) ? ActionExecutionResult::submitted()
                                                                                : keyNotPosted();
    };
    auto cancellation = [&]() -> std::optional<ActionExecutionResult> {
        return permit ? permit->request()->cancellationResult() : std::nullopt;
    };

    const double start = env.now();
    const auto bar = env.menuBarChildren(host);
    if (!bar || bar->empty()) {
        if (!command.fallbackShortcut && env.whyNoMenuBar) {
            if (auto why = env.whyNoMenuBar(host)) return *why;
        }
        return fallback();
    }
    const double deadline = start + std::max(env.timeout, 0.05);

    std::vector<Element> current = *bar;
    std::optional<MenuBarExecutionNode<Element>> finalNode;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (env.now() >= deadline) return failedWithKey("action.element.unavailable");
        if (auto cancelled = cancellation()) return *cancelled;
        const auto candidates = detail::collectCandidates(current, deadline, env);
        const bool last = i + 1 == components.size();
        const auto* match = detail::bestMatch(components[i], candidates, i > 0 || last);
        if (!match) return fallback();
        if (last) {
            finalNode = *match;
        } else {
            current = match->children;
        }
    }
    if (!finalNode->isEnabled) return disabled(command.cleanTitle());
    if (auto cancelled = cancellation()) return *cancelled;
    if (permit && !permit->begin()) return cancellation().value_or(ActionExecutionResult::cancelled());
    return env.pressElement(finalNode->element);
}

} // namespace MenuBarCommandExecutor

} // namespace morvane
