#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"
#include "MorvaneCore/SystemCommands/EmergencyShortcutMatcher.hpp"
#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"

#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Input/SideButtonManager.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane {

namespace {

using platform::DeclaredButtonGrab;
using platform::DeclaredGrabs;
using platform::DeclaredKeyGrab;
namespace EventFlag = platform::EventFlag;

constexpr std::uint16_t escapeKey = 53;
constexpr std::uint16_t tabKey = 48;
constexpr std::uint16_t backquoteKey = 50;

void addButton(DeclaredGrabs& grabs, DeclaredButtonGrab grab) {
    for (const auto& existing : grabs.buttons) {
        if (existing == grab) return;
    }
    grabs.buttons.push_back(grab);
}

void addKey(DeclaredGrabs& grabs, DeclaredKeyGrab grab) {
    for (const auto& existing : grabs.keys) {
        if (existing == grab) return;
    }
    grabs.keys.push_back(grab);
}

platform::EventFlags primaryModifierFlag(WindowSwitcherPrimaryModifier modifier) {
    switch (modifier) {
    case WindowSwitcherPrimaryModifier::option: return EventFlag::alternate;
    case WindowSwitcherPrimaryModifier::command: return EventFlag::command;
    case WindowSwitcherPrimaryModifier::control: return EventFlag::control;
    }
    return EventFlag::alternate;
}

} // namespace

DeclaredGrabs EventTapManager::declaredGrabs(const AppConfig& config) const {
    auto grabs = configuredGrabs(config);
    addSessionGrabs(grabs);
    return grabs;
}

DeclaredGrabs EventTapManager::configuredGrabs(const AppConfig& config) {
    DeclaredGrabs grabs;
    const auto& general = config.general;

    // The trigger button: its press starts a stroke whatever else is held, except the left-button
    // triggers, which need their modifier exactly.
    switch (general.triggerButton) {
    case TriggerButtonType::rightMouse: addButton(grabs, {.button = 1, .anyModifiers = true}); break;
    case TriggerButtonType::middleMouse: addButton(grabs, {.button = 2, .anyModifiers = true}); break;
    case TriggerButtonType::sideButtonBack: addButton(grabs, {.button = 3, .anyModifiers = true}); break;
    case TriggerButtonType::sideButtonForward: addButton(grabs, {.button = 4, .anyModifiers = true}); break;
    case TriggerButtonType::leftMouseWithOption: addButton(grabs, {.button = 0, .modifiers = EventFlag::alternate}); break;
    case TriggerButtonType::leftMouseWithCommand: addButton(grabs, {.button = 0, .modifiers = EventFlag::command}); break;
    case TriggerButtonType::leftMouseWithControl: addButton(grabs, {.button = 0, .modifiers = EventFlag::control}); break;
    }

    // Side buttons with an action or a stroke.
    const auto& side = config.sideButtons;
    const std::optional<ActionModel>* actions[] = {&side.button2Action, &side.button3Action, &side.button4Action, &side.button5Action};
    for (std::uint32_t button = 2; button <= 5; ++button) {
        if (actions[button - 2]->has_value() || SideButtonManager::shared().isGestureTrigger(button, general.triggerButton, side)) {
            addButton(grabs, {.button = button, .anyModifiers = true});
        }
    }

    // Window-anywhere: a modifier drag moves, with Shift (or the right button) it resizes.
    // A grab names the modifiers that must be held, and Fn is none of them: a key of Fn alone
    // would become a grab of the plain button and take every click.
    const auto anywhereFlags = general.anywhereWindowDragModifier.requiredCGFlags() & ~EventFlag::secondaryFn;
    if ((general.enableAnywhereWindowDrag || general.enableAnywhereWindowResize) && anywhereFlags != 0) {
        const auto flags = anywhereFlags;
        addButton(grabs, {.button = 0, .modifiers = flags});
        if (general.enableAnywhereWindowResize) {
            addButton(grabs, {.button = 0, .modifiers = flags | EventFlag::shift});
            addButton(grabs, {.button = 1, .modifiers = flags});
        }
    }

    // Hotkeys: the window switcher's triggers (with and without Shift for reverse) and the
    // emergency shortcuts.
    // With the key in force: a factory chord the window manager binds is left to it.
    const auto switcher = SwitcherChordInForce::shared().inForce(config.windowSwitcher);
    if (switcher.enabled) {
        const auto flag = primaryModifierFlag(switcher.primaryModifier);
        if (switcher.enableTabShortcut) {
            addKey(grabs, {.keyCode = tabKey, .modifiers = flag});
            addKey(grabs, {.keyCode = tabKey, .modifiers = flag | EventFlag::shift});
        }
        if (switcher.enableSameAppBackquoteShortcut) {
            addKey(grabs, {.keyCode = backquoteKey, .modifiers = flag});
            addKey(grabs, {.keyCode = backquoteKey, .modifiers = flag | EventFlag::shift});
        }
    }
    // The window hotkeys: every chord of the catalogue the scope leaves on. Without a grab the
    // server also hands the key to the window in front (and to a binding of the desktop's own).
    // In an IDE, where they step aside, the tap passes the key and the grab replays it there.
    if (general.enableWindowShortcuts) {
        const bool arrowsOnly = general.windowShortcutScope == WindowShortcutScope::arrowsOnly;
        for (const auto modifiers : {EventFlag::control | EventFlag::alternate, EventFlag::control | EventFlag::alternate | EventFlag::command}) {
            for (std::uint16_t key = 0; key < 128; ++key) {
                if (arrowsOnly && !WindowShortcutCatalog::isArrowOrControlKey(key)) continue;
                if (WindowShortcutCatalog::action(key, modifiers, general.windowSnapPreset)) addKey(grabs, {.keyCode = key, .modifiers = modifiers});
            }
        }
    }
    for (const auto& chord : EmergencyShortcutMatcher::keyGrabs(general.enableGlobalEmergencyShortcuts)) addKey(grabs, chord);

    // The wheel, while a feature may take or replace wheel steps.
    grabs.wheel = general.enableSmoothMouseScrolling || general.invertMouseScrollDirection ||
                  (general.enableEdgeScrollControl && general.cornerScroll.hasAnyConfiguredCorner());
    return grabs;
}

void EventTapManager::addSessionGrabs(DeclaredGrabs& grabs) const {
    // While a stroke, a window-anywhere session or the switcher is open, Escape ends it.
    const bool session = isSwitcherOrGestureSessionActive();
    if (session) addKey(grabs, {.keyCode = escapeKey, .anyModifiers = true});
    // A switcher session takes every key it does not hand to its own search field; a window of
    // ours opening for typing holds them all until it has the focus.
    if (windowSwitcherGate_.isActive() || isHoldingKeysForOpeningWindow()) {
        for (std::uint16_t key = 0; key < 128; ++key) addKey(grabs, {.keyCode = key, .anyModifiers = true});
    }

    // The switcher takes the wheel too.
    grabs.wheel = grabs.wheel || windowSwitcherGate_.isActive();

    // Moves with no button held matter only to the switcher (it follows the pointer) and to a
    // running smooth scroll (it stops when the pointer leaves the window); what else reads them
    // (the pointer speed, the hovered title) only refines a move the backend delivers anyway.
    grabs.pointerMoves = windowSwitcherGate_.isActive() || MouseScrollEnhancer::shared().isInterpolating();
}

void EventTapManager::renewDeclaredGrabs() {
    std::lock_guard guard(tapStateLock_);
    const auto config = io_.config ? io_.config() : nullptr;
    if (!config) return;
    grabsConfig_ = config;
    grabsSessionActive_ = isSwitcherOrGestureSessionActive();
    grabsInterpolating_ = MouseScrollEnhancer::shared().isInterpolating();
    // Nothing is swallowed while no tap is installed. What the configuration asks for is worked out
    // once per configuration (it walks every window hotkey); a stroke's start and end only add or
    // take away their Escape.
    const auto chord = SwitcherChordInForce::shared().inForce(config->windowSwitcher).primaryModifier;
    if (connection_ && (configuredGrabsFor_ != config || configuredGrabsChord_ != chord)) {
        configuredGrabs_ = configuredGrabs(*config);
        configuredGrabsFor_ = config;
        configuredGrabsChord_ = chord;
    }
    // Worked out in place of the last one, in lists that keep their room: a stroke's press and
    // release renew the grabs, and a fresh declaration would cost its lists each time.
    thread_local platform::DeclaredGrabs grabs;
    if (connection_) {
        grabs = configuredGrabs_;
        addSessionGrabs(grabs);
    } else {
        grabs = platform::DeclaredGrabs{};
    }
    if (declaredGrabs_ == grabs) return;
    declaredGrabs_ = grabs;
    if (io_.declareGrabs) io_.declareGrabs(*declaredGrabs_);
}

void EventTapManager::declareGrabsOfOpenedSession() {
    // One round trip of the backend's; far longer only when the server is stuck, and the overlay
    // then shows without waiting more.
    constexpr double serverWait = 0.25;
    renewDeclaredGrabs();
    // Away from the tap thread the tap would renew them only at its next event, the first key,
    // which has gone to the window in front by then: the main thread waits, without the state
    // lock, until the server holds them, so that they are in place before the overlay shows.
    if (platform::MainLoop::isMainThread() && io_.awaitDeclaredGrabs) io_.awaitDeclaredGrabs(serverWait);
}

void EventTapManager::watchContestedKeyGrabs() {
    if (!io_.watchContestedKeyGrabs) return;
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.watchContestedKeyGrabs([weak] {
        auto self = weak.lock();
        if (!self || !self->io_.ui) return;
        // Read on the main thread, where the grabs are renewed without racing a session's.
        self->io_.ui([weak] {
            if (auto manager = weak.lock()) manager->takeInContestedKeyGrabs();
        });
    });
    // What the backend knew before the watch began.
    if (platform::MainLoop::isMainThread()) takeInContestedKeyGrabs();
}

void EventTapManager::takeInContestedKeyGrabs() {
    const auto config = io_.config ? io_.config() : nullptr;
    if (!config || !io_.contestedKeyGrabs) return;
    if (!SwitcherChordInForce::shared().learn(config->windowSwitcher, io_.contestedKeyGrabs())) return;
    SwitcherHotkeyConflict::logOnce(SwitcherHotkeyConflict::of(config->windowSwitcher, {}));
    renewDeclaredGrabs();
}

std::uint64_t EventTapManager::holdKeysForOpeningWindow(double deadlineSeconds) {
    std::uint64_t hold = 0;
    {
        std::lock_guard guard(openingHoldLock_);
        const bool joins = openingHold_ != 0;
        if (!joins) {
            openingHold_ = ++openingHolds_;
            keysHeldForOpeningWindow_.store(true, std::memory_order_release);
            if (io_.holdPassedKeys) io_.holdPassedKeys(true);
            renewDeclaredGrabs();
        }
        hold = openingHold_;
        // Each window that joins has its own time for the focus to reach it.
        openingHoldDeadline_.invalidate();
        if (io_.holdDeadline) {
            std::weak_ptr<EventTapManager> weak = weak_from_this();
            openingHoldDeadline_ = io_.holdDeadline(deadlineSeconds, [weak, hold] {
                if (auto self = weak.lock()) self->releaseKeysForOpeningWindow(hold);
            });
        }
    }
    // As a session that takes keys: the server holds them before the window shows.
    declareGrabsOfOpenedSession();
    return hold;
}

void EventTapManager::releaseKeysForOpeningWindow(std::uint64_t hold) {
    std::lock_guard guard(openingHoldLock_);
    if (hold == 0 || openingHold_ != hold) return;
    openingHold_ = 0;
    openingHoldDeadline_.invalidate();
    keysHeldForOpeningWindow_.store(false, std::memory_order_release);
    renewDeclaredGrabs();
    // The key kept frozen, and those the server kept behind it, go to the window with the focus.
    if (io_.holdPassedKeys) io_.holdPassedKeys(false);
}

void EventTapManager::renewDeclaredGrabsIfStale() {
    if (dispatchConfig_ == grabsConfig_ && isSwitcherOrGestureSessionActive() == grabsSessionActive_ &&
        MouseScrollEnhancer::shared().isInterpolating() == grabsInterpolating_)
        return;
    renewDeclaredGrabs();
}

} // namespace morvane
