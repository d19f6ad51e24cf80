/*
 * Places the parts of one rule card inside a given width and height. It works from both edges
 * inwards: the pill slot fixes where the text starts, the buttons are packed from the right, and
 * badges are added only while enough room for the name remains. What is left between the two sides
 * becomes the text column, whose heights are then fitted to the card. Later steps build on the
 * edges found by earlier ones, so their order matters.
 */
#include "MorvaneApp/AppState/Rules/RuleCardLayout.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

using Rect = platform::Rect;
Rect rect(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }
double rnd(double v) { return std::round(v); }

} // namespace

RuleCardLayout layoutRuleCard(const RuleCardLayoutInput& in) {
    RuleCardLayout out;
    const double W = in.width;
    if (!(W > 0)) return out;
    out.valid = true;
    const double H = std::max(in.height, 64.0);
    out.height = H;

    const double x0 = in.batchMode ? 44 : 16;
    if (in.batchMode) out.checkbox = rect(16, rnd((H - 22) / 2), 22, 22);
    const double rowLine = rnd((H - 28) / 2);
    // An unmeasured pill takes the whole slot. With a slot of 90, a width of 40 becomes 58 and one
    // of 120 becomes 90.
    const double current = in.pillWidth > 0 ? in.pillWidth : in.fixedPillSlotWidth;
    out.pill = rect(x0, rowLine, std::min(std::max(current, 58.0), in.fixedPillSlotWidth), 28);

    double R = W - 12;
    if (!in.batchMode) {
        out.deleteButton = rect(W - 46, rowLine, 28, 28);
        out.toggle = rect(out.deleteButton.minX() - 10 - 44, rnd((H - 22) / 2), 44, 22);
        const double ew = std::min(in.editFittedWidth, 78.0);
        out.editButton = rect(out.toggle.minX() - 10 - ew, rowLine, ew, 28);
        R = out.editButton.minX();
        if (in.demoVisible) {
            out.demoButton = rect(out.editButton.minX() - 8 - 28, rowLine, 28, 28);
            R = out.demoButton.minX();
        }
    }

    // Measured from the slot, not the pill itself, so the text starts at the same x on cards with
    // shorter pills.
    const double xT = x0 + in.fixedPillSlotWidth + 16;
    const double N = (in.scopeSymbolShown ? 22 : 0) + in.nameNaturalWidth + 4;
    const double B = std::max(in.categoryBadgeWidth, 56.0);
    const double Rp = R - 12;
    // The name's wish is held between two bounds: with 136 and 200, 50 asks for 136, 170 for 170
    // and 300 for 200, as a longer name can wrap.
    const auto fits = [&](double space, double lo, double hi) { return space >= std::clamp(N, lo, hi); };
    const bool scope = in.scopeBadgeShown && in.scopeBadgeWidth > 0;
    const bool diff = in.diffBadgeShown && in.diffBadgeWidth > 0;
    const double S = in.scopeBadgeWidth;
    const double D = in.diffBadgeWidth;
    const double badgeY = rnd((H - 24) / 2);
    const double diffY = rnd((H - 22) / 2);
    double E = Rp;
    // The category badge is given up first, then the scope badge, the diff badge last. With Rp
    // 364, xT 122, B 56, S 40 and D 60 the full set leaves 62, too little; without the category
    // 124 is left, enough for an N of 100, which asks for 116.
    if (diff) {
        const double G = scope ? S + 6 : 0;
        if (fits(Rp - (B + G + 6 + D) - 12 - xT, 136, 200)) {
            out.categoryBadgeVisible = true;
            out.categoryBadge = rect(Rp - B, badgeY, B, 24);
            double left = out.categoryBadge.minX();
            if (scope) {
                out.scopeBadgeVisible = true;
                out.scopeBadge = rect(Rp - B - 6 - S, badgeY, S, 24);
                left = out.scopeBadge.minX();
            }
            out.diffBadgeVisible = true;
            out.diffBadge = rect(left - 6 - D, diffY, D, 22);
            E = out.diffBadge.minX() - 12;
        } else if (fits(Rp - (G + D) - 12 - xT, 116, 152)) {
            double left = Rp;
            if (scope) {
                out.scopeBadgeVisible = true;
                out.scopeBadge = rect(Rp - S, badgeY, S, 24);
                left = out.scopeBadge.minX() - 6;
            }
            out.diffBadgeVisible = true;
            out.diffBadge = rect(left - D, diffY, D, 22);
            E = out.diffBadge.minX() - 12;
        } else if (fits(Rp - D - 12 - xT, 100, 124)) {
            out.diffBadgeVisible = true;
            out.diffBadge = rect(Rp - D, diffY, D, 22);
            E = Rp - D - 12;
        }
    } else if (scope) {
        if (fits(Rp - B - 6 - S - 12 - xT, 136, 220)) {
            out.categoryBadgeVisible = true;
            out.categoryBadge = rect(Rp - B, badgeY, B, 24);
            out.scopeBadgeVisible = true;
            out.scopeBadge = rect(Rp - B - 6 - S, badgeY, S, 24);
            E = out.scopeBadge.minX() - 12;
        } else if (fits(Rp - S - 12 - xT, 106, 128)) {
            out.scopeBadgeVisible = true;
            out.scopeBadge = rect(Rp - S, badgeY, S, 24);
            E = Rp - S - 12;
        }
    } else if (fits(Rp - B - 12 - xT, 120, 200)) {
        out.categoryBadgeVisible = true;
        out.categoryBadge = rect(Rp - B, badgeY, B, 24);
        E = Rp - B - 12;
    }
    out.textStart = xT;
    out.textEnd = E;

    // The row keeps its height, so in a narrow column the texts get only what the buttons and
    // badges leave (their labels end in an ellipsis) rather than running under the buttons.
    const double T = std::max(E - xT, 0.0);
    const double nameAllowed = in.scopeSymbolShown ? std::max(T - 22, 60.0) : T;
    const double hn = in.nameLineHeight;
    const double ha = in.actionLineHeight;
    double nameH = std::clamp(in.nameWrappedHeight ? in.nameWrappedHeight(nameAllowed) : hn, hn, 2 * hn);
    double actionH = std::clamp(in.actionWrappedHeight ? in.actionWrappedHeight(T) : ha, ha, 2 * ha);
    const double maxBlock = std::max(hn + ha + 2, H - 6);
    if (nameH + 2 + actionH > maxBlock) {
        // The action line gives way first. With H 64, line heights 18 and 14 and both texts
        // wrapped, 36 + 2 + 28 exceeds 58, so the action shrinks to 20 and the name keeps 36.
        actionH = std::max(ha, maxBlock - 2 - nameH);
        if (nameH + 2 + actionH > maxBlock) nameH = std::max(hn, maxBlock - 2 - actionH);
    }
    const double block = nameH + 2 + actionH;
    const double actionY = std::max(4.0, rnd((H - block) / 2));
    out.action = rect(xT, actionY, T, actionH);
    // With a symbol the name is at most as wide as its text, so the icon follows the text and not
    // the column's end.
    const double nameWidth = in.scopeSymbolShown ? std::min(in.nameNaturalWidth, nameAllowed) : T;
    out.name = rect(xT, actionY + actionH + 2, nameWidth, nameH);
    // Centred on the line nearest the name's maxY, so it doesn't drift to the middle of a two-line
    // name.
    if (in.scopeSymbolShown) out.scopeIcon = rect(out.name.maxX() + 6, rnd(out.name.maxY() - hn / 2 - 8), 16, 16);
    out.divider = rect(16, 0, std::max(W - 32, 0.0), 1);
    out.revealOverlay = rect(6, 3, std::max(W - 12, 0.0), std::max(H - 6, 0.0));
    return out;
}

} // namespace morvane::app
