#include "MorvaneCore/Learning/BehaviorEvent.hpp"

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

namespace morvane {
namespace {

std::string prefix(std::string_view text, std::size_t characters) {
    auto all = PatternText::characters(text);
    if (all.size() <= characters) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < characters; ++i) out += all[i];
    return out;
}

} // namespace

std::string_view toString(BehaviorEventKind kind) {
    switch (kind) {
    case BehaviorEventKind::gestureHit: return "gestureHit";
    case BehaviorEventKind::gestureMiss: return "gestureMiss";
    case BehaviorEventKind::clickTaught: return "clickTaught";
    }
    return "gestureHit";
}

std::optional<BehaviorEventKind> behaviorEventKindFromString(std::string_view raw) {
    if (raw == "gestureHit") return BehaviorEventKind::gestureHit;
    if (raw == "gestureMiss") return BehaviorEventKind::gestureMiss;
    if (raw == "clickTaught") return BehaviorEventKind::clickTaught;
    return std::nullopt;
}

BehaviorEvent BehaviorEvent::make(double createdAt, BehaviorEventKind kind, std::string_view pattern, std::string actionKind,
                                  std::string_view actionName, std::string_view bundleId, bool assisted, double duration) {
    BehaviorEvent event;
    event.createdAt = createdAt;
    event.kind = kind;
    event.pattern = prefix(PatternText::uppercased(pattern), 16);
    event.actionKind = std::move(actionKind);
    event.actionName = prefix(actionName, 80);
    event.bundleId = prefix(bundleId, 120);
    event.assisted = assisted;
    event.duration = duration >= 0 ? duration : 0;
    return event;
}

BehaviorEvent BehaviorEvent::fromHit(std::string_view pattern, const GestureRule& rule, const std::optional<std::string>& bundleId,
                                     bool assisted, double duration, double at) {
    return make(at, BehaviorEventKind::gestureHit, pattern, sanitizedKind(rule.action), sanitizedName(rule), bundleId.value_or(""),
                assisted, duration);
}

BehaviorEvent BehaviorEvent::fromMiss(std::string_view pattern, const std::optional<std::string>& bundleId, double duration, double at) {
    return make(at, BehaviorEventKind::gestureMiss, pattern, "", "", bundleId.value_or(""), false, duration);
}

BehaviorEvent BehaviorEvent::fromTeach(const GestureRule& rule, const std::optional<std::string>& bundleId, double at) {
    return make(at, BehaviorEventKind::clickTaught, rule.pattern, sanitizedKind(rule.action), sanitizedName(rule), bundleId.value_or(""),
                false, 0);
}

std::string BehaviorEvent::sanitizedKind(const ActionModel& action) {
    static constexpr const char* words[] = {"shortcut", "system", "window", "semantic", "ai",     "script", "script",
                                            "url",      "app",    "text",   "button",   "menu",   "none"};
    const std::size_t index = action.caseIndex();
    return index < std::size(words) ? words[index] : "none";
}

std::string BehaviorEvent::sanitizedName(const GestureRule& rule) {
    const ActionModel& action = rule.action;
    if (const auto* shortcut = action.as<ActionModel::Shortcut>()) return shortcut->shortcut.displayString();
    if (action.as<ActionModel::AI>()) return "ai";
    if (action.as<ActionModel::ShellScript>() || action.as<ActionModel::AppleScript>()) return "script";
    if (action.as<ActionModel::OpenURL>()) return "url";
    if (action.as<ActionModel::TypeText>()) return "text";
    if (const auto* press = action.as<ActionModel::UIElementPress>()) return prefix(press->element.title, 40);
    if (const auto* menu = action.as<ActionModel::MenuBarItem>()) return prefix(menu->command.cleanTitle(), 40);
    return prefix(rule.name, 80);
}

} // namespace morvane
