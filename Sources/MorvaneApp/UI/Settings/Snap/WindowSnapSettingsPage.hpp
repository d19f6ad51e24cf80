#pragma once

#include "MorvaneApp/AppState/Settings/WindowSnapPageState.hpp"
#include "MorvaneApp/AppState/SettingsServices/GestureBindingCoordinator.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

class AppState;
class GestureActionEditor;
class GlassPopupButton;
class HelpInfoButton;
class KitLabel;
class LiquidGlassSurfaceView;
class ModernCardBox;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernOverlayScrollView;
class ModernSliderRow;
class ModernToggleRow;
class NonScrollingTableScrollView;
class SettingsEditSession;
class SettingsSaveFeedback;
class SymbolImageView;

// A small drawing of a display whose accent highlight is the zone the selected row gives a window.
class MiniDisplayMockupView : public QWidget {
public:
    explicit MiniDisplayMockupView(QWidget* parent = nullptr);
    // Setting it does not redraw; the page asks for the redraw.
    SnapZone activeZone = SnapZone::maximize;
    // The highlight inside a view of this size, with y growing upward from the bottom edge.
    static QRectF zoneRect(SnapZone zone, QSizeF viewSize);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The orange strip that warns of a hold key colliding with the trigger button.
class AnywhereConflictStripView : public QWidget {
public:
    explicit AnywhereConflictStripView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The glass banner holding the hotkey presets.
class PresetBannerView : public QWidget {
public:
    explicit PresetBannerView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LiquidGlassSurfaceView* glassSurface_ = nullptr;
};

// The table of snap actions: one 48-point row per item, a selection, double-click to bind.
class SnapTableView : public QWidget {
public:
    explicit SnapTableView(QWidget* parent = nullptr);
    std::function<void(int)> onSelectionChanged;
    std::function<void(int)> onDoubleClick;
    int selectedRow() const { return selected_; }
    void selectRow(int row);
    // Row views in order (rebuilt by the page on every reload).
    std::vector<QWidget*> rows;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int rowAt(double y) const;
    int selected_ = -1;
};

// The window snapping page: global window hotkeys and their presets, edge snapping, the gap left
// around snapped windows, moving and resizing any window with a held key (with its collision
// warning), and the mouse gesture of each of 19 window actions. Every setting goes through the
// "window" edit session; a gesture is bound, edited or re-enabled through the rule editor locked
// to the action and the gesture binding coordinator, which store the rule themselves.
class WindowSnapSettingsPage : public QWidget {
public:
    static constexpr double maximumContentWidth = 960;
    static constexpr double snapRowHeight = 48;

    struct Services {
        // Shows the locked rule editor and answers with the rule saved (none: cancelled).
        std::function<std::optional<GestureRule>(GestureActionEditor&)> runEditor;

        // The running program's: the editor shown modal.
        static Services live();
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };
    explicit WindowSnapSettingsPage(std::weak_ptr<AppState> state, QWidget* parent = nullptr);
    WindowSnapSettingsPage(std::weak_ptr<AppState> state, Services services, QWidget* parent = nullptr);
    ~WindowSnapSettingsPage() override;

    WindowSnapPageState::Displayed displayedSettings() const;
    void reloadSnapItems();
    void syncCommittedControls();
    void syncToggleRows();
    void refreshPresetButtons();
    void gapSliderChanged(double value);
    void anywhereModifierChanged();
    void switchAnywhereModifierToCtrlCmd();
    void switchAnywhereModifierToFn();
    // The gap slider's value text: whole points and " px".
    static QString formatGapValue(double value);
    void handlePresetSelected(ModernGlassButton* sender);
    void bindOrEditSnapGesture(int row);
    bool reenableSnapGesture(int row);
    void setBindingError(const std::optional<std::string>& message);
    void reloadTable();
    void layOut();
    double layOutPresetBanner(double x0, double top, double u);
    double layOutAnywhereCard(double x0, double top, double u);
    // Called instead of the editor when re-enabling stops on a stroke that is no longer valid.
    std::function<void(int)> onInvalidPatternNeedsEditor;

    // ---- Reading (tests, gallery) -----------------------------------------------------------
    const std::vector<WindowSnapItem>& snapItems() const { return cachedSnapItems_; }
    const std::string& activePresetName() const { return activePresetName_; }
    ModernToggleRow* toggleRow(std::string_view key) const;
    ModernSliderRow* gapSliderRow() const { return gapSliderRow_; }
    GlassPopupButton* modifierPopUp() const { return anywhereModifierPopUp_; }
    AnywhereConflictStripView* conflictStrip() const { return anywhereConflictStrip_; }
    KitLabel* conflictLabel() const { return anywhereConflictLabel_; }
    ModernGlassButton* switchCtrlCmdButton() const { return switchCtrlCmdBtn_; }
    ModernGlassButton* switchFnButton() const { return switchFnBtn_; }
    ModernGlassButton* magnetPresetButton() const { return magnetPresetBtn_; }
    ModernGlassButton* rectanglePresetButton() const { return rectanglePresetBtn_; }
    KitLabel* bindingErrorLabel() const { return bindingErrorLabel_; }
    MiniDisplayMockupView* miniDisplay() const { return miniDisplay_; }
    SnapTableView* table() const { return tableView_; }
    PresetBannerView* presetBanner() const { return presetBannerCard_; }
    ModernCardBox* anywhereCard() const { return anywhereCard_; }
    ModernCardBox* topCard() const { return topCard_; }
    ModernCardBox* tableCard() const { return tableCard_; }
    double lastLayoutWidth() const { return lastLayoutWidth_; }
    int tableReloads() const { return tableReloads_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct SwitchRow {
        std::string key;
        ModernToggleRow* row = nullptr;
    };
    void buildPage();
    ModernToggleRow* makeRow(QWidget* card, const char* key, const char* icon, const char* titleKey, const char* subtitleKey,
                             const char* identifier, bool on, QRectF frame);
    ModernGlassButton* makePresetButton(const QString& title, const char* presetName);
    void submitBool(const std::string& key, bool on);
    void submitModifier(WindowDragModifier modifier);
    void showPresetApplied(ModernGlassButton* button, const std::string& presetName);
    void handleConfigurationChanged();
    QWidget* makeRowView(int row, double width);
    double snapTitleColumnWidth(double rowWidth) const;
    std::optional<AppConfig> readStored() const;

    std::weak_ptr<AppState> state_;
    Services services_;
    GestureBindingCoordinator bindingCoordinator_;
    std::shared_ptr<SettingsEditSession> edits_;
    platform::NotificationCenter* configurationCenter_ = nullptr;
    platform::NotificationCenter::Token configObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<std::string> lastBindingErrorMessage_;
    std::string activePresetName_ = std::string(WindowSnapPageState::magnetPreset);
    std::vector<WindowSnapItem> cachedSnapItems_;
    QTimer presetResetTimer_;
    QPointer<ModernGlassButton> presetResetButton_;
    std::string presetResetName_;
    double lastLayoutWidth_ = 0;
    int tableReloads_ = 0;

    SettingsSaveFeedback* feedback_ = nullptr;
    ModernOverlayScrollView* scrollView_ = nullptr;
    QWidget* documentView_ = nullptr;
    MiniDisplayMockupView* miniDisplay_ = nullptr;
    NonScrollingTableScrollView* tableScrollView_ = nullptr;
    SnapTableView* tableView_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* subtitleLabel_ = nullptr;
    PresetBannerView* presetBannerCard_ = nullptr;
    SymbolImageView* presetIconView_ = nullptr;
    KitLabel* presetTitle_ = nullptr;
    KitLabel* presetSubtitle_ = nullptr;
    HelpInfoButton* presetInfoBtn_ = nullptr;
    ModernCardBox* anywhereCard_ = nullptr;
    ModernHairlineDivider* anywhereDivider_ = nullptr;
    KitLabel* anywhereModifierLabel_ = nullptr;
    GlassPopupButton* anywhereModifierPopUp_ = nullptr;
    AnywhereConflictStripView* anywhereConflictStrip_ = nullptr;
    SymbolImageView* anywhereConflictIcon_ = nullptr;
    KitLabel* anywhereConflictLabel_ = nullptr;
    ModernGlassButton* switchCtrlCmdBtn_ = nullptr;
    ModernGlassButton* switchFnBtn_ = nullptr;
    KitLabel* anywhereFootnoteLabel_ = nullptr;
    ModernCardBox* topCard_ = nullptr;
    ModernHairlineDivider* gapDivider_ = nullptr;
    KitLabel* bindingErrorLabel_ = nullptr;
    ModernCardBox* tableCard_ = nullptr;
    ModernSliderRow* gapSliderRow_ = nullptr;
    ModernGlassButton* magnetPresetBtn_ = nullptr;
    ModernGlassButton* rectanglePresetBtn_ = nullptr;
    std::vector<SwitchRow> rows_;
};

} // namespace morvane::app
