/*
 * Computes the frames of a rules page and of its starter-pack cards from sizes, state flags and
 * text-measuring callbacks, without touching a view. compute fixes the content column first, then
 * runs from the top edge down: each helper places its band in the shared result, and the running
 * bottom edge Y tells the next one where to start. What is left above the bottom margin becomes
 * the card container, which the empty state is centred in. Page-level frames have y growing
 * upward, while frames inside a banner, bar or section are relative to that container.
 * layoutStarterPackCard works on its own, for the inside of one card.
 */
#include "MorvaneApp/AppState/Rules/RulesPageLayout.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

using Rect = platform::Rect;

Rect rect(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }
double rnd(double v) { return std::round(v); }

} // namespace

// Shares the row between the two pop-ups. Column 480, group 66 and titles of 100 and 150 give 270
// available against wishes of 134 and 184. Of the 48 too many, the profile gives ceil(28.8) = 29
// and ends at 155, and the filter gives the other 19 and ends at 115. The search field then keeps
// 480 - 66 - 20 - 270 = 124.
RulesPageLayout::PopUpWidths RulesPageLayout::popUpWidths(double contentWidth, double groupWidth, double learningTitleWidth,
                                                          double profileTitleWidth) {
    const double available = std::max(contentWidth - groupWidth - 20 - 124, 200.0);
    double f = std::clamp(std::ceil(learningTitleWidth) + 34, 124.0, 216.0);
    double p = std::clamp(std::ceil(profileTitleWidth) + 34, 132.0, 216.0);
    if (f + p > available) {
        // The profile pop-up gives up first.
        p -= std::min(std::ceil(0.6 * (f + p - available)), std::max(p - 112, 0.0));
        f -= std::max(f + p - available, 0.0);
        f = std::max(f, 108.0);
        // Needed when the filter was raised back to its floor of 108. The floor of 100 here wins
        // over the available width, so the sum can still exceed it; the caller then moves the
        // search field to its own row.
        if (f + p > available) p = std::max(available - f, 100.0);
    }
    return {f, p};
}

namespace {

// The fitted width of a title-sized button, the minimum when nothing measures.
double fitted(const RulesPageLayoutInput& in, RulesPageButton button, double minWidth, double padding) {
    return in.fit ? in.fit(button, minWidth, padding) : minWidth;
}

// The title row (the add, more and batch buttons right of the title) and the subtitle under it.
// Returns the subtitle's bottom edge.
double layOutHeader(const RulesPageLayoutInput& in, RulesPageLayoutResult& out) {
    const auto fit = [&](RulesPageButton button, double minWidth, double padding) { return fitted(in, button, minWidth, padding); };
    const double H = in.height;
    const double C = out.contentWidth, L = out.left, R = out.right;

    // Header.
    const double t = in.titleHeight;
    const double top = H - 20 - t;
    // Centres the 30-point buttons on the title line. With a title 24 high they reach 3 points
    // below it.
    const double rowY = rnd(top + (t - 30) / 2);
    // The buttons are placed from the right edge leftward, each starting from its neighbour's left
    // edge, and limit ends at the left-most one so the title knows where to stop.
    const double a = fit(RulesPageButton::add, 104, 24);
    out.addButton = rect(R - a, rowY, a, 30);
    out.moreButton = rect(out.addButton.minX() - 8 - 30, rowY, 30, 30);
    double limit = out.moreButton.minX();
    out.batchButtonVisible = in.batchMode;
    if (in.batchMode) {
        const double g = fit(RulesPageButton::batch, 86, 22);
        out.batchButton = rect(out.moreButton.minX() - 8 - g, rowY, g, 30);
        limit = out.batchButton.minX();
    }
    out.title = rect(L, top, std::max(limit - L - 14, 160.0), t);

    // Subtitle.
    const double s = in.subtitleHeight ? in.subtitleHeight(C) : 16;
    // Hangs from whichever is lower, the title or the buttons, so the subtitle clears both.
    const double subtitleY = std::min(rowY, top) - 6 - s;
    out.subtitle = rect(L, subtitleY, C, s);
    return subtitleY;
}

// The profile pop-up and its buttons, the search field and the learning filter. Returns the
// row's bottom edge (r).
double layOutProfileRow(const RulesPageLayoutInput& in, RulesPageLayoutResult& out, double subtitleY, double gapSubtitle) {
    const double C = out.contentWidth, L = out.left, R = out.right;
    out.removeProfileVisible = in.profileRemovable;
    // The gaps and 28-point buttons right of the profile pop-up: 6 + 28 + 4 + 28 = 66, and 4 + 28
    // more with the remove button. Change it together with the frames below, since popUpWidths
    // relies on it.
    out.profileGroupWidth = in.profileRemovable ? 98 : 66;
    const auto widths = RulesPageLayout::popUpWidths(C, out.profileGroupWidth, in.learningTitleWidth, in.profileTitleWidth);
    const double r = subtitleY - gapSubtitle - 28;
    out.profilePopUp = rect(L, r, widths.profile, 28);
    out.addProfileButton = rect(out.profilePopUp.maxX() + 6, r, 28, 28);
    out.removeProfileButton = rect(out.addProfileButton.maxX() + 4, r, in.profileRemovable ? 28 : 0, 28);
    // Without the remove button the info button moves up directly beside the add button.
    const double infoX = (in.profileRemovable ? out.removeProfileButton.maxX() : out.addProfileButton.maxX()) + 4;
    out.profileInfoButton = rect(infoX, r, 28, 28);
    const double h = std::clamp(std::ceil(in.searchFittingHeight), 24.0, 28.0);
    const double searchX = out.profileInfoButton.maxX() + 10;
    // Can be negative in a narrow column: 320 wide with group 98 and pop-ups of 108 and 100 leaves
    // -6, which selects the separate row.
    const double searchRoom = R - widths.learning - 10 - searchX;
    // Less than the field's 96 between the profile buttons and the filter: the field takes its own
    // row under them, the column wide, rather than lying over the filter.
    out.searchFieldOwnRow = searchRoom < 96;
    if (out.searchFieldOwnRow) out.searchField = rect(L, r - 8 - h, C, h);
    else out.searchField = rect(searchX, rnd(r + (28 - h) / 2), searchRoom, h);
    out.learningFilter = rect(R - widths.learning, r, widths.learning, 28);
    return r;
}

// The conflict and optimizer banners, downward from Y; Y ends under the last one shown.
void layOutBanners(const RulesPageLayoutInput& in, RulesPageLayoutResult& out, double& Y, double bannerStep) {
    const auto fit = [&](RulesPageButton button, double minWidth, double padding) { return fitted(in, button, minWidth, padding); };
    const double C = out.contentWidth, L = out.left;
    const auto banner = [&](Rect& card, Rect& icon, Rect& label, Rect& action, RulesPageButton button, double minWidth) {
        // The step is larger than the card's 36 points, so 46 leaves a gap of 10 and the compact
        // 44 one of 8. The icon, label and action frames are relative to this card, not to the
        // page.
        card = rect(L, Y - 36, C, 36);
        icon = rect(12, 8, 20, 20);
        const double c = fit(button, minWidth, 20);
        action = rect(C - 10 - c, 5, c, 26);
        const double lh = std::max(in.bannerLabelHeight, 1.0);
        // 48 is the label's own start at 38 plus a gap of 10 before the action button.
        label = rect(38, rnd((36 - lh) / 2), std::max(action.minX() - 48, 100.0), lh);
        Y -= bannerStep;
    };
    if (in.showConflictBanner) banner(out.conflictBanner, out.conflictIcon, out.conflictLabel, out.conflictAction, RulesPageButton::conflictAction, 84);
    if (in.showOptimizerBanner) {
        banner(out.optimizerBanner, out.optimizerIcon, out.optimizerLabel, out.optimizerAction, RulesPageButton::optimizerAction, 96);
    }
}

// The starter-pack section (flipped inside it), collapsed to a capsule or with its cards, downward
// from Y; Y ends under it.
void layOutStarterPacks(const RulesPageLayoutInput& in, RulesPageLayoutResult& out, double& Y) {
    const auto fit = [&](RulesPageButton button, double minWidth, double padding) { return fitted(in, button, minWidth, padding); };
    const double C = out.contentWidth, L = out.left;
    const double n = in.packsTitleNaturalWidth;
    const double th = std::max(in.packsTitleHeight, 1.0);
    const double k = std::min(fit(RulesPageButton::packsCollapse, 88, 20), 190.0);
    if (in.packsCollapsed) {
        out.packsSection = rect(L, Y - 38, C, 38);
        Y -= 38;
        out.packsCapsuleVisible = true;
        out.packsCapsule = rect(0, 0, C, 38);
        out.packsSparkle = rect(12, 9, 20, 20);
        out.packsCollapseButton = rect(C - 8 - k, 6, k, 26);
        const double lim = out.packsCollapseButton.minX() - 10;
        // The title starts at 36, after the sparkle, and ends 10 points before the collapse
        // button, but gets at least 80.
        double titleWidth = std::max(80.0, std::min(n, lim - 36));
        if (in.clearFilterVisible) {
            const double e = std::min(fit(RulesPageButton::packsClearFilter, 76, 18), 160.0);
            // Sets aside the clear button and its gap of 8 before sizing the title. A short title
            // keeps its natural width here, so the clear button follows right behind it.
            titleWidth = std::min(n, std::max(80.0, lim - 36 - e - 8));
            out.packsClearFilter = rect(36 + titleWidth + 8, 6, e, 26);
        }
        out.packsTitle = rect(36, rnd((38 - th) / 2), titleWidth, th);
    } else {
        // As many cards of at least 160 points as the column holds side by side, the others on
        // further rows; the last card of a row takes what rounding leaves.
        const double minimumCard = 160, gap = 12;
        // At least 1, so that the clamp's upper bound is never below its lower one and rows is
        // never 0.
        const std::size_t count = std::max<std::size_t>(in.packCardCount, 1);
        // n cards need n * 160 + (n - 1) * 12, hence the extra gap on both sides of the division.
        // A column of 520 gives floor(532 / 172) = 3 columns, each floor(496 / 3) = 165 wide; the
        // last card starts at 354 and takes 166.
        const std::size_t columns = std::clamp<std::size_t>(static_cast<std::size_t>(std::floor((C + gap) / (minimumCard + gap))), 1, count);
        const double columnCount = static_cast<double>(columns);
        const double w = std::floor((C - gap * (columnCount - 1)) / columnCount);
        // The cards grow together when a title takes a second line.
        const double cardHeight = std::max(114.0, in.packCardHeight ? std::ceil(in.packCardHeight(w)) : 114.0);
        const std::size_t rows = (count + columns - 1) / columns;
        // 34 points for the title row, then the card rows; the gap after the last row is taken off
        // again.
        const double sectionHeight = 34 + static_cast<double>(rows) * (cardHeight + gap) - gap;
        out.packsSection = rect(L, Y - sectionHeight, C, sectionHeight);
        Y -= sectionHeight;
        out.packsSparkle = rect(2, 3, 20, 20);
        out.packsCollapseButton = rect(C - k, 0, k, 26);
        const double lim = std::max(80.0, out.packsCollapseButton.minX() - 26 - 8);
        double titleWidth = std::min(n, lim);
        if (in.clearFilterVisible) {
            const double e = std::min(fit(RulesPageButton::packsClearFilter, 76, 18), 160.0);
            titleWidth = std::min(n, std::max(60.0, lim - e - 8));
            out.packsClearFilter = rect(26 + titleWidth + 8, 0, e, 26);
        }
        out.packsTitle = rect(26, rnd((26 - th) / 2), titleWidth, th);
        out.packCardsVisible = true;
        // Runs over the real card count, so no cards are placed when it is 0, though the section
        // keeps the height of one row.
        for (std::size_t i = 0; i < in.packCardCount; ++i) {
            const double x = static_cast<double>(i % columns) * (w + gap);
            const double y = 34 + static_cast<double>(i / columns) * (cardHeight + gap);
            const bool endsRow = i % columns + 1 == columns;
            out.packCards.push_back(rect(x, y, endsRow ? C - x : w, cardHeight));
        }
    }
}

// The filter bar and the batch bar, one over the other, with Y at their bottom edge.
void layOutBars(const RulesPageLayoutInput& in, RulesPageLayoutResult& out, double Y) {
    const auto fit = [&](RulesPageButton button, double minWidth, double padding) { return fitted(in, button, minWidth, padding); };
    const double C = out.contentWidth, L = out.left;
    // Both bars get the same frame, and the batch bar's contents are relative to it.
    out.filterBar = rect(L, Y, C, 32);
    out.batchBar = rect(L, Y, C, 32);
    out.batchSelectAll = rect(8, 3, fit(RulesPageButton::batchSelectAll, 72, 20), 26);
    out.batchDeselectAll = rect(out.batchSelectAll.maxX() + 6, 3, fit(RulesPageButton::batchDeselectAll, 82, 20), 26);
    double countStart = out.batchDeselectAll.maxX() + 10;
    // The copy button takes the place where the count would start, so the count moves to its
    // right.
    if (in.mergeButtonShown) {
        out.batchCopyToGlobal = rect(out.batchDeselectAll.maxX() + 6, 3, fit(RulesPageButton::batchCopyToGlobal, 92, 20), 26);
        countStart = out.batchCopyToGlobal.maxX() + 10;
    }
    const double d = fit(RulesPageButton::batchDelete, 112, 20);
    out.batchDelete = rect(C - d - 8, 3, d, 26);
    const double ch1 = std::max(in.batchCountHeight, 1.0);
    out.batchCount = rect(countStart, rnd((32 - ch1) / 2), std::max(out.batchDelete.minX() - countStart - 8, 50.0), ch1);
}

// The empty state, in the card container: its title, subtitle and buttons centred, the buttons on
// one row or, three too wide for it, on two.
void layOutEmptyState(const RulesPageLayoutInput& in, RulesPageLayoutResult& out) {
    // Reads the card container's size, so that frame must be set before this runs.
    const auto fit = [&](RulesPageButton button, double minWidth, double padding) { return fitted(in, button, minWidth, padding); };
    const double cw = out.cardContainer.size.width;
    const double chh = out.cardContainer.size.height;
    out.emptyState = rect(0, 0, cw, chh);
    const double T = std::min(420.0, std::max(180.0, cw - 60));
    struct Button {
        Rect* frame;
        double width;
    };
    // Holds only the visible buttons, each with a pointer to its frame in the result. placeRow
    // writes through it, and hidden buttons keep their zero frames.
    std::vector<Button> buttons;
    if (in.emptyAddVisible) buttons.push_back({&out.emptyAdd, fit(RulesPageButton::emptyAdd, 108, 24)});
    if (in.emptyMenuWizardVisible) buttons.push_back({&out.emptyMenuWizard, fit(RulesPageButton::emptyMenuWizard, 120, 24)});
    if (in.emptyGlobalVisible) buttons.push_back({&out.emptyGlobal, fit(RulesPageButton::emptyGlobal, 120, 24)});
    double rowWidth = 0;
    for (const auto& b : buttons) rowWidth += b.width;
    // The check matters because size() - 1 is unsigned and would wrap around for an empty list.
    if (!buttons.empty()) rowWidth += 10 * static_cast<double>(buttons.size() - 1);
    // At their minimum widths three buttons take 108 + 120 + 120 + 20 = 368, too much for a
    // container of 320 with its 16-point margins.
    out.emptyButtonsInTwoRows = buttons.size() >= 3 && rowWidth > cw - 32;
    const double v = in.emptyTitleHeight;
    const double u = in.emptySubtitleHeight ? in.emptySubtitleHeight(T) : 16;
    // Two rows of 30 with a gap of 8 make 68, which is also why the upper row sits 38 above the
    // lower.
    const double block = out.emptyButtonsInTwoRows ? 68 : 30;
    const double stack = 6 + v + u + (buttons.empty() ? 0 : block + 14);
    // The stack is built upward from b: buttons, 14 points, subtitle, 6 points, title. In a
    // container 400 high, one button row with texts of 18 and 16 makes a stack of 84 and b = 158.
    // A low container still keeps 12 points at the bottom.
    const double b = std::max(12.0, rnd((chh - stack) / 2));
    const auto placeRow = [&](std::size_t from, std::size_t to, double y) {
        double width = 0;
        for (std::size_t i = from; i < to; ++i) width += buttons[i].width;
        // The range must hold at least one button, as the unsigned subtraction would wrap
        // otherwise.
        width += 10 * static_cast<double>(to - from - 1);
        double x = rnd((cw - width) / 2);
        for (std::size_t i = from; i < to; ++i) {
            *buttons[i].frame = rect(x, y, buttons[i].width, 30);
            x += buttons[i].width + 10;
        }
    };
    if (out.emptyButtonsInTwoRows) {
        placeRow(0, 2, b + 38);
        placeRow(2, buttons.size(), b);
    } else if (!buttons.empty()) {
        placeRow(0, buttons.size(), b);
    }
    const double subtitleAt = buttons.empty() ? b : b + block + 14;
    out.emptySubtitle = rect(rnd((cw - T) / 2), subtitleAt, T, u);
    out.emptyTitle = rect(out.emptySubtitle.minX(), subtitleAt + u + 6, T, v);
}

} // namespace

// Runs the helpers in page order. The column's width and edges must be in the result before the
// first helper, which reads them from there.
RulesPageLayoutResult RulesPageLayout::compute(const RulesPageLayoutInput& in) {
    RulesPageLayoutResult out;
    const double W = in.width;
    const double H = in.height;
    out.compact = H < compactBelowHeight;
    const double gapSubtitle = out.compact ? 10 : 14;
    const double gapProfile = out.compact ? 10 : 14;
    const double bannerStep = out.compact ? 44 : 46;
    const double sectionGap = out.compact ? 8 : 12;
    const double bottomMargin = out.compact ? 16 : 24;

    // Leaves 24 points on each side up to the maximum: a width of 700 gives a column of 652 from
    // 24, and 1200 gives 960 from 120. The column never goes below 320, even on a narrower page.
    const double C = std::clamp(W - 48, 320.0, maximumContentWidth);
    const double L = rnd((W - C) / 2);
    const double R = L + C;
    out.contentWidth = C;
    out.left = L;
    out.right = R;

    const double subtitleY = layOutHeader(in, out);
    const double r = layOutProfileRow(in, out, subtitleY, gapSubtitle);

    // A search field on its own row lies lower than the profile row, so the next band must start
    // from its bottom edge.
    double Y = (out.searchFieldOwnRow ? out.searchField.minY() : r) - gapProfile;
    layOutBanners(in, out, Y, bannerStep);

    out.packsSectionVisible = !in.batchMode;
    // In batch mode the section takes no height, so the bars move up and the card container grows.
    if (!in.batchMode) {
        layOutStarterPacks(in, out, Y);
        Y -= sectionGap;
    }

    // Y becomes the bars' bottom edge, 32 being their height.
    Y -= 32;
    layOutBars(in, out, Y);

    // Rule list.
    out.cardContainer = rect(L, bottomMargin, C, std::max(0.0, Y - sectionGap - bottomMargin));
    if (in.emptyStateVisible) layOutEmptyState(in, out);
    return out;
}

// Places the parts of one card from the top down. Without a positive width and height the result
// stays invalid, with zero frames.
StarterPackCardLayout layoutStarterPackCard(const StarterPackCardLayoutInput& in) {
    StarterPackCardLayout out;
    const double w = in.width;
    const double h = in.height;
    if (w <= 0 || h <= 0) return out;
    out.valid = true;
    out.box = rect(0, 0, w, h);
    const double q = std::max(w - 20, 100.0);
    // The badge takes at most 46% of the inner width, so a long badge text leaves room for the
    // title: a card 200 wide has 180 inside and caps the badge at 82.8.
    const double p = std::min(std::ceil(std::max(in.badgeMinWidth, in.badgeNaturalWidth + in.badgeHorizontalPadding)), 0.46 * q);
    out.badge = rect(w - 10 - p, 11, std::max(p, 0.0), 19);
    out.icon = rect(10, 12, 16, 16);
    const double th = std::max(in.titleHeight, 1.0);
    const double tw = std::max(out.badge.minX() - 30 - 4, 56.0);
    // A title too long for its line wraps once, from the top of the title row, and pushes the
    // description (and the card's height) down by what the second line takes.
    const double wrapped = in.titleWrappedHeight ? in.titleWrappedHeight(tw) : th;
    double growth = 0;
    // Only a height clearly above one line counts as wrapped, so small measuring differences do
    // not trigger it. With a line of 15 and a wrapped height of 30, the title ends at 40, growth
    // is 10 and the needed height 124.
    if (wrapped > 1.5 * th) {
        const double twoLines = std::min(wrapped, 2 * th + 2);
        out.title = rect(30, 10, tw, twoLines);
        growth = std::max(0.0, std::ceil(out.title.maxY() - 30));
    } else {
        out.title = rect(30, rnd((20 - th) / 2 + 10), tw, th);
    }
    // Follows from the width and the texts, not from the height passed in.
    out.neededHeight = 114 + growth;
    // 77 is the description's start at 35, plus 6 points of gap and the 36 the button row takes at
    // the bottom. It keeps at least 28 even in a card that is too low.
    const double dh = std::min(in.descriptionHeight ? in.descriptionHeight(q) : 28, std::max(h - 77 - growth, 28.0));
    out.description = rect(10, 35 + growth, q, dh);
    out.practice = rect(w - 36, h - 36, 26, 26);
    // Stops 6 points before the practice button, counting from the left margin of 10, but is
    // allowed at least 64.
    const double aw = std::min(in.actionFit ? in.actionFit(74, 18) : 74, std::max(out.practice.minX() - 16, 64.0));
    out.action = rect(10, h - 36, aw, 26);
    return out;
}

} // namespace morvane::app
