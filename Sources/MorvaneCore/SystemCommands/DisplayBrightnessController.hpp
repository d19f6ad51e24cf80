#pragma once

#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

// A display as the brightness controller keys it: the same id with another identity (another
// monitor on the same port) is another display.
struct BrightnessDisplay {
    std::uint32_t id = 0;
    std::string identity;
    std::string name;

    // Nothing when the display is offline or has no identity.
    static std::optional<BrightnessDisplay> make(platform::DisplayID displayID, std::string name);
    auto operator<=>(const BrightnessDisplay&) const = default;
};

enum class DisplayBrightnessError { unsupported, disconnected, communication, unconfirmed };
std::string_view toString(DisplayBrightnessError error);
// "brightness.error." and the case name.
std::string localizationKey(DisplayBrightnessError error);

// Reading and writing one display's level, 0...1. Both block (a monitor may take tens of
// milliseconds): only the brightness queue calls them.
struct DisplayBrightnessAccess {
    std::function<std::optional<double>()> read;
    std::function<bool(double)> write;
};

// Moves a display's brightness by steps: requests are merged per display, carried out one at a
// time on a queue of its own, confirmed by reading back, and reported; a display that just failed
// is left alone for a moment so that a user who keeps scrolling sees one failure, not one a notch.
class DisplayBrightnessController : public std::enable_shared_from_this<DisplayBrightnessController> {
public:
    static constexpr double stepSize = 0.0625;
    static constexpr int maxSteps = 16;
    static constexpr double maxRequestAge = 1.5;
    static constexpr double reachedTolerance = 0.001;
    static constexpr double confirmTolerance = 0.025;
    static constexpr double failureCooldown = 3.0;
    static constexpr std::string_view changedNotification = "FenroDisplayBrightnessChanged";

    using Outcome = std::variant<double, DisplayBrightnessError>;

    struct Environment {
        std::function<std::optional<DisplayBrightnessAccess>(const BrightnessDisplay&)> access;
        std::function<bool(const BrightnessDisplay&)> current;
        std::function<bool()> allowed;
        std::function<void(std::function<void()>)> schedule;
        std::function<void(const BrightnessDisplay&, const Outcome&)> feedback;
        std::function<double()> now;
        int confirmAttempts = 2;
        std::function<void()> confirmDelay;

        static Environment live();
    };

    static DisplayBrightnessController& shared();
    static std::shared_ptr<DisplayBrightnessController> make(Environment environment);
    explicit DisplayBrightnessController(Environment environment);

    // Any thread; returns at once.
    void adjust(const BrightnessDisplay& display, int steps);
    void cancelPending();
    // Works off the pending requests (the brightness queue runs it).
    void drainPending();

    // Whether corner brightness is allowed now (the live `allowed`).
    static bool liveAllowed();

private:
    struct Request {
        BrightnessDisplay display;
        int steps = 0;
        double time = 0;
        std::uint64_t generation = 0;
    };
    bool stillWanted(const Request& request);

    std::mutex lock_;
    const Environment environment_;
    std::map<BrightnessDisplay, Request> pending_;
    bool scheduled_ = false;
    std::uint64_t generation_ = 0;
    // Touched only by the drain.
    std::map<BrightnessDisplay, double> failureUntil_;
};

} // namespace morvane
