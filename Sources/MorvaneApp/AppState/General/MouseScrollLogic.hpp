#pragma once

#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"
#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/EventTap/HotCornerBinding.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::app {

class SettingsEditSession;

// What the corner-scroll section of the General page shows and writes, decided without a window.
namespace CornerControls {

// The corner keys in corner order (top left, top right, bottom left, bottom right).
inline constexpr std::array<std::string_view, 4> cornerKeys{"cornerScrollTopLeft", "cornerScrollTopRight", "cornerScrollBottomLeft",
                                                            "cornerScrollBottomRight"};
// The pop-up identifiers, in the same order.
inline constexpr std::array<std::string_view, 4> popUpIdentifiers{"topLeft", "topRight", "bottomLeft", "bottomRight"};

// The settings key of a pop-up identifier; none for any other identifier.
std::optional<std::string_view> keyForPopUp(std::string_view identifier);
// A write of one of the four corners is on its way (zone size and direction do not count).
bool isBusy(const SettingsEditSession* session);

enum class Hint { hidden, brightness, empty };

struct SectionState {
    bool showCorners = false;
    bool showAdvanced = false;
    std::string_view presetTitleKey;
    bool presetEnabled = false;
    bool clearEnabled = false;
    Hint hint = Hint::hidden;
    bool operator==(const SectionState&) const = default;
};
// The section for the switch, the page's scope and disclosure, the displayed corners and whether a
// corner write is pending.
SectionState section(bool enabled, GeneralPageScope scope, bool mouseExpanded, const CornerScrollPreferences& corners, bool busy);

struct Banner {
    bool shown = false;
    HotCornerConflictSeverity severity = HotCornerConflictSeverity::warning;
    std::string title;
    std::string body;
    bool autoAvoidEnabled = false;
    // Why nothing can be moved, when nothing can; also the body's second paragraph.
    std::string autoAvoidToolTip;
    bool operator==(const Banner&) const = default;
};
// The conflict banner against the desktop's hot corners; `englishPunctuation` ends the first
// paragraph with ". " instead of the ideographic full stop.
Banner banner(bool enabled, const CornerScrollPreferences& corners, const std::vector<HotCornerBinding>& hotCorners, bool busy,
              bool englishPunctuation);

struct AvoidPlan {
    // The corners to write; none: nothing can be moved and nothing is written.
    std::optional<CornerScrollPreferences> corners;
    // The success message once they are saved.
    std::string_view messageKey;
};
AvoidPlan avoidConflicts(bool enabled, const CornerScrollPreferences& displayed, const std::vector<HotCornerBinding>& hotCorners);

// The four corner keys with the corners' actions, submitted as one.
std::vector<std::pair<std::string, SettingsChange>> cornerChanges(const CornerScrollPreferences& corners);

// The desktop's own tool for its hot corners, for an XDG_CURRENT_DESKTOP value; none when the
// desktop has none (the page then copies an instruction instead).
struct SettingsTool {
    std::string executable;
    std::vector<std::string> arguments;
    bool operator==(const SettingsTool&) const = default;
};
std::vector<SettingsTool> hotCornerSettingsTools(std::string_view currentDesktop);

} // namespace CornerControls

// The side-buttons card's choices, decided without a window.
namespace SideButtonControls {

struct Row {
    std::string_view identifier;
    int number;
};
// Buttons 2, 3, 4, 5 in the card's order.
inline constexpr std::array<Row, 4> rows{{{"button2", 2}, {"button3", 3}, {"button4", 4}, {"button5", 5}}};

// The pop-up item that stands for the button's stored action.
int presetIndex(const SideButtonMappingConfig& mapping, int number);
// The whole mapping of a quick-preset button's tag, without the actions this desktop cannot run
// (such a button then passes its clicks through); none outside the list.
std::optional<SideButtonMappingConfig> quickPresetMapping(int tag);
// Why a pop-up preset cannot be chosen on this desktop (its system action does not run here);
// none when it can.
std::optional<std::string> unavailableReason(SideButtonPreset preset);
// The change a pop-up choice makes, expecting the action the page showed; none for Custom…, for a
// preset this desktop cannot run and for an index or identifier outside the lists.
std::optional<SettingsChange> presetChange(std::string_view identifier, int index, const std::optional<ActionModel>& existing);
std::optional<SettingsChange> gestureChange(std::string_view identifier, bool on);
// The title of a button's Custom… item: "Custom…", followed by the action's name in parentheses
// when the shown action is a custom one.
std::string customItemTitle(const SideButtonMappingConfig& shown, int number);
// The eight keyed changes a quick preset makes (each action expecting the one the page showed);
// empty outside the list.
std::vector<std::pair<std::string, SettingsChange>> quickPresetChanges(int tag, const SideButtonMappingConfig& shown);
// The change the custom-action editor saves: the button's action, expecting the one it opened with.
std::optional<SettingsChange> customActionChange(int number, const std::optional<ActionModel>& existing, const std::optional<ActionModel>& action);
// "Detected: <name> (Button n) — …".
std::string detectedStatus(int number);

} // namespace SideButtonControls

// Slot identifiers of the side-button detectors that are armed in the focused window. The
// event-tap thread asks `hasActiveDetector` for every other-button press: while it answers true the
// tap lets such presses through untouched, so they reach the window and its detector.
class SideButtonDetectBypassRegistry {
public:
    static SideButtonDetectBypassRegistry& shared();
    void setActive(std::uint64_t id, bool active);
    bool hasActiveDetector() const;
    // Installs `hasActiveDetector` as the event tap's other-button hook (once per process).
    static void installTapHook();

private:
    mutable std::mutex lock_;
    std::set<std::uint64_t> activeIDs_;
};

// The motion model of the scroll feel preview: a mock document moved in 22-point steps or eased
// towards its target at 120 frames a second, with the last 48 curve values and input pulses. It
// never touches real scrolling.
class ScrollFeelModel {
public:
    static constexpr std::size_t sampleCount = 48;
    static constexpr double stepDistance = 22;

    enum class Next { nothing, startAnimation, scheduleIdleReset };

    // A wheel delta in points (positive moves the content up); `now` in seconds.
    Next handleWheelDelta(double delta, double now);
    // One animation frame; true while the animation goes on (false: stop it, schedule the idle reset).
    bool tick(double now);
    void idleReset();
    // A mode change of the preview's own control: curve and readout cleared, the document stays.
    void resetMeasurements();

    bool smooth = true;
    bool animating = false;
    double currentOffset = 0;
    double targetOffset = 0;
    int measuredFPS = 0;
    const std::vector<double>& samples() const { return samples_; }
    const std::vector<double>& pulses() const { return pulses_; }

    static double intensity(double delta);
    // Where the mock document's rows start for an offset: the offset modulo 56, never negative.
    static double phase(double offset);

private:
    void append(double sample, double pulse);
    void recordFrame(double now, int fallback);
    std::vector<double> samples_ = std::vector<double>(sampleCount, 0.0);
    std::vector<double> pulses_ = std::vector<double>(sampleCount, 0.0);
    std::vector<double> frames_;
};

} // namespace morvane::app
