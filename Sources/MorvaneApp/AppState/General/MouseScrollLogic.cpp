/*
 * Turns displayed settings into what the page shows and writes: section state, conflict banner,
 * side-button choices and the curve of the scroll preview. The functions in both namespaces take
 * the state they judge as parameters and hand back values or SettingsChange objects, so submitting
 * those is left to the caller. Two classes do keep state. The detector registry is shared across
 * threads under its lock, while ScrollFeelModel has no lock and is driven by its caller:
 * handleWheelDelta says what to schedule, tick runs until it returns false, then idleReset clears
 * the readout.
 */
#include "MorvaneApp/AppState/General/MouseScrollLogic.hpp"

#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/EventTap/HotCornerConflictDetector.hpp"
#include "MorvaneCore/Foundation/Permissions/DesktopSettingsPanels.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace CornerControls {

// The match is exact, and the position found in one array indexes the other, so popUpIdentifiers
// and cornerKeys must keep the same order and length.
std::optional<std::string_view> keyForPopUp(std::string_view identifier) {
    for (std::size_t i = 0; i < popUpIdentifiers.size(); ++i) {
        if (popUpIdentifiers[i] == identifier) return cornerKeys[i];
    }
    return std::nullopt;
}

// A missing session counts as not busy, so section and banner leave their buttons usable on that
// account.
bool isBusy(const SettingsEditSession* session) {
    if (!session) return false;
    return std::ranges::any_of(cornerKeys, [session](std::string_view key) { return session->hasPendingWrite(key); });
}

// With the switch off neither part is shown, but the preset title is still filled in. The early
// return for hidden corners then leaves both buttons disabled and the hint hidden, whatever the
// corners hold.
SectionState section(bool enabled, GeneralPageScope scope, bool mouseExpanded, const CornerScrollPreferences& corners, bool busy) {
    SectionState state;
    if (enabled) {
        state.showCorners = scope == GeneralPageScope::all || scope == GeneralPageScope::mouseAndScroll;
        // On the page with everything the advanced part ignores the disclosure; on the mouse page
        // it needs the disclosure open.
        state.showAdvanced = scope == GeneralPageScope::all || (scope == GeneralPageScope::mouseAndScroll && mouseExpanded);
    }
    const bool classic = corners.isClassicPreset();
    state.presetTitleKey = classic ? "general.edge_scroll.preset_classic_applied" : "general.edge_scroll.preset_classic";
    if (!state.showCorners) return state;
    state.presetEnabled = !busy && !classic;
    state.clearEnabled = !busy && corners.hasAnyConfiguredCorner();
    // The empty hint is decided first, so the brightness hint appears only when at least one
    // corner is configured.
    if (!corners.hasAnyConfiguredCorner()) state.hint = Hint::empty;
    else if (corners.usesBrightnessAction()) state.hint = Hint::brightness;
    return state;
}

// Returns a default Banner, with shown false and empty texts, when the switch is off, no corner is
// configured or nothing conflicts. Otherwise the body is one item per conflict, then the detail
// sentence, then the reason nothing can be moved if there is no recommendation.
Banner banner(bool enabled, const CornerScrollPreferences& corners, const std::vector<HotCornerBinding>& hotCorners, bool busy,
              bool englishPunctuation) {
    Banner result;
    if (!enabled || !corners.hasAnyConfiguredCorner()) return result;
    const auto conflicts = HotCornerConflictDetector::detectConflicts(true, corners, hotCorners);
    if (conflicts.empty()) return result;
    // A single critical conflict makes the whole banner critical: two warnings and one critical
    // give the critical title and detail.
    const bool critical = std::ranges::any_of(conflicts, [](const HotCornerConflict& c) { return c.severity == HotCornerConflictSeverity::critical; });
    result.shown = true;
    result.severity = critical ? HotCornerConflictSeverity::critical : HotCornerConflictSeverity::warning;
    result.title = L10n::tr(critical ? "general.edge_scroll.hot_corner.title_critical" : "general.edge_scroll.hot_corner.title_warning");
    std::string items;
    for (const auto& conflict : conflicts) {
        if (!items.empty()) items += L10n::tr("general.edge_scroll.hot_corner.item_separator");
        items += L10n::tr("general.edge_scroll.hot_corner.item_format", displayName(conflict.corner), displayName(conflict.fenroAction),
                          conflict.systemAction.displayName());
    }
    result.body = items + (englishPunctuation ? ". " : "。") +
                  L10n::tr(critical ? "general.edge_scroll.hot_corner.detail_critical" : "general.edge_scroll.hot_corner.detail_warning");
    const auto recommended = HotCornerConflictDetector::recommendedNonConflictingCorners(corners, hotCorners);
    if (!recommended) {
        result.autoAvoidToolTip = L10n::tr(HotCornerConflictDetector::allCornersOccupiedBySystemHotCorners(hotCorners)
                                               ? "general.edge_scroll.hot_corner.all_occupied"
                                               : "general.edge_scroll.hot_corner.no_free_corner");
        result.body += "\n" + result.autoAvoidToolTip;
    }
    // A pending write disables the button too, but only a missing recommendation fills the tool
    // tip.
    result.autoAvoidEnabled = !busy && recommended.has_value();
    return result;
}

// Detection runs again on the recommended corners, because a recommendation may still leave some
// conflict; the message then speaks of a partial result. Without a recommendation the message key
// stays empty.
AvoidPlan avoidConflicts(bool enabled, const CornerScrollPreferences& displayed, const std::vector<HotCornerBinding>& hotCorners) {
    AvoidPlan plan;
    plan.corners = HotCornerConflictDetector::recommendedNonConflictingCorners(displayed, hotCorners);
    if (!plan.corners) return plan;
    const bool remaining = !HotCornerConflictDetector::detectConflicts(enabled, *plan.corners, hotCorners).empty();
    plan.messageKey = remaining ? "general.edge_scroll.hot_corner.avoided_partial" : "general.edge_scroll.hot_corner.avoided_success";
    return plan;
}

// cornerKeys and allScreenCorners are read at the same index, so their orders must agree. A corner
// for which valueChange gives nothing is left out, and the list is then shorter than four.
std::vector<std::pair<std::string, SettingsChange>> cornerChanges(const CornerScrollPreferences& corners) {
    std::vector<std::pair<std::string, SettingsChange>> changes;
    for (std::size_t i = 0; i < cornerKeys.size(); ++i) {
        if (auto change = GeneralPageLogic::valueChange<EdgeScrollAction>(cornerKeys[i], action(corners, allScreenCorners[i])))
            changes.emplace_back(std::string(cornerKeys[i]), std::move(*change));
    }
    return changes;
}

using DesktopSettingsPanels::hasDesktop;

// The tools are listed in the order to try them. KDE is tested before GNOME, so a value that
// matches both gets the KDE tools.
std::vector<SettingsTool> hotCornerSettingsTools(std::string_view currentDesktop) {
    // Plasma 6 names its module with the prefix, Plasma 5 without; the module shell comes last.
    if (hasDesktop(currentDesktop, "KDE"))
        return {{"systemsettings", {"kcm_kwinscreenedges"}}, {"systemsettings5", {"kwinscreenedges"}}, {"kcmshell6", {"kcm_kwinscreenedges"}},
                {"kcmshell5", {"kwinscreenedges"}}};
    if (hasDesktop(currentDesktop, "GNOME")) return {{"gnome-control-center", {"multitasking"}}};
    return {};
}

} // namespace CornerControls

namespace SideButtonControls {

// A preset that is not in the list falls back to index 0, the first item, so the pop-up has a
// valid selection.
int presetIndex(const SideButtonMappingConfig& mapping, int number) {
    const auto preset = mapping.preset(number);
    const auto found = std::ranges::find(allSideButtonPresets, preset);
    return found == allSideButtonPresets.end() ? 0 : int(found - allSideButtonPresets.begin());
}

// The bounds are checked while the tag is still signed; after the cast a negative tag would become
// a huge index.
std::optional<SideButtonMappingConfig> quickPresetMapping(int tag) {
    if (tag < 0 || tag >= int(allExternalMouseQuickPresets.size())) return std::nullopt;
    auto mapping = SideButtonMappingConfig::quickPreset(allExternalMouseQuickPresets[std::size_t(tag)]);
    // The pointers refer to the local mapping, so reset empties the action in place before the
    // mapping is returned. Actions of other kinds, and buttons with no action, give a null system
    // pointer and are left as they are.
    for (auto* button : {&mapping.button2Action, &mapping.button3Action, &mapping.button4Action, &mapping.button5Action}) {
        const auto* system = *button ? (*button)->as<ActionModel::System>() : nullptr;
        if (system && !SystemCommands::runsOnThisDesktop(system->type)) button->reset();
    }
    return mapping;
}

// A preset with no action, or with one that is not a system action, gives no reason and so counts
// as available.
std::optional<std::string> unavailableReason(SideButtonPreset preset) {
    const auto chosen = action(preset);
    const auto* system = chosen ? chosen->as<ActionModel::System>() : nullptr;
    return system ? SystemCommands::unavailableReason(system->type) : std::nullopt;
}

// The index is checked before it is used, and the custom item is refused because it carries no
// action of its own here; customActionChange builds that change.
std::optional<SettingsChange> presetChange(std::string_view identifier, int index, const std::optional<ActionModel>& existing) {
    if (index < 0 || index >= int(allSideButtonPresets.size())) return std::nullopt;
    const auto preset = allSideButtonPresets[std::size_t(index)];
    if (preset == SideButtonPreset::custom || unavailableReason(preset)) return std::nullopt;
    const auto entry = SideButtonSetting::lookup(identifier);
    if (!entry) return std::nullopt;
    return SideButtonSetting::change(*entry, existing, action(preset));
}

// The key comes from the entry's number, not from the identifier text: an entry numbered 3 gives
// "sideButton3Gesture".
std::optional<SettingsChange> gestureChange(std::string_view identifier, bool on) {
    const auto entry = SideButtonSetting::lookup(identifier);
    if (!entry) return std::nullopt;
    const std::string key = "sideButton" + std::to_string(entry->number) + "Gesture";
    return GeneralPageLogic::boolChange(key, on);
}

std::string customItemTitle(const SideButtonMappingConfig& shown, int number) {
    const std::string title = displayName(SideButtonPreset::custom);
    const auto entry = SideButtonSetting::lookup("button" + std::to_string(number));
    if (!entry || shown.preset(number) != SideButtonPreset::custom) return title;
    // actionIn reads from a whole AppConfig, so the shown mapping is wrapped in a temporary one.
    // It stays in scope until the title is built, as the action is bound by reference.
    AppConfig config;
    config.sideButtons = shown;
    const auto& action = entry->actionIn(config);
    return action ? title + " (" + action->displayName() + ")" : title;
}

std::vector<std::pair<std::string, SettingsChange>> quickPresetChanges(int tag, const SideButtonMappingConfig& shown) {
    std::vector<std::pair<std::string, SettingsChange>> changes;
    const auto mapping = quickPresetMapping(tag);
    if (!mapping) return changes;
    // The two configurations differ only in their side buttons: one holds what the page showed,
    // the other the preset. Each row reads its expected action from the first and its new action
    // from the second.
    AppConfig before, after;
    before.sideButtons = shown;
    after.sideButtons = *mapping;
    for (const auto& row : rows) {
        const auto entry = SideButtonSetting::lookup("button" + std::to_string(row.number));
        if (!entry) continue;
        auto action = SideButtonSetting::change(*entry, entry->actionIn(before), entry->actionIn(after));
        // The pair copies the id into its first member before its second member is moved from the
        // action, so the key is intact.
        changes.emplace_back(action.id, std::move(action));
        // The last branch stands for button 5, which holds only while rows lists 2 to 5; a further
        // row needs its own test here.
        const bool draw = row.number == 2 ? mapping->useButton2ForGesture
                          : row.number == 3 ? mapping->useButton3ForGesture
                          : row.number == 4 ? mapping->useButton4ForGesture
                                            : mapping->useButton5ForGesture;
        if (auto gesture = gestureChange(row.identifier, draw)) changes.emplace_back(gesture->id, std::move(*gesture));
    }
    return changes;
}

std::optional<SettingsChange> customActionChange(int number, const std::optional<ActionModel>& existing, const std::optional<ActionModel>& action) {
    const auto entry = SideButtonSetting::lookup("button" + std::to_string(number));
    if (!entry) return std::nullopt;
    auto change = SideButtonSetting::change(*entry, existing, action);
    if (action) {
        // The validator may run after this call has returned, so it captures a copy of the action,
        // not a reference to the parameter. Clearing the action installs no validator here.
        change.validate = [checked = *action]() -> std::optional<std::string> {
            if (auto error = ConfigurationEditError::forActionContent(checked)) return localizedMessage(*error);
            return std::nullopt;
        };
    }
    return change;
}

std::string detectedStatus(int number) {
    return L10n::tr("general.sidebuttons.detect.matched_fmt", SideButtonSetting::title(number), number);
}

} // namespace SideButtonControls

// ---- Detection registry ---------------------------------------------------------------------------

SideButtonDetectBypassRegistry& SideButtonDetectBypassRegistry::shared() {
    // The object is created on first use and never destroyed, so the event-tap hook still finds a
    // live mutex and set while the process exits.
    static auto* const registry = new SideButtonDetectBypassRegistry();
    return *registry;
}

// Identifiers form a set, so arming one twice still needs only one disarm, and disarming an
// unknown one does nothing. The bypass ends when the last identifier is gone.
void SideButtonDetectBypassRegistry::setActive(std::uint64_t id, bool active) {
    std::lock_guard guard(lock_);
    if (active) activeIDs_.insert(id);
    else activeIDs_.erase(id);
}

bool SideButtonDetectBypassRegistry::hasActiveDetector() const {
    std::lock_guard guard(lock_);
    return !activeIDs_.empty();
}

void SideButtonDetectBypassRegistry::installTapHook() {
    static std::once_flag once;
    // The hook holds the registry alone, never a view; with nothing armed it answers false.
    std::call_once(once, [] { EventTapManager::shared().setShouldBypassOtherMouseHandling([] { return shared().hasActiveDetector(); }); });
}

// ---- Scroll feel ------------------------------------------------------------------------------------

double ScrollFeelModel::intensity(double delta) { return std::clamp(std::abs(delta) / 30.0, 0.28, 1.0); }

// fmod keeps the sign of the offset, so a negative remainder is moved up by one period: -10
// becomes 46, and 60 becomes 4.
double ScrollFeelModel::phase(double offset) {
    double p = std::fmod(offset, 56.0);
    if (p < 0) p += 56.0;
    return p;
}

// Both lists grow and shrink together, so one index means the same moment in the curve and in the
// pulses. The oldest values drop off the front once there are more than sampleCount.
void ScrollFeelModel::append(double sample, double pulse) {
    samples_.push_back(std::clamp(sample, 0.0, 1.0));
    pulses_.push_back(std::clamp(pulse, 0.0, 1.0));
    while (samples_.size() > sampleCount) samples_.erase(samples_.begin());
    while (pulses_.size() > sampleCount) pulses_.erase(pulses_.begin());
}

// Keeps the timestamps of the last 0.55 seconds and derives the rate from them. With fewer than
// two there is no interval to measure, so the fallback is shown.
void ScrollFeelModel::recordFrame(double now, int fallback) {
    frames_.push_back(now);
    std::erase_if(frames_, [now](double t) { return t < now - 0.55; });
    if (frames_.size() < 2) {
        measuredFPS = fallback;
        return;
    }
    // n timestamps span n - 1 intervals: 31 frames over 0.5 seconds give 30 / 0.5 = 60. The lower
    // bound on the span avoids a division by zero when timestamps coincide; two equal ones give 1
    // / 0.008 = 125.
    const double rate = double(frames_.size() - 1) / std::max(frames_.back() - frames_.front(), 0.008);
    measuredFPS = int(std::clamp(GeneralPageLogic::roundHalfAway(rate), 8.0, 240.0));
}

// Smooth mode moves only the target and leaves the position to tick; stepped mode moves the
// position at once. A delta of 15 has intensity 0.5 and so adds a smooth sample of 0.3, while a
// delta of 3 is raised to 0.28 and its sample to 0.22.
ScrollFeelModel::Next ScrollFeelModel::handleWheelDelta(double delta, double now) {
    const double c = intensity(delta);
    if (smooth) {
        targetOffset += delta;
        append(std::min(std::max(0.6 * c, 0.22), 1.0), c);
        // A running animation picks up the new target on its next tick, so a second start is not
        // requested.
        if (animating) return Next::nothing;
        animating = true;
        return Next::startAnimation;
    }
    animating = false;
    // Only the direction of the delta counts: 3 and 90 both move the document by 22. Zero counts
    // as positive.
    currentOffset += delta >= 0 ? stepDistance : -stepDistance;
    // Keeping the target on the position means a later smooth animation starts without a leftover
    // distance to cover.
    targetOffset = currentOffset;
    // Four entries draw one square step in the curve (0, c, c, 0), with the input pulse on its
    // rising side only.
    append(0, 0);
    append(c, c);
    append(c, 0);
    append(0, 0);
    recordFrame(now, 15);
    return Next::scheduleIdleReset;
}

// Each frame covers 16 percent of what is left: from a distance of 10 the step is 1.6, leaving
// 8.4, and the sample is 1.6 / 5.2, about 0.31. Such steps never quite arrive, so below 0.25 the
// position snaps to the target and the animation ends.
bool ScrollFeelModel::tick(double now) {
    const double distance = std::abs(targetOffset - currentOffset);
    if (distance < 0.25) {
        currentOffset = targetOffset;
        append(0, 0);
        animating = false;
        return false;
    }
    const double step = (targetOffset - currentOffset) * 0.16;
    currentOffset += step;
    append(std::min(std::abs(step) / 5.2, 1.0), 0);
    recordFrame(now, 120);
    return true;
}

void ScrollFeelModel::idleReset() {
    // A reset scheduled earlier can arrive after a new animation has begun; the running
    // measurement must then survive.
    if (animating) return;
    frames_.clear();
    measuredFPS = 0;
}

void ScrollFeelModel::resetMeasurements() {
    animating = false;
    frames_.clear();
    measuredFPS = 0;
    // Filling with zeros instead of clearing keeps both lists at sampleCount values.
    samples_.assign(sampleCount, 0.0);
    pulses_.assign(sampleCount, 0.0);
}

} // namespace morvane::app
