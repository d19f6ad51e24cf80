/*
 * Draws the whole switcher panel in a single pass, back to front, from rectangles and state that
 * the window already holds. paintEvent drives it: the body shows either a state message or the
 * rows with an optional detail pane, while the header and footer are painted in both cases. The
 * painter is shared and its pen, brush and font are left as the last step set them, so each step
 * sets its own before drawing. footerLayout measures the footer's wrapped hints and paintFooter
 * calls it again, so measuring and drawing agree on the lines.
 */
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowSwitching.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// The panel's painting: the glass, the header, the filter strip, the rows, the detail pane and
// the footer.

namespace morvane::app {

using SafeAttributedText::systemFont;
using SafeAttributedText::monospacedFont;

namespace {

using Kind = WindowSwitcherHUDState::Kind;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Resolves a theme colour for the current appearance; labels and dividers go through it as well as
// accents.
QColor accent(KitColor c, const Appearance& a) { return c.resolve(a); }

// Copies a capture into an image that owns its pixels. Each source pixel is read as alpha, red,
// green, blue from the top byte down: 0x80FF4020 becomes alpha 128, red 255, green 64, blue 32.
// The row pointer is fetched anew for each line, as rows are addressed by the image's own stride.
// The copy is made on each paint of a thumbnail, so its cost grows with the capture's size.
QImage toQImage(const platform::CapturedImage& image) {
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.pixel(x, y);
            line[x] = qRgba(int(p >> 24) & 0xFF, int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF);
        }
    }
    return out;
}

// Paints a filled disc with a white cross or a white bar. The disc sits 4 inside the given
// rectangle on each side, so a 22-wide rectangle gives a 14-wide disc, and the cross then reaches
// 3.08 from its centre along each axis. The painter keeps the white pen and the fill brush
// afterwards.
void drawCircleButton(QPainter& p, const QRectF& r, QColor fill, bool cross) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF c = r.adjusted(4, 4, -4, -4);
    p.drawEllipse(c);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = c.center();
    const double d = c.width() * 0.22;
    if (cross) {
        p.drawLine(m + QPointF(-d, -d), m + QPointF(d, d));
        p.drawLine(m + QPointF(-d, d), m + QPointF(d, -d));
    } else {
        p.drawLine(m + QPointF(-d * 1.2, 0), m + QPointF(d * 1.2, 0));
    }
}

} // namespace

// ---- Drawing ------------------------------------------------------------------------------------

void QtWindowSwitcherHUDWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitAppearance::of(this);
    const bool dark = appearance.dark;
    // The glass: a tinted rounded surface with a hairline border.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The border is 1 wide and centred on its path, so the half-unit inset of the bounds puts the
    // left edge's stroke exactly between 0 and 1, inside the widget.
    p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.22) : QColor::fromRgbF(0, 0, 0, 0.14), 1));
    p.setBrush(dark ? QColor(30, 32, 36, 245) : QColor(246, 246, 248, 248));
    p.drawRoundedRect(bounds, 18, 18);
    paintHeader(p, dark);
    // Filter pills, inside the strip.
    p.save();
    // An empty strip sets no clip. The surrounding save and restore confine the clip to the pills
    // and their edge fades.
    if (!stripRect_.isEmpty()) p.setClipRect(stripRect_);
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        const bool selected = pills_[i].id == selectedAppFilterID();
        const QRectF frame = pillOnPanel(i);
        const QRectF r = frame.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(selected ? accent(ModernTheme::accentCyan().withAlpha(dark ? 0.28 : 0.18), appearance)
                            : (dark ? QColor::fromRgbF(1, 1, 1, 0.06) : QColor::fromRgbF(0, 0, 0, 0.045)));
        p.setPen(selected ? QPen(accent(ModernTheme::accentCyan(), appearance), 1.2) : Qt::NoPen);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        double textX = frame.left() + 10;
        // The first pill stands for no single application and has no icon. The others are shifted
        // by one against appFilterPills(), so pill 3 reads entry 2; at index 0 the unsigned
        // subtraction would wrap around.
        if (i > 0) {
            const auto& pill = appFilterPills()[i - 1];
            // The pill shows the icon of the application's first window in the list.
            WindowSwitcherItem probe{.pid = pill.pid, .bundleIdentifier = pill.bundleIdentifier, .appName = pill.appName};
            // Process and bundle identifier must both match. Inside the lambda, i is a window item
            // and hides the pill index. When no window matches, the probe keeps its default window
            // id and the icon is looked up from the application's data alone.
            if (const auto first = std::ranges::find_if(items(), [&](const WindowSwitcherItem& i) {
                    return i.pid == pill.pid && i.bundleIdentifier == pill.bundleIdentifier;
                });
                first != items().end()) {
                probe.windowID = first->windowID;
            }
            p.drawImage(QRectF(frame.left() + 8, frame.top() + 5, 16, 16), appIcon(probe));
            textX = frame.left() + 28;
        }
        p.setFont(systemFont(11.5, selected ? FontWeight::semibold : FontWeight::medium));
        p.setPen(dark ? QColor::fromRgbF(1, 1, 1, selected ? 0.96 : 0.8) : accent(ModernTheme::label(), appearance));
        p.drawText(QRectF(textX, frame.top(), frame.right() - textX, 26), Qt::AlignVCenter | Qt::AlignLeft, pills_[i].title);
    }
    // Content hidden past an edge fades out there.
    const QColor surface = dark ? QColor(30, 32, 36, 245) : QColor(246, 246, 248, 248);
    // The fade takes 12% of the strip's width up to 18: a 100-wide strip fades over 12, one of 150
    // or wider over 18. The surface colour must stay equal to the brush used for the glass, or the
    // fade shows as a band.
    const double fade = std::min(18.0, 0.12 * stripRect_.width());
    // The gradient is opaque at the first argument and clear at the second. The right edge
    // therefore passes its larger x first, and min and abs turn either order into a valid
    // rectangle.
    const auto fadeEdge = [&](double from, double to) {
        QLinearGradient g(from, 0, to, 0);
        g.setColorAt(0, surface);
        g.setColorAt(1, QColor(surface.red(), surface.green(), surface.blue(), 0));
        p.fillRect(QRectF(std::min(from, to), stripRect_.top(), std::abs(to - from), stripRect_.height()), g);
    };
    if (stripRect_.width() > 12 && stripOffset_ > 1) fadeEdge(stripRect_.left(), stripRect_.left() + fade);
    // The largest offset is the content width less the strip width, never below 0. With 500 of
    // content in a 300 strip, the right fade shows while the offset is under 199; the slack of 1
    // keeps a tiny remainder from showing a fade at the end of travel.
    if (stripRect_.width() > 12 && stripOffset_ < std::max(stripContentWidth_ - stripRect_.width(), 0.0) - 1) {
        fadeEdge(stripRect_.right(), stripRect_.right() - fade);
    }
    // Ends the strip's clip; the step buttons drawn next would otherwise be cut to stripRect_.
    p.restore();
    for (const auto& [rect, left] : {std::pair{stepLeftRect_, true}, std::pair{stepRightRect_, false}}) {
        if (rect.isEmpty()) continue;
        const bool enabled = stepEnabled(left);
        // hoveredStep_ is -1 for the left button and 1 for the right. A disabled button stays
        // unlit even under the pointer.
        const bool lit = enabled && hoveredStep_ == (left ? -1 : 1);
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor::fromRgbF(1, 1, 1, lit ? 0.15 : enabled ? 0.075 : 0.03)
                        : QColor::fromRgbF(0, 0, 0, lit ? 0.11 : enabled ? 0.055 : 0.025));
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        QColor chevron = dark ? QColor(Qt::white) : accent(ModernTheme::label(), appearance);
        chevron.setAlphaF(lit ? 0.96 : enabled ? 0.8 : 0.25);
        p.setPen(QPen(chevron, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = rect.center();
        // The sign turns the chevron: its tip lies at -d from the centre and both arms start at
        // +d, so 2 points left and -2 points right.
        const double d = left ? 2 : -2;
        p.drawPolyline(QPolygonF({c + QPointF(d, -4), c + QPointF(-d, 0), c + QPointF(d, 4)}));
    }
    const auto state = stateView();
    // A visible state replaces the rows and the detail pane altogether, which is why neither is
    // painted in this branch.
    if (state.visible) {
        const QColor tint = hudState().is(Kind::error)     ? accent(ModernTheme::accentOrange(), appearance)
                            : hudState().is(Kind::loading) ? accent(ModernTheme::accentCyan(), appearance)
                                                           : accent(ModernTheme::secondaryLabel(), appearance);
        // The text column leaves 16 on either side of the body and is never narrower than 40.
        const double W = bodyRect_.width(), H = bodyRect_.height(), t = std::max(W - 32, 40.0);
        SymbolRegistry::drawCentred(p, q(state.icon), 26, QRectF(bodyRect_.left() + std::floor((W - 30) / 2), bodyRect_.top() + 6, 30, 30), tint,
                                    devicePixelRatioF());
        // The title wraps to what it needs (up to 80), the detail under it takes what it needs of
        // the room above the buttons.
        const QFont titleFont = systemFont(15, FontWeight::semibold), detailFont = systemFont(12.5);
        const QFontMetricsF tf(titleFont), df(detailFont);
        const int wrap = Qt::AlignHCenter | Qt::TextWordWrap;
        const double h1 = std::max(tf.height(), std::ceil(tf.boundingRect(QRectF(0, 0, t, 80), wrap, q(state.title)).height()));
        const QRectF titleRect(bodyRect_.left() + 16, bodyRect_.top() + 42, t, h1);
        p.setPen(accent(ModernTheme::label(), appearance));
        p.setFont(titleFont);
        p.drawText(titleRect, Qt::AlignCenter | Qt::TextWordWrap, q(state.title));
        // The title starts 42 down and the detail 4 below it, so this room ends 36 above the
        // body's bottom. With a body 300 high and a title 20 high, the detail starts at 66 and may
        // take 198. In a very short body the minimum of 20 wins and that margin shrinks.
        const double room = std::max(H - 82 - h1, 20.0);
        const double wanted = std::max(std::ceil(df.boundingRect(QRectF(0, 0, t, 120), wrap, q(state.detail)).height()), 20.0);
        p.setPen(accent(ModernTheme::secondaryLabel(), appearance));
        p.setFont(detailFont);
        p.drawText(QRectF(bodyRect_.left() + 16, titleRect.bottom() + 4, t, std::min(wanted, room)), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   q(state.detail));
    } else {
        p.save();
        // Rows scrolled partly out of view are cut at the content area, so they cannot paint over
        // the header or the footer.
        p.setClipRect(contentRect_);
        for (std::size_t i = 0; i < rowFrames_.size(); ++i) paintRow(p, i, dark);
        p.restore();
        if (!detailRect_.isEmpty() && showsDetailPane()) paintDetailPane(p, dark);
    }
    paintFooter(p, dark);
}

// Places the header texts from the spans in header_, whose x values count from the outer margin
// and not from the widget's edge. The spans' widths are already decided; this method only elides
// the title and the badge to fit them.
void QtWindowSwitcherHUDWindow::paintHeader(QPainter& p, bool dark) {
    const auto appearance = KitAppearance::of(this);
    const double margin = metrics_.outerMargin;
    const QRectF header(margin, 6, header_.width, 38);
    const auto span = [&](const WindowSwitcherHeaderLayout::Span& s) { return QRectF(header.left() + s.x, header.top(), s.width, header.height()); };
    p.setPen(accent(ModernTheme::label(), appearance));
    p.setFont(systemFont(13.5, FontWeight::semibold));
    const QFontMetricsF title(p.font());
    p.drawText(span(header_.title), Qt::AlignVCenter | Qt::AlignLeft, title.elidedText(q(titleText()), Qt::ElideRight, header_.title.width));
    p.setFont(systemFont(11.5, FontWeight::semibold));
    p.setPen(accent(ModernTheme::secondaryLabel(), appearance));
    if (!header_.badgeHidden) {
        p.drawText(span(header_.badge), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(q(scopeBadgeText()), Qt::ElideRight, header_.badge.width));
    }
    p.setFont(systemFont(11.5, FontWeight::medium));
    // A zero-width span means there is no count to show. The count is drawn without eliding, so
    // its span has to be wide enough for the text.
    if (header_.count.width > 0) p.drawText(span(header_.count), Qt::AlignVCenter | Qt::AlignRight, q(countText()));
    if (!searchRect_.isEmpty()) {
        // A field with a query stays highlighted after it loses the focus, showing that the list
        // is still filtered; the focus itself adds a stronger and wider border.
        const bool active = !searchQuery().empty() || isSearchFieldFocused();
        const QRectF r = searchRect_.adjusted(0.5, 0.5, -0.5, -0.5);
        if (active) {
            p.setBrush(accent(ModernTheme::accentCyan().withAlpha(dark ? 0.2 : 0.12), appearance));
            p.setPen(QPen(accent(ModernTheme::accentCyan().withAlpha(isSearchFieldFocused() ? 0.92 : 0.72), appearance),
                          isSearchFieldFocused() ? 1.4 : 1.15));
        } else {
            p.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.065) : QColor::fromRgbF(0, 0, 0, 0.045));
            p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.13) : QColor::fromRgbF(0, 0, 0, 0.085), 1));
        }
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor iconTint = active ? accent(ModernTheme::accentCyanText(), appearance)
                                       : (dark ? QColor::fromRgbF(1, 1, 1, 0.68) : accent(ModernTheme::secondaryLabel(), appearance));
        SymbolRegistry::drawCentred(p, "magnifyingglass", 13, QRectF(searchRect_.left() + 9, searchRect_.top() + (searchRect_.height() - 13) / 2, 13, 13), iconTint,
                                    devicePixelRatioF());
        // The button shrinks twice, by 2 here and by 4 in drawCircleButton, on each side: a
        // 24-wide clearRect_ shows a 12-wide disc.
        if (!clearRect_.isEmpty()) {
            drawCircleButton(p, clearRect_.adjusted(2, 2, -2, -2), dark ? QColor::fromRgbF(1, 1, 1, 0.45) : accent(ModernTheme::secondaryLabel(), appearance),
                             true);
        }
    }
    if (hudState().is(Kind::loading)) {
        SymbolRegistry::drawCentred(p, "arrow.triangle.2.circlepath", 14, QRectF(header.left() + header_.spinner.x, header.top() + 11, 16, 16),
                                    accent(ModernTheme::accentCyan(), appearance), devicePixelRatioF());
    }
}

// Paints one list row or card, with i indexing both rowFrames_ and items(). The caller loops over
// rowFrames_, so that list must never be longer than items(). Row flags may be fewer; a row
// without them is painted as plain.
void QtWindowSwitcherHUDWindow::paintRow(QPainter& p, std::size_t i, bool dark) {
    const auto appearance = KitAppearance::of(this);
    const auto& item = items()[i];
    const auto flags = i < rowFlags().size() ? rowFlags()[i] : RowFlags{};
    // Frames are stored in content coordinates. A frame top of 200, with the content area at 90
    // and a scroll offset of 150, lands at 140 on the panel.
    const QRectF f = rowFrames_[i].translated(contentRect_.topLeft() - QPointF(0, scrollOffset_));
    // Rows wholly out of view stop here, before the title, icon and thumbnail work.
    if (!f.intersects(contentRect_)) return;
    const bool cards = layoutStyle() == WindowSwitcherLayoutStyle::cards;
    QColor fill = dark ? QColor::fromRgbF(1, 1, 1, 0.05) : QColor::fromRgbF(0, 0, 0, 0.04);
    QPen border(Qt::NoPen);
    // The quit warning outranks the selection: a row with both stays orange, and only its border,
    // 2 wide instead of 1.5, tells that it is selected.
    if (flags.isPendingQuitWarning) {
        fill = accent(ModernTheme::accentOrange().withAlpha(dark ? 0.24 : 0.14), appearance);
        border = QPen(accent(ModernTheme::accentOrange(), appearance), flags.isSelected ? 2 : 1.5);
    } else if (flags.isSelected) {
        fill = accent(ModernTheme::accentCyan().withAlpha(dark ? 0.24 : 0.16), appearance);
        border = QPen(accent(ModernTheme::accentCyan(), appearance), 1.5);
    }
    p.setBrush(fill);
    p.setPen(border);
    const double radius = cards ? 12 : 9;
    p.drawRoundedRect(f.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    const auto distilled = WindowSwitcherIntelligence::distillTitle(item);
    // The context badge joins the application name on the upper line; when it is missing or empty
    // the name stands alone, without the separator.
    const QString app = q(item.appName + (distilled.contextBadge && !distilled.contextBadge->empty() ? " · " + *distilled.contextBadge : ""));
    const QString title = q(distilled.primaryTitle);
    const QFont appFont = systemFont(11, FontWeight::semibold), titleFont = systemFont(12, FontWeight::medium);
    const double la = QFontMetricsF(appFont).height(), lt = QFontMetricsF(titleFont).height();
    const QColor secondary = accent(ModernTheme::secondaryLabel(), appearance), primary = accent(ModernTheme::label(), appearance);
    const bool buttons = buttonsShown(i);
    const QImage icon = appIcon(item);
    const auto thumb = thumbnails().find(item.windowID);
    if (!cards) {
        p.drawImage(QRectF(f.left() + 10, f.top() + (f.height() - 26) / 2, 26, 26), icon);
        const auto badge = quickShortcutBadge(i);
        // The chip grows with its text: "Super+1" is wider than "Alt+1".
        const QFont badgeFont = monospacedFont(10, FontWeight::semibold);
        // The chip is its text's width, rounded up, plus 10, and at least 32: a text of 40.2 gives
        // 51, one of 18 gives 32.
        const double badgeW = badge ? std::max(32.0, std::ceil(QFontMetricsF(badgeFont).horizontalAdvance(q(*badge))) + 10) : 0;
        // The text ends 8 before the minimise button, or 6 before the chip, whose own right edge
        // is 10 inside the row. With neither, it ends 12 inside the row.
        const double right = buttons ? minimizeButtonRect(i).left() - 8 : (badge ? f.right() - 16 - badgeW : f.right() - 12);
        const double textW = std::max(right - (f.left() + 44), 40.0);
        // Centres the two lines as one block, never closer than 3 to the top: a row 44 high with
        // lines of 14 and 15 starts them at 7.5.
        const double y = f.top() + std::max((f.height() - la - lt) / 2, 3.0);
        p.setFont(appFont);
        p.setPen(secondary);
        p.drawText(QRectF(f.left() + 44, y, textW, la), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(appFont).elidedText(app, Qt::ElideRight, textW));
        p.setFont(titleFont);
        p.setPen(primary);
        p.drawText(QRectF(f.left() + 44, y + la - 1, textW, lt), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, textW));
        // The hover buttons take the chip's place, so the two are never drawn together.
        if (badge && !buttons) {
            const QRectF b(f.right() - 10 - badgeW, f.top() + (f.height() - 20) / 2, badgeW, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.09) : QColor::fromRgbF(0, 0, 0, 0.06));
            p.drawRoundedRect(b, 5, 5);
            p.setPen(secondary);
            p.setFont(badgeFont);
            p.drawText(b, Qt::AlignCenter, q(*badge));
        }
    } else {
        // A thumbnail of zero width counts as none, and the card falls back to the large centred
        // icon.
        const bool withThumb = thumb != thumbnails().end() && thumb->second.width > 0;
        if (withThumb) {
            p.drawImage(QRectF(f.left() + 10, f.top() + 7, 20, 20), icon);
            const double yt = f.bottom() - 6 - lt;
            // The image fills what is left between the icon line and the title, which is anchored
            // to the card's bottom. On a card 160 high with a title line of 16, the title starts
            // at 138 and the image gets 101, from 33 to 134; 24 is the least it gets.
            const QRectF tr(f.left() + 10, f.top() + 33, std::max(f.width() - 20, 20.0), std::max(yt - 4 - (f.top() + 33), 24.0));
            const QImage image = toQImage(thumb->second);
            // Scales the capture to fit whole, keeping its shape: 800 by 400 in a space of 200 by
            // 101 becomes 200 by 100, centred.
            const QSizeF fit = QSizeF(image.size()).scaled(tr.size(), Qt::KeepAspectRatio);
            QPainterPath clip;
            clip.addRoundedRect(tr, 7, 7);
            p.save();
            // Intersecting keeps the content area's clip in force. Replacing it would let the
            // thumbnail of a half-scrolled card paint outside the list.
            p.setClipPath(clip, Qt::IntersectClip);
            p.drawImage(QRectF(tr.center().x() - fit.width() / 2, tr.center().y() - fit.height() / 2, fit.width(), fit.height()), image);
            p.restore();
            const double right = buttons ? minimizeButtonRect(i).left() - 6 : f.right() - 10;
            p.setFont(appFont);
            p.setPen(secondary);
            // The line is centred on 17, the middle of the 20-high icon that starts at 7.
            p.drawText(QRectF(f.left() + 36, f.top() + std::max(17 - la / 2, 5.0), std::max(right - (f.left() + 36), 20.0), la),
                       Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(appFont).elidedText(app, Qt::ElideRight, std::max(right - (f.left() + 36), 20.0)));
            p.setFont(titleFont);
            p.setPen(primary);
            p.drawText(QRectF(f.left() + 10, yt, f.width() - 20, lt), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, f.width() - 20));
        } else {
            // The 56 is the icon's 50 plus a gap of 6. On a card 160 high with lines of 14 and 15
            // the block is 86 high and starts at 37; on a short card it starts no higher than 14.
            const double iy = std::max((f.height() - (la + 56 + 1 + lt)) / 2, 14.0);
            p.drawImage(QRectF(f.center().x() - 25, f.top() + iy, 50, 50), icon);
            p.setFont(appFont);
            p.setPen(secondary);
            p.drawText(QRectF(f.left() + 10, f.top() + iy + 56, f.width() - 20, la), Qt::AlignHCenter | Qt::AlignVCenter,
                       QFontMetricsF(appFont).elidedText(app, Qt::ElideRight, f.width() - 20));
            p.setFont(titleFont);
            p.setPen(primary);
            p.drawText(QRectF(f.left() + 10, f.top() + iy + 56 + la + 1, f.width() - 20, lt), Qt::AlignHCenter | Qt::AlignVCenter,
                       QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, f.width() - 20));
        }
    }
    // Drawn last, so the buttons lie on top of the thumbnail and the texts.
    if (buttons) {
        drawCircleButton(p, closeButtonRect(i), accent(ModernTheme::accentRed(), appearance), true);
        drawCircleButton(p, minimizeButtonRect(i), accent(ModernTheme::accentOrange(), appearance), false);
    }
}

// Shows the selected window: preview plate, icon with name, title, then an optional line of
// details, each placed from the bottom of the one above. It indexes items() with selectedIndex()
// directly, so it may run only while a row is selected; paintEvent asks showsDetailPane() first.
void QtWindowSwitcherHUDWindow::paintDetailPane(QPainter& p, bool dark) {
    const auto appearance = KitAppearance::of(this);
    const auto& item = items()[std::size_t(selectedIndex())];
    const QRectF r = detailRect_;
    p.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.05) : QColor::fromRgbF(0, 0, 0, 0.035));
    p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.12) : QColor::fromRgbF(0, 0, 0, 0.08), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    const double w = std::max(r.width() - 24, 60.0);
    const auto thumb = thumbnails().find(item.windowID);
    // The height is checked as well as the width because the ratio below divides by it.
    const bool withThumb = thumb != thumbnails().end() && thumb->second.width > 0 && thumb->second.height > 0;
    const double ratio = withThumb ? std::clamp(double(thumb->second.width) / thumb->second.height, 0.5, 2.35) : 1.55;
    // With a preview the plate follows the capture's shape: a width of 276 and a ratio of 1.6 give
    // 172. Without one it takes 28% of the pane's height, so 84 of 300, held between 72 and 108.
    const double target = withThumb ? std::clamp(std::floor(w / ratio), 116.0, 280.0) : std::clamp(std::floor(0.28 * r.height()), 72.0, 108.0);
    const double b = std::max(r.height() - 12 - 28, 12.0);
    // Caps the plate so that the name row and the title keep their space. In a pane 300 high, b is
    // 260 and the cap is 140, which overrides a wished height of 172.
    const double pMax = std::max((b - 22) - (12 + 20 + 6 + 40 + 20), 68.0);
    const QRectF plate(r.left() + 12, r.top() + 12, std::max(w, 40.0), std::max(std::floor(std::min(target, pMax)), 48.0));
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor::fromRgbF(0, 0, 0, 0.24) : QColor::fromRgbF(0, 0, 0, 0.045));
    p.drawRoundedRect(plate, 9, 9);
    const QImage icon = appIcon(item);
    if (withThumb) {
        const QImage image = toQImage(thumb->second);
        const QRectF inner = plate.adjusted(4, 4, -4, -4);
        const QSizeF fit = QSizeF(image.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(inner.center().x() - fit.width() / 2, inner.center().y() - fit.height() / 2, fit.width(), fit.height()), image);
    } else {
        // Without a preview the icon stands in for it at 62% of the plate's height, up to 60: a
        // plate of 84 gives 52.
        const double s = std::floor(std::min(0.62 * plate.height(), 60.0));
        p.drawImage(QRectF(plate.center().x() - s / 2, plate.center().y() - s / 2, s, s), icon);
    }
    const double row = plate.bottom() + 12;
    p.drawImage(QRectF(r.left() + 12, row, 20, 20), icon);
    const auto distilled = WindowSwitcherIntelligence::distillTitle(item);
    // The title's context (the document's folder, the site) in a pill at the row's right end;
    // the name gives way to it.
    double nameWidth = std::max(w - 26, 40.0);
    if (distilled.contextBadge && !distilled.contextBadge->empty()) {
        const QFont pillFont = systemFont(11, FontWeight::semibold);
        const QFontMetricsF pm(pillFont);
        const QString text = q(" " + *distilled.contextBadge + " ");
        // The pill may take 46% of the width and at most 150, so a 276-wide column limits it to
        // 126 and longer text is elided.
        const double pw = std::min(std::ceil(pm.horizontalAdvance(text)) + 10, std::min(std::floor(0.46 * w), 150.0));
        const double ph = std::max(std::ceil(pm.height()), 18.0);
        const QRectF pill(r.right() - 12 - pw, row + std::floor((20 - ph) / 2), pw, ph);
        p.setPen(Qt::NoPen);
        p.setBrush(accent(ModernTheme::accentCyan().withAlpha(dark ? 0.22 : 0.14), appearance));
        p.drawRoundedRect(pill, 5, 5);
        p.setFont(pillFont);
        p.setPen(accent(ModernTheme::accentCyanText(), appearance));
        p.drawText(pill, Qt::AlignCenter, pm.elidedText(text, Qt::ElideRight, pill.width()));
        // The name starts 38 in from the pane's left, so subtracting 44 leaves a gap of 6 before
        // the pill; the minimum of 40 takes precedence over that gap.
        nameWidth = std::max(pill.left() - r.left() - 44, 40.0);
    }
    const QFont nameFont = systemFont(12, FontWeight::semibold);
    p.setFont(nameFont);
    p.setPen(accent(ModernTheme::secondaryLabel(), appearance));
    p.drawText(QRectF(r.left() + 38, row, nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(q(item.appName), Qt::ElideRight, nameWidth));
    p.setFont(systemFont(13, FontWeight::semibold));
    p.setPen(accent(ModernTheme::label(), appearance));
    const QRectF titleRect(r.left() + 12, row + 26, w, std::min(76.0, std::max(b - (row + 26) - 26, 18.0)));
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, q(distilled.primaryTitle));
    const std::string line = detailMetaLine(item);
    if (!line.empty() && b - 2 >= titleRect.bottom() + 4 + 16) {
        p.setFont(systemFont(11));
        p.setPen(accent(ModernTheme::tertiaryLabel(), appearance));
        p.drawText(QRectF(r.left() + 12, titleRect.bottom() + 4, w, 16), Qt::AlignLeft | Qt::AlignVCenter, q(line));
    }
}

// Wraps the footer hints for a given panel width and derives the footer's height from them. It
// paints nothing and does not read the window's current width. The fonts must match those in
// paintFooter, or lines would be broken for one size and drawn in another.
QtWindowSwitcherHUDWindow::FooterLayout QtWindowSwitcherHUDWindow::footerLayout(double panelWidth) const {
    const double c = std::max(panelWidth - 2 * metrics_.outerMargin, 40.0);
    const QFontMetricsF hints(systemFont(11)), status(systemFont(11.5, FontWeight::medium));
    FooterLayout f;
    f.hintLines = WindowSwitcherLayoutMetrics::footerHintLines(footerHints(), c, [&](const std::string& line) { return hints.horizontalAdvance(q(line)); });
    // Under the divider 10, the status line, 2, the hint lines, 6 above the bottom edge.
    f.height = std::max(52.0, std::ceil(10 + status.height() + 2 + double(f.hintLines.size()) * hints.height() + 6));
    return f;
}

// Builds the footer upwards from the bottom edge: the hint lines first, then the status line above
// them, so extra hint lines push the status up.
void QtWindowSwitcherHUDWindow::paintFooter(QPainter& p, bool) {
    const auto appearance = KitAppearance::of(this);
    const double margin = metrics_.outerMargin, c = std::max(width() - 2 * margin, 40.0);
    // A hairline along the footer's top edge, just above it.
    p.fillRect(QRectF(margin, height() - metrics_.footerHeight - 1, c, 1), accent(ModernTheme::subtleDivider(), appearance));
    const QFont hintsFont = systemFont(11), statusFont = systemFont(11.5, FontWeight::medium);
    const QFontMetricsF hintsMetrics(hintsFont);
    const double lh = hintsMetrics.height(), ls = QFontMetricsF(statusFont).height();
    // Wraps again for the current width, with the same margins as c above, so each line fits
    // unless a single hint is too wide.
    const auto lines = footerLayout(width()).hintLines;
    // The hint lines end 6 above the bottom edge; a single hint wider than the panel is elided.
    double top = height() - 6 - double(lines.size()) * lh;
    p.setFont(hintsFont);
    p.setPen(accent(ModernTheme::tertiaryLabel(), appearance));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        p.drawText(QRectF(margin, top + double(i) * lh, c, lh), Qt::AlignLeft | Qt::AlignVCenter, hintsMetrics.elidedText(q(lines[i]), Qt::ElideRight, c));
    }
    const auto [status, tone] = statusLine();
    // Any tone not matched below keeps the plain label colour.
    QColor colour = accent(ModernTheme::label(), appearance);
    if (tone == StatusTone::secondary) colour = accent(ModernTheme::secondaryLabel(), appearance);
    if (tone == StatusTone::accentOrange) colour = accent(ModernTheme::accentOrange(), appearance);
    if (tone == StatusTone::green) colour = accent(ModernTheme::accentGreen(), appearance);
    p.setFont(statusFont);
    p.setPen(colour);
    // The status line ends 2 above the first hint. In a window 600 high with two hint lines of 14,
    // the hints start at 566 and a 15-high status line at 549.
    p.drawText(QRectF(margin, top - 2 - ls, c, ls), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(statusFont).elidedText(q(status), Qt::ElideRight, c));
}

} // namespace morvane::app
