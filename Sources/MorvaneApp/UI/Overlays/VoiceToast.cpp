/*
 * Shows short notices on one reusable panel: each public show method picks a glyph, a text and a
 * duration and hands them to the private show(). That method stops the old dismiss timer, sets the
 * labels, lays the panel out, brings it in and arms a new timer, whose end calls dismiss().
 * Presenting and dismissing both raise generation_, so the end of an earlier fade-out can't hide a
 * notice that came after it. The functions in VoiceToastLayout work from their arguments alone,
 * while layoutAndPlace() feeds them the pointer, the screens and the font's measures.
 */
#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"

#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

OverlayWindowPolicy toastPolicy() { return OverlayWindowPolicy::overlay(HUDWindowLevel::interactive); }

// Asked afresh at each use, since a compositor can start or stop while the program runs; anything
// but X11 counts as composited.
bool composited() { return !OverlayWindow::isX11() || OverlayWindow::compositorActive(); }

const FontSpec titleFont{13, FontWeight::medium, false};

} // namespace

namespace VoiceToastLayout {

QRectF workArea(QPointF pointer, const std::vector<std::pair<QRectF, QRectF>>& screens) {
    return HUDAnchorGeometry::workAreaUnder(pointer, screens, QRectF(0, 0, 1440, 900));
}

// The title starts 42 in and ends 10 before the right edge, hence T = W - 52. Adding 64 to the
// line width leaves 12 points to spare, so a one-line title doesn't wrap: a line of 300 gives W =
// 364 and T = 312. A line of 100 gives 164, raised to 200. The work area's limit is applied last
// and beats that minimum: an area 150 wide gives a panel of 118.
Layout layout(const QRectF& work, double lineWidth, const std::function<double(double)>& wrappedHeight) {
    const double W = std::min(work.width() - 32, std::min(460.0, std::max(200.0, std::ceil(lineWidth) + 64)));
    const double T = W - 52;
    // Measured 6 points narrower than the label, so that a small difference in wrapping makes the
    // panel too tall rather than too short. A wrapped height of 16 gives 42, raised to 44.
    const double H = std::min(work.height() - 40, std::max(44.0, std::ceil(wrappedHeight(T - 6)) + 26));
    Layout l;
    l.title = QRectF(42, 11, T, H - 22);
    l.icon = QRectF(14, (H - 22) / 2, 24, 22);
    // 20 points below the top of the work area, centred across it.
    l.panel = QRectF(work.center().x() - W / 2, work.top() + 20, W, H);
    return l;
}

// Counts graphemes, so an emoji made of several code points is one character. 24 characters would
// give 2 s and are raised to 2.5, 60 give 5 s, 120 would give 10 and are held at 8; an empty
// message gets 2.5.
double errorDuration(const std::string& message) {
    const QString text = QString::fromStdString(message);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return std::max(2.5, std::min(count / 12.0, 8.0));
}

double confirmationDuration(const std::string& message) { return errorDuration(message); }

} // namespace VoiceToastLayout

QtVoiceFeedbackToast::QtVoiceFeedbackToast(std::shared_ptr<PresentationLog> log) : ToastWindow(std::move(log)), view_(std::make_unique<QWidget>()) {
    view_->setObjectName(QStringLiteral("voiceFeedback"));
    // Only a starting size: layoutAndPlace() sets the geometry of the panel, the container and
    // both labels before each notice appears.
    view_->resize(280, 44);
    container_ = new HUDRoundedGlassContainerView(QRectF(0, 0, 280, 44), 16, HUDRoundedGlassContainerView::Material::hudWindow, 1.0, 0.25, 0.15,
                                                  false, view_.get());
    icon_ = new QLabel(QStringLiteral("🎙️"));
    icon_->setObjectName(QStringLiteral("voiceFeedback.icon"));
    icon_->setFont(SafeAttributedText::systemFont(16));
    icon_->setGeometry(14, 11, 24, 22);
    title_ = new QLabel;
    // What was heard, a window's title or a pack's name: shown as it is.
    title_->setTextFormat(Qt::PlainText);
    icon_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("voiceFeedback.title"));
    title_->setFont(SafeAttributedText::qtFont(titleFont));
    title_->setWordWrap(true);
    title_->setGeometry(42, 11, 224, 22);
    container_->addContent(icon_);
    container_->addContent(title_);
    OverlayWindow::prepare(view_.get(), toastPolicy());
    container_->setOpaque(!composited());
}

// Both callbacks capture this, so neither may stay scheduled past the window's life.
QtVoiceFeedbackToast::~QtVoiceFeedbackToast() {
    dismissTimer_.cancel();
    fadeEnd_.cancel();
}

QString QtVoiceFeedbackToast::glyph() const { return icon_->text(); }
QString QtVoiceFeedbackToast::title() const { return title_->text(); }

void QtVoiceFeedbackToast::showListening(const std::string& text) {
    show(QStringLiteral("🎙️"), QString::fromStdString(text.empty() ? L10n::tr("voice.hud.listening") : text), listeningDuration);
}

void QtVoiceFeedbackToast::showExecuting(const std::string& description) {
    record("showExecuting", description);
    show(QStringLiteral("⚡"), QString::fromStdString(L10n::tr("voice.hud.executing", description)), executingDuration);
}

// Takes the glyph and the executing duration from showExecuting(), then swaps only the title, so
// the log holds "showExecuting" followed by "setTitle".
void QtVoiceFeedbackToast::showResult(const std::string& description, bool verified) {
    showExecuting(description);
    setTitle(L10n::tr(verified ? "voice.hud.executed" : "voice.hud.submitted", description));
}

void QtVoiceFeedbackToast::showIgnored(const std::string& message) {
    record("showCompleted", message);
    show(QStringLiteral("✋"), QString::fromStdString(message), noticeDuration);
}

void QtVoiceFeedbackToast::showCompleted(const std::string& text) {
    record("showCompleted", text);
    // A check mark the interface's own font has (a colour emoji would need a font the desktop may
    // lack or draw black without a compositor).
    // A text that brings its own mark (a confirmation also shown inline elsewhere) does not show it twice.
    QString title = QString::fromStdString(text);
    // "✓ Copied" becomes "Copied" here, as the glyph label already carries the mark. The duration
    // below is still worked out from the whole text.
    if (title.startsWith(QStringLiteral("\u2713"))) title = title.mid(1).trimmed();
    show(QStringLiteral("\u2713"), title, VoiceToastLayout::confirmationDuration(text));
}

void QtVoiceFeedbackToast::showError(const std::string& message) {
    record("showError", message);
    show(QStringLiteral("⚠️"), QString::fromStdString(message), VoiceToastLayout::errorDuration(message));
}

// Lays the panel out again because the new text may need another width or number of lines. The
// text is cut here too, as this path doesn't go through show().
void QtVoiceFeedbackToast::setTitle(const std::string& text) {
    record("setTitle", text);
    title_->setText(PlainText::cut(text, PlainText::lineLength));
    layoutAndPlace();
}

// The labels must be set before layoutAndPlace(), which measures the title's current text and
// font.
void QtVoiceFeedbackToast::show(const QString& glyph, const QString& title, double duration) {
    dismissTimer_.cancel();
    icon_->setText(glyph);
    title_->setText(PlainText::cut(title, PlainText::lineLength));
    layoutAndPlace();
    presentAnimated();
    // Showing prepares the window afresh, which empties its visible region without a compositor:
    // placed again, or a toast shown from nothing stayed invisible (black on the desktop) until
    // its title changed.
    layoutAndPlace();
    scheduleDismiss(duration);
}

void QtVoiceFeedbackToast::layoutAndPlace() {
    std::vector<std::pair<QRectF, QRectF>> areas = screens;
    if (areas.empty()) areas = HUDAnchorGeometry::liveScreenAreas();
    const QPointF at = pointer ? pointer() : QPointF(QCursor::pos());
    // The main screen comes first, so it is the one used when the pointer is on none.
    const QRectF work = VoiceToastLayout::workArea(at, areas);
    const QFontMetricsF metrics(title_->font());
    const QString text = title_->text();
    const auto l = VoiceToastLayout::layout(work, metrics.horizontalAdvance(text), [&](double width) {
        // The height of 1e6 leaves the wrapped text unbounded; layout() does the limiting.
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
    });
    view_->setGeometry(l.panel.toAlignedRect());
    container_->setGeometry(QRect(QPoint(0, 0), l.panel.size().toSize()));
    title_->setGeometry(l.title.toRect());
    icon_->setGeometry(l.icon.toRect());
    // Without a compositor the rounded corners can't be transparent, so the window itself is cut
    // to the outline.
    if (!composited() && OverlayWindow::isX11()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), l.panel.size()), 16, 16);
        OverlayWindow::setVisibleRegion(view_.get(), QRegion(path.toFillPolygon().toPolygon()));
    }
}

// Serves a first notice and a replacement alike: a window already up isn't shown again, and one
// caught fading out rises from the opacity it had reached.
void QtVoiceFeedbackToast::presentAnimated() {
    ++generation_;
    fadeEnd_.cancel();
    if (fade_) fade_->stop();
    const bool fades = composited();
    if (!orderedIn_) {
        orderedIn_ = true;
        // Set before the window is shown, so that it doesn't flash at full opacity ahead of the
        // fade.
        view_->setWindowOpacity(fades ? 0.0 : 1.0);
        OverlayWindow::show(view_.get(), toastPolicy());
    }
    if (!fades) {
        view_->setWindowOpacity(1.0);
        return;
    }
    fade_ = OverlayWindow::fadeOpacity(view_.get(), view_->windowOpacity(), 1.0, fadeInDuration);
}

void QtVoiceFeedbackToast::scheduleDismiss(double seconds) {
    std::weak_ptr<int> alive = lifetime_;
    dismissTimer_ = platform::MainLoop::shared().after(seconds, [this, alive] {
        if (!alive.expired()) dismiss();
    });
}

// Can be called early, by the timer or with nothing shown; in the last case the delayed step
// merely resets the opacity. Without a compositor there is no fade, but the panel still goes only
// after fadeOutDuration.
void QtVoiceFeedbackToast::dismiss() {
    dismissTimer_.cancel();
    const auto generation = ++generation_;
    if (fade_) fade_->stop();
    if (composited() && orderedIn_) {
        fade_ = OverlayWindow::fadeOpacity(view_.get(), view_->windowOpacity(), 0.0, fadeOutDuration);
    }
    std::weak_ptr<int> alive = lifetime_;
    fadeEnd_ = platform::MainLoop::shared().after(fadeOutDuration, [this, alive, generation] {
        // A notice presented in the meantime has raised generation_, and its window must stay up.
        if (alive.expired() || generation_ != generation) return;
        if (orderedIn_) view_->hide();
        orderedIn_ = false;
        view_->setWindowOpacity(1.0);
    });
}

} // namespace morvane::app
