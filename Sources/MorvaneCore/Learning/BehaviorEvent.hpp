#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

struct GestureRule;

// What happened: a stroke that ran a rule, one that matched none, a click taught as a rule.
enum class BehaviorEventKind { gestureHit, gestureMiss, clickTaught };
std::string_view toString(BehaviorEventKind kind);
std::optional<BehaviorEventKind> behaviorEventKindFromString(std::string_view raw);

// One journal record. It keeps only the stroke, the kind and a short name of the action, the
// application's bundle identifier, whether a coaching aid was shown and how long the stroke took:
// never coordinates, titles, selections, scripts, typed text, addresses or prompts.
//
// Every way of building one normalises it: the pattern upper-cased and cut to 16 characters, the
// action name to 80, the bundle identifier to 120 (user-perceived characters), a negative or
// not-a-number duration made 0.
struct BehaviorEvent {
    double createdAt = 0; // seconds since 1970
    BehaviorEventKind kind = BehaviorEventKind::gestureHit;
    std::string pattern;
    std::string actionKind;
    std::string actionName;
    std::string bundleId;
    bool assisted = false;
    double duration = 0;
    bool operator==(const BehaviorEvent&) const = default;

    static BehaviorEvent make(double createdAt, BehaviorEventKind kind, std::string_view pattern, std::string actionKind,
                              std::string_view actionName, std::string_view bundleId, bool assisted, double duration);
    static BehaviorEvent fromHit(std::string_view pattern, const GestureRule& rule, const std::optional<std::string>& bundleId,
                                 bool assisted, double duration, double at);
    static BehaviorEvent fromMiss(std::string_view pattern, const std::optional<std::string>& bundleId, double duration, double at);
    static BehaviorEvent fromTeach(const GestureRule& rule, const std::optional<std::string>& bundleId, double at);

    // The word of the action's kind ("shortcut", "script", "url", ...).
    static std::string sanitizedKind(const ActionModel& action);
    // A short name that leaks no content: the shortcut's text, the rule's name, or only the kind.
    static std::string sanitizedName(const GestureRule& rule);
};

} // namespace morvane
