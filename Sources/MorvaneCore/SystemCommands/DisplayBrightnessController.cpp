#include "MorvaneCore/SystemCommands/DisplayBrightnessController.hpp"

#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/SystemCommands/NativeDisplayBrightness.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cmath>
#include <thread>

namespace morvane {

namespace {

platform::SerialQueue& brightnessQueue() {
    static auto* const queue = new platform::SerialQueue("Fenro.display-brightness");
    return *queue;
}

} // namespace

std::string_view toString(DisplayBrightnessError error) {
    switch (error) {
        case DisplayBrightnessError::unsupported: return "unsupported";
        case DisplayBrightnessError::disconnected: return "disconnected";
        case DisplayBrightnessError::communication: return "communication";
        case DisplayBrightnessError::unconfirmed: return "unconfirmed";
    }
    return {};
}

std::string localizationKey(DisplayBrightnessError error) { return "brightness.error." + std::string(toString(error)); }

std::optional<BrightnessDisplay> BrightnessDisplay::make(platform::DisplayID displayID, std::string name) {
    const auto services = platform::services();
    if (!services->displays || !services->displays->isOnline(displayID)) return std::nullopt;
    auto uuid = services->displays->displayUUID(displayID);
    if (!uuid) return std::nullopt;
    return BrightnessDisplay{displayID, std::move(*uuid), std::move(name)};
}

bool DisplayBrightnessController::liveAllowed() {
    if (RuntimeStorage::isTestProcess()) return false;
    const auto config = ConfigManager::shared().config();
    if (!config.general.enableEdgeScrollControl || !config.general.cornerScroll.hasAnyConfiguredCorner()) return false;
    std::optional<std::string> bundle, process, executable;
    const auto services = platform::services();
    if (services->workspace) {
        if (const auto front = services->workspace->frontmostApplication()) {
            bundle = front->bundleIdentifier;
            process = front->localizedName;
            if (front->executablePath && !front->executablePath->empty()) {
                executable = std::filesystem::path(*front->executablePath).filename().string();
            }
        }
    }
    const auto policy = config.general.exclusionPolicy(bundle, process, executable);
    return !policy || !policy->disables(AppExclusionFeature::cornerScroll);
}

DisplayBrightnessController::Environment DisplayBrightnessController::Environment::live() {
    Environment e;
    e.access = [](const BrightnessDisplay& d) { return NativeDisplayBrightness::access(d); };
    e.current = [](const BrightnessDisplay& d) { return NativeDisplayBrightness::isCurrent(d); };
    e.allowed = [] { return liveAllowed(); };
    e.schedule = [](std::function<void()> work) { brightnessQueue().after(0.05, std::move(work)); };
    e.feedback = [](const BrightnessDisplay& display, const Outcome& outcome) {
        platform::MainLoop::shared().post([display, outcome] {
            auto& center = platform::NotificationCenter::defaultCenter();
            if (const auto* level = std::get_if<double>(&outcome)) {
                center.post(std::string(changedNotification), {},
                            {{"display", display.name}, {"brightness", static_cast<std::int64_t>(std::round(*level * 100))}});
                return;
            }
            const auto error = std::get<DisplayBrightnessError>(outcome);
            center.post(std::string(ActionDispatcher::failureNotification), {},
                        {{"action", L10n::tr("brightness.action", display.name)},
                         {"error", L10n::tr(localizationKey(error))},
                         {"indeterminate", error == DisplayBrightnessError::unconfirmed}});
        });
    };
    e.now = [] { return platform::clock().uptime(); };
    e.confirmAttempts = 2;
    e.confirmDelay = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
    return e;
}

DisplayBrightnessController& DisplayBrightnessController::shared() {
    static const auto instance = make(Environment::live());
    return *instance;
}

std::shared_ptr<DisplayBrightnessController> DisplayBrightnessController::make(Environment environment) {
    return std::make_shared<DisplayBrightnessController>(std::move(environment));
}

DisplayBrightnessController::DisplayBrightnessController(Environment environment) : environment_(std::move(environment)) {}

void DisplayBrightnessController::adjust(const BrightnessDisplay& display, int steps) {
    if (steps == 0) return;
    const int clamped = std::clamp(steps, -maxSteps, maxSteps);
    const double now = environment_.now();
    bool wasScheduled = false;
    {
        std::lock_guard guard(lock_);
        if (const auto it = pending_.find(display); it != pending_.end()) {
            it->second.steps = std::clamp(it->second.steps + clamped, -maxSteps, maxSteps);
            it->second.time = now;
        } else {
            pending_.emplace(display, Request{display, clamped, now, generation_});
        }
        wasScheduled = std::exchange(scheduled_, true);
    }
    if (!wasScheduled) {
        environment_.schedule([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->drainPending();
        });
    }
}

void DisplayBrightnessController::cancelPending() {
    std::lock_guard guard(lock_);
    ++generation_;
    pending_.clear();
}

bool DisplayBrightnessController::stillWanted(const Request& request) {
    {
        std::lock_guard guard(lock_);
        if (generation_ != request.generation) return false;
    }
    if (environment_.now() - request.time >= maxRequestAge) return false;
    return environment_.allowed() && environment_.current(request.display);
}

void DisplayBrightnessController::drainPending() {
    while (true) {
        Request request;
        {
            std::lock_guard guard(lock_);
            if (pending_.empty()) {
                scheduled_ = false;
                return;
            }
            auto oldest = pending_.begin();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->second.time < oldest->second.time) oldest = it;
            }
            request = oldest->second;
            pending_.erase(oldest);
        }
        const auto& display = request.display;
        if (request.steps == 0) continue;
        {
            std::lock_guard guard(lock_);
            if (generation_ != request.generation) continue;
        }
        if (environment_.now() - request.time >= maxRequestAge) continue;
        if (!environment_.allowed() || !environment_.current(display)) continue;
        if (const auto it = failureUntil_.find(display); it != failureUntil_.end() && environment_.now() < it->second) continue;

        std::optional<Outcome> outcome;
        bool dropped = false;
        const auto access = environment_.access(display);
        if (!access) {
            outcome = DisplayBrightnessError::unsupported;
        } else {
            const auto v = access->read();
            if (!v || !std::isfinite(*v) || *v < 0 || *v > 1) {
                outcome = DisplayBrightnessError::communication;
            } else {
                const double target = std::min(1.0, std::max(0.0, *v + request.steps * stepSize));
                if (!stillWanted(request)) {
                    dropped = true;
                } else if (std::abs(target - *v) < reachedTolerance) {
                    outcome = *v;
                } else if (!access->write(target)) {
                    outcome = DisplayBrightnessError::communication;
                } else {
                    const auto confirms = [&](std::optional<double> r) { return r && std::isfinite(*r) && std::abs(*r - target) <= confirmTolerance; };
                    if (const auto r = access->read(); confirms(r)) {
                        outcome = *r;
                    } else if (environment_.confirmAttempts < 2) {
                        outcome = DisplayBrightnessError::unconfirmed;
                    } else {
                        for (int attempt = 1; attempt < environment_.confirmAttempts && !outcome && !dropped; ++attempt) {
                            environment_.confirmDelay();
                            if (!stillWanted(request)) {
                                dropped = true;
                                break;
                            }
                            if (const auto again = access->read(); confirms(again)) outcome = *again;
                        }
                        if (!outcome && !dropped) outcome = DisplayBrightnessError::unconfirmed;
                    }
                }
            }
        }
        if (dropped || !outcome || !stillWanted(request)) continue;
        const double now = environment_.now();
        if (const auto* error = std::get_if<DisplayBrightnessError>(&*outcome)) {
            failureUntil_[display] = now + failureCooldown;
            FenroLog::warning("DisplayBrightness", fmt::format("DisplayBrightness failed display={} id={} error={}", display.name,
                                                               display.id, toString(*error)));
        } else {
            failureUntil_.erase(display);
        }
        std::erase_if(failureUntil_, [now](const auto& entry) { return entry.second <= now; });
        environment_.feedback(display, *outcome);
    }
}

} // namespace morvane
