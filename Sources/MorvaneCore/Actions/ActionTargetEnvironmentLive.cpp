#include "MorvaneCore/Actions/ActionTargetEnvironment.hpp"

#include "Platform/Accessibility.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <string>
#include <utility>
#include <vector>

namespace morvane {
namespace {

using platform::AccessibilityError;
using platform::AccessibilityValue;
using Attribute = ActionTargetAttribute;

struct ReadAttribute {
    Attribute kind = Attribute::unavailable;
    AccessibilityValue value;
};

// All named attributes of the element in one message, each classified.
std::vector<ReadAttribute> readTargetAttributes(platform::Accessibility& ax, const platform::AccessibilityElement& element,
                                                const std::vector<std::string>& names) {
    (void)ax.setMessagingTimeout(element, 0.15);
    std::vector<ReadAttribute> out(names.size());
    const auto values = ax.attributeValues(element, names, false);
    if (!values || values->size() != names.size()) return out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const AccessibilityValue& v = (*values)[i];
        if (v.isNull()) {
            out[i].kind = Attribute::missing;
        } else if (const auto error = v.asError()) {
            out[i].kind = *error == AccessibilityError::noValue              ? Attribute::missing
                          : *error == AccessibilityError::attributeUnsupported ? Attribute::unsupported
                                                                               : Attribute::unavailable;
        } else {
            out[i] = {Attribute::value, v};
        }
    }
    return out;
}

std::optional<platform::AccessibilityElement> elementOf(const ReadAttribute& a) {
    return a.kind == Attribute::value ? a.value.asElement() : std::nullopt;
}

// Readable: no value, or an element.
bool readableElement(const ReadAttribute& a) { return a.kind == Attribute::missing || elementOf(a).has_value(); }

std::optional<std::string> textOf(const ReadAttribute& a) {
    if (a.kind != Attribute::value) return std::nullopt;
    if (const std::string* s = a.value.asString()) return *s;
    return std::nullopt;
}

// A text attribute that could not be read, or that holds something else than text.
bool unreadableText(const ReadAttribute& a) {
    return a.kind == Attribute::unavailable || (a.kind == Attribute::value && a.value.asString() == nullptr);
}

} // namespace

std::optional<ActionTargetState> ActionTargetEnvironment::liveRead(ActionTargetScope scope) {
    const auto services = platform::services();
    if (!services->workspace) return std::nullopt;
    const std::shared_ptr<platform::Workspace> workspace = services->workspace;
    const auto app = workspace->frontmostApplication();
    if (!app || app->pid < 1 || app->isTerminated || !app->launchDate) return std::nullopt;

    ActionTargetState state;
    state.pid = app->pid;
    state.process = *app->launchDate;
    state.alive = [workspace, pid = app->pid, launch = *app->launchDate] {
        const auto now = workspace->application(pid);
        return now && !now->isTerminated && now->launchDate == launch;
    };
    if (scope == ActionTargetScope::application) return state;

    // This port reads its own windows through the accessibility interface too. Without that
    // interface nothing past the process can be verified.
    if (!services->accessibility) {
        state.windowReadable = state.focusReadable = state.documentReadable = false;
        return state;
    }
    platform::Accessibility& ax = *services->accessibility;
    const auto appElement = platform::Accessibility::applicationElement(app->pid);
    std::vector<std::string> names{"AXFocusedWindow"};
    if (scope == ActionTargetScope::focus) names.push_back("AXFocusedUIElement");
    const auto attributes = readTargetAttributes(ax, appElement, names);

    state.window = elementOf(attributes[0]);
    state.windowReadable = readableElement(attributes[0]);
    if (scope == ActionTargetScope::focus) {
        state.focus = elementOf(attributes[1]);
        state.focusReadable = readableElement(attributes[1]);
        bool documentReadable = true;
        if (state.window) {
            const auto windowTexts = readTargetAttributes(ax, *state.window, {"AXDocument", "AXTitle"});
            state.document = {textOf(windowTexts[0]), textOf(windowTexts[1])};
            documentReadable = !unreadableText(windowTexts[0]) && !unreadableText(windowTexts[1]);
        }
        if (state.focus) {
            const auto focusTexts = readTargetAttributes(ax, *state.focus, {"AXDocument", "AXSelectedTextRange"});
            state.document.push_back(textOf(focusTexts[0]));
            const ReadAttribute& range = focusTexts[1];
            const auto selected = range.kind == Attribute::value ? range.value.asRange() : std::nullopt;
            if (selected) state.selection = std::to_string(selected->location) + ":" + std::to_string(selected->length);
            const bool rangeReadable =
                range.kind == Attribute::missing || range.kind == Attribute::unsupported || selected.has_value();
            documentReadable = documentReadable && !unreadableText(focusTexts[0]) && rangeReadable;
        }
        state.documentReadable = documentReadable;
    }

    const auto again = workspace->frontmostApplication();
    if (!again || again->pid != state.pid) return std::nullopt;
    return state;
}

ActionTargetEnvironment ActionTargetEnvironment::live() {
    ActionTargetEnvironment environment;
    environment.read = liveRead;
    environment.isMain = [] { return platform::MainLoop::isMainThread(); };
    environment.enqueue = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
    environment.timeout = 1.0;
    return environment;
}

} // namespace morvane
