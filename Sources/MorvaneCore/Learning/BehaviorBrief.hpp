#pragma once

#include "MorvaneCore/Learning/BehaviorEvent.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvane {

struct AppConfig;
class BehaviorJournal;
class RuntimePrivacy;

// An anonymised summary of the journal's recent stroke habits: counts, the most used strokes and
// applications, the strokes that keep missing, free short strokes, and strokes still drawn with a
// coaching aid. No coordinates, titles or contents: only what the journal keeps.
struct BehaviorBrief {
    struct CountedItem {
        std::string key;
        std::int64_t count = 0;
        bool operator==(const CountedItem&) const = default;
    };
    std::int64_t hitCount = 0;
    std::int64_t missCount = 0;
    std::int64_t teachCount = 0;
    std::vector<CountedItem> topApps;        // every event's application
    std::vector<CountedItem> topPatterns;    // hits
    std::vector<CountedItem> missedPatterns; // misses
    std::vector<std::string> unusedShortStrokes;
    std::vector<CountedItem> coachHeavyPatterns; // hits drawn with a coaching aid
    bool operator==(const BehaviorBrief&) const = default;

    bool isEmpty() const { return hitCount + missCount + teachCount == 0; }
    // The block an AI prompt carries (the same text in every interface language); empty for an
    // empty brief.
    std::string promptBlock() const;
};

struct BehaviorInsight {
    std::string message;
    std::string query; // what the banner's action asks the AI
    bool operator==(const BehaviorInsight&) const = default;
};

namespace BehaviorBriefCompiler {

// The short strokes a brief offers as free, in order of preference.
const std::vector<std::string>& shortCandidateStrokes();
// The events of the last `recentDays` (at least 1) calendar days before `now`. Occupied patterns
// compare upper-cased.
BehaviorBrief compile(const std::vector<BehaviorEvent>& events, const std::set<std::string>& occupiedPatterns, double now,
                      int recentDays);
// The one thing worth telling: a stroke missed 3 times or more, else 3 or more click teachings,
// else a free short stroke after 8 hits; none otherwise.
std::optional<BehaviorInsight> primaryInsight(const BehaviorBrief& brief);

} // namespace BehaviorBriefCompiler

namespace BehaviorLearning {
// The last 30 days' brief for an AI prompt, only while the journal setting, the behaviour-in-AI
// setting, the data-transfer acknowledgement, the gate's journal switch and an AI lease all allow
// it and the lease is still current after reading; none when there is nothing to tell.
std::optional<BehaviorBrief> briefForAI(const AppConfig& config, const std::set<std::string>& occupiedPatterns, BehaviorJournal& journal,
                                        const RuntimePrivacy& privacy, double now);
} // namespace BehaviorLearning

} // namespace morvane
