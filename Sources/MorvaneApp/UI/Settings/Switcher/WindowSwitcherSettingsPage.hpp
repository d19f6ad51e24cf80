#pragma once

#include "MorvaneApp/AppState/Settings/SwitcherPageState.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/InputEvents.hpp"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;

namespace morvane::app {

class AppState;
class GlassPopupButton;
class HelpInfoButton;
class KitLabel;
class ModernCardBox;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernOverlayScrollView;
class ModernToggleRow;
class SettingsEditSession;
class SettingsSaveFeedback;
class SymbolImageView;

// The orange warning box shown while another window switcher runs.
class ConflictBannerView : public QWidget {
public:
    explicit ConflictBannerView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small drawing of the switcher panel that follows the hold key, the layout and thumbnails.
class MiniSwitcherMockupView : public QWidget {
public:
    explicit MiniSwitcherMockupView(QWidget* parent = nullptr);
    WindowSwitcherConfig config;
    // Dimmed to 0.5 while the switcher is off.
    double contentAlpha = 1.0;
    // The hold-key pill's text ("⌥ ⇥").
    static QString pillText(WindowSwitcherPrimaryModifier modifier);
    // The cards' left edges for a view width (three cards of 56, 8 apart, centred).
    static double firstCardX(double width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The window switcher page: the master switch, the hold key and both shortcuts with a drawn
// panel and its live preview; the panel look with the capture status; which windows and
// displays are listed, with the hint naming the gesture that opens the switcher. Every change
// goes through the "switcher" edit session; the page shows the stored settings with its drafts.
class WindowSwitcherSettingsPage : public QWidget {
public:
    static constexpr double maximumContentWidth = 960;

    struct Services {
        // Whether the X server gives window images (always on X11).
        std::function<bool()> windowImagesAvailable;
        // The key bindings the backend could not take (another client holds them); the
        // installed backend's answer when unset.
        std::function<std::vector<platform::DeclaredKeyGrab>()> contestedKeyGrabs;

        // The running program's: the capture permission; the contested bindings from the backend.
        static Services live();
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };
    explicit WindowSwitcherSettingsPage(std::weak_ptr<AppState> state, QWidget* parent = nullptr);
    WindowSwitcherSettingsPage(std::weak_ptr<AppState> state, Services services, QWidget* parent = nullptr);
    ~WindowSwitcherSettingsPage() override;

    WindowSwitcherConfig displayedSwitcherConfig() const;
    void syncControls();
    void applyControlEnablement(const WindowSwitcherConfig& config);
    void refreshDynamicStatuses();
    QString synergyHintText() const;
    void modifierChanged();
    void layoutChanged();
    void screenFilterChanged();
    void previewClicked();
    void layOut();

    // ---- Reading (tests, gallery) -----------------------------------------------------------
    ModernToggleRow* toggleRow(std::string_view key) const;
    GlassPopupButton* modifierPopUp() const { return modifierPopUp_; }
    GlassPopupButton* layoutPopUp() const { return layoutPopUp_; }
    GlassPopupButton* screenPopUp() const { return screenPopUp_; }
    ModernGlassButton* previewButton() const { return previewBtn_; }
    ModernGlassButton* openCaptureButton() const { return openScreenPermBtn_; }
    ModernGlassButton* conflictButton() const { return conflictRefreshBtn_; }
    KitLabel* permStatusLabel() const { return permStatusLabel_; }
    KitLabel* synergyHintLabel() const { return synergyHintLabel_; }
    ConflictBannerView* conflictBanner() const { return conflictBannerBox_; }
    MiniSwitcherMockupView* mockup() const { return mockupView_; }
    ModernCardBox* triggerCard() const { return triggerCard_; }
    bool isStatusTimerRunning() const { return statusTimer_.isActive(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct SwitchRow {
        std::string key;
        ModernToggleRow* row = nullptr;
    };
    void buildPage();
    ModernToggleRow* makeRow(QWidget* card, const char* key, const char* icon, const char* titleKey, const char* subtitleKey,
                             const char* identifier, bool on);
    void submitBool(const std::string& key, bool on);
    template <typename T>
    void submitChoice(const char* key, GlassPopupButton* popup);
    void handleConfigurationChanged();
    void observeActivation();
    void startStatusRefresh();
    std::optional<AppConfig> readStored() const;

    std::weak_ptr<AppState> state_;
    Services services_;
    std::shared_ptr<SettingsEditSession> edits_;
    platform::NotificationCenter* configurationCenter_ = nullptr;
    platform::NotificationCenter::Token configObserver_;
    platform::NotificationCenter::Token activationObserver_;
    bool didInstallAppActiveObserver_ = false;
    // Reads the statuses again every two seconds while the page is shown.
    QTimer statusTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    SettingsSaveFeedback* feedback_ = nullptr;
    ModernOverlayScrollView* scrollView_ = nullptr;
    QWidget* documentView_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    HelpInfoButton* headerInfoBtn_ = nullptr;
    KitLabel* subtitleLabel_ = nullptr;
    ConflictBannerView* conflictBannerBox_ = nullptr;
    SymbolImageView* conflictBannerIcon_ = nullptr;
    KitLabel* conflictBannerLabel_ = nullptr;
    ModernGlassButton* conflictRefreshBtn_ = nullptr;
    // The free chord the banner's button moves the switcher to, while its own is held elsewhere.
    std::optional<WindowSwitcherPrimaryModifier> offeredModifier_;
    ModernCardBox* triggerCard_ = nullptr;
    KitLabel* modifierTitleLabel_ = nullptr;
    GlassPopupButton* modifierPopUp_ = nullptr;
    MiniSwitcherMockupView* mockupView_ = nullptr;
    ModernGlassButton* previewBtn_ = nullptr;
    ModernCardBox* visualCard_ = nullptr;
    KitLabel* layoutTitleLabel_ = nullptr;
    GlassPopupButton* layoutPopUp_ = nullptr;
    ModernHairlineDivider* visualDivider_ = nullptr;
    KitLabel* permStatusLabel_ = nullptr;
    ModernGlassButton* openScreenPermBtn_ = nullptr;
    ModernGlassButton* refreshPermBtn_ = nullptr;
    ModernCardBox* scopeCard_ = nullptr;
    KitLabel* screenTitleLabel_ = nullptr;
    GlassPopupButton* screenPopUp_ = nullptr;
    ModernHairlineDivider* scopeDivider_ = nullptr;
    KitLabel* synergyHintLabel_ = nullptr;
    std::vector<SwitchRow> rows_;
};

} // namespace morvane::app
