#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// The device step's rules that need no window: which device a run of scroll events comes from,
// the preview strip's motion, and the other running tools that rewrite scroll events.
namespace OnboardingDeviceSetup {

enum class Device { mouse = 0, touchpad = 1 };

// One scroll event as the toolkit reports it: the wheel's angle in eighths of a degree (120 per
// notch), the pixel distance a touchpad reports when the server gives it, and whether the event
// carries a scroll phase (a touchpad's begin / update / end). `time` in seconds.
struct ScrollSample {
    double angleX = 0, angleY = 0;
    double pixelX = 0, pixelY = 0;
    bool hasPhase = false;
    double time = 0;
};

// Tells a wheel from a touchpad by the deltas it sees. A wheel moves in whole notches of 120, or,
// on a high-resolution wheel, in one fixed fraction of a notch; a touchpad reports pixels or a
// phase, or deltas of varying size that are no fraction of a notch, often on both axes at once.
// A pause longer than `burstGap` starts a new run of events.
class ScrollDeviceDetector {
public:
    static constexpr double burstGap = 0.6;
    static constexpr std::size_t remembered = 8;
    Device observe(const ScrollSample& sample);
    std::optional<Device> last() const { return last_; }

private:
    std::vector<double> magnitudes_;
    double lastTime_ = -1;
    std::optional<Device> last_;
};
// The same verdict for a whole run (the last one's), for tests and tools.
Device classify(const std::vector<ScrollSample>& samples);

// The preview strip's list position after a wheel delta in notches (positive moves towards the
// start unless inverted): 14 points a notch, kept within 0...120; not a number becomes 0.
inline constexpr double stripMaxOffset = 120;
double stripTarget(double target, double deltaY, bool inverted);
// One easing tick: a quarter of the way (0.24), landing on the target within half a point.
struct EaseStep {
    double current = 0;
    bool settled = false;
    bool operator==(const EaseStep&) const = default;
};
EaseStep easeTowards(double current, double target);
// Where the scroll indicator's 28-point thumb starts within the list area (top-down).
double indicatorY(double listMinY, double listHeight, double offset);

// The scroll rewriting tools of this desktop, one row each: the process names that mark it as
// running and the name shown.
struct ScrollTool {
    std::string_view displayName;
    std::array<std::string_view, 3> processNames;
};
const std::vector<ScrollTool>& scrollTools();
// The tools among the running process names (as /proc gives them: the command name and the
// executable's file name), each once, in table order.
std::vector<std::string> runningScrollTools(const std::vector<std::string>& processNames);
// The command names and executable file names of this user's running processes.
std::vector<std::string> liveProcessNames();
// The names joined for the conflict line.
std::string joinedNames(const std::vector<std::string>& names);

} // namespace OnboardingDeviceSetup

} // namespace morvane::app
