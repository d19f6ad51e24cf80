/*
 * Turns each stage of an update installation into what a small floating window shows, and passes
 * the person's answers back to the owner. A stage enters through the view class at the end, is
 * stored in currentStage_, and is then mapped to a badge, title, detail text, bar state and set of
 * buttons. Presses and close requests travel the other way, through the window's four callbacks
 * into the view's own. The stored stage is shared state: the failure buttons and the close handler
 * read it later, so it has to be set before either runs. The window goes away through
 * closeProgrammatically, which marks the close as the owner's.
 */
#include "MorvaneApp/UI/Update/UpdateProgressWindow.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace morvane::app {

namespace {

QString text(const char* key) { return QString::fromStdString(L10n::tr(key)); }
template <typename... Args>
QString text(const char* key, Args&&... args) {
    return QString::fromStdString(L10n::tr(key, std::forward<Args>(args)...));
}

// These sizes belong together with the fixed positions in layoutContent: 196 is the height for a
// detail text of 48 points, and only the part above 48 is added to it.
constexpr int windowWidth = 460;
constexpr int baseHeight = 196;
constexpr int detailBaseHeight = 48;

// The window's icon: the application's, with rounded corners.
class AppIconView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 11, 11);
        p.setClipPath(clip);
        p.drawImage(QRectF(rect()), ModernBrandIcon::appIconImage(52, devicePixelRatioF()));
    }
};

class Separator : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), ModernTheme::subtleDivider().resolve(KitAppearance::of(this)));
    }
};

// The title bar's close button, as the window manager draws it from the close function of the
// window's Motif hints: taken out or put back, the rest of the hints left as Qt wrote them.
void allowCloseFunction(QWidget* window, bool allowed) {
    xcb_connection_t* c = OverlayWindow::x11Connection();
    // The created check comes before winId() below, because winId() would force a native window
    // into existence. Calls made before the first show therefore do nothing, and showEvent applies
    // the stored state later.
    if (!c || !window->testAttribute(Qt::WA_WState_Created)) return;
    constexpr char name[] = "_MOTIF_WM_HINTS";
    // The length leaves out the terminating zero, which is not part of an atom's name. The zero
    // for "only if exists" lets the server create the atom when it is not known yet. Waiting for
    // the reply is a round trip to the X server.
    auto* interned = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!interned) return;
    const xcb_atom_t hintsAtom = interned->atom;
    std::free(interned);
    const auto w = static_cast<xcb_window_t>(window->winId());
    // flags, functions, decorations, input mode, status
    std::array<std::uint32_t, 5> hints{};
    // Offset and length count 32-bit units, so 5 asks for the whole structure. When the property
    // is absent the reply has format 0, nothing is copied and the hints stay zero.
    if (auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, hintsAtom, hintsAtom, 0, 5), nullptr)) {
        // The value length is in bytes: 20 is the size of the five fields, and a shorter property
        // fills only the first ones.
        if (reply->format == 32) std::memcpy(hints.data(), xcb_get_property_value(reply), std::min<std::size_t>(20, xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    constexpr std::uint32_t functionsGiven = 1, allFunctions = 1, closeFunction = 32;
    // Without this flag the functions field carries no meaning, so it starts from "all", which
    // permits closing.
    if (!(hints[0] & functionsGiven)) {
        hints[0] |= functionsGiven;
        hints[1] = allFunctions;
    }
    // With "all" set the other bits name what is taken away.
    const bool listsRemovals = hints[1] & allFunctions;
    const std::uint32_t before = hints[1];
    // The close bit means opposite things in the two forms. With "all" set (1), forbidding close
    // adds the bit and gives 33, and allowing it clears the bit back to 1. With an explicit list
    // such as 36, forbidding clears the bit and leaves 4, and allowing sets it again.
    if (allowed != listsRemovals) {
        hints[1] |= closeFunction;
    } else {
        hints[1] &= ~closeFunction;
    }
    // Stages repeat often during a download, so an unchanged value is not written again.
    if (hints[1] == before) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, hintsAtom, hintsAtom, 32, 5, hints.data());
    // xcb buffers requests; without the flush the change could wait until something else is sent.
    xcb_flush(c);
}

} // namespace

// ---- bar

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    timer_->setInterval(30);
    connect(timer_, &QTimer::timeout, this, [this] {
        // A step of 0.015 every 30 ms takes about 67 ticks, so the segment crosses the bar in
        // roughly two seconds. The phase survives stopAnimation, and a restarted animation goes on
        // from where it stood.
        phase_ = std::fmod(phase_ + 0.015, 1.0);
        update();
    });
}

// Only chooses how the bar is painted. The timer is separate, so callers pair this with
// startAnimation or stopAnimation.
void UpdateProgressBar::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    update();
}

void UpdateProgressBar::setValue(double value) {
    // Keeps the filled share within the track whatever progress is reported.
    value_ = std::clamp(value, 0.0, 1.0);
    update();
}

void UpdateProgressBar::startAnimation() { timer_->start(); }
void UpdateProgressBar::stopAnimation() { timer_->stop(); }
bool UpdateProgressBar::isAnimating() const { return timer_->isActive(); }

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitAppearance::of(this);
    const double h = 6;
    const QRectF track(0, (height() - h) / 2, width(), h);
    p.setPen(Qt::NoPen);
    p.setBrush(ModernTheme::subtleDivider().resolve(appearance));
    p.drawRoundedRect(track, h / 2, h / 2);
    p.setBrush(ModernTheme::accentBlue().resolve(appearance));
    if (indeterminate_) {
        const double segment = track.width() * 0.28;
        // The segment travels from fully outside on the left to fully outside on the right, so the
        // jump from phase 1 to 0 is not seen. On a track 344 wide the segment is 96.32: phase 0
        // puts it at x = -96.32, phase 0.3 at about 35.8, and phase 1 would put it at 344.
        const double x = track.left() - segment + (track.width() + segment) * phase_;
        // The segment lies partly outside the track at both ends of its run and is cut there.
        p.setClipRect(track);
        p.drawRoundedRect(QRectF(x, track.top(), segment, h), h / 2, h / 2);
    } else if (value_ > 0) {
        // The fill is at least as wide as it is high, so its rounded ends keep their shape: 1% of
        // 344 would be 3.44 and is drawn as 6. A value of zero draws no fill.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(h, track.width() * value_), h), h / 2, h / 2);
    }
}

// ---- window

UpdateProgressWindowController::UpdateProgressWindowController(const std::string& version, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint), version_(version) {
    setObjectName("update.progress.window");
    setWindowTitle(text("update.progress.window_title"));
    // Closing must not delete the window, because the view goes on using it after close() and
    // deletes it itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(windowWidth, baseHeight);
    buildLayout();
    // Needs the widgets from buildLayout. With no progress and a total of -1 the window starts
    // with the moving segment, and it is centred only afterwards, since the detail text can change
    // its height.
    apply(AppUpdateInstallStage::downloading(std::nullopt, 0, -1));
    if (auto* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void UpdateProgressWindowController::buildLayout() {
    iconView_ = new AppIconView(this);
    iconView_->setObjectName("update.progress.icon");
    badgeIconView_ = new SymbolImageView(this);
    badgeIconView_->setObjectName("update.progress.badge");
    badgeIconView_->hide();
    titleLabel_ = createCleanLabel(text("update.progress.title", version_), 15, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    titleLabel_->setObjectName("update.progress.title");
    detailLabel_ = ModernUI::makeWrappingLabel(QString(), 12.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    detailLabel_->setObjectName("update.progress.detail");
    progressIndicator_ = new UpdateProgressBar(this);
    progressIndicator_->setObjectName("update.progress.bar");
    separator_ = new Separator(this);
    auto make = [this](const char* key, const char* name, void (UpdateProgressWindowController::*action)()) {
        auto* button = new ModernGlassButton(text(key), ModernGlassButtonKind::primary, this);
        button->setObjectName(name);
        button->setControlSize(KitControlSize::small);
        connect(button, &QAbstractButton::clicked, this, action);
        return button;
    };
    cancelButton_ = make("action.cancel", "update.progress.cancel", &UpdateProgressWindowController::handleCancel);
    // Cancel and Close both answer to Escape. That stays unambiguous because the two button sets
    // hide one of them whenever they show the other, and Qt does not trigger the shortcut of a
    // hidden button.
    cancelButton_->setShortcut(QKeySequence(Qt::Key_Escape));
    retryButton_ = make("update.progress.btn_retry", "update.progress.retry", &UpdateProgressWindowController::handleRetry);
    // Return presses the focused button, or Retry Update while it is shown.
    installDefaultButton(this, retryButton_);
    manualButton_ = make("update.progress.btn_manual", "update.progress.manual", &UpdateProgressWindowController::handleManual);
    closeButton_ = make("update.progress.btn_close", "update.progress.close", &UpdateProgressWindowController::handleClose);
    closeButton_->setShortcut(QKeySequence(Qt::Key_Escape));
    retryButton_->hide();
    manualButton_->hide();
    closeButton_->hide();
    layoutContent();
}

// Frames in the window's own terms (origin at the lower left, y up) flipped onto Qt's; a detail
// text taller than its 48 points grows the window downwards instead of being cut: the detail keeps
// its top under the title and its bottom above the bar, and the icon and title rise with the
// window's top edge.
void UpdateProgressWindowController::layoutContent() {
    // Example: a detail text 64 high gives extra = 16 and a window 212 high. The detail's top
    // stays at 212 - 86 - 64 = 62, the same as 196 - 86 - 48, and the icon stays 32 below the top
    // edge. The bar, separator and buttons keep their distance from the bottom edge.
    const int detailHeight = std::max(detailBaseHeight, detailLabel_->heightForWidth(344));
    const int extra = detailHeight - detailBaseHeight;
    const int height = baseHeight + extra;
    if (this->height() != height) setFixedSize(windowWidth, height);
    auto at = [height](int x, int y, int w, int h) { return QRect(x, height - y - h, w, h); };
    iconView_->setGeometry(at(24, 112 + extra, 52, 52));
    badgeIconView_->setGeometry(at(56, 106 + extra, 24, 24));
    titleLabel_->setGeometry(at(92, 138 + extra, 344, 24));
    detailLabel_->setGeometry(at(92, 86, 344, detailHeight));
    progressIndicator_->setGeometry(at(92, 66, 344, 14));
    separator_->setGeometry(at(20, 52, 420, 1));
    layoutButtons();
}

void UpdateProgressWindowController::layoutButtons() {
    // Buttons are 28 high and end 14 above the bottom edge. The height must already be final here,
    // which is why layoutContent calls this last.
    const int y = height() - 14 - 28;
    auto place = [y](ModernGlassButton* button, double minWidth, double padding, double right) {
        const double width = fitWidthToTitle(button, minWidth, padding);
        button->setGeometry(QRect(int(std::lround(right - width)), y, int(std::lround(width)), 28));
        // Returns the unrounded left edge, so rounding does not add up along the row.
        return right - width;
    };
    place(cancelButton_, 84, 22, 436);
    // A hidden Retry yields 446, and after the 10-point gap Manual Download ends at 436, the row's
    // right margin. With a Retry 92 wide the left edge is 344 and Manual Download ends at 334.
    // isHidden() is asked rather than isVisible(), since a child counts as not visible while the
    // window itself is not shown.
    const double retryLeft = retryButton_->isHidden() ? 446 : place(retryButton_, 92, 22, 436);
    const double manualLeft = place(manualButton_, 92, 22, retryLeft - 10);
    place(closeButton_, 74, 20, manualLeft - 10);
}

// An empty symbol removes the badge, and the tint is then ignored.
void UpdateProgressWindowController::setBadge(const QString& symbol, KitColor tint) {
    if (symbol.isEmpty()) {
        badgeIconView_->hide();
        return;
    }
    badgeIconView_->setSymbol(symbol, 24);
    badgeIconView_->setTint(tint);
    badgeIconView_->show();
}

// One flag governs both ways out: the Cancel button and the title bar's close button are enabled
// or disabled together. The layout runs last because it depends on which buttons are hidden.
void UpdateProgressWindowController::showProgressButtons(bool cancelEnabled) {
    cancelButton_->show();
    cancelButton_->setEnabled(cancelEnabled);
    retryButton_->hide();
    manualButton_->hide();
    closeButton_->hide();
    closeEnabled_ = cancelEnabled;
    allowCloseFunction(this, closeEnabled_);
    layoutButtons();
}

void UpdateProgressWindowController::showFailureButtons() {
    cancelButton_->hide();
    for (auto* button : {retryButton_, manualButton_, closeButton_}) {
        button->show();
        // Undoes the disabling done by handleRetry and handleManual, so a repeated failure can be
        // answered again.
        button->setEnabled(true);
    }
    // A build that cannot install updates fails the same way every time: no Retry.
    if (currentStage_.kind == AppUpdateInstallStage::Kind::failed &&
        currentStage_.error.kind == AppUpdateInstallError::Kind::selfUpdateUnavailable)
        retryButton_->hide();
    closeEnabled_ = true;
    allowCloseFunction(this, closeEnabled_);
    layoutButtons();
}

// Detail texts are set through here, because the window's height follows from the text and must be
// worked out again after each change.
void UpdateProgressWindowController::setDetail(const QString& text) {
    detailLabel_->setText(text);
    detailLabel_->setToolTip(text);
    layoutContent();
}

QString UpdateProgressWindowController::byteCount(std::int64_t bytes) {
    if (bytes >= 1'000'000) {
        const double megabytes = static_cast<double>(bytes) / 1e6;
        // Units are decimal. 12,345,678 bytes give "12.3 MB" and 150,000,000 give "150 MB";
        // 5,000,000 first gives "5.0", and the lines below shorten it to "5 MB". QString::number
        // always writes a point, so the suffix test does not depend on the locale.
        QString text = QString::number(megabytes, 'f', megabytes < 100 ? 1 : 0);
        if (text.endsWith(".0")) text.chop(2);
        return text + " MB";
    }
    // Anything above zero shows as at least 1 KB: 200 bytes would round to 0 and become "1 KB",
    // while exactly 0 stays "0 KB".
    return QString::number(std::max<std::int64_t>(bytes == 0 ? 0 : 1, std::llround(static_cast<double>(bytes) / 1e3))) + " KB";
}

QString UpdateProgressWindowController::downloadingText(double progress, std::int64_t received, std::int64_t total) {
    // Example: 0.125 gives 12.5 and is shown as 13. The share is not clamped here, unlike in the
    // bar's setValue.
    const int percent = static_cast<int>(std::round(progress * 100)); // std::round: halves away from zero
    return text("update.progress.downloading_percent", percent, byteCount(received).toStdString(), byteCount(total).toStdString());
}

QString UpdateProgressWindowController::errorMessage(const AppUpdateInstallError& error) {
    using K = AppUpdateInstallError::Kind;
    using C = AppUpdateInstallError::Cause;
    // A cause the person can act on is said before the case's general text.
    switch (error.cause) {
        // The place is filled into the text for the causes tied to a folder or lock. An
        // installFailed error with cause diskFull therefore reports the full disk and its place,
        // not the general install text.
        case C::diskFull: return text("update.progress.error.disk_full_fmt", error.place);
        case C::unsafeFolder: return text("update.progress.error.unsafe_folder_fmt", error.place);
        case C::refusedAddress: return text("update.progress.error.address");
        case C::unusableLock: return text("update.progress.error.lock_fmt", error.place);
        case C::anotherDownloadStalled: return text("update.progress.error.other_download_stalled");
        case C::none: break;
    }
    switch (error.kind) {
        case K::invalidDownloadURL: return text("update.progress.error.address");
        case K::networkFailed: return text("update.progress.error.network");
        case K::integrityCheckFailed:
        case K::versionMismatch: return text("update.progress.error.integrity");
        case K::permissionDenied: return text("update.progress.error.permission");
        case K::selfUpdateUnavailable: return text("update.progress.error.unavailable");
        case K::installFailed:
        case K::cancelled: return text("update.progress.error.install");
    }
    return text("update.progress.error.install");
}

void UpdateProgressWindowController::apply(const AppUpdateInstallStage& stage) {
    // Stored before anything else, because showFailureButtons and closeEvent decide by the current
    // stage.
    currentStage_ = stage;
    using K = AppUpdateInstallStage::Kind;
    const QString title = text("update.progress.title", version_);
    switch (stage.kind) {
        // The window keeps what it shows, but the stored stage has changed: a close request now
        // goes to onCancel.
        case K::idle: return;
        case K::downloading:
            setBadge({}, {});
            titleLabel_->setText(title);
            progressIndicator_->show();
            // A percentage needs both a share and a known total. Without them the bar moves
            // instead, and the text tells waiting for another program apart from downloading.
            if (!stage.progress || stage.totalBytes < 1) {
                setDetail(text(stage.waitingForAnotherProgram ? "update.progress.waiting_other" : "update.progress.downloading"));
                progressIndicator_->setIndeterminate(true);
                progressIndicator_->startAnimation();
            } else {
                setDetail(downloadingText(*stage.progress, stage.receivedBytes, stage.totalBytes));
                progressIndicator_->stopAnimation();
                progressIndicator_->setIndeterminate(false);
                progressIndicator_->setValue(*stage.progress);
            }
            showProgressButtons(true);
            return;
        case K::verifying:
        case K::installing:
            setBadge({}, {});
            titleLabel_->setText(title);
            setDetail(text(stage.kind == K::verifying ? "update.progress.verifying" : "update.progress.installing"));
            progressIndicator_->show();
            progressIndicator_->setIndeterminate(true);
            progressIndicator_->startAnimation();
            // Verifying can still be cancelled. From installing on, Cancel is disabled and close
            // requests are dropped.
            showProgressButtons(stage.kind == K::verifying);
            return;
        case K::relaunching:
            setBadge("checkmark.circle.fill", ModernTheme::accentGreen());
            titleLabel_->setText(text("update.progress.relaunch_title", version_));
            setDetail(text("update.progress.relaunching"));
            progressIndicator_->show();
            progressIndicator_->stopAnimation();
            progressIndicator_->setIndeterminate(false);
            progressIndicator_->setValue(1.0);
            showProgressButtons(false);
            return;
        case K::failed:
            setBadge("exclamationmark.triangle.fill", ModernTheme::accentOrange());
            titleLabel_->setText(text("update.progress.failed_title"));
            setDetail(errorMessage(stage.error));
            progressIndicator_->stopAnimation();
            // The layout does not close the gap: the bar's place stays empty and the other widgets
            // keep their positions.
            progressIndicator_->hide();
            showFailureButtons();
            return;
    }
}

// Replaces only the detail text; title, badge and stored stage stay, so Retry remains hidden where
// that error ruled it out. Showing the buttons again enables Manual Download after the failed
// attempt.
void UpdateProgressWindowController::showManualDownloadOpenFailed() {
    setDetail(text("update.alert.open_failed"));
    showFailureButtons();
}

void UpdateProgressWindowController::handleCancel() {
    // Disabled before the callback runs, so a second press cannot send the request twice. The next
    // progress stage decides whether it is enabled again.
    cancelButton_->setEnabled(false);
    if (onCancel) onCancel();
}

void UpdateProgressWindowController::handleRetry() {
    // All three are locked together, since Retry leaves the failure state; they become usable
    // again through showFailureButtons.
    for (auto* button : {retryButton_, manualButton_, closeButton_}) button->setEnabled(false);
    if (onRetry) onRetry();
}

void UpdateProgressWindowController::handleManual() {
    manualButton_->setEnabled(false);
    if (onManualDownload) onManualDownload();
}

void UpdateProgressWindowController::handleClose() {
    // Only reports the press. Whether and when the window goes away is up to the owner.
    if (onDismiss) onDismiss();
}

void UpdateProgressWindowController::closeEvent(QCloseEvent* event) {
    // Set only while closeProgrammatically runs, which is the one case where the close is
    // accepted.
    if (isProgrammaticClose) {
        event->accept();
        return;
    }
    // The user never closes it directly: the owner decides and closes it.
    event->ignore();
    using K = AppUpdateInstallStage::Kind;
    switch (currentStage_.kind) {
        case K::downloading:
        case K::idle:
        case K::verifying:
            if (onCancel) onCancel();
            break;
        case K::failed:
            if (onDismiss) onDismiss();
            break;
        // Dropped without a callback. This holds even if the window manager still offers a close
        // button despite the hints.
        case K::installing:
        case K::relaunching: break;
    }
}

void UpdateProgressWindowController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window is made as it is first shown, with Qt's hints: the close button follows
    // the stage from then on.
    allowCloseFunction(this, closeEnabled_);
}

void UpdateProgressWindowController::mousePressEvent(QMouseEvent* event) {
    // windowHandle() is null until the native window exists. The drag itself is handed to the
    // window system, so no mouse moves are followed here.
    if (event->button() == Qt::LeftButton && isWindow() && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void UpdateProgressWindowController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

// ---- the coordinator's view

QtUpdateProgressView::QtUpdateProgressView(const std::string& version) : window_(new UpdateProgressWindowController(version)) {
    window_->onCancel = [this] {
        // Reads the view's callback at the moment of the press, so it can be set or replaced after
        // construction. The copy keeps the function alive during the call, even when the call
        // leads to closeProgrammatically, which clears the member. The other three work the same
        // way.
        if (auto callback = onCancel) callback();
    };
    window_->onRetry = [this] {
        if (auto callback = onRetry) callback();
    };
    window_->onManualDownload = [this] {
        if (auto callback = onManualDownload) callback();
    };
    window_->onDismiss = [this] {
        if (auto callback = onDismiss) callback();
    };
}

QtUpdateProgressView::~QtUpdateProgressView() {
    if (window_) {
        // The callbacks capture this view, and deleteLater lets the window outlive it until the
        // event loop comes round, so they are cut first. The guard covers a window already deleted
        // elsewhere, as QPointer is then null.
        window_->onCancel = window_->onRetry = window_->onManualDownload = window_->onDismiss = nullptr;
        window_->deleteLater();
    }
}

void QtUpdateProgressView::apply(const AppUpdateInstallStage& stage) {
    if (window_) window_->apply(stage);
}

void QtUpdateProgressView::showManualDownloadOpenFailed() {
    if (window_) window_->showManualDownloadOpenFailed();
}

void QtUpdateProgressView::present() {
    if (!window_) return;
    // Centred when it opens; brought forward again later (a check asked for during the update),
    // it stays where the person has put it.
    if (!window_->isVisible()) {
        if (auto* screen = QGuiApplication::primaryScreen()) window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QtUpdateProgressView::closeProgrammatically() {
    // Cleared first, so nothing pressed or requested from here on reaches the owner. The callbacks
    // must be set again if the view is to be used once more.
    onCancel = onRetry = onManualDownload = onDismiss = nullptr;
    if (!window_) return;
    window_->isProgrammaticClose = true;
    window_->hide();
    // close() sends a close event even to a hidden window, and the flag makes closeEvent accept
    // it. It is reset afterwards so that a later request from the person is again left to the
    // owner.
    window_->close();
    window_->isProgrammaticClose = false;
}

} // namespace morvane::app
