/*
 * Draws three mouse widgets: a slot that waits for a side-button press, a banner for hot-corner
 * conflicts and a live preview of scroll feel. While armed, the slot filters the application's
 * events, reports the first numbered button through onButtonDetected and disarms itself. The
 * preview feeds wheel input and timer ticks to a ScrollFeelModel and hands the result to two
 * canvases, which paint what they were last given. Children are positioned by hand: in the slot
 * and the preview on resize, in the banner when layoutForWidth is called.
 */
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

// The four values are rounded separately, so the right edge can differ by a pixel from a rounded x
// + w: x 10.4 and w 20.4 end at 30, not 31. Negative sizes become 0.
void setGeometryRounded(QWidget* view, double x, double y, double w, double h) {
    view->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(w, 0.0))), int(std::lround(std::max(h, 0.0))));
}

// An empty label is measured as "Ag", so it keeps the height of a line instead of collapsing.
double fittingHeight(const KitLabel* label) {
    const auto& m = TextMeasurer::qt();
    return std::max(std::ceil(m.lineSize(label->text().isEmpty() ? QStringLiteral("Ag") : label->text(), label->font()).height()), 1.0);
}

// The neutral border of the mouse widgets: white in dark, black in light, stronger at increased contrast.
QColor neutralBorder(const Appearance& a) {
    if (a.dark) return QColor::fromRgbF(1, 1, 1, a.increasedContrast ? 0.24 : 0.075);
    return QColor::fromRgbF(0, 0, 0, a.increasedContrast ? 0.2 : 0.065);
}

// The given value replaces the alpha of the resolved colour; the two are not multiplied.
QColor alpha(const KitColor& color, const Appearance& a, double value) {
    QColor c = color.resolve(a);
    c.setAlphaF(float(value));
    return c;
}

void paintFrame(QWidget* view, QPainter& p, double radius, QColor fill, QColor border, double borderWidth) {
    // A stroke is centred on its path, so half a pixel of inset keeps a border of 1 inside the
    // widget and on whole pixels. The painter is not restored afterwards: the canvases rely on the
    // antialiasing switched on here.
    const QRectF r = QRectF(view->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

} // namespace

// ---- Side-button detection ----------------------------------------------------------------------

SideButtonDetectSlotView::SideButtonDetectSlotView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("general.sideButtons.detect_slot"));
    // The token identifies this slot in the shared bypass registry for its whole life. A zero is
    // drawn again, so the slot never registers under it.
    do token_ = QRandomGenerator::global()->generate64();
    while (token_ == 0);
    icon_ = ModernUI::makeSymbolImageView(QStringLiteral("computermouse"), 13.5, ModernTheme::secondaryLabel(), 18, this);
    status_ = createCleanLabel(loc("general.sidebuttons.detect.idle"), 11.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    status_->setObjectName(QStringLiteral("general.sideButtons.detect_status"));
    status_->setToolTip(status_->text());
    button_ = new ModernGlassButton(loc("general.sidebuttons.detect.btn_start"), ModernGlassButtonKind::secondary, this);
    button_->setControlSize(KitControlSize::small);
    button_->setObjectName(QStringLiteral("general.sideButtons.detect_btn"));
    button_->setAccessibleName(button_->text());
    connect(button_, &QAbstractButton::clicked, this, [this] { toggleArmedClicked(); });
    applyLook();
}

SideButtonDetectSlotView::~SideButtonDetectSlotView() {
    // The registry is shared and does not belong to the slot, so the entry is switched off here
    // even if the slot goes away while listening.
    SideButtonDetectBypassRegistry::shared().setActive(token_, false);
    if (filtering_) qApp->removeEventFilter(this);
}

// Numbers the buttons from the middle one, 2, upwards. Left and right give no number, so detection
// ignores them.
std::optional<int> SideButtonDetectSlotView::buttonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::MiddleButton: return 2;
        case Qt::BackButton: return 3;
        case Qt::ForwardButton: return 4;
        case Qt::TaskButton: return 5;
        default: break;
    }
    // ExtraButton4 (the X server's button 11) and up follow on from 6.
    for (int n = 4; n <= 24; ++n) {
        // The mask moves by one bit per step. ExtraButton6 is ExtraButton4 shifted by 2, so it
        // matches at n = 6 and gives 8; the last one, ExtraButton24, gives 26.
        if (button == Qt::MouseButton(Qt::ExtraButton4 << (n - 4))) return n + 2;
    }
    return std::nullopt;
}

void SideButtonDetectSlotView::toggleArmedClicked() {
    if (armed_) stopDetection();
    else startDetection();
}

void SideButtonDetectSlotView::startDetection() {
    if (armed_) return;
    // Set before syncBypassRegistration and applyLook run, since both read it.
    armed_ = true;
    status_->setText(loc("general.sidebuttons.detect.listening"));
    status_->setToolTip(status_->text());
    button_->setText(loc("general.sidebuttons.detect.btn_stop"));
    button_->setAccessibleName(button_->text());
    button_->setEmphasizedSelection(true);
    SideButtonDetectBypassRegistry::installTapHook();
    if (!filtering_) {
        // The application's own presses and its windows' focus changes, while armed.
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    syncBypassRegistration();
    applyLook();
    relayout();
}

// Ends listening for the button, for hideEvent and for a finished detection alike. armed_ is
// cleared before the sync, so the token is withdrawn whichever window is active.
void SideButtonDetectSlotView::stopDetection() {
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    armed_ = false;
    syncBypassRegistration();
    button_->setText(loc("general.sidebuttons.detect.btn_start"));
    button_->setAccessibleName(button_->text());
    button_->setEmphasizedSelection(false);
    // Back to the earlier detection when there was one, else to the invitation.
    status_->setText(lastDetected_ ? QString::fromStdString(SideButtonControls::detectedStatus(*lastDetected_)) : loc("general.sidebuttons.detect.idle"));
    status_->setToolTip(status_->text());
    applyLook();
    relayout();
}

// lastDetected_ is set before stopDetection, which rebuilds the status text from it; the other way
// round, the earlier result would come back. The callback runs last, when the filter is gone and
// the slot is idle, so it finds the slot ready to be armed again.
void SideButtonDetectSlotView::handleDetectedButton(int number) {
    lastDetected_ = number;
    status_->setText(QString::fromStdString(SideButtonControls::detectedStatus(number)));
    status_->setToolTip(status_->text());
    stopDetection();
    if (onButtonDetected) onButtonDetected(number);
}

// The bypass is active only while the slot is armed and its window is the active one. Switching to
// another window withdraws the token but leaves the slot armed; eventFilter calls this again when
// the window comes back.
void SideButtonDetectSlotView::syncBypassRegistration() {
    const QWidget* top = window();
    const bool key = top && top->isVisible() && top->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
    SideButtonDetectBypassRegistry::shared().setActive(token_, armed_ && key);
}

bool SideButtonDetectSlotView::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application and sees events of other widgets too. It returns false on
    // every path, so nothing is swallowed.
    if (!armed_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // A press reaches the window object once before it travels through the widgets.
            if (!qobject_cast<QWindow*>(watched)) return false;
            // A left or right press has no number and listening goes on, which also lets the stop
            // button be clicked.
            const auto number = buttonNumber(static_cast<QMouseEvent*>(event)->button());
            if (!number) return false;
            QPointer<SideButtonDetectSlotView> self(this);
            const int n = *number;
            // Runs after the press has been delivered, because detection removes this filter and
            // calls out. armed_ is tested again: if two presses are queued, the first disarms the
            // slot and the second is dropped.
            QTimer::singleShot(0, this, [self, n] {
                if (self && self->armed_) self->handleDetectedButton(n);
            });
            // Identified, and still delivered: the window beneath gets its press.
            return false;
        }
        case QEvent::ApplicationStateChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::FocusIn: {
            QPointer<SideButtonDetectSlotView> self(this);
            // Deferred, so that the window and application states are read once the change has
            // taken effect and not in the middle of it.
            QTimer::singleShot(0, this, [self] {
                if (self) self->syncBypassRegistration();
            });
            return false;
        }
        default: return false;
    }
}

void SideButtonDetectSlotView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the window, or the page going away, ends listening.
    if (armed_) stopDetection();
}

bool SideButtonDetectSlotView::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType()) applyLook();
    return QWidget::event(event);
}

// Listening takes precedence over an earlier result: a slot armed again turns from green to blue,
// and back to green if it is stopped without a new press.
void SideButtonDetectSlotView::applyLook() {
    if (armed_) {
        status_->setColor(ModernTheme::accentBlueText());
        icon_->setTint(ModernTheme::accentBlue());
    } else if (lastDetected_) {
        status_->setColor(ModernTheme::accentGreenText());
        icon_->setTint(ModernTheme::accentGreen());
    } else {
        status_->setColor(ModernTheme::secondaryLabel());
        icon_->setTint(ModernTheme::secondaryLabel());
    }
    update();
}

void SideButtonDetectSlotView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Appearance a = KitAppearance::of(this);
    if (armed_) {
        paintFrame(this, p, 8, alpha(ModernTheme::accentBlue(), a, a.dark ? 0.14 : 0.07), alpha(ModernTheme::accentBlue(), a, a.dark ? 0.45 : 0.35), 1);
    } else {
        paintFrame(this, p, 8, alpha(ModernTheme::label(), a, a.dark ? 0.04 : 0.025), neutralBorder(a), a.increasedContrast ? 1 : 0.5);
    }
}

void SideButtonDetectSlotView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Works from the right edge: the button takes its fitted width, at most 180, and the label gets
// what the icon leaves. With W 300, H 34 and a button of 82, bx is 208, the button sits at y 5,
// the icon at y 8, and the label is 208 - 10 - 34 = 164 wide.
void SideButtonDetectSlotView::relayout() {
    const double W = width();
    if (W <= 40) return;
    const double H = std::max(double(height()), 34.0);
    const double bw = std::min(fitWidthToTitle(button_, 82, 18), 180.0);
    const double bx = W - 10 - bw;
    setGeometryRounded(button_, bx, GeneralPageLogic::roundHalfAway((H - 24) / 2), bw, 24);
    setGeometryRounded(icon_, 10, GeneralPageLogic::roundHalfAway((H - 18) / 2), 18, 18);
    const double lh = fittingHeight(status_);
    setGeometryRounded(status_, 34, GeneralPageLogic::roundHalfAway((H - lh) / 2), std::max(bx - 10 - 34, 60.0), lh);
}

// ---- Hot-corner banner ----------------------------------------------------------------------------

HotCornerConflictBannerView::HotCornerConflictBannerView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("general.cornerScroll.conflict.banner"));
    icon_ = ModernUI::makeSymbolImageView(QStringLiteral("exclamationmark.triangle.fill"), 13.5, ModernTheme::accentOrange(), 18, this);
    // Title and body start empty. Their text decides the banner's height, so layoutForWidth has to
    // run again whenever it changes.
    title_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    title_->setObjectName(QStringLiteral("general.cornerScroll.conflict.title"));
    body_ = ModernUI::makeWrappingLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    body_->setObjectName(QStringLiteral("general.cornerScroll.conflict.body"));
    autoAvoid_ = new ModernGlassButton(loc("general.edge_scroll.hot_corner.btn_auto_avoid"), ModernGlassButtonKind::secondary, this);
    autoAvoid_->setControlSize(KitControlSize::small);
    autoAvoid_->setLeadingSymbol(QStringLiteral("arrow.left.arrow.right"), 11);
    autoAvoid_->setObjectName(QStringLiteral("general.cornerScroll.conflict.autoAvoid"));
    openSettings_ = new ModernGlassButton(loc("general.edge_scroll.hot_corner.btn_open_settings"), ModernGlassButtonKind::secondary, this);
    openSettings_->setControlSize(KitControlSize::small);
    openSettings_->setLeadingSymbol(QStringLiteral("gearshape"), 11);
    openSettings_->setObjectName(QStringLiteral("general.cornerScroll.conflict.openSystemSettings"));
    applyLook();
}

// The frame reads severity at each paint, but the icon keeps the tint it was last given, so a new
// severity needs this call to show in full.
void HotCornerConflictBannerView::applyLook() {
    icon_->setTint(severity == HotCornerConflictSeverity::critical ? ModernTheme::accentRed() : ModernTheme::accentOrange());
    update();
}

void HotCornerConflictBannerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Appearance a = KitAppearance::of(this);
    const KitColor tint = severity == HotCornerConflictSeverity::critical ? ModernTheme::accentRed() : ModernTheme::accentOrange();
    paintFrame(this, p, 10, alpha(tint, a, a.dark ? 0.12 : 0.08), alpha(tint, a, a.dark ? 0.36 : 0.28), a.increasedContrast ? 1.0 : 0.75);
}

// Places everything and returns the height needed. For a width of 400, textW is 352; with a title
// of 15 and a body of 28, y goes from 10 to 29 to 65, two buttons of 96 fit side by side, and the
// height is 65 + 26 + 10 = 101. At 200, textW is 152, less than 96 + 8 + 96, so the second button
// drops 32 and adds that much height.
double HotCornerConflictBannerView::layoutForWidth(double width) {
    const double textX = 36, textW = std::max(width - textX - 12, 80.0);
    const auto wrapped = [&](KitLabel* label) { return std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), label->text(), label->font(), textW)); };
    double y = 10;
    setGeometryRounded(icon_, 12, 10, 18, 18);
    const double th = wrapped(title_);
    setGeometryRounded(title_, textX, y, textW, th);
    y += th + 4;
    const double bh = wrapped(body_);
    setGeometryRounded(body_, textX, y, textW, bh);
    y += bh + 8;
    const double aw = std::min(fitWidthToTitle(autoAvoid_, 96, 22), textW);
    const double ow = std::min(fitWidthToTitle(openSettings_, 96, 22), textW);
    setGeometryRounded(autoAvoid_, textX, y, aw, 26);
    if (aw + 8 + ow <= textW) {
        setGeometryRounded(openSettings_, textX + aw + 8, y, ow, 26);
    } else {
        y += 32;
        setGeometryRounded(openSettings_, textX, y, ow, 26);
    }
    return y + 26 + 10;
}

// ---- Scroll feel preview ----------------------------------------------------------------------------

namespace {

// Curves shown while there is no live input, 20 samples each between 0 and 1. The stepped one
// repeats each pulse value once, which paintEvent turns into flat-topped blocks.
constexpr std::array<double, 20> idleSmooth{0, 0.04, 0.14, 0.34, 0.62, 0.84, 0.92, 0.85, 0.72, 0.58, 0.45, 0.34, 0.25, 0.18, 0.12, 0.08, 0.04, 0.01, 0, 0};
constexpr std::array<double, 20> idleStepped{0, 0, 0.86, 0.86, 0, 0, 0, 0, 0.78, 0.78, 0, 0, 0, 0, 0.82, 0.82, 0, 0, 0, 0};

void paintCanvasFrame(QWidget* view, QPainter& p) {
    const Appearance a = KitAppearance::of(view);
    paintFrame(view, p, 6, a.dark ? QColor::fromRgbF(1, 1, 1, 0.035) : QColor::fromRgbF(0, 0, 0, 0.025), neutralBorder(a),
               a.increasedContrast ? 1 : 0.5);
}

} // namespace

double ScrollFeelPreviewView::wheelDelta(const QWheelEvent& event) {
    // Without a pixel delta, the angle counts: 120 is one wheel notch and becomes 14, the row
    // pitch of the track canvas. The sign is turned so that scrolling down is positive: an angle
    // of -120 gives -14 and returns 14. Pixel deltas are used unscaled.
    const double delta = event.pixelDelta().isNull() ? event.angleDelta().y() / 120.0 * 14.0 : double(event.pixelDelta().y());
    return -delta;
}

ScrollFeelPreviewView::TrackCanvasView::TrackCanvasView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("general.scroll_preview.track"));
}

void ScrollFeelPreviewView::TrackCanvasView::wheelEvent(QWheelEvent* event) {
    // Taken here: the page does not scroll while the pointer is over the preview.
    event->accept();
    const double d = wheelDelta(*event);
    if (std::abs(d) > 0.01 && onWheelDelta) onWheelDelta(d);
}

void ScrollFeelPreviewView::TrackCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCanvasFrame(this, p);
    const Appearance a = KitAppearance::of(this);
    const QRectF C = QRectF(rect()).adjusted(8, 5, -8, -5);
    p.save();
    p.setClipRect(C);
    p.setPen(Qt::NoPen);
    const double phase = ScrollFeelModel::phase(scrollOffset);
    for (int i = -2; i <= 8; ++i) {
        // Rows are 14 apart and slide up as the phase grows: row 2 lies 34 below the top at phase
        // 0 and 14 below it at phase 20. The margin of 8 in the next test exceeds the row height
        // of 5, so a partly visible row is still drawn and cut by the clip.
        const double y = C.top() + 14.0 * i - phase + 6;
        if (y < C.top() - 8 || y > C.bottom() + 8) continue;
        const bool major = i % 3 == 0;
        const double factor = major ? 0.62 : (i % 2 == 0 ? 0.78 : 0.46);
        const double w = std::max((C.width() - 18) * factor, 32.0);
        p.setBrush(alpha(ModernTheme::label(), a, major ? (a.dark ? 0.22 : 0.16) : (a.dark ? 0.11 : 0.08)));
        p.drawRoundedRect(QRectF(C.left() + 4, y, w, 5), 2.5, 2.5);
    }
    // The thumb is 18 high, so T is the distance it can travel. With C 60 high, T is 42, and a
    // phase of 28 out of 56 puts the thumb 21 down.
    const double T = std::max(C.height() - 18, 8.0);
    p.setBrush(isSmoothMode ? alpha(ModernTheme::accentBlue(), a, 0.75) : alpha(ModernTheme::secondaryLabel(), a, 0.55));
    p.drawRoundedRect(QRectF(C.right() - 5, C.top() + phase / 56.0 * T, 3.5, 18), 1.75, 1.75);
    p.restore();
}

ScrollFeelPreviewView::WaveformCanvasView::WaveformCanvasView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("general.scroll_preview.waveform"));
    captionLabel = createCleanLabel(loc("general.scroll_preview.curve_caption"), 11, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    captionLabel->setToolTip(captionLabel->text());
    fpsLabel = createCleanLabel(QStringLiteral("-- FPS"), 11, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignRight, this);
    fpsLabel->setFontSpec(FontSpec{11, FontWeight::semibold, true});
    fpsLabel->setObjectName(QStringLiteral("general.scroll_preview.fps"));
}

// Chooses the curve to paint. A single sample above 0.01 makes the data live; quieter or empty
// data gives way to the mode's idle curve at a strength of 0.34. {0.5} is live but too short for a
// line and gives nothing, {0, 0.5} is used as it is, and {0, 0.005} counts as idle.
std::optional<ScrollFeelPreviewView::WaveformCanvasView::Curve> ScrollFeelPreviewView::WaveformCanvasView::curveFor(
    const std::vector<double>& samples, bool smooth) {
    const bool live = std::ranges::any_of(samples, [](double v) { return v > 0.01; });
    if (live && samples.size() < 2) return std::nullopt;
    if (live) return Curve{samples, true, 1.0};
    return Curve{smooth ? std::vector<double>(idleSmooth.begin(), idleSmooth.end()) : std::vector<double>(idleStepped.begin(), idleStepped.end()),
                 false, 0.34};
}

void ScrollFeelPreviewView::WaveformCanvasView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const double d = wheelDelta(*event);
    if (std::abs(d) > 0.01 && onWheelDelta) onWheelDelta(d);
}

void ScrollFeelPreviewView::WaveformCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double W = width();
    if (W <= 40) return;
    const auto& m = TextMeasurer::qt();
    // Sized for "240 FPS" and not for the current text, so the label and the caption beside it
    // stay put while the number changes.
    const double fw = std::min(std::max(std::ceil(m.lineSize(QStringLiteral("240 FPS"), fpsLabel->font()).width()) + 6, 54.0), 74.0);
    const double fh = fittingHeight(fpsLabel);
    setGeometryRounded(fpsLabel, W - 8 - fw, std::round((16 - fh) / 2 + 4), fw, fh);
    const double ch = fittingHeight(captionLabel);
    setGeometryRounded(captionLabel, 8, std::round((16 - ch) / 2 + 4), std::max(fpsLabel->x() - 12.0, 40.0), ch);
}

void ScrollFeelPreviewView::WaveformCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCanvasFrame(this, p);
    const Appearance a = KitAppearance::of(this);
    const QRectF P(8, 23, std::max(width() - 16.0, 20.0), std::max(height() - 29.0, 18.0));
    QPainterPath grid;
    grid.moveTo(P.left(), P.bottom() - 0.5);
    grid.lineTo(P.right(), P.bottom() - 0.5);
    grid.moveTo(P.left(), P.center().y());
    grid.lineTo(P.right(), P.center().y());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(ModernTheme::label(), a, a.dark ? 0.09 : 0.07), 0.5));
    p.drawPath(grid);

    const auto curve = curveFor(samples, isSmoothMode);
    if (!curve) return;
    const bool live = curve->live;
    const std::vector<double>& values = curve->values;
    // B is the level of 0 and A the height of 1: with P 60 high, A is 56 and a value of 0.5 lies
    // 28 above B. Values outside 0 to 1 are clamped.
    const double B = P.bottom() - 1.5, A = std::max(P.height() - 4, 8.0);
    const auto yOf = [&](double v) { return B - std::clamp(v, 0.0, 1.0) * A; };
    // The raw input goes under the smoothed curve as thin bars, so the two can be compared. The
    // floor of 2 in the spacing avoids a division by zero for a single pulse.
    if (live && isSmoothMode && !rawPulses.empty()) {
        p.setPen(QPen(alpha(ModernTheme::secondaryLabel(), a, a.dark ? 0.22 : 0.18), 1));
        const double spacing = P.width() / (double(std::max<std::size_t>(rawPulses.size(), 2)) - 1);
        for (std::size_t i = 0; i < rawPulses.size(); ++i) {
            if (rawPulses[i] <= 0.02) continue;
            const double x = P.left() + double(i) * spacing;
            p.drawLine(QPointF(x, B), QPointF(x, B - std::min(rawPulses[i], 1.0) * A));
        }
    }
    const std::size_t n = values.size();
    // curveFor returns at least two values, so n - 1 cannot be 0 here.
    const auto xOf = [&](std::size_t k) { return P.left() + double(k) * P.width() / double(n - 1); };
    QPainterPath line, area;
    line.moveTo(xOf(0), yOf(values[0]));
    area.moveTo(P.left(), B);
    area.lineTo(xOf(0), yOf(values[0]));
    for (std::size_t k = 1; k < n; ++k) {
        const QPointF prev(xOf(k - 1), yOf(values[k - 1])), cur(xOf(k), yOf(values[k]));
        // Each piece ends midway between two samples, with both control points on the earlier one.
        // Neighbouring pieces meet at the midpoint in the same direction, so the curve has no
        // corner there. The last piece therefore stops half a step short, and the lines after the
        // loop add the rest.
        if (isSmoothMode) {
            const QPointF mid((prev.x() + cur.x()) / 2, (prev.y() + cur.y()) / 2);
            line.cubicTo(prev, prev, mid);
            area.cubicTo(prev, prev, mid);
        } else {
            // Stays level at the old value up to the new sample's x and then jumps, which gives
            // the steps.
            line.lineTo(cur.x(), prev.y());
            line.lineTo(cur);
            area.lineTo(cur.x(), prev.y());
            area.lineTo(cur);
        }
    }
    if (isSmoothMode) {
        line.lineTo(xOf(n - 1), yOf(values[n - 1]));
        area.lineTo(xOf(n - 1), yOf(values[n - 1]));
    }
    area.lineTo(P.right(), B);
    area.closeSubpath();
    const double f = curve->strength;
    const KitColor tint = isSmoothMode ? ModernTheme::accentBlue() : ModernTheme::secondaryLabel();
    const double lineAlpha = isSmoothMode ? (a.dark ? 0.9 : 0.85) : (a.dark ? 0.78 : 0.68);
    const double areaAlpha = isSmoothMode ? (a.dark ? 0.18 : 0.12) : (a.dark ? 0.12 : 0.08);
    p.setPen(Qt::NoPen);
    // The fill is drawn first so that the line lies on top. The strength scales both: an idle
    // smooth line in dark mode gets 0.9 * 0.34, about 0.31.
    p.setBrush(alpha(tint, a, areaAlpha * f));
    p.drawPath(area);
    QPen pen(alpha(tint, a, lineAlpha * f), isSmoothMode ? 1.75 : 1.35);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
}

ScrollFeelPreviewView::ScrollFeelPreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("general.scroll_preview"));
    clock_.start();
    title_ = createCleanLabel(loc("general.scroll_preview.title"), 11.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    title_->setToolTip(title_->text());
    mode_ = new EditorSegmentedControl({loc("general.scroll_preview.mode_stepped"), loc("general.scroll_preview.mode_smooth")}, false, this);
    mode_->setObjectName(QStringLiteral("general.scroll_preview.mode"));
    mode_->setSelectedSegment(1);
    mode_->onSegmentPressed = [this](int index) { modeChanged(index); };
    nudge_ = new ModernGlassButton(loc("general.scroll_preview.btn_nudge"), ModernGlassButtonKind::secondary, this);
    nudge_->setControlSize(KitControlSize::small);
    nudge_->setObjectName(QStringLiteral("general.scroll_preview.nudge"));
    for (int i = 0; i < mode_->segmentCount(); ++i) mode_->segmentButton(i)->setControlSize(KitControlSize::small);
    connect(nudge_, &QAbstractButton::clicked, this, [this] { nudgeClicked(); });
    track_ = new TrackCanvasView(this);
    waveform_ = new WaveformCanvasView(this);
    QPointer<ScrollFeelPreviewView> self(this);
    track_->onWheelDelta = [self](double d) {
        if (self) self->handleWheelDelta(d);
    };
    waveform_->onWheelDelta = track_->onWheelDelta;
    animation_ = new QTimer(this);
    animation_->setTimerType(Qt::PreciseTimer);
    // An interval of 8 ms asks for 125 ticks a second; the precise type keeps Qt from shifting
    // them as it may with coarse timers.
    animation_->setInterval(8);
    connect(animation_, &QTimer::timeout, this, [this] { animationTick(); });
    idleReset_ = new QTimer(this);
    idleReset_->setSingleShot(true);
    idleReset_->setInterval(850);
    connect(idleReset_, &QTimer::timeout, this, [this] {
        // A reset that fires during a run is ignored; animationTick schedules another one when the
        // run ends.
        if (animation_->isActive()) return;
        model_.idleReset();
        updateFPSLabel();
    });
    pushModel();
    updateFPSLabel();
}

ScrollFeelPreviewView::~ScrollFeelPreviewView() { stopTimers(); }

bool ScrollFeelPreviewView::isAnimating() const { return animation_->isActive(); }

// Seconds since the constructor started clock_. Wheel input and ticks both take their time from
// here, so the model sees one time base.
double ScrollFeelPreviewView::now() const { return double(clock_.nsecsElapsed()) / 1e9; }

// Passes isSmoothMode on to the control, the model and both canvases, and has to be called after
// the field is set from outside. It does not stop a running animation or reset the measurements;
// modeChanged does both.
void ScrollFeelPreviewView::syncModeControls() {
    mode_->setSelectedSegment(isSmoothMode ? 1 : 0);
    model_.smooth = isSmoothMode;
    track_->isSmoothMode = isSmoothMode;
    waveform_->isSmoothMode = isSmoothMode;
    track_->update();
    waveform_->update();
    updateFPSLabel();
}

void ScrollFeelPreviewView::modeChanged(int index) {
    isSmoothMode = index == 1;
    syncModeControls();
    // The run is stopped and the measurements are reset before the push, so the canvases receive
    // the state of a fresh start. The choice affects the preview alone and submits no setting.
    stopTimers();
    model_.resetMeasurements();
    pushModel();
    updateFPSLabel();
}

// 28 is what wheelDelta gives for two notches down.
void ScrollFeelPreviewView::nudgeClicked() { handleWheelDelta(28); }

void ScrollFeelPreviewView::handleWheelDelta(double delta) {
    model_.smooth = isSmoothMode;
    if (!isSmoothMode) animation_->stop();
    switch (model_.handleWheelDelta(delta, now())) {
        case ScrollFeelModel::Next::startAnimation:
            // The pending reset is cancelled because a new run begins. The timer is started only
            // when idle: starting an active QTimer restarts its interval, and quick wheel events
            // could keep putting the next tick off.
            idleReset_->stop();
            if (!animation_->isActive()) animation_->start();
            break;
        case ScrollFeelModel::Next::scheduleIdleReset: scheduleIdleReset(); break;
        case ScrollFeelModel::Next::nothing: break;
    }
    pushModel();
    updateFPSLabel();
}

void ScrollFeelPreviewView::animationTick() {
    // When tick reports the end of the motion, the timer stops and the idle reset begins to count;
    // the final state is still pushed below.
    if (!model_.tick(now())) {
        animation_->stop();
        scheduleIdleReset();
    }
    pushModel();
    updateFPSLabel();
}

// Starting a running QTimer restarts its count, so the reset comes 850 ms after the latest
// request: requests at 0 and 500 ms lead to one reset at 1350 ms.
void ScrollFeelPreviewView::scheduleIdleReset() { idleReset_->start(); }

void ScrollFeelPreviewView::stopTimers() {
    if (animation_) animation_->stop();
    if (idleReset_) idleReset_->stop();
    // With the timer stopped no further tick can report the end of the run, so the model's flag is
    // cleared by hand.
    model_.animating = false;
}

// The canvases do not read the model themselves, so a change in it stays invisible until the next
// push.
void ScrollFeelPreviewView::pushModel() {
    track_->scrollOffset = model_.currentOffset;
    waveform_->samples = model_.samples();
    waveform_->rawPulses = model_.pulses();
    track_->update();
    waveform_->update();
}

void ScrollFeelPreviewView::updateFPSLabel() {
    auto* label = waveform_->fpsLabel;
    if (model_.measuredFPS < 1) {
        label->setText(QStringLiteral("-- FPS"));
        label->setColor(ModernTheme::secondaryLabel());
    } else {
        label->setText(QString::number(model_.measuredFPS) + QStringLiteral(" FPS"));
        label->setColor(isSmoothMode ? ModernTheme::accentBlueText() : ModernTheme::secondaryLabel());
    }
    label->setToolTip(loc("general.scroll_preview.fps_tooltip"));
}

void ScrollFeelPreviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Off screen nothing animates; the next wheel input starts again from where it stopped.
    stopTimers();
}

void ScrollFeelPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Appearance a = KitAppearance::of(this);
    paintFrame(this, p, 10, alpha(ModernTheme::label(), a, a.dark ? 0.035 : 0.022), neutralBorder(a), a.increasedContrast ? 1 : 0.5);
}

void ScrollFeelPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Both segments share one width, set by the wider label: a content of 60 gives 88, while 40 gives
// the minimum of 76.
double ScrollFeelPreviewView::segmentLabelWidth() const {
    double L = 76;
    for (int i = 0; i < mode_->segmentCount(); ++i) L = std::max(L, std::ceil(mode_->segmentButton(i)->measuredContentWidth()) + 28);
    return L;
}

// Repeats the one-row arithmetic of relayout, and the two have to stay in step. With a width of
// 400, bw 72 and L 76, segment is 95, which is enough, and 130 remain for the title: one of 110
// stays beside the controls, one of 140 moves to its own row. At 300, segment is only 75 and the
// title moves regardless.
bool ScrollFeelPreviewView::needsTitleRow(double width) const {
    const double bw = std::min(fitWidthToTitle(nudge_, 72, 18), 180.0);
    const double L = segmentLabelWidth();
    const double segment = std::floor((std::max(width - 20 - bw - 108, 160.0) - 10) / 2);
    const double title = std::ceil(title_->naturalWidth());
    // Too narrow for the title beside full segment labels: the title takes a row of its own.
    return segment < L || width - 10 - bw - 8 - (2 * L + 10) - 8 - 10 < std::min(title, 200.0);
}

// The 28 between the two heights is the distance by which relayout moves the controls and canvases
// down for a title row, so the canvases are 102 high either way.
double ScrollFeelPreviewView::preferredHeight(double width) const { return needsTitleRow(width) ? 178 : 150; }

void ScrollFeelPreviewView::relayout() {
    const double W = width(), H = height();
    if (W <= 120) return;
    const double bw = std::min(fitWidthToTitle(nudge_, 72, 18), 180.0);
    const bool ownRow = needsTitleRow(W);
    const double controlsY = ownRow ? 36 : 8;
    setGeometryRounded(nudge_, W - 10 - bw, controlsY, bw, 24);
    const double L = segmentLabelWidth();
    const double room = ownRow ? W - 20 - bw - 8 : std::max(W - 20 - bw - 108, 160.0);
    const double segment = std::min(std::floor((room - 10) / 2), L);
    const double total = segment * 2 + 10;
    const double modeX = W - 10 - bw - 8 - total;
    setGeometryRounded(mode_, modeX, controlsY, total, 24);
    const double th = fittingHeight(title_);
    const double titleW = ownRow ? W - 20 : std::max(modeX - 8 - 10, 60.0);
    setGeometryRounded(title_, 10, std::round((24 - th) / 2 + 8), titleW, th);
    const double top = ownRow ? 68 : 40;
    // The 28 is two margins of 10 and the gap of 8. A pixel lost in rounding down goes to the
    // waveform: a width of 401 gives 186 and 187.
    const double S = std::floor((W - 28) / 2);
    const double ch = std::max(H - top - 8, 56.0);
    setGeometryRounded(track_, 10, top, S, ch);
    setGeometryRounded(waveform_, 10 + S + 8, top, std::max(W - 28 - S, 120.0), ch);
}

} // namespace morvane::app
