// Keys and modifier changes in the tap: emergency shortcuts, Escape as a cancel key, the window
// switcher's hotkey and in-session keys, window shortcuts with the focus follow-up after a close,
// minimize or quit, and shortcut observation; plus presses, pointer moves and wheel events while a
// switcher session is open.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"
#include "MorvaneCore/SystemCommands/EmergencyShortcutMatcher.hpp"
#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>

namespace morvane {

namespace {

namespace EventField = platform::EventField;
using platform::InputEvent;
using platform::InputEventType;
namespace EventFlag = platform::EventFlag;

constexpr std::uint16_t keyQ = 12;
constexpr std::uint16_t keyW = 13;
constexpr std::uint16_t keyReturn = 36;
constexpr std::uint16_t keyM = 46;
constexpr std::uint16_t keyTab = 48;
constexpr std::uint16_t keyBackquote = 50;
constexpr std::uint16_t keyEscape = 53;
constexpr std::uint16_t keyF4 = 118;
// A commit or cancel of the switcher swallows the momentum of the flick that caused it.
constexpr double momentumSuppression = 0.25;
constexpr double closeFollowUpDeadline = 1.5;

// The function keys, arrows and navigation keys carry the Fn flag by themselves.
bool isIntrinsicFunctionKey(std::uint16_t keyCode) {
    switch (keyCode) {
    case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101: case 109: case 103: case 111:
    case 105: case 107: case 113: case 106: case 64: case 79: case 80: case 90:
    case 123: case 124: case 125: case 126: case 114: case 115: case 116: case 117: case 119: case 121: return true;
    default: return false;
    }
}

// Command 1, Shift 2, Option 4, Control 8, Fn 16.
std::uint32_t canonicalModifierMask(platform::EventFlags flags, std::uint16_t keyCode) {
    std::uint32_t mask = 0;
    if (flags & EventFlag::command) mask |= 1;
    if (flags & EventFlag::shift) mask |= 2;
    if (flags & EventFlag::alternate) mask |= 4;
    if (flags & EventFlag::control) mask |= 8;
    if ((flags & EventFlag::secondaryFn) && !isIntrinsicFunctionKey(keyCode)) mask |= 16;
    return mask;
}

} // namespace

TapDecision EventTapManager::handleKeyEvent(InputEventType type, InputEvent& event, const AppConfig& config) {
    if (type == InputEventType::flagsChanged) return handleFlagsChanged(event);
    return handleKeyDown(event, config);
}

TapDecision EventTapManager::handleKeyDown(InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    const auto& general = config.general;
    MouseScrollEnhancer::shared().stopInterpolation();
    g.activeScrollWindowID.reset();

    const auto keyCode = static_cast<std::uint16_t>(event.integerField(EventField::keyboardEventKeycode));
    const bool autorepeat = event.integerField(EventField::keyboardEventAutorepeat) != 0;
    const platform::EventFlags flags = event.flags;
    if (keyCode == keyEscape || keyCode == keyReturn) g.menuBarDropdownSessionActive = false;

    // Emergency shortcuts work whatever the engine is doing, through a press our grab kept: one
    // another client's grab took (its own binding of the chord) is that client's alone.
    if (!autorepeat && !event.isUnswallowable()) {
        if (const auto action = EmergencyShortcutMatcher::match(keyCode, flags, general.enableGlobalEmergencyShortcuts)) {
            if (auto hook = onEmergencyShortcutTriggered()) {
                cancelGesture("an emergency shortcut");
                cancelAnywhereSession();
                io_.ui([hook = std::move(hook), shortcut = *action] { hook(shortcut); });
                return TapDecision::swallow;
            }
        }
    }

    // Escape cancels what is in progress.
    if (keyCode == keyEscape) {
        if (isClickTeachArmed_) {
            cancelClickTeachCapture();
            return TapDecision::swallow;
        }
        if (g.anywhereSession) {
            abortAnywhereSession();
            return TapDecision::swallow;
        }
        if (isTracking_.load(std::memory_order_acquire)) {
            cancelGesture("Escape pressed");
            return TapDecision::swallow;
        }
    }

    // A switcher session takes every key it does not hand to its own search field.
    // The switcher's keys as the program runs them (a factory chord the window manager binds is
    // left to it).
    const auto switcher = SwitcherChordInForce::shared().inForce(config.windowSwitcher);
    if (windowSwitcherGate_.isActive()) {
        if (windowSwitcherGate_.evaluateNativeSearchRouting(keyCode, flags, switcher) ==
            WindowSwitcherSessionGate::NativeSearchKeyRoute::passthroughToAppKit) {
            return TapDecision::pass;
        }
        if ((keyCode == keyBackquote && !switcher.enableSameAppBackquoteShortcut) || (keyCode == keyTab && !switcher.enableTabShortcut)) {
            return TapDecision::pass;
        }
        const auto command = windowSwitcherGate_.handleActiveSessionKeyDown(keyCode, flags, autorepeat, switcher);
        if (!command) return TapDecision::swallow;
        if (command->command.kind == WindowSwitcherEventCommand::Kind::commitSelection ||
            command->command.kind == WindowSwitcherEventCommand::Kind::cancelSession) {
            g.windowSwitcherMomentumSuppressionUntil = io_.now() + momentumSuppression;
        }
        performGuardedOnMain([sessionCommand = *command](EventTapManager& self) {
            self.notifyDelegate([sessionCommand](EventTapDelegate& d) { d.windowSwitcherDidReceiveCommand(sessionCommand); });
        });
        return TapDecision::swallow;
    }

    if (frontPolicyDisables(AppExclusionFeature::windowAndTrackpad, config)) return TapDecision::pass;

    // The switcher's hotkey.
    if (switcher.enabled) {
        if (const auto match = WindowSwitcherStateMachine::matchTriggerKeyDown(keyCode, flags, autorepeat, switcher)) {
            cancelGesture("the switcher's hotkey");
            MouseScrollEnhancer::shared().stopInterpolation();
            const UUID session = UUID::random();
            const auto modifier = switcher.primaryModifier;
            windowSwitcherGate_.activateHoldModifier(modifier, session);
            performGuardedOnMain([trigger = *match, modifier, session](EventTapManager& self) {
                self.notifyDelegate([trigger, modifier, session](EventTapDelegate& d) {
                    d.windowSwitcherDidTriggerKeyboard(trigger.scope, trigger.reverse, modifier, session);
                });
            });
            return TapDecision::swallow;
        }
    }

    // Window shortcuts act on the front window.
    if (general.enableWindowShortcuts && !autorepeat) {
        if (const auto action = windowShortcutAction(event)) {
            if (submitTapAction(ActionModel::window(*action), std::nullopt, {}, AppExclusionFeature::windowAndTrackpad, nullptr)) {
                return TapDecision::swallow;
            }
            return TapDecision::pass;
        }
    }

    // After a close, minimize or quit, focus goes to the next window. The key itself passes.
    if (io_.config()->general.enableAutoFocusOnWindowClose) {
        if (autorepeat) return TapDecision::pass;
        const bool command = (flags & EventFlag::command) != 0;
        const bool control = (flags & EventFlag::control) != 0;
        const bool shift = (flags & EventFlag::shift) != 0;
        const bool option = (flags & EventFlag::alternate) != 0;
        if (command && !control) {
            if (keyCode == keyQ) {
                const std::int32_t front = io_.frontPID ? io_.frontPID() : 0;
                const std::optional<std::int32_t> pid = front > 0 ? std::optional(front) : std::nullopt;
                performGuardedOnMain([pid](EventTapManager& self) {
                    if (self.io_.focusNext) self.io_.focusNext(std::nullopt, pid);
                });
            } else if (keyCode == keyM || (keyCode == keyW && shift)) {
                followUpWindowClose();
            } else if (keyCode == keyW && !frontClosesTabs(!option)) {
                followUpWindowClose();
            }
        } else if (option && !command && !control && !shift && keyCode == keyF4) {
            // The window manager's own close of the front window.
            followUpWindowClose();
        }
    }

    if (general.enableKeyboardShortcutLearning) observeShortcutKey(event, general);
    return TapDecision::pass;
}

TapDecision EventTapManager::handleFlagsChanged(InputEvent& event) {
    const platform::EventFlags flags = event.flags;
    if (flags & (EventFlag::control | EventFlag::alternate | EventFlag::command)) MouseScrollEnhancer::shared().stopInterpolation();
    if (const auto command = windowSwitcherGate_.commitCommandOnFlagsChanged(flags)) {
        gesture_.windowSwitcherMomentumSuppressionUntil = io_.now() + momentumSuppression;
        performGuardedOnMain([sessionCommand = *command](EventTapManager& self) {
            self.notifyDelegate([sessionCommand](EventTapDelegate& d) { d.windowSwitcherDidReceiveCommand(sessionCommand); });
        });
    }
    return TapDecision::pass;
}

std::optional<WindowActionType> EventTapManager::windowShortcutAction(const InputEvent& event) {
    const auto config = io_.config();
    const auto& general = config->general;
    const auto keyCode = static_cast<std::uint16_t>(event.integerField(EventField::keyboardEventKeycode));
    const bool restricted =
        general.windowShortcutScope == WindowShortcutScope::arrowsOnly ||
        (general.autoYieldWindowShortcutsInIDEs &&
         WindowShortcutCatalog::isIDEOrCodeEditorBundle(io_.frontBundle ? io_.frontBundle() : std::nullopt));
    if (restricted && !WindowShortcutCatalog::isArrowOrControlKey(keyCode)) return std::nullopt;
    return WindowShortcutCatalog::action(keyCode, event.flags, general.windowSnapPreset);
}

bool EventTapManager::frontClosesTabs(bool plainCommandW) {
    if (!plainCommandW) return false;
    const auto bundle = io_.frontBundle ? io_.frontBundle() : std::nullopt;
    // An application of no known kind whose menus close a tab and a window with different keys
    // closes a tab with this one.
    const std::int32_t pid = io_.frontPID ? io_.frontPID() : 0;
    const auto commands = pid > 0 && io_.frontMenuCommands ? io_.frontMenuCommands(pid, bundle) : std::vector<AppMenuCommand>{};
    return AppCloseCapability::derive(bundle, commands).kind != AppCloseKind::standardWindow;
}

void EventTapManager::followUpWindowClose() {
    const std::uint64_t token = ++gesture_.windowCloseLookupToken;
    auto target = delivery_->capture(std::nullopt);
    const double deadline = monotonicNowSeconds() + closeFollowUpDeadline;
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    const std::uint64_t registration = registration_.load(std::memory_order_acquire);
    io_.background([weak, target, deadline, token, registration, focusedID = io_.focusedID] {
        if (!target || (target->current && !target->current()) || monotonicNowSeconds() > deadline) return;
        const auto focused = focusedID ? focusedID(std::nullopt) : std::nullopt;
        auto self = weak.lock();
        if (!self) return;
        self->performGuardedOnMain(
            [target, deadline, token, focused](EventTapManager& self) {
                {
                    std::lock_guard guard(self.tapStateLock_);
                    if (self.gesture_.windowCloseLookupToken != token) return;
                }
                if (!target || (target->current && !target->current()) || monotonicNowSeconds() > deadline) return;
                if (target->window && (!focused || *focused != *target->window)) return;
                if (self.io_.focusNext) self.io_.focusNext(focused, std::nullopt);
            },
            registration);
    });
}

void EventTapManager::observeShortcutKey(const InputEvent& event, const GeneralSettings& general) {
    const std::int64_t rawKey = event.integerField(EventField::keyboardEventKeycode);
    if (rawKey < 0 || rawKey > 0xFFFF) return;
    const auto keyCode = static_cast<std::uint16_t>(rawKey);
    const std::uint32_t mask = canonicalModifierMask(event.flags, keyCode);
    if (!(mask & (1 | 8)) || event.integerField(EventField::keyboardEventAutorepeat) != 0) return;
    const auto origin = io_.eventOrigin(event);
    if (origin.tag == syntheticEventTag || (feedbackGuard_.ownPID > 0 && origin.sourcePID == feedbackGuard_.ownPID)) return;
    if (callShouldBypassKeyboardHandling() || callIsPracticePanelActive()) return;
    if (isClickTeachArmed_ || windowSwitcherGate_.isActive() || isTracking_.load(std::memory_order_acquire)) return;
    if (io_.isSecureInputEnabled && io_.isSecureInputEnabled()) return;
    const auto front = io_.frontProcessInfo ? io_.frontProcessInfo() : EventTapProcessInfo{};
    if (!front.bundleId || front.bundleId->empty()) return;
    // Nothing of the user's typing is handed on without the consent of shortcut learning.
    if (!ConfigManager::shared().privacy().authorizeShortcutLearning()) return;
    ObservedShortcutEvent observed;
    observed.keyCode = keyCode;
    observed.modifierMask = mask;
    observed.appBundleId = front.bundleId;
    observed.appName = front.processName ? front.processName : front.bundleId;
    observed.processName = front.processName;
    observed.executableName = front.executableName;
    observed.pid = io_.frontPID ? io_.frontPID() : 0;
    observed.timestamp = platform::clock().wall(); // a date: learned presses are counted per local day
    if (io_.observeShortcut) io_.observeShortcut(observed, general);
}

// ---- While a switcher session is open --------------------------------------------------------------

TapDecision EventTapManager::handleSwitcherPress(InputEventType type, InputEvent& event) {
    const platform::Point location = event.location;
    const bool insideHUD = io_.switcherHUDWindow && io_.switcherHUDWindow(location);
    const bool left = type == InputEventType::leftMouseDown;
    if (left) {
        FenroLog::debug("WindowSwitcher", fmt::format("leftMouseDown active point=({}, {}) insideHUD={} mainThread={}", location.x,
                                                      location.y, insideHUD, platform::MainLoop::isMainThread()));
    }
    if (insideHUD) return TapDecision::pass;
    const auto session = windowSwitcherGate_.currentSessionID();
    if (!session) return TapDecision::pass;
    if (left) FenroLog::debug("WindowSwitcher", "outside click cancels session=" + session->uuidString());
    windowSwitcherGate_.deactivate(*session);
    const auto button = InputMouseOwnership::button(type, event.integerField(EventField::mouseEventButtonNumber));
    if (button) mouseOwnership_.claim(*button, true, io_.now());
    performGuardedOnMain([location, session = *session](EventTapManager& self) {
        self.notifyDelegate([location, session](EventTapDelegate& d) { d.windowSwitcherDidClickOutside(location, session); });
    });
    return TapDecision::swallow;
}

void EventTapManager::trackSwitcherPointer(const InputEvent& event) {
    const auto session = windowSwitcherGate_.currentSessionID();
    if (!session) return;
    const bool insideHUD = io_.switcherHUDWindow && io_.switcherHUDWindow(event.location);
    bool report = false;
    {
        std::lock_guard guard(windowSwitcherPointerLock_);
        if (latestWindowSwitcherPointerSessionID_ != session) wasPointerInsideSwitcherHUD_ = false;
        if (insideHUD) {
            wasPointerInsideSwitcherHUD_ = true;
            report = true;
        } else if (wasPointerInsideSwitcherHUD_) {
            wasPointerInsideSwitcherHUD_ = false;
            report = true;
        }
    }
    if (report) postSwitcherPointerMove(event.location, *session);
}

TapDecision EventTapManager::handleSwitcherScroll(InputEvent& event, const AppConfig& config) {
    MouseScrollEnhancer::shared().stopInterpolation();
    const auto session = windowSwitcherGate_.currentSessionID();
    if (!session) return TapDecision::swallow;
    const bool continuous = event.integerField(EventField::scrollWheelEventIsContinuous) != 0;
    const bool discreteWheel = !continuous && event.integerField(EventField::scrollWheelEventScrollPhase) == 0;
    if (const auto extracted =
            WindowSwitcherScrollEvent::extract(event, config.general.invertMouseScrollDirection, discreteWheel, io_.now())) {
        const WindowSwitcherScrollEvent step = *extracted;
        performGuardedOnMain([step, at = event.location, session = *session](EventTapManager& self) {
            self.notifyDelegate([step, at, session](EventTapDelegate& d) { d.windowSwitcherDidScroll(step, at, session); });
        });
    }
    return TapDecision::swallow;
}

} // namespace morvane
