/*
 * Shows a pop-up in which a menu command of an application is found by search, scope filter or
 * keyboard and passed to the owner through onSelectEntry. User input goes to the model, and the
 * model answers through onChange, which runs refresh() to copy its state into the filter bar, the
 * list, the state view and the geometry. The application list is separate: refresh() does not
 * refill it, so a change of the options needs rebuildAppPopUp() too. Positions come from
 * AppMenuPickerLayout::compute(), which works on plain numbers, and layoutContent() applies them.
 * Closures kept by the model and the list hold a QPointer, because they may be called after the
 * popover is gone.
 */
#include "MorvaneApp/UI/Menus/AppMenuPickerPopover.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"
#include "MorvaneApp/UI/Menus/AppMenuStateView.hpp"
#include "MorvaneApp/UI/Menus/RecycledRowList.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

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
// Stored as item data to tell the "choose other" row from the rest: applications carry 0 and the
// placeholder carries 1, so this value must differ from both.
constexpr int chooseOtherTag = -99;
// Used both to create the labels and to measure them in layoutRow(); if the two uses drifted
// apart, the text would no longer fit its line height.
const FontSpec titleFont{13, FontWeight::semibold};
const FontSpec breadcrumbFont{11, FontWeight::regular};

} // namespace

// ---- Rows ------------------------------------------------------------------------------------

AppMenuPickerRowCellView::AppMenuPickerRowCellView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppMenuPickerRowCellView"));
    titleLabel_ = createCleanLabel({}, titleFont.size, titleFont.weight, ModernTheme::label(), Qt::AlignLeft, this);
    breadcrumbLabel_ = createCleanLabel({}, breadcrumbFont.size, breadcrumbFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    badgePill_ = new ModernBadgePill({}, ModernTheme::secondaryLabel(), 11, 20, 44, 12, {}, this);
    divider_ = new ModernHairlineDivider(this);
    // The children let the mouse through, so presses and hovering reach the row itself wherever
    // the pointer is.
    for (QWidget* w : std::initializer_list<QWidget*>{titleLabel_, breadcrumbLabel_, badgePill_, divider_}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    resize(440, 48);
}

// Refills a row, which may have shown another entry before. The selection is not touched here; the
// caller sets it afterwards with setSelected().
void AppMenuPickerRowCellView::configure(const AppMenuItemEntry& entry, double width) {
    resize(int(width), height());
    titleLabel_->setText(q(AppMenuItemEntry::cleanDisplayTitle(entry.title)));
    // Grey marks a disabled command but does not block it: a click on the row is reported in the
    // same way.
    titleLabel_->setColor(entry.isEnabled ? ModernTheme::label() : ModernTheme::secondaryLabel());
    const QString breadcrumb = q(entry.breadcrumbDisplay());
    breadcrumbLabel_->setText(breadcrumb);
    breadcrumbLabel_->setToolTip(breadcrumb);
    titleLabel_->setToolTip(breadcrumb);
    // The row needs the text as well, since its labels are transparent to the mouse and the row is
    // what the pointer meets.
    setToolTip(breadcrumb);
    // An empty shortcut string counts as no shortcut and gets the "direct" badge. The test looks
    // at shortcutDisplay, while the text shown may be the desktop form from shortcutText().
    if (entry.shortcutDisplay && !entry.shortcutDisplay->empty()) {
        badgePill_->update(shortcutText(entry), ModernTheme::secondaryLabel());
    } else {
        badgePill_->update(ltext("menu_picker.badge.direct"), ModernTheme::accentPurple());
    }
    // Needed even though resize() above may already have caused a layout: that one ran with the
    // old badge text, and the badge's width decides how much room the title gets. Without a change
    // of width there would be no layout at all.
    layoutRow(width);
}

// Places the badge from the right edge first and gives the title and the menu path what is left.
// For a width of 440, a height of 48 and a badge text 30 wide, the badge is 44 wide at x 378 and y
// 14, the texts are 378 - 24 = 354 wide, and the divider lies at y 47.
void AppMenuPickerRowCellView::layoutRow(double w) {
    // Too narrow to lay out: the previous geometry stays.
    if (w <= 40) return;
    const auto& m = TextMeasurer::qt();
    const double h = std::max(double(height()), 44.0);
    // The badge is its text plus 12, held between 44 and 148: a text of 30 gives 44, one of 200
    // gives 148.
    const double p = std::min(std::ceil(std::max(ModernUI::naturalSingleLineWidth(m, badgePill_->text(), FontSpec{11, FontWeight::medium}) + 12, 44.0)), 148.0);
    const QRectF pill(w - 18 - p, roundHalfAway((h - 20) / 2), std::max(p, 0.0), 20);
    badgePill_->setGeometry(pill.toRect());
    const double textWidth = std::max(pill.left() - 14 - 10, 80.0);
    const double t = ModernUI::cjkSafeSingleLineHeight(m, titleFont), b = ModernUI::cjkSafeSingleLineHeight(m, breadcrumbFont);
    // Centres the two lines as one block with a gap of 2, never closer than 4 to the top. With
    // line heights 16 and 14 in a row of 48 the block is 32 high, so the title starts at 8 and the
    // path at 26.
    const double ty = std::max(roundHalfAway((h - (t + 2 + b)) / 2), 4.0);
    titleLabel_->setGeometry(14, int(ty), int(textWidth), int(std::ceil(t)));
    breadcrumbLabel_->setGeometry(14, int(ty + t + 2), int(textWidth), int(std::ceil(b)));
    divider_->setGeometry(14, int(h - 1), int(std::max(w - 32, 0.0)), 1);
}

void AppMenuPickerRowCellView::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

// Paints just the selection; the labels, badge and divider draw themselves on top as child
// widgets. A row of 440 by 48 gets a rounded fill of 428 by 44.
void AppMenuPickerRowCellView::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ModernTheme::sidebarSelectionFill().resolve(KitAppearance::of(this)));
    p.drawRoundedRect(QRectF(6, 2, width() - 12, height() - 4), 8, 8);
}

// QWidget ignores a press by default, which would pass it on to the parent widget; accepting it
// ends it at the row.
void AppMenuPickerRowCellView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void AppMenuPickerRowCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRow(width());
}

// ---- Layout ------------------------------------------------------------------------------------

AppMenuPickerLayout AppMenuPickerLayout::compute(double width, double height, bool locked, double headingHeight, bool banner,
                                                 double bannerLabelHeight) {
    AppMenuPickerLayout l;
    const double w = std::max(width, 320.0);
    l.refresh = QRectF(w - 40, 12, 28, 28);
    if (locked) {
        l.icon = QRectF(12, 16, 20, 20);
        const double hh = std::max(std::ceil(headingHeight), 1.0);
        l.heading = QRectF(38, roundHalfAway(12 + (28 - hh) / 2), std::max(l.refresh.left() - 46, 80.0), hh);
    } else {
        l.popUp = QRectF(12, 12, std::max(l.refresh.left() - 20, 120.0), 28);
    }
    l.search = QRectF(12, 48, w - 24, 28);
    l.filterBar = QRectF(12, 84, w - 24, 28);
    double top = 118;
    l.bannerShown = banner;
    // The banner grows with its wrapped text and pushes the list down. A label height of 14 gives
    // a banner of 24 and a list top of 118 + 24 + 6 = 148; a height of 28 gives 38 and 162.
    if (banner) {
        const double lw = std::max(w - 58, 60.0);
        const double bh = std::max(bannerLabelHeight + 10, 24.0);
        l.banner = QRectF(12, 118, w - 24, bh);
        // Relative to the banner, not the popover, because the icon and the label are children of
        // the banner view.
        l.bannerIcon = QRectF(8, roundHalfAway((bh - 14) / 2), 14, 14);
        const double lh = std::max(std::ceil(bannerLabelHeight), 1.0);
        l.bannerLabel = QRectF(26, roundHalfAway((bh - lh) / 2), lw, lh);
        top = 118 + bh + 6;
    }
    // Takes the remaining height less 4, but at least 80. With a height of 400 and a top of 148
    // the list is 248 high.
    l.list = QRectF(0, top, w, std::max(std::max(height, 260.0) - top - 4, 80.0));
    return l;
}

// ---- The popover -------------------------------------------------------------------------------

AppMenuPickerPopover::AppMenuPickerPopover(AppMenuPickerModel::Options options, ApplicationChooser chooser, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      model_(AppMenuPickerModel::create(std::move(options))),
      chooseApplication_(std::move(chooser)),
      measurer_(TextMeasurer::qt()) {
    setObjectName(QStringLiteral("menuPicker.root"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget is still hidden, so Qt holds the resize event back until it is shown. Otherwise
    // resizeEvent() would run layoutContent() before build() has made the child widgets.
    resize(int(contentWidth), int(contentHeight));
    build();
    QPointer<AppMenuPickerPopover> self(this);
    // Connected after build(), so that a change reported by the model finds the widgets in place;
    // refresh() does not check them for null.
    model_->onChange = [self] {
        if (self) self->refresh();
    };
    model_->onSelectEntry = [self](const AppMenuItemEntry& entry) {
        // The owner's onSelectEntry is looked up when an entry is chosen, so it may be set after
        // construction or left empty.
        if (self && self->onSelectEntry) self->onSelectEntry(entry, self->model_->selectedApp());
    };
    model_->onClose = [self] {
        if (self) self->closePopover();
    };
    refresh();
}

// The QPointer in the callbacks turns null just in the base class destructor, after this class's
// own members have been destroyed. Dropping the callbacks first keeps the model from calling into
// a half-destroyed popover.
AppMenuPickerPopover::~AppMenuPickerPopover() {
    model_->onChange = nullptr;
    model_->onSelectEntry = nullptr;
    model_->onClose = nullptr;
}

void AppMenuPickerPopover::build() {
    appIconView_ = new SymbolImageView(this);
    appIconView_->setSymbol(QStringLiteral("app"), 16);
    appIconView_->setTint(ModernTheme::secondaryLabel());
    lockedAppTitleLabel_ = createCleanLabel({}, 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    lockedAppTitleLabel_->setObjectName(QStringLiteral("menuPicker.lockedAppTitle"));
    appPopUp_ = new GlassPopupButton(this);
    appPopUp_->setObjectName(QStringLiteral("menuPicker.appPopUp"));
    appPopUp_->setIconSize(QSize(16, 16));
    // Escape in the open application list closes the list alone. On X11 the list takes the
    // key's shortcut check and closes, and the key itself then reaches the pop-up button and,
    // unhandled there, this popover, which would close with it.
    appPopUp_->installEventFilter(this);
    appPopUp_->view()->installEventFilter(this);
    // With a locked application its own icon replaces the generic symbol. When none is found
    // appIconLabel_ stays null, and layoutContent() reads that as the sign to show the symbol.
    if (const auto& locked = model_->lockedTargetApp()) {
        if (const QIcon icon = applicationIcon(locked->bundleIdentifier); !icon.isNull()) {
            appIconLabel_ = new QLabel(this);
            appIconLabel_->setPixmap(icon.pixmap(QSize(20, 20), devicePixelRatioF()));
            appIconView_->hide();
        }
    }
    refreshButton_ = new ModernGlassButton({}, ModernGlassButtonKind::secondary, this);
    refreshButton_->setLeadingSymbol(QStringLiteral("arrow.clockwise"), 12.5);
    refreshButton_->setCustomTintColor(ModernTheme::secondaryLabel());
    refreshButton_->setToolTip(ltext("menu_picker.btn.refresh_tooltip"));
    refreshButton_->setAccessibleName(ltext("menu_picker.btn.refresh_tooltip"));
    refreshButton_->setObjectName(QStringLiteral("menuPicker.refresh"));
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { model_->refreshClicked(); });
    rebuildAppPopUp();
    // Qt emits activated when the user picks an item, not when setCurrentIndex() is called, so
    // putting the index back in code does not come round to this handler.
    connect(appPopUp_, &QComboBox::activated, this, [this](int index) {
        if (rebuildingPopUp_) return;
        if (appPopUp_->itemData(index).toInt() == chooseOtherTag) {
            // The "choose other" row is not an application. The pop-up goes back to the current
            // one before the chooser opens, so a cancelled choice leaves the right name showing.
            appPopUp_->setCurrentIndex(std::max(model_->selectedAppIndex(), 0));
            if (!chooseApplication_) return;
            QPointer<AppMenuPickerPopover> self(this);
            chooseApplication_([self](std::optional<std::pair<std::string, std::string>> chosen) {
                // The answer may come after the popover is gone, or carry nothing when no
                // application was chosen; both leave the state as it was.
                if (!self || !chosen) return;
                // A chosen application that runs is offered as running: its menus are read at once.
                const auto workspace = platform::services()->workspace;
                const bool running = workspace && !workspace->applications(chosen->first).empty();
                self->model_->handleApplicationChoice(chosen->first, chosen->second, running);
                // The choice may have changed the options or the selected index, and refresh()
                // does not refill the pop-up.
                self->rebuildAppPopUp();
            });
            return;
        }
        // The combo index is passed on as the option index, which holds because rebuildAppPopUp()
        // adds the applications first and in the model's order.
        model_->selectAppOption(index);
    });

    searchField_ = new GlassTextField(this);
    searchField_->setPlaceholderText(ltext("menu_picker.search_placeholder"));
    searchField_->setObjectName(QStringLiteral("menuPicker.search"));
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text that changes during input method composition is not searched for; eventFilter()
        // passes the final text on once the composition ends.
        if (composing_) return;
        if (text.toStdString() != model_->searchQuery()) model_->setSearchQuery(text.toStdString());
    });

    QPointer<AppMenuPickerPopover> self(this);
    filterBar_ = makeMenuScopeFilterBar(this, [self](AppMenuFullCatalog::FilterScope scope) {
        if (self) self->model_->selectFilterScope(scope);
    });
    filterBar_->setObjectName(QStringLiteral("menuPicker.filterBar"));

    offlineBannerView_ = new ModernCardBox(QRectF(0, 0, 10, 24), 8, this);
    offlineBannerView_->setObjectName(QStringLiteral("menuPicker.offlineBanner"));
    offlineBannerView_->hide();
    offlineIconView_ = new SymbolImageView(offlineBannerView_);
    offlineIconView_->setSymbol(QStringLiteral("clock.arrow.circlepath"), 11.5);
    offlineIconView_->setTint(ModernTheme::secondaryLabel());
    offlineLabel_ = ModernUI::makeWrappingLabel(ltext("menu_picker.offline_banner"), 11, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                                offlineBannerView_);
    offlineLabel_->setToolTip(offlineLabel_->text());

    table_ = new RecycledRowList(48, 4, 4, this);
    table_->setObjectName(QStringLiteral("menuPicker.table"));
    table_->makeRow = [](QWidget* parent) { return new AppMenuPickerRowCellView(parent); };
    // The cast relies on makeRow above creating this very row type, so the two have to change
    // together. An index outside the current entries leaves the row untouched.
    table_->configureRow = [self](QWidget* row, int index, double width) {
        if (!self) return;
        auto* cell = static_cast<AppMenuPickerRowCellView*>(row);
        const auto& entries = self->model_->filteredEntries();
        if (index < 0 || index >= int(entries.size())) return;
        cell->configure(entries[std::size_t(index)], width);
        // Set on each fill, because a reused row still carries the selection mark of the entry it
        // showed before.
        cell->setSelected(index == self->model_->selectedRow());
    };
    // A click commits the entry at once, whereas the keyboard goes through handleEditCommand() in
    // eventFilter().
    table_->onRowClicked = [self](int index) {
        if (self) self->model_->commitEntrySelection(index);
    };

    auto* state = new AppMenuStateView(AppMenuStateView::Metrics::picker(), QStringLiteral("menuPicker"), this);
    state->hide();
    state->onPrimary = [self] {
        if (self) self->model_->statePrimaryClicked();
    };
    state->onSecondary = [self] {
        if (self) self->model_->refreshClicked();
    };
    // refresh() and layoutStateContainer() cast stateContainer_ back to AppMenuStateView, so it
    // must keep pointing at that type. The pointers below are taken from this view and live no
    // longer than it does.
    stateContainer_ = state;
    loadingSpinner_ = state->spinner();
    stateIconView_ = state->iconView();
    stateTitleLabel_ = state->titleLabel();
    stateSubtitleLabel_ = state->subtitleLabel();
    statePrimaryButton_ = state->primaryButton();
    stateSecondaryButton_ = state->secondaryButton();
}

// Refills the application list; with a locked application the pop-up is hidden and stays empty.
// Three options take indexes 0 to 2, the separator 3 and "choose other" 4; without options the
// placeholder takes index 0. The separator and the last row are added when there is a chooser to
// call.
void AppMenuPickerPopover::rebuildAppPopUp() {
    if (model_->lockedTargetApp()) return;
    // Tells the activated handler to ignore anything that arrives while the items are being
    // replaced.
    rebuildingPopUp_ = true;
    appPopUp_->clear();
    for (const auto& option : model_->appOptions()) {
        const QIcon icon = applicationIcon(option.bundleIdentifier);
        if (icon.isNull()) {
            appPopUp_->addItem(q(option.appName), 0);
        } else {
            appPopUp_->addItem(icon, q(option.appName), 0);
        }
    }
    if (model_->appOptions().empty()) appPopUp_->addItem(ltext("menu_picker.app.none_placeholder"), 1);
    if (chooseApplication_) {
        appPopUp_->insertSeparator(appPopUp_->count());
        appPopUp_->addItem(ltext("menu_picker.app.choose_other"), chooseOtherTag);
    }
    // A negative index from the model, meaning no selection, falls back to the first item.
    appPopUp_->setCurrentIndex(std::max(model_->selectedAppIndex(), 0));
    rebuildingPopUp_ = false;
}

// Brings the widgets in line with the model. Visibility has to be settled before layoutContent(),
// because the state view's contents are laid out just when it is the visible one.
void AppMenuPickerPopover::refresh() {
    // The scope's enum value serves as the segment index, so the segments must keep the order of
    // FilterScope.
    filterBar_->select(int(model_->currentScope()));
    const bool list = model_->showsList();
    table_->setVisible(list);
    stateContainer_->setVisible(!list);
    auto* state = static_cast<AppMenuStateView*>(stateContainer_);
    if (!list) state->apply(model_->statePresentation(), model_->viewState().kind == AppMenuLoadKind::loaded);
    // The count is set before scrolling, so that the selected row exists in the list by then.
    // While the state view shows, the list is emptied.
    table_->setRowCount(list ? int(model_->filteredEntries().size()) : 0);
    if (list && model_->selectedRow() >= 0) table_->scrollRowToVisible(model_->selectedRow());
    layoutContent();
}

void AppMenuPickerPopover::layoutContent() {
    const auto& locked = model_->lockedTargetApp();
    if (locked) {
        const QString heading = q(L10n::tr("menu_picker.header.locked_fmt", locked->appName));
        lockedAppTitleLabel_->setText(heading);
        lockedAppTitleLabel_->setToolTip(heading);
    }
    const double headingHeight = ModernUI::cjkSafeSingleLineHeight(measurer_, FontSpec{13, FontWeight::semibold});
    const bool banner = model_->showsOfflineBanner();
    // From a width of 320 up this equals the label width in compute(). The two must agree, or the
    // text would wrap to a different height than the one measured here.
    const double lw = std::max(double(width()) - 58, 60.0);
    const double bannerHeight = banner ? double(offlineLabel_->heightForWidth(int(lw))) : 0;
    const auto l = AppMenuPickerLayout::compute(width(), height(), locked.has_value(), headingHeight, banner, bannerHeight);
    refreshButton_->setGeometry(l.refresh.toRect());
    appPopUp_->setVisible(!locked);
    appIconView_->setVisible(locked.has_value() && !appIconLabel_);
    if (appIconLabel_) appIconLabel_->setGeometry(l.icon.toRect());
    lockedAppTitleLabel_->setVisible(locked.has_value());
    if (locked) {
        appIconView_->setGeometry(l.icon.toRect());
        lockedAppTitleLabel_->setGeometry(l.heading.toRect());
    } else {
        appPopUp_->setGeometry(l.popUp.toRect());
    }
    searchField_->setGeometry(l.search.toRect());
    filterBar_->setGeometry(l.filterBar.toRect());
    offlineBannerView_->setVisible(l.bannerShown);
    if (l.bannerShown) {
        offlineBannerView_->setGeometry(l.banner.toRect());
        offlineIconView_->setGeometry(l.bannerIcon.toRect());
        offlineLabel_->setGeometry(l.bannerLabel.toRect());
    }
    table_->setGeometry(l.list.toRect());
    // The state view covers the same area as the list; refresh() shows one of them at a time.
    stateContainer_->setGeometry(l.list.toRect());
    layoutStateContainer();
}

void AppMenuPickerPopover::layoutStateContainer() {
    // isVisibleTo() ignores that the popover itself may still be hidden, so the contents are also
    // laid out during construction, where isVisible() would be false.
    if (stateContainer_->isVisibleTo(this)) static_cast<AppMenuStateView*>(stateContainer_)->layoutContents();
}

// Opens centred under the anchor with a gap of 4, or above it when the bottom would leave the
// screen. Under an anchor 100 wide, a popover 440 wide starts 170 left of the anchor's left edge.
// Without an anchor the position is left as it is.
void AppMenuPickerPopover::presentRelativeTo(QWidget* anchor) {
    if (anchor) {
        KitAppearance::setOverride(this, KitAppearance::of(anchor));
        const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
        QPoint at(below.x() + anchor->width() / 2 - width() / 2, below.y());
        if (const QScreen* screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            if (at.y() + height() > area.bottom()) at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
            // The inner std::max keeps the upper bound from falling below the lower one when the
            // popover is larger than the screen, which std::clamp does not allow; the left and top
            // edges then stay in view.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
        }
        move(at);
    }
    // Without a compositing manager a translucent window shows black corners and its glass over
    // black: draw it square and opaque, over the palette's window colour (turning translucency
    // off leaves the system background off with it).
    if (OverlayWindow::isX11() && !OverlayWindow::compositorActive()) {
        setAttribute(Qt::WA_TranslucentBackground, false);
        setAttribute(Qt::WA_NoSystemBackground, false);
    }
    show();
    raise();
    activateWindow();
}

void AppMenuPickerPopover::closePopover() { close(); }

void AppMenuPickerPopover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->viewDidAppear();
    // Typing can begin at once, and the arrow keys work because eventFilter() watches this field.
    searchField_->setFocus();
}

void AppMenuPickerPopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void AppMenuPickerPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = KitAppearance::of(this);
    QPainterPath path;
    // Square corners go with the opaque window that presentRelativeTo() sets up when there is no
    // compositor.
    const double radius = testAttribute(Qt::WA_TranslucentBackground) ? 12 : 0;
    // The inset of half a pixel puts the border, one pixel wide, on whole pixels instead of
    // spreading it over two.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, ModernTheme::surfaceBackground().resolve(look));
    p.setPen(QPen(ModernTheme::cardBorder().resolve(look), 1));
    p.drawPath(path);
}

void AppMenuPickerPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closePopover();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Handles two cases: Escape around the open application list, and composition and navigation keys
// in the search field. Events it does not consume go on to the base class and then to the watched
// widget.
bool AppMenuPickerPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == appPopUp_->view() || watched == appPopUp_) {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        const bool escape = key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (watched == appPopUp_->view()) {
            // The list takes the key itself where it stays open long enough to receive it.
            if (key) escapeClosedList_ = escape && event->type() == QEvent::ShortcutOverride;
        } else if (watched == appPopUp_ && event->type() == QEvent::KeyPress) {
            // The Escape that follows the shortcut check is consumed here, so the popover stays
            // open. The flag is cleared by whichever key comes first, so a second Escape passes
            // through and closes the popover in keyPressEvent().
            const bool swallow = escape && escapeClosedList_;
            escapeClosedList_ = false;
            if (swallow) {
                appPopUp_->hidePopup();
                return true;
            }
        }
    }
    if (watched == searchField_) {
        if (event->type() == QEvent::InputMethod) {
            // An empty preedit string means the composition was committed or given up.
            composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
            if (!composing_) {
                // This filter runs before the field has handled the event, so text() is still the
                // old one. The queued call reads it afterwards, and the comparison avoids a second
                // search if textChanged has already passed the text on. With the popover as
                // context object, the call is dropped if the popover is destroyed first.
                QMetaObject::invokeMethod(this, [this] {
                    if (searchField_->text().toStdString() != model_->searchQuery()) model_->setSearchQuery(searchField_->text().toStdString());
                }, Qt::QueuedConnection);
            }
        } else if (event->type() == QEvent::KeyPress) {
            using C = AppMenuPickerModel::EditCommand;
            const int key = static_cast<QKeyEvent*>(event)->key();
            const C command = key == Qt::Key_Down ? C::moveDown
                              : key == Qt::Key_Up ? C::moveUp
                              : (key == Qt::Key_Return || key == Qt::Key_Enter) ? C::insertNewline
                                                                                 : C::other;
            // The key is kept from the field just when the model reports it as handled. The
            // composing state goes along so that the model can tell a Return that ends a
            // composition from one that picks an entry.
            if (command != C::other && model_->handleEditCommand(command, composing_)) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvane::app
