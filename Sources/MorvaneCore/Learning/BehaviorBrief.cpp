#include "MorvaneCore/Learning/BehaviorBrief.hpp"

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "MorvaneCore/Learning/LocalDay.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <algorithm>
#include <map>

namespace morvane {
namespace {

std::vector<BehaviorBrief::CountedItem> counted(const std::vector<std::string>& keys) {
    std::map<std::string, std::int64_t> counts;
    for (const auto& key : keys) ++counts[key];
    std::vector<BehaviorBrief::CountedItem> items;
    for (auto& [key, count] : counts) items.push_back({key, count});
    // The map is in code-point order already; a stable sort keeps it among equal counts.
    std::ranges::stable_sort(items, [](const auto& a, const auto& b) { return a.count > b.count; });
    return items;
}

std::string joined(const std::vector<BehaviorBrief::CountedItem>& items, std::size_t first) {
    std::string text;
    for (std::size_t i = 0; i < std::min(first, items.size()); ++i) {
        if (i) text += ", ";
        text += items[i].key + "\u00D7" + std::to_string(items[i].count);
    }
    return text;
}

} // namespace

std::string BehaviorBrief::promptBlock() const {
    if (isEmpty()) return {};
    // In the interface language, as the rest of what the model is told, so it answers in it.
    std::vector<std::string> lines;
    lines.push_back(L10n::tr("behavior.prompt.header"));
    lines.push_back(L10n::tr(L10n::countKey("behavior.prompt.counts", hitCount), hitCount, missCount, teachCount));
    if (!topPatterns.empty()) lines.push_back(L10n::tr("behavior.prompt.top_strokes", joined(topPatterns, 6)));
    if (!missedPatterns.empty()) lines.push_back(L10n::tr("behavior.prompt.missed_strokes", joined(missedPatterns, 5)));
    if (!topApps.empty()) lines.push_back(L10n::tr("behavior.prompt.apps", joined(topApps, 5)));
    if (!unusedShortStrokes.empty()) {
        std::string strokes;
        for (std::size_t i = 0; i < std::min<std::size_t>(8, unusedShortStrokes.size()); ++i) strokes += (i ? ", " : "") + unusedShortStrokes[i];
        lines.push_back(L10n::tr("behavior.prompt.free_strokes", strokes));
    }
    if (!coachHeavyPatterns.empty()) lines.push_back(L10n::tr("behavior.prompt.coach_strokes", joined(coachHeavyPatterns, 4)));
    lines.push_back(L10n::tr("behavior.prompt.closing"));
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

namespace BehaviorBriefCompiler {

const std::vector<std::string>& shortCandidateStrokes() {
    static const std::vector<std::string> strokes{"L",  "R",  "U",  "D",   "LU",  "LD",  "RU",  "RD",  "UL",  "UR",  "DL",  "DR",  "LR",
                                                  "RL", "UD", "DU", "LRL", "RLR", "UDU", "DUD", "LDR", "RDL", "RUR", "LUL", "URU", "DLD"};
    return strokes;
}

BehaviorBrief compile(const std::vector<BehaviorEvent>& events, const std::set<std::string>& occupiedPatterns, double now,
                      int recentDays) {
    const double cutoff = LocalDay::movingDays(now, -std::max(recentDays, 1));
    BehaviorBrief brief;
    std::vector<std::string> apps, hits, misses, assisted;
    for (const auto& event : events) {
        if (event.createdAt < cutoff) continue;
        if (!event.bundleId.empty()) apps.push_back(event.bundleId);
        switch (event.kind) {
        case BehaviorEventKind::gestureHit:
            ++brief.hitCount;
            hits.push_back(event.pattern);
            if (event.assisted) assisted.push_back(event.pattern);
            break;
        case BehaviorEventKind::gestureMiss:
            ++brief.missCount;
            misses.push_back(event.pattern);
            break;
        case BehaviorEventKind::clickTaught: ++brief.teachCount; break;
        }
    }
    brief.topApps = counted(apps);
    brief.topPatterns = counted(hits);
    brief.missedPatterns = counted(misses);
    brief.coachHeavyPatterns = counted(assisted);
    std::set<std::string> occupied;
    for (const auto& pattern : occupiedPatterns) occupied.insert(UnicodeText::uppercased(pattern));
    for (const auto& stroke : shortCandidateStrokes())
        if (!occupied.contains(stroke)) brief.unusedShortStrokes.push_back(stroke);
    return brief;
}

std::optional<BehaviorInsight> primaryInsight(const BehaviorBrief& brief) {
    const auto firstFree = [&](std::string fallback) { return brief.unusedShortStrokes.empty() ? fallback : brief.unusedShortStrokes.front(); };
    if (!brief.missedPatterns.empty() && brief.missedPatterns.front().count >= 3) {
        const auto& missed = brief.missedPatterns.front();
        const auto suggestion = firstFree(missed.key);
        return BehaviorInsight{L10n::tr("behavior.insight.miss_format", missed.count, missed.key, suggestion),
                               L10n::tr("behavior.insight.miss_query", missed.key, suggestion)};
    }
    if (brief.teachCount >= 3) {
        const auto suggestion = firstFree("RD");
        return BehaviorInsight{L10n::tr("behavior.insight.teach_format", brief.teachCount, suggestion), L10n::tr("behavior.insight.teach_query")};
    }
    if (!brief.unusedShortStrokes.empty() && brief.hitCount >= 8) {
        const auto& stroke = brief.unusedShortStrokes.front();
        return BehaviorInsight{L10n::tr("behavior.insight.unused_format", stroke), L10n::tr("behavior.insight.unused_query", stroke)};
    }
    return std::nullopt;
}

} // namespace BehaviorBriefCompiler

namespace BehaviorLearning {

std::optional<BehaviorBrief> briefForAI(const AppConfig& config, const std::set<std::string>& occupiedPatterns, BehaviorJournal& journal,
                                        const RuntimePrivacy& privacy, double now) {
    if (!config.general.enableBehaviorJournal || !config.ai.includeBehaviorInAI || !config.ai.hasAcknowledgedDataTransfer) return std::nullopt;
    if (!privacy.isEnabled(RuntimePrivacy::Field::journal)) return std::nullopt;
    const auto lease = privacy.authorizeAI(config.ai, RuntimePrivacy::Purpose::anyFeature);
    if (!lease) return std::nullopt;
    auto brief = journal.compileBrief(occupiedPatterns, now, 30);
    if (brief.isEmpty() || !privacy.isCurrent(*lease)) return std::nullopt;
    return brief;
}

} // namespace BehaviorLearning

} // namespace morvane
