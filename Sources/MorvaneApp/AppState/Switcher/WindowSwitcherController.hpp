#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherCursorGuard.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherHUDWindow.hpp"
#include "MorvaneCore/Switcher/WindowCatalogCollector.hpp"
#include "MorvaneCore/EventTap/WindowSwitcherActionExecutor.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherSessionGate.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherStateMachine.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvane::app {

// What the switcher controller asks of the rest of the program, as replaceable operations.
struct WindowSwitcherControllerEnvironment {
    using Completion = std::function<void(ActionExecutionResult)>;
    using Collector = std::function<WindowCatalogCollector::CollectionResult(const WindowSwitcherConfig&, WindowSwitcherScope,
                                                                              std::optional<platform::ProcessID>)>;
    // The session gate shared with the event tap.
    WindowSwitcherSessionGate* gate = nullptr;
    // Runs on a background thread; empty: the live collector over an environment captured on the
    // main thread at dispatch.
    Collector collector;
    std::function<void(const WindowSwitcherItem&, const UUID& operationID, Completion)> activationHandler;
    std::function<void(WindowSwitcherInlineAction, const WindowSwitcherItem&, Completion)> inlineHandler;
    std::function<void(const WindowSwitcherItem&)> prewarmHandler;
    std::function<void()> cancelActivations;
    std::function<bool()> accessibilityGranted;
    std::function<bool()> screenRecordingGranted;
    // Runs work off the main thread.
    std::function<void(std::function<void()>)> runInBackground;
    // Window-server screen coordinates.
    std::function<platform::Point()> pointerLocation;
    // The modifier keys held now, as the window server reports them (event flag masks).
    std::function<std::uint64_t()> modifierFlags;
    std::function<platform::ProcessID()> ownPID;
    std::function<void()> openAccessibilitySettings;
    // The event tap's mirror of our windows' frames and of the front application.
    std::function<void()> refreshUISnapshot;
    std::function<void()> stopSmoothScrolling;
    std::function<UUID()> beginThumbnailSession;
    std::function<void()> clearThumbnailCache;
    // Reads the rows' icons into the application-presentation service (in the background, after
    // the rows are shown).
    std::function<void(const std::vector<WindowSwitcherItem>&)> warmApplicationIcons;
    std::function<void(const std::vector<WindowSwitcherItem>&, const UUID& thumbnailSession,
                       std::function<void(platform::WindowID, const platform::CapturedImage&)>)>
        fetchThumbnails;
    // The program's own settings window as the catalog lists it, and as activation reaches it.
    std::function<std::optional<WindowCatalogAXWindow>()> settingsCatalogWindow;
    std::function<std::optional<SwitcherSettingsWindow>()> settingsWindow;
    std::function<std::unique_ptr<WindowSwitcherHUDWindow>()> makeHUD;
    // The windows the window server lists now, and a number that changes whenever that list does
    // (none: it cannot tell, and the list is read at every look): a row whose window closes
    // while the panel shows leaves it. Without the list nothing is watched.
    std::function<std::vector<platform::WindowID>()> openWindowIDs;
    std::function<std::optional<std::uint64_t>()> windowsGeneration;
    WindowSwitcherCursorEnvironment cursor = WindowSwitcherCursorEnvironment::noop();
    bool isSelfCheckHost = false;

    // Over the shared engine: the event tap's gate, the executor, the catalog, the thumbnails.
    static WindowSwitcherControllerEnvironment live();
    // Names each hook for a look over the running program's composition (HookAudit); the
    // pointer's own operations are named by `cursor`.
    void auditHooks(HookAudit& audit) const;
};

// Runs the window switcher: one session at a time on the main thread, opened by the hotkey, a
// gesture or the settings page's preview, over the engine's gate, selection, catalog, search and
// executor, driving the panel. Every deferred piece of work carries its session's id and is
// dropped once that session is no longer the current one.
class WindowSwitcherController : public WindowSwitcherPanel {
public:
    using Environment = WindowSwitcherControllerEnvironment;
    struct CollectionRequest {
        WindowSwitcherConfig config;
        WindowSwitcherScope scope = WindowSwitcherScope::allWindows;
        std::optional<platform::ProcessID> targetPID;
        UUID sessionID;
        UUID collectionID;
        std::optional<std::string> preferredItemID;
        bool keepPreviousIndex = false;
        std::int64_t previousSelectedIndex = -1;
        bool reverse = false;
        std::optional<std::string> commitTargetItemID;
        std::optional<std::string> successMessage;
    };
    enum class LoadingReveal { deferred, now, inPlace };

    WindowSwitcherController(std::shared_ptr<PresentationLog> log, Environment environment);
    ~WindowSwitcherController() override;

    // ---- Entry points (main thread) ----
    std::optional<UUID> currentSessionID() const override { return currentSessionID_; }
    void presentFromKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier primaryModifier,
                             const WindowSwitcherConfig& config, std::optional<UUID> sessionID) override;
    ActionExecutionResult presentFromGesture(WindowSwitcherScope scope, const WindowSwitcherConfig& config,
                                             std::optional<platform::ProcessID> targetPID) override;
    void presentPreview(const WindowSwitcherConfig& config) override;
    void handleCommand(const WindowSwitcherSessionCommand& command) override;
    void handleCommand(const WindowSwitcherEventCommand& command);
    void handleScroll(const WindowSwitcherScrollEvent& event, std::optional<platform::Point> pointer, const UUID& sessionID) override;
    void handlePointerMoved(platform::Point to, const UUID& sessionID) override;
    void handlePointerMoved(platform::Point to);
    void handleClickOutside(const UUID& sessionID) override { endSession(sessionID); }
    void handleClickOutside() { cancelSession(); }
    void cancelSession() override;
    void commitSelection();
    void applyAppFilter(std::optional<std::string> id);
    void clearSearchAndFilter();
    bool isHUDVisible() { return hudWindow().isVisible(); }

    // ---- Read-only ----
    const WindowSwitcherStateMachine& stateMachine() const { return stateMachine_; }
    const std::vector<WindowSwitcherItem>& items() const { return items_; }
    const std::string& searchQuery() const { return searchQuery_; }
    const std::optional<std::string>& selectedAppFilterID() const { return selectedAppFilterID_; }
    bool isSearchFocused() const { return isSearchFocused_; }
    std::size_t busyInlineTargets() const { return inlineOperations_.size(); }
    bool isCursorGuardActive() const { return cursorGuard_.isSessionActive(); }
    // What the controller was composed with (its own activation filled in).
    const Environment& environment() const { return env_; }
    bool isCommitting() const { return committingSessionID_.has_value(); }
    bool hasModifierWatch() const { return static_cast<bool>(modifierWatchTimer_); }
    WindowSwitcherHUDWindow& hudWindow();

    // Every window the window server lists now (the live openWindowIDs).
    static std::vector<platform::WindowID> serverWindowIDs();

    // The detail text of a failed or timed-out activation.
    static std::string activationFailureMessage(const std::string& message, const WindowSwitcherItem& item);

    double keyboardLoadingRevealDelay;
    double prewarmDebounceDelay = 0.12;
    // How often the open session looks for windows that closed.
    static constexpr double closedWindowCheckInterval = 0.25;

private:
    bool passesSessionCheck(const UUID& id) const;
    void startSession(const UUID& id, WindowSwitcherScope scope, std::optional<platform::ProcessID> targetPID,
                      const WindowSwitcherConfig& config, bool openedFromGesture);
    bool ensureAccessibility(const UUID& id, WindowSwitcherScope scope, const WindowSwitcherConfig& config);
    void dispatchCollection(const UUID& sessionID, std::optional<std::string> preferredItemID, bool keepPreviousIndex, bool reverse,
                            std::optional<std::string> commitTargetItemID, std::optional<std::string> successMessage, LoadingReveal reveal);
    void applyCollectionResult(const WindowCatalogCollector::CollectionResult& result, const CollectionRequest& request);
    void scheduleLoadingReveal(const UUID& sessionID, std::optional<UUID> collectionID);
    void refreshPanel(bool present, const std::optional<WindowSwitcherHUDState>& state, bool fetchThumbnails);
    void applySearchAndFilter(std::optional<std::int64_t> preferredIndex = std::nullopt,
                              std::optional<std::string> successMessage = std::nullopt);
    // The rows changed under the search and filter; the selection stays on `keepItemID` while it
    // is listed, else where it was, on a neighbour of the row that went.
    void applyRawItemsChange(const std::optional<std::string>& successMessage, const std::optional<std::string>& keepItemID = std::nullopt);
    void watchClosedWindows(const UUID& sessionID);
    void dropClosedWindows();
    void convertToInteractiveSticky();
    void schedulePrewarm();
    void resetThumbnails();
    void endSession(const UUID& sessionID);
    void switchScope(WindowSwitcherScope scope, bool reverse);
    void applyCommand(const WindowSwitcherSessionCommand& command);
    void showSelection();
    void commit(const UUID& sessionID);
    void handleActivationResult(const ActionExecutionResult& result, const UUID& sessionID, const WindowSwitcherItem& item);
    void showActivationFailure(const std::string& message, const std::string& itemID, const UUID& sessionID);
    void startModifierWatch(const UUID& sessionID);
    void checkHoldModifierRelease(const UUID& sessionID);
    void stopModifierWatch();
    void requestInlineAction(WindowSwitcherInlineAction action);
    void finishInlineAction(const ActionExecutionResult& result, const UUID& sessionID, const WindowSwitcherItem& item,
                            const UUID& operationID, WindowSwitcherInlineAction action);
    void retryAfterError();
    void handleSelectIndex(std::int64_t index);
    void handleHoverIndex(std::int64_t index);
    void handleInlineActionForIndex(WindowSwitcherInlineAction action, std::int64_t index);
    void handleActivateSearch();
    void handleSearchTextEdited(const std::string& text);
    void handleSearchFocusChanged(bool firstResponder, bool hasMarkedText);
    void handleClearSearchTextOnly();
    void applyThumbnailResult(platform::WindowID windowID, const platform::CapturedImage& image, const UUID& sessionID,
                              const UUID& thumbnailSessionID);
    WindowSwitcherPresentationMode presentationMode() const;
    bool isErrorShown();
    WindowSwitcherHUDWindow::Update panelUpdate(const WindowSwitcherHUDState& state, bool withPendingQuit);
    std::vector<WindowAppFilterPill> pills() const { return WindowSwitcherIntelligence::buildAppFilterPills(rawCollectedItems_); }
    std::optional<WindowSwitcherItem> selectedItem() const;
    // Runs `work` with the controller if it still exists.
    template <typename F>
    auto weakly(F work) {
        return [weak = std::weak_ptr<WindowSwitcherController*>(self_), work = std::move(work)](auto&&... args) {
            if (const auto self = weak.lock()) work(**self, std::forward<decltype(args)>(args)...);
        };
    }

    Environment env_;
    WindowSwitcherStateMachine stateMachine_;
    std::vector<WindowSwitcherItem> items_;
    std::string searchQuery_;
    std::optional<std::string> selectedAppFilterID_;
    bool isSearchFocused_ = false;
    WindowSwitcherCursorGuard cursorGuard_;
    std::unique_ptr<WindowSwitcherHUDWindow> hudWindow_;
    std::vector<WindowSwitcherItem> rawCollectedItems_;
    WindowSwitcherConfig activeConfig_;
    WindowSwitcherScope activeScope_ = WindowSwitcherScope::allWindows;
    std::optional<platform::ProcessID> activeTargetPID_;
    bool openedFromGesture_ = false;
    std::optional<UUID> currentSessionID_;
    std::optional<UUID> collectionID_;
    std::optional<UUID> committingSessionID_;
    std::optional<std::string> failedActivationItemID_;
    std::unordered_map<std::string, UUID> inlineOperations_;
    platform::TimerHandle modifierWatchTimer_;
    platform::TimerHandle pendingLoadingRevealWorkItem_;
    platform::TimerHandle pendingPrewarmWorkItem_;
    std::optional<platform::ProcessID> lastPrewarmedPIDInSession_;
    bool needsDeferredInitialReposition_ = false;
    WindowSwitcherScrollStepper scrollStepper_;
    std::optional<UUID> thumbnailSessionID_;
    platform::TimerHandle closedWindowWatch_;
    // What the last look found: the list's number and the windows open then.
    std::optional<std::uint64_t> watchedGeneration_;
    std::unordered_set<platform::WindowID> watchedOpenWindows_;
    std::shared_ptr<WindowSwitcherController*> self_ = std::make_shared<WindowSwitcherController*>(this);
};

} // namespace morvane::app
