/*
 * Picks a stroke for a new shortcut rule by scoring a fixed pool of patterns against the rules
 * already configured, and reports which rules a given pattern meets. Patterns are normalised
 * before they are compared, on both sides, so differently written forms of one stroke count as the
 * same. A rule of the target profile takes a pattern out of the running, while a global rule only
 * makes it dearer, since an application's rule may override it. Both entry points read the
 * configuration without changing it and return copies of the rules they report.
 */
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"

#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GestureSimilarityMatcher.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace morvane::SmartStrokeAllocator {
namespace {

bool isGlobalTarget(std::string_view bundleId) { return bundleId.empty() || bundleId == "*"; }

// Finds the first "*" profile, without asking whether it is enabled. The pointer leads into
// `config` and is valid only while its profiles stay unchanged.
const AppProfile* globalProfile(const AppConfig& config) {
    for (const auto& profile : config.profiles) {
        if (profile.bundleIdentifier == "*") return &profile;
    }
    return nullptr;
}

// Mouse strokes whose action is not an AI action of a kind this build lacks.
bool isStrokeRule(const GestureRule& rule) {
    if (!rule.gestureType.isMouseStroke()) return false;
    const auto* ai = rule.action.as<ActionModel::AI>();
    return !ai || isAvailable(ai->kind);
}

// A target without a profile yields no rules, so for a new application no pattern is taken by the
// target itself.
std::vector<GestureRule> targetRules(std::string_view bundleId, const AppConfig& config) {
    if (isGlobalTarget(bundleId)) {
        const AppProfile* global = globalProfile(config);
        return global ? global->rules : std::vector<GestureRule>{};
    }
    const auto index = AppProfile::indexMatching(bundleId, config.profiles, false);
    return index ? config.profiles[*index].rules : std::vector<GestureRule>{};
}

} // namespace

// Moving or inserting a pattern changes the score of those after it. Before penalties length
// outweighs position: "D" scores 3 + 25 = 28, "LU" 4 + 50 = 54, "DU" 15 + 50 = 65 and "LRL" 16 +
// 75 = 91.
const std::array<std::string, 32>& candidatePool() {
    static const std::array<std::string, 32> pool = {"L",   "R",   "U",   "D",   "LU",  "LD",  "RU",  "RD",  "UL",  "UR",  "DL",
                                                     "DR",  "LR",  "RL",  "UD",  "DU",  "LRL", "RLR", "UDU", "DUD", "LDR", "RDL",
                                                     "RUR", "LUL", "URU", "DLD", "ULD", "URD", "DLU", "DRU", "LUR", "RUL"};
    return pool;
}

std::optional<StrokeAllocationResult> allocate(std::string_view forAppBundleId, const AppConfig& config,
                                               const std::set<std::string>& excludingAdditional) {
    const bool global = isGlobalTarget(forAppBundleId);
    const AppProfile* globalRules = globalProfile(config);
    auto occupied = GestureRuleResolver::occupiedPatterns(targetRules(forAppBundleId, config));
    // Patterns named by the caller are treated like taken ones, which lets several strokes be
    // allocated in a row before any of them is in the configuration.
    for (const auto& pattern : excludingAdditional) occupied.insert(GesturePattern::normalized(pattern));

    std::map<std::string, const GestureRule*> globalMap;
    if (globalRules) {
        for (const auto& rule : globalRules->rules) {
            // Disabled rules are kept too, as they carry the smaller penalty. When several global
            // rules share a pattern, the first one stands for it.
            if (isStrokeRule(rule)) globalMap.try_emplace(GesturePattern::normalized(rule.pattern), &rule);
        }
    }
    std::optional<std::string_view> active;
    if (!global) active = forAppBundleId;
    const auto inForce = GestureRuleResolver::activeRules(active, config.profiles, &config.ai);
    // A set, so that two rules in force with the same pattern add the prefix penalty once.
    std::unordered_set<std::string> inForcePatterns;
    for (const auto& rule : inForce) inForcePatterns.insert(GesturePattern::normalized(rule.pattern));

    struct Entry {
        std::string pattern;
        int score;
        const GestureRule* conflict;
    };
    std::vector<Entry> entries;
    const auto& pool = candidatePool();
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const std::string candidate = GesturePattern::normalized(pool[i]);
        if (!GesturePattern::isValid(candidate) || occupied.contains(candidate)) continue;
        const GestureRule* conflict = nullptr;
        // For the global target these rules are the target's own and have already been counted as
        // occupied, so there is nothing to override.
        if (!global && !globalMap.empty()) {
            if (auto found = globalMap.find(candidate); found != globalMap.end()) conflict = found->second;
        }
        const int length = static_cast<int>(PatternText::characterCount(candidate));
        int score = static_cast<int>(i) + 25 * length;
        if (conflict) score += conflict->isEnabled ? 400 : 120;
        for (const auto& pattern : inForcePatterns) {
            // A prefix is penalised in both directions, because one stroke passes through the
            // other while being drawn. With "L" in force, "LU" rises from 54 to 114 and "R" at 26
            // is far ahead. The candidate's own pattern is left out, being covered by the override
            // penalty.
            if (pattern != candidate && (candidate.starts_with(pattern) || pattern.starts_with(candidate))) score += 60;
        }
        // One-character candidates skip this test: two edits turn them into any other pattern of
        // one or two characters. The 25 is added once, however many rules are close.
        if (length >= 2 && !GestureSimilarityMatcher::findTopMatches(candidate, inForce, 1, 2).empty()) score += 25;
        entries.push_back({candidate, score, conflict});
    }
    if (entries.empty()) return std::nullopt;
    // std::sort does not keep the order of equal elements, so the pattern text breaks ties and the
    // same configuration gives the same choice.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.score != b.score ? a.score < b.score : a.pattern < b.pattern; });
    StrokeAllocationResult result;
    result.primaryPattern = entries.front().pattern;
    for (std::size_t i = 1; i < entries.size() && result.alternatives.size() < 5; ++i) result.alternatives.push_back(entries[i].pattern);
    // Only the conflict of the primary pattern is reported; an alternative may override a global
    // rule without being marked here.
    if (entries.front().conflict) result.globalConflictRule = *entries.front().conflict;
    return result;
}

PatternConflictInspection inspectConflict(std::string_view pattern, std::string_view targetBundleId, const AppConfig& config) {
    PatternConflictInspection inspection;
    const std::string normalized = GesturePattern::normalized(pattern);
    // A pattern that normalises to nothing collides with nothing.
    if (normalized.empty()) return inspection;
    for (const auto& rule : targetRules(targetBundleId, config)) {
        if (isStrokeRule(rule) && GesturePattern::normalized(rule.pattern) == normalized) {
            inspection.targetProfileConflict = rule;
            break;
        }
    }
    // The first search has already covered the global profile for this target, and a global rule
    // cannot shadow itself.
    if (isGlobalTarget(targetBundleId)) return inspection;
    if (const AppProfile* global = globalProfile(config)) {
        for (const auto& rule : global->rules) {
            // Unlike in the target profile, disabled rules are passed over here, since they have
            // no effect to shadow. Both fields may be set for one pattern.
            if (rule.isEnabled && isStrokeRule(rule) && GesturePattern::normalized(rule.pattern) == normalized) {
                inspection.globalShadowedRule = rule;
                break;
            }
        }
    }
    return inspection;
}

} // namespace morvane::SmartStrokeAllocator
