/*
 * Shows a modal sheet where menu commands are ticked, given a stroke pattern and committed
 * together. User input goes to the model, the model's onChange runs refresh(), and refresh()
 * copies the model's state into the views and then lays them out again. Rows are recycled, so a
 * row view holds no lasting state: configure() refills it from the model whenever the list binds
 * it to an index. Closing follows the same path, since Skip and Escape only dismiss the model and
 * refresh() then closes the window.
 */
#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"
#include "MorvaneApp/UI/Menus/AppMenuStateView.hpp"
#include "MorvaneApp/UI/Menus/RecycledRowList.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString ltext(const char* key) { return q(L10n::tr(key)); }
// The chord as this desktop writes it ("Ctrl+T"); the stored form only when no key is known.
QString shortcutText(const AppMenuItemEntry& entry) {
    if (const auto action = entry.shortcutAction()) return q(action->desktopText());
    return entry.shortcutDisplay ? q(*entry.shortcutDisplay) : QString();
}
// Shared by the labels' creation and by the line heights measured in layoutRow(), so a font
// changed here keeps both in step.
const FontSpec rowTitleFont{13, FontWeight::semibold};
const FontSpec rowPathFont{11, FontWeight::regular};

// The width of one line of the pill's text plus padding, rounded up and at least minWidth: with a
// minimum of 64 and padding 12, a text of 40 gives 64 and a text of 70.3 gives 83.
double pillNaturalWidth(ModernBadgePill* pill, double minWidth, double padding) {
    const double text = ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), pill->text(), FontSpec{pill->labelFontSize(), FontWeight::medium});
    return std::ceil(std::max(minWidth, text + padding));
}

} // namespace

// ---- Rows ------------------------------------------------------------------------------------

AppMenuBatchRowCellView::AppMenuBatchRowCellView(QWidget* parent) : QWidget(parent) {
    // Creates the row's views once, empty; configure() fills them and layoutRow() places them each
    // time the row is reused.
    setObjectName(QStringLiteral("AppMenuBatchRowCellView"));
    checkbox_ = new QCheckBox(this);
    checkbox_->setObjectName(QStringLiteral("menuBatchWizard.rowCheckbox"));
    titleLabel_ = createCleanLabel({}, rowTitleFont.size, rowTitleFont.weight, ModernTheme::label(), Qt::AlignLeft, this);
    breadcrumbLabel_ = createCleanLabel({}, rowPathFont.size, rowPathFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    frequentBadgePill_ = new ModernBadgePill({}, ModernTheme::accentBlue(), 11, 18, 36, 10, {}, this);
    frequentBadgePill_->hide();
    actionBadgePill_ = new ModernBadgePill({}, ModernTheme::secondaryLabel(), 11, 20, 44, 12, {}, this);
    boundBadgePill_ = new ModernBadgePill({}, ModernTheme::secondaryLabel(), 11, 22, 64, 12, {}, this);
    boundBadgePill_->hide();
    strokePopUp_ = new GlassPopupButton(this);
    strokePopUp_->setObjectName(QStringLiteral("menuBatchWizard.strokePopUp"));
    strokePopUp_->setFont(SafeAttributedText::systemFont(11.5, FontWeight::semibold));
    strokePopUp_->hide();
    divider_ = new ModernHairlineDivider(this);
    // clicked, unlike toggled, is not emitted by setChecked(), so filling a recycled row in
    // configure() does not report a tick to the model.
    connect(checkbox_, &QCheckBox::clicked, this, [this](bool on) {
        if (onToggleSelected_) onToggleSelected_(on);
    });
    // The pop-up shows arrows but the model needs the stored pattern, so the index is looked up in
    // patternOptions_, which must stay in the same order as the pop-up's items.
    connect(strokePopUp_, &QComboBox::activated, this, [this](int index) {
        if (configuring_) return;
        if (index >= 0 && index < int(patternOptions_.size()) && onSelectPattern_) onSelectPattern_(patternOptions_[std::size_t(index)]);
    });
    // 54 is also the row height handed to RecycledRowList; configure() changes the width and keeps
    // this height.
    resize(640, 54);
}

// Refills a row that may have shown another candidate before. Both branches below therefore set or
// hide the checkbox, the bound pill, the pop-up and the frequent badge; a view left out of one
// branch would keep the earlier candidate's state.
void AppMenuBatchRowCellView::configure(const RankedMenuCandidate& candidate, bool isSelected, const std::optional<std::string>& assigned,
                                        const std::vector<std::string>& choices, double width, std::function<void(bool)> onToggle,
                                        std::function<void(const std::string&)> onPattern) {
    // Keeps the pop-up's handler quiet while its items are being rebuilt.
    configuring_ = true;
    onToggleSelected_ = std::move(onToggle);
    onSelectPattern_ = std::move(onPattern);
    resize(int(width), height());
    const auto& entry = candidate.entry;
    const QString breadcrumb = q(entry.breadcrumbDisplay());
    titleLabel_->setText(q(AppMenuItemEntry::cleanDisplayTitle(entry.title)));
    titleLabel_->setToolTip(breadcrumb);
    breadcrumbLabel_->setText(breadcrumb);
    breadcrumbLabel_->setToolTip(breadcrumb);
    // A bound command cannot be ticked again: its checkbox is cleared and disabled whatever
    // isSelected says, and the trigger it already has takes the place of the stroke pop-up. The
    // pill's text dereferences existingBoundTrigger, so isAlreadyBound() must imply that it is
    // set.
    if (candidate.isAlreadyBound()) {
        checkbox_->setChecked(false);
        checkbox_->setEnabled(false);
        titleLabel_->setColor(ModernTheme::secondaryLabel());
        boundBadgePill_->update(q(L10n::tr("menu_wizard.badge.already_bound_fmt", *candidate.existingBoundTrigger)), ModernTheme::secondaryLabel());
        boundBadgePill_->show();
        strokePopUp_->hide();
        frequentBadgePill_->hide();
        frequentWanted_ = false;
        patternOptions_.clear();
    } else {
        checkbox_->setChecked(isSelected);
        checkbox_->setEnabled(true);
        titleLabel_->setColor(ModernTheme::label());
        boundBadgePill_->hide();
        // The stroke can be picked only on a ticked row that has a pattern; a ticked row without
        // one shows no pop-up.
        if (isSelected && assigned) {
            // With no choices offered, the assigned pattern becomes the single option, so the
            // pop-up is not left empty.
            patternOptions_ = choices.empty() ? std::vector<std::string>{*assigned} : choices;
            strokePopUp_->clear();
            for (const auto& option : patternOptions_) strokePopUp_->addItem(q(GesturePattern::displayArrows(option)));
            const auto found = std::find(patternOptions_.begin(), patternOptions_.end(), *assigned);
            // setCurrentIndex() does not emit activated, so showing the current pattern sends
            // nothing back to the model.
            strokePopUp_->setCurrentIndex(found == patternOptions_.end() ? 0 : int(found - patternOptions_.begin()));
            strokePopUp_->setToolTip(ltext("menu_wizard.stroke_picker_tooltip"));
            strokePopUp_->show();
        } else {
            patternOptions_.clear();
            strokePopUp_->hide();
        }
        // Kept apart from the badge's visibility because layoutRow() may hide the badge for lack
        // of room, and a later, wider layout has to know that it is still wanted.
        frequentWanted_ = candidate.isFrequentlyUsed;
        if (frequentWanted_) frequentBadgePill_->update(ltext("menu_wizard.badge.frequent"), ModernTheme::accentBlue());
        frequentBadgePill_->setVisible(frequentWanted_);
    }
    // An entry without a shortcut, or with an empty one, gets the purple "direct" badge instead of
    // a blank pill.
    if (entry.shortcutDisplay && !entry.shortcutDisplay->empty()) {
        actionBadgePill_->update(shortcutText(entry), ModernTheme::secondaryLabel());
    } else {
        actionBadgePill_->update(ltext("menu_picker.badge.direct"), ModernTheme::accentPurple());
    }
    configuring_ = false;
    // Needed even when the width is unchanged: the pill texts and visible views may differ from
    // the last candidate's, and no resize event would follow.
    layoutRow(width);
}

// Places the row from right to left, with r as the right edge still free, and gives the remainder
// to the title. At w = 640 with a bound pill 96 wide, r goes from 622 to 518; a 44 wide action
// pill takes it to 466, and the title gets 420, from 42 to 462.
void AppMenuBatchRowCellView::layoutRow(double w) {
    if (w <= 80) return;
    const double h = std::max(double(height()), 50.0);
    // The top that centres a view of height x in the row: in a 54 high row a 20 high view starts
    // at 17 and a 26 high one at 14.
    auto centre = [h](double x) { return roundHalfAway((h - x) / 2); };
    checkbox_->setGeometry(14, int(centre(20)), 20, 20);
    double r = w - 18;
    // isVisibleTo(this) ignores whether the row itself is on screen, so a row laid out before it
    // is shown still reserves this space.
    if (boundBadgePill_->isVisibleTo(this)) {
        const double bw = std::clamp(pillNaturalWidth(boundBadgePill_, 64, 12), 96.0, 132.0);
        boundBadgePill_->setGeometry(int(r - bw), int(centre(22)), int(bw), 22);
        r = r - bw - 8;
    } else if (strokePopUp_->isVisibleTo(this)) {
        strokePopUp_->setGeometry(int(r - 96), int(centre(26)), 96, 26);
        r = r - 96 - 8;
    }
    const double aw = std::max(std::min(pillNaturalWidth(actionBadgePill_, 44, 12), 136.0), 0.0);
    actionBadgePill_->setGeometry(int(r - aw), int(centre(20)), int(aw), 20);
    r = r - aw - 8;
    if (frequentWanted_) {
        const double fw = std::min(pillNaturalWidth(frequentBadgePill_, 36, 10), 76.0);
        const double x = r - fw;
        // The frequent badge gives way first: it stays only if 140 is left for the title, which
        // starts at 42. With r = 466 and a badge 36 wide, x is 430 and 388 is left, so it shows;
        // with r = 126, x is 90 and only 48 is left, so it hides.
        if (x - 42 >= 140) {
            frequentBadgePill_->setGeometry(int(x), int(centre(18)), int(fw), 18);
            frequentBadgePill_->show();
            r = x - 8;
        } else {
            frequentBadgePill_->hide();
        }
    }
    // The title starts at 42, so taking 46 off r leaves a gap of 4 before the next view.
    const double tw = std::max(r - 46, 96.0);
    const auto& m = TextMeasurer::qt();
    const double t = ModernUI::cjkSafeSingleLineHeight(m, rowTitleFont), b = ModernUI::cjkSafeSingleLineHeight(m, rowPathFont);
    // Centres title and path as one block with 2 between them: lines of 16 and 14 make 32, which
    // starts at 11 in a 54 high row. The block does not start above 4.
    const double ty = std::max(centre(t + 2 + b), 4.0);
    titleLabel_->setGeometry(42, int(ty), int(tw), int(std::ceil(t)));
    breadcrumbLabel_->setGeometry(42, int(ty + t + 2), int(tw), int(std::ceil(b)));
    divider_->setGeometry(42, int(h - 1), int(std::max(w - 60, 0.0)), 1);
}

void AppMenuBatchRowCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRow(width());
}

// ---- The sheet -----------------------------------------------------------------------------------

AppMenuBatchBindSheet::AppMenuBatchBindSheet(AppMenuBatchBindModel::Options options, QWidget* parent)
    : QDialog(parent), model_(AppMenuBatchBindModel::create(std::move(options))) {
    // The fixed size is set before any child view exists. That works because Qt holds back a
    // hidden widget's resize event until it is shown, so layoutContent() is not run on views that
    // are still missing.
    setObjectName(QStringLiteral("menuBatchWizard.panel"));
    setWindowTitle(q(L10n::tr("menu_wizard.window_title", model_->targetAppName())));
    setFixedSize(int(contentWidth), int(contentHeight));
    buildContentViews();
    QPointer<AppMenuBatchBindSheet> self(this);
    // The model is shared and may outlive the sheet, so its callback holds a guarded pointer and
    // not a bare this.
    model_->onChange = [self] {
        if (self) self->refresh();
    };
    // Fills what buildContentViews() leaves empty, such as the summary and the commit button's
    // title, and gives the views their first geometry.
    refresh();
}

// The guarded pointer in the callback is cleared only later, by a base class destructor. Dropping
// the callback here keeps a late change from running refresh() on a half-destroyed sheet.
AppMenuBatchBindSheet::~AppMenuBatchBindSheet() { model_->onChange = nullptr; }

QWidget* AppMenuBatchBindSheet::offlineBanner() const { return offlineBannerView_; }

// Creates the views and wires them to the model, once per sheet. Sizes given here are
// placeholders; layoutContent() sets the real geometry, and refresh() sets whatever depends on the
// model's state.
void AppMenuBatchBindSheet::buildContentViews() {
    appIconView_ = new SymbolImageView(this);
    appIconView_->setSymbol(QStringLiteral("app"), 26);
    appIconView_->setTint(ModernTheme::accentBlue());
    const std::string& bundle = model_->targetBundleId();
    // The generic symbol is for a specific application, so it stays hidden when the bundle id is
    // empty or "*".
    appIconView_->setVisible(!bundle.empty() && bundle != "*");
    // A real icon replaces the symbol. The hidden symbol view is still placed by layoutContent(),
    // which copies its geometry to this label.
    if (const QIcon icon = applicationIcon(bundle); !icon.isNull()) {
        appIconLabel_ = new QLabel(this);
        appIconLabel_->setPixmap(icon.pixmap(QSize(34, 34), devicePixelRatioF()));
        appIconView_->hide();
    }
    const QString title = q(L10n::tr("menu_wizard.header.title_fmt", model_->targetAppName()));
    headerTitleLabel_ = createCleanLabel(title, 15, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, this);
    headerTitleLabel_->setToolTip(title);
    headerTitleLabel_->setObjectName(QStringLiteral("menuBatchWizard.title"));
    headerSubtitleLabel_ = ModernUI::makeWrappingLabel(ltext("menu_wizard.header.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                       Qt::AlignLeft, this);
    headerSubtitleLabel_->setToolTip(headerSubtitleLabel_->text());
    headerSubtitleLabel_->setObjectName(QStringLiteral("menuBatchWizard.subtitle"));
    refreshButton_ = new ModernGlassButton({}, ModernGlassButtonKind::secondary, this);
    refreshButton_->setLeadingSymbol(QStringLiteral("arrow.clockwise"), 12.5);
    refreshButton_->setCustomTintColor(ModernTheme::secondaryLabel());
    refreshButton_->setToolTip(ltext("menu_picker.btn.refresh_tooltip"));
    refreshButton_->setAccessibleName(ltext("menu_picker.btn.refresh_tooltip"));
    refreshButton_->setObjectName(QStringLiteral("menuBatchWizard.refresh"));
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { model_->reloadMenuCatalog(true); });

    searchField_ = new GlassTextField(this);
    searchField_->setPlaceholderText(ltext("menu_picker.search_placeholder"));
    searchField_->setObjectName(QStringLiteral("menuBatchWizard.search"));
    // Lets eventFilter() follow input method composition in the field, which textChanged alone
    // does not reveal.
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Nothing is searched while a word is still being composed; eventFilter() sends the
        // finished text. The comparison skips a query the model already has.
        if (!composing_ && text.toStdString() != model_->searchQuery()) model_->setSearchQuery(text.toStdString());
    });
    QPointer<AppMenuBatchBindSheet> self(this);
    filterBar_ = makeMenuScopeFilterBar(this, [self](AppMenuFullCatalog::FilterScope scope) {
        if (self) self->model_->selectFilterScope(scope);
    });
    filterBar_->setObjectName(QStringLiteral("menuBatchWizard.filterBar"));

    offlineBannerView_ = new ModernCardBox(QRectF(0, 0, 10, 24), 8, this);
    offlineBannerView_->setObjectName(QStringLiteral("menuBatchWizard.offlineBanner"));
    offlineBannerView_->hide();
    offlineIconView_ = new SymbolImageView(offlineBannerView_);
    offlineIconView_->setSymbol(QStringLiteral("clock.arrow.circlepath"), 11.5);
    offlineIconView_->setTint(ModernTheme::secondaryLabel());
    offlineLabel_ = createCleanLabel(ltext("menu_picker.offline_banner"), 11, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, offlineBannerView_);
    offlineLabel_->setToolTip(offlineLabel_->text());

    listCard_ = new ModernCardBox(QRectF(0, 0, 10, 10), 12, this);
    listCard_->setObjectName(QStringLiteral("menuBatchWizard.listCard"));
    table_ = new RecycledRowList(54, 4, 4, listCard_);
    table_->setObjectName(QStringLiteral("menuBatchWizard.table"));
    table_->makeRow = [](QWidget* parent) { return new AppMenuBatchRowCellView(parent); };
    // Runs whenever the list binds a row view to an index. The index refers to the model's current
    // filtered list, which may have become shorter, hence the range check.
    table_->configureRow = [self](QWidget* row, int index, double width) {
        if (!self) return;
        const auto& model = *self->model_;
        const auto& rows = model.filteredCandidates();
        if (index < 0 || index >= int(rows.size())) return;
        const auto& candidate = rows[std::size_t(index)];
        // The callbacks below keep the entry's id rather than its index, because filtering or
        // searching can put another entry at that index before they run.
        const std::string id = candidate.entry.entryID;
        const bool ticked = model.isSelected(id);
        std::optional<std::string> assigned;
        if (const auto it = model.assignedPatterns().find(id); it != model.assignedPatterns().end()) assigned = it->second;
        // Only ticked rows show a stroke pop-up, so the choices are not asked for on the others.
        const auto choices = ticked ? model.availableStrokeChoices(id) : std::vector<std::string>{};
        // The row views keep these callbacks until they are next configured; a weak pointer stops
        // them from keeping the model alive.
        std::weak_ptr<AppMenuBatchBindModel> weak = self->model_;
        static_cast<AppMenuBatchRowCellView*>(row)->configure(
            candidate, ticked, assigned, choices, width,
            [weak, id](bool on) {
                if (auto m = weak.lock()) m->setEntrySelected(on, id);
            },
            [weak, id](const std::string& pattern) {
                // After the pop-up's own signal: the reload rebuilds its items.
                if (auto m = weak.lock()) QTimer::singleShot(0, [weak, id, pattern] {
                    // Locked again because the timer is not tied to the sheet and the model may be
                    // gone by the time it fires.
                    if (auto again = weak.lock()) again->setCustomPattern(pattern, id);
                });
            });
    };
    stateView_ = new AppMenuStateView(AppMenuStateView::Metrics::sheet(), QStringLiteral("menuBatchWizard"), listCard_);
    stateView_->hide();
    stateView_->onPrimary = [self] {
        if (self) self->model_->statePrimaryClicked();
    };
    stateView_->onSecondary = [self] {
        if (self) self->model_->reloadMenuCatalog(true);
    };

    footerDivider_ = new ModernHairlineDivider(this);
    selectionSummaryLabel_ = createCleanLabel({}, 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    selectionSummaryLabel_->setObjectName(QStringLiteral("menuBatchWizard.selectionSummary"));
    auto smallButton = [this](const char* key, const char* id) {
        auto* b = new ModernGlassButton(ltext(key), ModernGlassButtonKind::secondary, this);
        b->setControlSize(KitControlSize::small);
        b->setFont(SafeAttributedText::systemFont(11.5, FontWeight::semibold));
        b->setObjectName(QString::fromLatin1(id));
        return b;
    };
    selectRecommendedButton_ = smallButton("menu_wizard.btn.select_recommended", "menuBatchWizard.selectRecommended");
    connect(selectRecommendedButton_, &QAbstractButton::clicked, this, [this] { model_->applyAutomaticPreselection(); });
    clearSelectionButton_ = smallButton("menu_wizard.btn.clear_selection", "menuBatchWizard.clearSelection");
    connect(clearSelectionButton_, &QAbstractButton::clicked, this, [this] { model_->clearSelection(); });
    errorLabel_ = createCleanLabel({}, 11.5, FontWeight::medium, ModernTheme::accentRedText(), Qt::AlignLeft, this);
    errorLabel_->setObjectName(QStringLiteral("menuBatchWizard.errorLabel"));
    errorLabel_->hide();
    skipButton_ = new ModernGlassButton(ltext("menu_wizard.btn.skip"), ModernGlassButtonKind::secondary, this);
    skipButton_->setObjectName(QStringLiteral("menuBatchWizard.skip"));
    // Does not close the window itself: refresh() does that once the model reports that it is
    // dismissed.
    connect(skipButton_, &QAbstractButton::clicked, this, [this] { model_->dismiss(); });
    commitButton_ = new ModernGlassButton({}, ModernGlassButtonKind::primary, this);
    commitButton_->setObjectName(QStringLiteral("menuBatchWizard.commit"));
    connect(commitButton_, &QAbstractButton::clicked, this, [this] { model_->commit(); });
}

// Copies the model's whole state into the views, so it can run after any change without knowing
// what changed. A dismissed model leads to closing and an early return, which leaves the old
// contents in place.
void AppMenuBatchBindSheet::refresh() {
    if (model_->isDismissed()) {
        if (!closing_ && isVisible()) {
            // close() runs closeEvent() before it returns. The flag tells that handler that the
            // model is already dismissed, and it is cleared afterwards so that a sheet presented
            // again can still be closed by its own button.
            closing_ = true;
            close();
            closing_ = false;
        }
        return;
    }
    filterBar_->select(int(model_->currentScope()));
    const bool list = model_->showsList();
    table_->setVisible(list);
    // The list and the state view share the same rectangle in the card, so exactly one of them is
    // shown.
    stateView_->setVisible(!list);
    if (!list) stateView_->apply(model_->statePresentation(), model_->viewState().kind == AppMenuLoadKind::loaded);
    // The count must come from filteredCandidates(), the list that the row callback indexes. It is
    // 0 while the state view is showing.
    table_->setRowCount(list ? int(model_->filteredCandidates().size()) : 0);
    const QString summary = q(model_->summaryText());
    selectionSummaryLabel_->setText(summary);
    selectionSummaryLabel_->setToolTip(summary);
    selectRecommendedButton_->setEnabled(model_->canSelectRecommended());
    // Clearing follows the same condition as committing, so the two buttons are enabled and
    // disabled together.
    clearSelectionButton_->setEnabled(model_->canCommit());
    commitButton_->setEnabled(model_->canCommit());
    commitButton_->setText(q(model_->commitTitle()));
    errorLabel_->setText(q(model_->errorText()));
    errorLabel_->setToolTip(errorLabel_->text());
    errorLabel_->setVisible(!model_->errorText().empty());
    // Comes last because the layout depends on what was just set: button and summary widths follow
    // their texts, and the error line takes space only when visible.
    layoutContent();
}

// Works down from the header through the search row and banner, and up from the footer through the
// error line; the list card takes what is left between row and listEnd.
void AppMenuBatchBindSheet::layoutContent() {
    const double w = std::max(double(width()), 520.0);
    const double h = std::max(double(height()), 380.0);
    // Header.
    const double column = std::max(w - 124, 160.0);
    const double titleHeight = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), FontSpec{15, FontWeight::bold}));
    const double subtitleHeight = headerSubtitleLabel_->heightForWidth(int(column));
    // At least as high as the 34 icon; the icon, button and text block are then each centred in
    // it. A title of 19 and a subtitle of 15 give 36, so the icon starts 1 below the top margin.
    const double header = std::max(titleHeight + 2 + subtitleHeight, 34.0);
    const double top = 16;
    appIconView_->setGeometry(20, int(top + roundHalfAway((header - 34) / 2)), 34, 34);
    if (appIconLabel_) appIconLabel_->setGeometry(appIconView_->geometry());
    refreshButton_->setGeometry(int(w - 48), int(top + roundHalfAway((header - 28) / 2)), 28, 28);
    const double textTop = top + roundHalfAway((header - (titleHeight + 2 + subtitleHeight)) / 2);
    headerTitleLabel_->setGeometry(66, int(textTop), int(column), int(titleHeight));
    headerSubtitleLabel_->setGeometry(66, int(textTop + titleHeight + 2), int(column), int(std::ceil(subtitleHeight)));
    // Search row.
    const double searchTop = top + header + 12;
    // The filter bar takes 48% of the row within its limits and the search field the rest, less a
    // gap of 10: at w = 640 that is 288 and 302.
    const double filterWidth = std::clamp(roundHalfAway(0.48 * (w - 40)), 248.0, 312.0);
    const double searchWidth = std::max(w - 40 - filterWidth - 10, 160.0);
    searchField_->setGeometry(20, int(searchTop), int(searchWidth), 28);
    filterBar_->setGeometry(int(20 + searchWidth + 10), int(searchTop), int(filterWidth), 28);
    double row = searchTop + 36;
    // Offline banner.
    const bool banner = model_->showsOfflineBanner();
    offlineBannerView_->setVisible(banner);
    if (banner) {
        const double bw = w - 40;
        offlineBannerView_->setGeometry(20, int(row), int(bw), 24);
        // The icon and label are children of the banner, so their positions are relative to it.
        offlineIconView_->setGeometry(10, 5, 14, 14);
        const double lh = std::max(std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), FontSpec{11, FontWeight::medium})), 1.0);
        offlineLabel_->setGeometry(28, int(roundHalfAway((24 - lh) / 2)), int(std::max(bw - 36, 80.0)), int(lh));
        row += 32;
    }
    // Footer.
    const double f = h - 56;
    footerDivider_->setGeometry(0, int(f), int(w), 1);
    const double cw = fitWidthToTitle(commitButton_, 146, 26);
    // The offsets centre the buttons in the 56 high footer: 13 for those 30 high and, further
    // down, 15 for the small ones 26 high.
    const double bt = roundHalfAway(f + 13);
    commitButton_->setGeometry(int(w - 20 - cw), int(bt), int(cw), 30);
    const double sw = fitWidthToTitle(skipButton_, 74, 22);
    skipButton_->setGeometry(int(w - 20 - cw - 10 - sw), int(bt), int(sw), 30);
    const double rw = fitWidthToTitle(selectRecommendedButton_, 74, 18);
    const double clw = fitWidthToTitle(clearSelectionButton_, 56, 16);
    const double skipLeft = w - 20 - cw - 10 - sw;
    // The space the summary may use once both small buttons and their gaps are placed before Skip.
    // With w = 640 and button widths of 146, 74, 74 and 56, Skip starts at 390 and room is 356 -
    // 130 - 16 = 210, so Clear ends at 374.
    const double room = (skipLeft - 14 >= 140 ? skipLeft - 34 : 120) - rw - clw - 16;
    const double textWidth = std::ceil(selectionSummaryLabel_->naturalWidth()) + 4;
    // A short summary takes just its own width, so the small buttons follow the text directly; a
    // long one is limited to the room, but not below 64.
    const double summaryWidth = std::min(std::max(room, 64.0), std::max(textWidth, 64.0));
    const double summaryHeight = std::max(std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), FontSpec{12, FontWeight::medium})), 1.0);
    selectionSummaryLabel_->setGeometry(20, int(roundHalfAway(f + (56 - summaryHeight) / 2)), int(summaryWidth), int(summaryHeight));
    const double small = roundHalfAway(f + 15);
    selectRecommendedButton_->setGeometry(int(20 + summaryWidth + 8), int(small), int(rw), 26);
    clearSelectionButton_->setGeometry(int(20 + summaryWidth + 8 + rw + 6), int(small), int(clw), 26);
    // Error line and list card.
    double listEnd = f - 12;
    if (errorLabel_->isVisibleTo(this)) {
        const double eh = std::max(std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), FontSpec{11.5, FontWeight::medium})), 1.0);
        errorLabel_->setGeometry(20, int(f - 6 - eh), int(w - 40), int(eh));
        listEnd = f - 6 - eh - 8;
    }
    const double cardHeight = std::max(listEnd - row, 140.0);
    listCard_->setGeometry(20, int(row), int(w - 40), int(cardHeight));
    const QRect inner(2, 2, int(w - 44), int(cardHeight - 4));
    table_->setGeometry(inner);
    stateView_->setGeometry(inner);
    // Called directly because setGeometry() with an unchanged rectangle sends no resize event,
    // although the state's texts may have changed.
    stateView_->layoutContents();
}

// Shows the sheet over hostWindow, or on its own when the host is null, hidden or minimised. The
// model is reopened first, since refresh() does nothing useful for a sheet whose model is still
// dismissed.
void AppMenuBatchBindSheet::present(QWidget* hostWindow) {
    model_->reopen();
    if (hostWindow && hostWindow->isVisible() && !hostWindow->isMinimized()) {
        KitAppearance::setOverride(this, KitAppearance::of(hostWindow));
        // Passing the flags keeps the sheet a window of its own instead of a child drawn inside
        // the host. setParent() also hides the widget, so show() has to come after it.
        setParent(hostWindow, windowFlags() | Qt::Dialog);
        // Set before show(), because Qt does not apply a change of modality to a window that is
        // already visible.
        setWindowModality(Qt::WindowModal);
        const QRect frame = hostWindow->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    model_->presented();
    show();
    raise();
    activateWindow();
    searchField_->setFocus();
}

// The background is resolved on each paint, so it follows the appearance taken over from the host
// in present().
void AppMenuBatchBindSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

void AppMenuBatchBindSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutContent();
}

void AppMenuBatchBindSheet::keyPressEvent(QKeyEvent* event) {
    // Handled here because QDialog's own Escape calls reject(), which would hide the sheet without
    // dismissing the model.
    if (event->key() == Qt::Key_Escape) {
        model_->dismiss();
        return;
    }
    // Return is offered to the commit button first; keys not handled there go on to QDialog.
    if (pressButtonForReturn(this, *event, commitButton_)) return;
    QDialog::keyPressEvent(event);
}

void AppMenuBatchBindSheet::closeEvent(QCloseEvent* event) {
    // The window's own close button closes the sheet like Skip.
    if (!closing_) model_->dismiss();
    QDialog::closeEvent(event);
}

// Tracks whether the search field holds unfinished input method text, and sends the query once the
// composition ends.
bool AppMenuBatchBindSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_ && event->type() == QEvent::InputMethod) {
        // The filter runs before the field handles the event, so composing_ is already false when
        // the committed text raises textChanged.
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        if (!composing_) {
            QPointer<AppMenuBatchBindSheet> self(this);
            // The field has not yet taken in the committed text, so it is read on the next turn of
            // the event loop. The comparison avoids a second search when textChanged has already
            // passed the text on.
            QTimer::singleShot(0, this, [self] {
                if (self && self->searchField_->text().toStdString() != self->model_->searchQuery()) {
                    self->model_->setSearchQuery(self->searchField_->text().toStdString());
                }
            });
        }
    }
    // The event is passed on, since the field itself still has to process the input.
    return QDialog::eventFilter(watched, event);
}

} // namespace morvane::app
