/*
 * Shows a captured region's outline and size in an overlay window, then fades it out after a given
 * time. show() computes the layout once and stores it, and the view's paint handler reads it from
 * there. Each show() or hide() raises a generation number, and the delayed steps compare it with
 * the one they started with, so a step left over from an earlier showing has no effect.
 */
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"

#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace morvane::app {

namespace ScreenSelectionPreviewLayout {

// Rounds outwards so the outline covers the whole region: x from 10.4 to 110.6 becomes 10 to 111,
// a width of 101. The size limit and the label both use the rounded figures, so a side running
// from 0 to 8.5 counts as 9 and passes.
std::optional<Layout> layout(const QRectF& region) {
    const double left = std::floor(region.left()), top = std::floor(region.top());
    const QRectF r(left, top, std::ceil(region.right()) - left, std::ceil(region.bottom()) - top);
    if (r.width() <= 8 || r.height() <= 8) return std::nullopt;
    Layout l;
    l.topExtra = r.width() < 90 ? 24 : 0;
    l.panel = QRectF(r.left(), r.top() - l.topExtra, r.width(), r.height() + l.topExtra);
    l.region = QRectF(0, l.topExtra, r.width(), r.height());
    l.label = QStringLiteral("%1 × %2").arg(qint64(r.width())).arg(qint64(r.height()));
    return l;
}

// The 12 and 6 added are padding, 6 at each side and 3 above and below; paintEvent() offsets the
// text by the same amounts. In the band, the pill ends 4 above the region, and one wider than the
// panel starts at 0.
QRectF pill(const Layout& l, QSizeF text) {
    const QSizeF size(text.width() + 12, text.height() + 6);
    if (l.topExtra > 0) return QRectF(std::max((l.panel.width() - size.width()) / 2, 0.0), l.topExtra - 4 - size.height(), size.width(), size.height());
    // Inside the region's top-left corner (at least 7 from its bottom in the other orientation).
    const double upY = std::max(l.region.height() - text.height() - 10, 7.0);
    return QRectF(8, l.region.height() - upY - size.height() + l.topExtra, size.width(), size.height());
}

} // namespace ScreenSelectionPreviewLayout

namespace {

OverlayWindowPolicy previewPolicy() { return OverlayWindowPolicy::overlay(HUDWindowLevel::panel); }

class PreviewView final : public QWidget {
public:
    explicit PreviewView(ScreenSelectionPreviewHUD& owner) : owner_(owner) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& l = owner_.current();
        if (!l) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor cyan = ModernTheme::accentCyan().resolve(KitAppearance::of(this));
        QColor fill = cyan;
        fill.setAlphaF(0.12f);
        cyan.setAlphaF(0.95f);
        p.setPen(QPen(cyan, 2.5));
        p.setBrush(fill);
        // The inset keeps the 2.5 wide stroke, half of which falls outside the rectangle, from
        // being cut off at the window's edge.
        p.drawRoundedRect(l->region.adjusted(3, 3, -3, -3), 10, 10);
        const QFont font = SafeAttributedText::monospacedFont(11, FontWeight::semibold);
        const QFontMetricsF metrics(font);
        const QSizeF text(metrics.horizontalAdvance(l->label), metrics.height());
        const QRectF pill = ScreenSelectionPreviewLayout::pill(*l, text);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.62f));
        p.drawRoundedRect(pill, 6, 6);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(pill.x() + 6, pill.y() + 3, text.width(), text.height()), Qt::AlignLeft | Qt::AlignTop, l->label);
    }

private:
    ScreenSelectionPreviewHUD& owner_;
};

} // namespace

ScreenSelectionPreviewHUD& ScreenSelectionPreviewHUD::shared() {
    // Never deleted, so its widget is not torn down among the static objects at exit.
    static auto* hud = new ScreenSelectionPreviewHUD();
    return *hud;
}

ScreenSelectionPreviewHUD::ScreenSelectionPreviewHUD() : window_(std::make_unique<PreviewView>(*this)) {
    window_->setObjectName(QStringLiteral("ai.selectionPreview"));
    OverlayWindow::prepare(window_.get(), previewPolicy());
}

ScreenSelectionPreviewHUD::~ScreenSelectionPreviewHUD() {
    dismissWorkItem_.cancel();
    orderOut_.cancel();
}

// A region too small for a layout returns early, leaving an earlier preview and its timer as they
// were.
void ScreenSelectionPreviewHUD::show(const QRectF& region, double duration) {
    const auto l = ScreenSelectionPreviewLayout::layout(region);
    if (!l) return;
    layout_ = l;
    window_->setGeometry(l->panel.toRect());
    // An earlier fade may have left the window transparent.
    window_->setWindowOpacity(1.0);
    OverlayWindow::show(window_.get(), previewPolicy());
    window_->update();
    dismissWorkItem_.cancel();
    const auto generation = ++dismissGeneration_;
    std::weak_ptr<int> alive = lifetime_;
    dismissWorkItem_ = platform::MainLoop::shared().after(duration, [this, alive, generation] {
        // The lifetime check must come first: the generation is a member and cannot be read once
        // the object is gone.
        if (alive.expired() || generation != dismissGeneration_) return;
        OverlayWindow::fadeOpacity(window_.get(), window_->windowOpacity(), 0.0, orderOutDelay);
        orderOut_ = platform::MainLoop::shared().after(orderOutDelay, [this, alive, generation] {
            if (!alive.expired() && generation == dismissGeneration_) window_->hide();
        });
    });
}

// Raising the generation also disarms a pending orderOut_, which is not cancelled here. The stored
// layout stays, so current() still returns the last one.
void ScreenSelectionPreviewHUD::hide() {
    dismissWorkItem_.cancel();
    ++dismissGeneration_;
    window_->hide();
    window_->setWindowOpacity(1.0);
}

} // namespace morvane::app
