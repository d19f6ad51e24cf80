// Pressing a recorded element in the live application: the press procedure over the installed
// accessibility service and workspace. Reads take a count of the element's children and one
// multi-attribute message (a huge list's first children apart), each under a 0.12 s messaging
// time-out; the press itself 0.15 s.
#include "MorvaneCore/ElementReading/UIElementReader.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/ElementReading/UIElementPress.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <set>

namespace morvane::UIElementInspector {

namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityValue;
using Element = AccessibilityElement;

constexpr double readTimeout = 0.12;
constexpr double pressTimeout = 0.15;
// A node with more children than this (a list of a hundred thousand rows) is counted and only
// its first `childSample` are searched: the press looks for a control, not for a row.
constexpr std::size_t childLimit = 128;
constexpr std::size_t childSample = 16;
constexpr int menuWalkLimit = 12;

// One value of a multi-attribute read.
struct Classified {
    enum class Kind { present, missing, unsupported, error };
    Kind kind = Kind::missing;
    AccessibilityValue value;
};

Classified classify(const AccessibilityValue& value) {
    if (value.isNull()) return {Classified::Kind::missing, value};
    if (const auto error = value.asError()) {
        if (*error == AccessibilityError::noValue) return {Classified::Kind::missing, value};
        if (*error == AccessibilityError::attributeUnsupported) return {Classified::Kind::unsupported, value};
        return {Classified::Kind::error, value};
    }
    return {Classified::Kind::present, value};
}

std::optional<std::vector<Classified>> readAll(platform::Accessibility& ax, const Element& element, const std::vector<std::string>& names) {
    ax.setMessagingTimeout(element, readTimeout);
    const auto values = ax.attributeValues(element, names, false);
    if (!values || values->size() != names.size()) return std::nullopt;
    std::vector<Classified> out;
    out.reserve(values->size());
    for (const auto& value : *values) out.push_back(classify(value));
    return out;
}

// An element, missing, or faulty (unsupported, an error, or present but not an element).
struct Slot {
    enum class Kind { element, missing, faulty };
    Kind kind = Kind::missing;
    Element element{};
    bool operator==(const Slot&) const = default;
};

Slot slotOf(const Classified& value, bool unsupportedIsMissing) {
    switch (value.kind) {
    case Classified::Kind::missing: return {};
    case Classified::Kind::unsupported: return unsupportedIsMissing ? Slot{} : Slot{Slot::Kind::faulty};
    case Classified::Kind::error: return {Slot::Kind::faulty};
    case Classified::Kind::present:
        if (const auto element = value.value.asElement()) return {Slot::Kind::element, *element};
        return {Slot::Kind::faulty};
    }
    return {};
}

Slot enclosingMenu(platform::Accessibility& ax, const Slot& focused) {
    if (focused.kind == Slot::Kind::missing) return {};
    if (focused.kind == Slot::Kind::faulty) return {Slot::Kind::faulty};
    static const std::vector<std::string> names{"AXRole", "AXParent"};
    std::set<std::uint64_t> seen;
    std::optional<Element> menu;
    Element current = focused.element;
    for (int step = 0;; ++step) {
        if (step >= menuWalkLimit) return {Slot::Kind::faulty};
        if (!seen.insert(std::hash<Element>{}(current)).second) return {Slot::Kind::faulty};
        const auto values = readAll(ax, current, names);
        if (!values || (*values)[0].kind != Classified::Kind::present || !(*values)[0].value.asString()) return {Slot::Kind::faulty};
        const std::string role = *(*values)[0].value.asString();
        if (!UIElementPressDetail::isMenuRole(role)) break;
        if (role == "AXMenu") menu = current;
        const auto parent = slotOf((*values)[1], false);
        if (parent.kind == Slot::Kind::faulty) return {Slot::Kind::faulty};
        if (parent.kind == Slot::Kind::missing) break;
        current = parent.element;
    }
    if (menu) return {Slot::Kind::element, *menu};
    return {};
}

struct ScopeShape {
    std::vector<Element> roots;
    std::optional<Element> window;
    bool operator==(const ScopeShape&) const = default;
};

std::optional<ScopeShape> buildScope(platform::Accessibility& ax, const Element& application, const UIElementAction& action, bool notFrontmost) {
    static const std::vector<std::string> names{"AXFocusedWindow", "AXMainWindow", "AXMenuBar", "AXFocusedUIElement", "AXExtrasMenuBar"};
    const auto values = readAll(ax, application, names);
    if (!values) return std::nullopt;
    const Slot focusedWindow = slotOf((*values)[0], false);
    const Slot mainWindow = slotOf((*values)[1], false);
    const Slot menuBar = slotOf((*values)[2], true);
    const Slot focused = slotOf((*values)[3], false);
    const Slot extras = slotOf((*values)[4], true);
    const std::string& role = action.role;
    const Slot menu = role.empty() || role == "AXMenuItem" ? enclosingMenu(ax, focused) : Slot{};

    ScopeShape shape;
    if (role == "AXMenuBarItem") {
        if (menuBar.kind == Slot::Kind::faulty || extras.kind == Slot::Kind::faulty) return std::nullopt;
        if (menuBar.kind == Slot::Kind::element) shape.roots.push_back(menuBar.element);
        if (extras.kind == Slot::Kind::element && extras != menuBar) shape.roots.push_back(extras.element);
        if (shape.roots.empty()) return std::nullopt;
        return shape;
    }
    if (role != "AXMenuItem" && focusedWindow.kind == Slot::Kind::faulty) return std::nullopt;
    if (role == "AXMenuItem" && menu.kind != Slot::Kind::element) return std::nullopt;
    if (focusedWindow.kind == Slot::Kind::element) {
        shape.window = focusedWindow.element;
    } else if (notFrontmost) {
        if (mainWindow.kind == Slot::Kind::faulty) return std::nullopt;
        if (mainWindow.kind == Slot::Kind::element) shape.window = mainWindow.element;
    }
    if (role != "AXMenuItem" && shape.window) shape.roots.push_back(*shape.window);
    if (role.empty() || role == "AXMenuItem") {
        if (menuBar.kind == Slot::Kind::faulty || menu.kind == Slot::Kind::faulty || extras.kind == Slot::Kind::faulty) return std::nullopt;
        const auto append = [&](const Slot& slot) {
            if (slot.kind == Slot::Kind::element && std::ranges::find(shape.roots, slot.element) == shape.roots.end()) {
                shape.roots.push_back(slot.element);
            }
        };
        append(menuBar);
        append(extras);
        append(menu);
    }
    if (shape.roots.empty()) return std::nullopt;
    return shape;
}

std::optional<UIElementPressNode<Element>> readNode(platform::Accessibility& ax, const Element& element) {
    static const std::vector<std::string> names{"AXTitle", "AXDescription", "AXHelp", "AXRoleDescription", "AXRole",
                                                "AXEnabled", "AXHidden", "AXIdentifier", "AXChildren"};
    static const std::vector<std::string> namesWithoutChildren(names.begin(), names.end() - 1);
    const auto pid = ax.processIdentifier(element);
    if (!pid || *pid <= 0) return std::nullopt;
    // The children are counted first: a few come with the other attributes, a huge list is never
    // sent whole.
    ax.setMessagingTimeout(element, readTimeout);
    const auto count = ax.attributeValueCount(element, "AXChildren");
    const bool noChildren = !count && (count.error() == AccessibilityError::noValue || count.error() == AccessibilityError::attributeUnsupported);
    if (!count && !noChildren) return std::nullopt;
    const bool huge = count && *count > childLimit;
    const auto values = readAll(ax, element, huge || noChildren ? namesWithoutChildren : names);
    if (!values) return std::nullopt;
    const auto& v = *values;
    const auto textOrBad = [](const Classified& c) { return c.kind == Classified::Kind::error || (c.kind == Classified::Kind::present && !c.value.asString()); };
    for (int i : {0, 1, 2, 3, 7}) {
        if (textOrBad(v[i])) return std::nullopt;
    }
    if (v[4].kind != Classified::Kind::present || !v[4].value.asString()) return std::nullopt;
    UIElementPressNode<Element> node;
    for (int i : {0, 1, 2, 3}) {
        if (v[i].kind != Classified::Kind::present) continue;
        if (auto text = UnicodeText::trimmed(*v[i].value.asString()); !text.empty()) {
            node.title = std::move(text);
            break;
        }
    }
    node.role = *v[4].value.asString();
    node.pid = *pid;
    if (huge) {
        const auto sample = ax.attributeElements(element, "AXChildren", 0, childSample);
        if (!sample) return std::nullopt;
        node.children = *sample;
        node.omittedChildren = *count - std::min(*count, sample->size());
    } else if (noChildren || v[8].kind == Classified::Kind::missing || v[8].kind == Classified::Kind::unsupported) {
        node.children = std::vector<Element>{};
    } else {
        const auto children = v[8].kind == Classified::Kind::present ? v[8].value.asElements() : std::nullopt;
        if (!children) return std::nullopt;
        // Grown past the limit since it was counted: searched in part, like any huge list.
        node.children = std::vector<Element>(children->begin(), children->begin() + static_cast<std::ptrdiff_t>(std::min(children->size(), childLimit)));
        node.omittedChildren = children->size() - node.children->size();
    }
    if (v[5].kind == Classified::Kind::present) node.enabled = v[5].value.asBoolean();
    if (v[6].kind == Classified::Kind::error) return std::nullopt;
    if (v[6].kind == Classified::Kind::present) {
        const auto hidden = v[6].value.asBoolean();
        if (!hidden) return std::nullopt;
        node.hidden = *hidden;
    }
    if (v[7].kind == Classified::Kind::present) node.identifier = *v[7].value.asString();
    return node;
}

UIElementPressEnvironment<Element> liveEnvironment() {
    UIElementPressEnvironment<Element> env;
    const auto services = platform::services();
    const auto ax = services->accessibility;
    const auto workspace = services->workspace;
    env.permitted = [permissions = services->permissions, ax] {
        if (isLiveAccessRefused() || !ax) return false;
        return permissions && permissions->isGranted(platform::PermissionKind::accessibility);
    };
    env.applications = [workspace](const std::string& bundle) {
        std::vector<UIElementPressApplication<Element>> out;
        if (!workspace) return out;
        for (const auto& app : workspace->applications(bundle)) {
            if (!app.bundleIdentifier || !platform::sameApplicationIdentifier(*app.bundleIdentifier, bundle) || app.pid <= 0 ||
                app.isTerminated)
                continue;
            const auto launched = app.launchDate ? app.launchDate : ProcessLaunchIdentity::safeLaunchTimeInterval(app);
            if (!launched) continue;
            UIElementPressApplication<Element> entry;
            entry.pid = app.pid;
            entry.bundle = bundle;
            entry.instance = *launched;
            entry.element = platform::Accessibility::applicationElement(app.pid);
            entry.alive = [app, launched = *launched] { return ProcessLaunchIdentity::isSameProcess(app, app.pid, launched); };
            out.push_back(std::move(entry));
        }
        return out;
    };
    env.frontmostPID = [workspace]() -> std::optional<std::int32_t> {
        const auto front = workspace ? workspace->frontmostApplication() : std::nullopt;
        if (!front) return std::nullopt;
        return front->pid;
    };
    env.scope = [ax](const UIElementPressApplication<Element>& app, const UIElementAction& action,
                     bool notFrontmost) -> std::optional<UIElementPressScope<Element>> {
        if (!ax) return std::nullopt;
        auto shape = buildScope(*ax, app.element, action, notFrontmost);
        if (!shape) return std::nullopt;
        UIElementPressScope<Element> scope;
        scope.roots = shape->roots;
        scope.current = [ax, element = app.element, action, notFrontmost, recorded = *shape] {
            return buildScope(*ax, element, action, notFrontmost) == recorded;
        };
        return scope;
    };
    env.read = [ax](const Element& element) { return ax ? readNode(*ax, element) : std::nullopt; };
    env.press = [ax](const Element& element) {
        if (!ax) return pressResult(AccessibilityError::apiDisabled);
        ax->setMessagingTimeout(element, pressTimeout);
        return pressResult(ax->performAction(element, "AXPress"));
    };
    env.now = [] { return monotonicNowSeconds(); };
    env.sameInstance = [](const std::any& a, const std::any& b) {
        const auto* x = std::any_cast<double>(&a);
        const auto* y = std::any_cast<double>(&b);
        return x && y && *x == *y;
    };
    env.limit = 400;
    env.timeout = 1.5;
    return env;
}

} // namespace

ActionExecutionResult pressResult(AccessibilityError error) {
    switch (error) {
    case AccessibilityError::success: return ActionExecutionResult::submitted();
    case AccessibilityError::apiDisabled: return pressFailure(UIElementPressFailure::permission);
    case AccessibilityError::illegalArgument:
    case AccessibilityError::actionUnsupported:
    case AccessibilityError::notImplemented: return pressFailure(UIElementPressFailure::refused);
    case AccessibilityError::invalidUIElement: return pressFailure(UIElementPressFailure::changed);
    default: break;
    }
    return ActionExecutionResult::indeterminate(L10n::tr("action.element.unknown"));
}

namespace {

// A press that found nothing because the desktop keeps the accessibility bus off says so, in the
// log and in its result, instead of blaming the button.
ActionExecutionResult withAccessibilityReason(ActionExecutionResult result, const UIElementAction& element) {
    const auto* failed = std::get_if<ActionExecutionResult::Failed>(&result.value);
    if (!failed) return result;
    const bool searched = failed->message == L10n::tr(localizationKey(UIElementPressFailure::notFound)) ||
                          failed->message == L10n::tr(localizationKey(UIElementPressFailure::searchLimit)) ||
                          failed->message == L10n::tr(localizationKey(UIElementPressFailure::unavailable));
    if (!searched) return result;
    const auto ax = platform::services()->accessibility;
    const auto why = ax ? ax->unavailableReason() : std::nullopt;
    if (!why) return result;
    FenroLog::warning("ElementPress", fmt::format("\"{}\" in {} cannot be looked for: {}", element.title, platform::KnownApplicationNames::ownName(element.bundleIdentifier), *why));
    return ActionExecutionResult::failed(L10n::tr("action.element.accessibility_off"));
}

} // namespace

ActionExecutionResult executePress(const UIElementAction& element, std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit) {
    const auto env = liveEnvironment();
    auto result = performPress(element, expectedPID, permit, env.now() + env.timeout, env);
    if (permit) {
        if (auto cancelled = permit->request()->cancellationResult()) return *cancelled;
    }
    return withAccessibilityReason(std::move(result), element);
}

bool press(const UIElementAction& element) {
    const auto env = liveEnvironment();
    const auto result = performPress(element, std::nullopt, nullptr, env.now() + env.timeout, env);
    return std::holds_alternative<ActionExecutionResult::Completed>(result.value) ||
           std::holds_alternative<ActionExecutionResult::Submitted>(result.value);
}

bool pressWouldBeRefused(const UIElementAction& element) {
    auto env = liveEnvironment();
    const auto ax = platform::services()->accessibility;
    // The whole procedure up to the press; the press only asks whether the element has an action.
    env.press = [ax](const Element& found) {
        if (!ax) return ActionExecutionResult::indeterminate(std::string());
        ax->setMessagingTimeout(found, pressTimeout);
        const auto names = ax->actionNames(found);
        if (!names) return ActionExecutionResult::indeterminate(std::string());
        return std::ranges::find(*names, "AXPress") != names->end() ? ActionExecutionResult::submitted()
                                                                     : pressFailure(UIElementPressFailure::refused);
    };
    const auto result = performPress(element, std::nullopt, nullptr, env.now() + env.timeout, env);
    const auto* failed = std::get_if<ActionExecutionResult::Failed>(&result.value);
    return failed && failed->message == L10n::tr(localizationKey(UIElementPressFailure::refused));
}

} // namespace morvane::UIElementInspector
