#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"

#include "MorvaneApp/UI/Common/BorderOverlay.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include <QChildEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace morvane::app {

LiquidGlassSurfaceView::LiquidGlassSurfaceView(QRectF frame, double cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame.toRect());
}

void LiquidGlassSurfaceView::setOverrideFillColor(std::optional<KitColor> color) {
    overrideFill_ = std::move(color);
    update();
}

QColor LiquidGlassSurfaceView::fillColor() const {
    return overrideFill_.value_or(ModernTheme::cardBackground()).resolve(KitAppearance::of(this));
}

void LiquidGlassSurfaceView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

ModernCardBox::ModernCardBox(QRectF frame, double cornerRadius, QWidget* parent) : QWidget(parent), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame.toRect());
    surface_ = new LiquidGlassSurfaceView(QRectF(0, 0, frame.width(), frame.height()), cornerRadius, this);
    surface_->lower();
    border_ = new BorderOverlay(this, {[this] { return borderWidth(); }, [this] { return borderColor(); }, [this] { return cornerRadius_; }});
    border_->setGeometry(rect());
}

void ModernCardBox::setSemanticBorderColor(std::optional<KitColor> color) {
    semanticBorder_ = std::move(color);
    refreshSemanticColors();
}

void ModernCardBox::setSemanticFillColor(std::optional<KitColor> color) {
    semanticFill_ = color;
    surface_->setOverrideFillColor(std::move(color));
    refreshSemanticColors();
}

void ModernCardBox::refreshSemanticColors() {
    if (border_) border_->update();
}

double ModernCardBox::borderWidth() const {
    if (KitAppearance::of(this).increasedContrast) return 1.0;
    return semanticBorder_ ? 0.75 : 0.5;
}

QColor ModernCardBox::borderColor() const { return semanticBorder_.value_or(ModernTheme::cardBorder()).resolve(KitAppearance::of(this)); }

void ModernCardBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    surface_->setGeometry(rect());
    if (border_) border_->setGeometry(rect());
}

void ModernCardBox::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // The border stays on top of whatever a page adds.
    if (event->added() && border_ && event->child() != border_) border_->raise();
}

QPointF iconChipImageInset(double width, double height, double symbolSize) {
    const double m = std::max(std::floor((width - symbolSize) * 0.5) - 2, 2.0);
    return QPointF(std::min(0.2 * width, m), std::min(0.2 * height, m));
}

ModernIconChipView::ModernIconChipView(const QString& iconName, KitColor tint, double chipSize, double symbolSize, QWidget* parent)
    : QWidget(parent), symbolName_(iconName), tint_(std::move(tint)), symbolSize_(symbolSize) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(int(chipSize), int(chipSize));
}

QColor ModernIconChipView::washColor() const {
    return tint_.withAlpha(ModernTheme::isDark(this) ? 0.15 : 0.09).resolve(KitAppearance::of(this));
}

void ModernIconChipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(washColor());
    const double r = 0.28 * width();
    p.drawRoundedRect(QRectF(rect()), r, r);
    const QPointF inset = iconChipImageInset(width(), height(), symbolSize_);
    const QRectF box = QRectF(rect()).adjusted(inset.x(), inset.y(), -inset.x(), -inset.y());
    SymbolRegistry::drawCentred(p, symbolName_, symbolSize_, box, tint_.resolve(KitAppearance::of(this)), devicePixelRatioF());
}

ModernHairlineDivider::ModernHairlineDivider(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ModernHairlineDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ModernTheme::subtleDivider().resolve(KitAppearance::of(this)));
}

namespace ModernUI {
void configureOverlayScrollView(QScrollArea* s) {
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    s->setWidgetResizable(false);
    s->setAttribute(Qt::WA_TranslucentBackground);
    s->setAutoFillBackground(false);
    s->viewport()->setAutoFillBackground(false);
    styleThinScrollBars(s);
}
void styleThinScrollBars(QAbstractScrollArea* s) {
    // The thin bar's look goes on the bar alone: a style sheet on the scroll view would reach
    // every control of the page inside it (a field would paint an opaque stock panel over its
    // glass layer, light in the dark).
    s->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical{background:transparent;width:8px;margin:2px;}"
                                                         "QScrollBar::handle:vertical{background:rgba(128,128,128,110);border-radius:2px;min-height:24px;}"
                                                         "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"));
    // The same thin bar across, for a page whose column keeps a least width.
    s->horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:horizontal{background:transparent;height:8px;margin:2px;}"
                                                           "QScrollBar::handle:horizontal{background:rgba(128,128,128,110);border-radius:2px;min-width:24px;}"
                                                           "QScrollBar::add-line,QScrollBar::sub-line{width:0;}"));
}
ModernOverlayScrollView* makeOverlayScrollView(QWidget* parent) { return new ModernOverlayScrollView(parent); }
QWidget* makeScrolledDocument(QScrollArea* scrollView, const QString& objectName, QSize size) {
    auto* document = new QWidget;
    document->setObjectName(objectName);
    document->resize(size);
    scrollView->setWidget(document);
    scrollView->setWidgetResizable(false);
    // After setWidget, which turns the fill on.
    document->setAutoFillBackground(false);
    return document;
}
bool scrollColumnSidewaysWhenNarrower(QScrollArea* s, double pageWidth, double columnWidth) {
    const bool sideways = columnWidth + 48 > pageWidth;
    s->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    return sideways;
}
} // namespace ModernUI

ModernOverlayScrollView::ModernOverlayScrollView(QWidget* parent) : QScrollArea(parent) {
    ModernUI::configureOverlayScrollView(this);
    // Moving the document over a see-through viewport can leave the window's old picture on the
    // screen while the controls are already where they were scrolled to: every change of offset
    // redraws the whole viewport.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, viewport(), [view = viewport()] { view->update(); });
    }
}

bool ModernOverlayScrollView::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The scroll area places its document only when scrolled or resized; a move the page made
    // (a setGeometry at the origin with the same size) would otherwise stay.
    if (widget() && watched == widget() && event->type() == QEvent::Move) QScrollArea::scrollContentsBy(0, 0);
    return handled;
}

NonScrollingTableScrollView::NonScrollingTableScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void NonScrollingTableScrollView::wheelEvent(QWheelEvent* event) {
    // The page around the table scrolls instead.
    event->ignore();
}

} // namespace morvane::app
