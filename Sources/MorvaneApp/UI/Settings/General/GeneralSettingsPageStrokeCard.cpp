// The General page's stroke card: the trail's colour, width and feel.
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"

#include <QPainter>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

namespace morvane::app {

using namespace general_page;

// ---- Swatch ------------------------------------------------------------------------------------

TrailColorSwatchButton::TrailColorSwatchButton(QColor color, bool selected, QWidget* parent)
    : QAbstractButton(parent), color_(color), selected_(selected) {
    // layoutStrokeCard places swatches at this same size, so the two values belong together.
    resize(28, 28);
    setCursor(Qt::PointingHandCursor);
}

void TrailColorSwatchButton::setSwatchSelected(bool selected) {
    // An unchanged state returns early and saves a repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void TrailColorSwatchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = KitAppearance::of(this);
    // The outline is centred on the ellipse's edge, so half of the 2.5 pen, 1.25, lies outside it.
    // The inset of 1.5 keeps that half within the widget; without it the ring would be cut off at
    // the sides.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(r);
    if (selected_) {
        p.setPen(QPen(ModernTheme::label().resolve(appearance), 2.5));
    } else {
        // An unselected swatch still gets a thin outline, doubled from 0.5 to 1 under increased
        // contrast.
        p.setPen(QPen(ModernTheme::subtleDivider().resolve(appearance), appearance.increasedContrast ? 1.0 : 0.5));
    }
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
}

// ---- Stroke card --------------------------------------------------------------------------------

void GeneralSettingsPage::setupStrokeCard() {
    auto* card = cards_.at(GeneralCard::stroke);
    card->setObjectName(QStringLiteral("general.stroke.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const auto& g = stored.general;
    trailVisibilityRow_ = makeToggle("showGestureTrail", "scribble", "general.trail_visible.title", "general.trail_visible.subtitle", g.showGestureTrail, card);
    trailVisibilityRow_->onToggle = [this](bool on) { submitBool("showGestureTrail", on); };
    colorTitle_ = createCleanLabel(loc("general.color.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    // Compared with each index below, so at most one swatch starts out with the selection ring.
    const auto selected = GeneralPageLogic::colorPresetIndex(g.trailColorHex);
    const auto& presets = GeneralPageLogic::colorPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& preset = presets[i];
        // The swatch is painted from the preset's red, green and blue, while a click stores the
        // preset's hex text. The two have to describe the same colour, or the trail would differ
        // from the swatch that was picked.
        auto* swatch = new TrailColorSwatchButton(QColor::fromRgbF(float(preset.red), float(preset.green), float(preset.blue)), selected == i, card);
        swatch->setObjectName(QStringLiteral("general.color.%1").arg(i));
        swatch->setToolTip(loc(preset.nameKey));
        swatch->setAccessibleName(loc(preset.nameKey));
        // The captured index refers to the same preset list that colorPresetClicked reads, so
        // swatches and presets must keep the same order.
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { colorPresetClicked(i); });
        colorButtons_.push_back(swatch);
    }
    strokeDivider1_ = new ModernHairlineDivider(card);
    feelTitle_ = createCleanLabel(loc("general.feel.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    feelSegment_ = new EditorSegmentedControl({loc("general.feel.seg_sensitive"), loc("general.feel.seg_balanced"), loc("general.feel.seg_steady")},
                                              false, card);
    feelSegment_->setObjectName(QStringLiteral("general.feel.segment"));
    feelSegment_->onSegmentPressed = [this](int index) { feelPresetChanged(index); };
    // The description is chosen by the stored distance and not by a segment, so a value set with
    // the slider gets a text as well.
    feelDesc_ = ModernUI::makeWrappingLabel(loc(GeneralPageLogic::feelPresetDescriptionKey(g.minStrokeDistance)), 11.5, FontWeight::regular,
                                            ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    feelDesc_->setObjectName(QStringLiteral("general.feel.desc"));

    // These options also serve as the base for the width slider below, so a change to the insets
    // or the value width affects both rows.
    ModernSliderRow::Options distance;
    distance.title = loc("general.feel.fine_tune_title");
    distance.minValue = 15;
    distance.maxValue = 60;
    distance.currentValue = g.minStrokeDistance;
    distance.leadingInset = 16;
    distance.trailingInset = 16;
    distance.valueWidth = 60;
    distance.sliderAccessibilityIdentifier = QStringLiteral("general.minStrokeDistance");
    distance.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatDistance(v)); };
    // The slider writes the same key as the feel segments: they are a fine and a coarse control
    // for one value.
    distance.onValueChanged = [this](double v) { submitDouble("minStrokeDistance", v); };
    thresholdRow_ = new ModernSliderRow(distance, card);
    strokeDivider2_ = new ModernHairlineDivider(card);
    trailTitle_ = createCleanLabel(loc("general.trail_preset.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    trailSegment_ = new EditorSegmentedControl(
        {loc("general.trail_preset.seg_thin"), loc("general.trail_preset.seg_normal"), loc("general.trail_preset.seg_bold")}, false, card);
    trailSegment_->setObjectName(QStringLiteral("general.trail_preset.segment"));
    trailSegment_->onSegmentPressed = [this](int index) { trailPresetChanged(index); };
    // Copies the distance options, then replaces the title, range, value, identifier, formatter
    // and handler. One left out would silently keep the distance slider's, and a forgotten handler
    // would write the width into minStrokeDistance.
    ModernSliderRow::Options width = distance;
    width.title = loc("general.trail_preset.fine_tune_title");
    width.minValue = 2;
    width.maxValue = 10;
    width.currentValue = g.trailWidth;
    width.sliderAccessibilityIdentifier = QStringLiteral("general.trailWidth");
    width.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatTrailWidth(v)); };
    width.onValueChanged = [this](double v) { submitDouble("trailWidth", v); };
    widthRow_ = new ModernSliderRow(width, card);
    strokeDisclosure_ = new ModernDisclosurePillButton(loc("general.disclosure.stroke_expand"), loc("general.disclosure.stroke_collapse"), card);
    strokeDisclosure_->setObjectName(QStringLiteral("general.disclosure.stroke"));
    strokeDisclosure_->resize(180, 26);
    connect(strokeDisclosure_, &QAbstractButton::clicked, this, [this] { toggleStrokeAdvancedDisclosure(); });
    // Only this scope folds the sliders away; the layout hides the pill in the others.
    strokeDisclosure_->setVisible(scope_ == GeneralPageScope::triggerAndFeedback);
}

// Returns the height the card needs. place also shows a view and hideView also hides it, so each
// pass sets which controls are visible, and a view left out of a branch would keep its state from
// the pass before.
double GeneralSettingsPage::layoutStrokeCard(double W) {
    const double F = std::max(W, 200.0);
    const double I = std::max(W - 32, 200.0);
    const double h = trailVisibilityRow_->fittingHeight(F);
    place(trailVisibilityRow_, 0, 12, F, h);
    const double y1 = 12 + h + 8;
    place(colorTitle_, 16, y1, std::min(colorTitle_->naturalWidth(), I), labelHeight(colorTitle_));
    const double y2 = y1 + labelHeight(colorTitle_) + 8;
    // Swatches are 28 wide with gaps of 12, so the third starts at x = 96. They stay on one line
    // whatever the width, so more presets need a wider card.
    for (std::size_t i = 0; i < colorButtons_.size(); ++i) place(colorButtons_[i], 16 + 40 * double(i), y2, 28, 28);
    const double y3 = y2 + 42;
    place(strokeDivider1_, 16, y3, I, 1);
    const double y4 = y3 + 13;
    place(feelTitle_, 16, y4, I, labelHeight(feelTitle_));
    const double y5 = y4 + labelHeight(feelTitle_) + 8;
    place(feelSegment_, 16, y5, I, 26);
    const double d = wrappedHeight(feelDesc_, I);
    place(feelDesc_, 16, y5 + 34, I, d);
    // Both sliders get the wider of the two title columns, so that their tracks line up even when
    // one title is longer.
    const double column = std::max(thresholdRow_->requiredTitleColumnWidth(260), widthRow_->requiredTitleColumnWidth(260));
    thresholdRow_->setTitleColumnWidth(column);
    widthRow_->setTitleColumnWidth(column);
    const double h1 = thresholdRow_->recommendedHeight();
    const double h2 = widthRow_->recommendedHeight();
    // The 34 is the segment's height of 26 plus a gap of 8, followed by the description's measured
    // height and 12 more.
    const double y = y5 + 34 + d + 12;
    const double H = labelHeight(trailTitle_);
    // In this scope the two segments come first, and both sliders sit together at the end behind
    // the disclosure pill.
    if (scope_ == GeneralPageScope::triggerAndFeedback) {
        place(strokeDivider2_, 16, y, I, 1);
        place(trailTitle_, 16, y + 13, I, H);
        const double y6 = y + 13 + H + 8;
        place(trailSegment_, 16, y6, I, 26);
        place(strokeDisclosure_, 16, y6 + 38, std::min(fitWidthToTitle(strokeDisclosure_, 180, 24), I), 26);
        // The 76 is the segment's 26, a gap of 12, the pill's 26 and another gap of 12.
        const double y7 = y6 + 76;
        // Collapsed, the sliders are hidden and the card ends 16 below the pill: the gap of 12
        // already in y7 plus 4.
        if (!strokeExpanded_) {
            hideView(thresholdRow_);
            hideView(widthRow_);
            return y7 + 4;
        }
        place(thresholdRow_, 0, y7, F, h1);
        place(widthRow_, 0, y7 + h1 + 4, F, h2);
        // With both sliders 50 high this is y7 + 118, so expanding makes the card 114 higher than
        // its collapsed height of y7 + 4.
        return y7 + h1 + 4 + h2 + 14;
    }
    // In the other scopes each slider follows its own preset group and is visible whatever
    // strokeExpanded_ says.
    hideView(strokeDisclosure_);
    place(thresholdRow_, 0, y, F, h1);
    place(strokeDivider2_, 16, y + h1 + 10, I, 1);
    // The 23 is the gap of 10 above the divider, its height of 1 and 12 below it.
    place(trailTitle_, 16, y + h1 + 23, I, H);
    const double segmentTop = y + h1 + 23 + H + 8;
    place(trailSegment_, 16, segmentTop, I, 26);
    place(widthRow_, 0, segmentTop + 36, F, h2);
    return segmentTop + 36 + h2 + 14;
}

void GeneralSettingsPage::colorPresetClicked(std::size_t index) {
    const auto& presets = GeneralPageLogic::colorPresets();
    // An index past the end of the list is ignored and submits nothing.
    if (index >= presets.size()) return;
    submitChange(GeneralPageLogic::textChange("trailColorHex", std::string(presets[index].hex)));
}

// Only the distance is stored, not the chosen segment, so a preset and a slider position with the
// same value cannot be told apart afterwards.
void GeneralSettingsPage::feelPresetChanged(int index) { submitDouble("minStrokeDistance", GeneralPageLogic::distanceForFeelPreset(index)); }
// Works like the feel presets: the segment index is turned into a width and written under the key
// the width slider uses.
void GeneralSettingsPage::trailPresetChanged(int index) { submitDouble("trailWidth", GeneralPageLogic::widthForTrailPreset(index)); }

} // namespace morvane::app
