/*
 * Judges finished strokes against a fixed list of missions and tells the view what to do next
 * through a Step, keeping the position in the caller's Progress. A success in evaluate leaves the
 * current mission in place; the caller moves on later by passing the succeeded index to
 * advanceAfterSuccess. skip moves at once. Separately, demoAnchorPoints gives the corners of a
 * guide stroke and demoPath fills in the points between them.
 */
#include "MorvaneApp/AppState/OnboardingMissions.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"

namespace morvane::app::OnboardingMissions {

// The list is built on the first call and then shared, so references to its missions stay valid.
// Its order is the order of play, as Progress refers to missions by position.
const std::vector<Mission>& missions() {
    static const std::vector<Mission> list{
        {"U", ActionModel::window(WindowActionType::maximize), "onboarding.v2.s5.m1_badge", "onboarding.v2.s5.m1_title",
         "onboarding.v2.s5.m1_success"},
        {"L", ActionModel::shortcut({{KeyModifier::command}, 33, "["}), "onboarding.v2.s5.m2_badge", "onboarding.v2.s5.m2_title",
         "onboarding.v2.s5.m2_success"},
        {"RD", ActionModel::shortcut({{KeyModifier::command}, 13, "w"}), "onboarding.v2.s5.m3_badge", "onboarding.v2.s5.m3_title",
         "onboarding.v2.s5.m3_success"},
    };
    return list;
}

Coaching readyCoaching() { return {"onboarding.v2.s5.coach_ready", "", Tone::secondary}; }
Coaching releaseCoaching() { return {"onboarding.v2.s5.coach_release", "", Tone::green}; }

namespace {
bool inRange(int index) { return index >= 0 && index < int(missions().size()); }
} // namespace

Step evaluate(Progress& progress, const std::string& drawnPattern, bool edgeSnappingWorks) {
    const int index = progress.currentMissionIndex;
    if (!inRange(index)) return {};
    const Mission& mission = missions()[std::size_t(index)];
    Step step;
    // No mission has an empty pattern, so an empty stroke always lands in this branch and returns
    // before the failure count is raised.
    if (!isSuccess(drawnPattern, mission.pattern)) {
        if (drawnPattern.empty()) {
            // A click or a hop too short for a segment: not held against the person.
            step.outcome = Outcome::tooShort;
            step.coaching = {"onboarding.v2.s5.coach_short", "", Tone::orange};
            return step;
        }
        progress.failCountOnMission += 1;
        // The first wrong stroke gives `wrong`, and from the second on the outcome is `rescue`.
        // Without working edge snapping the outcome is still `rescue`, but the text remains the
        // one showing the drawn arrows.
        if (progress.failCountOnMission < 2 || !edgeSnappingWorks) {
            step.outcome = progress.failCountOnMission < 2 ? Outcome::wrong : Outcome::rescue;
            step.coaching = {"onboarding.v2.s5.coach_wrong", GesturePattern::displayArrows(drawnPattern), Tone::orange};
        } else {
            step.outcome = Outcome::rescue;
            step.coaching = {"onboarding.v2.s5.rescue_edge_tip", "", Tone::orange};
        }
        return step;
    }
    progress.failCountOnMission = 0;
    // The maximum keeps a repeated earlier mission from lowering the count: with 3 completed, a
    // success at index 0 leaves 3.
    progress.completedCount = std::max(progress.completedCount, index + 1);
    step.outcome = Outcome::success;
    step.coaching = {mission.successKey, "", Tone::green};
    if (index + 1 < int(missions().size())) {
        step.advance = true;
    } else {
        step.allCompleted = true;
        step.finalBadge = true;
    }
    return step;
}

// Skipping a mission before the last does not raise completedCount, but skipping the last sets it
// to the full count: three skips in a row give 0, 0, 3. The outcome stays `none`.
Step skip(Progress& progress) {
    const int index = progress.currentMissionIndex;
    if (!inRange(index)) return {};
    progress.failCountOnMission = 0;
    Step step;
    if (index + 1 < int(missions().size())) {
        progress.currentMissionIndex = index + 1;
        step.advance = true;
        step.coaching = readyCoaching();
        return step;
    }
    progress.completedCount = int(missions().size());
    step.coaching = {missions().back().successKey, "", Tone::green};
    step.allCompleted = true;
    return step;
}

bool advanceAfterSuccess(Progress& progress, int succeededIndex) {
    // If mission 0 succeeds and two skips reach mission 2 before the delayed call, the indices
    // differ and nothing happens; otherwise the call would pull the view back to mission 1. After
    // the last mission there is no next index, so the result is false.
    if (progress.currentMissionIndex != succeededIndex || !inRange(succeededIndex + 1)) return false;
    progress.currentMissionIndex = succeededIndex + 1;
    return true;
}

std::vector<platform::Point> demoAnchorPoints(const std::string& target, double width, double height) {
    const double cx = width / 2, cy = height / 2 + 12;
    // With y growing downward, the upward stroke starts at the larger y.
    if (target == "U") return {{cx, cy + 46}, {cx, cy - 46}};
    if (target == "R") return {{cx - 95, cy}, {cx + 95, cy}};
    if (target == "L") return {{cx + 95, cy}, {cx - 95, cy}};
    return {{cx - 75, cy - 34}, {cx + 45, cy - 34}, {cx + 45, cy + 56}};
}

std::vector<platform::Point> demoPath(const std::vector<platform::Point>& anchors) {
    std::vector<platform::Point> path;
    const auto lerp = [](platform::Point a, platform::Point b, double f) {
        return platform::Point{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    };
    if (anchors.size() == 2) {
        for (int i = 0; i <= 18; ++i) path.push_back(lerp(anchors[0], anchors[1], i / 18.0));
    } else if (anchors.size() >= 3) {
        for (int i = 0; i <= 10; ++i) path.push_back(lerp(anchors[0], anchors[1], i / 10.0));
        // Starts at 1 because the first leg already ended on the corner, which would otherwise
        // appear twice. Anchors after the third are not used, and fewer than two give an empty
        // path.
        for (int i = 1; i <= 10; ++i) path.push_back(lerp(anchors[1], anchors[2], i / 10.0));
    }
    return path;
}

} // namespace morvane::app::OnboardingMissions
