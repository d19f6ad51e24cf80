/*
 * Builds one suggestion row and places its parts by hand. The constructor derives the texts once,
 * creates the child widgets and records which optional lines exist; from then on only the geometry
 * changes. layoutRow() walks from top to bottom with a running y and serves two callers:
 * heightForWidth() only measures, while resizeEvent() also sets the frames. Because both follow
 * the same branches, the height reported to the parent matches the frames applied later. Clicks
 * leave through the two callbacks given to the constructor.
 */
#include "MorvaneApp/UI/Settings/AI/CandidateRowView.hpp"

#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Settings/AI/SuggestionCardComponents.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }
// Centres an item of height a in a line that starts at top. A 17 high title in a 28 high line at
// 12 gives 12 + 5.5 = 17.5, rounded to 18. An item a fraction taller than its line gets a small
// negative offset, which the rounding absorbs: 35 in 34.4 gives 11.7, so 12.
double centred(double line, double a, double top) { return roundHalfAway(top + (line - a) / 2); }
// Measures with the label's own text and font. The width is held to at least 1, so a zero or
// negative width never reaches the measurer.
double wrapped(const KitLabel* label, double width) {
    return ModernUI::measuredWrappedHeight(TextMeasurer::qt(), label->text(), label->font(), std::max(width, 1.0));
}

// The switch has no default, so a scope added to the enum falls through to the neutral colour at
// the end until it gets a case of its own.
KitColor scopeTint(std::optional<CloseTargetScope> scope) {
    if (!scope) return ModernTheme::secondaryLabel();
    switch (*scope) {
        case CloseTargetScope::tabOrEditor: return ModernTheme::accentPurple();
        case CloseTargetScope::windowOrWorkspace: return ModernTheme::accentBlue();
        case CloseTargetScope::allWindows: return ModernTheme::accentOrange();
    }
    return ModernTheme::secondaryLabel();
}

} // namespace

CandidateRowView::CandidateRowView(int index, const ShortcutGestureCandidate& candidate, bool isEnabled, std::function<void()> onAccept,
                                   std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), candidate_(candidate), text_(SuggestionRowText::of(candidate)), onAccept_(std::move(onAccept)),
      onDismiss_(std::move(onDismiss)) {
    const QString prefix = QStringLiteral("ai.suggestions.row.") + QString::number(index);
    setObjectName(prefix);
    // Created first because Qt stacks siblings in creation order, which keeps the background
    // behind every other child.
    cardLayerView_ = new TonalSubsurfaceView(10, this);

    titleLabel_ = ModernUI::makeWrappingLabel(qs(text_.title), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    titleLabel_->setObjectName(prefix + ".title");
    // Made even for a bound row, where it stays hidden, because layoutRow() asks for its natural
    // width without a null test.
    shortcutStrip_ = new ShortcutKeycapStripView(candidate.shortcut, this);
    shortcutStrip_->setObjectName(prefix + ".shortcut");
    shortcutStrip_->setVisible(!text_.isBound);
    // Stays null for an unbound row. layoutRow() uses that null to choose between the keycap strip
    // and the pill, so creating it unconditionally would change the layout of every row.
    if (text_.isBound) boundScopePill_ = new BoundScopePillView(qs(text_.boundPill), this);
    strokePill_ = new ModernStrokePill(qs(text_.strokePattern), QRectF(0, 0, 68, 28), this);
    scopePill_ = new CloseScopePillView(this);
    scopePill_->setObjectName(prefix + ".scopeBadge");
    // The width returned here serves as the pill's natural width in layoutRow(), and 0 means there
    // is no pill to show. The height of 20 is repeated in the frames set there, so the two must
    // change together.
    scopePillWidth_ = text_.scope ? scopePill_->configure(text_.scope, 20) : 0;
    scopePill_->setVisible(scopePillWidth_ > 0);

    const KitColor crumbColour = text_.scope ? ModernTheme::highContrastTextColor(scopeTint(text_.scope), ModernTheme::isDark(this))
                                             : ModernTheme::secondaryLabel();
    breadcrumbLabel_ = ModernUI::makeWrappingLabel(qs(text_.breadcrumb), 11.5, FontWeight::medium, crumbColour, Qt::AlignLeft, this);
    breadcrumbLabel_->setObjectName(prefix + ".breadcrumb");
    breadcrumbLabel_->setVisible(!text_.breadcrumb.empty());
    if (!text_.breadcrumb.empty()) breadcrumbLabel_->setToolTip(qs(text_.breadcrumb));
    // Needs scopePillWidth_ to be settled already. When true, at least one of the pill and the
    // breadcrumb exists, which the last branch of the context line in layoutRow() depends on.
    hasContextLine_ = !text_.breadcrumb.empty() || scopePillWidth_ > 0;

    metadataLabel_ = ModernUI::makeWrappingLabel(qs(text_.metadata), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    metadataLabel_->setToolTip(qs(text_.metadata));
    hasWarningLine_ = !text_.warning.empty();
    warningLabel_ = ModernUI::makeWrappingLabel(qs(text_.warning), 11, FontWeight::regular, ModernTheme::accentOrangeText(), Qt::AlignLeft, this);
    warningLabel_->setVisible(hasWarningLine_);

    primaryActionButton_ = new ModernGlassButton(loc(text_.isBound ? "teaching.btn.watch_demo" : "ai.suggestions.btn_add_gesture"),
                                                 ModernGlassButtonKind::secondary, this);
    primaryActionButton_->setControlSize(KitControlSize::small);
    primaryActionButton_->setLeadingSymbol(text_.isBound ? QStringLiteral("play.circle") : QStringLiteral("plus.circle"), 12);
    primaryActionButton_->setObjectName(prefix + (text_.isBound ? ".demo" : ".add"));
    connect(primaryActionButton_, &QAbstractButton::clicked, this, [this] {
        if (onAccept_) onAccept_();
    });
    ignoreButton_ = new QuietDismissButton(loc("ai.suggestions.btn_ignore"), this);
    ignoreButton_->setToolTip(loc("ai.suggestions.ignore_tooltip"));
    ignoreButton_->setVisible(!text_.isBound);
    // isEnabled reaches only this button; the primary button is not affected by it.
    ignoreButton_->setEnabled(isEnabled);
    ignoreButton_->setObjectName(prefix + ".ignore");
    connect(ignoreButton_, &QAbstractButton::clicked, this, [this] {
        if (onDismiss_) onDismiss_();
    });
}

// The cast is sound because layoutRow() changes nothing when apply is false. Rounding up keeps a
// fractional height from cutting off the bottom of the row.
int CandidateRowView::heightForWidth(int width) const { return int(std::ceil(const_cast<CandidateRowView*>(this)->layoutRow(width, false))); }

void CandidateRowView::resizeEvent(QResizeEvent*) {
    cardLayerView_->setGeometry(rect());
    layoutRow(width(), true);
}

// Side margins are 12, so c is the usable width. Below 260 the row keeps the frames of a 260 wide
// one instead of squeezing further, and they run past the right edge.
double CandidateRowView::layoutRow(double width, bool apply) {
    const auto set = [apply](QWidget* w, QRectF r) {
        if (apply && w) w->setGeometry(r.toRect());
    };
    const double W = std::max(width, 260.0);
    const double c = W - 24;
    const double pillNatural = boundScopePill_ ? boundScopePill_->intrinsicWidth() : 0;
    const double stripNatural = shortcutStrip_->naturalWidth();
    // Caps the pill at 44% of c and the strip at 36%, with floors of 96 and 48, but never beyond
    // the natural width. This reserves room for the title before r is worked out.
    const double t = boundScopePill_ ? std::min(std::max(0.44 * c, 96.0), pillNatural) : std::min(std::max(0.36 * c, 48.0), stripNatural);
    const double s = strokePill_->width();
    // What is left for the title after the stroke pill, the item and the gaps of 8 and 12. With
    // width 360, c is 336; a 68 wide stroke pill and a 100 wide strip leave 336 - 176 - 12 = 148,
    // so all share one line. With width 300, c is 276 and the strip is capped at 99.36, leaving
    // 88.64, so the title gets a line of its own.
    const double r = c - (s + t + 8) - 12;
    const double itemNatural = boundScopePill_ ? pillNatural : stripNatural;
    QWidget* item = boundScopePill_ ? static_cast<QWidget*>(boundScopePill_) : shortcutStrip_;
    double y = 0;
    if (r >= 120) {
        const double h = wrapped(titleLabel_, r);
        // The line is at least as high as the 28 high stroke pill; a title that wraps higher
        // stretches it, and the pills are then centred beside it.
        const double L = std::max(h, 28.0);
        const double hh = std::max(std::ceil(h), 1.0);
        set(titleLabel_, {12, centred(L, hh, 12), std::max(r, 0.0), hh});
        const double sx = W - 12 - s;
        set(strokePill_, {sx, centred(L, 28, 12), s, 28});
        const double w = std::min(std::max(t, 40.0), itemNatural);
        const double ih = boundScopePill_ ? 22 : 24;
        set(item, {sx - 8 - w, centred(L, ih, 12), w, ih});
        y = 12 + L + 6;
    } else {
        const double h = wrapped(titleLabel_, c);
        set(titleLabel_, {12, 12, c, h});
        const double y2 = 12 + h + 6;
        const double sx = W - 12 - s;
        set(strokePill_, {sx, std::round(y2), s, 28});
        // With the title out of the way, the item may use all the width left of the stroke pill,
        // up to its natural width. The offsets 3 and 2 below centre heights 22 and 24 in the 28
        // high line.
        const double w = std::min(std::max(c - s - 8, 40.0), itemNatural);
        if (boundScopePill_) set(item, {sx - 8 - w, std::round(y2 + 3), w, 22});
        else set(item, {sx - 8 - w, std::round(y2 + 2), w, 24});
        y = y2 + 28 + 6;
    }
    if (hasContextLine_) {
        const double p = scopePillWidth_ > 0 ? std::min(c, scopePillWidth_) : 0;
        // Tests isHidden(), not isVisible(), because a child is not visible until its parent is
        // shown. The height asked for before that would otherwise leave out the breadcrumb.
        const bool crumb = !breadcrumbLabel_->isHidden() && !breadcrumbLabel_->text().isEmpty();
        double L = 0;
        if (p > 0 && crumb) {
            const double q = c - p - 8;
            // Less than 100 beside the pill is too narrow for the path, so it moves below. With c
            // 236 and a 140 wide pill, q is 88 and they stack; with c 336, q is 188 and they share
            // a line. The 24 added to y is the pill's 20 plus a gap of 4.
            if (q < 100) {
                set(scopePill_, {12, y, p, 20});
                y += 24;
                const double b = wrapped(breadcrumbLabel_, c);
                set(breadcrumbLabel_, {12, y, c, b});
                L = b;
            } else {
                const double qw = std::max(q, 40.0);
                const double b = wrapped(breadcrumbLabel_, qw);
                L = std::max(b, 20.0);
                const double bb = std::max(std::ceil(b), 1.0);
                set(scopePill_, {12, centred(L, 20, y), p, 20});
                set(breadcrumbLabel_, {12 + p + 8, centred(L, bb, y), qw, bb});
            }
        } else if (p > 0) {
            L = 20;
            set(scopePill_, {12, std::round(y), p, 20});
        } else {
            const double b = wrapped(breadcrumbLabel_, std::max(c, 40.0));
            L = b;
            set(scopePill_, {});
            set(breadcrumbLabel_, {12, centred(L, std::max(std::ceil(b), 1.0), y), std::max(c, 40.0), std::max(std::ceil(b), 1.0)});
        }
        y += L + 6;
    } else {
        set(scopePill_, {});
    }
    // last holds the height of the lowest text so far, so yb comes out right with or without a
    // warning line.
    double last = wrapped(metadataLabel_, c);
    set(metadataLabel_, {12, y, c, last});
    if (hasWarningLine_) {
        y += last + 4;
        last = wrapped(warningLabel_, c);
        set(warningLabel_, {12, y, c, last});
    }
    const double yb = y + last + 10;
    if (apply) {
        // Button widths are worked out only when applying, since the button line is 26 high
        // whatever they are.
        const double pw = fitWidthToTitle(primaryActionButton_, text_.isBound ? 92 : 96, 20);
        if (text_.isBound) {
            set(primaryActionButton_, {12, yb, std::min(c, pw), 26});
        } else {
            // naturalWidth() includes 30 for glyph, gap and padding; taking that off leaves the
            // text width, to which 34 is added. A 40 wide text gives 74, unless 34% of c is less.
            const double d = std::min(std::max(0.34 * c, 56.0), std::max(std::ceil(ignoreButton_->naturalWidth() - 30) + 34, 60.0));
            const double primaryW = std::min(std::max(c - d - 8, 76.0), pw);
            set(primaryActionButton_, {12, yb, primaryW, 26});
            set(ignoreButton_, {12 + primaryW + 8, yb, d, 26});
        }
        // Qt sends no resize event when the size is unchanged and holds it back while a widget is
        // hidden, so the contents are placed explicitly. The cast yields null when item is the
        // bound pill.
        if (auto* strip = dynamic_cast<ShortcutKeycapStripView*>(item)) strip->relayout();
        if (boundScopePill_) boundScopePill_->relayout();
    }
    return yb + 26 + 12;
}

} // namespace morvane::app
