#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "Platform/Geometry.hpp"

#include <string>
#include <vector>

namespace morvane::app {

// The walkthrough's three guided strokes: what each asks for, how a finished stroke is judged and
// coached, and how the missions advance. Nothing here runs an action: the expected action is
// carried along for comparison only.
namespace OnboardingMissions {

struct Mission {
    std::string pattern;
    ActionModel expectedAction;
    std::string badgeKey;
    std::string titleKey;
    std::string successKey;
    bool operator==(const Mission&) const = default;
};

// Up (maximize), Left (back, Ctrl+[), Right then Down (close the tab, Ctrl+W).
const std::vector<Mission>& missions();

// A finished stroke counts only when its whole pattern is the mission's, token for token.
inline bool isSuccess(const std::string& drawn, const std::string& target) { return drawn == target; }

enum class Tone { secondary, green, orange };

// A coaching line: its key, the pattern (in arrows) its text is formatted with when it has one,
// and its tone.
struct Coaching {
    std::string key;
    std::string argument;
    Tone tone = Tone::secondary;
    bool operator==(const Coaching&) const = default;
};
Coaching readyCoaching();
// While drawing, once the pattern so far is the mission's.
Coaching releaseCoaching();

// Where the missions stand.
struct Progress {
    int currentMissionIndex = 0;
    int completedCount = 0;
    int failCountOnMission = 0;
    bool operator==(const Progress&) const = default;
};

enum class Outcome { success, tooShort, wrong, rescue, none };

// What a verdict or a skip asks the view to do.
struct Step {
    Outcome outcome = Outcome::none;
    Coaching coaching;
    // The next mission is to be shown (after the success delay, or at once on a skip).
    bool advance = false;
    // The last mission succeeded or was skipped.
    bool allCompleted = false;
    // The badge turns into the fixed "✓ 3 / 3" in green (a success of the last mission).
    bool finalBadge = false;
    bool operator==(const Step&) const = default;
};

// A finished stroke with the recogniser's pattern of the whole stroke. An index outside the list
// changes nothing (outcome none). From the second wrong stroke on, the tip to drag the window to
// the screen edge instead is given only where `edgeSnappingWorks`; elsewhere the stroke is coached
// again.
Step evaluate(Progress& progress, const std::string& drawnPattern, bool edgeSnappingWorks = true);
// The skip button: the next mission, or on the last one completion without the final badge.
Step skip(Progress& progress);
// The delayed advance after a success: taken only while the succeeded mission is still the one
// shown (a skip in between wins).
bool advanceAfterSuccess(Progress& progress, int succeededIndex);

inline constexpr const char* finalBadgeText = "\u2713 3 / 3";

// The guide path's anchors in the stage's top-down bounds (centre lowered by 12): two for a
// single stroke, three for "RD" and any other target.
std::vector<platform::Point> demoAnchorPoints(const std::string& target, double width, double height);
// The demonstration's points along the anchors: 19 for two anchors, 21 for three.
std::vector<platform::Point> demoPath(const std::vector<platform::Point>& anchors);

} // namespace OnboardingMissions

} // namespace morvane::app
