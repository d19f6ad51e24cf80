/*
 * Runs window-switcher sessions, one at a time: a keyboard chord, a gesture or a preview opens
 * one, windows are collected in the background, and the session ends with an activation or a
 * dismissal. The entry points share one path, startSession, then ensureAccessibility, then
 * dispatchCollection, whose result returns on the main loop to applyCollectionResult. From there
 * commands, scrolling and panel callbacks change the selection, query or filter and redraw the
 * HUD. Late replies are matched against the current session id, often with a second id for the
 * collection, operation or thumbnails, and dropped when they differ. While committingSessionID_ is
 * set, most input is refused, and the event-tap gate has to be told of each change of mode.
 */
#include "MorvaneApp/AppState/Switcher/WindowSwitcherController.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"
#include "MorvaneCore/EventTap/WindowThumbnailProvider.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>


namespace morvane::app {

namespace {

using HUDState = WindowSwitcherHUDState;
using Kind = WindowSwitcherHUDState::Kind;
using SessionKind = WindowSwitcherStateMachine::SessionState::Kind;
using R = ActionExecutionResult;

std::string trimmed(const std::string& s) { return PatternText::trimmingWhitespaceAndNewlines(s); }

// The first `limit` characters of a text, as a person counts them.
std::string prefixCharacters(const std::string& text, std::size_t limit) {
    // Joins whole characters instead of cutting at a byte offset, so a multi-byte character is
    // either kept entire or left out. A text shorter than the limit comes back in full.
    std::string out;
    const auto characters = PatternText::characters(text);
    for (std::size_t i = 0; i < characters.size() && i < limit; ++i) out += characters[i];
    return out;
}

std::size_t characterCount(const std::string& text) { return PatternText::characterCount(text); }

// Shortens the text by the byte length of its last character, so a two-byte "é" takes two bytes
// off the end. The early return matters because back() on an empty list is undefined.
void dropLastCharacter(std::string& text) {
    auto characters = PatternText::characters(text);
    if (characters.empty()) return;
    text.resize(text.size() - characters.back().size());
}

// Works by elimination: a result that is not failed, indeterminate, completed or submitted is
// written as "cancelled". A new kind of outcome would be logged under that word unless it gets its
// own test here.
std::string resultText(const R& result) {
    if (result.isFailed()) return fmt::format("failed(\"{}\")", result.errorMessage().value_or(""));
    if (result.isIndeterminate()) return fmt::format("indeterminate(\"{}\")", result.errorMessage().value_or(""));
    if (result == R::completed()) return "completed";
    if (result == R::submitted()) return "submitted";
    return "cancelled";
}

} // namespace

// Binds the hooks to the shared services. Most lambdas look their service up at call time, so they
// follow later changes, while the gate, the self-check flag and the cursor environment are settled
// once, here.
WindowSwitcherControllerEnvironment WindowSwitcherControllerEnvironment::live() {
    WindowSwitcherControllerEnvironment e;
    e.gate = &EventTapManager::shared().windowSwitcherGate();
    e.isSelfCheckHost = RuntimeStorage::isTestProcess();
    // The program's own settings window is a toolkit window, which whoever composes the program
    // hands in; until then there is none to list or to bring forward.
    e.settingsCatalogWindow = inertHook<std::optional<WindowCatalogAXWindow>()>("no settings window is composed with the switcher");
    e.settingsWindow = inertHook<std::optional<SwitcherSettingsWindow>()>("no settings window is composed with the switcher");
    e.inlineHandler = [](WindowSwitcherInlineAction action, const WindowSwitcherItem& item, Completion done) {
        WindowSwitcherActionExecutor::performInline(action, item, std::move(done));
    };
    e.prewarmHandler = [](const WindowSwitcherItem& item) { WindowSwitcherActionExecutor::prewarmCandidate(item); };
    e.cancelActivations = [] { WindowSwitcherActionExecutor::cancelActivations(); };
    // The flag is copied into the lambda. In a test process accessibility counts as granted
    // without asking PermissionManager, so ensureAccessibility lets the session go on.
    e.accessibilityGranted = [host = e.isSelfCheckHost] { return host || PermissionManager::shared().isAccessibilityGranted(); };
    e.screenRecordingGranted = [] { return PermissionManager::shared().isScreenRecordingGranted(); };
    e.runInBackground = [](std::function<void()> work) { platform::GlobalPool::userInitiated().async(std::move(work)); };
    e.pointerLocation = [] {
        const auto services = platform::services();
        return services->inputEvents ? services->inputEvents->pointerLocation() : platform::Point{};
    };
    // Without an input service the answer is 0, no modifier down, which checkHoldModifierRelease
    // reads as a release for a nonzero mask.
    e.modifierFlags = []() -> std::uint64_t {
        const auto services = platform::services();
        return services->inputEvents ? services->inputEvents->flagsState() : 0;
    };
    // The fallback 0 cannot match a prewarm candidate, because schedulePrewarm turns away pids of
    // 0 and below before it compares them with this one.
    e.ownPID = []() -> platform::ProcessID {
        const auto services = platform::services();
        return services->workspace ? services->workspace->currentProcessID() : 0;
    };
    e.openAccessibilitySettings = [] { PermissionManager::shared().recheckAccessibilityAndOpenSettings(); };
    e.refreshUISnapshot = [] { MainThreadUISnapshotCache::shared().refreshGeometryAndFrontmostNow(); };
    e.stopSmoothScrolling = [] { MouseScrollEnhancer::shared().stopInterpolation(); };
    e.beginThumbnailSession = [] { return WindowThumbnailProvider::shared().beginSession(); };
    e.clearThumbnailCache = [] { WindowThumbnailProvider::shared().clearSessionCache(); };
    // The returned icons are discarded; the calls are made to have them loaded at the side length
    // the HUD draws. dispatchCollection runs this on its background task, so slow icon reads don't
    // hold up the rows.
    e.warmApplicationIcons = [](const std::vector<WindowSwitcherItem>& items) {
        auto& presentation = platform::ApplicationPresentation::shared();
        presentation.refresh();
        for (const auto& item : items) (void)presentation.icon(item.presentationSubject(), WindowSwitcherHUDWindow::iconSide);
    };
    e.fetchThumbnails = [](const std::vector<WindowSwitcherItem>& items, const UUID& session,
                           std::function<void(platform::WindowID, const platform::CapturedImage&)> deliver) {
        WindowThumbnailProvider::shared().fetchThumbnails(items, session, true, 480, std::move(deliver));
    };
    e.openWindowIDs = [] { return WindowSwitcherController::serverWindowIDs(); };
    e.windowsGeneration = []() -> std::optional<std::uint64_t> {
        const auto services = platform::services();
        return services->windowServer ? services->windowServer->windowsGeneration() : std::nullopt;
    };
    e.cursor = e.isSelfCheckHost ? WindowSwitcherCursorEnvironment::noop() : WindowSwitcherCursorEnvironment::live();
    return e;
}

// A self-check host gets a reveal delay of 0, which makes dispatchCollection show the loading
// panel at once. Members are initialised in the order the class declares them, and cursorGuard_
// reads env_.cursor, so env_ has to be declared before it.
WindowSwitcherController::WindowSwitcherController(std::shared_ptr<PresentationLog> log, Environment environment)
    : WindowSwitcherPanel(std::move(log)), keyboardLoadingRevealDelay(environment.isSelfCheckHost ? 0 : 0.065),
      env_(std::move(environment)), cursorGuard_(env_.cursor) {
    // A handler supplied with the environment takes precedence. The default keeps a copy of the
    // settingsWindow hook and calls it at activation time, so it gets the window that exists then,
    // not the one that existed at construction.
    if (!env_.activationHandler) {
        // The program's own settings window is activated like any other window.
        env_.activationHandler = [settings = env_.settingsWindow](const WindowSwitcherItem& item, const UUID& id, Environment::Completion done) {
            WindowSwitcherActionExecutor::activate(item, id, settings ? settings() : std::nullopt, std::move(done));
        };
    }
}

// Tasks posted by the modifier watch lock a weak pointer made from self_. Once it is reset here, a
// task already queued on the main loop fails the lock and returns without touching the destroyed
// object.
WindowSwitcherController::~WindowSwitcherController() {
    // Timers that outlive the controller find nothing to act on.
    self_.reset();
}

// Creates the panel and connects its callbacks on first use, so callers may treat the reference as
// always valid. Even a cleanup path such as resetThumbnails can be the call that builds it. The
// callbacks go through weakly because the panel can call back later than the controller expects.
WindowSwitcherHUDWindow& WindowSwitcherController::hudWindow() {
    if (hudWindow_) return *hudWindow_;
    hudWindow_ = env_.makeHUD ? env_.makeHUD() : std::make_unique<WindowSwitcherHUDWindow>();
    auto& c = hudWindow_->callbacks;
    c.onSelectIndex = weakly([](WindowSwitcherController& s, std::int64_t i) { s.handleSelectIndex(i); });
    c.onHoverIndex = weakly([](WindowSwitcherController& s, std::int64_t i) { s.handleHoverIndex(i); });
    c.onInlineActionForIndex = weakly([](WindowSwitcherController& s, WindowSwitcherInlineAction a, std::int64_t i) {
        s.handleInlineActionForIndex(a, i);
    });
    c.onSelectAppFilter = weakly([](WindowSwitcherController& s, std::optional<std::string> id) { s.applyAppFilter(std::move(id)); });
    c.onClearSearchRequested = weakly([](WindowSwitcherController& s) { s.clearSearchAndFilter(); });
    c.onClearSearchTextOnlyRequested = weakly([](WindowSwitcherController& s) { s.handleClearSearchTextOnly(); });
    c.onActivateSearchRequested = weakly([](WindowSwitcherController& s) { s.handleActivateSearch(); });
    c.onSearchTextEdited = weakly([](WindowSwitcherController& s, const std::string& t) { s.handleSearchTextEdited(t); });
    c.onSearchFocusChanged = weakly([](WindowSwitcherController& s, bool f, bool m) { s.handleSearchFocusChanged(f, m); });
    c.onRetryRequested = weakly([](WindowSwitcherController& s) { s.retryAfterError(); });
    // Opening the settings also gives up the session, so the user returns to no panel and starts
    // again with a new chord or gesture.
    c.onOpenAccessibilityRequested = weakly([](WindowSwitcherController& s) {
        if (s.env_.openAccessibilitySettings) s.env_.openAccessibilitySettings();
        s.cancelSession();
    });
    c.onDismissRequested = weakly([](WindowSwitcherController& s) { s.cancelSession(); });
    return *hudWindow_;
}

// Guards the commands, scrolls and pointer moves that arrive with an id. It also fails during a
// commit, including one still waiting for its collection, so input can't change the selection
// under a choice already made.
bool WindowSwitcherController::passesSessionCheck(const UUID& id) const {
    return currentSessionID_ == id && stateMachine_.sessionState.kind != SessionKind::inactive && !committingSessionID_;
}

// Everything other than a held modifier maps to sticky, an inactive state machine included.
WindowSwitcherPresentationMode WindowSwitcherController::presentationMode() const {
    return stateMachine_.sessionState.kind == SessionKind::holdModifier ? WindowSwitcherPresentationMode::holdModifier
                                                                         : WindowSwitcherPresentationMode::interactiveSticky;
}

// Asks the panel itself instead of keeping a flag, so an update that replaces the error state
// lifts the block on commands in the same step.
bool WindowSwitcherController::isErrorShown() { return hudWindow().hudState().is(Kind::error); }

// An index of -1 stands for no selection and falls out here along with indices past the end. The
// item is returned as a copy, so it stays usable after items_ is refilled or cleared.
std::optional<WindowSwitcherItem> WindowSwitcherController::selectedItem() const {
    const auto i = stateMachine_.selectedIndex;
    if (i < 0 || i >= static_cast<std::int64_t>(items_.size())) return std::nullopt;
    return items_[i];
}

void WindowSwitcherController::stopModifierWatch() {
    modifierWatchTimer_.cancel();
    modifierWatchTimer_ = {};
}

// ---- Entry points -------------------------------------------------------------------------------

void WindowSwitcherController::presentFromKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier primaryModifier,
                                                   const WindowSwitcherConfig& config, std::optional<UUID> sessionID) {
    record("presentFromKeyboard", reverse ? "reverse" : "forward");
    // An id passed in belongs to a session the gate may already hold, so a disabled switcher has
    // to release it there. Without an id nothing has been opened yet.
    if (!config.enabled) {
        if (sessionID) env_.gate->deactivate(*sessionID);
        return;
    }
    UUID id = sessionID.value_or(UUID::random());
    // With no id the session is opened at the gate here, under the fresh one. With an id the gate
    // must confirm that the hold is still live; if it declines, nothing is started and the state
    // of any earlier session stays untouched.
    if (!sessionID) {
        (void)env_.gate->tryActivateHoldModifier(primaryModifier, id);
    } else if (!env_.gate->syncLiveHoldModifier(primaryModifier, id)) {
        return;
    }
    // The chord's own modifier replaces the configured one in a copy. That copy becomes
    // activeConfig_, so the panel and later collections work with the key that is really held.
    auto sessionConfig = config;
    sessionConfig.primaryModifier = primaryModifier;
    startSession(id, scope, std::nullopt, sessionConfig, false);
    // Has to be set before dispatchCollection, which releases the gate and returns when the state
    // machine is inactive.
    stateMachine_.sessionState = WindowSwitcherStateMachine::SessionState::holdModifier(primaryModifier);
    stateMachine_.scope = scope;
    stateMachine_.clearQuitConfirmation();
    stateMachine_.pendingStepDelta = 0;
    // Zero items and index -1 describe the empty list until the collection lands. A commit in that
    // interval finds no selection and waits for the result.
    stateMachine_.updateItems(0, -1);
    if (!ensureAccessibility(id, scope, sessionConfig)) return;
    // Started only after the permission check, because a denied session turns sticky and should
    // not react to the key being released.
    startModifierWatch(id);
    // The deferred reveal keeps a hidden panel hidden for keyboardLoadingRevealDelay, so a fast
    // collection appears straight as rows with no loading state before it.
    dispatchCollection(id, std::nullopt, false, reverse, std::nullopt, std::nullopt, LoadingReveal::deferred);
}

// Returns before the windows are known: submitted means the collection was dispatched, while a
// disabled switcher or missing permission comes back as failed with a localized message. The
// session is sticky from the start, so there is no key release to commit it.
ActionExecutionResult WindowSwitcherController::presentFromGesture(WindowSwitcherScope scope, const WindowSwitcherConfig& config,
                                                                   std::optional<platform::ProcessID> targetPID) {
    record("presentFromGesture");
    if (!config.enabled) return R::failed(L10n::tr("switcher.error.disabled"));
    const auto id = UUID::random();
    (void)env_.gate->tryActivateInteractiveSticky(id);
    // Its hints name the key the keyboard chords are held with as the program runs them.
    startSession(id, scope, targetPID, SwitcherChordInForce::shared().inForce(config), true);
    stateMachine_.sessionState = WindowSwitcherStateMachine::SessionState::interactiveSticky();
    stateMachine_.scope = scope;
    stateMachine_.clearQuitConfirmation();
    stateMachine_.pendingStepDelta = 0;
    stateMachine_.updateItems(0, -1);
    stopModifierWatch();
    if (!ensureAccessibility(id, scope, config)) return R::failed(L10n::tr("switcher.error.accessibility_missing"));
    dispatchCollection(id, std::nullopt, false, false, std::nullopt, std::nullopt, LoadingReveal::now);
    return R::submitted();
}

// Goes the way of a gesture session over all windows, with two differences: config.enabled is not
// consulted, so a disabled switcher can still be previewed, and openedFromGesture is false, so the
// panel is not anchored near the cursor.
void WindowSwitcherController::presentPreview(const WindowSwitcherConfig& config) {
    record("presentPreview");
    const auto id = UUID::random();
    (void)env_.gate->tryActivateInteractiveSticky(id);
    startSession(id, WindowSwitcherScope::allWindows, std::nullopt, config, false);
    stateMachine_.sessionState = WindowSwitcherStateMachine::SessionState::interactiveSticky();
    stateMachine_.scope = WindowSwitcherScope::allWindows;
    stateMachine_.clearQuitConfirmation();
    stateMachine_.pendingStepDelta = 0;
    stateMachine_.updateItems(0, -1);
    stopModifierWatch();
    if (ensureAccessibility(id, WindowSwitcherScope::allWindows, config)) {
        dispatchCollection(id, std::nullopt, false, false, std::nullopt, std::nullopt, LoadingReveal::now);
    }
}

// A command without an id is stamped with the current session; with no session open it is dropped.
void WindowSwitcherController::handleCommand(const WindowSwitcherEventCommand& command) {
    if (currentSessionID_) handleCommand(WindowSwitcherSessionCommand{*currentSessionID_, command});
}

// Passes no pending quit ids, unlike the hover handlers, so moving on by key or scroll draws the
// selection without a quit confirmation. It also restarts the prewarm delay for the newly selected
// item.
void WindowSwitcherController::showSelection() {
    hudWindow().updateSelection(stateMachine_.selectedIndex, std::nullopt, std::nullopt, std::nullopt, true);
    schedulePrewarm();
}

void WindowSwitcherController::handleCommand(const WindowSwitcherSessionCommand& sessionCommand) {
    // applyCommand has many early returns, so the report to the gate is kept outside it. A search
    // edit that was dropped, by the session check for example, is still counted as dealt with;
    // otherwise the gate would go on waiting for it.
    applyCommand(sessionCommand);
    // The tap sends the typing that follows this way until every search edit it sent has been
    // applied here; from then on the field takes the keys itself, after what is already in it.
    if (WindowSwitcherSessionGate::isSearchEdit(sessionCommand.command.kind)) env_.gate->searchEditApplied(sessionCommand.sessionID);
}

void WindowSwitcherController::applyCommand(const WindowSwitcherSessionCommand& sessionCommand) {
    record("handleCommand", std::to_string(static_cast<int>(sessionCommand.command.kind)));
    using K = WindowSwitcherEventCommand::Kind;
    const auto& command = sessionCommand.command;
    const auto& id = sessionCommand.sessionID;
    // Handled ahead of the session check, so a cancel also gets through during a commit or while
    // an error is shown. For an id that is no longer current only the gate entry is released, and
    // the running session is left alone.
    if (command.kind == K::cancelSession) {
        if (currentSessionID_ == id) return endSession(id);
        env_.gate->deactivate(id);
        return;
    }
    if (!passesSessionCheck(id)) return;
    // With an error on the panel the commit key means retry, and the other commands are swallowed
    // so that the rows can't change behind the message.
    if (isErrorShown()) {
        if (command.kind == K::commitSelection) retryAfterError();
        return;
    }
    switch (command.kind) {
    case K::stepForward:
    case K::stepBackward: {
        const bool forward = command.kind == K::stepForward;
        // A step that names a different scope collects again instead of moving. Its direction is
        // handed on as reverse, so a backward step passes true.
        if (command.scope && *command.scope != activeScope_) return switchScope(*command.scope, !forward);
        hudWindow().lockHoverAfterNonPointerNavigation(std::nullopt);
        stateMachine_.step(forward);
        return showSelection();
    }
    case K::stepVertical: {
        hudWindow().lockHoverAfterNonPointerNavigation(std::nullopt);
        // How many items make up a row depends on the panel's present layout, so the column count
        // is read from the HUD at each command and not stored.
        stateMachine_.stepVertical(command.deltaRows, hudWindow().currentGridColumnCount());
        return showSelection();
    }
    case K::inlineAction: return requestInlineAction(command.action);
    case K::quickSelectIndex:
        // Valid indices run from 0 to size - 1: with five rows, 4 commits the last one and 5 does
        // nothing.
        if (command.index < 0 || command.index >= static_cast<std::int64_t>(items_.size())) return;
        stateMachine_.selectIndex(command.index);
        return commit(id);
    case K::appendSearchText:
        // Typing turns a hold session sticky first. If it stayed a hold session, letting go of the
        // modifier to type would commit whatever row is selected.
        convertToInteractiveSticky();
        isSearchFocused_ = true;
        env_.gate->setSearchFocused(true, id);
        // The length is measured before the text is added: a query of 63 characters still takes
        // it, one of 64 does not, and then the panel is just redrawn with focus in the search
        // field.
        if (!command.text.empty() && characterCount(searchQuery_) <= 63) {
            searchQuery_ += command.text;
            applySearchAndFilter();
        } else {
            refreshPanel(false, std::nullopt, false);
        }
        hudWindow().focusSearchField();
        return;
    case K::requestQuitOrConfirm: {
        const auto item = selectedItem();
        if (!item) return;
        // The confirmation needs a nonzero id even for an item without a window. Window 0 with pid
        // 812 is represented by 812, and window 0 with pid 0 by 1.
        const auto representative =
            item->windowID != 0 ? item->windowID : static_cast<platform::WindowID>(item->pid >= 2 ? item->pid : 1);
        // Quitting takes two requests. A true answer means the quit has been confirmed and runs
        // now; otherwise the pending ids held by the state machine are drawn so that the user sees
        // what a second request would quit.
        if (stateMachine_.handleQuitRequest(item->pid, representative)) return requestInlineAction(WindowSwitcherInlineAction::quitApp);
        hudWindow().updateSelection(stateMachine_.selectedIndex, stateMachine_.pendingQuitConfirmationWindowID,
                                    stateMachine_.pendingQuitTargetPID, std::nullopt, true);
        return;
    }
    // On an empty query there is nothing to remove or filter again, but the search field still
    // takes the focus.
    case K::deleteSearchBackward:
        isSearchFocused_ = true;
        env_.gate->setSearchFocused(true, id);
        if (!searchQuery_.empty()) {
            dropLastCharacter(searchQuery_);
            applySearchAndFilter();
        }
        hudWindow().focusSearchField();
        return;
    case K::clearSearchAndFilter: return clearSearchAndFilter();
    case K::commitSelection: return commit(id);
    // Cancel was already dealt with above; the case is here so that the switch names each kind.
    case K::cancelSession: return;
    }
}

void WindowSwitcherController::handleScroll(const WindowSwitcherScrollEvent& event, std::optional<platform::Point> pointer,
                                            const UUID& sessionID) {
    record("handleScroll", std::to_string(event.deltaY) + (pointer ? " at" : " nowhere"));
    if (!passesSessionCheck(sessionID) || isErrorShown()) return;
    // The stepper keeps state between events and is reset with each session; 0 means this event
    // does not move the selection. Just the sign is used afterwards, so a result of 3 still moves
    // by one item.
    const int step = scrollStepper_.consume(event);
    if (step == 0) return;
    // Hover is locked before the step, with the pointer's position, so the lock is in place when
    // the selection changes. An event that came without a position uses the current pointer
    // location instead.
    hudWindow().lockHoverAfterNonPointerNavigation(pointer ? *pointer : env_.pointerLocation());
    stateMachine_.step(step > 0);
    showSelection();
}

// Unlike scrolling, pointer moves are let through while an error is shown, so the panel goes on
// tracking the pointer over it.
void WindowSwitcherController::handlePointerMoved(platform::Point to, const UUID& sessionID) {
    if (!passesSessionCheck(sessionID)) return;
    if (cursorGuard_.isSessionActive()) cursorGuard_.reassertArrowCursor(false);
    hudWindow().processMouseMoved(to);
}

void WindowSwitcherController::handlePointerMoved(platform::Point to) {
    if (currentSessionID_) handlePointerMoved(to, *currentSessionID_);
}

void WindowSwitcherController::cancelSession() {
    record("cancelSession");
    // With a session open, endSession does the whole job. The lines below cover the case of no
    // session, where the gate, the timers or the panel may still hold something: they are put back
    // to idle without an id to match.
    if (currentSessionID_) return endSession(*currentSessionID_);
    pendingLoadingRevealWorkItem_.cancel();
    pendingPrewarmWorkItem_.cancel();
    env_.gate->deactivate();
    resetThumbnails();
    cursorGuard_.endSession();
    hudWindow().orderOut();
    hudWindow().resetTransientStateForHide(HUDState::normal());
    if (env_.refreshUISnapshot) env_.refreshUISnapshot();
}

// ---- Session pipeline ---------------------------------------------------------------------------

void WindowSwitcherController::startSession(const UUID& id, WindowSwitcherScope scope, std::optional<platform::ProcessID> targetPID,
                                            const WindowSwitcherConfig& config, bool openedFromGesture) {
    // A new session replaces the old one without passing through endSession, so whatever the old
    // one left has to be cleared here. A field that is added to endSession's cleanup usually
    // belongs in this list as well.
    pendingLoadingRevealWorkItem_.cancel();
    pendingPrewarmWorkItem_.cancel();
    lastPrewarmedPIDInSession_.reset();
    needsDeferredInitialReposition_ = false;
    stopModifierWatch();
    if (env_.stopSmoothScrolling) env_.stopSmoothScrolling();
    if (env_.cancelActivations) env_.cancelActivations();
    // Must come before the thumbnail session is begun further down, since it clears
    // thumbnailSessionID_ and the cache.
    resetThumbnails();
    // With this id gone, a collection still running for the previous session is ignored when it
    // lands.
    collectionID_.reset();
    committingSessionID_.reset();
    inlineOperations_.clear();
    rawCollectedItems_.clear();
    items_.clear();
    searchQuery_.clear();
    selectedAppFilterID_.reset();
    isSearchFocused_ = false;
    openedFromGesture_ = openedFromGesture;
    scrollStepper_.reset();
    currentSessionID_ = id;
    session_ = id;
    failedActivationItemID_.reset();
    activeScope_ = scope;
    activeTargetPID_ = targetPID;
    activeConfig_ = config;
    cursorGuard_.beginSession();
    // The hooks are optional and are tested before they are called. Without screen recording
    // permission no thumbnail session is begun, and the panel works without thumbnails.
    if (config.showThumbnails && env_.screenRecordingGranted && env_.screenRecordingGranted() && env_.beginThumbnailSession) {
        thumbnailSessionID_ = env_.beginThumbnailSession();
    }
    watchClosedWindows(id);
}

// Returns true at once when permission is there. Otherwise it shows the permission error and
// returns false while leaving the session open, so that the user can retry or dismiss it; callers
// have to stop on false and not end the session themselves.
bool WindowSwitcherController::ensureAccessibility(const UUID& id, WindowSwitcherScope scope, const WindowSwitcherConfig& config) {
    if (env_.accessibilityGranted()) return true;
    pendingLoadingRevealWorkItem_.cancel();
    stopModifierWatch();
    // A session the gate has already closed is reopened under the same id where possible, and
    // activated anew if not, so that the error panel can receive its keys.
    if (!env_.gate->reopenInteractiveStickyForRecovery(id)) (void)env_.gate->tryActivateInteractiveSticky(id);
    rawCollectedItems_.clear();
    items_.clear();
    // The error must outlast the release of the modifier, so a hold session becomes sticky here.
    if (stateMachine_.isActive()) stateMachine_.makeInteractiveSticky();
    stateMachine_.updateItems(0, std::nullopt);
    auto& hud = hudWindow();
    hud.beginPresentation({.mouseLocation = env_.pointerLocation(),
                           .scope = scope,
                           .config = config,
                           .items = {},
                           .selectedIndex = -1,
                           .state = HUDState::error(L10n::tr("switcher.error.permission_title"),
                                                    L10n::tr("switcher.error.accessibility_missing"), true),
                           .anchorNearCursor = openedFromGesture_ && config.anchorNearCursorOnGesture,
                           .presentationMode = WindowSwitcherPresentationMode::interactiveSticky});
    hud.orderFrontRegardless();
    if (env_.refreshUISnapshot) env_.refreshUISnapshot();
    cursorGuard_.refreshForHUDUpdate();
    return false;
}

// Starts one collection in the background and leaves its result to applyCollectionResult. The
// newest dispatch wins: it overwrites collectionID_, so an earlier result still on its way no
// longer matches. reveal decides whether the loading state appears at once and positioned, at once
// where the panel already is, or after a delay.
void WindowSwitcherController::dispatchCollection(const UUID& sessionID, std::optional<std::string> preferredItemID, bool keepPreviousIndex,
                                                  bool reverse, std::optional<std::string> commitTargetItemID,
                                                  std::optional<std::string> successMessage, LoadingReveal reveal) {
    if (currentSessionID_ != sessionID || !stateMachine_.isActive()) {
        env_.gate->deactivate(sessionID);
        return;
    }
    const auto collectionID = UUID::random();
    collectionID_ = collectionID;
    // The request carries copies of what the collection needs. The background task therefore does
    // not read controller members, and a scope change made meanwhile cannot mix with this request.
    CollectionRequest request{.config = activeConfig_,
                              .scope = activeScope_,
                              .targetPID = activeTargetPID_,
                              .sessionID = sessionID,
                              .collectionID = collectionID,
                              .preferredItemID = std::move(preferredItemID),
                              .keepPreviousIndex = keepPreviousIndex,
                              .previousSelectedIndex = stateMachine_.selectedIndex,
                              .reverse = reverse,
                              .commitTargetItemID = std::move(commitTargetItemID),
                              .successMessage = std::move(successMessage)};
    auto collector = env_.collector;
    if (!collector) {
        // Both the catalog environment and the settings window are obtained here, on the calling
        // thread, and stored in the collector. It runs in the background later, where those hooks
        // are not to be called.
        auto environment = WindowCatalogEnvironment::preCapturedOnMain();
        environment.settingsWindow = env_.settingsCatalogWindow ? env_.settingsCatalogWindow() : std::nullopt;
        collector = [environment](const WindowSwitcherConfig& config, WindowSwitcherScope scope, std::optional<platform::ProcessID> target) {
            return WindowCatalogCollector::collect(config, scope, target, WindowMRUTracker::shared(), environment, 0.1, 0.18);
        };
    }
    // A panel that is already visible is updated at once even for a deferred reveal. When it is
    // hidden, the flag remembers that whoever shows it first has to position it, be it the timer,
    // the result or a commit that is waiting.
    if (reveal == LoadingReveal::deferred && keyboardLoadingRevealDelay > 0 && !hudWindow().isVisible()) {
        needsDeferredInitialReposition_ = true;
        scheduleLoadingReveal(sessionID, collectionID);
    } else {
        pendingLoadingRevealWorkItem_.cancel();
        needsDeferredInitialReposition_ = false;
        refreshPanel(reveal != LoadingReveal::inPlace, HUDState::loading(), false);
    }
    auto deliver = weakly([](WindowSwitcherController& s, const WindowCatalogCollector::CollectionResult& result,
                             const CollectionRequest& request) { s.applyCollectionResult(result, request); });
    // Checked against the session alone, since icons belong to applications and stay valid when a
    // newer collection has replaced this one.
    auto iconsReady = weakly([](WindowSwitcherController& s, const UUID& session) {
        if (s.currentSessionID_ == session) s.hudWindow().applicationIconsChanged();
    });
    env_.runInBackground([collector = std::move(collector), request = std::move(request), deliver, warm = env_.warmApplicationIcons,
                          iconsReady]() mutable {
        auto result = collector(request.config, request.scope, request.targetPID);
        std::vector<WindowSwitcherItem> items;
        // Copied before the result is moved into the posted task; the session id on the next line
        // is taken from the request early for the same reason.
        if (warm) items = result.items;
        const UUID session = request.sessionID;
        platform::MainLoop::shared().post([deliver, result = std::move(result), request = std::move(request)]() mutable {
            deliver(result, request);
        });
        // The rows show first; their icons follow once read (each read once, then cached).
        if (!warm) return;
        warm(items);
        platform::MainLoop::shared().post([iconsReady, session] { iconsReady(session); });
    });
}

void WindowSwitcherController::applyCollectionResult(const WindowCatalogCollector::CollectionResult& result,
                                                     const CollectionRequest& request) {
    // Both ids must match. A newer dispatch, a commit or the end of the session changes at least
    // one of them, and the outdated rows are dropped here.
    if (currentSessionID_ != request.sessionID || collectionID_ != request.collectionID) return;
    pendingLoadingRevealWorkItem_.cancel();
    rawCollectedItems_ = result.items;
    // The collection knows nothing of the search, and the user may have typed while it ran, so the
    // current query and filter are applied to the fresh rows.
    items_ = WindowSwitcherIntelligence::filterAndRank(rawCollectedItems_, selectedAppFilterID_, searchQuery_);
    const auto n = static_cast<std::int64_t>(items_.size());
    // The selection is chosen in order: the preferred item if it is still listed, then the
    // previous position, then the first row when a search or filter is active, and the collector's
    // own suggestion if none of these applies.
    std::int64_t index = result.initialSelectionIndex;
    const auto preferred = request.preferredItemID
                               ? std::ranges::find_if(items_, [&](const auto& i) { return i.id() == *request.preferredItemID; })
                               : items_.end();
    if (preferred != items_.end()) {
        index = preferred - items_.begin();
    } else if (request.keepPreviousIndex && n > 0 && request.previousSelectedIndex >= 0) {
        // Limited to the last row: a previous index of 4 with three rows left becomes min(4, 2) =
        // 2.
        index = std::min(request.previousSelectedIndex, n - 1);
    } else if (!searchQuery_.empty() || selectedAppFilterID_) {
        index = n > 0 ? 0 : -1;
    }
    // Reverse overrides the choice above with the last row, index 4 of five. It does so only when
    // no preferred item was requested; one that was requested but has vanished still prevents it.
    if (!request.preferredItemID && request.reverse && n > 0) index = n - 1;
    stateMachine_.updateItems(n, index);
    // The collection has landed; a commit waiting for it is no longer waiting for a collection.
    collectionID_.reset();
    // Reads and clears the flag in one go. It is still true only if the panel has not been shown
    // since the deferred reveal was set up, and then this refresh has to position it.
    const bool present = std::exchange(needsDeferredInitialReposition_, false);
    const auto state = request.successMessage ? std::optional(HUDState::success(*request.successMessage)) : std::nullopt;
    // A commit was asked for before the rows arrived. The marker is cleared first because commit
    // returns at once while it is set.
    if (committingSessionID_ == request.sessionID) {
        committingSessionID_.reset();
        // A retry names the item that failed before. If it is gone the list is shown again, so
        // that no other window is activated in its place.
        if (request.commitTargetItemID) {
            const auto it = std::ranges::find_if(items_, [&](const auto& i) { return i.id() == *request.commitTargetItemID; });
            if (it != items_.end()) {
                stateMachine_.selectIndex(it - items_.begin());
                return commit(request.sessionID);
            }
            return refreshPanel(present, state, true);
        }
        // A plain waiting commit now takes the chosen row. With no rows at all there is nothing to
        // switch to and the session ends.
        if (!items_.empty()) return commit(request.sessionID);
        return endSession(request.sessionID);
    }
    refreshPanel(present, state, true);
    schedulePrewarm();
}

void WindowSwitcherController::scheduleLoadingReveal(const UUID& sessionID, std::optional<UUID> collectionID) {
    pendingLoadingRevealWorkItem_.cancel();
    if (keyboardLoadingRevealDelay <= 0) return;
    pendingLoadingRevealWorkItem_ = platform::MainLoop::shared().after(
        keyboardLoadingRevealDelay, weakly([sessionID, collectionID](WindowSwitcherController& s) {
            s.pendingLoadingRevealWorkItem_ = {};
            // When the timer fires, the session or collection may have changed, or a landed result
            // may have cleared collectionID_. In those cases a loading state would cover newer
            // content, so nothing is drawn.
            if (s.currentSessionID_ != sessionID || s.collectionID_ != collectionID) return;
            if (s.hudWindow().isVisible()) return;
            const bool present = std::exchange(s.needsDeferredInitialReposition_, false);
            s.refreshPanel(present, HUDState::loading(), false);
        }));
}

// Describes the present state as an update that leaves the panel where it is. Callers that show a
// fresh outcome pass withPendingQuit as false, so that no quit confirmation is drawn beside it.
WindowSwitcherHUDWindow::Update WindowSwitcherController::panelUpdate(const HUDState& state, bool withPendingQuit) {
    return {.scope = activeScope_,
            .config = activeConfig_,
            .items = items_,
            .selectedIndex = stateMachine_.selectedIndex,
            .state = state,
            .pendingQuitWindowID = withPendingQuit ? stateMachine_.pendingQuitConfirmationWindowID : std::nullopt,
            .pendingQuitPID = withPendingQuit ? stateMachine_.pendingQuitTargetPID : std::nullopt,
            .reposition = false,
            .searchQuery = searchQuery_,
            .appFilterPills = pills(),
            .selectedAppFilterID = selectedAppFilterID_,
            .totalUnfilteredCount = static_cast<std::int64_t>(rawCollectedItems_.size()),
            .presentationMode = presentationMode(),
            .isSearchFocused = isSearchFocused_};
}

void WindowSwitcherController::refreshPanel(bool present, const std::optional<HUDState>& given, bool fetchThumbnails) {
    // A reveal still pending would later put the loading state over what is drawn now, so it is
    // cancelled for every refresh.
    pendingLoadingRevealWorkItem_.cancel();
    HUDState state = HUDState::normal();
    if (given) {
        state = *given;
    } else if (items_.empty()) {
        // Tells having no windows from having no matches. With eight collected windows and a query
        // that fits none, the search text is shown; with none collected, the general text is shown
        // even if a query is set.
        const bool narrowing = !searchQuery_.empty() || selectedAppFilterID_;
        state = rawCollectedItems_.empty() || !narrowing
                    ? HUDState::empty(L10n::tr("switcher.empty.title"), L10n::tr("switcher.empty.detail"))
                    : HUDState::empty(L10n::tr("switcher.search.empty_title"), L10n::tr("switcher.search.empty_detail"));
    }
    auto& hud = hudWindow();
    // beginPresentation takes the pointer location and anchoring and is used for a first showing;
    // update leaves the position as it is.
    if (present) {
        hud.beginPresentation({.mouseLocation = env_.pointerLocation(),
                               .scope = activeScope_,
                               .config = activeConfig_,
                               .items = items_,
                               .selectedIndex = stateMachine_.selectedIndex,
                               .state = state,
                               .searchQuery = searchQuery_,
                               .appFilterPills = pills(),
                               .selectedAppFilterID = selectedAppFilterID_,
                               .totalUnfilteredCount = static_cast<std::int64_t>(rawCollectedItems_.size()),
                               .anchorNearCursor = openedFromGesture_ && activeConfig_.anchorNearCursorOnGesture,
                               .pendingQuitPID = stateMachine_.pendingQuitTargetPID,
                               .presentationMode = presentationMode(),
                               .isSearchFocused = isSearchFocused_});
    } else {
        hud.update(panelUpdate(state, true));
    }
    hud.orderFrontRegardless();
    if (isSearchFocused_) hud.focusSearchField();
    if (env_.refreshUISnapshot) env_.refreshUISnapshot();
    cursorGuard_.refreshForHUDUpdate();
    // Loading states and search edits pass false. A fetch covers the raw list, including rows the
    // filter hides, so narrowing or widening the search needs no new one.
    if (!fetchThumbnails) return;
    if (activeConfig_.showThumbnails && env_.screenRecordingGranted && env_.screenRecordingGranted() && !rawCollectedItems_.empty() &&
        env_.fetchThumbnails) {
        // The id can be missing here although thumbnails are wanted, for instance when permission
        // was granted after the session had started.
        if (!thumbnailSessionID_ && env_.beginThumbnailSession) thumbnailSessionID_ = env_.beginThumbnailSession();
        if (!thumbnailSessionID_) return;
        // Needs an open session. The callers that ask for thumbnails have compared the session id
        // before they get here, which is what makes the dereference valid.
        const auto session = *currentSessionID_;
        const auto thumbs = *thumbnailSessionID_;
        env_.fetchThumbnails(rawCollectedItems_, thumbs,
                             weakly([session, thumbs](WindowSwitcherController& s, platform::WindowID window, const platform::CapturedImage& image) {
                                 s.applyThumbnailResult(window, image, session, thumbs);
                             }));
    } else {
        // Without an id, images still on their way from an earlier fetch fail the check in
        // applyThumbnailResult.
        thumbnailSessionID_.reset();
    }
}

void WindowSwitcherController::applyThumbnailResult(platform::WindowID windowID, const platform::CapturedImage& image, const UUID& sessionID,
                                                    const UUID& thumbnailSessionID) {
    if (!stateMachine_.isActive() || currentSessionID_ != sessionID || thumbnailSessionID_ != thumbnailSessionID) return;
    hudWindow().applyThumbnail(image, windowID);
}

// The id goes first, so an image delivered from now on is refused and cannot refill the thumbnails
// being cleared.
void WindowSwitcherController::resetThumbnails() {
    thumbnailSessionID_.reset();
    if (env_.clearThumbnailCache) env_.clearThumbnailCache();
    hudWindow().clearThumbnails();
}

// Narrows the rows already collected, with no new collection. The gate is told first whether a
// query or filter is active. The selection goes to the preferred index or else the top row,
// because the old position means little in a newly ranked list.
void WindowSwitcherController::applySearchAndFilter(std::optional<std::int64_t> preferredIndex, std::optional<std::string> successMessage) {
    if (!currentSessionID_) return;
    env_.gate->setHasActiveFilter(!searchQuery_.empty() || selectedAppFilterID_, *currentSessionID_);
    items_ = WindowSwitcherIntelligence::filterAndRank(rawCollectedItems_, selectedAppFilterID_, searchQuery_);
    stateMachine_.updateItems(static_cast<std::int64_t>(items_.size()), preferredIndex.value_or(0));
    std::optional<HUDState> state;
    if (!items_.empty()) {
        if (successMessage) state = HUDState::success(*successMessage);
    } else if (!rawCollectedItems_.empty() && (!searchQuery_.empty() || selectedAppFilterID_)) {
        state = HUDState::empty(L10n::tr("switcher.search.empty_title"), L10n::tr("switcher.search.empty_detail"));
    }
    refreshPanel(false, state, false);
    schedulePrewarm();
}

// To be called after rows have been taken out of rawCollectedItems_. It rebuilds the visible list,
// the selection, the gate's filter flag and the panel state, without a new collection or thumbnail
// fetch.
void WindowSwitcherController::applyRawItemsChange(const std::optional<std::string>& successMessage, const std::optional<std::string>& keepItemID) {
    // When the last row of the filtered application is gone the filter is dropped. Kept, it would
    // leave an empty list although other windows remain.
    if (selectedAppFilterID_ && std::ranges::none_of(rawCollectedItems_, [&](const auto& i) {
            return WindowSwitcherIntelligence::appFilterKey(i) == *selectedAppFilterID_;
        })) {
        selectedAppFilterID_.reset();
    }
    items_ = WindowSwitcherIntelligence::filterAndRank(rawCollectedItems_, selectedAppFilterID_, searchQuery_);
    // By default the index stays, so removing the selected row selects the one that moves up into
    // its place. With keepItemID the selection follows the item: if it was at 3 and row 1 is
    // removed, it is found at 2.
    auto current = stateMachine_.selectedIndex;
    if (const auto kept = keepItemID ? std::ranges::find(items_, *keepItemID, &WindowSwitcherItem::id) : items_.end(); kept != items_.end()) {
        current = kept - items_.begin();
    }
    stateMachine_.updateItems(static_cast<std::int64_t>(items_.size()), current >= 0 ? std::optional(current) : std::nullopt);
    if (currentSessionID_) env_.gate->setHasActiveFilter(!searchQuery_.empty() || selectedAppFilterID_, *currentSessionID_);
    // A failure on show stays until it is retried or dismissed: rows that go meanwhile leave under it.
    HUDState state = isErrorShown()                ? hudWindow().hudState()
                     : rawCollectedItems_.empty() ? HUDState::empty(L10n::tr("switcher.empty.title"), L10n::tr("switcher.empty.detail"))
                     : !items_.empty()           ? (successMessage ? HUDState::success(*successMessage) : HUDState::normal())
                                                 : HUDState::empty(L10n::tr("switcher.search.empty_title"), L10n::tr("switcher.search.empty_detail"));
    hudWindow().update(panelUpdate(state, false));
    cursorGuard_.refreshForHUDUpdate();
    if (env_.refreshUISnapshot) env_.refreshUISnapshot();
}

// From here on releasing the modifier no longer commits: the watch is stopped, and the gate and
// state machine are both switched. The two must agree, or the tap and the controller would treat
// the same key release differently.
void WindowSwitcherController::convertToInteractiveSticky() {
    if (!currentSessionID_) return;
    stopModifierWatch();
    (void)env_.gate->tryActivateInteractiveSticky(*currentSessionID_);
    if (stateMachine_.isActive()) stateMachine_.makeInteractiveSticky();
}

// Each call cancels the previous timer, so running quickly through the rows prewarms nothing until
// the selection has rested for prewarmDebounceDelay.
void WindowSwitcherController::schedulePrewarm() {
    pendingPrewarmWorkItem_.cancel();
    pendingPrewarmWorkItem_ = {};
    // Leaves out items that gain nothing from it: those without a valid pid, this program, the
    // application prewarmed last and the focused window. The lambda holds a plain this, so the
    // timer must go on calling it inside weakly.
    const auto eligible = [this]() -> std::optional<WindowSwitcherItem> {
        if (!currentSessionID_ || committingSessionID_) return std::nullopt;
        const auto item = selectedItem();
        if (!item || item->pid <= 0 || item->pid == env_.ownPID() || item->pid == lastPrewarmedPIDInSession_ || item->isFocused) {
            return std::nullopt;
        }
        if (isErrorShown()) return std::nullopt;
        return item;
    };
    const auto item = eligible();
    if (!item) return;
    pendingPrewarmWorkItem_ = platform::MainLoop::shared().after(
        prewarmDebounceDelay, weakly([eligible, session = *currentSessionID_, itemID = item->id()](WindowSwitcherController& s) {
            s.pendingPrewarmWorkItem_ = {};
            // Asked again when the timer fires, because a commit, an error or a different
            // selection may have come in the meantime.
            const auto now = eligible();
            if (!now || s.currentSessionID_ != session || now->id() != itemID) return;
            // Only the latest pid is remembered. Moving between two windows of one application
            // warms it once, while going from A to B and back to A warms A again.
            s.lastPrewarmedPIDInSession_ = now->pid;
            if (s.env_.prewarmHandler) s.env_.prewarmHandler(*now);
        }));
}

// Can be called repeatedly and with an outdated id: the gate entry for that id is released, but a
// session that has since taken over is not cleared.
void WindowSwitcherController::endSession(const UUID& sessionID) {
    pendingLoadingRevealWorkItem_.cancel();
    pendingPrewarmWorkItem_.cancel();
    lastPrewarmedPIDInSession_.reset();
    env_.gate->deactivate(sessionID);
    if (currentSessionID_ != sessionID) return;
    // Cleared early so that a callback that runs during the rest of the cleanup finds no matching
    // session and returns.
    currentSessionID_.reset();
    session_.reset();
    failedActivationItemID_.reset();
    collectionID_.reset();
    committingSessionID_.reset();
    needsDeferredInitialReposition_ = false;
    inlineOperations_.clear();
    stopModifierWatch();
    closedWindowWatch_.cancel();
    // If cancelling makes an activation report back at once, handleActivationResult sees that the
    // session is gone and does nothing.
    if (env_.cancelActivations) env_.cancelActivations();
    resetThumbnails();
    stateMachine_.endSession();
    rawCollectedItems_.clear();
    items_.clear();
    searchQuery_.clear();
    selectedAppFilterID_.reset();
    isSearchFocused_ = false;
    activeTargetPID_.reset();
    openedFromGesture_ = false;
    scrollStepper_.reset();
    cursorGuard_.endSession();
    hudWindow().orderOut();
    hudWindow().resetTransientStateForHide(HUDState::normal());
    // Taken after the panel has been ordered out, so the refreshed snapshot describes the screen
    // without it.
    if (env_.refreshUISnapshot) env_.refreshUISnapshot();
}

void WindowSwitcherController::switchScope(WindowSwitcherScope scope, bool reverse) {
    if (!currentSessionID_) return;
    const auto session = *currentSessionID_;
    pendingPrewarmWorkItem_.cancel();
    const auto selected = selectedItem();
    // Carrying the selected item over keeps the user on the same window when the new scope also
    // contains it.
    std::optional<std::string> preferred = selected ? std::optional(selected->id()) : std::nullopt;
    bool keep = true;
    if (scope == WindowSwitcherScope::activeAppWindows) {
        // The application whose windows are listed is that of the selected row, not necessarily
        // the frontmost one. With nothing selected the earlier target stays in force.
        if (selected) activeTargetPID_ = selected->pid;
        // A filter set to another application would hide every window of the new target, so it is
        // dropped and the gate is informed. A search query stays and still counts as active.
        if (selectedAppFilterID_ && selected && WindowSwitcherIntelligence::appFilterKey(*selected) != *selectedAppFilterID_) {
            selectedAppFilterID_.reset();
            env_.gate->setHasActiveFilter(!searchQuery_.empty(), session);
        }
        // Starting on the window already in focus would make a quick commit pointless. Both wishes
        // are dropped, so the collector's suggestion decides, or the last row when stepping
        // backward.
        if (selected && selected->isFocused) preferred.reset(), keep = false;
    } else {
        activeTargetPID_.reset();
    }
    activeScope_ = scope;
    stateMachine_.scope = scope;
    stateMachine_.clearQuitConfirmation();
    stateMachine_.clearPendingSteps();
    dispatchCollection(session, preferred, keep, reverse, std::nullopt, std::nullopt, LoadingReveal::inPlace);
}

// ---- Commit and outcome -------------------------------------------------------------------------

void WindowSwitcherController::commitSelection() {
    if (currentSessionID_) commit(*currentSessionID_);
}

// Takes one of two ways. With a row selected, the panel is hidden and the activation starts;
// without one, the commit waits for a running collection, or ends the session if none is running.
// A second commit is refused while the first is pending.
void WindowSwitcherController::commit(const UUID& sessionID) {
    if (currentSessionID_ != sessionID || committingSessionID_) return;
    if (const auto item = selectedItem()) {
        pendingLoadingRevealWorkItem_.cancel();
        pendingPrewarmWorkItem_.cancel();
        needsDeferredInitialReposition_ = false;
        // Set before the handler is called, since handleActivationResult insists on it and a
        // handler may answer immediately.
        committingSessionID_ = sessionID;
        // A collection still running must not redraw the panel after the choice, so its id is
        // dropped.
        collectionID_.reset();
        inlineOperations_.clear();
        stateMachine_.clearQuitConfirmation();
        stopModifierWatch();
        // The gate and the panel are released before the activation starts, while
        // currentSessionID_ remains set. That lets the result find its session and lets a failure
        // bring the panel back.
        env_.gate->deactivate(sessionID);
        auto& hud = hudWindow();
        hud.orderOut();
        if (env_.refreshUISnapshot) env_.refreshUISnapshot();
        cursorGuard_.endSession();
        hud.resetTransientStateForHide(HUDState::loading());
        env_.activationHandler(*item, sessionID, weakly([sessionID, item = *item](WindowSwitcherController& s, ActionExecutionResult r) {
                                   s.handleActivationResult(r, sessionID, item);
                               }));
        return;
    }
    if (!collectionID_) return endSession(sessionID);
    // Records the wish to commit; applyCollectionResult carries it out when the rows land. The
    // session turns sticky, as the modifier may already be up and would otherwise count as another
    // release.
    committingSessionID_ = sessionID;
    stopModifierWatch();
    (void)env_.gate->tryActivateInteractiveSticky(sessionID);
    if (stateMachine_.isActive()) stateMachine_.makeInteractiveSticky();
    // A visible panel, or a delay of 0, shows the loading state now. Otherwise a reveal already
    // scheduled is left to run at its original time, and one is scheduled only if none is pending.
    if (hudWindow().isVisible() || keyboardLoadingRevealDelay <= 0) {
        pendingLoadingRevealWorkItem_.cancel();
        refreshPanel(std::exchange(needsDeferredInitialReposition_, false), HUDState::loading(), false);
    } else if (!pendingLoadingRevealWorkItem_.isActive()) {
        scheduleLoadingReveal(sessionID, collectionID_);
    }
}

// Completed and cancelled end the session quietly. Any other result brings the panel back with an
// error; submitted carries no message of its own here, so activationFailureMessage supplies the
// wording.
void WindowSwitcherController::handleActivationResult(const ActionExecutionResult& result, const UUID& sessionID,
                                                      const WindowSwitcherItem& item) {
    if (currentSessionID_ != sessionID || committingSessionID_ != sessionID) return;
    if (result == R::completed() || result == R::cancelled()) return endSession(sessionID);
    if (result.isIndeterminate()) {
        FenroLog::warning("WindowSwitcher", "commit finished indeterminate for target=" + item.id() + ": " + result.errorMessage().value_or(""));
    }
    const auto message = result.isFailed() || result.isIndeterminate() ? result.errorMessage().value_or("") : std::string();
    showActivationFailure(activationFailureMessage(message, item), item.id(), sessionID);
}

void WindowSwitcherController::showActivationFailure(const std::string& message, const std::string& itemID, const UUID& sessionID) {
    if (currentSessionID_ != sessionID) {
        env_.gate->deactivate(sessionID);
        return;
    }
    // commit deactivated the gate, so it must be reopened before the error panel can take input.
    // If it refuses, the session ends, since a panel that gets no keys could not be dismissed by
    // them.
    if (!env_.gate->reopenInteractiveStickyForRecovery(sessionID)) return endSession(sessionID);
    // Lifted so that commands get through again; retryAfterError also returns early while it is
    // set.
    committingSessionID_.reset();
    // Remembered so that a retry activates this same item once it has been collected again.
    failedActivationItemID_ = itemID;
    if (stateMachine_.isActive()) stateMachine_.makeInteractiveSticky();
    cursorGuard_.beginSession();
    refreshPanel(false, HUDState::error(L10n::tr("switcher.error.switch_failed_title"), message, !env_.accessibilityGranted()), false);
}

// A specific reason is passed on as it is. An empty message or the general timeout text is
// replaced by one naming the application: blank text for "Editor" gives the timeout message with
// "Editor" in it, and a blank name gives the general failure text.
std::string WindowSwitcherController::activationFailureMessage(const std::string& message, const WindowSwitcherItem& item) {
    const auto text = trimmed(message);
    if (!text.empty() && text != L10n::tr("action.window.check_timeout")) return text;
    const auto name = trimmed(item.appName);
    if (name.empty()) return L10n::tr("switcher.error.activate_failed");
    return L10n::tr("switcher.error.activation_timeout_app_fmt", name);
}

// ---- Modifier-release watch ---------------------------------------------------------------------

void WindowSwitcherController::startModifierWatch(const UUID& sessionID) {
    stopModifierWatch();
    if (env_.isSelfCheckHost) return;
    // Each tick runs the check as its own task, after the main-thread work already queued.
    modifierWatchTimer_ = platform::MainLoop::shared().every(0.04, [weak = std::weak_ptr<WindowSwitcherController*>(self_), sessionID] {
        // The weak pointer is locked inside the posted task and not at the tick, because the
        // controller can be destroyed between the two.
        platform::MainLoop::shared().post([weak, sessionID] {
            if (const auto self = weak.lock()) (*self)->checkHoldModifierRelease(sessionID);
        });
    });
}

void WindowSwitcherController::checkHoldModifierRelease(const UUID& sessionID) {
    if (currentSessionID_ != sessionID) return;
    const auto state = stateMachine_.sessionState;
    // The session has turned sticky since the timer started, so the watch ends itself without
    // committing.
    if (state.kind != SessionKind::holdModifier) return stopModifierWatch();
    const auto mask = cgEventFlag(state.primaryModifier);
    // Each bit of the mask must be down for the key to count as held. With mask 0b0100, flags
    // 0b0110 leave 0b0100 and the wait goes on; flags 0b0010 leave 0, and the selection is
    // committed.
    if ((env_.modifierFlags() & mask) == mask) return;
    commit(sessionID);
}

// ---- Panel callbacks ----------------------------------------------------------------------------

void WindowSwitcherController::handleSelectIndex(std::int64_t index) {
    if (committingSessionID_) return;
    // commit takes its item from the state machine, so the clicked index has to be stored there
    // first.
    stateMachine_.selectIndex(index);
    if (currentSessionID_) commit(*currentSessionID_);
}

// Passes the pending quit ids along, so a confirmation on show is not removed just because the
// pointer moved.
void WindowSwitcherController::handleHoverIndex(std::int64_t index) {
    if (committingSessionID_) return;
    stateMachine_.selectIndex(index);
    hudWindow().updateSelection(stateMachine_.selectedIndex, stateMachine_.pendingQuitConfirmationWindowID, stateMachine_.pendingQuitTargetPID,
                                std::nullopt, false);
    schedulePrewarm();
}

void WindowSwitcherController::handleInlineActionForIndex(WindowSwitcherInlineAction action, std::int64_t index) {
    if (committingSessionID_) return;
    // requestInlineAction acts on the selected item, so the row whose button was used becomes the
    // selection first.
    stateMachine_.selectIndex(index);
    hudWindow().updateSelection(stateMachine_.selectedIndex, stateMachine_.pendingQuitConfirmationWindowID, stateMachine_.pendingQuitTargetPID,
                                std::nullopt, false);
    requestInlineAction(action);
}

void WindowSwitcherController::requestInlineAction(WindowSwitcherInlineAction action) {
    if (!currentSessionID_ || committingSessionID_) return;
    const auto item = selectedItem();
    // One action per item at a time: a second request for the same row is ignored until the first
    // has finished, while other rows can start their own.
    if (!item || inlineOperations_.contains(item->id())) return;
    pendingPrewarmWorkItem_.cancel();
    const auto operationID = UUID::random();
    // Stored before the handler runs, in case it answers at once; finishInlineAction discards a
    // reply whose operation id is not found here.
    inlineOperations_[item->id()] = operationID;
    FenroLog::debug("WindowSwitcher", fmt::format("inline request action={} app={} targetPID={} window={} verifiedMinimizedState={}",
                                                  toString(action), platform::KnownApplicationNames::ownName(item->bundleIdentifier.value_or("unknown")), item->pid, item->windowID,
                                                  item->hasVerifiedMinimizedState));
    stateMachine_.clearQuitConfirmation();
    hudWindow().update(panelUpdate(HUDState::loading(), false));
    env_.inlineHandler(action, *item,
                       weakly([session = *currentSessionID_, item = *item, operationID, action](WindowSwitcherController& s, ActionExecutionResult r) {
                           s.finishInlineAction(r, session, item, operationID, action);
                       }));
}

void WindowSwitcherController::finishInlineAction(const ActionExecutionResult& result, const UUID& sessionID, const WindowSwitcherItem& item,
                                                  const UUID& operationID, WindowSwitcherInlineAction action) {
    if (currentSessionID_ != sessionID) return;
    // The entry must still carry this operation's id. A commit, a new session or a later action on
    // the same item removes or replaces it, and the late reply is then ignored.
    const auto busy = inlineOperations_.find(item.id());
    if (busy == inlineOperations_.end() || busy->second != operationID) return;
    inlineOperations_.erase(busy);
    FenroLog::info("WindowSwitcher", fmt::format("inline finish action={} app={} targetPID={} window={} result={}", toString(action),
                                                 platform::KnownApplicationNames::ownName(item.bundleIdentifier.value_or("unknown")), item.pid, item.windowID, resultText(result)));
    using A = WindowSwitcherInlineAction;
    // The rows stay as they were and failedActivationItemID_ is not set here, so this path adds no
    // activation to a retry.
    if (result.isFailed() || result.isIndeterminate()) {
        hudWindow().update(
            panelUpdate(HUDState::error(L10n::tr("switcher.error.action_failed"), result.errorMessage().value_or(""), !env_.accessibilityGranted()), false));
        cursorGuard_.refreshForHUDUpdate();
        if (env_.refreshUISnapshot) env_.refreshUISnapshot();
        return;
    }
    if (result == R::cancelled()) return refreshPanel(false, HUDState::normal(), true);
    std::optional<std::string> toast;
    if (result == R::completed()) {
        if (action == A::closeWindow || action == A::quitApp) {
            // Closing removes the one row, while quitting removes each row with the same pid: of
            // three windows of one application, a close takes one and a quit all three. The list
            // is corrected in place without collecting again.
            std::erase_if(rawCollectedItems_, [&](const auto& i) { return action == A::closeWindow ? i.id() == item.id() : i.pid == item.pid; });
            return applyRawItemsChange(action == A::closeWindow ? L10n::tr("switcher.toast.closed", item.title)
                                                                : L10n::tr("switcher.toast.quit", item.appName));
        }
        // The item is a copy from before the action, so its flags tell the old state: one that was
        // minimized has now been restored.
        toast = action == A::toggleMinimize ? L10n::tr(item.isMinimized ? "switcher.toast.unminimized" : "switcher.toast.minimized", item.title)
                                            : L10n::tr(item.isHidden ? "switcher.toast.unhidden" : "switcher.toast.hidden", item.appName);
    }
    if (!stateMachine_.isActive()) {
        env_.gate->deactivate(sessionID);
        return;
    }
    // The selection may have moved while the action ran, so the current row is the one to keep,
    // not the row acted upon. A submitted result also gets here, but without a toast.
    const auto selected = selectedItem();
    dispatchCollection(sessionID, selected ? std::optional(selected->id()) : std::nullopt, true, false, std::nullopt, toast,
                       LoadingReveal::inPlace);
}

void WindowSwitcherController::handleActivateSearch() {
    if (!currentSessionID_ || committingSessionID_) return;
    // Has to precede the focus change: in a hold session, releasing the modifier to type would
    // commit.
    convertToInteractiveSticky();
    isSearchFocused_ = true;
    env_.gate->setSearchFocused(true, *currentSessionID_);
    refreshPanel(false, std::nullopt, false);
    hudWindow().focusSearchField();
}

void WindowSwitcherController::handleSearchTextEdited(const std::string& edited) {
    if (!currentSessionID_ || committingSessionID_) return;
    convertToInteractiveSticky();
    // A pasted text of 70 characters is cut to its first 64, counted as whole characters and not
    // bytes.
    const auto text = characterCount(edited) > 64 ? prefixCharacters(edited, 64) : edited;
    isSearchFocused_ = true;
    env_.gate->setSearchFocused(true, *currentSessionID_);
    // Without this, a field that reports text already applied would rank the rows again and send
    // the selection back to the top.
    if (text == searchQuery_) return;
    searchQuery_ = text;
    applySearchAndFilter();
}

// Gaining the focus makes the session sticky; losing it leaves isSearchFocused_ as it is and just
// tells the gate. There is no test for a running commit, so the gate's picture of the field stays
// current during one too.
void WindowSwitcherController::handleSearchFocusChanged(bool firstResponder, bool hasMarkedText) {
    if (!currentSessionID_) return;
    if (firstResponder) {
        convertToInteractiveSticky();
        isSearchFocused_ = true;
    }
    env_.gate->setNativeSearchFieldState(firstResponder, hasMarkedText, *currentSessionID_);
}

void WindowSwitcherController::handleClearSearchTextOnly() {
    if (!currentSessionID_ || committingSessionID_) return;
    convertToInteractiveSticky();
    searchQuery_.clear();
    isSearchFocused_ = true;
    // The application filter survives this, so the gate's flag now depends on it alone.
    env_.gate->setHasActiveFilter(selectedAppFilterID_.has_value(), *currentSessionID_);
    env_.gate->setSearchFocused(true, *currentSessionID_);
    applySearchAndFilter();
    hudWindow().focusSearchField();
}

void WindowSwitcherController::applyAppFilter(std::optional<std::string> id) {
    if (!currentSessionID_ || committingSessionID_) return;
    convertToInteractiveSticky();
    selectedAppFilterID_.reset();
    if (id) {
        // Trimmed and lowercased before it is stored and compared with appFilterKey: "
        // Com.Example.App " becomes "com.example.app". A blank id clears the filter, just as no id
        // does.
        auto key = ExclusionText::lowercased(trimmed(*id));
        if (!key.empty()) selectedAppFilterID_ = std::move(key);
    }
    env_.gate->setHasActiveFilter(!searchQuery_.empty() || selectedAppFilterID_, *currentSessionID_);
    applySearchAndFilter();
}

void WindowSwitcherController::clearSearchAndFilter() {
    if (!currentSessionID_ || committingSessionID_) return;
    searchQuery_.clear();
    selectedAppFilterID_.reset();
    // Must be false before applySearchAndFilter, because refreshPanel puts the focus back into the
    // search field whenever it is set. Unlike the other search handlers, this one does not turn a
    // hold session sticky.
    isSearchFocused_ = false;
    env_.gate->setHasActiveFilter(false, *currentSessionID_);
    env_.gate->setSearchFocused(false, *currentSessionID_);
    hudWindow().blurSearchField();
    applySearchAndFilter();
}

// Collects again after an error and, if an activation had failed, tries that item once more. If
// permission is still missing, ensureAccessibility shows its error again and the session stays
// open.
void WindowSwitcherController::retryAfterError() {
    if (!currentSessionID_ || committingSessionID_ || !isErrorShown()) return;
    const auto id = *currentSessionID_;
    stateMachine_.clearQuitConfirmation();
    if (!ensureAccessibility(id, activeScope_, activeConfig_)) return;
    // The gate may have closed the session in the meantime. It is reopened under the same id, and
    // if that is refused the session ends.
    if (!env_.gate->isCurrent(id)) {
        if (!env_.gate->reopenInteractiveStickyForRecovery(id)) return endSession(id);
        if (stateMachine_.isActive()) stateMachine_.makeInteractiveSticky();
    }
    // Taken out and cleared, so a failed activation is repeated once per retry. A further failure
    // records the item again.
    const auto failed = std::exchange(failedActivationItemID_, std::nullopt);
    // Marks the session as committing while the collection runs. applyCollectionResult then treats
    // it as a waiting commit and activates the failed item if it is still listed.
    if (failed) committingSessionID_ = id;
    const auto selected = selectedItem();
    dispatchCollection(id, selected ? std::optional(selected->id()) : std::nullopt, true, false, failed, std::nullopt,
                       LoadingReveal::inPlace);
}

} // namespace morvane::app
