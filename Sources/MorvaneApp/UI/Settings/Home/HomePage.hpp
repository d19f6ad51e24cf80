/*
 * Ties together the widgets, cached state and outward calls of the home dashboard. Requests to
 * leave the page go out through public std::function members, while system operations go through
 * the Environment passed at construction, so both can be swapped without subclassing. The
 * application state is held weakly and the child widgets by raw pointers that start null. Refresh
 * calls, one for everything and others for single cards, are public so that an owner can ask for
 * just the part that changed. Small const readers expose the cached health presentation, frames
 * and sandbox pattern without going through the widgets.
 */
#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneApp/AppState/Settings/HomeLayout.hpp"
#include "MorvaneApp/AppState/Settings/HomeSandbox.hpp"
#include "MorvaneApp/AppState/Settings/HomeStatistics.hpp"
#include "MorvaneApp/AppState/Settings/ListeningPresentation.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"

#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A forward declaration is enough because the class only stores and returns a pointer; code that
// calls into the scroll area needs the full Qt header.
class QScrollArea;

namespace morvane::app {

class AppState;
class HelpInfoButton;
class KitLabel;
class ModernBadgePill;
class ModernCardBox;
class ModernCategoryBadge;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernIconChipView;
class ModernStrokePill;
class ModernToggleRow;
class StudioCanvasView;
// Held through a shared_ptr, which accepts an incomplete type here because the deleter is fixed
// where the object is created.
class SettingsEditSession;
class SettingsSaveFeedback;
class SymbolImageView;

// The home dashboard: whether gestures are listened for, usage statistics, a practice pad and a
// few informational cards, in one scrolling column placed by HomeLayout. Main thread only.
class HomePage : public QWidget {
public:
    // What the page reaches outside the program; tests replace single operations.
    struct Environment {
        // Like the other hooks, this is empty unless assigned, and calling an empty std::function
        // throws std::bad_function_call. An Environment put together by hand needs a value for
        // each hook that the exercised path calls.
        std::function<void()> openAccessibilitySettings;
        std::function<void()> openInputMonitoringSettings;
        std::function<void(const std::string& url)> openExternalURL;
        std::function<void(const QString& text)> copyText;
        HomeStatistics::SummariesProvider usageSummaries;
        std::function<bool()> isSecureInputOn;
        std::function<bool()> isTestProcess;
        std::function<std::string()> lprojName;
        // Takes the state weakly, so hooks built from it can hold the pointer without prolonging
        // the life of AppState; each use then has to lock it and cope with null.
        static Environment live(std::weak_ptr<AppState> state);
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };

    explicit HomePage(std::weak_ptr<AppState> state, QWidget* parent = nullptr);
    HomePage(std::weak_ptr<AppState> state, Environment environment, QWidget* parent = nullptr);
    ~HomePage() override;

    // The class has no Q_OBJECT and declares no signals, so an owner listens by assigning these
    // members. Each holds one handler: a second assignment replaces the first.
    std::function<void()> onNavigateToGestures;
    std::function<void()> onNavigateToMouseScroll;
    std::function<void()> onNavigateToWindowSnap;
    std::function<void(WhatsNewActionTarget)> onWhatsNewAction;
    std::function<void()> performPermissionRepair;
    // A plain field: setting it runs no code, so nothing on the page can change until something
    // reads it again.
    bool forceShowSecureInputWarningForTooling = false;

    void refreshAllData();
    void refreshHealthCard();
    void refreshStatistics();
    void refreshSandboxCanvas();
    void refreshWhatsNewCard();
    void refreshMilestoneCard();
    void matchSandboxStroke(const std::vector<platform::Point>& points);
    void playSandboxDemo(const std::string& pattern);
    void clearSandbox();
    void layOut();

    // Reading (tests, the gallery).
    HealthCardPresentation healthPresentation() const { return health_; }
    // Refers to the member itself, so a reference that is kept follows later strokes and dies with
    // the page; copy the string to compare before and after.
    const std::string& currentSandboxPattern() const { return sandboxPattern_; }
    QString sandboxMatchText() const;
    // The const covers the page's pointer only: a caller can still change the canvas it gets, and
    // gets null while no canvas has been created.
    StudioCanvasView* sandboxCanvas() const { return sandboxCanvas_; }
    // Playing is read from the timer handle alone, so the handle must be reset when a demo ends or
    // this would go on reporting true.
    bool isSandboxDemoPlaying() const { return static_cast<bool>(demoTimer_); }
    QScrollArea* scrollView() const { return scroll_; }
    QWidget* documentView() const { return document_; }
    // No copy is made: a held reference shows whatever frames are stored next.
    const HomeLayout::Frames& frames() const { return frames_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Qt also sends show and hide events when a window is restored or minimised, so these can run
    // many times in the life of one page.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void buildHealthCard();
    void buildStatCards();
    void buildSandboxCard();
    void buildComfortCard();
    void buildOptionalCards();
    void installObservers();
    void healthActionClicked();
    void healthSecondaryActionClicked();
    void beginPermissionRelaunch(ModernGlassButton* button);
    void copyDiagnosticSnapshot();
    void copyShareLink();
    // Copy the efficiency report as an image, or save it as a PNG file.
    void showReportMenu();
    // The report card image onto the clipboard, said in a toast (nothing is said when it cannot be drawn).
    void copyReportImage();
    void dismissWhatsNew();
    void dismissMilestone();
    void layoutSandboxReadout();
    AppConfig readConfiguration() const;
    ListeningSnapshot snapshot() const;
    KitLabel* labelFor(HomeLayout::Text text, int index) const;

    // Weak, so the page never keeps AppState alive; lock it for each use and keep the locked
    // pointer only as long as needed.
    std::weak_ptr<AppState> state_;
    Environment env_;
    std::shared_ptr<SettingsEditSession> edits_;
    HomeSandbox sandbox_;
    HomeLayout::Frames frames_;
    HealthCardPresentation health_;
    // An empty optional differs from every real signature, so a comparison against it before the
    // first value is stored always counts as a change.
    std::optional<std::string> lastHealthIconSignature_;
    std::optional<HealthButtonKind> lastHealthButtonKind_;
    std::int64_t lifetimeCount_ = 0;
    // Whether the window's present opening is the first ever (none before the page is shown); a
    // page shown again in the same opening (another space, then home) keeps it.
    std::optional<bool> firstOpening_;
    bool batchingRefresh_ = false;
    // Starts as "--" rather than empty, so an empty() test does not tell whether a pattern has
    // been stored.
    std::string sandboxPattern_ = "--";
    std::optional<WhatsNewHighlights> activeWhatsNew_;
    // Doubles as the flag behind isSandboxDemoPlaying().
    platform::TimerHandle demoTimer_;
    std::shared_ptr<std::size_t> demoStep_;
    platform::TimerHandle diagnosticReset_;
    platform::TimerHandle copyLinkReset_;
    // Non-null from construction. A callback that copies this pointer can still read the flag
    // after the page is gone, which a captured this would not allow.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Members are destroyed in reverse order, so these tokens and configToken_ go before alive_,
    // and alive_ goes before the timer handles above it.
    std::vector<platform::NotificationCenter::Token> tokens_;
    // Not owned: the pointer does not keep the center alive, and it is null until one is set.
    platform::NotificationCenter* configurationCenter_ = nullptr;
    platform::NotificationCenter::Token configToken_;

    QScrollArea* scroll_ = nullptr;
    QWidget* document_ = nullptr;
    SettingsSaveFeedback* feedback_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* subtitle_ = nullptr;
    ModernGlassButton* replayGuide_ = nullptr;
    // Health card.
    ModernCardBox* healthCard_ = nullptr;
    ModernIconChipView* healthChip_ = nullptr;
    KitLabel* healthTitle_ = nullptr;
    ModernCategoryBadge* healthBadge_ = nullptr;
    HelpInfoButton* healthInfo_ = nullptr;
    KitLabel* healthDescription_ = nullptr;
    ModernGlassButton* healthAction_ = nullptr;
    ModernGlassButton* healthSecondary_ = nullptr;
    double healthBadgeNaturalWidth_ = 76;
    // What's new.
    ModernCardBox* whatsNewCard_ = nullptr;
    SymbolImageView* whatsNewIcon_ = nullptr;
    KitLabel* whatsNewTitle_ = nullptr;
    KitLabel* whatsNewBody_ = nullptr;
    std::vector<ModernGlassButton*> whatsNewTryButtons_;
    ModernGlassButton* whatsNewChangelog_ = nullptr;
    ModernGlassButton* whatsNewDismiss_ = nullptr;
    // Statistics.
    KitLabel* statsTitle_ = nullptr;
    ModernGlassButton* shareReport_ = nullptr;
    ModernGlassButton* copyDiagnostic_ = nullptr;
    double diagnosticWidth_ = 112;
    // Groups the widgets of one statistics card so that they can be handled by index. The pointers
    // own nothing; a default-made entry is all null.
    struct StatViews {
        ModernCardBox* card = nullptr;
        SymbolImageView* icon = nullptr;
        KitLabel* title = nullptr;
        KitLabel* value = nullptr;
        KitLabel* sub = nullptr;
    };
    // Exactly three cards, with indexes 0 to 2; adding one means changing this bound along with
    // the code that fills and places them.
    StatViews stats_[3];
    // Sandbox.
    ModernCardBox* sandboxCard_ = nullptr;
    SymbolImageView* sandboxIcon_ = nullptr;
    KitLabel* sandboxTitle_ = nullptr;
    ModernGlassButton* sandboxClear_ = nullptr;
    KitLabel* sandboxSubtitle_ = nullptr;
    std::vector<ModernBadgePill*> hintChips_;
    ModernStrokePill* patternPill_ = nullptr;
    KitLabel* matchLabel_ = nullptr;
    StudioCanvasView* sandboxCanvas_ = nullptr;
    // Comfort.
    ModernCardBox* comfortCard_ = nullptr;
    SymbolImageView* comfortIcon_ = nullptr;
    KitLabel* comfortTitle_ = nullptr;
    ModernToggleRow* dockToggle_ = nullptr;
    ModernHairlineDivider* comfortDivider_ = nullptr;
    std::vector<ModernGlassButton*> quickLinks_;
    // Milestone.
    ModernCardBox* milestoneCard_ = nullptr;
    SymbolImageView* milestoneIcon_ = nullptr;
    KitLabel* milestoneTitle_ = nullptr;
    KitLabel* milestoneDescription_ = nullptr;
    std::vector<ModernGlassButton*> milestoneButtons_;
    ModernGlassButton* milestoneDismiss_ = nullptr;
};

} // namespace morvane::app
