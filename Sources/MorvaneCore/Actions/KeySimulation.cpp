#include "MorvaneCore/Actions/KeySimulation.hpp"

#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowSwitching.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace morvane::KeySimulation {
namespace {

using platform::InputEvent;

struct Transition {
    std::uint16_t key;
    std::uint64_t flag;
};

void postStamped(const KeyboardEventIO& io, InputEvent event) {
    stampAndTag(event);
    io.post(event);
}

bool livePermitted() {
    const auto services = platform::services();
    return services->inputEvents && services->permissions &&
           services->permissions->isGranted(platform::PermissionKind::postEvent);
}

std::optional<InputEvent> liveKeyEvent(std::uint16_t keyCode, bool keyDown) {
    InputEvent event = InputEvent::keyboard(keyCode, keyDown);
    // A private event source: the events carry none of the session's held modifiers.
    event.setIntegerField(platform::EventField::eventSourceStateID, -1);
    return event;
}

std::optional<InputEvent> liveSystemEvent(std::int32_t key, bool keyDown) {
    InputEvent event;
    event.type = platform::InputEventType::systemDefined;
    event.flags = keyDown ? 0xA00 : 0xB00;
    event.setIntegerField(platform::EventField::systemDefinedSubtype, 8);
    event.setIntegerField(platform::EventField::systemDefinedData1,
                          (static_cast<std::int64_t>(key) << 16) + (keyDown ? 0xA00 : 0xB00));
    event.setIntegerField(platform::EventField::systemDefinedData2, -1);
    return event;
}

std::function<void(const InputEvent&)> livePost(std::optional<platform::ProcessID> target) {
    return [target](const InputEvent& event) {
        const auto services = platform::services();
        if (!services->inputEvents) return;
        if (target) {
            services->inputEvents->postToPid(*target, event);
        } else {
            services->inputEvents->post(platform::EventTapLocation::hid, event);
        }
    };
}

void livePause(std::uint32_t microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

std::function<bool()> liveTargetCheck(std::optional<platform::ProcessID> expectedPID) {
    if (!expectedPID) return [] { return true; };
    return [expected = *expectedPID] {
        return isExpectedProcessFrontmost(expected, [expected] { return liveFrontmostPID(expected); });
    };
}

std::u16string utf16Of(UChar32 scalar) {
    std::u16string units;
    if (U16_LENGTH(scalar) == 1) {
        units.push_back(static_cast<char16_t>(scalar));
    } else {
        units.push_back(static_cast<char16_t>(U16_LEAD(scalar)));
        units.push_back(static_cast<char16_t>(U16_TRAIL(scalar)));
    }
    return units;
}

// The stop of the process (see `settleForStop`): how many emissions have a key down, and who
// waits for them to let go.
struct StopGate {
    std::mutex lock;
    std::condition_variable resumed;
    // Told when the last key down is let go or the last emission ends, for an exit that waits
    // for them.
    std::condition_variable allUp;
    bool stopping = false;
    // The stops so far: an emission asleep between two keys may sleep through a whole stop and
    // continue, and still has to look at its target before its next key.
    std::uint64_t stops = 0;
    bool exiting = false;
    int down = 0;
    // Emissions under way, between their first press and their end.
    int active = 0;
    std::vector<std::function<void()>> settled;
};

StopGate& stopGate() {
    // Never destroyed: an emission may still be under way as the process exits.
    static auto* const gate = new StopGate;
    return *gate;
}

// The keys of one emission between its press and its release (a whole chord, one character): a
// stop waits for them. `press` comes before the first event; false gives the emission up.
class KeysDown {
public:
    explicit KeysDown(std::string_view what) : what_(what) {
        auto& gate = stopGate();
        std::lock_guard guard(gate.lock);
        ++gate.active;
    }
    ~KeysDown() {
        if (down_) up();
        auto& gate = stopGate();
        std::lock_guard guard(gate.lock);
        if (--gate.active == 0) gate.allUp.notify_all();
    }
    KeysDown(const KeysDown&) = delete;
    KeysDown& operator=(const KeysDown&) = delete;

    bool press(const KeyboardEventIO& io) {
        auto& gate = stopGate();
        bool wentOn = false;
        bool look = false;
        std::unique_lock guard(gate.lock);
        if (!started_) {
            started_ = true;
            stops_ = gate.stops;
        }
        for (;;) {
            while (gate.stopping || gate.exiting) {
                if (gate.exiting) {
                    guard.unlock();
                    FenroLog::info("KeySimulation", fmt::format("{} given up: the program is quitting{}", what_, progress()));
                    return false;
                }
                if (platform::MainLoop::isMainThread()) {
                    guard.unlock();
                    FenroLog::info("KeySimulation", fmt::format("{} given up: the program is stopping", what_));
                    return false;
                }
                gate.resumed.wait(guard, [&] { return !gate.stopping || gate.exiting; });
                if (gate.exiting) continue;
                look = true;
            }
            if (gate.stops != stops_) look = true;
            stops_ = gate.stops;
            if (!look) break;
            // What the emission was meant for may have gone while the process was stopped.
            guard.unlock();
            if (!io.permitted() || !io.isTargetCurrent() || !inItsWindow(io)) {
                windowGone_ = true;
                FenroLog::info("KeySimulation", fmt::format("{} given up at the continue: its window is no longer in front{}", what_, progress()));
                return false;
            }
            wentOn = true;
            look = false;
            guard.lock();
        }
        ++gate.down;
        down_ = true;
        if (wentOn) FenroLog::info("KeySimulation", fmt::format("{} goes on after the stop{}", what_, progress()));
        return true;
    }

    void up() {
        auto& gate = stopGate();
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard guard(gate.lock);
            down_ = false;
            if (--gate.down == 0) {
                ready.swap(gate.settled);
                gate.allUp.notify_all();
            }
        }
        for (auto& settled : ready) settled();
        ++done_;
    }

    void setTotal(std::size_t total) { total_ = total; }
    // The window the emission types into: at a continue it goes on only there.
    void setWindow(std::optional<std::uint64_t> window) { window_ = window; }
    bool windowGone() const { return windowGone_; }

private:
    std::string progress() const { return total_ > 1 ? fmt::format(" ({} of {} characters typed)", done_, total_) : std::string(); }
    // Another window of the same program (the terminal where the person typed `fg`) passes the
    // target check, which looks at the process only.
    bool inItsWindow(const KeyboardEventIO& io) const { return !window_ || !io.focusedWindow || io.focusedWindow() == window_; }

    std::string_view what_;
    bool down_ = false;
    bool started_ = false;
    bool windowGone_ = false;
    std::uint64_t stops_ = 0;
    std::optional<std::uint64_t> window_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
};

// The window a text types into, followed from the desktop's focus notices: the desktop is asked
// again only once a notice came, so a character costs no question while the focus stays.
class FocusWatch {
public:
    explicit FocusWatch(const KeyboardEventIO& io) : io_(io) {
        // The count first: a change between the two is seen at the next look.
        notices_ = noticesNow();
        if (io_.focusedWindow) window_ = io_.focusedWindow();
    }
    std::optional<std::uint64_t> window() const { return window_; }
    // Whether the focus is still in the text's window; true where the desktop names none.
    bool holds() {
        if (!window_) return true;
        const auto notices = noticesNow();
        if (notices && notices == notices_) return true;
        notices_ = notices;
        return io_.focusedWindow() == window_;
    }

private:
    std::optional<std::uint64_t> noticesNow() const { return io_.focusNotices ? io_.focusNotices() : std::nullopt; }

    const KeyboardEventIO& io_;
    std::optional<std::uint64_t> window_;
    std::optional<std::uint64_t> notices_;
};

} // namespace

void settleForStop(std::function<void()> settled) {
    auto& gate = stopGate();
    {
        std::lock_guard guard(gate.lock);
        gate.stopping = true;
        ++gate.stops;
        if (gate.down > 0) {
            gate.settled.push_back(std::move(settled));
            return;
        }
    }
    if (settled) settled();
}

void resumeAfterStop() {
    auto& gate = stopGate();
    {
        std::lock_guard guard(gate.lock);
        gate.stopping = false;
    }
    gate.resumed.notify_all();
}

bool settleForExit(std::chrono::milliseconds bound) {
    auto& gate = stopGate();
    std::unique_lock guard(gate.lock);
    gate.exiting = true;
    gate.resumed.notify_all();
    // An emission between two of its keys sees the exit at its next press, a few milliseconds on:
    // its end is waited for too, so that the log says how far it got.
    return gate.allUp.wait_for(guard, bound, [&] { return gate.down == 0 && gate.active == 0; });
}

void stampAndTag(InputEvent& event) {
    event.timestamp = platform::clock().rawUptimeNanoseconds();
    event.setIntegerField(platform::EventField::eventSourceUserData, syntheticEventTag);
}

bool isEmissionStillWanted(const Hook& whileWaiting, const ActionPermitPtr& permit) {
    if (whileWaiting && !whileWaiting()) return false;
    if (!permit) return true;
    return !permit->request()->shouldStop();
}

bool beginEmissionCheck(const Hook& beforeEmission, const ActionPermitPtr& permit) {
    if (beforeEmission && !beforeEmission()) return false;
    if (!permit) return true;
    if (permit->request()->shouldStop()) return false;
    return permit->begin();
}

std::optional<platform::ProcessID> liveFrontmostPID(std::optional<platform::ProcessID>) {
    // The workspace answers from any thread without a hop to the main thread.
    const auto services = platform::services();
    if (!services->workspace) return std::nullopt;
    const auto front = services->workspace->frontmostApplication();
    if (!front) return std::nullopt;
    return front->pid;
}

bool isExpectedProcessFrontmost(platform::ProcessID expected,
                                const std::function<std::optional<platform::ProcessID>()>& frontmost) {
    if (expected <= 0) return false;
    const auto front = frontmost ? frontmost() : std::nullopt;
    if (!front || *front <= 0) return false;
    return *front == expected || ProcessRelationship::isRelated(expected, *front);
}

KeyboardEventIO liveIO(std::optional<platform::ProcessID> expectedPID, bool postToTarget, const ActionPermitPtr& permit,
                       const Hook& beforeEmission) {
    KeyboardEventIO io;
    io.permitted = livePermitted;
    io.makeKey = liveKeyEvent;
    io.makeSystem = liveSystemEvent;
    io.post = livePost(postToTarget ? expectedPID : std::nullopt);
    io.pause = livePause;
    io.isTargetCurrent = liveTargetCheck(expectedPID);
    io.beginEmission = [beforeEmission, permit] { return beginEmissionCheck(beforeEmission, permit); };
    io.canType = [](char32_t character) {
        const auto services = platform::services();
        return !services->inputEvents || services->inputEvents->canType(character);
    };
    io.focusedWindow = []() -> std::optional<std::uint64_t> {
        const auto services = platform::services();
        if (!services->windowSwitching) return std::nullopt;
        const auto active = services->windowSwitching->activeWindowNow();
        if (!active) return std::nullopt;
        return static_cast<std::uint64_t>(*active);
    };
    io.focusNotices = []() -> std::optional<std::uint64_t> {
        const auto services = platform::services();
        if (!services->windowSwitching) return std::nullopt;
        return services->windowSwitching->activeWindowNotices();
    };
    return io;
}

bool emitChord(std::uint16_t code, const std::vector<KeyModifier>& modifiers, bool emitModifierTransitions,
               const KeyboardEventIO& io) {
    if (!io.permitted() || !io.isTargetCurrent()) return false;

    std::uint64_t chordFlags = 0;
    std::vector<Transition> transitions;
    std::vector<KeyModifier> seen;
    for (KeyModifier modifier : modifiers) {
        if (std::find(seen.begin(), seen.end(), modifier) != seen.end()) continue;
        seen.push_back(modifier);
        chordFlags |= VirtualKeyCode::modifierFlag(modifier);
        if (const auto key = VirtualKeyCode::modifierKeyCode(modifier)) {
            transitions.push_back({*key, VirtualKeyCode::modifierFlag(modifier)});
        }
    }

    auto down = io.makeKey(code, true);
    auto up = io.makeKey(code, false);
    if (!down || !up) return false;

    std::vector<InputEvent> presses;
    std::vector<InputEvent> releases;
    if (emitModifierTransitions) {
        std::uint64_t running = 0;
        for (const Transition& t : transitions) {
            auto press = io.makeKey(t.key, true);
            auto release = io.makeKey(t.key, false);
            if (!press || !release) return false;
            press->flags = running | t.flag;
            release->flags = running;
            presses.push_back(std::move(*press));
            releases.insert(releases.begin(), std::move(*release));
            running |= t.flag;
        }
    }

    if (VirtualKeyCode::intrinsicFunctionKeys().contains(code)) chordFlags |= VirtualKeyCode::secondaryFnFlag;
    if (VirtualKeyCode::numericPadKeys().contains(code)) chordFlags |= VirtualKeyCode::numericPadFlag;
    down->flags = chordFlags;
    up->flags = chordFlags;

    if (!io.isTargetCurrent() || !io.beginEmission()) return false;

    KeysDown keys("key chord");
    if (!keys.press(io)) return false;
    for (const InputEvent& press : presses) postStamped(io, press);
    if (!presses.empty()) io.pause(modifierPause);
    postStamped(io, *down);
    io.pause(emitModifierTransitions ? chordWithTransitionsPause : chordPause);
    postStamped(io, *up);
    if (!releases.empty()) {
        io.pause(modifierPause);
        for (const InputEvent& release : releases) postStamped(io, release);
    }
    return true;
}

bool emitText(std::string_view text, const KeyboardEventIO& io, TextProgress* progress) {
    if (text.empty()) return true;
    TextProgress local;
    TextProgress& done = progress ? *progress : local;
    done = {};
    if (!io.permitted() || !io.isTargetCurrent()) return false;

    std::vector<std::pair<InputEvent, InputEvent>> pairs;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 scalar;
        U8_NEXT(bytes, at, length, scalar);
        if (scalar < 0) scalar = 0xFFFD; // a malformed byte types the replacement character
        ++done.total;
        if (io.canType && !io.canType(static_cast<char32_t>(scalar))) {
            ++done.untypeable;
            continue;
        }
        auto down = io.makeKey(0, true);
        auto up = io.makeKey(0, false);
        if (!down || !up) return false;
        down->flags = 0;
        up->flags = 0;
        down->unicodeString = utf16Of(scalar);
        up->unicodeString = down->unicodeString;
        pairs.emplace_back(std::move(*down), std::move(*up));
    }

    if (!io.isTargetCurrent() || !io.beginEmission()) return false;
    // A stop comes between two characters, with none of them down.
    KeysDown keys("typed text");
    keys.setTotal(done.total);
    // A text goes only into the window it began in: the moment the focus leaves it (the person
    // clicks elsewhere, a new window takes the focus, the window closes), the rest would go to
    // whatever has the focus then, a terminal running it line by line.
    FocusWatch focus(io);
    keys.setWindow(focus.window());
    for (const auto& [down, up] : pairs) {
        // A stop and its continue first: the continue looks at the window itself.
        if (!keys.press(io)) {
            done.windowGone = keys.windowGone();
            return false;
        }
        if (!focus.holds()) {
            done.focusLeft = true;
            FenroLog::info("KeySimulation", fmt::format("typed text stopped: the focus left its window ({} of {} characters typed)",
                                                        done.typed, done.total));
            return false;
        }
        postStamped(io, down);
        io.pause(textPause);
        postStamped(io, up);
        keys.up();
        ++done.typed;
        io.pause(textPause);
    }
    if (done.untypeable > 0) {
        // Counts only: what the text holds stays out of the log.
        FenroLog::warning("KeySimulation", fmt::format("typed text: {} of {} characters typed; the keyboard cannot type the other {}",
                                                       done.typed, done.total, done.untypeable));
        return false;
    }
    return true;
}

bool postKey(std::uint16_t code, const std::vector<KeyModifier>& modifiers, std::optional<platform::ProcessID> expectedPID,
             bool postToTarget, const ActionPermitPtr& permit, const Hook& beforeEmission, const Hook& whileWaiting,
             bool emitModifierTransitions) {
    std::function<bool()> keepWaiting;
    if (permit || whileWaiting) keepWaiting = [&] { return isEmissionStillWanted(whileWaiting, permit); };
    KeyboardLaneHold lane(keepWaiting);
    if (!lane.held()) return false;
    return emitChord(code, modifiers, emitModifierTransitions, liveIO(expectedPID, postToTarget, permit, beforeEmission));
}

bool postText(std::string_view text, std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit,
              TextProgress* progress) {
    std::function<bool()> keepWaiting;
    if (permit) keepWaiting = [&] { return isEmissionStillWanted(nullptr, permit); };
    KeyboardLaneHold lane(keepWaiting);
    if (!lane.held()) return false;
    return emitText(text, liveIO(expectedPID, expectedPID.has_value(), permit, nullptr), progress);
}

bool postSystemKey(std::int32_t key, std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit) {
    std::function<bool()> keepWaiting;
    if (permit) keepWaiting = [&] { return isEmissionStillWanted(nullptr, permit); };
    // The hold releases the lane on every path, the early refusals included.
    KeyboardLaneHold lane(keepWaiting);
    if (!lane.held()) return false;
    const KeyboardEventIO io = liveIO(expectedPID, false, permit, nullptr);
    if (!io.permitted() || !io.isTargetCurrent()) return false;
    auto down = io.makeSystem(key, true);
    auto up = io.makeSystem(key, false);
    if (!down || !up) return false;
    if (!io.isTargetCurrent() || !beginEmissionCheck(nullptr, permit)) return false;
    KeysDown keys("system key");
    if (!keys.press(io)) return false;
    postStamped(io, *down);
    io.pause(systemKeyPause);
    postStamped(io, *up);
    return true;
}

} // namespace morvane::KeySimulation
