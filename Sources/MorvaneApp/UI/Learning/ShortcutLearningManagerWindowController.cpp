/*
 * Shows a window of learned shortcuts, merged from clicked buttons, observed key presses and
 * manual records, from which the person can add, delete or exclude them and turn them into
 * gestures. The controller reaches stores, settings and follow-up windows through the functions of
 * its Environment. refresh() reads the records and settings through it, has LearnedShortcutEntries
 * filter them, and rebuilds the rows; actions write through it and then refresh again. Changes
 * made elsewhere arrive as notifications posted to the main loop, and delayed callbacks first test
 * the alive_ token. Closing is final: closeManager() hides the window and posts onDismiss, after
 * which present() does nothing and a new controller is needed.
 */
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/AppState/FrontmostApplicationTracker.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string tr(const char* key) { return L10n::tr(key); }
constexpr std::string_view separator = " · ";

// Forwards close, resize and Escape to the controller through plain function members, so it needs
// no signals of its own. Each function is tested before the call, because none is set while the
// window is being built and closeManager() empties two of them.
class ManagerWindow final : public QWidget {
public:
    std::function<void()> onClose;
    std::function<void()> onResize;
    std::function<void()> onEscape;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (onClose) onClose();
        // Accepting the event only hides the window: it is not deleted on close, since the
        // controller's window_ owns it.
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) onResize();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Qt brings a key press here only when the focused child has ignored it, so a field that
        // uses Escape itself keeps it. With a modifier held, Escape goes to the base class like
        // any other key.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onEscape) {
            onEscape();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // The colour is resolved at each paint from the window's current appearance, so a switch
    // between light and dark needs no stored colour to be updated.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
    }
};

// The orange pill of a clicked button for which no shortcut is known.
class UnmappedPillBadge final : public QWidget {
public:
    // Measures itself once, from the text given here. The result is kept unrounded in
    // intrinsicWidth because refresh() builds a badge merely to read that value.
    explicit UnmappedPillBadge(const QString& text, QWidget* parent = nullptr) : QWidget(parent), text_(text) {
        const QFontMetricsF metrics(SafeAttributedText::systemFont(11.5, FontWeight::semibold));
        // The text's advance is rounded up and given 10 on either side, with 88 as the floor: 75.2
        // becomes 76 + 20 = 96, while 60 would give 80 and so stays at 88.
        intrinsicWidth = std::max(88.0, std::ceil(metrics.horizontalAdvance(text)) + 20);
        resize(int(intrinsicWidth), 24);
        setToolTip(text);
    }
    double intrinsicWidth = 88;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto look = KitAppearance::of(this);
        QColor orange = ModernTheme::accentOrange().resolve(look);
        QColor fill = orange, border = orange;
        fill.setAlphaF(look.dark ? 0.18 : 0.12);
        border.setAlphaF(look.dark ? 0.34 : 0.24);
        // The inset is half the 0.8 pen. A stroke is centred on its path, so without it the outer
        // half of the border would be clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        p.setPen(QPen(border, 0.8));
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(SafeAttributedText::systemFont(11.5, FontWeight::semibold));
        p.setPen(ModernTheme::accentOrangeText().resolve(look));
        // The text keeps 8 free at both ends. The floor of 20 keeps the rectangle from turning
        // negative when the badge is squeezed below 16.
        p.drawText(QRectF(8, 0, std::max(20.0, width() - 16.0), height()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// A weak reference for finding the open manager; it does not prolong the manager's life. The
// strong one is held by activeManagerOwner().
std::weak_ptr<ShortcutLearningManagerWindowController>& activeManagerSlot() {
    static std::weak_ptr<ShortcutLearningManagerWindowController> slot;
    return slot;
}
// Keeps the shown manager alive when the caller drops the returned pointer. The holder is
// allocated once and not freed, so no static destructor can destroy a controller and its widgets
// after the application object is gone.
std::shared_ptr<ShortcutLearningManagerWindowController>& activeManagerOwner() {
    static auto* const owner = new std::shared_ptr<ShortcutLearningManagerWindowController>();
    return *owner;
}

// Reads the aggregates of one evidence source as the list wants them. Key presses are fetched for
// two periods and combined: the month decides which rows exist, the week supplies their numbers.
std::vector<ShortcutLearningAggregate> learnedAggregates(ShortcutLearningStore& store, ShortcutEvidenceSource source, double now) {
    // Other sources, such as manual records, look back 3650 days, about ten years, and keep the
    // counts the store returns.
    if (source != ShortcutEvidenceSource::keyboardObserved) return store.fetchAggregates(3650, source, std::nullopt, now);
    // The list holds every shortcut pressed in the month the store keeps; the counts and days of
    // each row, whose texts speak of the last 7 days (as the suggestions card's do), are that
    // week's: a shortcut pressed only earlier in the month is listed with none.
    auto month = store.fetchAggregates(30, source, std::nullopt, now);
    const auto week = store.fetchAggregates(7, source, std::nullopt, now);
    for (auto& aggregate : month) {
        // The two fetches are joined by key code, modifiers and host id. The ids are compared in
        // lower case, since a difference in case alone would count as no match and show zero for a
        // shortcut used this week.
        const auto same = std::ranges::find_if(week, [&](const ShortcutLearningAggregate& recent) {
            return recent.keyCode == aggregate.keyCode && recent.modifierMask == aggregate.modifierMask &&
                   ExclusionText::lowercased(recent.canonicalHostId) == ExclusionText::lowercased(aggregate.canonicalHostId);
        });
        // A shortcut pressed 12 times in the month, 3 of them this week, is listed with 3. One
        // last pressed 20 days ago has no partner in the week's list and is listed with 0.
        aggregate.observedCount = same == week.end() ? 0 : same->observedCount;
        aggregate.activeDays = same == week.end() ? 0 : same->activeDays;
    }
    return month;
}

} // namespace

// Binds the controller to the real stores and the application. Closures that need the application
// state hold it weakly and lock it for each call, so an open window does not keep the state alive.
// Once it is gone they report no configuration, an error or a cancelled question, or do nothing.
ShortcutLearningManagerWindowController::Environment ShortcutLearningManagerWindowController::Environment::live(std::weak_ptr<AppState> state) {
    Environment e;
    e.readConfiguration = [state]() -> std::optional<AppConfig> {
        if (auto s = state.lock()) return s->readCurrentConfiguration();
        return std::nullopt;
    };
    e.commit = [state](const AppConfig& expected, const AppConfig& candidate) -> std::optional<ConfigurationEditError> {
        auto s = state.lock();
        // A vanished state has to come back as an error: an empty optional means the commit
        // succeeded, and the caller would then announce a change that was not stored.
        if (!s) return ConfigurationEditError::targetRemoved;
        return s->commitWholeConfiguration(candidate, expected);
    };
    e.clickRecords = [] { return ClickCoachStore::shared().getMiningRecords(MiningRecordFilter::all, true, std::nullopt); };
    e.aggregates = [](ShortcutEvidenceSource source) { return learnedAggregates(ShortcutLearningStore::shared(), source, platform::clock().wall()); };
    e.saveManual = [](const std::string& bundle, const std::string& name, const std::string& title, const ShortcutAction& shortcut) {
        return ShortcutLearningStore::shared().saveManualShortcut(bundle, name, title, shortcut, platform::clock().wall()).has_value();
    };
    e.deleteCommand = [](const std::string& appId, const std::string& commandId) {
        return ShortcutLearningStore::shared().deleteCommand(appId, commandId).has_value();
    };
    e.deleteClickRecord = [](const std::string& identityKey) { return ClickCoachStore::shared().deleteRecord(identityKey); };
    e.attachClickShortcut = [](const std::string& identityKey, const ShortcutAction& shortcut) {
        return ClickCoachStore::shared().attachShortcut(identityKey, shortcut, ClickShortcutSource::axMenu);
    };
    e.clearHistory = []() -> std::expected<ShortcutLearningBackupSnapshot, std::string> { return ShortcutLearningStore::shared().clearAll(false); };
    e.restoreHistory = [](const ShortcutLearningBackupSnapshot& snapshot) { return ShortcutLearningStore::shared().restore(snapshot).has_value(); };
    e.lastExternalApplication = []() -> std::optional<std::pair<std::string, std::string>> {
        // The tracker kept from launch on: the window opens from the settings, which are in front
        // by then, so only what came before them names the application the person was using.
        const auto app = general_page::sharedFrontmostTracker().lastExternalApplication();
        if (!app || app->bundleIdentifier.empty()) return std::nullopt;
        return std::pair{app->bundleIdentifier, app->name};
    };
    // Hands the completion the index of the pressed button in alert.buttons: the first one gives
    // 0, the second 1. When no alert can be shown the answer is -1. Callers act on 0 alone, so -1
    // has the effect of Cancel.
    e.ask = [state](const AlertPresenter::Alert& alert, std::function<void(int)> completion) {
        auto s = state.lock();
        if (!s || !s->windows().alerts) {
            completion(-1);
            return;
        }
        s->windows().alerts->present(alert, true, [completion](int response) { completion(response - AlertPresenter::firstButton); });
    };
    e.presentPractice = [state](GestureRule rule, std::vector<GestureRule> rules, std::string scope, QWidget* parent) {
        if (auto s = state.lock()) s->presentGesturePractice(std::move(rule), std::move(rules), std::move(scope), {}, QtSheetWindow::of(parent));
    };
    e.presentCard = [state](const ShortcutGestureCandidate& candidate, QWidget* parent) {
        ShortcutLearningWindows::presentShortcutGestureCard(state, candidate, parent);
    };
    e.presentClickBind = [state](const CapturedClickAction& action, platform::Point near) {
        auto s = state.lock();
        if (s && s->windows().clickTeach) s->windows().clickTeach->presentBind(action, near);
    };
    e.observeStores = [state](std::function<void()> changed) -> std::function<void()> {
        auto& center = platform::NotificationCenter::defaultCenter();
        // The relay posts the change instead of calling it directly. refresh() deletes the row
        // widgets and replaces the entries, which must not happen inside the store call that
        // caused the change, for instance while deleteEntry() is still going through the merged
        // records.
        auto relay = [changed](const platform::Notification&) { platform::MainLoop::shared().post(changed); };
        const auto a = center.addObserver(ShortcutLearningStore::didChangeNotification, std::nullopt, relay);
        const auto b = center.addObserver(ClickCoachStore::didChangeNotification, std::nullopt, relay);
        // A gesture saved elsewhere while the window is open turns its row's Make Gesture into Watch Demo.
        platform::NotificationCenter* configuration = nullptr;
        // Settings changes may be announced on a centre of their own, taken from the
        // configuration. The pointer stays null when the state is already gone, and then nothing
        // is registered or removed for it.
        if (auto s = state.lock()) configuration = s->configuration().notifications;
        const auto c = configuration ? configuration->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt, relay)
                                     : platform::NotificationCenter::Token{};
        // Ends the subscriptions made above; the controller runs it from its destructor. It holds
        // the configuration's centre as a bare pointer, so that centre has to exist until then.
        return [a, b, c, configuration] {
            platform::NotificationCenter::defaultCenter().removeObserver(a);
            platform::NotificationCenter::defaultCenter().removeObserver(b);
            if (configuration) configuration->removeObserver(c);
        };
    };
    return e;
}

ShortcutLearningManagerWindowController::ShortcutLearningManagerWindowController(std::weak_ptr<AppState> state)
    : ShortcutLearningManagerWindowController(Environment::live(std::move(state))) {}

// The order matters: the widgets must exist before reloadTargetApps() and refresh() write to them,
// and the list is filled once before changes are listened for. Tests and other callers can pass an
// Environment with functions left empty, as each is checked before use.
ShortcutLearningManagerWindowController::ShortcutLearningManagerWindowController(Environment environment)
    : environment_(std::move(environment)) {
    buildContentViews();
    reloadTargetApps();
    refresh();
    if (environment_.observeStores) {
        // The callback keeps a weak copy of the token beside this. Removing the observer is not
        // enough, because a task posted just before the removal can still run after the controller
        // is destroyed.
        const std::weak_ptr<bool> alive = alive_;
        stopObserving_ = environment_.observeStores([this, alive] {
            if (!alive.expired()) refresh();
        });
    }
    const std::weak_ptr<bool> alive = alive_;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The texts are replaced in a posted task, so the rows are not rebuilt while the language
    // notification is still being delivered. The token is tested when that task runs, not when it
    // is posted.
    const auto token = center.addObserver(std::string(morvaneLanguageDidChange), std::nullopt, [this, alive](const platform::Notification&) {
        platform::MainLoop::shared().post([this, alive] {
            if (!alive.expired()) applyLocalizedTexts();
        });
    });
    stopObservingLanguage_ = [token] { platform::NotificationCenter::defaultCenter().removeObserver(token); };
}

// Sets the fixed texts anew on the existing widgets, then rebuilds what is derived from texts. The
// pop-up's global entry comes from reloadTargetApps(); the rows, the click filter's labels and the
// empty text come from refresh(). layoutContent() runs before refresh() because button widths
// follow their titles and the rows take their width from the list.
void ShortcutLearningManagerWindowController::applyLocalizedTexts() {
    window_->setWindowTitle(qs(tr("shortcut_learning.manager.title")));
    titleLabel_->setText(qs(tr("shortcut_learning.manager.title")));
    privacyNoteLabel_->setText(qs(tr("shortcut_learning.manager.subtitle")));
    privacyNoteLabel_->setToolTip(privacyNoteLabel_->text());
    manualTitleLabel_->setText(qs(tr("shortcut_learning.manual.title")));
    commandNameField_->setPlaceholderText(qs(tr("shortcut_learning.manual.name_placeholder")));
    addManualButton_->setText(qs(tr("shortcut_learning.manual.save")));
    retryClearButton_->setText(qs(tr("shortcut_learning.btn.retry")));
    undoClearButton_->setText(qs(tr("shortcut_learning.btn.undo")));
    clearAllButton_->setText(qs(tr("shortcut_learning.btn.clear_history")));
    closeButton_->setText(qs(tr("teaching.btn.close")));
    reloadTargetApps();
    layoutContent();
    refresh();
}

ShortcutLearningManagerWindowController::~ShortcutLearningManagerWindowController() {
    // The token goes first, so tasks already posted and signals sent by widgets during their
    // destruction find it expired and leave the half-destroyed controller alone.
    alive_.reset();
    if (stopObserving_) stopObserving_();
    if (stopObservingLanguage_) stopObservingLanguage_();
}

// Creates the widgets once; later methods only change their text, visibility and geometry, apart
// from the rows. Every child belongs to its Qt parent, so the raw member pointers stay valid as
// long as window_ does.
void ShortcutLearningManagerWindowController::buildContentViews() {
    auto* window = new ManagerWindow();
    window_.reset(window);
    // Resizable and maximisable, never minimised; no smaller than the size its rows are worked for.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMaximizeButtonHint);
    window->setObjectName(QStringLiteral("shortcutManager.window"));
    window->setWindowTitle(qs(tr("shortcut_learning.manager.title")));
    window->setMinimumSize(680, 560);
    window->resize(840, 660);
    // window_ owns the window. If Qt deleted it on close as well, it would be freed twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    const std::weak_ptr<bool> alive = alive_;
    window->onClose = [this, alive] {
        if (!alive.expired()) closeManager();
    };
    window->onEscape = window->onClose;
    // The rows have fixed frames computed from the list's width, so a new size means new rows, not
    // just a new layout. The entries themselves are unchanged, which is why refresh() and its
    // store reads are not needed here.
    window->onResize = [this, alive] {
        if (alive.expired()) return;
        layoutContent();
        rebuildRows();
    };
    // Makes a button whose action runs only while the controller lives. The button is also the
    // connection's context, so the connection ends with it.
    const auto button = [&](const char* key, ModernGlassButtonKind kind, QWidget* parent, std::function<void()> action) {
        auto* b = new ModernGlassButton(qs(tr(key)), kind, parent);
        QObject::connect(b, &QAbstractButton::clicked, b, [alive, action = std::move(action)] {
            if (!alive.expired()) action();
        });
        return b;
    };
    titleLabel_ = createCleanLabel(qs(tr("shortcut_learning.manager.title")), 18, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, window);
    privacyNoteLabel_ = ModernUI::makeWrappingLabel(qs(tr("shortcut_learning.manager.subtitle")), 11.5, FontWeight::regular,
                                                    ModernTheme::secondaryLabel(), Qt::AlignLeft, window);
    privacyNoteLabel_->setToolTip(privacyNoteLabel_->text());
    manualCard_ = new ModernCardBox(QRectF(0, 0, 792, 88), 12, window);
    manualTitleLabel_ = createCleanLabel(qs(tr("shortcut_learning.manual.title")), 12.5, FontWeight::semibold, ModernTheme::label(),
                                         Qt::AlignLeft, manualCard_);
    appPopUp_ = new GlassPopupButton(manualCard_);
    // The pop-up is as wide as its selected title needs, so choosing another application moves the
    // name field and the recorder beside it.
    QObject::connect(appPopUp_, qOverload<int>(&QComboBox::currentIndexChanged), appPopUp_, [this, alive](int) {
        if (!alive.expired()) layoutContent();
    });
    commandNameField_ = new GlassTextField(manualCard_);
    commandNameField_->setObjectName(QStringLiteral("shortcutManager.manualName"));
    commandNameField_->setPlaceholderText(qs(tr("shortcut_learning.manual.name_placeholder")));
    shortcutRecorder_ = new ShortcutRecorderField(manualCard_);
    shortcutRecorder_->setObjectName(QStringLiteral("shortcutManager.manualShortcut"));
    addManualButton_ = button("shortcut_learning.manual.save", ModernGlassButtonKind::primary, manualCard_, [this] { saveManualClicked(); });
    addManualButton_->setObjectName(QStringLiteral("shortcutManager.manualSave"));

    filterBar_ = new ModernFilterSegmentBar({qs(tr("shortcut_learning.filter.all")), qs(tr("shortcut_learning.filter.click")),
                                             qs(tr("shortcut_learning.filter.keyboard")), qs(tr("shortcut_learning.filter.manual"))},
                                            window);
    filterBar_->setObjectName(QStringLiteral("shortcutManager.sourceFilter"));
    filterBar_->onSelectionChanged = [this, alive](int index) {
        if (!alive.expired()) sourceFilterChanged(index);
    };
    clickFilterControl_ = new EditorSegmentedControl({qs(tr("shortcut_learning.filter.all")), qs(tr("shortcut_learning.filter.mapped")),
                                                      qs(tr("shortcut_learning.filter.unmapped"))},
                                                     false, window);
    clickFilterControl_->setObjectName(QStringLiteral("shortcutManager.clickFilter"));
    clickFilterControl_->setProportionalWidths(true);
    clickFilterControl_->setSelectedSegment(0);
    clickFilterControl_->onSegmentPressed = [this, alive](int index) {
        if (!alive.expired()) clickMappingFilterChanged(index);
    };

    listCard_ = new ModernCardBox(QRectF(0, 0, 792, 300), 12, window);
    listScrollView_ = new QScrollArea(listCard_);
    listScrollView_->setFrameShape(QFrame::NoFrame);
    listScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // rebuildRows() sizes the rows' host itself, at 100 for each entry. A resizable widget would
    // be stretched to the viewport instead.
    listScrollView_->setWidgetResizable(false);
    listScrollView_->viewport()->setAutoFillBackground(false);
    listScrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rowsHost_ = new QWidget();
    rowsHost_->setAttribute(Qt::WA_TranslucentBackground);
    // The scroll area takes ownership of the host here; until this call it has no parent.
    listScrollView_->setWidget(rowsHost_);
    emptyLabel_ = ModernUI::makeWrappingLabel(QString(), 13, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignHCenter, listCard_);
    emptyLabel_->setObjectName(QStringLiteral("shortcutManager.emptyLabel"));
    emptyLabel_->hide();

    // A retry goes through the whole clearing procedure again, including the question. The button
    // appears after a failed attempt and is hidden by the next one that succeeds.
    retryClearButton_ = button("shortcut_learning.btn.retry", ModernGlassButtonKind::secondary, window, [this] { clearKeyboardRecordsClicked(); });
    retryClearButton_->setObjectName(QStringLiteral("shortcutManager.retryClear"));
    retryClearButton_->hide();
    undoClearButton_ = button("shortcut_learning.btn.undo", ModernGlassButtonKind::secondary, window, [this] { undoClearClicked(); });
    undoClearButton_->setObjectName(QStringLiteral("shortcutManager.undoClear"));
    undoClearButton_->hide();
    statusBannerLabel_ = createCleanLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, window);
    statusBannerLabel_->setObjectName(QStringLiteral("shortcutManager.statusBanner"));
    clearAllButton_ = button("shortcut_learning.btn.clear_history", ModernGlassButtonKind::destructive, window,
                             [this] { clearKeyboardRecordsClicked(); });
    clearAllButton_->setObjectName(QStringLiteral("shortcutManager.clearHistory"));
    closeButton_ = button("teaching.btn.close", ModernGlassButtonKind::secondary, window, [this] { closeManager(); });
    closeButton_->setObjectName(QStringLiteral("shortcutManager.close"));
    // The first layout has to wait until here because it touches nearly every widget made above.
    layoutContent();
}

// Computes the manual card's row from the card's width and measured texts alone, without reading
// any widget. Take CW 792, a pop-up title of 100, a button of 100 and a placeholder of 160. The
// pop-up spans 14 to 152 and the button starts at 678, which leaves A = 510. The recorder gets
// max(152, 184) = 184 and the name 510 - 184 - 8 = 318. The name then spans 160 to 478 and the
// recorder 486 to 670, 8 short of the button.
ShortcutLearningManagerWindowController::ManualRowFrames ShortcutLearningManagerWindowController::manualRowFrames(
    double CW, double popUpTitleWidth, double addFittedWidth, double titleLineHeight, double recorderTextWidth) {
    ManualRowFrames f;
    f.title = QRectF(14, 8, CW - 28, titleLineHeight);
    // The button is fixed to the right margin and capped at 124, so a long translation cannot push
    // the fields together.
    const double BW = std::min(addFittedWidth, 124.0);
    f.addButton = QRectF(CW - 14 - BW, 38, BW, 30);
    // The 38 added to the title is room for the pop-up's padding and arrow. A title of 60 would
    // give 98 and is raised to 126; one of 200 would give 238 and is cut to 210.
    const double PW = std::clamp(std::ceil(popUpTitleWidth) + 38, 126.0, 210.0);
    f.popUp = QRectF(14, 38, PW, 30);
    // The room between the pop-up and the add button, shared by the name and the recorder; the
    // floors keep both usable in a narrow window (the recorder may then reach under the button).
    const double A = std::max(f.addButton.left() - f.popUp.right() - 16, 260.0);
    // The recorder is as wide as its placeholder needs where the name field keeps its floor: this
    // desktop's fonts set "Click to record shortcut" wider than the 152 the row gives it.
    const double RW = std::max(std::clamp(std::floor(0.33 * A), 136.0, 152.0), std::min(std::ceil(recorderTextWidth) + 24, A - 8 - 196));
    // With A at its floor of 260 and a placeholder of 160, the recorder gets 136 and the name
    // would be left with 116, so it is raised to 196. Together with the gap that makes 340, which
    // is 80 more than A.
    const double NW = std::max(A - RW - 8, 196.0);
    f.nameField = QRectF(f.popUp.right() + 8, 38, NW, 30);
    f.recorder = QRectF(f.nameField.right() + 8, 38, RW, 30);
    return f;
}

// Turns the measured text height into the label's height, with 2 to spare: 14.3 gives 17 and is
// raised to 18, 29 gives 31, and the measuring limit of 60 gives 62 and is cut to 34. Text that no
// longer fits can be read in the tooltip.
double ShortcutLearningManagerWindowController::privacyNoteHeight(double measured) {
    return std::clamp(std::ceil(measured) + 2, 18.0, 34.0);
}

// Places everything from the window's size, the texts and the visibility of the buttons, so it
// must run again after any of these change. Frames set through place() count y from the bottom
// edge upwards and are flipped for Qt; those inside the two cards count from the card's top. The
// header is worked downwards from the top, the footer sits at fixed heights, and the list takes
// what lies between.
void ShortcutLearningManagerWindowController::layoutContent() {
    if (!window_) return;
    // The window's own minimum is larger, but it can yield on a small screen. Below 580 by 520 the
    // content keeps that size and runs past the edge, since shrinking further would make the
    // frames overlap.
    const double W = std::max(double(window_->width()), 580.0);
    const double H = std::max(double(window_->height()), 520.0);
    const double CW = W - 48;
    // A window shown over an owner starts its content higher. sheetParent_ is set in present(),
    // which is why a layout follows there.
    const double T = sheetParent_ ? 18 : 36;
    const auto place = [H](QWidget* w, QRectF frame) { w->setGeometry(flippedToQt(frame, H).toAlignedRect()); };
    place(titleLabel_, {24, H - T - 24, CW, 24});
    const double y1 = H - T - 24;
    // The note's text measured with its font within max(CW − 6, 200) by 60.
    const double noteMeasured = std::min(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), privacyNoteLabel_->text(),
                                                                          privacyNoteLabel_->font(), std::max(CW - 6, 200.0)),
                                         60.0);
    const double noteHeight = privacyNoteHeight(noteMeasured);
    place(privacyNoteLabel_, {24, y1 - 4 - noteHeight, CW, noteHeight});
    privacyNoteLabel_->setToolTip(privacyNoteLabel_->text());
    const double y2 = y1 - 4 - noteHeight;
    // The card is 88 high and starts 10 below the note, which makes the 98.
    place(manualCard_, {24, y2 - 98, CW, 88});
    const double y3 = y2 - 98;
    // Inside the manual card, from its top.
    const auto row = manualRowFrames(CW, QFontMetricsF(appPopUp_->font()).horizontalAdvance(appPopUp_->currentText()),
                                     fitWidthToTitle(addManualButton_, 82, 20),
                                     std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), manualTitleLabel_->font())),
                                     QFontMetricsF(shortcutRecorder_->font()).horizontalAdvance(shortcutRecorder_->placeholderString()));
    manualTitleLabel_->setGeometry(row.title.toAlignedRect());
    appPopUp_->setGeometry(row.popUp.toAlignedRect());
    commandNameField_->setGeometry(row.nameField.toAlignedRect());
    shortcutRecorder_->setGeometry(row.recorder.toAlignedRect());
    addManualButton_->setGeometry(row.addButton.toAlignedRect());

    place(filterBar_, {24, y3 - 40, CW, 30});
    const double y4 = y3 - 40;
    double y5 = y4;
    // The split into mapped and unmapped applies to clicks alone, so the control is shown for the
    // two source filters that include them. When it is hidden, y5 stays at y4 and the list grows
    // by the 36 that become free.
    const bool clickFilterShown = currentFilter_ == SourceFilter::all || currentFilter_ == SourceFilter::clickDiscovery;
    clickFilterControl_->setVisible(clickFilterShown);
    if (clickFilterShown) {
        place(clickFilterControl_, {24, y4 - 36, CW, 28});
        y5 = y4 - 36;
    }
    const double retryWidth = std::min(std::max(84.0, fitWidthToTitle(retryClearButton_, 0, 18)), 124.0);
    place(retryClearButton_, {W - 24 - retryWidth, 58, retryWidth, 26});
    const double undoWidth = std::min(std::max(84.0, fitWidthToTitle(undoClearButton_, 0, 18)), 124.0);
    // Undo keeps its place left of Retry even while Retry is hidden, so it does not jump when the
    // other button comes or goes.
    place(undoClearButton_, {W - 24 - retryWidth - 8 - undoWidth, 58, undoWidth, 26});
    double statusRight = W - 24;
    // The status text ends before the leftmost button shown. isHidden() is asked rather than
    // isVisible(), because the latter is false for every child until the window itself is on
    // screen.
    if (!undoClearButton_->isHidden()) statusRight = W - 24 - retryWidth - 8 - undoWidth - 8;
    else if (!retryClearButton_->isHidden()) statusRight = W - 24 - retryWidth - 8;
    place(statusBannerLabel_, {24, 62, std::max(statusRight - 24, 180.0), 18});
    place(clearAllButton_, {24, 18, std::min(std::max(156.0, fitWidthToTitle(clearAllButton_, 0, 24)), 260.0), 32});
    const double closeWidth = std::min(std::max(92.0, fitWidthToTitle(closeButton_, 0, 22)), 132.0);
    place(closeButton_, {W - 24 - closeWidth, 18, closeWidth, 32});
    // The list reaches from 90 above the bottom to 10 below the lowest filter. For a height of
    // 660, a top margin of 36, a note of 18 and the click filter shown, y1 to y5 are 600, 578,
    // 480, 440 and 404, so the list gets 304. Without the click filter it gets 340.
    const double LH = std::max(y5 - 100, 140.0);
    place(listCard_, {24, 90, CW, LH});
    listScrollView_->setGeometry(2, 2, int(CW - 4), int(LH - 4));
    // The label is 54 high and centred in the card: with a list of 304 it starts at 125.
    emptyLabel_->setGeometry(QRectF(28, std::floor((LH - 54) / 2), std::max(CW - 56, 240.0), 54).toAlignedRect());
}

// Fills the manual entry's application choices: the global target, then the application last in
// front, then the profiles. The position in targetApps_ is also the index in the pop-up, and
// saveManualClicked() relies on that, so both must be filled in the same order. Without a
// configuration the global target alone is offered.
void ShortcutLearningManagerWindowController::reloadTargetApps() {
    targetApps_ = {{"*", tr("gestures.profile.global")}};
    const auto config = environment_.readConfiguration ? environment_.readConfiguration() : std::nullopt;
    if (config) {
        if (environment_.lastExternalApplication)
            if (auto app = environment_.lastExternalApplication()) targetApps_.push_back(*app);
        for (const auto& profile : config->profiles) {
            // The global profile is already first in the list, under its translated name.
            if (profile.bundleIdentifier == "*") continue;
            // An application that was last in front and also has a profile is listed once, keeping
            // the position and name it got above.
            if (std::any_of(targetApps_.begin(), targetApps_.end(), [&](const auto& t) { return t.first == profile.bundleIdentifier; })) continue;
            targetApps_.emplace_back(profile.bundleIdentifier, profile.displayName());
        }
    }
    // Clearing and filling the pop-up changes its index, and each change would start a layout with
    // the list half filled. The signals are held back and one layout is done at the end.
    const QSignalBlocker block(appPopUp_);
    appPopUp_->clear();
    for (const auto& [bundle, name] : targetApps_) appPopUp_->addItem(qs(name));
    // Index 1 is the application last in front or, when none is known, the first profile. The
    // global target is preselected when it is the sole choice.
    appPopUp_->setCurrentIndex(targetApps_.size() >= 2 ? 1 : 0);
    layoutContent();
}

// Reads everything again and brings the counts, the empty text and the rows up to date under the
// current filters. Without a readable configuration it returns early and leaves the list as it
// was. It deletes the row widgets, so it must not be called from within a row button's own signal.
void ShortcutLearningManagerWindowController::refresh() {
    if (!environment_.readConfiguration) return;
    const auto config = environment_.readConfiguration();
    if (!config) return;
    const auto clicks = environment_.clickRecords ? environment_.clickRecords() : std::vector<ShortcutMiningRecord>{};
    const auto keyboard = environment_.aggregates ? environment_.aggregates(ShortcutEvidenceSource::keyboardObserved)
                                                  : std::vector<ShortcutLearningAggregate>{};
    const auto manual = environment_.aggregates ? environment_.aggregates(ShortcutEvidenceSource::manualRecorded)
                                                : std::vector<ShortcutLearningAggregate>{};
    // Both filters are applied in this one call, which also returns the three counts for the click
    // filter's labels.
    auto rebuilt = LearnedShortcutEntries::rebuild(clicks, keyboard, manual, config->general, currentFilter_, currentClickFilter_);
    entries_ = std::move(rebuilt.entries);
    counts_ = rebuilt.counts;
    const auto label = [](const char* key, int count) { return qs(tr(key) + " (" + std::to_string(count) + ")"); };
    clickFilterControl_->segmentButton(0)->setText(label("shortcut_learning.filter.all", counts_.all));
    clickFilterControl_->segmentButton(1)->setText(label("shortcut_learning.filter.mapped", counts_.mapped));
    clickFilterControl_->segmentButton(2)->setText(label("shortcut_learning.filter.unmapped", counts_.unmapped));
    clickFilterControl_->setProportionalWidths(true);

    // This badge is never shown; it exists for the length of the statement to measure the
    // translated text.
    const double pill = std::min(UnmappedPillBadge(qs(tr("shortcut_learning.badge.unmapped"))).intrinsicWidth, 156.0);
    const QFontMetricsF mono(SafeAttributedText::monospacedFont(12, FontWeight::bold));
    // All rows share one left slot, as wide as the widest badge, so their titles line up. It stays
    // within 92 and 156: a shortcut text of 100.4 asks for 101 + 20 = 121, while one of 150 asks
    // for 170 and is cut to 156.
    double slot = 92;
    for (const auto& entry : entries_)
        slot = std::max(slot, entry.isUnmappedClick ? pill : std::min(std::ceil(mono.horizontalAdvance(qs(entry.shortcutDisplay))) + 20, 156.0));
    unifiedLeftSlotWidth_ = slot;
    // The click filter counts only while it is shown, by the same condition as in layoutContent().
    const bool unmappedView = currentClickFilter_ == ClickMappingFilter::unmapped &&
                              (currentFilter_ == SourceFilter::all || currentFilter_ == SourceFilter::clickDiscovery);
    // What an empty list says is what is true of the settings in force: the clicks are counted
    // while the click coach is on, the shortcuts while learning is.
    const char* empty = "shortcut_learning.empty";
    if (entries_.empty() && unmappedView) {
        empty = "shortcut_learning.empty.unmapped";
    } else if (currentFilter_ == SourceFilter::clickDiscovery) {
        empty = config->general.enablePassiveClickCoach ? "shortcut_learning.empty.clicked" : "shortcut_learning.empty.clicks_off";
    } else if (config->general.enableKeyboardShortcutLearning) {
        empty = "shortcut_learning.empty.learning_on";
    }
    emptyLabel_->setText(qs(tr(empty)));
    emptyLabel_->setVisible(entries_.empty());
    rebuildRows();
}

// Replaces the row widgets with new ones for entries_. refresh() calls it for new data and the
// resize callback for a new width, so it relies on the list's geometry being set already.
void ShortcutLearningManagerWindowController::rebuildRows() {
    // Only the rows themselves are collected, since deleting a row deletes its children. A
    // recursive search would also return those children, and the loop would then delete them a
    // second time.
    for (auto* child : rowsHost_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    // The scroll bar's room is kept free, so the rows do not change width when it appears.
    const double width = std::max(double(listScrollView_->width()) - 18, 480.0);
    // Rows are 100 high without gaps, so three entries make a host of 300; an empty list makes it
    // 0 high and the empty label is seen instead.
    rowsHost_->resize(int(width), int(entries_.size() * 100));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto* row = makeRow(entries_[i], int(i), width);
        row->setGeometry(0, int(i * 100), int(width), 100);
        // A child added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        row->show();
    }
}

// Builds one row in three lines: the badge, the title and an optional scope pill; the details; the
// buttons. The index goes into the object names, so a name belongs to a position and may stand for
// another entry after a rebuild. The entry is a reference into entries_, which the next refresh()
// replaces, so button actions must keep copies.
QWidget* ShortcutLearningManagerWindowController::makeRow(const DisplayEntry& entry, int index, double W) {
    const QString prefix = QStringLiteral("shortcutManager.row.%1").arg(index);
    auto* row = new QWidget(rowsHost_);
    row->setObjectName(prefix);
    const double S = std::max(unifiedLeftSlotWidth_, 92.0);
    QWidget* slot = nullptr;
    if (!entry.isUnmappedClick) {
        slot = new ModernKeycapBadge(qs(entry.shortcutDisplay), QRectF(12, 10, S, 24), row);
        slot->setObjectName(prefix + QStringLiteral(".keycap"));
    } else {
        slot = new UnmappedPillBadge(qs(tr("shortcut_learning.badge.unmapped")), row);
        slot->setObjectName(prefix + QStringLiteral(".unmappedBadge"));
    }
    slot->setGeometry(QRectF(12, 10, S, 24).toAlignedRect());
    const double x1 = 12 + S;
    double right = W - 12;
    if (entry.closeScope) {
        auto* pill = new CloseScopePillView(row);
        const double p2 = pill->configure(entry.closeScope, 22);
        if (p2 > 0) {
            // The pill is aligned right, but leaves the title at least 84 after its margin of 12.
            // With W 770, a slot of 92 and a pill of 120, x is max(200, 638) = 638 and the title
            // may run to 630. When space is short the pill is narrowed instead, down to 62.
            const double x = std::max(x1 + 96, right - p2);
            const double width = std::min(std::max(right - x, 62.0), p2);
            pill->setGeometry(QRectF(x, 11, width, 22).toAlignedRect());
            pill->setObjectName(prefix + QStringLiteral(".scopeBadge"));
            right = x - 8;
        } else {
            // A width of 0 means there is nothing to show for this scope. The pill already belongs
            // to the row, so it is removed here and the title keeps the full width.
            delete pill;
        }
    }
    auto* title = createCleanLabel(qs(entry.title + "  ·  " + entry.appName), 12.5, FontWeight::semibold, ModernTheme::label(),
                                   Qt::AlignLeft, row);
    title->setObjectName(prefix + QStringLiteral(".title"));
    title->setAccessibleName(title->text()); // a screen reader reads the row by its title
    title->setGeometry(QRectF(x1 + 12, 12, std::max(right - (x1 + 12), 80.0), 20).toAlignedRect());
    std::string detail;
    // Parts that are blank after trimming are passed over, and the separator is put only between
    // parts that remain: a source tag, no breadcrumb and a detail give two parts with a single
    // separator.
    for (const auto& part : {entry.sourceTag, entry.menuBreadcrumb.value_or(""), entry.evidenceDetail}) {
        const auto trimmed = UnicodeText::trimmed(part);
        if (trimmed.empty()) continue;
        if (!detail.empty()) detail += separator;
        detail += trimmed;
    }
    auto* detailLabel = createCleanLabel(qs(detail), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, row);
    detailLabel->setObjectName(prefix + QStringLiteral(".detail"));
    detailLabel->setToolTip(qs(detail));
    detailLabel->setAccessibleName(qs(detail));
    detailLabel->setGeometry(QRectF(12, 38, std::max(W - 24, 120.0), 18).toAlignedRect());

    // The buttons are first collected as descriptions, because their widths can be settled only
    // when the row's full set is known.
    struct Button {
        const char* key;
        ModernGlassButtonKind kind;
        QString suffix;
        std::function<void()> action;
    };
    std::vector<Button> buttons;
    const std::weak_ptr<bool> alive = alive_;
    // Offers the demo when a rule for this shortcut, application, scope and title exists, and
    // otherwise the creation of a gesture. An entry without a shortcut gets no such button. The
    // label is fixed at this moment; createGesture() looks the rule up again when the button is
    // pressed.
    const auto gestureButton = [&] {
        if (!entry.shortcutAction) return;
        const char* key = "shortcut_learning.btn.create_gesture";
        if (environment_.readConfiguration)
            if (auto config = environment_.readConfiguration();
                config && ShortcutSuggestionEngine::existingRule(CanonicalShortcutKey(*entry.shortcutAction), entry.appBundleId, *config,
                                                                 entry.closeScope, entry.title))
                key = "teaching.btn.watch_demo";
        buttons.push_back({key, ModernGlassButtonKind::primary, QStringLiteral(".createGesture"),
                           [this, entry] { createGesture(entry, *entry.shortcutAction); }});
    };
    const auto deleteButton = [&](const char* key) {
        buttons.push_back({key, ModernGlassButtonKind::secondary, QStringLiteral(".deleteRecord"), [this, entry] { confirmAndDeleteEntry(entry); }});
    };
    // The origin decides the buttons. An unmapped click offers attaching a shortcut, binding a
    // gesture and deleting; a mapped click or a manual record offers the gesture and deleting; an
    // observed shortcut can also have its application excluded from learning.
    if (std::holds_alternative<LearnedShortcutEntries::Origin::ClickDiscovery>(entry.origin.value)) {
        if (entry.isUnmappedClick) {
            const auto record = std::get<LearnedShortcutEntries::Origin::ClickDiscovery>(entry.origin.value).record;
            buttons.push_back({"shortcut_learning.action.attach_shortcut", ModernGlassButtonKind::primary, QStringLiteral(".attachShortcut"),
                               [this, record, entry, prefix] {
                                   // The button is looked up by name at the time of the click,
                                   // since it does not exist yet when this action is written down.
                                   // The lookup may return null, which attachShortcut() accepts.
                                   attachShortcut(record, entry, window_->findChild<QWidget*>(prefix + QStringLiteral(".attachShortcut")));
                               }});
            buttons.push_back({"shortcut_learning.action.bind_click_gesture", ModernGlassButtonKind::secondary, QStringLiteral(".bindClickGesture"),
                               [this, record] { bindClickGesture(record); }});
            deleteButton("shortcut_learning.action.delete_record");
        } else {
            gestureButton();
            deleteButton("shortcut_learning.action.delete_record");
        }
    } else if (const auto* keyboard = std::get_if<LearnedShortcutEntries::Origin::KeyboardObserved>(&entry.origin.value)) {
        gestureButton();
        const auto appId = keyboard->aggregate.appId;
        buttons.push_back({"shortcut_learning.btn.exclude_app", ModernGlassButtonKind::secondary, QStringLiteral(".excludeApp"),
                           [this, appId, name = entry.appName] { excludeApplication(appId, name); }});
        deleteButton("gestures.delete");
    } else {
        gestureButton();
        deleteButton("gestures.delete");
    }
    std::vector<ModernGlassButton*> made;
    std::vector<double> widths;
    double total = 0;
    for (const auto& b : buttons) {
        auto* button = new ModernGlassButton(qs(tr(b.key)), b.kind, row);
        button->setObjectName(prefix + b.suffix);
        button->setToolTip(button->text());
        // The action is posted rather than run inside the signal. Most actions end in refresh(),
        // which deletes this very button, and Qt would then return into a freed object. The token
        // is tested twice because the controller can go away between the click and the task.
        QObject::connect(button, &QAbstractButton::clicked, button, [alive, action = b.action] {
            if (!alive.expired()) platform::MainLoop::shared().post([alive, action] {
                if (!alive.expired()) action();
            });
        });
        widths.push_back(fitWidthToTitle(button, 68, 26));
        total += widths.back();
        made.push_back(button);
    }
    if (!made.empty()) total += 8.0 * double(made.size() - 1);
    const double available = std::max(W - 24, 220.0);
    // Buttons that are too wide together are shrunk by one common factor. Widths of 300, 250 and
    // 200 with two gaps make 766; for an available 746 the factor is about 0.974, and they become
    // 292, 243 and 194.
    const double scale = total > available && total > 0 ? available / total : 1;
    double x = 12;
    for (std::size_t i = 0; i < made.size(); ++i) {
        // Rounding down keeps the sum of the scaled widths from creeping over the available room.
        // The floor of 58 keeps a button large enough to press.
        const double width = std::max(std::floor(widths[i] * scale), 58.0);
        made[i]->setGeometry(QRectF(x, 62, width, 28).toAlignedRect());
        x += width + 8;
    }
    auto* divider = new ModernHairlineDivider(row);
    const bool contrast = KitAppearance::of(window_.get()).increasedContrast;
    divider->setGeometry(QRectF(12, contrast ? 99 : 99.5, std::max(W - 24, 0.0), contrast ? 1.0 : 0.5).toAlignedRect());
    return row;
}

// Takes the position in the source bar: 1 for clicks, 2 for the keyboard, 3 for manual records,
// and anything else for the whole list. It can also be called from code, and then moves the bar
// itself.
void ShortcutLearningManagerWindowController::sourceFilterChanged(int index) {
    currentFilter_ = index == 1 ? SourceFilter::clickDiscovery : index == 2 ? SourceFilter::keyboardObserved
                                                               : index == 3 ? SourceFilter::manualRecorded
                                                                            : SourceFilter::all;
    if (filterBar_->selectedIndex() != index && index >= 0 && index < 4) filterBar_->select(index);
    // These two sources hide the click filter. Its choice is reset along with them, or a forgotten
    // "unmapped" would still be in force on returning to the whole list.
    if (currentFilter_ == SourceFilter::keyboardObserved || currentFilter_ == SourceFilter::manualRecorded) {
        currentClickFilter_ = ClickMappingFilter::all;
        clickFilterControl_->setSelectedSegment(0);
    }
    // The layout comes first because it shows or hides the click filter and so changes the list's
    // size, from which refresh() builds the rows.
    layoutContent();
    refresh();
}

void ShortcutLearningManagerWindowController::clickMappingFilterChanged(int index) {
    currentClickFilter_ = index == 2 ? ClickMappingFilter::unmapped : index == 1 ? ClickMappingFilter::mapped : ClickMappingFilter::all;
    if (clickFilterControl_->selectedSegment() != index) clickFilterControl_->setSelectedSegment(index);
    refresh();
}

// Fills the two fields without saving or checking anything. An empty optional clears the recorder,
// as happens after a successful save.
void ShortcutLearningManagerWindowController::setManualEntry(const QString& name, std::optional<ShortcutAction> shortcut) {
    commandNameField_->setText(name);
    shortcutRecorder_->setRecordedShortcut(std::move(shortcut));
}

// Checks the name before the shortcut, so with both missing the person is told about the name. The
// fields are cleared only after the store has accepted the record; after a failure the input stays
// for another try.
void ShortcutLearningManagerWindowController::saveManualClicked() {
    const auto name = UnicodeText::trimmed(commandNameField_->text().toStdString());
    if (name.empty()) {
        showStatus(tr("shortcut_learning.manual.name_required"), true);
        QApplication::beep();
        return;
    }
    const auto shortcut = shortcutRecorder_->recordedShortcut();
    if (!shortcut) {
        showStatus(tr("shortcut_learning.manual.shortcut_required"), true);
        QApplication::beep();
        return;
    }
    std::pair<std::string, std::string> target{"*", tr("gestures.profile.global")};
    if (!targetApps_.empty()) {
        int i = appPopUp_->currentIndex();
        // A pop-up with nothing selected reports -1, which is taken as the first entry. The bound
        // on the next line keeps an index beyond the list from reading past its end.
        if (i < 0) i = 0;
        target = targetApps_[std::min<std::size_t>(std::size_t(i), targetApps_.size() - 1)];
    }
    addManualButton_->setEnabled(false);
    // An environment without a save function counts as a failed save, so the person is not told
    // that something was stored.
    const bool saved = environment_.saveManual && environment_.saveManual(target.first, target.second, name, *shortcut);
    addManualButton_->setEnabled(true);
    if (!saved) {
        showStatus(tr("shortcut_learning.manual.save_failed"), true);
        return;
    }
    commandNameField_->clear();
    shortcutRecorder_->setRecordedShortcut(std::nullopt);
    showStatus(L10n::tr("shortcut_learning.manual.saved_format", name, shortcut->desktopText()), false);
    refresh();
}

// Asks first, then clears the history and keeps the snapshot the store hands back, from which
// undoClearClicked() can restore it. The work is done in the answer's callback, which may come
// long after this method has returned.
void ShortcutLearningManagerWindowController::clearKeyboardRecordsClicked() {
    if (!environment_.ask) return;
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::warning;
    alert.message = tr("shortcut_learning.clear_confirm.title");
    alert.informativeText = tr("shortcut_learning.clear_confirm.message");
    alert.buttons = {tr("shortcut_learning.clear_confirm.confirm"), tr("gestures.modal.cancel")};
    alert.cancelIsDefault = true; // erasing: Return answers Cancel
    const std::weak_ptr<bool> alive = alive_;
    environment_.ask(alert, [this, alive](int answer) {
        // The first button is the confirmation. Cancel gives 1 and an alert that could not be
        // shown gives -1, so both leave the history untouched.
        if (alive.expired() || answer != 0) return;
        clearAllButton_->setEnabled(false);
        auto result = environment_.clearHistory ? environment_.clearHistory()
                                                : std::expected<ShortcutLearningBackupSnapshot, std::string>(std::unexpected("no store"));
        clearAllButton_->setEnabled(true);
        if (!result) {
            // Nothing was removed: the records stay and the person can try again.
            retryClearButton_->show();
            undoClearButton_->hide();
            layoutContent();
            showStatus(tr("shortcut_learning.clear.failed"), true);
            return;
        }
        // Clearing an empty history leaves nothing to bring back, so no Undo is offered. The
        // snapshot of an earlier clearing is replaced in either case: only the latest one can be
        // undone.
        lastUndoSnapshot_ = result->isEmpty() ? std::nullopt : std::optional(*result);
        undoClearButton_->setVisible(lastUndoSnapshot_.has_value());
        retryClearButton_->hide();
        // The room for the status text depends on which of the two buttons is shown, so the layout
        // has to follow the change in visibility.
        layoutContent();
        showStatus(tr("shortcut_learning.clear.success"), false);
        refresh();
    });
}

// Puts the last snapshot back. After a failure both the snapshot and the button are kept, so the
// person can press Undo again.
void ShortcutLearningManagerWindowController::undoClearClicked() {
    if (!lastUndoSnapshot_) return;
    undoClearButton_->setEnabled(false);
    const bool restored = environment_.restoreHistory && environment_.restoreHistory(*lastUndoSnapshot_);
    undoClearButton_->setEnabled(true);
    if (!restored) {
        showStatus(tr("shortcut_learning.undo.failed"), true);
        return;
    }
    // The snapshot is used up once restored; keeping it would let the same history be restored a
    // second time.
    lastUndoSnapshot_.reset();
    undoClearButton_->hide();
    layoutContent();
    showStatus(tr("shortcut_learning.undo.success"), false);
    refresh();
}

// Leads on to one of three places: the demo if a rule already exists, else the owner's callback if
// set, else the gesture card. The configuration is read before the window closes, so without one
// the window stays open.
void ShortcutLearningManagerWindowController::createGesture(const DisplayEntry& entry, const ShortcutAction& shortcut) {
    const auto config = environment_.readConfiguration ? environment_.readConfiguration() : std::nullopt;
    if (!config) return;
    // The window makes way; what follows hangs from the window it hung from, if any.
    const QPointer<QWidget> parent = sheetParent_;
    // Closing here only hides the window and posts the dismissal. The controller is therefore not
    // released before this method ends, and its members can still be used below.
    closeManager();
    if (auto rule = ShortcutSuggestionEngine::existingRule(CanonicalShortcutKey(shortcut), entry.appBundleId, *config, entry.closeScope,
                                                           entry.title)) {
        // The rules of the global target are asked for with no application, since "*" is a marker
        // and not an application's id.
        const std::optional<std::string_view> app =
            entry.appBundleId == "*" ? std::nullopt : std::optional<std::string_view>(entry.appBundleId);
        if (environment_.presentPractice)
            environment_.presentPractice(*rule, GestureRuleResolver::activeRules(app, config->profiles, &config->ai), entry.appName, parent);
        return;
    }
    if (onSelectForGestureCreation) {
        onSelectForGestureCreation(entry.appBundleId, entry.appName, entry.title, shortcut);
        return;
    }
    if (environment_.presentCard) environment_.presentCard(LearnedShortcutEntries::makeCandidate(entry, shortcut, *config), parent.data());
}

// Asks before deleting. The entry is copied into the callback because the list it came from may
// have been rebuilt by the time the answer arrives.
void ShortcutLearningManagerWindowController::confirmAndDeleteEntry(const DisplayEntry& entry) {
    if (!environment_.ask) return;
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::warning;
    alert.message = tr("shortcut_learning.delete_row_confirm.title");
    alert.informativeText = L10n::tr("shortcut_learning.delete_row_confirm.message", entry.title);
    alert.buttons = {tr("gestures.delete"), tr("gestures.modal.cancel")};
    alert.cancelIsDefault = true; // erasing: Return answers Cancel
    const std::weak_ptr<bool> alive = alive_;
    environment_.ask(alert, [this, alive, entry](int answer) {
        if (!alive.expired() && answer == 0) deleteEntry(entry);
    });
}

// Removes the entry's own record and those merged into it; otherwise a merged record could bring
// the row back at the next refresh. It returns true if at least one removal succeeded. If one of
// three fails, the deletion is still reported as done and the refresh shows what is left.
bool ShortcutLearningManagerWindowController::deleteEntry(const DisplayEntry& entry) {
    bool any = false;
    const auto removeAggregate = [&](const ShortcutLearningAggregate& a) {
        if (environment_.deleteCommand && environment_.deleteCommand(a.appId, a.commandId)) any = true;
    };
    const auto removeClick = [&](const ShortcutMiningRecord& r) {
        if (environment_.deleteClickRecord && environment_.deleteClickRecord(r.identityKey)) any = true;
    };
    // The origin holds exactly one of the three alternatives, so one of these tests applies.
    // Clicks are removed by their identity key, learned shortcuts by application and command.
    if (const auto* c = std::get_if<LearnedShortcutEntries::Origin::ClickDiscovery>(&entry.origin.value)) removeClick(c->record);
    if (const auto* k = std::get_if<LearnedShortcutEntries::Origin::KeyboardObserved>(&entry.origin.value)) removeAggregate(k->aggregate);
    if (const auto* m = std::get_if<LearnedShortcutEntries::Origin::ManualRecorded>(&entry.origin.value)) removeAggregate(m->aggregate);
    for (const auto& record : entry.mergedClickRecords) removeClick(record);
    for (const auto& aggregate : entry.mergedLearningAggregates) removeAggregate(aggregate);
    if (!any) {
        showStatus(tr("shortcut_learning.manual.save_failed"), true);
        return false;
    }
    showStatus(tr("shortcut_learning.action.delete_record") + std::string(separator) + entry.title, false);
    refresh();
    return true;
}

// Adds the application to those ignored by keyboard learning. The global marker and an empty id
// are refused, as neither names an application that could be excluded. Records already learned are
// not deleted here.
void ShortcutLearningManagerWindowController::excludeApplication(const std::string& bundleId, const std::string& appName) {
    if (!environment_.readConfiguration || bundleId.empty() || bundleId == "*") return;
    const auto current = environment_.readConfiguration();
    if (!current) return;
    auto updated = *current;
    auto& list = updated.general.keyboardLearningExcludedBundleIdentifiers;
    if (std::find(list.begin(), list.end(), bundleId) == list.end()) list.push_back(bundleId);
    // For an application that is already excluded the copy equals the original. Nothing is
    // committed then, but the person still gets the confirmation, since the wish is fulfilled.
    if (updated != *current) {
        // The configuration read at the start goes along as the expected state next to the changed
        // one. A missing commit function is treated as a failed write.
        const auto error = environment_.commit ? environment_.commit(*current, updated) : std::optional(ConfigurationEditError::persistenceFailed);
        if (error) {
            showStatus(error->localizedMessage(), true);
            return;
        }
    }
    showStatus(L10n::tr("shortcut_learning.excluded_app_format", appName), false);
    refresh();
}

// Turns a recorded click back into a captured action and passes it to whoever binds gestures. An
// application id and a title that is not blank are required; without them an error is shown and
// the window stays open.
void ShortcutLearningManagerWindowController::bindClickGesture(const ShortcutMiningRecord& record) {
    const auto bundle = record.canonicalBundleId.empty() ? record.bundleId : record.canonicalBundleId;
    const auto title = UnicodeText::trimmed(record.title);
    if (bundle.empty() || title.empty()) {
        showStatus(tr("shortcut_learning.manual.save_failed"), true);
        return;
    }
    CapturedClickAction action;
    action.title = title;
    // A record without a role is treated as a button, so the action always carries one.
    action.role = record.role.empty() ? std::string("AXButton") : record.role;
    action.bundleIdentifier = bundle;
    // Named as the records' list names it: the desktop's name first.
    action.appName = presentedApplicationName(bundle, LearnedShortcutEntries::displayAppName(record.appName, bundle));
    action.identifier = record.axIdentifier;
    action.isInteractive = true;
    action.shortcutSource = ClickShortcutSource::none;
    action.actionScope = record.actionScope;
    action.menuPath = record.menuPath;
    if (onSelectForClickGestureCreation) {
        closeManager();
        onSelectForClickGestureCreation(action);
        return;
    }
    // This is checked before the window closes, so the person is not left with nothing on screen
    // when the binding cannot follow.
    if (!environment_.presentClickBind || !environment_.readConfiguration || !environment_.readConfiguration()) return;
    // The binding opens near the middle of this window. The position is read before closing; the
    // fixed point serves only when there is no window.
    platform::Point near{420, 320};
    if (window_) {
        const QRect frame = window_->frameGeometry();
        near = {double(frame.center().x()), double(frame.center().y())};
    }
    closeManager();
    environment_.presentClickBind(action, near);
}

// Asks for a shortcut and stores it with the click record. The sender is disabled meanwhile, so a
// second press cannot open another prompt. No shortcut means the prompt was cancelled, and nothing
// changes.
void ShortcutLearningManagerWindowController::attachShortcut(const ShortcutMiningRecord& record, const DisplayEntry& entry,
                                                             QWidget* sender) {
    // A successful attach() refreshes the list and deletes this button with its row. The guarded
    // pointer then turns null and the re-enabling below is skipped, where a raw pointer would
    // reach freed memory.
    QPointer<QWidget> button = sender;
    if (button) button->setEnabled(false);
    const auto shortcut = promptShortcutForAttach ? promptShortcutForAttach(record) : runAttachShortcutPrompt(entry.title, entry.appName);
    if (shortcut) attach(*shortcut, record, entry.title);
    if (button) button->setEnabled(true);
}

// Stores the shortcut for the record and refreshes, which lets the row appear with its keycap. The
// given title is used for the message only; without one the record's own is taken.
bool ShortcutLearningManagerWindowController::attach(const ShortcutAction& shortcut, const ShortcutMiningRecord& record,
                                                     const std::optional<std::string>& title) {
    if (!environment_.attachClickShortcut || !environment_.attachClickShortcut(record.identityKey, shortcut)) {
        showStatus(tr("shortcut_learning.manual.save_failed"), true);
        return false;
    }
    showStatus(L10n::tr("shortcut_learning.manual.saved_format", title.value_or(record.title), shortcut.desktopText()), false);
    refresh();
    return true;
}

// The text stays until another replaces it. It is also set as the tooltip, because the label has a
// single line and may be too narrow for a long message.
void ShortcutLearningManagerWindowController::showStatus(const std::string& text, bool isError) {
    statusBannerLabel_->setText(qs(text));
    statusBannerLabel_->setToolTip(qs(text));
    statusBannerLabel_->setColor(isError ? ModernTheme::accentRedText() : ModernTheme::accentGreenText());
}

// Asks for the button's own hidden flag, so the answer is right even while the window is not on
// screen.
bool ShortcutLearningManagerWindowController::offersRetry() const { return !retryClearButton_->isHidden(); }
QString ShortcutLearningManagerWindowController::statusText() const { return statusBannerLabel_->text(); }

// Shows the window over the given parent's window or, when there is none that can be seen, by
// itself on the screen. The list is refreshed first because records may have changed since the
// constructor ran.
void ShortcutLearningManagerWindowController::present(QWidget* parent) {
    // A manager that has been closed cannot be shown again; presentShortcutLearningManager() makes
    // a new one instead.
    if (!window_ || didNotifyDismiss_) return;
    refresh();
    QWidget* host = parent ? parent->window() : nullptr;
    // An owner that is hidden or minimised is passed over: a modal window tied to it would be
    // placed over something the person cannot see.
    if (host && host->isVisible() && !host->isMinimized()) {
        // Over its owner and modal to it, without becoming its child (the owner's window may go
        // away first); a dialog, the only kind of window that names its owner as its transient.
        sheetParent_ = host;
        window_->setWindowModality(Qt::WindowModal);
        // Only the window type is exchanged; the title bar and button hints are kept. Qt hides a
        // window whose flags change, which does no harm here because show() comes later.
        if (window_->windowType() != Qt::Dialog) window_->setWindowFlags((window_->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        // Asking for the id makes Qt create the native window. Before that windowHandle() is null
        // and the transient parent could not be set.
        window_->winId();
        if (window_->windowHandle() && host->windowHandle()) window_->windowHandle()->setTransientParent(host->windowHandle());
        const QRect over = host->geometry();
        // The window is centred on its owner, but its top does not go above the owner's: an owner
        // of 600 and a window of 660 give an offset of 0, not -30. Sideways it may stick out
        // evenly on both sides.
        window_->move(over.x() + (over.width() - window_->width()) / 2, over.y() + std::max(0, (over.height() - window_->height()) / 2));
    } else {
        // Centred, within the screen's area with its frame, the minimum yielding on a small screen.
        fitWindowToScreen(window_.get(), window_->size(), QSize(680, 560));
    }
    // sheetParent_ may have been set just now, and the top margin depends on it.
    layoutContent();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The one way out for the close button, Escape, the title bar and the actions that lead elsewhere.
// The flag makes a second call harmless, so the dismissal is reported once.
void ShortcutLearningManagerWindowController::closeManager() {
    if (didNotifyDismiss_) return;
    didNotifyDismiss_ = true;
    if (auto* window = static_cast<ManagerWindow*>(window_.get())) {
        window->onClose = nullptr;
        window->onEscape = nullptr;
    }
    // The callback is taken out of the controller so that the posted task owns it. A moved-from
    // function has no defined content, hence the explicit reset.
    auto dismiss = std::move(onDismiss);
    onDismiss = nullptr;
    if (window_) window_->hide();
    // The dismissal can release the last reference to the controller and destroy the window with
    // it. Posting it lets the running event handler return first; the task captures the callback
    // alone and not this.
    platform::MainLoop::shared().post([dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
}

namespace ShortcutLearningWindows {

// Keeps a single manager open. If there is one, it is refreshed and brought to the front, and the
// parent given now is ignored. Otherwise a new one is created, registered and shown.
std::shared_ptr<ShortcutLearningManagerWindowController> presentShortcutLearningManager(std::weak_ptr<AppState> state, QWidget* parent) {
    if (auto open = activeManagerSlot().lock(); open && !open->isClosed()) {
        open->refresh();
        open->window()->raise();
        open->window()->activateWindow();
        return open;
    }
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(std::move(state));
    std::weak_ptr<ShortcutLearningManagerWindowController> weak = manager;
    // The callback holds the manager weakly. A strong pointer stored inside the manager itself
    // would form a cycle and keep it alive for good.
    manager->onDismiss = [weak] {
        // The dismissal runs a little after the closing, and a new manager may have been opened in
        // between. The comparison makes sure an old dismissal does not release the new one.
        if (auto& owner = activeManagerOwner(); owner && owner == weak.lock()) owner.reset();
    };
    // The manager is registered before it is shown, so a request arriving while it opens finds it
    // instead of creating a second.
    activeManagerOwner() = manager;
    activeManagerSlot() = manager;
    manager->present(parent);
    return manager;
}

} // namespace ShortcutLearningWindows

} // namespace morvane::app
