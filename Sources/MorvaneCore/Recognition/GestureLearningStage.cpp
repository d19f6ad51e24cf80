/*
 * Sorts a gesture pattern into one of three learning stages and supplies the fixed patterns and
 * text keys that belong to a stage. The classifier reads the same pattern lists that callers can
 * fetch, so a change to a list also changes how patterns are sorted. The lists are function-local
 * statics, which keeps the returned references valid for later use.
 */
#include "MorvaneCore/Recognition/GestureLearningStage.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <string>

namespace morvane::GestureLearningStages {

std::optional<GestureLearningStage> fromRawValue(int raw) {
    // The range check comes before the cast, so 0 or 4 gives no stage instead of an enum value
    // without a name.
    if (raw >= 1 && raw <= 3) return static_cast<GestureLearningStage>(raw);
    return std::nullopt;
}

const std::vector<std::string_view>& designatedPatterns(GestureLearningStage stage) {
    static const std::vector<std::string_view> stage1{"U", "D", "L", "R"};
    static const std::vector<std::string_view> stage2{"UD", "DU", "UL", "UR", "LD", "LU"};
    // Stays empty because stage 3 is whatever the other two lists and the length test leave over.
    static const std::vector<std::string_view> stage3;
    switch (stage) {
    case GestureLearningStage::stage1Essentials: return stage1;
    case GestureLearningStage::stage2Common: return stage2;
    case GestureLearningStage::stage3Advanced: break;
    }
    return stage3;
}

std::string_view titleKey(GestureLearningStage stage) {
    switch (stage) {
    case GestureLearningStage::stage1Essentials: return "stages.stage1.title";
    case GestureLearningStage::stage2Common: return "stages.stage2.title";
    case GestureLearningStage::stage3Advanced: break;
    }
    return "stages.stage3.title";
}

std::string_view descKey(GestureLearningStage stage) {
    switch (stage) {
    case GestureLearningStage::stage1Essentials: return "stages.stage1.desc";
    case GestureLearningStage::stage2Common: return "stages.stage2.desc";
    case GestureLearningStage::stage3Advanced: break;
    }
    return "stages.stage3.desc";
}

GestureLearningStage stage(std::string_view pattern) {
    const std::string p = PatternText::trimmingSpacesAndTabs(PatternText::uppercased(pattern));
    const auto isIn = [&p](GestureLearningStage s) {
        const auto& list = designatedPatterns(s);
        return std::find(list.begin(), list.end(), p) != list.end();
    };
    if (isIn(GestureLearningStage::stage1Essentials)) return GestureLearningStage::stage1Essentials;
    // The length test makes a pair outside the list, such as "RD", stage 2 as well, while "UDL"
    // falls through to stage 3.
    if (isIn(GestureLearningStage::stage2Common) || PatternText::characterCount(p) == 2) return GestureLearningStage::stage2Common;
    return GestureLearningStage::stage3Advanced;
}

} // namespace morvane::GestureLearningStages
