/*
 * Builds the backup card's controls, forwards their clicks to a BackupCardController and shows the
 * state it holds. The controller reaches back through the callbacks made in host(): a change leads
 * to refresh(), which copies texts and flags into the controls and lays them out again at the last
 * known width. layoutForWidth() decides every position and derives the card's height from what is
 * visible. The controls must exist before the controller does, and refresh() places nothing until
 * a first layout has set the width.
 */
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Settings/Services/ActivitySpinner.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

KitColor toneColor(BackupStatusTone tone) {
    switch (tone) {
    case BackupStatusTone::success: return ModernTheme::accentGreenText();
    case BackupStatusTone::info: return ModernTheme::accentBlueText();
    case BackupStatusTone::warning: return ModernTheme::accentOrangeText();
    case BackupStatusTone::neutral: return ModernTheme::secondaryLabel();
    case BackupStatusTone::error: return ModernTheme::accentRedText();
    }
    // Reached only by a value outside the listed tones; the switch has no default, so a compiler
    // can warn when a new tone is not handled.
    return ModernTheme::secondaryLabel();
}

// A null symbol gives a button with a title alone, as the cancel button has.
ModernGlassButton* button(const QString& title, const char* symbol, const char* identifier, QWidget* parent) {
    auto* b = new ModernGlassButton(title, ModernGlassButtonKind::secondary, parent);
    b->setControlSize(KitControlSize::small);
    if (symbol) b->setLeadingSymbol(QString::fromLatin1(symbol), 12);
    b->setObjectName(QString::fromLatin1(identifier));
    return b;
}

// Clears the rectangle as well, so a hidden control does not keep a stale position.
void hideView(QWidget* view) {
    view->hide();
    view->setGeometry(0, 0, 0, 0);
}

// Shows the control and rounds each value to whole pixels by itself; a negative width or height
// becomes 0.
void place(QWidget* view, double x, double y, double w, double h) {
    view->show();
    view->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(w, 0.0))), int(std::lround(std::max(h, 0.0)))));
}

} // namespace

BackupCardView::BackupCardView(std::weak_ptr<AppState> state, QWidget* parent)
    : BackupCardView(BackupCardConfiguration::over(std::move(state)), liveConfigurationTransferIO(), parent) {}

BackupCardView::BackupCardView(BackupCardConfiguration configuration, ConfigurationTransferIO io, QWidget* parent) : QWidget(parent) {
    // The order matters: refresh() writes to the controls and reads controller_, so both must be
    // in place. While create() runs, controller_ is still null, which the changed callback tests
    // for.
    build();
    controller_ = BackupCardController::create(std::move(configuration), std::move(io), host());
    refresh();
}

BackupCardView::~BackupCardView() {
    // The filter comes off first, so the window no longer delivers events to a card being
    // destroyed.
    if (observedWindow_) observedWindow_->removeEventFilter(this);
    closeHandler_ = nullptr;
    // The card's transfer goes with it: an open panel or alert closes.
    auto controller = std::move(controller_);
    // controller_ is already empty here, so a change reported during the cancel skips refresh()
    // instead of updating a card on its way out.
    if (controller) controller->cancelTransfer();
}

void BackupCardView::build() {
    // The card places its controls itself (layoutForWidth), so that a status line, the progress
    // row or the recovery buttons take their own space and give it back, and the page stacks the
    // card at the height that gives.
    card_ = new ModernCardBox(QRectF(), ModernTheme::cardCornerRadius, this);
    card_->setObjectName(QStringLiteral("general.backup.card"));
    title_ = createCleanLabel(loc("general.backup.title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card_);
    info_ = HelpInfoButton::topic(QStringLiteral("info_popover.backup_migration"), title_->text(), HelpInfoButton::Edge::maxY, card_);
    subtitle_ = ModernUI::makeWrappingLabel(loc("general.backup.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                            Qt::AlignLeft, card_);
    export_ = button(loc("general.backup.btn_export"), "square.and.arrow.up", "general.backup.export", card_);
    import_ = button(loc("general.backup.btn_import"), "square.and.arrow.down", "general.backup.import", card_);
    sync_ = button(loc("general.backup.btn_sync"), "arrow.triangle.2.circlepath", "general.backup.sync", card_);
    restore_ = button(loc("general.backup.btn_restore"), "arrow.counterclockwise", "general.backup.restore", card_);
    spinner_ = new ActivitySpinner(card_);
    spinner_->setFixedSize(16, 16);
    status_ = ModernUI::makeWrappingLabel({}, 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, card_);
    status_->setObjectName(QStringLiteral("general.backup.status"));
    cancel_ = button(loc("action.cancel"), nullptr, "general.backup.cloud_cancel", card_);
    retry_ = button(loc("general.backup.btn_retry"), "arrow.clockwise", "general.backup.cloud_retry", card_);
    settings_ = button(loc("general.backup.btn_open_icloud_settings"), "gearshape", "general.backup.cloud_settings", card_);
    meta_ = ModernUI::makeWrappingLabel({}, 11, FontWeight::regular, ModernTheme::tertiaryLabel(), Qt::AlignLeft, card_);
    meta_->setObjectName(QStringLiteral("general.backup.last_sync"));

    // The handlers read controller_ when clicked, not when connected, so they can be wired up
    // before the controller exists.
    connect(export_, &QAbstractButton::clicked, this, [this] { controller_->exportConfigClicked(); });
    connect(import_, &QAbstractButton::clicked, this, [this] { controller_->importConfigClicked(); });
    connect(sync_, &QAbstractButton::clicked, this, [this] { controller_->syncConfigClicked(); });
    connect(restore_, &QAbstractButton::clicked, this, [this] { controller_->restoreConfigClicked(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { controller_->cancelCloudSyncClicked(); });
    connect(retry_, &QAbstractButton::clicked, this, [this] { controller_->retryCloudSyncClicked(); });
    connect(settings_, &QAbstractButton::clicked, this, [this] { controller_->openCloudSettingsClicked(); });
}

BackupCardHost BackupCardView::host() {
    BackupCardHost host;
    // The callbacks hold a QPointer, which turns null when the card is destroyed, so one that runs
    // later finds no card and does nothing.
    QPointer<BackupCardView> self(this);
    // A widget without a parent window is its own window(); the card then answers 0 rather than
    // naming itself as the host window.
    host.window = [self]() -> HostWindowID { return self && self->window() != self.data() ? HostWindows::id(self->window()) : 0; };
    host.isWindowVisible = [](HostWindowID id) {
        const QWidget* w = HostWindows::widget(id);
        return w && w->isVisible() && !w->isMinimized();
    };
    // One window is observed at a time: a further call takes the filter off the earlier window and
    // replaces its handler. The returned function ends the observation, and does nothing once the
    // card is gone.
    host.observeWindowWillClose = [self](HostWindowID id, std::function<void()> handler) -> std::function<void()> {
        if (!self) return {};
        if (self->observedWindow_) self->observedWindow_->removeEventFilter(self);
        self->observedWindow_ = HostWindows::widget(id);
        self->closeHandler_ = std::move(handler);
        if (self->observedWindow_) self->observedWindow_->installEventFilter(self);
        return [self] {
            if (!self) return;
            if (self->observedWindow_) self->observedWindow_->removeEventFilter(self);
            self->observedWindow_ = nullptr;
            self->closeHandler_ = nullptr;
        };
    };
    host.rebuildPage = [self] {
        if (self && self->onConfigurationReplaced) self->onConfigurationReplaced();
    };
    // The controller_ test covers a change reported during construction; the constructor's own
    // refresh() shows that state afterwards.
    host.changed = [self] {
        if (self && self->controller_) self->refresh();
    };
    return host;
}

bool BackupCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == observedWindow_ && event->type() == QEvent::Close) {
        // Runs a copy, because the handler may end the observation, which clears closeHandler_ and
        // would destroy the function while it is running.
        if (auto handler = closeHandler_) handler();
    }
    // The event is passed on, so watching does not stop the window from closing.
    return QWidget::eventFilter(watched, event);
}

double BackupCardView::layoutForWidth(double W) {
    // The inner width leaves 16 on both sides and does not fall below 200: a width of 600 gives
    // 568, a width of 150 gives 200.
    const double I = std::max(W - 32, 200.0);
    const auto& m = TextMeasurer::qt();
    const auto wrapped = [&](const KitLabel* label, double width) {
        return std::ceil(ModernUI::measuredWrappedHeight(m, label->text(), label->font(), width));
    };
    // Rounds halves away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
    const auto round = [](double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); };

    // Header: the title, the (i) beside it, the explanation below.
    const double titleH = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, title_->font()));
    // A long title gives up room for the 24-wide info button and its gap of 6, but keeps at least
    // 60.
    const double titleW = std::min(title_->naturalWidth(), std::max(I - 24 - 6, 60.0));
    place(title_, 16, 16, titleW, titleH);
    place(info_, 16 + titleW + 6, round(16 + titleH / 2 - 12), 24, 24);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge below
    // it. The explanation starts under whichever reaches lower, title or info button.
    const double B = std::max(16 + titleH, double(info_->geometry().bottom() + 1));
    const double subH = wrapped(subtitle_, I);
    place(subtitle_, 16, B + 4, I, subH);

    // The transfer buttons flow in lines.
    double x = 16, y = B + 4 + subH + 10, lineTop = y;
    for (auto* b : {export_, import_, sync_, restore_}) {
        const double w = fitWidthToTitle(b, 96, 24);
        // The x > 16 test keeps the first button of a line where it is, so a very wide one leaves
        // no empty line above it. At width 400 with buttons of 120, the third would start at 276
        // and end at 396, past 384, and drops 38 lower.
        if (x > 16 && x + w > W - 16) {
            x = 16;
            y += 38;
        }
        place(b, x, y, w, 30);
        lineTop = y;
        x += w + 10;
    }
    // Skips the 30-high last line and a gap of 10.
    y = lineTop + 40;

    const auto& s = controller_->state();
    if (s.isCloudSyncLoading) {
        const double c = std::min(fitWidthToTitle(cancel_, 64, 20), 120.0);
        // The status text gets what lies between the spinner and the cancel button. At width 400
        // with a 64-wide button that is 274: the text ends at 312 and the button starts at 320.
        const double sw = std::max(W - 16 - c - 8 - 38, 120.0);
        const double h = wrapped(status_, sw);
        // The row is as high as its tallest part, and all three controls are centred in it. With a
        // text height of 40, the spinner sits 12 and the button 7 below the row's top.
        const double r = std::max(h, 26.0);
        const double hs = std::max(std::ceil(h), 1.0);
        place(spinner_, 16, round((r - 16) / 2 + y), 16, 16);
        place(status_, 38, round((r - hs) / 2 + y), sw, hs);
        place(cancel_, W - 16 - c, round((r - 26) / 2 + y), c, 26);
        y += r + 8;
    } else {
        hideView(spinner_);
        hideView(cancel_);
        // A blank status adds nothing to y, so whatever follows moves up into its place.
        if (s.statusHidden || status_->text().trimmed().isEmpty()) {
            hideView(status_);
        } else {
            const double h = wrapped(status_, I);
            place(status_, 16, y, I, h);
            y += h + 8;
        }
    }

    x = 16;
    double recoveryTop = y;
    bool anyRecovery = false;
    for (auto* b : {settings_, retry_}) {
        const bool shown = b == settings_ ? s.settingsVisible : s.retryVisible;
        if (!shown) {
            hideView(b);
            continue;
        }
        const double w = std::min(fitWidthToTitle(b, 72, 20), I);
        if (x > 16 && x + w > W - 16) {
            x = 16;
            // Wrapping adds the button height of 26 and a gap of 6; below the last line the gap is
            // 8, hence the 34 further down.
            recoveryTop += 32;
        }
        place(b, x, recoveryTop, w, 26);
        x += w + 8;
        anyRecovery = true;
    }
    if (anyRecovery) y = recoveryTop + 34;

    // Without a last-sync line the card ends 6 below the content so far; with one it ends 16 below
    // that text.
    double height = y + 6;
    if (!s.metaHidden && !meta_->text().isEmpty()) {
        const double h = wrapped(meta_, I);
        place(meta_, 16, y, I, h);
        height = y + h + 16;
    } else {
        hideView(meta_);
    }
    card_->setGeometry(0, 0, int(std::lround(W)), int(std::ceil(height)));
    // Remembered so that refresh() can lay out again without being told the width, and
    // resizeEvent() can skip a width already done.
    laidOutWidth_ = W;
    return std::ceil(height);
}

void BackupCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A change of height alone needs no new layout; the box is still stretched to the widget
    // afterwards.
    if (width() != int(std::lround(laidOutWidth_))) layoutForWidth(width());
    card_->setGeometry(rect());
}

void BackupCardView::refresh() {
    const auto& s = controller_->state();
    for (auto* b : {export_, import_, sync_, restore_}) b->setEnabled(s.transferButtonsEnabled);
    // Texts are set before the layout below, which measures the labels to find their wrapped
    // heights.
    status_->setText(QString::fromStdString(s.statusText));
    status_->setToolTip(QString::fromStdString(s.statusText));
    status_->setColor(toneColor(s.statusTone));
    if (s.spinnerVisible) spinner_->show();
    settings_->setText(QString::fromStdString(s.settingsTitle));
    meta_->setText(QString::fromStdString(s.metaText));
    // What is shown takes its place at once; the page stacks the card at its new height.
    if (laidOutWidth_ > 0) layoutForWidth(laidOutWidth_);
    // Runs on each refresh, even when the height came out the same, so the receiver must cope with
    // calls that change nothing.
    if (onHeightMayChange) onHeightMayChange();
}

void BackupCardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->viewWillAppear();
}

void BackupCardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    controller_->viewWillDisappear();
}

} // namespace morvane::app
