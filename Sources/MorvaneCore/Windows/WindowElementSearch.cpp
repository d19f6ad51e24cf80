/*
 * Finds the accessibility element that stands for a given window ID within one application. It
 * searches the application's window list first and, if fallbacks are allowed, the focused and main
 * windows and then the application's children. All passes share a set of visited elements, and a
 * match must also belong to the application's process and look like a usable window. The mutation
 * control is consulted around the platform reads, so a search that is no longer wanted ends early,
 * reporting the control's recorded failure if it has one.
 */
#include "MorvaneCore/Windows/WindowElementSearch.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <unordered_set>

namespace morvane {

namespace {

using platform::AccessibilityElement;
// This error ends the search even when fallbacks are allowed, since the other reads go through the
// same disabled interface.
constexpr platform::AccessibilityError apiDisabled = platform::AccessibilityError::apiDisabled;
// A window list longer than this fails the search, while a longer child list is merely cut off
// here.
constexpr std::size_t maximumElements = 400;

ActionExecutionResult unavailableFailure() { return ActionExecutionResult::failed(L10n::tr("action.element.unavailable")); }

// An application's children can also be menus and other elements, so the child pass demands a
// window-like role; a missing role does not qualify.
bool isChildWindowRole(const std::optional<std::string>& role) {
    return role && (*role == "AXWindow" || *role == "AXDialog" || *role == "AXSheet" || *role == "AXSystemDialog");
}

} // namespace

namespace WindowLookup {

// Reads a node and repeats the read once if it carries a failure. The second node is returned even
// if it failed too, so callers still check its failure. An empty result means there was no node or
// the control became invalid.
std::optional<WindowLookupNode> readNodeRetrying(const AccessibilityElement& element, const WindowLookupEnvironment& env,
                                                 WindowMutationControl& control) {
    if (!control.isStillValid()) return std::nullopt;
    auto node = env.read(element);
    if (!node || !control.isStillValid()) return std::nullopt;
    if (!node->failure) return node;
    if (!control.isStillValid()) return std::nullopt;
    auto again = env.read(element);
    if (!again || !control.isStillValid()) return std::nullopt;
    return again;
}

WindowElementSearchResult findWindowElement(std::uint32_t window, const AccessibilityElement& application,
                                            const WindowLookupEnvironment& env, WindowMutationControl& control, bool fallbacks,
                                            double minimumSide) {
    auto fail = [](ActionExecutionResult r) { return WindowElementSearchResult::failed(std::move(r)); };
    // A failure recorded by the control takes precedence over the caller's, as it tells why the
    // operation stopped.
    auto recordedOr = [&](ActionExecutionResult fallback) { return fail(control.failure().value_or(std::move(fallback))); };
    auto recordedOrCancelled = [&] { return recordedOr(ActionExecutionResult::cancelled()); };

    if (window == 0 || !control.isStillValid()) return recordedOr(unavailableFailure());
    const auto owner = env.owner(application);
    if (!owner || *owner <= 0) return recordedOr(unavailableFailure());

    std::unordered_set<AccessibilityElement> visited;
    std::optional<AccessibilityElement> accepted;
    const auto list = env.windows(application);
    if (!control.isStillValid()) return recordedOrCancelled();
    // The failure of a later pass names the window list's error when that read failed.
    const auto windowsFailure = [&] {
        if (const auto code = list.failedCode()) return axElementFailureText(*code);
        return unavailableFailure();
    };
    bool toFallbacks = false;
    if (const auto code = list.failedCode()) {
        if (*code == apiDisabled) return fail(axElementFailureText(*code));
        if (!fallbacks) return fail(axElementFailureText(*code));
        // With fallbacks, an unreadable list is not final; its error is kept and reported by
        // windowsFailure if the later passes fail as well.
        toFallbacks = true;
    } else if (!list.isValue()) {
        if (!fallbacks) return fail(unavailableFailure());
        toFallbacks = true;
    } else if (list.get()->size() > maximumElements) {
        return fail(unavailableFailure());
    }

    if (!toFallbacks) {
        for (const auto& element : *list.get()) {
            // An element listed twice is examined once, so it is not mistaken for two windows
            // sharing an ID.
            if (!visited.insert(element).second) continue;
            if (!control.isStillValid()) return recordedOrCancelled();
            const auto node = readNodeRetrying(element, env, control);
            if (!node) return recordedOr(unavailableFailure());
            // The ID is compared before the failure is looked at, so an incomplete read of some
            // other window does not end the search.
            if (!node->id || *node->id != window) continue;
            if (node->failure) return fail(*node->failure);
            // The loop runs on after a match so that a second, different element with the same ID
            // is noticed; that ambiguity fails the search instead of picking one.
            if (!node->pid || *node->pid != *owner || !WindowLookupNode::isStandardUsable(node, fallbacks, false, minimumSide) ||
                accepted)
                return fail(unavailableFailure());
            accepted = element;
        }
        if (accepted) return WindowElementSearchResult::found(*accepted);
        if (!fallbacks) return fail(unavailableFailure());
    }

    // Focused comes before main. Elements seen in the list are skipped, and when both answers are
    // the same element it is read once. A read without a value just moves on to the next.
    for (const auto* read : {&env.focused, &env.main}) {
        if (!control.isStillValid()) return recordedOrCancelled();
        const auto answer = (*read)(application);
        if (!control.isStillValid()) return recordedOrCancelled();
        if (answer.failedCode() == std::optional(apiDisabled)) return fail(axElementFailureText(apiDisabled));
        const auto* element = answer.get();
        if (!element || !visited.insert(*element).second) continue;
        const auto node = readNodeRetrying(*element, env, control);
        if (!node) return recordedOr(windowsFailure());
        if (!node->id || *node->id != window) continue;
        if (node->failure) return fail(*node->failure);
        if (!node->pid || *node->pid != *owner || !WindowLookupNode::isStandardUsable(node, true, false, minimumSide) || accepted)
            return fail(windowsFailure());
        accepted = *element;
    }
    if (accepted) return WindowElementSearchResult::found(*accepted);

    if (!control.isStillValid()) return recordedOrCancelled();
    const auto children = env.children(application);
    if (!control.isStillValid()) return recordedOrCancelled();
    if (children.failedCode() == std::optional(apiDisabled)) return fail(axElementFailureText(apiDisabled));
    if (const auto* items = children.get()) {
        std::size_t examined = 0;
        for (const auto& element : *items) {
            if (examined++ >= maximumElements) break;
            if (!visited.insert(element).second) continue;
            if (!control.isStillValid()) return recordedOrCancelled();
            // This pass is more forgiving: a child that cannot be read is skipped instead of
            // ending the search, which is why the retry is written out here and not left to
            // readNodeRetrying.
            auto node = env.read(element);
            if (!node) continue;
            if (node->failure) {
                if (!control.isStillValid()) continue;
                node = env.read(element);
                if (!node || !control.isStillValid()) continue;
            }
            if (!node->id || *node->id != window) continue;
            if (node->failure) return fail(*node->failure);
            // A known minimized state must be false. Where the attribute is unsupported or
            // missing, the element must be reported visible instead; another kind of failed read
            // does not pass.
            const bool minimizedOk = node->minimized.get() ? !*node->minimized.get()
                                     : (node->minimized.isUnsupported() || node->minimized.isMissing()) && node->visible == true;
            const auto* subrole = node->subrole.get();
            // An absent subrole is accepted, but one whose read failed is not, because the desktop
            // element could not be ruled out.
            const bool ok = node->pid && *node->pid == *owner && isChildWindowRole(node->role) && node->frame &&
                            isValidWindowFrame(*node->frame) && node->frame->size.width >= minimumSide &&
                            node->frame->size.height >= minimumSide && !node->subrole.failedCode() &&
                            !(subrole && *subrole == "AXDesktop") && minimizedOk && !accepted;
            // The right ID on an unusable or second element ends the search with a failure; later
            // children are not tried.
            if (!ok) return fail(windowsFailure());
            accepted = element;
        }
        if (accepted) return WindowElementSearchResult::found(*accepted);
    }
    return fail(windowsFailure());
}

} // namespace WindowLookup

} // namespace morvane
