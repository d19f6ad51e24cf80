#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneApp/AppState/Presentation/PresentationLog.hpp"
#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneApp/AppState/ClickTeachRouting.hpp"
#include "MorvaneApp/AppState/SheetHost.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/AI/AIRequestContent.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"
#include "MorvaneCore/Recognition/ClickCoachResults.hpp"
#include "MorvaneCore/Recognition/GestureCoachSuggestion.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCore/Windows/WindowResizeAnchor.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherEvents.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherScrollStepper.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Geometry.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane::app {

// The windows the application state drives. Each is an interface whose base form records the
// call in the shared PresentationLog and shows nothing; the windows of the interface subsystems
// override it. Main thread only.
class AppWindow {
public:
    AppWindow(std::string name, std::shared_ptr<PresentationLog> log) : name_(std::move(name)), log_(std::move(log)) {}
    virtual ~AppWindow() = default;
    const std::string& windowName() const { return name_; }

protected:
    void record(std::string operation, std::string detail = {}) const {
        if (log_) log_->record(name_, std::move(operation), std::move(detail));
    }

private:
    std::string name_;
    std::shared_ptr<PresentationLog> log_;
};

// The stroke trail with its coach bubble and cheat sheet.
class GestureTrailWindow : public AppWindow {
public:
    struct Presentation {
        platform::Rect screen;
        platform::Point startPoint;
        std::string appName;
        std::optional<std::string> appBundleID;
        std::vector<GestureRule> activeRules;
        // The coach bubble's proposals for an empty pattern.
        std::vector<GestureCoachSuggestion> suggestions;
        // Use of the active rules over the last 30 days: the cheat sheet ranks and marks by it.
        std::unordered_map<UUID, GestureUsageSummary> usage;
        bool coachEnabled = false;
    };
    // How each update of a stroke is drawn (the configured trail) and what the coach proposes
    // for the pattern so far.
    struct StrokeStyle {
        std::vector<GestureCoachSuggestion> suggestions;
        std::string colorHex = "#0A84FF";
        double width = 4.5;
        bool showsActionBadge = true;
    };
    explicit GestureTrailWindow(std::shared_ptr<PresentationLog> log) : AppWindow("trail", std::move(log)) {}
    virtual void setStrokeVisible(bool visible) { record("setStrokeVisible", visible ? "true" : "false"); }
    // A press that may become a stroke: what the first stroke's frame would otherwise wait for is
    // made now (once; nothing shows).
    virtual void prepareForStrokes() {}
    virtual void show(const Presentation& presentation) { record("show", presentation.appBundleID.value_or("")); }
    virtual void update(const std::vector<platform::Point>& points, const std::string& pattern,
                        const std::optional<GestureRule>& candidate, const StrokeStyle& style) {
        (void)points;
        (void)style;
        record("update", pattern + (candidate ? "→" + candidate->pattern : ""));
    }
    virtual void complete(const std::string& pattern, const std::optional<GestureRule>& matched,
                          const std::optional<GestureRule>& suggested, bool showsActionBadge, bool instantDismiss) {
        (void)showsActionBadge;
        (void)instantDismiss;
        record("complete", pattern + (matched ? " matched" : "") + (suggested ? " suggested=" + suggested->pattern : ""));
    }
    virtual void cancel(bool showsActionBadge) {
        (void)showsActionBadge;
        record("cancel");
    }
    virtual void hideInstantly() { record("hideInstantly"); }
    virtual bool coachWasShown() const { return false; }
    virtual bool cheatSheetWasShown() const { return false; }
};

// The rectangle a dragged window takes when it is dropped into a snap zone (window-server
// coordinates: origin at the top left, y down).
class SnapPreviewWindow : public AppWindow {
public:
    explicit SnapPreviewWindow(std::shared_ptr<PresentationLog> log) : AppWindow("snapPreview", std::move(log)) {}
    virtual void show(platform::Rect rect) {
        record("show", std::to_string(rect.origin.x) + "," + std::to_string(rect.origin.y) + "," + std::to_string(rect.size.width) + "," +
                           std::to_string(rect.size.height));
    }
    virtual void hide() { record("hide"); }
};

// The size badge over the corner or edge of a window being resized (its frame in window-server
// coordinates).
class ResizePreviewWindow : public AppWindow {
public:
    explicit ResizePreviewWindow(std::shared_ptr<PresentationLog> log) : AppWindow("resizePreview", std::move(log)) {}
    virtual void show(platform::Rect frame, WindowResizeAnchor anchor) {
        (void)anchor;
        record("show", std::to_string(frame.size.width) + "x" + std::to_string(frame.size.height));
    }
    virtual void hide() { record("hide"); }
};

// The click coach's small toast near the pointer: a gesture that could replace a click, a
// shortcut worth a gesture, or a two-button prompt. Each presentation replaces the last; it goes
// away by itself. Points are in window-server coordinates (origin top left).
class ClickCoachHUD : public AppWindow {
public:
    explicit ClickCoachHUD(std::shared_ptr<PresentationLog> log) : AppWindow("clickCoach", std::move(log)) {}
    virtual void present(const std::string& pattern, const std::string& actionName, platform::Point near,
                         std::optional<CloseTargetScope> scope, std::function<void()> onDemonstrate, std::function<void()> onMute) {
        (void)near, (void)scope, (void)onDemonstrate, (void)onMute;
        record("present", pattern + " " + actionName);
    }
    virtual void presentDiscovery(const ClickDiscoverySuggestion& suggestion, platform::Point near, std::optional<CloseTargetScope> scope,
                                  std::function<void()> onAdopt, std::function<void()> onMute) {
        (void)near, (void)scope, (void)onAdopt, (void)onMute;
        record("presentDiscovery", suggestion.title);
    }
    virtual void presentActionPrompt(const std::string& message, const std::string& primaryTitle, const std::string& dismissTitle,
                                     platform::Point near, double duration, std::function<void()> onPrimary, std::function<void()> onDismiss) {
        (void)primaryTitle, (void)dismissTitle, (void)near, (void)duration, (void)onPrimary, (void)onDismiss;
        record("presentActionPrompt", message);
    }
    virtual void hide() { record("hide"); }
    // Something is showing (a hint, a shortcut discovery or a prompt): switching the hints off
    // hides it at once.
    virtual bool isPresenting() const { return false; }
};

// The click-teach panel: a banner while the next click is awaited, then a card beside the
// clicked point where a stroke is drawn and saved as a rule. The state sets `onSave` (the
// commit) and `onDismiss` (the capture disarmed). Points are in window-server coordinates.
class ClickTeachPanel : public AppWindow {
public:
    explicit ClickTeachPanel(std::shared_ptr<PresentationLog> log) : AppWindow("clickTeach", std::move(log)) {}
    std::function<ConfigurationCommitResult(const TeachingRequest&)> onSave;
    std::function<void()> onDismiss;

    // The configuration the panel validates against, and where its changes are announced.
    virtual void configure(std::function<AppConfig()> readConfiguration, platform::NotificationCenter* center) {
        (void)readConfiguration, (void)center;
        record("configure");
    }
    virtual void showWaiting() {
        presenting_ = true;
        record("showWaiting");
    }
    virtual void presentBind(const CapturedClickAction& action, platform::Point near) {
        presenting_ = true;
        record("presentBind", action.title + "@" + std::to_string(near.x) + "," + std::to_string(near.y));
    }
    // Leaves the current face; with `notify`, onDismiss runs. Nothing happens while hidden.
    virtual void dismiss(bool notify) {
        if (!presenting_) return;
        presenting_ = false;
        record("dismiss", notify ? "notify" : "");
        if (notify && onDismiss) onDismiss();
    }
    virtual bool isPresenting() const { return presenting_; }

private:
    bool presenting_ = false;
};

// The short toasts: an action running or done, an error.
class ToastWindow : public AppWindow {
public:
    explicit ToastWindow(std::shared_ptr<PresentationLog> log) : AppWindow("toast", std::move(log)) {}
    virtual void showExecuting(const std::string& description) { record("showExecuting", description); }
    virtual void showCompleted(const std::string& text) { record("showCompleted", text); }
    virtual void showError(const std::string& text) { record("showError", text); }
    virtual void setTitle(const std::string& text) { record("setTitle", text); }
    // Voice feedback: what is being heard, a command's outcome, a refusal, and back to nothing.
    virtual void showListening(const std::string& text) { record("showListening", text); }
    virtual void showResult(const std::string& description, bool verified) {
        record("showResult", description + (verified ? " (verified)" : " (submitted)"));
    }
    virtual void showIgnored(const std::string& message) { record("showIgnored", message); }
    virtual void dismiss() { record("dismiss", ""); }
};

// Modal questions. Responses are numbered as the platform numbers alert buttons: 1000 for the
// first, 1001 for the second, and so on.
class AlertPresenter : public AppWindow {
public:
    enum class Style { informational, warning, critical };
    struct Alert {
        Style style = Style::informational;
        std::string message;
        std::string informativeText;
        std::vector<std::string> buttons;
        // Return answers the last button (Cancel) instead of the first: for questions whose
        // first answer runs what the user should read first.
        bool cancelIsDefault = false;
        bool operator==(const Alert&) const = default;
    };
    using Completion = std::function<void(int response)>;
    static constexpr int firstButton = 1000;

    explicit AlertPresenter(std::shared_ptr<PresentationLog> log) : AppWindow("alert", std::move(log)) {}
    // Whether a window of the application has keyboard focus (a sheet needs one).
    virtual bool hasKeyWindow() const { return false; }
    // As a sheet on the key window when `asSheet` and there is one, else as a window of its own.
    // The base form records the alert and keeps the completion until answer().
    virtual void present(const Alert& alert, bool asSheet, Completion completion) {
        record(asSheet && hasKeyWindow() ? "sheet" : "window", alert.message);
        pending_.push_back({alert, std::move(completion)});
    }
    // Answers the oldest open alert; false when none is open.
    bool answer(int response) {
        if (pending_.empty()) return false;
        auto completion = std::move(pending_.front().completion);
        pending_.pop_front();
        if (completion) completion(response);
        return true;
    }
    std::vector<Alert> openAlerts() const {
        std::vector<Alert> alerts;
        for (const auto& entry : pending_) alerts.push_back(entry.alert);
        return alerts;
    }

private:
    struct Pending {
        Alert alert;
        Completion completion;
    };
    std::deque<Pending> pending_;
};

// The settings window and the onboarding window.
class SettingsWindowPresenter : public AppWindow {
public:
    explicit SettingsWindowPresenter(std::shared_ptr<PresentationLog> log) : AppWindow("settings", std::move(log)) {}
    // "home", "about", "rules", ... ; empty: the page shown last.
    virtual void open(const std::string& page) { record("open", page); }
};

class OnboardingPresenter : public AppWindow {
public:
    explicit OnboardingPresenter(std::shared_ptr<PresentationLog> log) : AppWindow("onboarding", std::move(log)) {}
    virtual void show(bool force) {
        record("show", force ? "force" : "");
        shown_ = true;
    }
    // Whether the walkthrough is on screen now (the base form: it was asked for).
    virtual bool isVisible() const { return shown_; }

private:
    bool shown_ = false;
};

// Named feedback sounds ("Tink", "Funk").
class SoundPlayer : public AppWindow {
public:
    explicit SoundPlayer(std::shared_ptr<PresentationLog> log) : AppWindow("sound", std::move(log)) {}
    virtual void play(const std::string& name) { record("play", name); }
};

// A finished answer (or a notice) the AI panel shows without sending anything.
struct AIExistingResponse {
    std::string title;
    std::string text;
    std::optional<std::string> selectedText;
    // A JPEG image shown with the answer (base64).
    std::optional<std::string> image;
    std::optional<std::string> userPrompt;
    std::string systemPrompt;
    std::optional<std::string> notice;
    // Where the panel places itself: window-server coordinates, origin at the top left.
    platform::Rect nearRect;
    AIConfig config;
    AIRequestPurpose purpose = AIRequestPurpose::assistant;
    bool operator==(const AIExistingResponse&) const = default;
};

// The panel opened as the shortcut assistant for a profile.
struct AIShortcutAssistantRequest {
    AIConfig config;
    AppProfile profile;
    std::optional<std::string> initialQuery;
    std::optional<std::string> selectedText;
    platform::Rect nearRect;
    bool operator==(const AIShortcutAssistantRequest&) const = default;
};

// A streamed request the panel starts and then owns.
struct AIRequestPresentation {
    std::string title;
    AIModelContent content;
    // None: the panel's own default system prompt.
    std::optional<std::string> systemPrompt;
    std::optional<std::string> selectedText;
    // None: the badge tells a selection from a plain gesture.
    std::optional<std::string> contextDescription;
    platform::Rect nearRect;
    AIConfig config;
    AIRequestPurpose purpose = AIRequestPurpose::assistant;
    // A network lease the caller already holds; none lets the panel ask the gate itself.
    std::optional<RuntimePrivacy::AILease> authorization;
    bool operator==(const AIRequestPresentation&) const = default;
};

// The AI answer panel. The base form records each presentation (the last one of each kind is kept
// whole) and shows nothing.
class AIResponsePanel : public AppWindow {
public:
    explicit AIResponsePanel(std::shared_ptr<PresentationLog> log) : AppWindow("aiPanel", std::move(log)) {}
    virtual void presentExistingResponse(const AIExistingResponse& response) {
        lastExistingResponse = response;
        record("presentExistingResponse", response.title + "|" + response.text);
    }
    virtual void presentShortcutAssistant(const AIShortcutAssistantRequest& request) {
        lastShortcutAssistant = request;
        record("presentShortcutAssistant", request.profile.appName + "|" + request.initialQuery.value_or("<none>"));
    }
    virtual void present(const AIRequestPresentation& request) {
        lastPresentation = request;
        const auto* text = std::get_if<AIModelContent::Text>(&request.content.value);
        record("present", request.title + "|" + (text ? text->text : std::string("<image>")));
    }

    std::optional<AIExistingResponse> lastExistingResponse;
    std::optional<AIShortcutAssistantRequest> lastShortcutAssistant;
    std::optional<AIRequestPresentation> lastPresentation;
};

// The window switcher panel's controller: one session at a time, opened by the hotkey or a
// gesture, steered by the event tap's commands. The base form records the calls.
class WindowSwitcherPanel : public AppWindow {
public:
    explicit WindowSwitcherPanel(std::shared_ptr<PresentationLog> log) : AppWindow("switcher", std::move(log)) {}
    virtual std::optional<UUID> currentSessionID() const { return session_; }
    virtual void presentFromKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier primaryModifier,
                                     const WindowSwitcherConfig& config, std::optional<UUID> sessionID) {
        (void)scope, (void)primaryModifier, (void)config;
        session_ = sessionID;
        record("presentFromKeyboard", reverse ? "reverse" : "forward");
    }
    virtual ActionExecutionResult presentFromGesture(WindowSwitcherScope scope, const WindowSwitcherConfig& config,
                                                     std::optional<platform::ProcessID> targetPID) {
        (void)scope, (void)config, (void)targetPID;
        record("presentFromGesture");
        return ActionExecutionResult::submitted();
    }
    virtual void presentPreview(const WindowSwitcherConfig& config) {
        (void)config;
        record("presentPreview");
    }
    virtual void handleCommand(const WindowSwitcherSessionCommand& command) {
        record("handleCommand", std::to_string(static_cast<int>(command.command.kind)));
    }
    virtual void handleScroll(const WindowSwitcherScrollEvent& event, std::optional<platform::Point> pointer, const UUID& sessionID) {
        (void)sessionID;
        record("handleScroll", std::to_string(event.deltaY) + (pointer ? " at" : " nowhere"));
    }
    virtual void handlePointerMoved(platform::Point to, const UUID& sessionID) {
        (void)to;
        (void)sessionID;
        record("handlePointerMoved");
    }
    virtual void handleClickOutside(const UUID& sessionID) {
        (void)sessionID;
        record("handleClickOutside");
    }
    virtual void cancelSession() {
        session_.reset();
        record("cancelSession");
    }

protected:
    std::optional<UUID> session_;
};

// One gesture practice window. The base form registers itself as the active practice when shown.
class GesturePracticePanel : public AppWindow {
public:
    GesturePracticePanel(std::shared_ptr<PresentationLog> log, std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                         std::optional<std::string> scopeTitle)
        : AppWindow("practice", std::move(log)), rule_(std::move(rule)), activeRules_(std::move(activeRules)),
          scopeTitle_(std::move(scopeTitle)) {}
    bool didRegisterActivePractice = false;
    bool didNotifyDismiss = false;
    bool isClosingPanel = false;
    std::function<void()> onRequestAddGesture;
    std::function<void()> onRequestGlobalGestures;
    std::function<void()> onDismiss;
    // The window the least form was last asked to hang from.
    std::weak_ptr<SheetWindow> presentedIn;

    // Shown as a sheet of `parent` when that window can take one now, else as a window of its own.
    virtual void present(const std::shared_ptr<SheetWindow>& parent) {
        didRegisterActivePractice = true;
        presentedIn = parent;
        record("present", rule_ ? rule_->pattern : "all");
    }
    void present() { present(nullptr); }
    virtual void reconfigureAndReplay(std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                                      std::optional<std::string> scopeTitle) {
        rule_ = std::move(rule);
        activeRules_ = std::move(activeRules);
        scopeTitle_ = std::move(scopeTitle);
        record("reconfigureAndReplay", rule_ ? rule_->pattern : "all");
    }
    virtual void closePanel() {
        if (isClosingPanel) return;
        isClosingPanel = true;
        record("closePanel");
    }

private:
    std::optional<GestureRule> rule_;
    std::vector<GestureRule> activeRules_;
    std::optional<std::string> scopeTitle_;
};

// Every window the state drives, with one log.
struct AppWindows {
    std::shared_ptr<PresentationLog> log;
    std::shared_ptr<GestureTrailWindow> trail;
    std::shared_ptr<SnapPreviewWindow> snapPreview;
    std::shared_ptr<ResizePreviewWindow> resizePreview;
    std::shared_ptr<ClickCoachHUD> clickCoach;
    std::shared_ptr<ClickTeachPanel> clickTeach;
    std::shared_ptr<ToastWindow> toast;
    std::shared_ptr<AlertPresenter> alerts;
    std::shared_ptr<SettingsWindowPresenter> settings;
    std::shared_ptr<OnboardingPresenter> onboarding;
    std::shared_ptr<SoundPlayer> sounds;
    std::shared_ptr<AIResponsePanel> aiPanel;
    std::shared_ptr<WindowSwitcherPanel> switcher;
    // Makes the practice windows (the base form when empty).
    std::function<std::shared_ptr<GesturePracticePanel>(std::optional<GestureRule>, std::vector<GestureRule>,
                                                        std::optional<std::string>)>
        makePracticePanel;

    // The least forms, all on one new log.
    static AppWindows recording();
    // Names each window for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

} // namespace morvane::app
