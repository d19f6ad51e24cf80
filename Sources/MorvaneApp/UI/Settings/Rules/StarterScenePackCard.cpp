/*
 * Shows one starter pack as a card with its progress badge, texts and buttons, and reports clicks
 * through callbacks without changing any rules itself. The enable and filter buttons share one
 * place: update() shows the filter once the whole pack is enabled and the enable button until
 * then. Every placement goes through computeLayout(), which measures the current texts and the
 * button in use, so update() sets those before it lays the card out. A resize repeats the
 * placement with the same content.
 */
#include "MorvaneApp/UI/Settings/Rules/StarterScenePackCard.hpp"

#include "MorvaneApp/AppState/Rules/RulesPageLayout.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <cmath>

namespace morvane::app {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// Widgets take whole pixels, so the computed fractions are rounded here.
QRect frame(const platform::Rect& r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height).toRect(); }

} // namespace

// Creates the parts with provisional sizes and an empty badge. The card has its real state only
// after update() has run.
StarterScenePackCard::StarterScenePackCard(const StarterScenePack& pack, const TextMeasurer& measurer, QWidget* parent)
    : QWidget(parent), measurer_(measurer), packID_(pack.id) {
    const QString id = q(pack.id);
    setObjectName(QStringLiteral("gestures.packs.card.") + id);
    box_ = new ModernCardBox(QRectF(0, 0, 200, 114), 12, this);
    icon_ = ModernUI::makeSymbolImageView(q(pack.symbolName), 13.5, ModernTheme::secondaryLabel(), 18, this);
    title_ = createCleanLabel(q(L10n::tr(pack.titleKey)), 12.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    // The title may be shortened at its last line, so the tooltip carries it in full.
    title_->setToolTip(title_->text());
    title_->setWraps(true);
    title_->setElidesLastWrappedLine(true);
    badge_ = new ModernBadgePill(QString(), ModernTheme::accentGreen(), 11, 19, 44, 12, {}, this);
    badge_->setObjectName(QStringLiteral("gestures.packs.badge.") + id);
    desc_ = ModernUI::makeWrappingLabel(q(L10n::tr(pack.descKey)), 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    desc_->setToolTip(desc_->text());
    enable_ = new ModernGlassButton(q(L10n::tr("gestures.packs.btn_enable")), ModernGlassButtonKind::primary, this);
    enable_->setControlSize(KitControlSize::small);
    enable_->setObjectName(QStringLiteral("gestures.packs.enable.") + id);
    filter_ = new ModernGlassButton(q(L10n::tr("gestures.packs.btn_filter")), ModernGlassButtonKind::secondary, this);
    filter_->setControlSize(KitControlSize::small);
    filter_->setObjectName(QStringLiteral("gestures.packs.filter.") + id);
    practice_ = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, this);
    practice_->setLeadingSymbol(QStringLiteral("play.circle"), 13);
    practice_->setCustomTintColor(ModernTheme::secondaryLabel());
    practice_->setToolTip(q(L10n::tr("gestures.packs.btn_practice_tooltip")));
    // This button shows only a symbol, so a screen reader takes its name from the tooltip text.
    practice_->setAccessibleName(practice_->toolTip());
    practice_->setObjectName(QStringLiteral("gestures.packs.practice.") + id);
    connect(enable_, &QAbstractButton::clicked, this, [this] {
        if (onEnablePack) onEnablePack();
    });
    connect(filter_, &QAbstractButton::clicked, this, [this] {
        if (onFilterPack) onFilterPack();
    });
    connect(practice_, &QAbstractButton::clicked, this, [this] {
        if (onPracticePack) onPracticePack();
    });
}

void StarterScenePackCard::update(StarterScenePack::Counts counts, bool isFiltering) {
    allEnabled_ = counts.isAllEnabled();
    const auto enabled = static_cast<std::int64_t>(counts.enabled);
    const auto total = static_cast<std::int64_t>(counts.total);
    if (allEnabled_) {
        badge_->update(q(L10n::tr("gestures.packs.badge_ready_fmt", enabled, total)), ModernTheme::accentGreen());
        enable_->hide();
        filter_->show();
        filter_->setText(q(L10n::tr(isFiltering ? "gestures.packs.btn_filtering" : "gestures.packs.btn_filter")));
        filter_->setEmphasizedSelection(isFiltering);
    } else {
        badge_->update(q(L10n::tr("gestures.packs.badge_partial_fmt", enabled, total)), ModernTheme::accentOrange());
        enable_->show();
        filter_->hide();
        filter_->setEmphasizedSelection(false);
    }
    // An empty optional takes the blue border away again when the filter is switched off.
    box_->setSemanticBorderColor(isFiltering ? std::optional(ModernTheme::accentBlue().withAlpha(0.55)) : std::nullopt);
    box_->refreshSemanticColors();
    // A new badge text or a swapped button changes the needed widths while the card keeps its
    // size, so no resize event would bring this about.
    layoutContents(width(), height());
}

StarterPackCardLayout StarterScenePackCard::computeLayout(double width, double height) const {
    StarterPackCardLayoutInput in;
    in.width = width;
    in.height = height;
    in.badgeNaturalWidth = measurer_.lineSize(badge_->text(), FontSpec{11, FontWeight::semibold}).width();
    const QString title = title_->text();
    const FontSpec titleFont = title_->font();
    // Rounded up so that a fractional line height does not cut the text: 15.2 becomes 16.
    in.titleHeight = std::ceil(measurer_.lineSize(title, titleFont).height());
    // This function and the two below capture locals by reference, so they may be called only
    // until this method returns.
    in.titleWrappedHeight = [&](double w) { return ModernUI::measuredWrappedHeight(measurer_, title, titleFont, w); };
    const QString desc = desc_->text();
    in.descriptionHeight = [&](double w) { return ModernUI::measuredWrappedHeight(measurer_, desc, FontSpec{11, FontWeight::regular}, w); };
    // isHidden() gives the choice made in update() even while the card is off screen, where
    // isVisible() would be false for both buttons.
    ModernGlassButton* action = enable_->isHidden() ? filter_ : enable_;
    // With a minimum of 60 and padding of 20, content 51.3 wide gives 72, while content 30 wide
    // would give 50 and is raised to 60.
    in.actionFit = [&](double minWidth, double padding) { return std::max(minWidth, std::ceil(padding + action->measuredContentWidth())); };
    return layoutStarterPackCard(in);
}

// Runs the same measurement as the real placement, so the answer depends on the badge text and
// button that update() last set. It moves nothing.
double StarterScenePackCard::neededHeight(double width) const { return computeLayout(width, 114).neededHeight; }

void StarterScenePackCard::layoutContents(double width, double height) {
    const auto out = computeLayout(width, height);
    // An invalid layout leaves the parts where they were.
    if (!out.valid) return;
    ModernGlassButton* action = enable_->isHidden() ? filter_ : enable_;
    box_->setGeometry(frame(out.box));
    badge_->setGeometry(frame(out.badge));
    icon_->setGeometry(frame(out.icon));
    title_->setGeometry(frame(out.title));
    desc_->setGeometry(frame(out.description));
    practice_->setGeometry(frame(out.practice));
    // Only the button in use is placed. The other keeps its old geometry until update() shows it
    // and lays the card out again.
    action->setGeometry(frame(out.action));
}

void StarterScenePackCard::resizeEvent(QResizeEvent*) { layoutContents(width(), height()); }

} // namespace morvane::app
