/*
 * Draws and lays out a banner that pairs an icon, a title and a description with a small picture
 * of the tray or the window. The tray flag given at construction picks both the wording and the
 * picture, and does not change later. The height is worked out in two places that must agree:
 * fittingHeight tells a caller how tall the banner should be, and relayout divides up the height
 * it really got. Both use the same textWidth and titleHeight helpers, with frames counted from the
 * bottom edge and flipped for Qt in place.
 */
#include "MorvaneApp/UI/Onboarding/MenuBarHomeBannerView.hpp"

#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
QString t(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// toAlignedRect rounds outwards to whole pixels, so a fractional frame never loses a row or column
// of its text.
void place(QWidget* w, QRectF r, double containerHeight) { w->setGeometry(flippedToQt(r, containerHeight).toAlignedRect()); }
} // namespace

MenuBarMiniIllustrationView::MenuBarMiniIllustrationView(bool tray, QWidget* parent) : QWidget(parent), tray_(tray) {
    // Mouse events pass to the widget beneath, as if the picture were part of the banner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool MenuBarMiniIllustrationView::event(QEvent* e) {
    if (e->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(e);
}

void MenuBarMiniIllustrationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool d = ap.dark;
    const double W = width();
    const QColor stripFill = d ? QColor::fromRgbF(0.16, 0.16, 0.16, 0.95) : QColor::fromRgbF(0.95, 0.95, 0.95, 0.96);
    const QPen border(ModernTheme::cardBorder().resolve(ap), ap.increasedContrast ? 1.0 : 0.5);
    const QColor symbol = d ? QColor(Qt::white) : ModernTheme::label().resolve(ap);
    // Leaves its own brush and pen set on the painter, so the code after each call chooses its pen
    // again before drawing text.
    const auto pill = [&](const QRectF& r) {
        p.setBrush(ModernTheme::accentBlue().withAlpha(d ? 0.22 : 0.14).resolve(ap));
        p.setPen(QPen(ModernTheme::accentBlue().withAlpha(0.75).resolve(ap), 1.25));
        p.drawRoundedRect(r, 7, 7);
        SymbolRegistry::drawCentred(p, QStringLiteral("hand.draw.fill"), 13, QRectF(r.center() - QPointF(8, 8), QSizeF(16, 16)), symbol, devicePixelRatioF());
    };
    if (tray_) {
        const QRectF strip(4, 10, W - 8, 34);
        p.setBrush(stripFill);
        p.setPen(border);
        p.drawRoundedRect(strip, 9, 9);
        const QRectF item(strip.x() + 10, strip.y() + 5, 46, 24);
        pill(item);
        p.setFont(SafeAttributedText::systemFont(11, FontWeight::medium));
        p.setPen(ModernTheme::secondaryLabel().resolve(ap));
        // The text takes what is left of the strip. At a width of 196 the strip ends at 192 and
        // the text starts at 68, which leaves 114 after the margin of 10.
        const QRectF text(item.right() + 8, strip.y() + 10, std::max(strip.right() - (item.right() + 8) - 10, 40.0), 15);
        p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(QStringLiteral("100%   10:42"), Qt::ElideRight, int(text.width())));
        return;
    }
    // No tray: the program's own small window, its title bar and the icon in it.
    const QRectF win(W / 2 - 60, 2, 120, 50);
    p.setBrush(stripFill);
    p.setPen(border);
    p.drawRoundedRect(win, 8, 8);
    p.setPen(QPen(ModernTheme::cardBorder().resolve(ap), 0.5));
    p.drawLine(QPointF(win.x(), win.y() + 14), QPointF(win.right(), win.y() + 14));
    p.setPen(Qt::NoPen);
    p.setBrush(ModernTheme::secondaryLabel().withAlpha(0.5).resolve(ap));
    // Counted from the right edge: 5-pixel dots every 9 pixels, so 4 pixels lie between them.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(win.right() - 12 - 9 * i, win.y() + 5, 5, 5));
    pill(QRectF(win.x() + 10, win.y() + 20, 46, 24));
    p.setFont(SafeAttributedText::systemFont(11, FontWeight::semibold));
    p.setPen(ModernTheme::secondaryLabel().resolve(ap));
    p.drawText(QRectF(win.x() + 62, win.y() + 20, win.width() - 66, 24), Qt::AlignLeft | Qt::AlignVCenter, t("app.name"));
}

MenuBarHomeBannerView::MenuBarHomeBannerView(bool tray, QWidget* parent) : ModernCardBox(QRectF(), 12, parent) {
    // The card starts with an empty frame; the children get their places in relayout, once a
    // resize brings a real size.
    setObjectName(QStringLiteral("onboarding.v2.menubar_banner"));
    chip_ = new ModernIconChipView(QStringLiteral("hand.draw.fill"), ModernTheme::accentBlue(), 28, 16, this);
    const QString title = t(tray ? "onboarding.v2.s6.menubar_title" : "onboarding.linux.s6.window_title");
    titleLabel_ = ModernUI::makeWrappingLabel(title, 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    titleLabel_->setToolTip(title);
    descLabel_ = ModernUI::makeWrappingLabel(t(tray ? "onboarding.v2.s6.menubar_desc" : "onboarding.linux.s6.window_desc"), 12, FontWeight::regular,
                                             ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    preview_ = new MenuBarMiniIllustrationView(tray, this);
}

namespace {
// The texts' width beside the chip and the preview, for a banner `width` wide.
double textWidth(double width) { return std::max(width - MenuBarHomeBannerView::previewWidth - 82, 180.0); }
// Takes the greater of the wrapped height and the single-line height for CJK glyphs, so tall
// characters in a one-line title are not cut.
double titleHeight(const KitLabel* title, double textWidth) {
    const auto& m = TextMeasurer::qt();
    return std::max(std::ceil(std::max(ModernUI::measuredWrappedHeight(m, title->text(), title->font(), textWidth),
                                       ModernUI::cjkSafeSingleLineHeight(m, title->font()))),
                    1.0);
}
} // namespace

double MenuBarHomeBannerView::descriptionHeight(double width) const {
    return std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), descLabel_->text(), descLabel_->font(), textWidth(width)));
}

double MenuBarHomeBannerView::fittingHeight(double width) const {
    // The row is at least as tall as the 28-pixel chip. A title of 20 and a description of 32 give
    // 12 + 28 + 4 + 32 + 12 = 88; a description of 16 gives 72, raised to 82.
    const double row = std::max(titleHeight(titleLabel_, textWidth(width)), 28.0);
    return std::max(12 + row + 4 + descriptionHeight(width) + 12, 82.0);
}

void MenuBarHomeBannerView::resizeEvent(QResizeEvent* e) {
    ModernCardBox::resizeEvent(e);
    relayout();
}

void MenuBarHomeBannerView::relayout() {
    const auto& m = TextMeasurer::qt();
    const double W = width(), H = height();
    // From here on the local name hides the widget's width(), so W has to be read before it.
    const double width = textWidth(W);
    // The chip's row grows with a title wrapped to more lines; the chip stays at its top.
    const double th = titleHeight(titleLabel_, width), row = std::max(th, 28.0);
    // The row's lower edge. With H = 88 and a row of 28 it is 48, and a description of 32 then
    // starts at 12, the same margin fittingHeight counted.
    const double y0 = H - 12 - row;
    place(chip_, QRectF(16, std::round(y0 + row - 28), 28, 28), H);
    place(titleLabel_, QRectF(54, std::round((row - th) / 2 + y0), width, th), H);
    const double h = std::ceil(ModernUI::measuredWrappedHeight(m, descLabel_->text(), descLabel_->font(), width));
    // In a banner lower than its fitting height the description is shortened instead of running
    // out below. With y0 = 48 and h = 60 it gets y = 10 and a height of 36.
    place(descLabel_, QRectF(54, std::max(y0 - 4 - h, 10.0), width, std::min(h, std::max(y0 - 12, 20.0))), H);
    place(preview_, QRectF(W - previewWidth - 16, std::round((H - 54) / 2), previewWidth, 54), H);
    preview_->update();
}

} // namespace morvane::app
