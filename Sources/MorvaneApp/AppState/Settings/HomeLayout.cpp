/*
 * Computes the frames of the home page from top to bottom in a single pass, without touching a
 * view. layout fixes the column first, then hands a running y to one function per card; each
 * places its views in card coordinates, sets the card's frame in the document and returns the y
 * for the next. Text heights depend on widths, so widths are settled before heights, and anything
 * centred in a card comes after the card's height is known. The results gather in one Frames
 * value, and the measuring callbacks in Measures are the sole source of text and button sizes.
 */
#include "MorvaneApp/AppState/Settings/HomeLayout.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app::HomeLayout {

namespace {

Rect R(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }
double rnd(double v) { return std::round(v); }

// Buttons flowed left to right from x0, a new row when one would end beyond `right` and is not
// the first on its row. Returns the frames and the last row's top.
struct Flow {
    std::vector<Rect> frames;
    double lastRowTop = 0;
};
// With x0 16, right 300, gap 10 and three widths of 112, the first two start at 16 and 138; the
// third would end at 372, so it starts a new row at 16. An item wider than the row stays alone on
// it. A count of 0 returns no frames and firstRowTop as the last row's top.
Flow flow(int count, double x0, double firstRowTop, double rowStep, double height, double right, double gap,
          const std::function<double(int)>& width) {
    Flow out;
    double x = x0;
    double top = firstRowTop;
    bool firstOnRow = true;
    for (int i = 0; i < count; ++i) {
        const double w = width(i);
        if (!firstOnRow && x + w > right) {
            x = x0;
            top += rowStep;
        }
        out.frames.push_back(R(x, top, w, height));
        x += w + gap;
        firstOnRow = false;
    }
    out.lastRowTop = top;
    return out;
}

// Leaves the card's own frame unset and hands back the height its content needs, at least 116,
// because the three cards later share the tallest height.
StatCard statCard(int index, double w, const Measures& m, double& height) {
    StatCard c;
    c.icon = R(16, 15, 20, 20);
    const double th = std::max(m.lineHeight(Text::statTitle, index), 1.0);
    c.title = R(42, rnd((22 - th) / 2 + 14), std::max(w - 58, 60.0), th);
    c.value = R(16, 42, std::max(w - 32, 80.0), m.statValueLineHeight);
    const double sw = std::max(w - 32, 80.0);
    c.sub = R(16, c.value.maxY() + 4, sw, m.wrappedHeight(Text::statSub, index, sw));
    height = std::max(c.sub.maxY() + 16, 116.0);
    return c;
}

} // namespace

Column column(double centringWidth) {
    // Leaves 24 on both sides until a limit applies: 670 gives width 622 and left 24, while 1200
    // gives 960 and left 120. Below 320 the width stays at 320, so left turns negative.
    const double width = std::clamp(centringWidth - 48, 320.0, 960.0);
    return {width, rnd((centringWidth - width) / 2)};
}

// A card 400 wide allows 136, and one 200 wide is raised from 68 to 72. At 120 or less
// sandboxReadout places nothing, so the share of the width is not used.
double strokePillMaximumWidth(double cardWidth) { return cardWidth <= 120 ? 200 : std::clamp(0.34 * cardWidth, 72.0, 200.0); }

std::optional<Readout> sandboxReadout(double cardWidth, double readoutY, double pillWidth, double matchHeight) {
    if (cardWidth <= 120) return std::nullopt;
    Readout r;
    r.pill = R(16, readoutY, pillWidth, 28);
    const double x = r.pill.maxX() + 10;
    const double h = std::max(matchHeight, 1.0);
    // The label takes what remains up to the inset of 16, but keeps 80 even when a long pill
    // leaves less.
    r.match = R(x, rnd((28 - h) / 2 + readoutY), std::max(cardWidth - 16 - x, 80.0), h);
    return r;
}

namespace {

// The column's width, its left edge in the document, and the right edge of a card's inside.
struct ColumnFrame {
    double width = 0;
    double left = 0;
    // Counted from the card's left edge, unlike left, so it can be used directly for views inside
    // a card.
    double right = 0;
};

// The title, the subtitle and the replay-guide button beside them. Returns the top of what follows.
double layOutHeader(const Measures& m, const ColumnFrame& g, Frames& f) {
    const double C = g.width, L = g.left;
    // The button's width is fixed first because the title and subtitle wrap in what it leaves,
    // less a gap of 16.
    const double G = std::min(m.fit(Button::replayGuide, 0, 120, 26), 220.0);
    const double T = std::max(C - G - 16, 200.0);
    f.title = R(L, 20, T, m.lineHeight(Text::title, 0));
    f.subtitle = R(L, f.title.maxY() + 4, T, m.wrappedHeight(Text::subtitle, 0, T));
    // Centred on the block from the title's top at 20 to the subtitle's end: if that end is 70,
    // the button sits at y 30.
    f.replayGuide = R(L + C - G, rnd((f.subtitle.maxY() - 20 - 30) / 2 + 20), G, 30);
    return std::max(f.subtitle.maxY(), f.replayGuide.maxY()) + 16;
}

// The health card at y, its views in its own coordinates. Returns the top of what follows.
double layOutHealthCard(const Input& in, const Measures& m, const ColumnFrame& g, Frames& f, double y) {
    const double C = g.width, L = g.left, Rt = g.right;
    const double A = std::min(m.fit(Button::healthAction, 0, 100, 26), 200.0);
    const double S = in.healthSecondaryVisible ? std::min(m.fit(Button::healthSecondary, 0, 96, 20), 200.0) : 0;
    // The text column must clear the wider of the two stacked buttons, since both align to the
    // right edge.
    const double B = std::max(A, S);
    const double I = in.healthInfoVisible ? 30 : 0;
    const double H = in.healthInfoVisible ? 24 : 22;
    // Text runs from 60 to 14 before the buttons. With a right edge of 606 and buttons 100 wide
    // that gives 432; the floor of 180 wins in a narrow card.
    const double X = std::max(Rt - B - 14 - 60, 180.0);
    const double room = X - in.healthBadgeNaturalWidth - 10 - I;
    const double N = m.naturalWidth(Text::healthTitle, 0);
    double D = 0;
    // The badge sits 8 after the title on the same row while the title fits unwrapped beside it
    // and the info button. Otherwise the title wraps over the full text width and the badge moves
    // to a row below. D is where the description starts in either case.
    if (room >= N) {
        const double h = std::max(m.lineHeight(Text::healthTitle, 0), 1.0);
        f.healthTitle = R(60, rnd((H - h) / 2 + 16), N, h);
        f.healthBadge = R(N + 68, rnd((H - 22) / 2 + 16), in.healthBadgeNaturalWidth, 22);
        D = 16 + H + 4;
    } else {
        f.healthTitle = R(60, 16, X, m.wrappedHeight(Text::healthTitle, 0, X));
        const double Q = 16 + f.healthTitle.size.height + 5;
        f.healthBadge = R(60, rnd((H - 22) / 2 + Q), std::min(std::max(X - I, 60.0), in.healthBadgeNaturalWidth), 22);
        D = Q + H + 4;
    }
    if (in.healthInfoVisible) {
        f.healthInfo = R(f.healthBadge.maxX() + 6, rnd(f.healthBadge.minY() + f.healthBadge.size.height / 2 - 12), 24, 24);
    }
    f.healthDescription = R(60, D, X, m.wrappedHeight(Text::healthDescription, 0, X));
    // The minimum of 94 is the button stack, 30 + 6 + 26 = 62, with 16 above and below. A longer
    // description makes the card taller, so the icon and buttons are centred after this.
    const double K = std::max(in.healthSecondaryVisible ? 94.0 : 80.0, D + f.healthDescription.size.height + 16);
    f.healthIcon = R(16, rnd((K - 32) / 2), 32, 32);
    if (!in.healthSecondaryVisible) {
        f.healthAction = R(Rt - A, rnd((K - 30) / 2), A, 30);
    } else {
        const double Y1 = rnd((K - 62) / 2);
        f.healthAction = R(Rt - A, Y1, A, 30);
        f.healthSecondary = R(Rt - S, Y1 + 36, S, 26);
    }
    f.healthCard = R(L, y, C, K);
    y += K + 16;
    return y;
}

// The what's-new card at y, its try buttons flowed under its body. Returns the top of what follows.
double layOutWhatsNewCard(const Input& in, const Measures& m, const ColumnFrame& g, Frames& f, double y) {
    const double C = g.width, L = g.left, Rt = g.right;
    const double Dd = std::min(m.fit(Button::whatsNewDismiss, 0, 68, 18), 110.0);
    const double Dc = std::min(m.fit(Button::whatsNewChangelog, 0, 92, 20), 148.0);
    f.whatsNewIcon = R(16, 16, 20, 20);
    // Placed from the right edge inwards: dismiss, then the changelog button 8 before it, then the
    // title in the width left over.
    f.whatsNewDismiss = R(Rt - Dd, 14, Dd, 24);
    f.whatsNewChangelog = R(f.whatsNewDismiss.minX() - 8 - Dc, 14, Dc, 24);
    const double h = std::max(m.lineHeight(Text::whatsNewTitle, 0), 1.0);
    f.whatsNewTitle = R(44, rnd((24 - h) / 2 + 14), std::max(f.whatsNewChangelog.minX() - 52, 120.0), h);
    f.whatsNewBody = R(44, 44, C - 60, m.wrappedHeight(Text::whatsNewBody, 0, C - 60));
    double height = f.whatsNewBody.maxY() + 14;
    // Without try buttons the card ends 14 below the body and reserves no row for them.
    if (in.whatsNewTryButtons > 0) {
        // Widths are capped at C - 60, so a button starting at 44 ends at the card's inner right
        // edge at the latest.
        const Flow fl = flow(in.whatsNewTryButtons, 44, f.whatsNewBody.maxY() + 10, 32, 26, Rt, 8,
                             [&](int i) { return std::min(m.fit(Button::whatsNewTry, i, 104, 22), C - 60); });
        f.whatsNewTryButtons = fl.frames;
        height = fl.lastRowTop + 26 + 14;
    }
    f.whatsNewCard = R(L, y, C, height);
    y += height + 14;
    return y;
}

// The statistics title, the share button and the three statistic cards side by side. Returns the
// top of what follows.
double layOutEfficiency(const Input& in, const Measures& m, const ColumnFrame& g, Frames& f, double y) {
    const double C = g.width, L = g.left;
    const double Sh = std::min(m.fit(Button::shareReport, 0, 96, 22), 180.0);
    const double buttons = Sh + (in.statsLeadingButtonWidth > 0 ? in.statsLeadingButtonWidth + 8 : 0);
    const double h = std::max(m.lineHeight(Text::statsTitle, 0), 1.0);
    // The buttons stay right of the title while the title keeps its natural width; in a
    // narrower column they take their own row under it.
    const bool besideTitle = 2 + std::ceil(m.naturalWidth(Text::statsTitle, 0)) + 14 + buttons <= C;
    f.statsTitle = R(L + 2, rnd((26 - h) / 2 + y), besideTitle ? C - buttons - 14 : C - 2, h);
    // The title has already been placed, so this moves the buttons and the cards below it down by
    // 32.
    if (!besideTitle) y += 26 + 6;
    f.shareReport = R(L + C - Sh, y, Sh, 26);
    // The third card takes the remainder of the rounding so the row ends exactly at the column's
    // edge: 622 gives 199, 199 and 200 with two gaps of 12.
    const double Wc = std::floor((C - 24) / 3);
    const double Wm = C - 2 * (Wc + 12);
    double h0 = 0, h1 = 0, h2 = 0;
    f.weekly = statCard(0, Wc, m, h0);
    f.saved = statCard(1, Wc, m, h1);
    f.mastery = statCard(2, Wm, m, h2);
    // The card frames wait until the three heights are known, so the cards line up at the bottom.
    const double Hr = std::max({h0, h1, h2});
    const double top = y + 34;
    f.weekly.card = R(L, top, Wc, Hr);
    f.saved.card = R(L + Wc + 12, top, Wc, Hr);
    f.mastery.card = R(L + 2 * (Wc + 12), top, Wm, Hr);
    y = top + Hr + 16;
    return y;
}

// The sandbox card: its hint chips while they fit on one row, the readout and the canvas. Returns
// the top of what follows.
double layOutSandboxCard(const Input& in, const Measures& m, const ColumnFrame& g, Frames& f, double y) {
    const double C = g.width, L = g.left, Rt = g.right;
    const double Cw = std::min(m.fit(Button::sandboxClear, 0, 92, 22), 156.0);
    f.sandboxClear = R(Rt - Cw, 16, Cw, 26);
    f.sandboxIcon = R(16, 19, 20, 20);
    const double h = std::max(m.lineHeight(Text::sandboxTitle, 0), 1.0);
    f.sandboxTitle = R(44, rnd((26 - h) / 2 + 16), std::max(f.sandboxClear.minX() - 54, 140.0), h);
    f.sandboxSubtitle = R(16, 50, C - 32, m.wrappedHeight(Text::sandboxSubtitle, 0, C - 32));
    const double P = f.sandboxSubtitle.maxY() + 10;
    double x = 16;
    for (int i = 0; i < in.hintChips; ++i) {
        const double w = m.chipWidth(i);
        if (x + w <= Rt) {
            f.hintChips.push_back(R(x, P, w, 22));
            f.hintChipVisible.push_back(true);
            x += w + 8;
        } else {
            // An empty frame keeps both lists indexed by chip. As x does not advance, a narrower
            // chip further on can still take the space.
            f.hintChips.push_back(Rect{});
            f.hintChipVisible.push_back(false);
        }
    }
    // Kept in card coordinates for sandboxReadout, whose pill is 28 high; the canvas starts 40
    // below this, leaving 12 between them.
    f.sandboxReadoutY = P + 32;
    f.sandboxCanvas = R(16, P + 72, C - 32, 148);
    const double height = P + 72 + 148 + 16;
    f.sandboxCard = R(L, y, C, height);
    y += height + 16;
    return y;
}

// The comfort card: the dock toggle when shown, then the quick links flowed. Returns the top of
// what follows.
double layOutComfortCard(const Input& in, const Measures& m, const ColumnFrame& g, Frames& f, double y) {
    const double C = g.width, L = g.left, Rt = g.right;
    f.comfortIcon = R(16, 17, 20, 20);
    const double h = std::max(m.lineHeight(Text::comfortTitle, 0), 1.0);
    f.comfortTitle = R(44, rnd((22 - h) / 2 + 16), std::max(C - 60, 140.0), h);
    double linksTop = 46;
    // With a row 52 high the divider lands at 106 and the links at 119; without the toggle the
    // links move up to 46.
    if (in.dockToggleVisible) {
        const double Hd = std::max(m.dockToggleHeight(C), 52.0);
        f.dockToggle = R(0, 46, C, Hd);
        f.comfortDivider = R(16, 46 + Hd + 8, C - 32, 1);
        linksTop = f.comfortDivider.minY() + 13;
    }
    const Flow fl = flow(in.quickLinks, 16, linksTop, 38, 30, Rt, 10,
                         [&](int i) { return std::min(m.fit(Button::quickLink, i, 112, 26), C - 32); });
    f.quickLinks = fl.frames;
    // One row of 30 is counted even when there are no links, so the card keeps its height.
    const double height = (in.quickLinks > 0 ? fl.lastRowTop : linksTop) + 30 + 16;
    f.comfortCard = R(L, y, C, height);
    y += height + 16;
    return y;
}

// The milestone card at y, its buttons flowed under its description. Returns the top of what
// follows.
double layOutMilestoneCard(const Input& in, const Measures& m, const ColumnFrame& g, Frames& f, double y) {
    const double C = g.width, L = g.left, Rt = g.right;
    f.milestoneIcon = R(16, 16, 20, 20);
    f.milestoneDismiss = R(Rt - 24, 14, 24, 24);
    const double h = std::max(m.lineHeight(Text::milestoneTitle, 0), 1.0);
    f.milestoneTitle = R(44, rnd((24 - h) / 2 + 14), std::max(f.milestoneDismiss.minX() - 52, 120.0), h);
    f.milestoneDescription = R(44, 44, C - 60, m.wrappedHeight(Text::milestoneDescription, 0, C - 60));
    const Flow fl = flow(in.milestoneButtons, 44, f.milestoneDescription.maxY() + 10, 32, 26, Rt, 8,
                         [&](int i) { return std::min(m.fit(Button::milestone, i, 100, 20), C - 60); });
    f.milestoneButtons = fl.frames;
    // A button row of 26 is counted even with no buttons, unlike in the what's-new card.
    const double height = (in.milestoneButtons > 0 ? fl.lastRowTop : f.milestoneDescription.maxY() + 10) + 26 + 14;
    f.milestoneCard = R(L, y, C, height);
    y += height + 16;
    return y;
}

} // namespace
Frames layout(const Input& in, const Measures& m) {
    Frames f;
    const double W0 = in.pageWidth;
    // This callback may be left empty and then takes no height. The others are called without such
    // a test, so they must be set wherever their part is laid out.
    f.feedbackHeight = m.feedbackHeight ? m.feedbackHeight(std::clamp(W0 - 48, 320.0, 960.0)) : 0;
    f.scrollView = R(0, f.feedbackHeight, W0, std::max(in.pageHeight - f.feedbackHeight, 0.0));
    // The column is centred in the scroll view's content width when known, which can differ from
    // the page width.
    const double W = in.scrollContentWidth > 0 ? in.scrollContentWidth : W0;
    const Column col = column(W);
    const double C = col.width;
    const double L = col.left;
    const double Rt = C - 16;
    f.columnWidth = C;
    f.columnLeft = L;

    const ColumnFrame g{C, L, Rt};

    double y = layOutHeader(m, g, f);
    y = layOutHealthCard(in, m, g, f, y);
    if (in.whatsNewVisible) y = layOutWhatsNewCard(in, m, g, f, y);
    y = layOutEfficiency(in, m, g, f, y);
    y = layOutSandboxCard(in, m, g, f, y);
    y = layOutComfortCard(in, m, g, f, y);
    // Measured from the card's end, not from y, which already includes the gap of 16 meant for a
    // following card.
    double contentEnd = f.comfortCard.maxY() + 24;
    if (in.milestoneVisible) {
        y = layOutMilestoneCard(in, m, g, f, y);
        contentEnd = f.milestoneCard.maxY() + 24;
    }

    // The document fills at least the visible height, so short content leaves no gap below it.
    f.documentView = R(0, 0, W, std::max(f.scrollView.size.height, contentEnd));
    return f;
}

} // namespace morvane::app::HomeLayout
