/*
 * Turns a captured target and a payload into a one-shot request and hands it to the environment to
 * run. `capture` and `captureDesktop` stamp a target with the current epoch; `submit` picks a
 * deadline, an expected window and a check from the payload, refuses what cannot run, registers
 * the rest and queues the hand-over, clicks through `handBack` and actions through `main`. A start
 * from stopped and each stop replace the epoch, so targets and requests stamped earlier fail their
 * checks. The epoch is written under the lock and read through an atomic mirror.
 */
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Foundation/Logging/LogValueText.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace morvane {
namespace {

constexpr std::string_view category = "InputCapture";

std::string optionalWindow(const std::optional<platform::WindowID>& window) {
    return logValueText(window);
}

// The launch time belongs to the identity because a pid can be reused after its process ends. The
// finite test also rejects NaN and infinity.
bool validIdentity(const FocusRecoveryProcess& p) { return p.pid > 0 && std::isfinite(p.launched) && p.launched > 0; }

// `all_of` is true for an empty list, hence the separate test for modifiers. Command listed twice
// still matches; command together with another modifier does not.
bool isCommandW(const ShortcutAction& shortcut) {
    return shortcut.keyCode == 13 && !shortcut.modifiers.empty() &&
           std::ranges::all_of(shortcut.modifiers, [](KeyModifier m) { return m == KeyModifier::command; });
}

std::string payloadName(const InputDeliveryPayload& payload) {
    if (const auto* click = std::get_if<InputDeliveryPayload::Click>(&payload.value)) {
        return fmt::format("click button={} point={}", click->button, describePoint(click->point));
    }
    return fmt::format("action={}", std::get<InputDeliveryPayload::Action>(payload.value).action.displayName());
}

} // namespace

// Rejects numbers that later geometry could not use. The far edges are tested as well as the
// parts, because two finite values can add up to infinity: an origin of 1e308 with a width of
// 1e308 does. An empty rectangle and an empty point list both pass.
bool InputDeliveryPayload::isWellFormed() const {
    auto finite = [](platform::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (const auto* click = std::get_if<Click>(&value)) return click->button <= 31 && finite(click->point);
    const auto& a = std::get<Action>(value);
    const auto& r = a.rect;
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height) || !std::isfinite(r.maxX()) || !std::isfinite(r.maxY()))
        return false;
    if (r.size.width < 0 || r.size.height < 0) return false;
    return std::ranges::all_of(a.points, finite);
}

InputDeliveryController& InputDeliveryController::shared() {
    static auto* instance = new std::shared_ptr<InputDeliveryController>(make(InputDeliveryNative::environment()));
    return **instance;
}

std::shared_ptr<InputDeliveryController> InputDeliveryController::make(InputDeliveryEnvironment io) {
    return std::shared_ptr<InputDeliveryController>(new InputDeliveryController(std::move(io)));
}

namespace {

// Missing operations take inert stand-ins: the monotonic clock, no capture, nothing run.
InputDeliveryEnvironment completed(InputDeliveryEnvironment io) {
    if (!io.now) io.now = monotonicNowSeconds;
    if (!io.capture) io.capture = [](std::optional<platform::Point>) { return std::optional<InputDeliveryTarget>{}; };
    if (!io.main) io.main = [](std::function<void()>) {};
    if (!io.handBack) io.handBack = io.main;
    if (!io.captureDesktop) io.captureDesktop = [](platform::Point) { return std::optional<InputDeliveryTarget>{}; };
    if (!io.refused) io.refused = [](const ActionModel&, const ActionExecutionResult&) {};
    if (!io.submit) {
        io.submit = [](const InputDeliveryPayload&, std::optional<platform::ProcessID>, const ActionRequestPtr&,
                       const InputDeliveryEnvironment::Completion& completion) {
            // The completion is called even though nothing ran, because `submit` relies on it to
            // take the request out of the registry.
            if (completion) completion(ActionExecutionResult::cancelled());
        };
    }
    return io;
}

} // namespace

InputDeliveryController::InputDeliveryController(InputDeliveryEnvironment io) : io_(completed(std::move(io))), epoch_(UUID::random()) {
    std::lock_guard guard(lock_);
    publishEpochLocked();
}

void InputDeliveryController::publishEpochLocked() {
    std::array<std::uint64_t, 2> halves{};
    std::memcpy(halves.data(), epoch_.bytes.data(), sizeof halves);
    // A relaxed load is enough here: writers hold `lock_`, so no other thread can be changing the
    // count. One change takes it from 4 to 5 while writing and to 6 when done.
    const std::uint64_t sequence = epochSequence_.load(std::memory_order_relaxed);
    // Odd while the mirror changes. Each value is stored with release, so a reader that takes one
    // of the new values also sees the odd count, and asks again.
    epochSequence_.store(sequence + 1, std::memory_order_relaxed);
    activeMirror_.store(active_, std::memory_order_release);
    epochMirror_[0].store(halves[0], std::memory_order_release);
    epochMirror_[1].store(halves[1], std::memory_order_release);
    epochSequence_.store(sequence + 2, std::memory_order_release);
}

// Reads flag and epoch as one consistent pair without the lock. A count that is odd, or that
// differs on the second look, means a change overlapped the read, and the loop starts over: 4
// before and 6 after is a retry, 6 and 6 is accepted. Without this, one half of an old epoch could
// be joined to the other half of a new one.
InputDeliveryController::EpochView InputDeliveryController::epochView() const {
    for (;;) {
        const std::uint64_t before = epochSequence_.load(std::memory_order_acquire);
        // Loaded with acquire, so the count's second look cannot come ahead of them.
        const bool active = activeMirror_.load(std::memory_order_acquire);
        const std::array<std::uint64_t, 2> halves{epochMirror_[0].load(std::memory_order_acquire),
                                                  epochMirror_[1].load(std::memory_order_acquire)};
        if ((before & 1) != 0 || epochSequence_.load(std::memory_order_relaxed) != before) continue;
        EpochView view{active, {}};
        std::memcpy(view.epoch.bytes.data(), halves.data(), sizeof halves);
        return view;
    }
}

InputDeliveryController::~InputDeliveryController() { stop(); }

// Of several concurrent starts only the one that flips `active_` gets past the lock, so `started`
// runs once per real transition. It runs after the lock is released, so it may call back into the
// controller.
void InputDeliveryController::start() {
    {
        std::lock_guard guard(lock_);
        if (active_) return;
        active_ = true;
        epoch_ = UUID::random();
        publishEpochLocked();
    }
    if (io_.started) io_.started();
}

// Also draws a new epoch when already stopped. The mirror is published before any request is
// cancelled, so a validity check that runs in between already refuses.
void InputDeliveryController::stop() {
    std::vector<ActionRequestPtr> live;
    {
        std::lock_guard guard(lock_);
        active_ = false;
        epoch_ = UUID::random();
        publishEpochLocked();
        // Strong references are collected first, so the requests stay alive after the registry is
        // cleared and can be cancelled outside the lock. A cancellation that led to `unregister`
        // under the lock would block on the same mutex.
        for (auto& [key, weak] : requests_) {
            if (auto request = weak.lock()) live.push_back(std::move(request));
        }
        requests_.clear();
    }
    for (const auto& request : live) request->cancel();
}

// One flag cannot be torn, so this reads it directly instead of going through `epochView`.
bool InputDeliveryController::isActive() const { return activeMirror_.load(std::memory_order_acquire); }

std::optional<UUID> InputDeliveryController::activeEpoch() const {
    const auto view = epochView();
    if (!view.active) return std::nullopt;
    return view.epoch;
}

bool InputDeliveryController::isCurrentEpoch(const UUID& epoch) const { return isEpoch(epoch); }

// False while stopped, even for the epoch now stored: a token counts only while delivery runs.
bool InputDeliveryController::isEpoch(const UUID& token) const {
    const auto view = epochView();
    return view.active && view.epoch == token;
}

std::size_t InputDeliveryController::registeredRequestCount() const {
    std::lock_guard guard(lock_);
    return requests_.size();
}

// A key that is not found is normal, since `stop` or the sweep in `submit` may have removed it
// already.
void InputDeliveryController::unregister(const UUID& key) {
    std::lock_guard guard(lock_);
    const auto it = std::ranges::find_if(requests_, [&key](const auto& entry) { return entry.first == key; });
    if (it != requests_.end()) requests_.erase(it);
}

// The epoch is taken before the environment looks at the screen and compared again in `stamped`. A
// restart during the capture therefore drops the target rather than stamping it with an epoch it
// was not captured under.
std::optional<InputDeliveryTarget> InputDeliveryController::capture(std::optional<platform::Point> point) {
    const auto token = activeEpoch();
    if (!token) {
        FenroLog::debug(category, "controller: delivery not running");
        return std::nullopt;
    }
    if (point && (!std::isfinite(point->x) || !std::isfinite(point->y))) {
        FenroLog::debug(category, "controller: invalid point");
        return std::nullopt;
    }
    return stamped(io_.capture ? io_.capture(point) : std::nullopt, *token);
}

std::optional<InputDeliveryTarget> InputDeliveryController::captureDesktop(platform::Point point) {
    const auto token = activeEpoch();
    if (!token || !std::isfinite(point.x) || !std::isfinite(point.y) || !io_.captureDesktop) return std::nullopt;
    auto target = io_.captureDesktop(point);
    if (!target) return std::nullopt;
    // What the target is for does not hang on how it was captured.
    target->desktop = true;
    // With these cleared, `choose` finds no window to expect and no owner can be picked as the
    // process. `ownWindow` is left as captured, because `submit` still reads it to let window
    // operations and shortcuts through.
    target->window.reset();
    target->owner.reset();
    target->ownerCanActivate = false;
    return stamped(std::move(target), *token);
}

// Last gate for both kinds of capture. The epoch is compared after `current` has run, so a restart
// during that call is noticed too. A target without a `current` check passes that step.
std::optional<InputDeliveryTarget> InputDeliveryController::stamped(std::optional<InputDeliveryTarget> target, const UUID& token) const {
    if (!target) return std::nullopt;
    if (!validIdentity(target->front)) {
        FenroLog::debug(category, fmt::format("controller: front invalid pid={} launched={}", target->front.pid, target->front.launched));
        return std::nullopt;
    }
    if (target->current && !target->current()) return std::nullopt;
    if (!isEpoch(token)) {
        FenroLog::debug(category, "controller: epoch stale (delivery restarted)");
        return std::nullopt;
    }
    target->listener = token;
    return target;
}

// Goes by the kind of action, not its effect: a Semantic closeWindow does not qualify, although
// `choose` gives it the same row as a Window closeWindow.
bool InputDeliveryController::runsOnOwnWindow(const ActionModel& action) {
    // Application-wide commands (quit, hide) stay refused: they would end this program.
    return action.as<ActionModel::Window>() || action.as<ActionModel::Shortcut>();
}

// Kinds that are not named here answer false, so a newly added kind is refused over the desktop
// until it is listed.
bool InputDeliveryController::runsWithoutApplication(const ActionModel& action) {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ActionModel::System>) {
                using S = SystemActionType;
                return v.type != S::hideActiveApp && v.type != S::quitActiveApp && v.type != S::showSameAppWindowSwitcher;
            } else {
                return std::is_same_v<T, ActionModel::AI> || std::is_same_v<T, ActionModel::ShellScript> ||
                       std::is_same_v<T, ActionModel::AppleScript> || std::is_same_v<T, ActionModel::OpenURL> ||
                       std::is_same_v<T, ActionModel::LaunchApp> || std::is_same_v<T, ActionModel::None>;
            }
        },
        action.value);
}

// The table of deadline, expected window and check for each payload. A click gets 1.5 seconds and
// the target's window; minimizing gets the same; a plain shortcut gets 5 seconds, no window and
// the keyboard check. The expected window travels with the request, while `keyboardCheck` decides
// in `submit` which of the target's checks is used.
InputDeliveryController::Choice InputDeliveryController::choose(const InputDeliveryPayload& payload, const InputDeliveryTarget& target) {
    Choice c;
    if (const auto* click = std::get_if<InputDeliveryPayload::Click>(&payload.value)) {
        (void)click;
        return {shortDeadline, target.window, false};
    }
    const auto& a = std::get<InputDeliveryPayload::Action>(payload.value);
    // Closing a tab is tied to a window only when a position is known, from the drawn points or
    // the target. Without one it goes by keyboard focus and expects no window.
    const auto tabRule = [&]() -> std::optional<platform::WindowID> {
        if (!a.points.empty() || target.point) return target.window;
        return std::nullopt;
    };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ActionModel::Shortcut>) {
                c = {longDeadline, isCommandW(v.shortcut) ? tabRule() : std::nullopt, true};
            } else if constexpr (std::is_same_v<T, ActionModel::Window>) {
                using W = WindowActionType;
                switch (v.type) {
                case W::minimize:
                case W::toggleFullScreen:
                case W::closeWindow:
                case W::enterFullScreen:
                case W::exitFullScreen: c = {shortDeadline, target.window, false}; break;
                case W::closeAll: c = {shortDeadline, std::nullopt, false}; break;
                default: c = {longDeadline, target.window, false}; break;
                }
            } else if constexpr (std::is_same_v<T, ActionModel::Semantic>) {
                using S = SemanticActionType;
                switch (v.type) {
                case S::closeTabOrWindow:
                case S::closeTab: c = {longDeadline, tabRule(), true}; break;
                case S::closeWindow: c = {shortDeadline, target.window, false}; break;
                case S::closeAllAppWindows: c = {shortDeadline, std::nullopt, false}; break;
                default: c = {longDeadline, std::nullopt, true}; break;
                }
            } else if constexpr (std::is_same_v<T, ActionModel::TypeText>) {
                c = {longDeadline, std::nullopt, true};
            } else {
                // The remaining kinds, such as scripts, links and system actions, get the long
                // deadline, no window and the target's ordinary check.
                c = {longDeadline, std::nullopt, false};
            }
        },
        a.action.value);
    return c;
}

// Names the process that should receive the payload; none means that no particular process is
// required. With front pid 100 and an owner of pid 200 that can be activated, typed text expects
// 200, while a click expects 100.
std::optional<platform::ProcessID> InputDeliveryController::expectedProcess(const InputDeliveryPayload& payload,
                                                                           const InputDeliveryTarget& target) {
    const auto frontPid = std::optional<platform::ProcessID>(target.front.pid);
    const auto ownerRule = [&]() -> std::optional<platform::ProcessID> {
        // The owner wins only if it can be activated and its identity is valid; otherwise the
        // front application is expected.
        if (target.ownerCanActivate && target.owner && validIdentity(*target.owner)) return target.owner->pid;
        return frontPid;
    };
    const auto windowRule = [&]() -> std::optional<platform::ProcessID> {
        // Another application's window, or this program's own under the point: the window manager
        // finds it there, whoever is in front.
        if (target.point && (target.window || target.ownWindow)) return std::nullopt;
        return frontPid;
    };
    // Tested before the desktop rule, so a click expects the front pid even on a desktop target.
    if (payload.isClick()) return frontPid;
    // Over the desktop no application is in front, and none is to be brought there: `front`
    // only stands for this process.
    if (target.desktop) return std::nullopt;
    const auto& a = std::get<InputDeliveryPayload::Action>(payload.value);
    return std::visit(
        [&](const auto& v) -> std::optional<platform::ProcessID> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ActionModel::Shortcut> || std::is_same_v<T, ActionModel::TypeText> ||
                          std::is_same_v<T, ActionModel::UIElementPress> || std::is_same_v<T, ActionModel::MenuBarItem>) {
                return ownerRule();
            } else if constexpr (std::is_same_v<T, ActionModel::System>) {
                using S = SystemActionType;
                if (v.type == S::hideActiveApp || v.type == S::quitActiveApp) return ownerRule();
                if (v.type == S::showWindowSwitcher) return std::nullopt;
                if (v.type == S::showSameAppWindowSwitcher) {
                    // The hovered process comes first, then the owner, here without asking whether
                    // it can be activated. The front application is not a fallback: with neither
                    // known, no process is named.
                    if (target.hoveredPID && *target.hoveredPID > 0) return target.hoveredPID;
                    if (target.owner && validIdentity(*target.owner)) return target.owner->pid;
                    return std::nullopt;
                }
                return frontPid;
            } else if constexpr (std::is_same_v<T, ActionModel::Window>) {
                return windowRule();
            } else if constexpr (std::is_same_v<T, ActionModel::Semantic>) {
                using S = SemanticActionType;
                if (v.type == S::closeWindow || v.type == S::closeAllAppWindows) return windowRule();
                return ownerRule();
            } else {
                return frontPid;
            }
        },
        a.action.value);
}

// Builds the request first and judges it afterwards, so that each path has one to return. A
// refused one comes back cancelled, and an accepted one is registered before its hand-over is
// queued, so a `stop` in between can find and cancel it.
ActionRequestPtr InputDeliveryController::submit(const InputDeliveryPayload& payload, const InputDeliveryTarget& target,
                                                 std::function<bool()> bindingCurrent) {
    const double now = io_.now ? io_.now() : 0;
    const Choice choice = choose(payload, target);
    // `shortcutCurrent` replaces `current` rather than adding to it. A target that has no
    // `shortcutCurrent` falls back to `current` even for keyboard actions.
    std::function<bool()> currentCheck = choice.keyboardCheck && target.shortcutCurrent ? target.shortcutCurrent : target.current;
    std::optional<UUID> token = target.listener;
    // A target without a stamp takes the epoch of this moment, so a restart between its capture
    // and this call goes unnoticed. While stopped there is no token, and the submission is refused
    // below.
    if (!token) token = activeEpoch();
    // A swallowed click's time limit runs from when its hand-back takes it up, not from its
    // submit: the session's first click can wait for the main loop to start the hand-back's thread,
    // and a click that waited there is late, never lost. Every other payload's runs from submit.
    struct Progress {
        std::atomic<double> deadline;
        // Why the last check refused, for the line that says what was dropped.
        // Literals only, so any thread that runs the check may set it.
        std::atomic<const char*> why{nullptr};
    };
    auto progress = std::make_shared<Progress>(now + choice.deadline);
    const double timeLimit = choice.deadline;
    std::weak_ptr<InputDeliveryController> weak = weak_from_this();
    const auto expectedWindow = choice.expectedWindow;
    // Holds the controller weakly, so a waiting request does not keep it alive; once it is gone
    // the answer is false. The tests run in the order epoch, deadline, target, rule, and the first
    // to fail leaves its reason in `progress`. Reaching the limit exactly already counts as late:
    // with a limit of 101.5, a reading of 101.5 is refused.
    auto validity = [weak, token, progress, expectedWindow, currentCheck = std::move(currentCheck),
                     bindingCurrent = std::move(bindingCurrent)]() -> bool {
        auto self = weak.lock();
        if (!self || !token || !self->isEpoch(*token)) {
            FenroLog::debug(category, "delivery cancelled: listener stopped or restarted");
            progress->why.store("listening stopped or restarted");
            return false;
        }
        const double limit = progress->deadline.load(std::memory_order_acquire);
        if (self->io_.now() >= limit) {
            FenroLog::debug(category, "delivery cancelled: deadline exceeded window=" + optionalWindow(expectedWindow));
            progress->why.store("it came too late");
            return false;
        }
        if (currentCheck && !currentCheck()) {
            FenroLog::debug(category, "delivery cancelled: target changed window=" + optionalWindow(expectedWindow));
            progress->why.store("the window it was drawn over changed while it was held (another window came in front, or the "
                                "window manager restarted), so nothing was sent to a window that may not be that one");
            return false;
        }
        if (bindingCurrent && !bindingCurrent()) {
            FenroLog::debug(category, "delivery cancelled: binding changed");
            progress->why.store("its rule changed meanwhile");
            return false;
        }
        // The two caller checks above take time, during which delivery can stop or the deadline
        // pass, so both are looked at again. No reason is recorded for a failure here.
        if (!self->isEpoch(*token)) return false;
        // Written as greater-than so that a NaN clock reading, which slips past the first deadline
        // test, still ends as false.
        return limit > self->io_.now();
    };
    auto request = ActionExecutionRequest::make(now, expectedWindow, std::move(validity));
    // The epoch test relies on the token test before it, since an empty token must not be
    // dereferenced. The sum is tested as well as `now`, because the deadline is compared as that
    // sum.
    const bool refused = !payload.isWellFormed() || target.front.pid <= 0 || !std::isfinite(target.front.launched) ||
                         target.front.launched <= 0 || !std::isfinite(now) || !std::isfinite(now + timeLimit) || !token ||
                         !isEpoch(*token) || request->cancellationResult().has_value();
    if (refused) {
        request->cancel();
        // The person's press was swallowed: a stroke that runs nothing is never dropped in silence.
        const char* checked = progress->why.load();
        std::string reason = checked ? checked : "";
        // A malformed payload or an invalid front application overrides what the check recorded.
        // The last branch covers a failure that left no reason.
        if (!payload.isWellFormed()) reason = "its action is incomplete";
        else if (target.front.pid <= 0 || !std::isfinite(target.front.launched) || target.front.launched <= 0) reason = "no application is in front";
        else if (reason.empty()) reason = "listening stopped or restarted";
        FenroLog::info("InputDelivery", std::string(payload.isClick() ? "click dropped: " : "stroke dropped: ") + reason + " " +
                                            payloadName(payload));
        return request;
    }
    if (const auto* a = std::get_if<InputDeliveryPayload::Action>(&payload.value);
        a && target.desktop && !runsWithoutApplication(a->action) && !(target.ownWindow && runsOnOwnWindow(a->action))) {
        // Nothing is posted into the desktop: the person is told why in the failure toast.
        request->cancel();
        FenroLog::info("InputDelivery", "stroke over the desktop not run: no application window is open or active for it to act on " +
                                            payloadName(payload));
        // Copies of the callback and the action go along, so the message can still be delivered if
        // the controller is destroyed before the main thread gets to it.
        io_.main([refused = io_.refused, action = a->action] {
            refused(action, ActionExecutionResult::failed(std::string(EngineFailureTexts::noFrontWindow)));
        });
        return request;
    }
    const UUID key = UUID::random();
    {
        std::lock_guard guard(lock_);
        // The registry holds weak references, so entries whose request was destroyed or is over
        // are swept here. This bounds the list even when a completion is never called.
        std::erase_if(requests_, [](const auto& entry) {
            auto r = entry.second.lock();
            return !r || r->isOver();
        });
        requests_.emplace_back(key, request);
    }
    // The expected process follows from the payload and the target alone, so the hand-over carries
    // the answer rather than a copy of the target with its checks.
    const auto pid = expectedProcess(payload, target);
    // Owns the request strongly: the registry does not keep it alive, and the caller may drop the
    // returned pointer at once. The controller is held weakly, and if it is gone nothing runs.
    auto handOver = [weak, key, request, pid, payload, progress, timeLimit] {
        auto self = weak.lock();
        if (!self) return;
        // Must come before the cancellation check, which would otherwise judge the click by its
        // waiting time. A click submitted at 100 has a limit of 101.5; taken up at 103, it gets
        // 104.5 and still goes out.
        if (payload.isClick()) progress->deadline.store(self->io_.now() + timeLimit, std::memory_order_release);
        if (request->cancellationResult()) {
            self->unregister(key);
            // The user's press was already swallowed: losing it must not go unnoticed.
            FenroLog::warning("InputDelivery", "delivery cancelled before it ran, the swallowed input is dropped " +
                                                   payloadName(payload));
            return;
        }
        // The result is not used here; completion in any form means that the entry can go.
        self->io_.submit(payload, pid, request, [weak, key](const ActionExecutionResult&) {
            if (auto owner = weak.lock()) owner->unregister(key);
        });
    };
    // A swallowed click is the person's input: it goes back on a thread of its own, so that a
    // main thread busy with a script, a modal panel or a slow start neither delays nor drops it.
    if (payload.isClick()) {
        io_.handBack(std::move(handOver));
    } else {
        io_.main(std::move(handOver));
    }
    return request;
}

// Relies on `handBack` running work in the order it was queued: the click's hand-over was queued
// by `submit`, so `then` follows it. On false `then` is discarded without running, and a caller
// that still needs it has to run it some other way.
bool InputDeliveryController::afterHandBackHere(std::function<void()> then) {
    if (!io_.handBack || !io_.handBackHere || !io_.handBackHere()) return false;
    io_.handBack(std::move(then));
    return true;
}

} // namespace morvane
