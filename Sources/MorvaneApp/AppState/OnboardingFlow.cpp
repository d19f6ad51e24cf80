/*
 * Turns the walkthrough's state into plain values for its window: the step to show, the stored
 * progress, whether input is ready, and the frames of the bars. Only applyResume, recordCompletion
 * and writeDirectSetting change stored data; the rest compute from their arguments. resume makes
 * the decision and applyResume carries it out on the defaults, so the rule itself needs no
 * storage. bottomBar and pillRow clamp the step they are given, while bannerShown and pillState
 * compare the raw index. The layouts place the items at the fixed edges first and fit the others
 * into what remains.
 */
#include "MorvaneApp/AppState/OnboardingFlow.hpp"

#include "Platform/Host/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morvane::app::OnboardingFlow {

namespace {
platform::Rect rect(double x, double y, double w, double h) { return platform::Rect{{x, y}, {w, h}}; }
double roundHalfAway(double v) { return std::round(v); }
} // namespace

int clampedStep(int requested) {
    const int index = std::min(requested, lastStep);
    return index < 1 ? 0 : index;
}

std::string pillLabelKey(int stepID) {
    // IDs count from 0 and the keys from 1: 0 gives step1 and 4 gives step5, while 5, -1 and 9 all
    // give step6.
    const int n = (stepID >= 0 && stepID < lastStep) ? stepID + 1 : stepCount;
    return "onboarding.v2.nav.step" + std::to_string(n);
}

ResumeDecision resume(int currentIndex, const std::optional<nlohmann::json>& stored, bool accessibilityGranted, bool inputSideReady) {
    using Key = ResumeDecision::Key;
    // The type test comes before get, which would throw on a string. A value ignored here or by
    // the range test stays stored, because the key is kept.
    if (!stored || !stored->is_number_integer()) return {currentIndex, Key::keep};
    const auto s = stored->get<std::int64_t>();
    // The range is tested on the 64-bit value, so the cast to int at the end cannot truncate a
    // large number into a valid step.
    if (s <= 0 || s >= stepCount) return {currentIndex, Key::keep};
    // A stored 1 moves forward as permissions arrive. With Accessibility granted but input not
    // ready, step 2 is shown and 2 is stored, so the next resume starts from the rule for 2. Once
    // input is ready, step 3 is shown and the key is removed.
    if (s == 1) {
        if (!accessibilityGranted) return {1, Key::keep};
        if (inputSideReady) return {3, Key::remove};
        return {2, Key::storeInputMonitoring};
    }
    if (s == 2) return inputSideReady ? ResumeDecision{3, Key::remove} : ResumeDecision{2, Key::keep};
    // Steps 3 to 5 depend on no permission and are resumed once: the key goes as the step is
    // shown.
    return {static_cast<int>(s), Key::remove};
}

int applyResume(platform::UserDefaults& defaults, int currentIndex, bool accessibilityGranted, bool inputSideReady) {
    const auto decision = resume(currentIndex, defaults.value(resumeStepDefaultsKey), accessibilityGranted, inputSideReady);
    switch (decision.key) {
    case ResumeDecision::Key::keep: break;
    case ResumeDecision::Key::remove: (void)defaults.remove(resumeStepDefaultsKey); break;
    case ResumeDecision::Key::storeInputMonitoring: (void)defaults.setInteger(resumeStepDefaultsKey, 2); break;
    }
    return decision.index;
}

// The resume key has to go as well, since applyResume does not look at the completion flag and
// would still follow a leftover step.
void recordCompletion(platform::UserDefaults& defaults, double now) {
    (void)defaults.setBool(completionDefaultsKey, true);
    (void)defaults.setDouble(completedAtDefaultsKey, now);
    (void)defaults.remove(resumeStepDefaultsKey);
}

bool isCompleted(const platform::UserDefaults& defaults) { return defaults.boolValue(completionDefaultsKey).value_or(false); }

// The relaunch flags and appStateTapRunning count only with hasAppState, while engineTapRunning
// counts without it. A running tap stands in for inputMonitoringGranted, but not for the other two
// grants.
bool isInputSideReady(const InputSide& side) {
    if (side.hasAppState && (side.presentedNeedsRelaunch || side.recoveryNeedsRelaunch)) return false;
    const bool tapRunning = (side.hasAppState && side.appStateTapRunning) || side.engineTapRunning;
    return side.accessibilityGranted && side.postEventGranted && (side.inputMonitoringGranted || tapRunning);
}

BottomBar bottomBar(int index) {
    switch (clampedStep(index)) {
    case 0: return {false, true, false, "onboarding.v2.s1.btn_start", false};
    case 1:
    case 2: return {true, true, false, "onboarding.next", true};
    case 3:
    case 4: return {true, true, true, "onboarding.next", true};
    default: return {true, false, false, "onboarding.v2.s6.btn_finish", false};
    }
}

bool bannerShown(int index, bool inputSideReady, bool relaunchNeeded) { return (!inputSideReady || relaunchNeeded) && index >= 3; }

PillState pillState(int pill, int currentIndex) {
    if (pill == currentIndex) return PillState::current;
    return pill > currentIndex ? PillState::upcoming : PillState::done;
}

std::array<platform::Rect, stepCount> pillFrames(double width) {
    // Width 702 gives (702 - 30) / 6 = 112 for each pill. Below 462 the minimum of 72 holds and
    // the row becomes wider than its container.
    const double w = std::max((width - 5 * 6) / 6, 72.0);
    std::array<platform::Rect, stepCount> frames{};
    for (int i = 0; i < stepCount; ++i) frames[i] = rect(i * (w + 6), 0, w, 32);
    return frames;
}

PillRow pillRow(double width, const std::array<double, stepCount>& labelWidths, double numberWidth, int current) {
    constexpr double gap = 6;
    // Room is what the five gaps leave: width 630 gives 600, so labels of up to 100 take the equal
    // pills.
    const double room = std::max(width - (stepCount - 1) * gap, 0.0);
    PillRow row;
    if (*std::ranges::max_element(labelWidths) <= room / stepCount) {
        row.frames = pillFrames(width);
        return row;
    }
    double total = 0;
    for (double w : labelWidths) total += w;
    if (total <= room) {
        // With room 600, labels of 150, 90, 90, 90, 90 and 60 total 570. Each pill gets 5 extra,
        // and the row ends exactly at the container's edge.
        const double slack = (room - total) / stepCount;
        double x = 0;
        for (int i = 0; i < stepCount; ++i) {
            const double w = labelWidths[std::size_t(i)] + slack;
            row.frames[std::size_t(i)] = rect(x, 0, w, 32);
            x += w + gap;
        }
        return row;
    }
    current = clampedStep(current);
    const double others = stepCount - 1;
    const double least = std::max(numberWidth, 28.0);
    // At width 330 the room is 300; with a least width of 28, the others reserve 140 and leave the
    // current label at most 160. A label of 120 keeps its width and the others get 36 each; a
    // label of 200 is cut to 160 and the others get 28. Rounding the current pill up and the
    // others down keeps the sum within the room.
    const double currentWidth = std::ceil(std::max(std::min(labelWidths[std::size_t(current)], room - others * least), least));
    const double share = std::floor(std::max(room - currentWidth, 0.0) / others);
    row.othersNumbered = true;
    double x = 0;
    for (int i = 0; i < stepCount; ++i) {
        const double w = i == current ? currentWidth : share;
        row.frames[std::size_t(i)] = rect(x, 0, w, 32);
        x += w + gap;
    }
    return row;
}

// `left` and `right` close in on the free space as buttons are placed, gaps included, and the
// banner gets what remains between them. `fit` must hold a callable, because the primary button is
// measured on every call.
BottomBarFrames layoutBottomBar(double width, const BottomBar& bar, bool bannerWanted, const FitWidth& fit) {
    // The caps were set for narrower fonts than this desktop's: they sit 24 higher, so that an
    // English title at the default size is never cut.
    constexpr double slack = 24;
    BottomBarFrames frames;
    double left = 28;
    if (bar.back) {
        const double w = std::min(fit(BarButton::back, 78, 20), 112.0 + slack);
        frames.back = rect(28, 16, w, 30);
        left = 28 + w + 8;
    }
    if (bar.skip) {
        const double w = std::min(fit(BarButton::skip, 78, 20), 116.0 + slack);
        frames.skip = rect(left, 16, w, 30);
        left += w + 8;
    }
    const double pw = std::min(fit(BarButton::primary, 152, 28), 236.0 + slack);
    frames.primary = rect(width - 28 - pw, 16, pw, 30);
    double right = frames.primary.minX() - 10;
    if (bar.directSetup) {
        const double w = std::min(fit(BarButton::directSetup, 112, 22), 156.0 + slack);
        frames.directSetup = rect(right - w, 16, w, 30);
        right = right - w - 10;
    }
    if (bannerWanted) {
        const double available = right - left;
        // Below 128 the banner is left out. From there on, a fitted width larger than the space is
        // cut to it, and a smaller banner is centred: 300 available and 201 wide shifts it by 49.
        if (available >= 128) {
            const double w = std::min(available, fit(BarButton::banner, 132, 20));
            const double x = left + std::max(std::floor((available - w) / 2), 0.0);
            frames.banner = rect(x, 18, w, 26);
        }
    }
    return frames;
}

double languagePopupWidth(const std::vector<double>& itemTitleWidths) {
    if (itemTitleWidths.empty()) return 184;
    double widest = 0;
    // Titles are rounded up before the 36 is added, so a widest title of 150.2 gives 151 + 36 =
    // 187. The result stays between 168 and 248.
    for (double w : itemTitleWidths) widest = std::max(widest, std::ceil(w));
    return std::min(std::max(widest + 36, 168.0), 248.0);
}

HeaderFrames layoutHeader(const HeaderInput& in) {
    HeaderFrames f;
    const double top = in.height - 50;
    f.popup = rect(in.width - 28 - in.popupWidth, roundHalfAway(top + 1), in.popupWidth, 26);
    const double limit = f.popup.minX() - 10;
    f.icon = rect(84, roundHalfAway(top + 3), 22, 22);
    const double titleW = std::min(in.titleNaturalWidth, 140.0);
    const double titleH = std::max(std::ceil(in.titleHeight), 1.0);
    // Title and counter are centred in a band 28 high that starts at `top`. For height 600 and a
    // title 17 high, y is 550 + 5.5, rounded to 556.
    f.title = rect(112, roundHalfAway(top + (28 - titleH) / 2), titleW, titleH);
    const double x = f.title.maxX() + 8;
    const double b = in.badgeWidth, c = in.counterNaturalWidth;
    const double h = std::max(std::ceil(in.counterHeight), 1.0);
    const double counterY = roundHalfAway(top + (28 - h) / 2);
    const platform::Rect badge = rect(x, roundHalfAway(top + 3), b, 22);
    // Three cases, shown with x = 200, a badge of 60 and a counter of 80. A limit of 350 fits both
    // at full width. At 320 the badge stays and the counter shrinks to 52, starting at 268. At 300
    // fewer than 44 would be left for the counter, so the badge is dropped and the counter moves
    // to 200 at its full 80.
    if (x + b + 10 + c <= limit) {
        f.badge = badge;
        f.counter = rect(badge.maxX() + 10, counterY, std::min(std::max(limit - badge.maxX() - 10, 44.0), c), h);
    } else if (limit < x + b + 8 + 44) {
        f.counter = rect(x, counterY, std::max(std::min(limit - x, c), 44.0), h);
    } else {
        f.badge = badge;
        f.counter = rect(badge.maxX() + 8, counterY, std::max(limit - badge.maxX() - 8, 44.0), h);
    }
    f.headerBadgeMaxX = f.counter.maxX();
    return f;
}

} // namespace morvane::app::OnboardingFlow

namespace morvane::app::OnboardingFlow {
bool writeDirectSetting(const AppConfigurationEnvironment& configuration, const std::function<void(AppConfig&)>& change,
                        const std::function<void()>& applyStoredConfiguration) {
    if (!configuration.read) return false;
    const AppConfig base = configuration.read();
    // The change is made on a copy, so `base` stays as read and can serve both the equality test
    // and the compare-and-save.
    AppConfig copy = base;
    change(copy);
    const auto applied = [&] {
        if (applyStoredConfiguration) applyStoredConfiguration();
    };
    if (copy == base) {
        applied();
        return true;
    }
    if (configuration.compareAndSave) {
        // When compareAndSave is present its answer is final. Falling through to the plain save
        // after a conflict would store the copy without any comparison.
        if (configuration.compareAndSave(base, copy) != ConfigurationUpdateResult::saved) return false;
        applied();
        return true;
    }
    if (configuration.save && configuration.save(copy)) {
        applied();
        return true;
    }
    return false;
}
} // namespace morvane::app::OnboardingFlow
