/*
 * Turns a page width, a visible height and a set of measuring callbacks into one frame per view,
 * without touching a widget. layoutAboutPage places the page header, then runs one Pass method per
 * card from top to bottom. Each method writes its children's frames in the card's own coordinates
 * and returns the height the card needs, which decides where the next card starts. Hero, guide,
 * permissions and diagnostics switch to a narrower arrangement when the card lacks room. The two
 * architectureDescription functions at the end build the system line from uname and
 * /etc/os-release.
 */
#include "MorvaneApp/UI/StatusBar/AboutPageLayout.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

namespace morvane::app {
namespace {

using E = AboutElement;

// Whole numbers keep centred views off fractional positions; a half rounds away from zero.
double nearest(double v) { return std::round(v); }
// A 20 high icon in a 38 high row starting at 16 lands at 16 + 9 = 25. A view taller than its row
// starts above the row's top.
double centred(double top, double rowHeight, double h) { return nearest(top + (rowHeight - h) / 2); }

// Lives for one layout call: it holds references to the caller's measures and result, so both must
// outlive it. The card methods share only w, the card width, and leave 16 of margin at the edges.
struct Pass {
    const AboutMeasures& m;
    AboutPageLayout& out;
    double w;
    // Without the callback each view counts as shown. The measures below likewise fall back to
    // fixed figures, so a partly filled AboutMeasures still gives a layout.
    bool shown(E e) const { return !m.shown || m.shown(e); }
    double S(E e) const { return m.singleLineHeight ? m.singleLineHeight(e) : 16; }
    double M(E e, double width) const { return m.wrappedHeight ? m.wrappedHeight(e, width) : 16; }
    double N(E e) const { return m.naturalWidth ? m.naturalWidth(e) : 60; }
    // The fitted width is held to the minimum here as well, whatever the callback answers.
    double F(E e, double min, double pad) const { return m.fit ? std::max(min, m.fit(e, min, pad)) : min; }
    void set(E e, CardRect r) {
        // Narrow cards can make a computed width negative; it is stored as zero. Setting the same
        // view again replaces its earlier frame.
        r.width = std::max(0.0, r.width);
        out.frames[e] = r;
    }
    // Buttons in rows from (x0, y0): a button that would pass the right edge starts a new row.
    double flow(const std::vector<E>& buttons, double xStart, double yStart, double fitMin, double fitPad, double limit, double step,
                bool skipHidden) {
        const double r = w - 16;
        double x = xStart, y = yStart;
        for (E b : buttons) {
            // With skipHidden false the caller must have left hidden buttons out of the list
            // itself, as guide does.
            if (skipHidden && !shown(b)) continue;
            const double width = std::min(F(b, fitMin, fitPad), limit);
            // The second test keeps the first button of a row in place even when it is too wide,
            // otherwise it would leave an empty row above it. With w 300, a start of 44 and two
            // buttons of 130, the first ends at 174 and the second would reach 312, past 284, so
            // it wraps.
            if (x + width > r && x > xStart) {
                x = xStart;
                y += step;
            }
            set(b, {x, y, width, 28});
            x += width + 8;
        }
        // This is the top of the last row, not its bottom: callers add the button height of 28 and
        // their own margin. With no button placed it is yStart.
        return y;
    }

    double hero() {
        const double r = w - 16;
        const bool hasCheck = shown(E::checkUpdate), hasLog = shown(E::changelog);
        const double check = hasCheck ? F(E::checkUpdate, 112, 22) : 0;
        const double log = hasLog ? F(E::changelog, 92, 20) : 0;
        // The header row is as tall as the tallest of a button (28), the name's line and the badge
        // (22), and the others are centred in it.
        const double hr = std::max({28.0, S(E::heroName), 22.0});
        const double bw = std::max(m.badgeWidth, 64.0);
        const double nw = N(E::heroName);
        // Text starts at 92: margin 16, icon 60, gap 16. With a name of 100, badge 72, changelog
        // 92 and check 112, the row needs 92 + 100 + 8 + 72 + 12 + 100 + 112 + 16 = 512.
        const double need = 92 + nw + 8 + bw + 12 + (log > 0 ? log + 8 : 0) + check + 16;
        // L is the right limit for the name and badge; each button put in the header moves it left
        // to 10 before that button.
        double L = r;
        const bool oneRow = need <= w;
        // Without an update check (no self-updater) the changelog takes its place in the header
        // while it fits there, else it goes below the text.
        const bool logAlone = !hasCheck && hasLog;
        // The test uses the name's full natural width, so a changelog in the header never shortens
        // the name. The check button may shorten it, down to 80.
        const bool logInHeader = logAlone && 92 + nw + 8 + bw + 12 + log + 16 <= w;
        if (logInHeader) {
            const CardRect c{r - log, centred(16, hr, 28), log, 28};
            set(E::changelog, c);
            L = c.x - 10;
        }
        // This desktop's fonts are wider than the ones the header was measured with: when even the
        // name at its least width and the badge leave no room for the check beside them, the check
        // goes below the text with the changelog instead of over the badge.
        const bool checkBelow = hasCheck && !logInHeader && !oneRow && 92 + std::min(nw, 80.0) + 8 + bw + 10 > r - check;
        if (hasCheck && !logInHeader && !checkBelow) {
            const CardRect c{r - check, centred(16, hr, 28), check, 28};
            set(E::checkUpdate, c);
            L = c.x - 10;
            if (oneRow && hasLog) {
                set(E::changelog, {c.x - 8 - log, c.y, log, 28});
                L = c.x - 8 - log - 10;
            }
        }
        const double nh = std::max(1.0, std::ceil(S(E::heroName)));
        // The name gives way first, since the badge keeps its width and follows directly after it.
        // A name wider than 80 is not cut below 80, and a shorter one keeps its natural width.
        const double nameW = std::max(0.0, std::min(nw, std::max(L - 92 - bw - 8, 80.0)));
        set(E::heroName, {92, centred(16, hr, nh), nameW, nh});
        set(E::heroBadge, {92 + nameW + 8, centred(16, hr, 22), bw, 22});
        const double tw = std::max(w - 108, 180.0);
        const double descY = 16 + hr + 6;
        const double descH = M(E::heroDesc, tw);
        set(E::heroDesc, {92, descY, tw, descH});
        const double tagY = descY + descH + 4;
        const double tagH = M(E::heroTag, tw);
        set(E::heroTag, {92, tagY, tw, tagH});
        double bottom = tagY + tagH;
        double x = 92;
        if (checkBelow) {
            set(E::checkUpdate, {92, bottom + 8, std::min(check, tw), 26});
            x = 92 + std::min(check, tw) + 8;
            // The row's 34 is added here only when no changelog follows; otherwise the block below
            // adds it, and doing both would count the shared row twice.
            if (!hasLog) bottom += 8 + 26;
        }
        if ((!oneRow && hasLog && hasCheck) || (logAlone && !logInHeader)) {
            // A changelog that would pass the right edge beside the check button moves to a second
            // row, so the card grows by 34 twice.
            if (checkBelow && x + log > r) {
                bottom += 8 + 26;
                x = 92;
            }
            set(E::changelog, {x, bottom + 8, std::min(log, tw), 26});
            bottom += 8 + 26;
        }
        // 92 is the icon's 60 with 16 above and below, so a short text cannot squeeze it.
        const double h = std::max(bottom + 16, 92.0);
        set(E::heroIcon, {16, nearest((h - 60) / 2), 60, 60});
        return h;
    }

    double guide() {
        const double r = w - 16;
        const bool hasReplay = shown(E::replayGuide), hasManual = shown(E::userManual);
        // A hidden replay button still reserves 112 in the width test, while a hidden manual
        // button reserves nothing.
        const double replay = hasReplay ? F(E::replayGuide, 112, 22) : 112;
        const double manual = hasManual ? F(E::userManual, 112, 22) : 0;
        // The 28 is a gap of 12 before the buttons plus the right margin of 16. Two buttons of 112
        // in a width of 560 leave 516 - 232 - 28 = 256 for text, enough for one row; a width of
        // 520 leaves 216 and stacks them.
        const double a = (w - 44) - (replay + (manual > 0 ? manual + 8 : 0)) - 28;
        if (a >= 220) {
            const double hh = M(E::guideHead, a);
            set(E::guideHead, {44, 16, a, hh});
            const double sh = M(E::guideSub, a);
            set(E::guideSub, {44, 16 + hh + 4, a, sh});
            // Text wrapped at this width sets the height, so the icon and buttons can be centred
            // only after both heights are known.
            const double h = std::max(16 + hh + 4 + sh + 16, 64.0);
            set(E::guideIcon, {16, nearest((h - 20) / 2), 20, 20});
            const double by = nearest((h - 28) / 2);
            double left = r;
            if (hasReplay) {
                set(E::replayGuide, {r - replay, by, replay, 28});
                left = r - replay;
            }
            if (hasManual) set(E::userManual, {left - 8 - manual, by, manual, 28});
            return h;
        }
        const double t = std::max(w - 60, 160.0);
        const double hh = M(E::guideHead, t);
        set(E::guideHead, {44, 16, t, hh});
        const double sh = M(E::guideSub, t);
        set(E::guideSub, {44, 16 + hh + 4, t, sh});
        const double subBottom = 16 + hh + 4 + sh;
        // Height of the text block alone; the icon is centred on it unless the block is shorter
        // than the icon.
        const double b = subBottom - 16;
        set(E::guideIcon, {16, b >= 20 ? centred(16, b, 20) : 16, 20, 20});
        std::vector<E> buttons;
        if (hasManual) buttons.push_back(E::userManual);
        if (hasReplay) buttons.push_back(E::replayGuide);
        const double last = flow(buttons, 44, subBottom + 10, 108, 22, t, 36, false);
        // The last row's button height of 28 plus the bottom margin of 16.
        return last + 44;
    }

    double permissions() {
        const double r = w - 16;
        const double iw = w - 32;
        const bool hasGrant = shown(E::grantPermission), relaunchShown = shown(E::relaunchPermission);
        const double grant = hasGrant ? F(E::grantPermission, 100, 22) : 0;
        const double relaunch = relaunchShown ? F(E::relaunchPermission, 96, 20) : 0;
        const double p = shown(E::permPill) ? m.pillWidth : 0;
        double bw = relaunchShown ? grant + (hasGrant ? 8 : 0) + relaunch : grant;
        const double ps = p > 0 ? p + 10 : 0;
        // Room for the text once the pill, the buttons, a gap of 12 and the right margin are taken
        // out; under 180 the buttons move below the text.
        const double a = (w - 44) - (ps + bw) - 28;
        double dy = 0;
        if (a >= 180) {
            const double th = M(E::permTitle, a), sh = M(E::permSub, a);
            const double b = th + 2 + sh;
            const double rh = std::max(b, 38.0);
            const double ty = 16 + nearest((rh - b) / 2);
            set(E::permTitle, {44, ty, a, th});
            set(E::permSub, {44, ty + th + 2, a, sh});
            set(E::permIcon, {16, centred(16, rh, 20), 20, 20});
            // Views are placed from the right edge inward: relaunch, grant, then the pill, with x
            // as the right edge of the next one.
            double x = r;
            if (relaunchShown) {
                set(E::relaunchPermission, {x - relaunch, centred(16, rh, 28), relaunch, 28});
                x -= relaunch + 8;
            }
            if (hasGrant) {
                set(E::grantPermission, {x - grant, centred(16, rh, 28), grant, 28});
                x -= grant + 10;
            } else if (relaunchShown) {
                // The relaunch step left a gap of 8 for a grant button; with none, this widens it
                // to the 10 wanted before the pill.
                x += 8 - 10;
            }
            if (p > 0) set(E::permPill, {x - p, centred(16, rh, 24), p, 24});
            dy = 16 + rh + 12;
        } else {
            // The pill stays beside the title here, so the text gives up its width plus a gap of
            // 10 and the margin of 16.
            const double t = std::max((w - 44) - (p > 0 ? p + 26 : 16), 160.0);
            const double th = M(E::permTitle, t), sh = M(E::permSub, t);
            set(E::permTitle, {44, 16, t, th});
            set(E::permSub, {44, 16 + th + 2, t, sh});
            const double b = th + 2 + sh;
            set(E::permIcon, {16, b >= 20 ? centred(16, b, 20) : 16, 20, 20});
            if (p > 0) set(E::permPill, {r - p, centred(16, std::max(24.0, th), 24), p, 24});
            // The primary button comes first, so when the row wraps it is the other one that drops
            // down.
            const std::vector<E> order = m.relaunchIsPrimary ? std::vector<E>{E::relaunchPermission, E::grantPermission}
                                                             : std::vector<E>{E::grantPermission, E::relaunchPermission};
            const double last = flow(order, 44, 16 + b + 10, 96, 20, w - 60, 34, true);
            dy = last + 40;
            if (!shown(E::resetPermission)) {
                // No reset section: the card ends below the buttons, or below the text without any.
                const bool anyButton = shown(E::grantPermission) || shown(E::relaunchPermission);
                return anyButton ? last + 28 + 16 : 16 + b + 16;
            }
        }
        // Only the side-by-side arrangement gets here without a reset section. dy already holds 12
        // below the row, so 4 more makes the bottom margin 16.
        if (!shown(E::resetPermission)) return dy + 4;
        set(E::permDivider, {16, dy, iw, 1});
        const double reset = F(E::resetPermission, 104, 20);
        const double rt = std::max((w - 44) - reset - 28, 160.0);
        const double rth = M(E::resetTitle, rt), rsh = M(E::resetSub, rt);
        // One for the divider line and 12 of space below it.
        const double top = dy + 13;
        const double b = rth + 2 + rsh;
        const double rh = std::max(b, 38.0);
        const double ty = top + nearest((rh - b) / 2);
        set(E::resetTitle, {44, ty, rt, rth});
        set(E::resetSub, {44, ty + rth + 2, rt, rsh});
        set(E::resetIcon, {16, centred(top, rh, 20), 20, 20});
        set(E::resetPermission, {r - reset, centred(top, rh, 28), reset, 28});
        const double tipH = M(E::permTip, iw);
        set(E::permTip, {16, top + rh + 12, iw, tipH});
        return top + rh + 12 + tipH + 16;
    }

    double diagnostics() {
        const double iw = w - 32;
        const double st = S(E::diagTitle);
        set(E::diagTitle, {16, 16, iw, st});
        const double top = 16 + st + 10;
        // The sum, 474, is the least width for two cells: at exactly that, the second icon sits at
        // 290, its text at 318, and 140 remains before the margin.
        if (w < 290 + 20 + 8 + 140 + 16) return stackedDiagnostics(top);
        const double cx = std::max(290.0, std::floor(w / 2));
        const double lw = std::max(140.0, cx - 44 - 14);
        const double rx = cx + 20 + 8;
        const double rw = std::max(140.0, w - rx - 16);
        const double lh = S(E::rulesHead), lv = M(E::rulesVal, lw);
        const double lb = lh + 2 + lv;
        const double ah = shown(E::archHead) ? S(E::archHead) : lh;
        const double av = shown(E::archVal) ? M(E::archVal, rw) : 16;
        const double rb = ah + 2 + av;
        // Both cells share the taller one's height, and each text block is then centred in it on
        // its own.
        const double rh = std::max({36.0, lb, rb});
        const double ly = top + nearest((rh - lb) / 2);
        set(E::rulesHead, {44, ly, lw, lh});
        set(E::rulesVal, {44, ly + lh + 2, lw, lv});
        const double ry = top + nearest((rh - rb) / 2);
        set(E::archHead, {rx, ry, rw, ah});
        set(E::archVal, {rx, ry + ah + 2, rw, av});
        set(E::rulesIcon, {16, centred(top, rh, 20), 20, 20});
        set(E::archIcon, {cx, centred(top, rh, 20), 20, 20});
        return top + rh + 16;
    }

    // A card too narrow for the two cells side by side (the second one would start past its
    // edge) holds them one under the other.
    double stackedDiagnostics(double top) {
        const double cw = std::max(60.0, w - 44 - 16);
        const auto cell = [&](AboutElement icon, AboutElement head, AboutElement value, double y) {
            // A hidden head or value takes no height here, but the cell stays at least 36 high.
            const double h = shown(head) ? S(head) : 0;
            const double v = shown(value) ? M(value, cw) : 0;
            const double b = std::max(36.0, h + 2 + v);
            const double at = y + nearest((b - (h + 2 + v)) / 2);
            set(head, {44, at, cw, h});
            set(value, {44, at + h + 2, cw, v});
            set(icon, {16, centred(y, b, 20), 20, 20});
            return y + b;
        };
        const double below = cell(E::rulesIcon, E::rulesHead, E::rulesVal, top);
        if (!shown(E::archHead) && !shown(E::archVal)) return below + 16;
        return cell(E::archIcon, E::archHead, E::archVal, below + 10) + 16;
    }

    double feedback() {
        const double iw = w - 32;
        const double t = std::max(w - 60, 180.0);
        const double th = M(E::feedbackTitle, t);
        set(E::feedbackTitle, {44, 16, t, th});
        const double dh = M(E::feedbackDesc, t);
        set(E::feedbackDesc, {44, 16 + th + 4, t, dh});
        const double ey = 16 + th + 4 + dh + 6;
        const double eh = S(E::feedbackEmail);
        set(E::feedbackEmail, {44, ey, t, eh});
        const double tb = ey + eh;
        set(E::feedbackIcon, {16, centred(16, std::max(20.0, tb - 16), 20), 20, 20});
        set(E::feedbackDivider, {16, tb + 12, iw, 1});
        const double last = flow({E::feedbackEmailButton, E::feedbackSite, E::feedbackDiscussions, E::feedbackShare, E::feedbackAffiliate,
                                  E::feedbackExport},
                                 16, tb + 12 + 13, 100, 22, iw, 36, true);
        const double rb = last + 28;
        // A hidden status line gets an explicit empty frame, and the card then ends 16 below the
        // buttons.
        if (shown(E::feedbackStatus)) {
            const double sw = std::max(180.0, iw);
            const double sh = M(E::feedbackStatus, sw);
            set(E::feedbackStatus, {16, rb + 10, sw, sh});
            return rb + 10 + sh + 16;
        }
        set(E::feedbackStatus, {0, 0, 0, 0});
        return rb + 16;
    }
};

} // namespace

AboutPageLayout layoutAboutPage(double W, double H, const AboutMeasures& m) {
    AboutPageLayout out;
    out.column = aboutColumn(W);
    // The column is worked out from the width as given; this floor of 1 applies only to the
    // document frame.
    W = std::max(1.0, W);
    const double w = out.column.width, x0 = out.column.x0;
    Pass pass{m, out, w};
    const double st = pass.S(E::title);
    pass.set(E::title, {x0, 20, w, st});
    const double sh = pass.M(E::subtitle, w);
    pass.set(E::subtitle, {x0, 20 + st + 4, w, sh});
    double y = 20 + st + 4 + sh + 16;
    // The order of this table is the order of the cards down the page.
    const std::pair<E, double (Pass::*)()> cards[] = {{E::heroCard, &Pass::hero},
                                                      {E::guideCard, &Pass::guide},
                                                      {E::permCard, &Pass::permissions},
                                                      {E::diagnosticsCard, &Pass::diagnostics},
                                                      {E::feedbackCard, &Pass::feedback}};
    double bottom = y;
    for (const auto& [card, build] : cards) {
        // The card's own frame can be written only after its contents are placed, since their
        // wrapped heights decide h.
        const double h = (pass.*build)();
        out.frames[card] = {x0, y, w, h};
        bottom = y + h;
        y += h + 16;
    }
    // bottom is used rather than y, which already includes the gap after the last card. A last
    // card ending at 900 gives 924, or the visible height if that is larger.
    out.frames[E::document] = {0, 0, W, std::max(std::max(H, 0.0), bottom + 24)};
    return out;
}

std::string architectureDescription(const std::string& machine, const std::string& systemName) {
    // Either part may be empty: "x86_64" with no system name gives "x86_64 · Linux".
    const std::string m = machine.empty() ? std::string("unknown") : machine;
    const std::string s = systemName.empty() ? std::string("Linux") : systemName;
    return m + " \u00b7 " + s;
}

std::string architectureDescription() {
    struct utsname u {};
    std::string machine, system;
    // If uname fails both strings stay empty, and the fallbacks of the two-argument form fill in
    // whatever os-release does not supply.
    if (::uname(&u) == 0) {
        machine = u.machine;
        system = std::string(u.sysname) + " " + u.release;
    }
    std::ifstream release("/etc/os-release");
    // If the file cannot be opened the loop body never runs and the uname text stands. There is no
    // early exit, so a later non-empty PRETTY_NAME replaces an earlier one.
    for (std::string line; std::getline(release, line);) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        std::string value = line.substr(12);
        // Only a matching pair of quotes is removed; the size test keeps a lone quote character
        // from counting as its own pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) system = value;
    }
    return architectureDescription(machine, system);
}

} // namespace morvane::app
