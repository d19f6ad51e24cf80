/*
 * Builds a settings page for one scope out of cards and keeps its controls in step with the stored
 * configuration and the edits under way. Handlers turn a choice into a change and submit it to the
 * shared edit session; the session's callback and the configuration notification lead back to
 * syncCommittedControls, which rewrites the controls and ends in relayoutCurrentView. Layout walks
 * the scope's cards, lets each place its content and stacks them by the heights returned.
 * Callbacks that may outlive the page test alive_ first. The last part supplies the live options
 * and registers the page factories.
 */
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"

#include "MorvaneApp/UI/Common/ThemedCheckBox.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "Platform/Host/Clock.hpp"
#include "MorvaneApp/AppState/Learning/LearnedShortcutEntries.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneCore/EventTap/DesktopHotCorners.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneApp/AppState/FrontmostApplicationTracker.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/EventTap/EdgeScrollManager.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

#include "Platform/Host/SystemInfo.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardItemModel>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QMouseEvent>
#include <QToolTip>
#include <QHelpEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

namespace morvane::app {

using namespace general_page;

namespace {

// Which button of an erasing question Return presses; Escape always cancels.
enum class ReturnAnswers { cancel, confirm };

// Asks before something is erased, with the erasing button first and marked as destructive.
bool confirmErasing(QWidget* parent, const char* titleKey, const char* messageKey, const char* confirmKey, ReturnAnswers returnAnswers) {
    // The box is modal and exec runs its own event loop, so notifications and timers can still
    // reach the page while the question is open.
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    PlainText::setTexts(box, loc(titleKey), loc(messageKey));
    auto* confirm = box.addButton(AlertBoxes::buttonTitle(loc(confirmKey)), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(AlertBoxes::buttonTitle(loc("gestures.modal.cancel")), QMessageBox::RejectRole);
    if (returnAnswers == ReturnAnswers::cancel) {
        AlertBoxes::makeCancelTheDefault(box, cancel, confirm);
    } else {
        box.setDefaultButton(qobject_cast<QPushButton*>(confirm));
        box.setEscapeButton(cancel);
    }
    AlertBoxes::fitToTexts(box);
    box.exec();
    // True only when the confirming button ended the box, by a click or by Return where it is the
    // default; any other way out counts as cancelling.
    return box.clickedButton() == confirm;
}

} // namespace

// ---- Page --------------------------------------------------------------------------------------

GeneralSettingsEffects GeneralSettingsPage::liveEffects(const std::shared_ptr<AppState>& state, QWidget* page) {
    // Without a state there is no privacy object to hand over, and the effects are built with a
    // null one.
    auto effects = GeneralSettingsEffects::live(state ? state->sharedPrivacy() : nullptr);
    // The page is held through a QPointer, so the question simply has no parent window once the
    // page is gone.
    effects.confirmJournalClear = [self = QPointer<QWidget>(page)] {
        // Turning the journal off erases every learning record at once: Return cancels, and the
        // erasing is reached only by a click.
        return confirmErasing(self ? self->window() : nullptr, "general.behavior.clear_confirm.title", "general.behavior.clear_confirm.message",
                              "general.behavior.clear_confirm.confirm", ReturnAnswers::cancel);
    };
    return effects;
}

GeneralSettingsPage::GeneralSettingsPage(std::weak_ptr<AppState> state, GeneralPageScope scope, Options options, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), scope_(scope), options_(std::move(options)) {
    setObjectName(QStringLiteral("general.page"));
    resize(670, 580);
    auto s = state_.lock();
    // Without a state both edits_ and configurationCenter_ stay unset: submitted changes are then
    // dropped, and the controls show the default configuration.
    if (s) {
        edits_ = s->settingsSession("general");
        configurationCenter_ = s->configuration().notifications;
    }
    // Effects and detector given in the options take precedence; the live ones are used only where
    // the options leave them out.
    effects_ = options_.effects ? *options_.effects : liveEffects(s, this);
    hotCornerDetector_ = options_.hotCornerDetector ? *options_.hotCornerDetector : DesktopHotCorners::detector();
    // Both calls rely on the fields set above: setupUI reads the session, the scope and the
    // options, and installObservers needs the configuration's notification centre.
    setupUI();
    installObservers();
}

// The posted callbacks test whether alive_ has expired, which happens when the page's members are
// destroyed, so work still queued at that point finds no page and returns.
GeneralSettingsPage::~GeneralSettingsPage() {
    *alive_ = false;
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Two centres are involved: tokens_ is removed from the default one, configToken_ from the one
    // the configuration supplied.
    for (const auto& token : tokens_) centre.removeObserver(token);
    if (configurationCenter_ && configToken_) configurationCenter_->removeObserver(configToken_);
    // The session's callback is left in place: it may already be the page that replaces this one
    // (a new language rebuilds the page on screen and deletes this one a turn later), and ours
    // does nothing once this page is gone.
}

// None means the state is gone; setupTopCard and syncCommittedControls then fall back to the
// default configuration.
std::optional<AppConfig> GeneralSettingsPage::readStored() const {
    auto s = state_.lock();
    if (!s) return std::nullopt;
    return s->readCurrentConfiguration();
}

void GeneralSettingsPage::installObservers() {
    auto s = state_.lock();
    if (!s) return;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<AppState> weak = state_;
    // The autostart entry lives outside the configuration and the desktop's own tools change it
    // while the program is away: coming back to the program reads it again with everything else.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState now) {
        // A hidden page needs no reading here, because showEvent syncs it when it appears.
        if (now != Qt::ApplicationActive || !isVisible()) return;
        // While an edit is in flight, the sync is left to the session's onChange.
        if (edits_ && edits_->inFlight()) return;
        syncCommittedControls();
    });
    if (configurationCenter_) {
        configToken_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                         [this, alive, weak](const platform::Notification&) {
                                                             // The work is posted to the main loop, and the page
                                                             // and state are tested there, when it runs, since
                                                             // either may go between the notification and its
                                                             // turn.
                                                             platform::MainLoop::shared().post([this, alive, weak] {
                                                                 if (alive.expired() || weak.expired()) return;
                                                                 // The excluded list is refreshed even while an edit
                                                                 // is in flight; only the full sync below is held
                                                                 // back then.
                                                                 if (ignoredList_) updateIgnoredAppsEmptyState();
                                                                 if (edits_ && edits_->inFlight()) return;
                                                                 syncCommittedControls();
                                                             });
                                                         });
    }
}

void GeneralSettingsPage::setupUI() {
    std::weak_ptr<bool> alive = alive_;
    if (edits_) {
        // Made before onChange is set, because syncCommittedControls refuses to run for a session
        // that has no feedback view yet.
        feedback_ = new SettingsSaveFeedback(SaveFeedbackSource::of(edits_), QStringLiteral("general"), this);
        edits_->onChange = [this, alive] {
            if (alive.expired()) return;
            // The excluded list follows its drafts and their outcome like every other control.
            if (ignoredList_) updateIgnoredAppsEmptyState();
            syncCommittedControls();
        };
    }
    scroll_ = ModernUI::makeOverlayScrollView(this);
    // Created without a parent, since setWidget below makes the scroll area its owner.
    document_ = new QWidget;
    document_->setObjectName(QStringLiteral("general.document"));
    document_->resize(std::max(width(), 1), 1600);
    scroll_->setWidget(document_);
    // layoutAllCards decides the document's size, so the scroll area must not stretch it to the
    // viewport.
    scroll_->setWidgetResizable(false);
    document_->setAutoFillBackground(false);
    // The scroll view was created after the feedback and would otherwise lie over it.
    if (feedback_) feedback_->raise();

    title_ = createCleanLabel(loc(GeneralPageLogic::titleKey(scope_)), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, document_);
    title_->setObjectName(QStringLiteral("general.header.title"));
    subtitle_ = ModernUI::makeWrappingLabel(loc(GeneralPageLogic::subtitleKey(scope_)), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                            Qt::AlignLeft, document_);

    const auto shown = GeneralPageLogic::cards(scope_);
    const auto inScope = [&](GeneralCard c) { return std::ranges::find(shown, c) != shown.end(); };
    // Each card is built once; a card outside the scope is never made, so relayout never creates views.
    for (GeneralCard c : {GeneralCard::top, GeneralCard::stroke, GeneralCard::sideButtons, GeneralCard::toggles, GeneralCard::excludedApps}) {
        if (!inScope(c)) continue;
        // The backup card is absent from this list because it is a widget of its own, made in
        // setupBackupCard and never entered in cards_.
        auto* card = new ModernCardBox(QRectF(), 12, document_);
        cards_[c] = card;
    }
    // The boxes must exist by now: setupTopCard fetches its own with cards_.at, which throws for a
    // missing entry.
    if (inScope(GeneralCard::top)) setupTopCard();
    if (inScope(GeneralCard::stroke)) setupStrokeCard();
    if (inScope(GeneralCard::sideButtons)) setupSideButtonsCard();
    if (inScope(GeneralCard::toggles)) setupTogglesCard();
    if (inScope(GeneralCard::backup)) setupBackupCard();
    if (inScope(GeneralCard::excludedApps)) setupExcludedAppsCard();

    if (languagePopUp_) languagePopUp_->setAccessibleName(QStringLiteral("general.language"));
    if (triggerPopUp_) triggerPopUp_->setAccessibleName(QStringLiteral("general.trigger"));
    refreshDependentControls();
    syncCommittedControls();
    relayoutCurrentView();
}

// The key does double duty: it names the row for toggleRow and must equal the setting's name in
// the table of syncCommittedControls, or the switch is never refreshed from there. A null
// subtitleKey makes a row without a subtitle.
ModernToggleRow* GeneralSettingsPage::makeToggle(const char* key, const char* icon, const char* titleKey, const char* subtitleKey, bool on,
                                                 QWidget* parent) {
    auto* row = new ModernToggleRow(QRectF(), QString::fromLatin1(icon), loc(titleKey),
                                    subtitleKey ? std::optional<QString>(loc(subtitleKey)) : std::nullopt, on, false, parent);
    row->setObjectName(QStringLiteral("general.") + QString::fromLatin1(key));
    row->toggleSwitch()->setAccessibleName(loc(titleKey));
    toggles_[key] = row;
    return row;
}

// Null for a key whose row was never made, which is normal for a page of another scope, so callers
// test the result.
ModernToggleRow* GeneralSettingsPage::toggleRow(std::string_view key) const {
    const auto found = toggles_.find(key);
    return found == toggles_.end() ? nullptr : found->second;
}

// Keys are setting names, which differ from the member names: minStrokeDistance finds
// thresholdRow_. The corner zone slider has no key here, so asking for it gives null like any
// unknown name.
ModernSliderRow* GeneralSettingsPage::sliderRow(std::string_view key) const {
    if (key == "minStrokeDistance") return thresholdRow_;
    if (key == "trailWidth") return widthRow_;
    if (key == "externalMousePointerSpeed") return pointerSpeedRow_;
    if (key == "smoothScrollSpeed") return scrollSpeedRow_;
    return nullptr;
}

// Null for a card outside the scope and for the backup card, which is why layoutAllCards takes
// backup_ directly.
ModernCardBox* GeneralSettingsPage::card(GeneralCard c) const {
    const auto found = cards_.find(c);
    return found == cards_.end() ? nullptr : found->second;
}

// ---- Top card -----------------------------------------------------------------------------------

void GeneralSettingsPage::setupTopCard() {
    // Both the language and the trigger controls are built whatever the scope; layoutTopCard hides
    // the pair that the page does not show.
    auto* card = cards_.at(GeneralCard::top);
    card->setObjectName(QStringLiteral("general.top.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    langIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("globe"), 15, ModernTheme::secondaryLabel(), 20, card);
    langTitle_ = createCleanLabel(loc("general.language.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    langTitle_->setToolTip(langTitle_->text());
    langSub_ = ModernUI::makeWrappingLabel(loc("general.language.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    languagePopUp_ = new GlassPopupButton(card);
    languagePopUp_->setObjectName(QStringLiteral("general.language"));
    // Items follow the order of allCases, so an index converts directly between pop-up and
    // language. languageChanged depends on this, as triggerChanged does on the trigger list.
    for (AppLanguage language : app_language::allCases) languagePopUp_->addItem(qs(app_language::displayName(language)));
    if (auto it = std::ranges::find(app_language::allCases, stored.general.appLanguage); it != app_language::allCases.end())
        languagePopUp_->setCurrentIndex(int(it - app_language::allCases.begin()));
    // Qt emits activated only for a user's choice, so the setCurrentIndex calls of a sync do not
    // come back as edits.
    connect(languagePopUp_, qOverload<int>(&QComboBox::activated), this, [this](int index) { languageChanged(index); });
    topDivider_ = new ModernHairlineDivider(card);
    trigIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("computermouse"), 15, ModernTheme::secondaryLabel(), 20, card);
    trigTitle_ = createCleanLabel(loc("general.trigger.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    trigTitle_->setToolTip(trigTitle_->text());
    trigSub_ = ModernUI::makeWrappingLabel(loc("general.trigger.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    triggerPopUp_ = new GlassPopupButton(card);
    triggerPopUp_->setObjectName(QStringLiteral("general.trigger"));
    for (TriggerButtonType trigger : allTriggerButtonTypes) triggerPopUp_->addItem(qs(displayName(trigger)));
    if (auto it = std::ranges::find(allTriggerButtonTypes, stored.general.triggerButton); it != allTriggerButtonTypes.end())
        triggerPopUp_->setCurrentIndex(int(it - allTriggerButtonTypes.begin()));
    connect(triggerPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int index) { triggerChanged(index); });
    // The row needs both commands and is left out if either is missing. layoutTopCard tells from
    // backgroundButtons_ whether it was made.
    if (scope_ == GeneralPageScope::systemPreferences && options_.showControlCentre && options_.quit) setupBackgroundRow(card);
}

// Closing the settings leaves the program running: the row says where its card is (the tray, or
// its small window where the desktop has none) and holds the ways to the card and to Quit.
void GeneralSettingsPage::setupBackgroundRow(QWidget* card) {
    // Decided once, when the page is built; a missing callback counts as having a tray.
    const bool window = options_.cardStandsInForTray && options_.cardStandsInForTray();
    backgroundDivider_ = new ModernHairlineDivider(card);
    backgroundTitle_ = createCleanLabel(loc("general.background.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    backgroundTitle_->setToolTip(backgroundTitle_->text());
    backgroundSub_ = ModernUI::makeWrappingLabel(loc(window ? "general.background.subtitle_window" : "general.background.subtitle_tray"), 11.5,
                                                 FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    backgroundSub_->setObjectName(QStringLiteral("general.background.subtitle"));
    backgroundButtons_ = new QWidget(card);
    backgroundButtons_->setObjectName(QStringLiteral("general.background"));
    auto* buttons = new QHBoxLayout(backgroundButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* show = new ModernGlassButton(loc("general.background.show_card"), ModernGlassButtonKind::secondary, backgroundButtons_);
    show->setObjectName(QStringLiteral("general.showControlCentre"));
    show->setLeadingSymbol(QStringLiteral("macwindow"), 12);
    show->setAccessibleName(show->text());
    auto* quit = new ModernGlassButton(loc("status_bar.quit"), ModernGlassButtonKind::secondary, backgroundButtons_);
    quit->setObjectName(QStringLiteral("general.quit"));
    quit->setLeadingSymbol(QStringLiteral("power"), 12);
    quit->setAccessibleName(quit->text());
    for (auto* b : {show, quit}) {
        b->setControlSize(KitControlSize::small);
        // The title's fitted width becomes the minimum, so the layout below cannot squeeze a
        // button until its text is cut.
        b->setMinimumWidth(int(std::ceil(fitWidthToTitle(b, 60, 20))));
        b->setFixedHeight(28);
    }
    // Spare width goes to the first button; Quit keeps its own size.
    buttons->addWidget(show, 1);
    buttons->addWidget(quit, 0);
    // Deferred: the command may close this very window (Quit) or raise another over it.
    connect(show, &QAbstractButton::clicked, this, [show = options_.showControlCentre] { platform::MainLoop::shared().post(show); });
    // The closure holds its own copy of the command, so nothing has to be read from the page's
    // options when it fires.
    connect(quit, &QAbstractButton::clicked, this, [quit = options_.quit] { platform::MainLoop::shared().post(quit); });
}

// Returns the card's height. The inner helper places one setting from a given top and returns the
// height it used, so the next row can start below it. An icon may be null, in which case the
// caller moves the text column left.
double GeneralSettingsPage::layoutTopCard(double W) {
    const bool full = scope_ == GeneralPageScope::all;
    const auto row = [&](double r, SymbolImageView* icon, KitLabel* title, KitLabel* sub, QWidget* popup, double popupX, double P, double T,
                         double textX) {
        const double a = labelHeight(title);
        // Where the text column would run under the pop-up, the pop-up goes below the text.
        if (popupX < textX + 120 + 8) {
            // Stacked form: the text takes the full width to the right margin and the pop-up sits
            // 8 below it, as wide as the text column. With icons and a card 320 wide, the pop-up
            // would start at 44 while the text needs the space up to 172, so this branch is taken.
            const double T2 = W - textX - 16;
            const double b = wrappedHeight(sub, T2);
            if (icon) place(icon, 16, r, 20, 20);
            place(title, textX, r, std::min(title->naturalWidth(), T2), a);
            place(sub, textX, r + a + 2, T2, b);
            place(popup, textX, r + a + 2 + b + 8, W - textX - 16, 28);
            return a + 2 + b + 8 + 28;
        }
        const double titleWidth = std::min(title->naturalWidth(), T);
        const double b = wrappedHeight(sub, T);
        const double block = a + 2 + b;
        // A row is at least 44 high, and text, icon and pop-up are each centred in it. A text
        // block of 36 therefore starts 4 down, and the 28 high pop-up 8 down.
        const double R = std::max(block, 44.0);
        const double top = r + std::round((R - block) / 2);
        if (icon) place(icon, 16, std::round(r + (R - 20) / 2), 20, 20);
        place(title, textX, top, titleWidth, a);
        place(sub, textX, top + a + 2, T, b);
        place(popup, popupX, std::round(r + (R - 28) / 2), P, 28);
        return R;
    };
    if (full) {
        // For a card 622 wide the pop-up gets 286 and starts at 320, and the text gets 264, which
        // is the space from 44 up to a gap of 12 before the pop-up.
        const double P = std::clamp(W - 336, 260.0, 310.0);
        const double px = W - P - 16;
        const double T = std::max(px - 56, 120.0);
        const double R1 = row(16, langIcon_, langTitle_, langSub_, languagePopUp_, px, P, T, 44);
        place(topDivider_, 16, 16 + R1 + 12, W - 32, 1);
        // The sum 16 + R1 + 12 for the divider, 1 for its line and 12 below it. Two rows of the
        // least height thus give a second row at 85 and a card of 145.
        const double r2 = R1 + 41;
        const double R2 = row(r2, trigIcon_, trigTitle_, trigSub_, triggerPopUp_, px, P, T, 44);
        return r2 + R2 + 16;
    }
    // Without icons the text starts at 16 instead of 44, which is why 28 and not 56 is taken off
    // for it. A card 622 wide gives a pop-up of 310 at 296 and a text width of 268.
    const double P = std::clamp(W - 310, 250.0, 310.0);
    const double px = W - P - 16;
    const double T = std::max(px - 28, 120.0);
    // These views were built all the same and would show unplaced in the card if they were not
    // hidden.
    for (QWidget* v : std::initializer_list<QWidget*>{langIcon_, trigIcon_, topDivider_}) hideView(v);
    const bool language = scope_ == GeneralPageScope::systemPreferences;
    const std::array<QWidget*, 3> other = language ? std::array<QWidget*, 3>{trigTitle_, trigSub_, triggerPopUp_}
                                                   : std::array<QWidget*, 3>{langTitle_, langSub_, languagePopUp_};
    for (QWidget* v : other) hideView(v);
    const double R = language ? row(16, nullptr, langTitle_, langSub_, languagePopUp_, px, P, T, 16)
                              : row(16, nullptr, trigTitle_, trigSub_, triggerPopUp_, px, P, T, 16);
    // One row with 16 above and 16 below.
    if (!backgroundButtons_) return R + 32;
    // The background row below the language, its two buttons where the pop-up is.
    place(backgroundDivider_, 16, 16 + R + 12, W - 32, 1);
    // Wide enough for both buttons at their minimum, even where that exceeds the pop-up's width.
    // Adding 0.0 only turns the integer into a double for std::max.
    const double B = std::max(P, backgroundButtons_->minimumSizeHint().width() + 0.0);
    const double r2 = R + 41;
    const double R2 = row(r2, nullptr, backgroundTitle_, backgroundSub_, backgroundButtons_, W - B - 16, B, std::max(W - B - 16 - 28, 120.0), 16);
    return r2 + R2 + 16;
}

void GeneralSettingsPage::languageChanged(int index) {
    // An index outside the table is ignored, since it addresses the table directly in the next
    // step.
    if (index < 0 || index >= int(app_language::allCases.size())) return;
    submitValue("appLanguage", app_language::allCases[std::size_t(index)]);
}

void GeneralSettingsPage::triggerChanged(int index) {
    if (index < 0 || index >= int(allTriggerButtonTypes.size())) return;
    submitValue("triggerButton", allTriggerButtonTypes[std::size_t(index)]);
}


// ---- Backup card --------------------------------------------------------------------------------

void GeneralSettingsPage::setupBackupCard() {
    // A card maker in the options replaces the standard card. The parent is set again afterwards
    // because that maker need not have used the one it was given.
    backup_ = options_.makeBackupCard ? options_.makeBackupCard(document_) : new BackupCardView(state_, document_);
    backup_->setParent(document_);
    backup_->setObjectName(QStringLiteral("general.backup"));
    std::weak_ptr<bool> alive = alive_;
    // A replaced configuration can change any setting at once, so the whole page is synced and not
    // a single control.
    backup_->onConfigurationReplaced = [this, alive] {
        if (alive.expired()) return;
        syncCommittedControls();
    };
    // A status line, the progress row or the recovery buttons change the card's height.
    backup_->onHeightMayChange = [this, alive] {
        // The relayout asks the card for its height again, and the card may report a change while
        // answering. The flag ends that recursion after the first round.
        if (alive.expired() || relayingOutBackup_) return;
        relayingOutBackup_ = true;
        relayoutCurrentView();
        relayingOutBackup_ = false;
    };
}

double GeneralSettingsPage::layoutBackupCard(double width) {
    // A height of zero makes layoutAllCards skip the card together with its gap.
    if (!backup_) return 0;
    return backup_->layoutForWidth(width);
}



// ---- Writes -------------------------------------------------------------------------------------

void GeneralSettingsPage::submitChange(std::optional<SettingsChange> change) {
    // A page without a session, or a key that yields no change, submits nothing.
    if (!edits_ || !change) return;
    // The id is copied out first because the change that holds it is moved away in the next
    // expression.
    const std::string key = change->id;
    edits_->submit({{key, std::move(*change)}}, false, {});
}


void GeneralSettingsPage::submitBool(std::string_view key, bool value) { submitChange(GeneralPageLogic::boolChange(key, value)); }
void GeneralSettingsPage::submitDouble(std::string_view key, double value) { submitChange(GeneralPageLogic::doubleChange(key, value)); }

void GeneralSettingsPage::smoothScrollToggled(bool on) {
    // Copied out of effects_, so the change can run its effect without reading the page. The stop
    // is attached to the change and not done here, which leaves its timing to the session; it acts
    // only on switching off, and an empty result reports no error.
    auto stop = effects_.stopScrollInterpolation;
    submitChange(GeneralPageLogic::boolChange("enableSmoothMouseScrolling", on, [stop, on]() -> std::optional<std::string> {
        if (!on && stop) stop();
        return std::nullopt;
    }));
    // The preview follows the switch at once, without waiting for the write; should the displayed
    // value turn out different, the next sync sets it back.
    if (scrollPreview_) {
        scrollPreview_->isSmoothMode = on;
        scrollPreview_->syncModeControls();
    }
    refreshDependentControls();
}

void GeneralSettingsPage::edgeScrollToggled(bool on) {
    // A conflict message from an earlier choice is cleared before the new one is submitted.
    clearCornerConflictFeedback(true);
    submitChange(GeneralPageLogic::boolChange("enableEdgeScrollControl", on, [on]() -> std::optional<std::string> {
        // Only switching off has something to undo; switching on passes through with no effect.
        if (!on) EdgeScrollManager::shared().reset();
        return std::nullopt;
    }));
}

void GeneralSettingsPage::shortcutLearningToggled(bool on) {
    submitChange(GeneralPageLogic::boolChange("enableKeyboardShortcutLearning", on, [on]() -> std::optional<std::string> {
        // The store is told in both directions, unlike the two scrolling switches above, whose
        // effects act only on switching off.
        ShortcutLearningStore::shared().setKeyboardLearningEnabled(on);
        return std::nullopt;
    }));
}

// Switching on is a plain write. Switching off asks first, then submits a change that carries the
// erasing as an asynchronous effect, so a failed erasing is reported through the session.
void GeneralSettingsPage::journalToggled(bool on) {
    if (on) {
        submitBool("enableBehaviorJournal", true);
        return;
    }
    // A refusal submits nothing, and the sync puts the switch back to the displayed value. With no
    // way to ask, the answer counts as a refusal.
    if (!effects_.confirmJournalClear || !effects_.confirmJournalClear()) {
        syncCommittedControls();
        return;
    }
    auto clear = effects_.clearJournal;
    // The session learns the outcome through done: empty for success, a message for failure. With
    // no clear function there is nothing to erase and done is called with success right away.
    SettingsChange::AsyncEffect erase = [clear](std::function<void(std::optional<std::string>)> done) {
        if (!clear) {
            done(std::nullopt);
            return;
        }
        clear([done](bool ok) { done(ok ? std::nullopt : std::optional<std::string>(L10n::tr("settings.journal.clear_failed"))); });
    };
    auto confirm = effects_.confirmJournalClear;
    // A retried change asks again before it erases anything.
    submitChange(GeneralPageLogic::boolChange("enableBehaviorJournal", false, {}, erase, [confirm, asked = std::make_shared<bool>(false)] {
        // The first call passes without a question, since the user has just answered one above.
        // The flag is shared so that copies of the closure remember this and any later call asks.
        if (!*asked) return *asked = true;
        return confirm && confirm();
    }));
}

void GeneralSettingsPage::loginToggled(bool on) {
    if (!edits_) return;
    // A copy, so that the effect does not depend on the page still being there when it runs.
    const GeneralSettingsEffects effects = effects_;
    edits_->submitEffect("launchAtLogin", SettingValue(on), [effects, on] { return GeneralPageLogic::loginEffect(effects, on); });
    // The banner is updated from the actual login state, not from the switch the user moved.
    if (effects_.loginState) updateLoginApprovalBanner(effects_.loginState());
}

void GeneralSettingsPage::clearClickCoachHistory() {
    // The button's own question, asked on purpose: Return answers Clear, as in any alert.
    if (confirmErasing(window(), "general.click_coach.clear_confirm_title", "general.click_coach.clear_confirm_message",
                       "general.click_coach.clear_confirm_confirm", ReturnAnswers::confirm)) {
        (void)ClickCoachStore::shared().clearHistory();
    }
}

// ---- Synchronisation ----------------------------------------------------------------------------

void GeneralSettingsPage::syncCommittedControls() {
    // A session without a feedback view means that setupUI has not got that far and the controls
    // may not exist yet. A page with no session at all goes on and shows stored or default values.
    if (!feedback_ && edits_) return;
    auto s = state_.lock();
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    // Computed from the stored configuration together with the session's edits, never read back
    // from the controls.
    const GeneralSettings g = GeneralPageLogic::displayedGeneral(stored, edits_.get(), s ? &s->privacy() : nullptr);
    // Lists every plain switch of all scopes; rows this page did not build are skipped below. A
    // new switch needs an entry here to follow the configuration.
    const std::pair<const char*, bool> switches[] = {
        {"enableEdgeScrollControl", g.enableEdgeScrollControl},
        {"invertMouseScrollDirection", g.invertMouseScrollDirection},
        {"enableSmoothMouseScrolling", g.enableSmoothMouseScrolling},
        {"enablePassiveClickCoach", g.enablePassiveClickCoach},
        {"showGestureTrail", g.showGestureTrail},
        {"showActionHUD", g.showActionHUD},
        {"hudInstantDismiss", g.hudInstantDismiss},
        {"holdRightClickForImmediateMenu", g.holdRightClickForImmediateMenu},
        {"soundFeedback", g.soundFeedback},
        {"enableTrackpadGestures", g.enableTrackpadGestures},
        {"enableGlobalEmergencyShortcuts", g.enableGlobalEmergencyShortcuts},
        {"enableBehaviorJournal", g.enableBehaviorJournal},
        {"enableKeyboardShortcutLearning", g.enableKeyboardShortcutLearning},
        {"enableBuiltInGameAndCADProtection", g.enableBuiltInGameAndCADProtection},
        {"enableWebCanvasSmartBypass", g.enableWebCanvasSmartBypass},
    };
    for (const auto& [key, on] : switches) {
        if (auto* row = toggleRow(key)) row->setOn(on);
    }
    updateClickCoachHintControl(g);

    // Launch at login comes from the autostart entry, never from the configuration.
    const auto login = effects_.loginState ? effects_.loginState() : LoginItemState::unavailable;
    if (auto* row = toggleRow("launchAtLogin")) {
        // An item that waits for approval shows as on, with the tooltip saying so; only an
        // unavailable one disables the switch.
        row->setOn(login == LoginItemState::enabled || login == LoginItemState::approvalRequired);
        row->setEnabled(login != LoginItemState::unavailable);
        row->setToolTip(login == LoginItemState::approvalRequired ? loc("settings.login.approval") : QString());
    }
    updateLoginApprovalBanner(login);
    if (edits_) {
        // The draft is settled only when the real state agrees with it: on with enabled, or off
        // with disabled. While approval is required neither pair matches, so the draft stays open.
        if (auto draft = edits_->draftValue<bool>("launchAtLogin");
            draft && ((*draft && login == LoginItemState::enabled) || (!*draft && login == LoginItemState::disabled))) {
            edits_->settleDraft("launchAtLogin");
        }
    }

    // A stored value that is missing from the table falls back to the first item; the same holds
    // for the trigger and the corner actions below.
    if (languagePopUp_) {
        const auto it = std::ranges::find(app_language::allCases, g.appLanguage);
        languagePopUp_->setCurrentIndex(it == app_language::allCases.end() ? 0 : int(it - app_language::allCases.begin()));
    }
    if (triggerPopUp_) {
        const auto it = std::ranges::find(allTriggerButtonTypes, g.triggerButton);
        triggerPopUp_->setCurrentIndex(it == allTriggerButtonTypes.end() ? 0 : int(it - allTriggerButtonTypes.begin()));
    }
    // Tolerates a null row, because each scope builds only some of the sliders. The text beside
    // the slider is set separately, through the row's own formatter when it has one.
    const auto setSlider = [](ModernSliderRow* row, double value) {
        if (!row) return;
        row->setValue(value);
        if (row->valueFormatter) row->setFormattedValueText(row->valueFormatter(value));
    };
    setSlider(widthRow_, g.trailWidth);
    setSlider(thresholdRow_, g.minStrokeDistance);
    setSlider(scrollSpeedRow_, g.smoothScrollSpeed);
    setSlider(pointerSpeedRow_, g.externalMousePointerSpeed);
    for (std::size_t i = 0; i < cornerPopUps_.size(); ++i) {
        if (!cornerPopUps_[i]) continue;
        // Pop-up i belongs to the corner at position i of allScreenCorners, so both must keep the
        // same order.
        const auto found = std::ranges::find(allEdgeScrollActions, action(g.cornerScroll, allScreenCorners[i]));
        cornerPopUps_[i]->setCurrentIndex(found == allEdgeScrollActions.end() ? 0 : int(found - allEdgeScrollActions.begin()));
    }
    if (cornerInvertCheck_) cornerInvertCheck_->setChecked(g.cornerScroll.invertDirection);
    setSlider(cornerZoneSizeRow_, g.cornerScroll.effectiveCornerZoneSize());
    // Touched only when the mode differs, so the preview is not reset on each pass;
    // smoothScrollToggled may already have switched it.
    if (scrollPreview_ && scrollPreview_->isSmoothMode != g.enableSmoothMouseScrolling) {
        scrollPreview_->isSmoothMode = g.enableSmoothMouseScrolling;
        scrollPreview_->syncModeControls();
    }
    if (sideButtonsTitle_) {
        const SideButtonMappingConfig mapping = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
        // Read with the same i as SideButtonControls::rows, so this order must match the order of
        // the rows.
        const bool flags[] = {mapping.useButton2ForGesture, mapping.useButton3ForGesture, mapping.useButton4ForGesture, mapping.useButton5ForGesture};
        for (std::size_t i = 0; i < SideButtonControls::rows.size(); ++i) {
            const int number = SideButtonControls::rows[i].number;
            QComboBox* popup = sideButtonPopUps_[i];
            popup->setCurrentIndex(SideButtonControls::presetIndex(mapping, number));
            // Custom… opens no editor while the button's write is on its way.
            const int customIndex = int(std::ranges::find(allSideButtonPresets, SideButtonPreset::custom) - allSideButtonPresets.begin());
            // The name is put together from the button number: number 4 asks about
            // sideButton4Action.
            const bool pending = edits_ && edits_->hasPendingWrite("sideButton" + std::to_string(number) + "Action");
            popup->setItemText(customIndex, qs(SideButtonControls::customItemTitle(mapping, number)));
            popup->setItemData(customIndex, pending ? loc("settings.save.working") : QVariant(), Qt::ToolTipRole);
            // QComboBox has no call to disable a single entry, so it is done on the item of its
            // standard model; with any other model the entry stays enabled.
            if (auto* model = qobject_cast<QStandardItemModel*>(popup->model())) {
                if (auto* item = model->item(customIndex)) item->setEnabled(!pending);
            }
            sideButtonGestureChecks_[i]->setChecked(flags[i]);
        }
    }
    if (feelSegment_) feelSegment_->setSelectedSegment(GeneralPageLogic::feelPresetIndex(g.minStrokeDistance));
    if (feelDesc_) feelDesc_->setText(loc(GeneralPageLogic::feelPresetDescriptionKey(g.minStrokeDistance)));
    if (trailSegment_) trailSegment_->setSelectedSegment(GeneralPageLogic::trailPresetIndex(g.trailWidth));
    const auto selected = GeneralPageLogic::colorPresetIndex(g.trailColorHex);
    for (std::size_t i = 0; i < colorButtons_.size(); ++i) {
        colorButtons_[i]->setSwatchSelected(selected == i);
        // The choice is also given as an accessible description, so that it does not rest on the
        // picture alone.
        colorButtons_[i]->setAccessibleDescription(selected == i ? loc("general.color.selected") : QString());
    }
    // Dependent controls and feedback come before the layout, since both can change the heights it
    // works with.
    refreshDependentControls();
    if (feedback_) feedback_->refresh();
    relayoutCurrentView();
}

// ---- Frame --------------------------------------------------------------------------------------

void GeneralSettingsPage::relayoutCurrentView() {
    if (!document_) return;
    const double W = std::max(width(), 1);
    const double H = height();
    // The feedback's height h is taken off the scroll view, so a message shortens the visible area
    // and does not cover the cards.
    const double h = feedback_ ? feedback_->layout(this, SettingsSaveFeedback::visibleWidth(W, std::clamp(W - 48, 320.0, 960.0))) : 0;
    scroll_->setGeometry(0, 0, int(W), int(std::max(H - h, 0.0)));
    // The viewport can be narrower than the page when a scroll bar takes room. Before it has a
    // width of its own, the page's width stands in.
    double U = scroll_->viewport()->width() > 0 ? scroll_->viewport()->width() : W;
    U = std::max(U, 1.0);
    const double contentWidth = std::clamp(U - 48, 320.0, 960.0);
    // The column is centred and rounded down: 670 gives 622 at 24, and 1101 gives 960 at 70.
    const double contentX = std::floor((U - contentWidth) / 2);
    layoutAllCards(contentWidth, contentX, U, std::max(H - h, 0.0));
}

// Stacks the scope's cards in the order GeneralPageLogic gives, which need not be the order they
// were made in. Each layout call places the card's inner views and returns its height; the card
// itself is placed afterwards, when that height is known.
void GeneralSettingsPage::layoutAllCards(double contentWidth, double contentX, double documentWidth, double viewportHeight) {
    const double t = labelHeight(title_);
    place(title_, contentX, 20, contentWidth, t);
    const double s = wrappedHeight(subtitle_, contentWidth);
    place(subtitle_, contentX, 20 + t + 4, contentWidth, s);
    // With a title 24 high and a subtitle of 15, the first card starts at 20 + 24 + 4 + 15 + 16 =
    // 79.
    double y = 20 + t + 4 + s + 16;
    bool any = false;
    for (GeneralCard c : GeneralPageLogic::cards(scope_)) {
        double h = 0;
        QWidget* view = nullptr;
        switch (c) {
            case GeneralCard::top: h = layoutTopCard(contentWidth); break;
            case GeneralCard::stroke: h = layoutStrokeCard(contentWidth); break;
            case GeneralCard::toggles: h = layoutTogglesCard(contentWidth); break;
            case GeneralCard::backup: h = layoutBackupCard(contentWidth); view = backup_; break;
            case GeneralCard::excludedApps: h = layoutExcludedAppsCard(contentWidth); break;
            case GeneralCard::sideButtons: h = layoutSideButtonsCard(contentWidth); break;
        }
        if (!view) view = card(c);
        // A card that is missing or has no height takes neither space nor gap, so the next one
        // moves up.
        if (!view || h <= 0) continue;
        place(view, contentX, y, contentWidth, h);
        y += h + 16;
        any = true;
    }
    // The last card has already added its gap of 16, so this makes the bottom margin 24.
    if (any) y += 8;
    // Never shorter than the viewport, so that the document fills the visible area when the cards
    // are few.
    document_->setGeometry(0, 0, int(documentWidth), int(std::ceil(std::max(y, viewportHeight))));
    // The cards are made in one order and stacked in another for each page this class shows.
    tabInScreenOrder(document_);
}

void GeneralSettingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayoutCurrentView();
}

void GeneralSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The four pages share one session: the page on screen is the one it reports to.
    if (edits_) {
        std::weak_ptr<bool> alive = alive_;
        // Showing another page replaced the callback set in setupUI, so it is set again here;
        // otherwise the session would go on reporting to the page shown before.
        edits_->onChange = [this, alive] {
            if (alive.expired()) return;
            // The excluded list follows its drafts and their outcome like every other control.
            if (ignoredList_) updateIgnoredAppsEmptyState();
            syncCommittedControls();
        };
    }
    if (ignoredList_) {
        updateIgnoredAppsEmptyState();
        updateRecentApplication();
    }
    // The desktop's hot corners are read when the page is shown and when its file changes, not
    // on every committed change (a slider's every step).
    hotCornersRead_ = false;
    if (cornerConflictBanner_) {
        // Needed only where the conflict banner exists, so pages of other scopes do not watch the
        // file.
        watchDesktopHotCorners();
        // GNOME's answer comes from gsettings off the main thread: read once more when it is in.
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        // A detector given in the options is taken at its word, and the second reading applies
        // only to the default one.
        if (!options_.hotCornerDetector && desktop && std::string_view(desktop).find("GNOME") != std::string_view::npos) {
            QPointer<GeneralSettingsPage> self(this);
            QTimer::singleShot(1500, this, [self] {
                // Nothing is read if the page was hidden in the meantime; its next showing clears
                // the flag and syncs anyway.
                if (!self || !self->isVisible()) return;
                self->hotCornersRead_ = false;
                self->syncCommittedControls();
            });
        }
    }
    // Comes after the flag is cleared, here as in the timer, so that the corners are read afresh
    // and not reused.
    syncCommittedControls();
}

void GeneralSettingsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A choice still waiting for the user ends with the page, so it cannot deliver an application
    // to a page no longer shown.
    if (pickerRequest_ && pickerRequest_->isActive()) pickerRequest_->cancel();
    // Enabled again whatever became of the request, so the button is usable at the next showing.
    if (chooseAppBtn_) chooseAppBtn_->setEnabled(true);
}

// ---- Disclosure and search ----------------------------------------------------------------------

void GeneralSettingsPage::toggleMouseAdvancedDisclosure() {
    // The only one of the four disclosures that also refreshes the dependent controls; this
    // happens before the layout, which works with their state.
    mouseExpanded_ = !mouseExpanded_;
    if (mouseDisclosure_) mouseDisclosure_->setExpandedState(mouseExpanded_);
    refreshDependentControls();
    relayoutCurrentView();
}

void GeneralSettingsPage::toggleStrokeAdvancedDisclosure() {
    strokeExpanded_ = !strokeExpanded_;
    if (strokeDisclosure_) strokeDisclosure_->setExpandedState(strokeExpanded_);
    relayoutCurrentView();
}

void GeneralSettingsPage::toggleFeedbackAdvancedDisclosure() {
    feedbackExpanded_ = !feedbackExpanded_;
    if (feedbackDisclosure_) feedbackDisclosure_->setExpandedState(feedbackExpanded_);
    relayoutCurrentView();
}

void GeneralSettingsPage::toggleLearningAdvancedDisclosure() {
    learningExpanded_ = !learningExpanded_;
    if (learningDisclosure_) learningDisclosure_->setExpandedState(learningExpanded_);
    relayoutCurrentView();
}

// Opens the closed section that holds the view, so that a search can scroll to it. It never closes
// one, and it does nothing for a view outside these sections.
void GeneralSettingsPage::prepareToRevealSearchTarget(QWidget* view) {
    if (!view) return;
    // True for the holder itself and for anything inside it. A null holder gives false, so rows
    // that this page never built can be asked about freely.
    const auto within = [view](QWidget* holder) { return holder && (holder == view || holder->isAncestorOf(view)); };
    switch (scope_) {
        case GeneralPageScope::mouseAndScroll:
            if (!mouseExpanded_ && (within(pointerSpeedRow_) || within(scrollSpeedRow_) || within(cornerZoneSizeRow_) || within(cornerInvertCheck_)))
                toggleMouseAdvancedDisclosure();
            break;
        case GeneralPageScope::triggerAndFeedback:
            // The expanded flag is tested first because the call is a toggle: on an open section
            // it would hide the very row that was searched for.
            if (!strokeExpanded_ && (within(thresholdRow_) || within(widthRow_))) {
                toggleStrokeAdvancedDisclosure();
            } else if (!feedbackExpanded_ && (within(toggleRow("hudInstantDismiss")) || within(toggleRow("holdRightClickForImmediateMenu")) ||
                                              within(toggleRow("soundFeedback")) || within(toggleRow("enablePassiveClickCoach")))) {
                toggleFeedbackAdvancedDisclosure();
            }
            break;
        case GeneralPageScope::systemPreferences:
            if (!learningExpanded_ && (within(toggleRow("enableKeyboardShortcutLearning")) || within(toggleRow("enableBehaviorJournal")) ||
                                       within(manageRecordsBtn_) || within(clearHistoryBtn_)))
                toggleLearningAdvancedDisclosure();
            break;
        // The remaining scopes have no section to open here.
        default: break;
    }
}

} // namespace morvane::app

#include "MorvaneApp/FenroSafeApplication.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"

namespace morvane::app {

// Each closure captures the state weakly and locks it when used, so options held by a page do not
// keep the application state alive.
GeneralSettingsPage::Options GeneralSettingsPage::Options::live(std::weak_ptr<AppState> state) {
    Options options;
    options.showControlCentre = [state] {
        // Does nothing when the state is gone or has no card command set.
        if (auto s = state.lock(); s && s->showStatusCard) s->showStatusCard();
    };
    // As the tray menu's Quit: the windows close politely first.
    options.quit = [] { FenroSafeApplication::quitFor("the General page's Quit"); };
    options.cardStandsInForTray = [state] {
        // A missing state or callback answers false, which setupBackgroundRow treats as having a
        // tray.
        const auto s = state.lock();
        return s && s->statusCardStandsInForTray && s->statusCardStandsInForTray();
    };
    options.openShortcutLearningManager = [state](QWidget* page) {
        // A QPointer, because the settings window may close while the manager is open; a null page
        // leaves it empty.
        QPointer<QWidget> window = page ? page->window() : nullptr;
        auto manager = ShortcutLearningWindows::presentShortcutLearningManager(state, window);
        if (!manager) return;
        // A shortcut chosen there becomes the page's own candidate: a free stroke and the
        // "added by you" rationale, in the confirmation card over the page's window (the
        // learned-shortcuts window closes as it hands the shortcut over).
        std::weak_ptr<ShortcutLearningManagerWindowController> records = manager;
        // Stored inside the manager, so it refers to the manager only weakly; a shared pointer
        // here would make the manager keep itself alive.
        manager->onSelectForGestureCreation = [state, window, records](const std::string& bundleId, const std::string& appName,
                                                                       const std::string& title, const ShortcutAction& shortcut) {
            const auto s = state.lock();
            if (!s) return;
            // Built from the configuration as it stands when the shortcut is chosen, not from the
            // time the manager was opened.
            const auto candidate = LearnedShortcutEntries::manualGestureCandidate(s->readCurrentConfiguration(), bundleId, appName,
                                                                                  title, shortcut, platform::clock().wall());
            ShortcutLearningWindows::presentShortcutGestureCard(
                state, candidate, ShortcutLearningManagerWindowController::cardParent(records.lock(), window.data()));
        };
    };
    return options;
}

void registerGeneralSettingsPages() {
    const auto page = [](GeneralPageScope scope) {
        // The scope is captured by value, since the factory runs long after the outer call has
        // returned. Each page gets options of its own.
        return [scope](SettingsWindow& window) -> QWidget* {
            return new GeneralSettingsPage(window.appState(), scope, GeneralSettingsPage::Options::live(window.appState()));
        };
    };
    // Four registrations of the same class that differ only in scope; the scope that shows
    // everything is not registered.
    SettingsWindow::registerPageFactory(SettingsSearchPage::mouseScroll, page(GeneralPageScope::mouseAndScroll));
    SettingsWindow::registerPageFactory(SettingsSearchPage::triggerFeedback, page(GeneralPageScope::triggerAndFeedback));
    SettingsWindow::registerPageFactory(SettingsSearchPage::general, page(GeneralPageScope::systemPreferences));
    SettingsWindow::registerPageFactory(SettingsSearchPage::excludedApps, page(GeneralPageScope::excludedApps));
    // The recent application is remembered from launch on, not from the page's first showing.
    sharedFrontmostTracker().refresh();
}

} // namespace morvane::app
