#pragma once

#include "MorvaneApp/AppState/Learning/LearnedShortcutEntries.hpp"
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTypes.hpp"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace morvane::app {

class AppState;
class GlassPopupButton;
class GlassTextField;
class KitLabel;
class ModernCardBox;
class ModernFilterSegmentBar;
class ModernGlassButton;
class EditorSegmentedControl;
class ShortcutConfirmationCardController;
class ShortcutRecorderField;

// The window of every learned, discovered and hand-entered shortcut: filtered by source and by
// whether a clicked button has a shortcut, with manual entry, clearing the history with undo and
// retry, and each row's actions (make a gesture, watch it, delete, exclude the application).
class ShortcutLearningManagerWindowController : public std::enable_shared_from_this<ShortcutLearningManagerWindowController> {
public:
    using SourceFilter = LearnedShortcutEntries::SourceFilter;
    using ClickMappingFilter = LearnedShortcutEntries::ClickMappingFilter;
    using DisplayEntry = LearnedShortcutEntries::DisplayEntry;

    // The stores, the configuration and the other windows, replaceable for tests.
    struct Environment {
        std::function<std::optional<AppConfig>()> readConfiguration; // none: the state is gone
        std::function<std::optional<ConfigurationEditError>(const AppConfig& expected, const AppConfig& candidate)> commit;
        std::function<std::vector<ShortcutMiningRecord>()> clickRecords;
        std::function<std::vector<ShortcutLearningAggregate>(ShortcutEvidenceSource)> aggregates;
        std::function<bool(const std::string& bundleId, const std::string& appName, const std::string& title, const ShortcutAction&)> saveManual;
        std::function<bool(const std::string& appId, const std::string& commandId)> deleteCommand;
        std::function<bool(const std::string& identityKey)> deleteClickRecord;
        std::function<bool(const std::string& identityKey, const ShortcutAction&)> attachClickShortcut;
        std::function<std::expected<ShortcutLearningBackupSnapshot, std::string>()> clearHistory;
        std::function<bool(const ShortcutLearningBackupSnapshot&)> restoreHistory;
        std::function<std::optional<std::pair<std::string, std::string>>()> lastExternalApplication;
        // Asks; the completion hears the 0-based index of the button chosen.
        std::function<void(const AlertPresenter::Alert&, std::function<void(int)>)> ask;
        // The practice window for a bound shortcut, as a sheet of `parent` when there is one.
        std::function<void(GestureRule, std::vector<GestureRule>, std::string scopeTitle, QWidget* parent)> presentPractice;
        std::function<void(const ShortcutGestureCandidate&, QWidget* parent)> presentCard;
        // The click-teach panel in bind mode for a clicked button, near a point (top-left origin).
        std::function<void(const CapturedClickAction&, platform::Point near)> presentClickBind;
        // Store change notices: the callback refreshes the list.
        std::function<std::function<void()>(std::function<void()>)> observeStores;

        static Environment live(std::weak_ptr<AppState> state);
    };

    explicit ShortcutLearningManagerWindowController(std::weak_ptr<AppState> state);
    explicit ShortcutLearningManagerWindowController(Environment environment);
    ~ShortcutLearningManagerWindowController();

    // When set, "Make Gesture" hands the shortcut over instead of opening the card.
    std::function<void(const std::string& bundleId, const std::string& appName, const std::string& title, const ShortcutAction&)>
        onSelectForGestureCreation;
    std::function<void()> onDismiss;

    void present(QWidget* parent);
    void closeManager();

    // ---- State and actions (rows, tests, gallery) ----------------------------------------------
    QWidget* window() const { return window_.get(); }
    // The window a card opened from this list goes over: this one while it is open, else
    // `fallback` (a manager that is none or closed gives `fallback`).
    static QWidget* cardParent(const std::shared_ptr<ShortcutLearningManagerWindowController>& manager, QWidget* fallback) {
        return manager && !manager->isClosed() && manager->window() ? manager->window() : fallback;
    }
    const std::vector<DisplayEntry>& entries() const { return entries_; }
    LearnedShortcutEntries::Counts clickFilterCounts() const { return counts_; }
    bool isClosed() const { return didNotifyDismiss_; }
    bool offersUndo() const { return lastUndoSnapshot_.has_value(); }
    bool offersRetry() const;
    QString statusText() const;

    void refresh();
    void sourceFilterChanged(int index);
    void clickMappingFilterChanged(int index);
    void setManualEntry(const QString& name, std::optional<ShortcutAction> shortcut);
    void saveManualClicked();
    void clearKeyboardRecordsClicked();
    void undoClearClicked();
    void createGesture(const DisplayEntry& entry, const ShortcutAction& shortcut);
    void confirmAndDeleteEntry(const DisplayEntry& entry);
    bool deleteEntry(const DisplayEntry& entry);
    void excludeApplication(const std::string& bundleId, const std::string& appName);
    void bindClickGesture(const ShortcutMiningRecord& record);
    void attachShortcut(const ShortcutMiningRecord& record, const DisplayEntry& entry, QWidget* sender);
    bool attach(const ShortcutAction& shortcut, const ShortcutMiningRecord& record, const std::optional<std::string>& title);
    // When set, asks for the shortcut of a clicked button instead of the built-in dialog.
    std::function<std::optional<ShortcutAction>(const ShortcutMiningRecord&)> promptShortcutForAttach;
    std::function<void(const CapturedClickAction&)> onSelectForClickGestureCreation;
    void showStatus(const std::string& text, bool isError);

    // The manual entry row inside its card (top-left origin) for a content width CW, the width of
    // the pop-up's title, the add button's fitted width (minimum 82, padding 20) and the height of
    // the card title's line.
    struct ManualRowFrames {
        QRectF title, popUp, nameField, recorder, addButton;
    };
    // `recorderTextWidth`: the recorder's placeholder as its font sets it (0: the row's own widths).
    static ManualRowFrames manualRowFrames(double contentWidth, double popUpTitleWidth, double addFittedWidth, double titleLineHeight,
                                           double recorderTextWidth = 0);
    // The privacy note's height for the height its text measures: two points more, 18 to 34.
    static double privacyNoteHeight(double measuredTextHeight);
    // Every fixed text in the current language; the list and the click filter's counts too.
    void applyLocalizedTexts();

private:
    void buildContentViews();
    void layoutContent();
    void reloadTargetApps();
    void rebuildRows();
    std::optional<ShortcutAction> runAttachShortcutPrompt(const std::string& title, const std::string& appName);
    QWidget* makeRow(const DisplayEntry& entry, int index, double width);

    Environment environment_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<DisplayEntry> entries_;
    LearnedShortcutEntries::Counts counts_;
    double unifiedLeftSlotWidth_ = 104;
    SourceFilter currentFilter_ = SourceFilter::all;
    ClickMappingFilter currentClickFilter_ = ClickMappingFilter::all;
    std::optional<ShortcutLearningBackupSnapshot> lastUndoSnapshot_;
    bool didNotifyDismiss_ = false;
    std::vector<std::pair<std::string, std::string>> targetApps_;
    std::function<void()> stopObserving_;
    std::function<void()> stopObservingLanguage_;

    std::unique_ptr<QWidget> window_;
    // The window it hangs over as a sheet (none when it stands alone).
    QPointer<QWidget> sheetParent_;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* privacyNoteLabel_ = nullptr;
    ModernCardBox* manualCard_ = nullptr;
    KitLabel* manualTitleLabel_ = nullptr;
    GlassPopupButton* appPopUp_ = nullptr;
    GlassTextField* commandNameField_ = nullptr;
    ShortcutRecorderField* shortcutRecorder_ = nullptr;
    ModernGlassButton* addManualButton_ = nullptr;
    ModernFilterSegmentBar* filterBar_ = nullptr;
    EditorSegmentedControl* clickFilterControl_ = nullptr;
    KitLabel* statusBannerLabel_ = nullptr;
    ModernGlassButton* undoClearButton_ = nullptr;
    ModernGlassButton* retryClearButton_ = nullptr;
    ModernCardBox* listCard_ = nullptr;
    QScrollArea* listScrollView_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    KitLabel* emptyLabel_ = nullptr;
    ModernGlassButton* clearAllButton_ = nullptr;
    ModernGlassButton* closeButton_ = nullptr;
};

namespace ShortcutLearningWindows {
// The one manager window open at a time (the status menu, the General page's learning row, the
// suggestions card): a second request brings the open one forward.
std::shared_ptr<ShortcutLearningManagerWindowController> presentShortcutLearningManager(std::weak_ptr<AppState> state,
                                                                                        QWidget* parent = nullptr);
} // namespace ShortcutLearningWindows

} // namespace morvane::app
