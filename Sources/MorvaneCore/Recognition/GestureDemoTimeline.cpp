/*
 * Maps a time within the gesture demonstration to what should be shown then, and words the
 * captions that name the trigger button. The phases follow one another as press, stroke, release
 * and result. Each phase is worked out from the time alone, with no state kept between calls, so a
 * caller may ask for times in any order.
 */
#include "MorvaneCore/Recognition/GestureDemoTimeline.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <vector>

namespace morvane::GestureDemoTimeline {

GestureDemoPhase phase(double t, const GestureTrajectoryGeometry& geometry) {
    // Times before the start show the first moment of the press.
    if (t <= 0) return GestureDemoPhase::pressHold(0);
    if (t >= totalDuration) return GestureDemoPhase::result(1); // exact even where (2.4 - 1.8) / 0.6 rounds below 1
    // Each comparison is strict, so a boundary belongs to the phase that begins there: at exactly
    // `pressDuration` the stroke starts with progress 0. The tests rely on their order, each one
    // assuming that the earlier phases are over.
    if (t < pressDuration) return GestureDemoPhase::pressHold(t / pressDuration);
    const double strokeEnd = pressDuration + strokeDuration;
    if (t < strokeEnd) {
        const double progress = (t - pressDuration) / strokeDuration;
        // The share of time passed is not used as the share of path drawn; the geometry turns it
        // into a path fraction and the segment being drawn.
        const auto drawn = geometry.strokeEvaluation(progress);
        return GestureDemoPhase::stroke(progress, drawn.pathFraction, drawn.activeSegmentIndex);
    }
    const double releaseEnd = strokeEnd + releaseDuration;
    if (t < releaseEnd) return GestureDemoPhase::release((t - strokeEnd) / releaseDuration);
    // With the release ending at 1.8 and a result of 0.6, the time 2.1 gives 0.5. The limit keeps
    // rounding from going past 1.
    return GestureDemoPhase::result(std::min((t - releaseEnd) / resultDuration, 1.0));
}

std::string triggerShortName(TriggerButtonType trigger) {
    switch (trigger) {
    case TriggerButtonType::rightMouse: return L10n::tr("teaching.trigger.right_mouse");
    case TriggerButtonType::middleMouse: return L10n::tr("teaching.trigger.middle_mouse");
    case TriggerButtonType::sideButtonBack: return L10n::tr("teaching.trigger.side_back");
    case TriggerButtonType::sideButtonForward: return L10n::tr("teaching.trigger.side_forward");
    case TriggerButtonType::leftMouseWithOption: return L10n::tr("teaching.trigger.option_left");
    case TriggerButtonType::leftMouseWithCommand: return L10n::tr("teaching.trigger.command_left");
    case TriggerButtonType::leftMouseWithControl: return L10n::tr("teaching.trigger.control_left");
    }
    // Reached only by a value outside the listed buttons, which is named as the right button.
    return L10n::tr("teaching.trigger.right_mouse");
}

std::string triggerHoldCaption(TriggerButtonType trigger, const std::optional<SideButtonMappingConfig>& sideButtons) {
    std::vector<std::string> extra;
    if (sideButtons) {
        if (sideButtons->useButton2ForGesture) extra.push_back(L10n::tr("general.sidebuttons.middle_button"));
        if (sideButtons->useButton3ForGesture) extra.push_back(L10n::tr("teaching.trigger.side3"));
        if (sideButtons->useButton4ForGesture) extra.push_back(L10n::tr("teaching.trigger.side4"));
        if (sideButtons->useButton5ForGesture) extra.push_back(L10n::tr("teaching.trigger.side5"));
    }
    // The extra buttons are mentioned only beside the right button; with another trigger the plain
    // caption is used, as it is when no mapping is given or no button is switched on.
    if (!extra.empty() && trigger == TriggerButtonType::rightMouse) {
        std::string joined;
        // The separator goes before each name except the first, so two names read "A / B".
        for (std::size_t i = 0; i < extra.size(); ++i) joined += (i ? " / " : "") + extra[i];
        return L10n::tr("teaching.trigger.hold_with_side_format", triggerShortName(trigger), joined);
    }
    return L10n::tr("teaching.trigger.hold_format", triggerShortName(trigger));
}

} // namespace morvane::GestureDemoTimeline
