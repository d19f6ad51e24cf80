#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"
#include "MorvaneApp/AppState/OnboardingFlow.hpp"
#include "MorvaneApp/AppState/OnboardingReadinessSnapshot.hpp"
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Onboarding/GuidedGestureMissionView.hpp"
#include "MorvaneApp/UI/Onboarding/MenuBarHomeBannerView.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingDeviceTestView.hpp"
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"
#include "MorvaneApp/UI/Onboarding/WelcomeGestureStageView.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

class AppState;
class GlassPopupButton;
class KitLabel;
class ModernCategoryBadge;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernOverlayScrollView;
class ModernToggleRow;

// One of the six step pills: its look tells the current step, the ones done and the ones to come.
class OnboardingStepPillButton : public QAbstractButton {
    Q_OBJECT
public:
    using StepState = OnboardingFlow::PillState;
    struct Colors {
        KitColor background;
        KitColor border;
        double borderWidth = 0;
        KitColor content;
    };
    static Colors colors(StepState state, const Appearance& appearance);

    // The label's font, and its inset from each side of the pill.
    static FontSpec fontSpec();
    static constexpr double textInset = 6;

    explicit OnboardingStepPillButton(QWidget* parent = nullptr);
    StepState stepState() const { return state_; }
    void setStepState(StepState state);
    QSize sizeHint() const override { return {72, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    StepState state_ = StepState::upcoming;
};

// The live status pill of the permission steps: a dot and a text of up to three lines, tinted.
class WrappingStatusPillView : public QWidget {
    Q_OBJECT
public:
    WrappingStatusPillView(const QString& text, KitColor tint, QWidget* parent = nullptr);
    KitLabel* label() const { return label_; }
    KitColor tintColor() const { return tint_; }
    void setTintColor(KitColor tint);
    void setText(const QString& text);
    // Frames inside the pill's own top-down bounds for a text of `textHeight` (wrapped at the
    // label's width) and a one-line height of `oneLineHeight`.
    struct Layout {
        QRectF dot, label;
        double cornerRadius = 10;
    };
    static Layout layout(QSizeF bounds, double textHeight, double oneLineHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    KitLabel* label_ = nullptr;
    KitColor tint_;
    Layout layout_;
};

// The first-run walkthrough: one window with a header, six step pills, the page of the current
// step and a bottom bar with Back, Skip, the direct-setup and primary buttons and a banner while
// gesture input does not reach the program. It resumes at the stored step and records its
// completion in the user defaults.
class OnboardingWindowController final : public QObject, public OnboardingPresenter {
    Q_OBJECT
public:
    // What the walkthrough reads and asks of the rest of the program; the live form goes through
    // the application state while it lives.
    struct Environment {
        platform::UserDefaults* defaults = nullptr;
        std::function<double()> now;
        std::function<OnboardingFlow::InputSide()> inputSide;
        // The permission recovery state says a relaunch is needed.
        std::function<bool()> relaunchNeeded;
        // A restart is the likely fix: a relaunch is needed, the grants are stale, or a grant is
        // still missing after the person visited the desktop's settings for it.
        std::function<bool()> relaunchSuggested;
        // The input step's settings were opened before, and the person has come back from the
        // desktop's settings since.
        std::function<bool()> openedInputSettingsBefore;
        std::function<bool()> returnedFromSettings;
        // Checks the grants again and applies the listening state.
        std::function<void()> checkPermissions;
        // The window became key: a return from the desktop's settings is noted, grants re-read.
        std::function<void()> windowBecameKey;
        // Open the desktop's settings for the permission and note that it was opened.
        std::function<void()> openAccessibilitySettings;
        std::function<void()> openInputMonitoringSettings;
        // Notes the Accessibility settings as opened (and polls for the grant) without opening them.
        std::function<void()> markOpenedAccessibilitySettings;
        std::function<void()> openSettings;
        std::function<void()> openGestureSettings;
        // Relaunch for permissions with the walkthrough at `step`; false when it failed.
        std::function<bool(int step)> relaunch;
        // Stores the language choice in the configuration (the texts switch in any case).
        std::function<void(AppLanguage)> storeLanguage;
        std::function<void()> showSpotlight;
        std::function<void()> postCompletionNotice;
        std::function<void()> refreshPracticeRects;
        std::function<void(QWidget* closing)> windowClosed;
        // The program reads touchpads itself and cannot open one of them (their nodes need the
        // input group); none when it reads none.
        std::function<bool()> touchpadNodesUnreadable;
        // The stored configuration (none without an application state) and a direct write of
        // one setting (compared and saved against what was read, then re-applied).
        std::function<std::optional<AppConfig>()> readConfiguration;
        std::function<void(const std::function<void(AppConfig&)>&)> writeSetting;
        // Other running tools that rewrite scroll events (asked once per device page).
        std::function<std::vector<std::string>()> scrollConflicts;
        // What works now, for the finish step's list.
        std::function<OnboardingReadinessSnapshot()> readinessSnapshot;
        AIReadinessChecks aiChecks = AIReadinessChecks::live();
        // Launch at login: the autostart entry's state and its writer (the General page's own).
        std::function<LoginItemState()> loginState;
        std::function<std::expected<void, std::string>(bool)> setLogin;
        // Shows why launch at login could not be switched (not in a test process).
        std::function<void(const std::string& detail)> showLoginFailure;
        // The wait-for-permission hint, as a sheet on the walkthrough: the texts, the buttons in
        // order and what to do with the answer (0 for the first button). None: no hint.
        std::function<void(const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
                           std::function<void(int)> answered)>
            presentWaitHint;
        // Starts the application state's permission polling (a grant is noticed while the
        // person is away in the desktop's settings).
        std::function<void()> startPermissionPolling;
        // Calls `changed` on the main loop whenever what the pages show may have changed (the
        // listening status and its grants, the program's activation, the stored configuration);
        // answers what stops it. The pages wait on it, not on a timer.
        std::function<std::function<void()>(std::function<void()> changed)> observeStatusChanges;
        // The readiness list's fixes.
        std::function<void()> resumeListening;
        std::function<void()> retryListening;
        std::function<bool()> isRelaunching;
        // Whether the desktop shows a tray; without one the program lives in its own window.
        std::function<bool()> hasTray;
        // Whether a window dragged to the screen edge snaps: snapping is on and the window manager
        // does not take the edge to switch desktops.
        std::function<bool()> edgeSnappingWorks;
        // The screen area the window opens in (the primary screen's available area when none).
        std::function<QRect()> availableArea;
        // Start the pages' delayed advances and reveals and the animations (not in a test
        // process).
        bool startsTimers = true;
        // `state` answers the application state while it lives (it is made after the windows).
        static Environment live(std::function<std::shared_ptr<AppState>()> state);
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };

    OnboardingWindowController(std::shared_ptr<PresentationLog> log, Environment environment);
    ~OnboardingWindowController() override;

    void show(bool force) override;
    bool isVisible() const override { return window_ && window_->isVisible(); }

    // The operations the window's controls and pages run.
    void showWindow();
    void showStep(int index);
    void finishWalkthrough(bool showSpotlight);
    void primaryClicked();
    // The wait-for-permission hint of the permission steps (only while the window is shown).
    void showWaitForAuthorizationHint();
    void backClicked();
    void skipClicked() { finishWalkthrough(true); }
    void navButtonClicked(int tag) { showStep(tag); }
    void openGestureSetup();
    void openFullSettings();
    void bypassPermissionsToPractice() { showStep(3); }
    void openAccessibilityStepSettings();
    void openInputMonitoringStepSettings();
    void openMissingPermissionSettings();
    void languageChosen(int popupIndex);
    bool isInputSideReady() const;
    void relaunchFromStep(int step);
    void bannerFixPermissionClicked();
    void refreshGlobalPermissionBanner();
    void refreshChromeTexts();
    void buildWelcomeStep(QRectF bounds);
    WelcomeGestureStageView* welcomeStageView() const { return welcomeStage_; }
    // The permission steps (1 and 2).
    void buildPermissionStep(int step, QRectF bounds);
    void updateLivePermissionStatus(int step);
    void advanceAfterPermissionGrant(int step);
    // Reads the permission page's status again and moves on once granted: run when a status
    // change is told, when the window becomes active, at the page's reveal times (and by tests).
    void livePermissionTick();
    // Something the pages show may have changed (the status observer's call).
    void statusMayHaveChanged();
    struct PermissionStatus {
        bool granted = false;
        bool needsRelaunch = false;
        bool showRelaunch = false;
    };
    PermissionStatus permissionStatus(int step) const;
    // The device, missions and finish steps (3, 4 and 5).
    void buildDeviceSetupStep(QRectF bounds);
    void buildMissionStep(QRectF bounds);
    void buildFinishStep(QRectF bounds);
    void toggleLaunchAtLogin(bool isOn);
    void toggleActionHUD(bool isOn);
    void updateReadiness();
    void readinessActionClicked();
    OnboardingDeviceTestView* deviceTestView() const { return deviceTestView_; }
    GuidedGestureMissionView* guidedMissionView() const { return guidedMissionView_; }
    MenuBarHomeBannerView* menuBarBanner() const { return menuBarBanner_; }
    ModernToggleRow* loginRow() const { return loginRow_; }
    ModernToggleRow* hudRow() const { return hudRow_; }
    const std::vector<QPointer<KitLabel>>& readinessLabels() const { return readinessLabels_; }
    ModernGlassButton* readinessActionButton() const { return readinessActionButton_; }
    OnboardingReadinessSnapshot::Action readinessAction() const { return readinessAction_; }
    SystemToggleGuideAnimationView* liveToggleGuideView() const { return liveToggleGuide_; }
    ModernGlassButton* liveRelaunchButton() const { return liveRelaunch_; }
    ModernGlassButton* liveOpenSettingsButton() const { return liveOpenSettings_; }
    WrappingStatusPillView* livePermissionPill() const { return livePill_; }
    ModernCardBox* rescueCardBox() const { return rescueCard_; }
    bool isAutoAdvanceScheduled() const { return autoAdvanceScheduled_; }

    int currentStepIndex() const { return currentStepIndex_; }
    QWidget* window() const { return window_.get(); }
    // The page of the current step, in the scroll view that scrolls it where the window is
    // shorter than the page.
    QWidget* contentContainer() const { return content_; }
    ModernOverlayScrollView* contentScrollView() const { return contentScroll_; }
    const std::vector<OnboardingStepPillButton*>& navButtons() const { return navButtons_; }
    ModernGlassButton* backButton() const { return back_; }
    ModernGlassButton* skipButton() const { return skip_; }
    ModernGlassButton* primaryButton() const { return primary_; }
    ModernGlassButton* directSetupButton() const { return directSetup_; }
    ModernGlassButton* globalPermissionBanner() const { return banner_; }
    KitLabel* stepCounterLabel() const { return counter_; }
    GlassPopupButton* languagePopup() const { return popup_; }
    ModernCategoryBadge* headerGuideBadge() const { return badge_; }

    // The window's delegate.
    void windowDidResize();
    void windowDidBecomeKey();
    void windowWillClose();

private:
    // A restart is the likely fix of a missing grant (its hook, or a needed relaunch without one).
    bool relaunchSuggested() const;
    void buildContent();
    void buildPills();
    void layoutPills();
    // Lays the current page out in the scroll view's width: as tall as the view, or as tall as
    // the page needs when that is more (the view then scrolls).
    void relayoutPage();
    void applyPillStates();
    void swapPage();
    void layoutBottomBar();
    // The page's controls are made after the bars around them, each time a step is shown or
    // changes: the keyboard walks the language menu, the pills, the page from its top, then the
    // bottom bar, as they stand.
    void orderTabStops();
    void layoutHeader();
    void fillLanguagePopup();
    void stopTimers();
    void installLanguageObserver();
    void removeLanguageObserver();
    void installStatusObserver();
    void removeStatusObserver();
    // Arms the permission page's one-shot timer for its next reveal (the relaunch button, the
    // rescue card's border), if one is still to come.
    void armPermissionReveal(int step);

    Environment env_;
    std::unique_ptr<QWidget> window_;
    int currentStepIndex_ = 0;
    bool autoAdvanceScheduled_ = false;
    double stepEntryTimestamp_ = 0;
    QWidget* backdrop_ = nullptr;
    QWidget* icon_ = nullptr;
    KitLabel* title_ = nullptr;
    ModernCategoryBadge* badge_ = nullptr;
    KitLabel* counter_ = nullptr;
    GlassPopupButton* popup_ = nullptr;
    QWidget* pillContainer_ = nullptr;
    std::vector<OnboardingStepPillButton*> navButtons_;
    ModernOverlayScrollView* contentScroll_ = nullptr;
    QWidget* content_ = nullptr;
    ModernHairlineDivider* divider_ = nullptr;
    ModernGlassButton* back_ = nullptr;
    ModernGlassButton* skip_ = nullptr;
    ModernGlassButton* primary_ = nullptr;
    ModernGlassButton* directSetup_ = nullptr;
    ModernGlassButton* banner_ = nullptr;
    QPointer<QTimer> livePermissionTimer_;
    // Lays the page out in the given bounds and answers the least height its content needs at
    // that width.
    std::function<double(QRectF)> activeStepRelayout_;
    bool lastGranted_ = false;
    // The permission page carries an instruction the person must read (the touchpad's group).
    bool stepHasNotice_ = false;
    // What the permission page shows of its status, as last applied.
    struct LiveStatusShown {
        bool granted = false, needsRelaunch = false, showRelaunch = false, rescueBorder = false;
        bool operator==(const LiveStatusShown&) const = default;
    };
    std::optional<LiveStatusShown> liveStatusShown_;
    QPointer<WrappingStatusPillView> livePill_;
    QPointer<SystemToggleGuideAnimationView> liveToggleGuide_;
    QPointer<ModernCardBox> livePermCard_;
    QPointer<ModernGlassButton> liveOpenSettings_;
    QPointer<ModernGlassButton> liveRelaunch_;
    bool liveRelaunchIsPrimary_ = false;
    QPointer<ModernCardBox> rescueCard_;
    QPointer<WelcomeGestureStageView> welcomeStage_;
    QPointer<OnboardingDeviceTestView> deviceTestView_;
    QPointer<GuidedGestureMissionView> guidedMissionView_;
    QPointer<MenuBarHomeBannerView> menuBarBanner_;
    QPointer<ModernToggleRow> loginRow_;
    QPointer<ModernToggleRow> hudRow_;
    std::vector<QPointer<KitLabel>> readinessLabels_;
    std::vector<OnboardingReadinessSnapshot::Feature> readinessListed_;
    QPointer<ModernGlassButton> readinessActionButton_;
    QPointer<KitLabel> readinessTitle_;
    OnboardingReadinessSnapshot::Action readinessAction_ = OnboardingReadinessSnapshot::Action::settings;
    void refitReadinessButton();
    double headerBadgeMaxX_ = 280;
    std::optional<platform::NotificationCenter::Token> languageObserver_;
    std::function<void()> stopStatusObserver_;
    bool applyingLanguage_ = false;
};

// The walkthrough as the application state holds it: the window and its pages are built the first
// time it is shown. Most starts never show it, and building it (its texts measured in every font
// they may need) would come before the program listens.
class OnboardingWindowOnDemand final : public OnboardingPresenter {
public:
    using Make = std::function<std::unique_ptr<OnboardingWindowController>()>;
    OnboardingWindowOnDemand(std::shared_ptr<PresentationLog> log, Make make)
        : OnboardingPresenter(std::move(log)), make_(std::move(make)) {}

    void show(bool force) override {
        if (!controller_) controller_ = make_();
        controller_->show(force);
    }
    bool isVisible() const override { return controller_ && controller_->isVisible(); }
    // The controller once the walkthrough was shown; none before.
    OnboardingWindowController* controller() const { return controller_.get(); }

private:
    Make make_;
    std::unique_ptr<OnboardingWindowController> controller_;
};

} // namespace morvane::app
