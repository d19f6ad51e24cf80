#pragma once

#include "Platform/Geometry.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

// The walkthrough's rules that do not need a window: the step list, the resume rule, the
// completion record, the readiness of the input side and the chrome's layouts. Frames are in the
// window's content coordinates with y growing upward.
namespace OnboardingFlow {

inline constexpr int stepCount = 6;
inline constexpr int lastStep = stepCount - 1;
inline constexpr std::string_view completionDefaultsKey = "hasCompletedQuickStartGuide";
inline constexpr std::string_view resumeStepDefaultsKey = "fenro.onboarding.resumeStep";
inline constexpr std::string_view completedAtDefaultsKey = "fenro.onboarding.completed_at";

// The step actually shown for a requested index: above the last is the last, below 1 the first.
int clampedStep(int requested);
// The localization key of a step's pill label; any ID but 0 to 4 is the finish step.
std::string pillLabelKey(int stepID);

// What the resume rule does with the stored step.
struct ResumeDecision {
    enum class Key { keep, remove, storeInputMonitoring };
    int index = 0;
    Key key = Key::keep;
    bool operator==(const ResumeDecision&) const = default;
};
// `stored` is the value of the resume key as stored (any JSON type, or nothing); only an integer
// between 1 and 5 counts, anything else keeps `currentIndex`.
ResumeDecision resume(int currentIndex, const std::optional<nlohmann::json>& stored, bool accessibilityGranted, bool inputSideReady);
// Reads the key, decides and writes what the decision says; the index to show.
int applyResume(platform::UserDefaults& defaults, int currentIndex, bool accessibilityGranted, bool inputSideReady);

// The walkthrough was completed or skipped: the flag, the time (seconds since 1970) and no resume step.
void recordCompletion(platform::UserDefaults& defaults, double now);
bool isCompleted(const platform::UserDefaults& defaults);

// Whether gesture input reaches the program: Accessibility and event posting, and Input
// Monitoring or a running tap; never while a relaunch is needed.
struct InputSide {
    bool hasAppState = false;
    bool presentedNeedsRelaunch = false;
    bool recoveryNeedsRelaunch = false;
    bool accessibilityGranted = false;
    bool postEventGranted = false;
    bool inputMonitoringGranted = false;
    bool appStateTapRunning = false;
    bool engineTapRunning = false;
};
bool isInputSideReady(const InputSide& side);

// The bottom bar of a step.
struct BottomBar {
    bool back = false;
    bool skip = true;
    bool directSetup = false;
    // The primary button's key; `primaryArrow` appends " ➜" to its text.
    std::string primaryTitleKey;
    bool primaryArrow = false;
    bool operator==(const BottomBar&) const = default;
};
BottomBar bottomBar(int index);

// The global permission banner is shown from the device step on while input does not reach the
// program or a relaunch is needed.
bool bannerShown(int index, bool inputSideReady, bool relaunchNeeded);

enum class PillState { current, done, upcoming };
PillState pillState(int pill, int currentIndex);
// The six pills in a container `width` wide (y up, within the container).
std::array<platform::Rect, stepCount> pillFrames(double width);
// The pill row for measured texts: `labelWidths` are the natural widths of "N. Label" with the
// pill's padding, `numberWidth` that of a number alone. All labels when they fit in equal pills,
// or else in pills as wide as their labels sharing what is left; else the current step keeps its
// label (as wide as it is, less what the others need) and the others share the rest with their
// numbers alone. The current label is cut only when even that leaves it too little room.
struct PillRow {
    std::array<platform::Rect, stepCount> frames{};
    // The pills other than the current one show their number alone.
    bool othersNumbered = false;
    bool operator==(const PillRow&) const = default;
};
PillRow pillRow(double width, const std::array<double, stepCount>& labelWidths, double numberWidth, int current);

enum class BarButton { back, skip, directSetup, primary, banner };
// The width a button takes when fitted to its title with (minimum width, padding).
using FitWidth = std::function<double(BarButton, double minWidth, double padding)>;
struct BottomBarFrames {
    std::optional<platform::Rect> back, skip, directSetup, banner;
    platform::Rect primary;
    bool operator==(const BottomBarFrames&) const = default;
};
// `bannerWanted`: the banner's rule says shown; it is still left out when it has no room.
BottomBarFrames layoutBottomBar(double width, const BottomBar& bar, bool bannerWanted, const FitWidth& fit);

// The header row. `titleWidth` and the counter's are natural single-line widths with their padding.
struct HeaderInput {
    double width = 0, height = 0;
    double popupWidth = 184;
    double titleNaturalWidth = 0, titleHeight = 0;
    double badgeWidth = 0;
    double counterNaturalWidth = 0, counterHeight = 0;
};
struct HeaderFrames {
    platform::Rect popup, icon, title, counter;
    std::optional<platform::Rect> badge;
    double headerBadgeMaxX = 280;
    bool operator==(const HeaderFrames&) const = default;
};
// The language popup's width from its items' measured title widths.
double languagePopupWidth(const std::vector<double>& itemTitleWidths);
HeaderFrames layoutHeader(const HeaderInput& input);

} // namespace OnboardingFlow

} // namespace morvane::app

#include "MorvaneApp/SettingsSessions/AppConfigurationEnvironment.hpp"

namespace morvane::app::OnboardingFlow {
// A setting the walkthrough changes on its own, without an edit session: the copy is compared and
// saved against what was read (saved plainly without compare-and-save); an unchanged copy and a
// successful write re-apply the stored configuration; a conflict or failed write is not retried.
// Whether the change is stored.
bool writeDirectSetting(const AppConfigurationEnvironment& configuration, const std::function<void(AppConfig&)>& change,
                        const std::function<void()>& applyStoredConfiguration);
} // namespace morvane::app::OnboardingFlow
