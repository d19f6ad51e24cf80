// The suggestion card's small views: keycaps in stored order and their widths, the bound pill's
// room, the banner's tones and the quiet dismiss button's look.
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Settings/AI/SuggestionCardComponents.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Builds the card's small views without showing them and checks the sizes, positions and colours
// they report. The helper's shortcut goes both to the static symbol list and to a whole strip, so
// the two can be compared. Geometry checks resize a view, call its relayout and only then read its
// children. The colour checks share one host whose appearance override is switched between reads,
// so their order matters.
ShortcutAction shortcutOf(std::vector<KeyModifier> modifiers, std::string key) {
    ShortcutAction s;
    s.modifiers = std::move(modifiers);
    s.keyDisplay = std::move(key);
    return s;
}

TEST(SuggestionCardComponentsTest, KeycapsFollowTheStoredModifierOrderAndNeedTheirWidthsPlusTheGaps) {
    const auto symbols = ShortcutKeycapStripView::symbols(shortcutOf({KeyModifier::shift, KeyModifier::command}, "t"));
    EXPECT_EQ(symbols, (std::vector<QString>{"Shift", "Ctrl", "T"}));

    ShortcutKeycapStripView strip(shortcutOf({KeyModifier::shift, KeyModifier::command}, "t"));
    // Stops the test here on a wrong count, since badges 0 and 1 are indexed below.
    ASSERT_EQ(strip.badges().size(), 3u);
    EXPECT_EQ(strip.accessibleName(), QStringLiteral("Ctrl+Shift+T")) << "a screen reader reads the desktop's names";
    double sum = 0;
    for (const auto* b : strip.badges()) {
        EXPECT_GE(strip.keycapWidth(b), 24);
        sum += strip.keycapWidth(b);
    }
    // Three keycaps have two gaps between them and none at the ends.
    EXPECT_DOUBLE_EQ(strip.naturalWidth(), sum + 2 * ShortcutKeycapStripView::gap);
    // Each keycap keeps its width even in a strip too narrow for them.
    strip.resize(20, 30);
    // A hidden widget gets its resize event only when shown, so the layout is run by hand.
    strip.relayout();
    EXPECT_EQ(strip.badges()[1]->x(), int(strip.badges()[0]->width() + 3));
    EXPECT_EQ(strip.badges()[0]->y(), 3);

    ShortcutKeycapStripView empty(shortcutOf({}, ""));
    // Even a shortcut with no modifiers and no key yields one keycap, of at least the minimum
    // width.
    ASSERT_EQ(empty.badges().size(), 1u);
    EXPECT_GE(empty.naturalWidth(), 24);
}

TEST(SuggestionCardComponentsTest, TheBoundPillNeverGivesItsLabelLessThanTwentyPoints) {
    BoundScopePillView pill(QStringLiteral("Bound in this app"));
    EXPECT_EQ(pill.height(), 22);
    // The 37 is the 25 before the label plus 12 after it.
    EXPECT_DOUBLE_EQ(pill.intrinsicWidth(), std::ceil(pill.textLabel()->naturalWidth()) + 37);
    pill.resize(30, 22);
    pill.relayout();
    // 30 - 37 would leave -7, so the floor of 20 applies and the label runs past the pill's edge.
    EXPECT_EQ(pill.textLabel()->width(), 20);
    EXPECT_EQ(pill.textLabel()->x(), 25);
}

TEST(SuggestionCardComponentsTest, ColoursFollowTheToneAndTheAppearance) {
    QWidget host;
    KitAppearance::setOverride(&host, Appearance{true, false});
    SemanticStatusBannerView banner(&host);
    const QColor neutral = banner.fillColor();
    EXPECT_EQ(neutral, QColor::fromRgbF(1, 1, 1, 0.05));
    banner.setTone(SemanticStatusBannerView::Tone::error);
    EXPECT_NE(banner.fillColor(), neutral);
    EXPECT_NEAR(banner.fillColor().alphaF(), 0.14, 0.01);
    KitAppearance::setOverride(&host, Appearance{false, false});
    // The same banner, still in the error tone, follows the new override without being rebuilt.
    EXPECT_NEAR(banner.fillColor().alphaF(), 0.10, 0.01);

    TonalSubsurfaceView box(10, &host);
    EXPECT_EQ(box.fillColor(), QColor::fromRgbF(0, 0, 0, 0.025));
    KitAppearance::setOverride(&host, Appearance{true, false});
    EXPECT_EQ(box.borderColor(), QColor::fromRgbF(1, 1, 1, 0.08));

    // Not hovered: nothing but the text and the cross.
    QuietDismissButton dismiss(QStringLiteral("Dismiss"), &host);
    // Only alpha is compared: at 0 the other channels don't show.
    EXPECT_EQ(dismiss.fillColor().alpha(), 0);
    EXPECT_EQ(dismiss.borderColor().alpha(), 0);
}

} // namespace
} // namespace morvane::app::testing
