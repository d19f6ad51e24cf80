#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

// The three stages in which new users learn the gestures; a lower stage is an earlier one.
enum class GestureLearningStage : int { stage1Essentials = 1, stage2Common = 2, stage3Advanced = 3 };

namespace GestureLearningStages {

inline constexpr std::array<GestureLearningStage, 3> allCases{
    GestureLearningStage::stage1Essentials, GestureLearningStage::stage2Common, GestureLearningStage::stage3Advanced};

inline int rawValue(GestureLearningStage stage) { return static_cast<int>(stage); }
std::optional<GestureLearningStage> fromRawValue(int raw);

const std::vector<std::string_view>& designatedPatterns(GestureLearningStage stage);
std::string_view titleKey(GestureLearningStage stage);
std::string_view descKey(GestureLearningStage stage);

// Upper-cased and trimmed of spaces and tabs: single letters are stage 1, the six common pairs and
// any other two characters stage 2, everything else stage 3.
GestureLearningStage stage(std::string_view pattern);

} // namespace GestureLearningStages

} // namespace morvane
