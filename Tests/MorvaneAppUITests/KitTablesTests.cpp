// The kit's rules as tables, from the designs' worked examples and edges.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using testing::FixedTextMeasurer;

// Grey level w from 0 (black) to 1 (white) with alpha a.
QColor grey(double w, double a) { return QColor::fromRgbF(float(w), float(w), float(w), float(a)); }
// Compares the channels with a tolerance because QColor stores them as integers. 0.003 is less
// than one 8-bit step (1/255, about 0.0039), so a colour that is off by a whole step still fails.
// Alpha is compared too.
bool same(const QColor& a, const QColor& b) {
    return std::abs(a.redF() - b.redF()) < 0.003 && std::abs(a.greenF() - b.greenF()) < 0.003 && std::abs(a.blueF() - b.blueF()) < 0.003 &&
           std::abs(a.alphaF() - b.alphaF()) < 0.003;
}

TEST(ModernTheme, SurfaceColoursForTheFourAppearances) {
    // The four columns are read back below with resolve({dark, high contrast}), so a row's order
    // is light, light with high contrast, dark, dark with high contrast.
    struct Row {
        KitColor color;
        QColor light, lightHC, dark, darkHC;
    };
    // Two rows, the surface and the card hover, expect the same colour with and without high
    // contrast; the other six must change with it.
    const std::vector<Row> rows = {
        {ModernTheme::contentCanvasBackground(), QColor::fromRgbF(0.961f, 0.961f, 0.969f), grey(0.94, 1), QColor::fromRgbF(0.11f, 0.114f, 0.122f), grey(0.08, 1)},
        {ModernTheme::surfaceBackground(), grey(0.98, 0.88), grey(0.98, 0.88), grey(0.10, 0.82), grey(0.10, 0.82)},
        {ModernTheme::cardBackground(), grey(1, 0.96), grey(1, 1), grey(1, 0.055), grey(0.16, 1)},
        {ModernTheme::cardBorder(), grey(0, 0.065), grey(0, 0.20), grey(1, 0.075), grey(1, 0.24)},
        {ModernTheme::cardHoverBackground(), grey(0, 0.03), grey(0, 0.03), grey(1, 0.05), grey(1, 0.05)},
        {ModernTheme::subtleDivider(), grey(0, 0.06), grey(0, 0.16), grey(1, 0.065), grey(1, 0.18)},
        {ModernTheme::sidebarSelectionFill(), grey(0, 0.065), grey(0, 0.12), grey(1, 0.105), grey(1, 0.18)},
        {ModernTheme::sidebarSelectionBorder(), grey(0, 0.04), grey(0, 0.12), grey(1, 0.06), grey(1, 0.16)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows carry no name, so a failure is found by its index in the table.
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        EXPECT_TRUE(same(r.color.resolve({false, false}), r.light));
        EXPECT_TRUE(same(r.color.resolve({false, true}), r.lightHC));
        EXPECT_TRUE(same(r.color.resolve({true, false}), r.dark));
        EXPECT_TRUE(same(r.color.resolve({true, true}), r.darkHC));
    }
    // The second flag, high contrast, doubles the hairline from 0.5 to 1.
    EXPECT_EQ(ModernTheme::hairlineBorderWidth({true, true}), 1.0);
    EXPECT_EQ(ModernTheme::hairlineBorderWidth({true, false}), 0.5);
    EXPECT_TRUE(same(ModernTheme::accentBlueText().resolve({false, false}), QColor::fromRgbF(0.02f, 0.36f, 0.80f)));
    EXPECT_TRUE(same(ModernTheme::accentRedText().resolve({true, true}), QColor::fromRgbF(1.0f, 0.45f, 0.42f)));
}

TEST(ModernTheme, HighContrastTextColour) {
    using N = KitColor::Name;
    // Known accents map to their own text colours, whether given as a system colour or as the
    // theme's accent. The secondary label is no accent and comes back unchanged.
    EXPECT_EQ(ModernTheme::highContrastTextColor(KitColor::named(N::systemCyan), false), ModernTheme::accentCyanText());
    EXPECT_EQ(ModernTheme::highContrastTextColor(ModernTheme::accentBlue(), true), ModernTheme::accentBlueText());
    EXPECT_EQ(ModernTheme::highContrastTextColor(ModernTheme::secondaryLabel(), true), ModernTheme::secondaryLabel());
    // An accent with another alpha is another colour: blended 0.45 toward black in light.
    const KitColor half = ModernTheme::accentBlue().withAlpha(0.5);
    const QColor base = half.resolve({false, false});
    const QColor got = ModernTheme::highContrastTextColor(half, false).resolve({false, false});
    EXPECT_NEAR(got.redF(), base.redF() * 0.55, 0.003);
    EXPECT_NEAR(got.blueF(), base.blueF() * 0.55, 0.003);
    // Alpha is blended along with the colour, toward an opaque black: 0.5 × 0.55 + 0.45 = 0.725,
    // so the text becomes more opaque than the accent it came from.
    EXPECT_NEAR(got.alphaF(), 0.5 * 0.55 + 0.45, 0.003);
    // ... and 0.28 toward white in dark.
    const QColor darkGot = ModernTheme::highContrastTextColor(KitColor::of(QColor(100, 0, 0)), true).resolve({true, false});
    // 100 / 255 is about 0.392, and 0.392 × 0.72 + 0.28 gives about 0.562.
    EXPECT_NEAR(darkGot.redF(), 100 / 255.0 * 0.72 + 0.28, 0.003);
}

TEST(TextMetrics, CjkLineHeightAndCentring) {
    FixedTextMeasurer m;
    // The CJK sample is 1.4 × the size tall here: 13 → ceil(18.2) + 2 = 21, above 13 + 6.
    EXPECT_EQ(ModernUI::cjkSafeSingleLineHeight(m, FontSpec{13}), 21);
    // By the same sum 12.5 gives ceil(17.5) + 2 = 20; the bound asked for here is 12.5 + 6 rounded
    // up.
    EXPECT_GE(ModernUI::cjkSafeSingleLineHeight(m, FontSpec{12.5}), 19);
    // An invalid font measures as the 13-point system font.
    EXPECT_EQ(ModernUI::cjkSafeSingleLineHeight(m, FontSpec{-1}), 21);
    // The Qt measurer with the pinned fonts: the CJK glyphs make the line taller than 13 + 6.
    const double real = ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), FontSpec{13});
    // Real glyph heights depend on the fonts, so these two are lower bounds and not exact values.
    EXPECT_GE(real, 19);
    EXPECT_GE(real, std::ceil(TextMeasurer::qt().lineSize(QStringLiteral("汉字"), FontSpec{13}).height()) + 2);

    // The height is rounded up and is at least 1: 0.2 becomes 1 and 17.4 becomes 18. The top is
    // then rounded, so a row of 20 from 10 gives 10 + 9.5 = 19.5, hence 20, the same as a row of
    // 21.
    struct Row { double intrinsic, minY, rowHeight; QRectF expected; };
    for (const Row& r : {Row{0.2, 10, 21, QRectF(5, 20, 30, 1)}, Row{0.2, 10, 20, QRectF(5, 20, 30, 1)}, Row{17.4, 0, 30, QRectF(5, 6, 30, 18)}}) {
        EXPECT_EQ(ModernUI::verticallyCenteredFrame(5, 30, r.intrinsic, r.minY, r.rowHeight), r.expected);
    }
    // A negative width becomes 0, so a row that is too narrow never yields an inverted frame.
    EXPECT_EQ(ModernUI::verticallyCenteredFrame(5, -3, 10, 0, 10).width(), 0);
    // Width 10 measures as 60 (text width 56): 28 characters of 13 points are 182 wide → 4 lines.
    const QString text(28, QLatin1Char('a'));
    // Four lines of 15.6 are 62.4, rounded up to 63, and with the 2 added the height is 65.
    EXPECT_EQ(ModernUI::measuredWrappedHeight(m, text, FontSpec{13}, 10), std::ceil(4 * 13 * 1.2) + 2);
    EXPECT_EQ(ModernUI::measuredWrappedHeight(m, QString(), FontSpec{13}, 300), 21); // never below the CJK line
    // A size of 0 or NaN falls back to 12 here, whereas the line height above treats an invalid
    // font as 13 points.
    EXPECT_EQ(SafeAttributedText::systemFontSpec(0).size, 12);
    EXPECT_EQ(SafeAttributedText::systemFontSpec(std::nan("")).size, 12);
}

TEST(HUDChrome, RadiusQuantisationAndShapeLimit) {
    using namespace HUDRoundedMaskCache;
    struct Row { double in, out; };
    // Radii go to the nearest half, and a tie goes up: 7.25 gives 7.5. The result is at least 2,
    // and a value that is not finite becomes 12.
    for (const Row& r : {Row{7.2, 7.0}, Row{7.25, 7.5}, Row{7.3, 7.5}, Row{0, 2}, Row{-4, 2}, Row{INFINITY, 12}, Row{NAN, 12}})
        EXPECT_EQ(quantizedRadius(r.in), r.out) << r.in;
    EXPECT_EQ(effectiveRadius(18, 300, 200), 18);
    // Limited to half the shorter side, 20 / 2 = 10.
    EXPECT_EQ(effectiveRadius(18, 30, 20), 10);
    // A 4 × 4 shape is not limited: the radius comes back as 18 and not as 2.
    EXPECT_EQ(effectiveRadius(18, 4, 4), 18);
    EXPECT_EQ(cacheKey(7.0), 70);
    // The key is ten times the quantized radius, so 7.2 shares the key and the mask of 7.0.
    EXPECT_EQ(cacheKey(7.2), 70);
    const auto before = cachedCount();
    maskImage(7.0);
    maskImage(7.2);
    // At most one more, not exactly one: the cache outlives a test, so the mask for 7.0 may
    // already be in it.
    EXPECT_LE(cachedCount(), before + 1);
    EXPECT_EQ(maskImage(7.5).width(), 19); // 2r + 4
    // The size is in points and the last argument is the scale, so 100 × 40 at 2 makes an image of
    // 200 × 80 pixels.
    const auto big = rasterizedStretchedMask(QSizeF(100, 40), 12, 2);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), QSize(200, 80));
    EXPECT_EQ(qAlpha(big->pixel(100, 40)), 255); // the middle is filled
    EXPECT_EQ(qAlpha(big->pixel(0, 0)), 0);      // the corner is cut
}

TEST(HUDAnchorGeometry, PanelBesideItsAnchorOnTheAnchorsScreenClamped) {
    using namespace HUDAnchorGeometry;
    // Two screens side by side, y up; the second is the anchor's.
    ScreenLayout layout;
    layout.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}, {QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 775)}};
    // The pointer is on the first screen while most anchors are on the second, so a panel that
    // followed the pointer would land on the wrong one.
    layout.pointer = QPointF(100, 100);
    // The larger overlap decides: 10 of the rectangle's 40 lie on the first screen and 30 on the
    // second.
    EXPECT_EQ(bestScreenIndex(QRectF(1430, 10, 40, 40), {layout.screens[0].frame, layout.screens[1].frame}), 1u);
    EXPECT_EQ(bestScreenIndex(QRectF(5000, 0, 10, 10), {layout.screens[0].frame}), std::nullopt);

    const QRectF anchor(1600, 300, 100, 40);
    // x is the anchor's right edge plus the gap, 1700 + 8, and y centres the panel on the anchor:
    // 320 - 100 = 220.
    EXPECT_EQ(panelFrame(QSizeF(300, 200), anchor, 8, false, layout), QRectF(1708, 220, 300, 200)); // right of it
    // No room on the right: on the left.
    EXPECT_EQ(panelFrame(QSizeF(300, 200), QRectF(2500, 300, 100, 40), 8, false, layout), QRectF(2192, 220, 300, 200));
    // Vertical only: below (lower on screen) when it fits, else above, else centred.
    EXPECT_EQ(panelFrame(QSizeF(300, 200), anchor, 8, true, layout), QRectF(1500, 92, 300, 200));
    // Below would start at 100 - 8 - 200 = -108, outside the screen, so the panel goes above: 140
    // + 8 = 148.
    EXPECT_EQ(panelFrame(QSizeF(300, 200), QRectF(1600, 100, 100, 40), 8, true, layout), QRectF(1500, 148, 300, 200));
    // Wider than the visible frame minus 24: narrowed, and centred when no side fits.
    EXPECT_EQ(panelFrame(QSizeF(2000, 100), anchor, 8, false, layout), QRectF(1452, 337.5, 1256, 100));
    // A 1 × 1 anchor or one covering most of its screen becomes a 40 × 40 box at the pointer.
    EXPECT_EQ(normalizedAnchorRect(QRectF(500, 500, 1, 1), layout), QRectF(80, 80, 40, 40));
    // 1300 × 800 covers about 80% of the 1440 × 900 screen and is replaced by the box at the
    // pointer; 1300 × 400 covers about 40% and is kept.
    EXPECT_EQ(normalizedAnchorRect(QRectF(0, 0, 1300, 800), layout), QRectF(80, 80, 40, 40));
    EXPECT_EQ(normalizedAnchorRect(QRectF(0, 0, 1300, 400), layout), QRectF(0, 0, 1300, 400));
    // With no screen in the layout there is still a usable frame, a fixed one.
    EXPECT_EQ(visibleFrame(QRectF(9000, 9000, 10, 10), ScreenLayout{}), QRectF(0, 25, 1440, 875));
}

TEST(AccentSwitch, KnobAndTrackGeometry) {
    const auto on = switchGeometry(QSizeF(44, 22), true);
    const auto off = switchGeometry(QSizeF(44, 22), false);
    // The track is 38 wide and centred: (44 - 38) / 2 = 3. The knob of 18 keeps 2 from its end, so
    // it stands at 3 + 2 = 5 when off and at 41 - 2 - 18 = 21 when on.
    EXPECT_EQ(on.track, QRectF(3, 0, 38, 22));
    EXPECT_EQ(on.knob, QRectF(21, 2, 18, 18));
    EXPECT_EQ(off.knob, QRectF(5, 2, 18, 18));
    // A narrow control shrinks the track's width to its own, but the height stays at 18 even
    // though only 16 is given.
    EXPECT_EQ(switchGeometry(QSizeF(30, 16), true).track.size(), QSizeF(30, 18));
    EXPECT_EQ(switchTrackColor(true, false, false), ModernTheme::accentBlue().withAlpha(0.45));
    EXPECT_EQ(switchTrackColor(false, true, true), KitColor::white(0.16));
    EXPECT_EQ(switchTrackColor(false, false, false), KitColor::black(0.08));
}

TEST(GlassButtons, KindColoursSymbolSizesAndFitting) {
    const Appearance light{false, false}, dark{true, false};
    EXPECT_EQ(glassButtonColors(ModernGlassButtonKind::secondary, true, std::nullopt, light).borderWidth, 1.0);
    EXPECT_EQ(glassButtonColors(ModernGlassButtonKind::primary, true, std::nullopt, light).fill,
              glassButtonColors(ModernGlassButtonKind::primary, false, std::nullopt, light).fill);
    EXPECT_DOUBLE_EQ(glassButtonColors(ModernGlassButtonKind::primary, false, std::nullopt, dark).shadowOpacity, 0.14);
    const QColor tint(10, 200, 30);
    // A tint given by the caller is used for the text exactly as it is, without adapting it to the
    // dark appearance.
    EXPECT_EQ(glassButtonColors(ModernGlassButtonKind::secondary, true, KitColor::of(tint), dark).text, tint);
    EXPECT_EQ(leadingSymbolDisplaySize(14, QSizeF(20, 10)), QSizeF(19.5, 9.5));
    // A narrow symbol keeps its proportions, 5 × 10 becoming 7 × 14, while the nearly square 11 ×
    // 10 below comes out as a full square.
    EXPECT_EQ(leadingSymbolDisplaySize(14, QSizeF(5, 10)), QSizeF(7, 14));
    EXPECT_EQ(leadingSymbolDisplaySize(14, QSizeF(11, 10)), QSizeF(14, 14));
    // Sizes are held between 10 and 16: 8 is raised to 10, and 20 is lowered to 16. An empty
    // symbol size counts as square instead of leading to a division by zero.
    EXPECT_EQ(leadingSymbolDisplaySize(8, QSizeF(0, 0)), QSizeF(10, 10));
    EXPECT_EQ(leadingSymbolDisplaySize(20, QSizeF(1, 1)), QSizeF(16, 16));

    ModernGlassButton glass(QStringLiteral("Save"), ModernGlassButtonKind::primary);
    glass.resize(10, 30);
    const double content = glass.measuredContentWidth();
    EXPECT_EQ(fitWidthToTitle(&glass, 10, 10), std::ceil(content + 20)); // padded by 20, not 10
    // The minimum width wins only if the padded title is narrower, hence the max with the same
    // sum.
    EXPECT_EQ(fitWidthToTitle(&glass, 120, 10), std::max(120.0, std::ceil(content + 20)));
    EXPECT_EQ(glass.height(), 30);
    glass.setLeadingSymbol(QStringLiteral("checkmark"), 14);
    // The symbol adds its own 14 and a gap of 8 before the title.
    EXPECT_DOUBLE_EQ(glass.measuredContentWidth(), content + 14 + 8);
    const int repaints = glass.repaintRequests();
    glass.setKind(ModernGlassButtonKind::primary);
    // Setting the kind the button already has must request no repaint.
    EXPECT_EQ(glass.repaintRequests(), repaints);
}

TEST(Badges, WidthRules) {
    FixedTextMeasurer m;
    // "ON" at 11 pt: 11 wide, + 6 natural padding = 17; min 34 wins; a long text takes its width.
    EXPECT_EQ(BadgeMetrics::badgePillWidth(m, QStringLiteral("ON"), 11, 34, 14), 34);
    // The size asked for is 9, but the text is measured at 11 points: 11 characters × 5.5 + 6 + 14
    // = 80.5, rounded up to 81. The pill at the end of this test shows the same smallest label
    // size.
    EXPECT_EQ(BadgeMetrics::badgePillWidth(m, QStringLiteral("Recommended"), 9, 34, 14), std::ceil(11 * 5.5 + 6 + 14));
    EXPECT_EQ(BadgeMetrics::strokeArrowText(QString()), QStringLiteral("--"));
    EXPECT_EQ(BadgeMetrics::strokeArrowText(QStringLiteral("--")), QStringLiteral("--"));
    EXPECT_EQ(BadgeMetrics::strokeArrowText(QStringLiteral("UR")), QStringLiteral("↑ →"));
    // "↑" 7 + 6 and "U" 6 + 6, + 39; never below 58.
    EXPECT_EQ(BadgeMetrics::strokePillNaturalWidth(m, QStringLiteral("U")), 64);
    EXPECT_GE(BadgeMetrics::strokePillNaturalWidth(m, QString()), 58);
    const QString pattern = QStringLiteral("URDLURDL");
    const double natural = BadgeMetrics::strokePillNaturalWidth(m, pattern);
    // At exactly the natural width nothing is cut; 20 less must shorten the pattern and end it
    // with an ellipsis.
    EXPECT_EQ(BadgeMetrics::strokePillFittedText(m, pattern, natural), pattern);
    const QString fitted = BadgeMetrics::strokePillFittedText(m, pattern, natural - 20);
    EXPECT_TRUE(fitted.endsWith(QChar(0x2026)));
    EXPECT_LT(fitted.size(), pattern.size());
    // A single stroke is never cut, even at 10 where its natural width is 64. A longer pattern
    // with no room at all is reduced to the ellipsis alone.
    EXPECT_EQ(BadgeMetrics::strokePillFittedText(m, QStringLiteral("U"), 10), QStringLiteral("U"));
    EXPECT_EQ(BadgeMetrics::strokePillFittedText(m, pattern, 1), QString(QChar(0x2026)));
    EXPECT_EQ(BadgeMetrics::categoryBadgeWidth(m, QStringLiteral("A")), 48);
    // The minimum is 0 here, so the sum shows through: 6 for the letter, 6 of natural padding and
    // 16 more.
    EXPECT_EQ(BadgeMetrics::keycapBadgeWidth(m, QStringLiteral("K"), 0), 6 + 6 + 16);

    ModernBadgePill pill(QStringLiteral("x"), ModernTheme::accentBlue(), 9, 12, 20, 10);
    EXPECT_EQ(pill.pillHeight(), 18);
    EXPECT_EQ(pill.labelFontSize(), 11);
}

TEST(SliderRow, TitleColumn) {
    using namespace SliderRowLayout;
    EXPECT_EQ(requiredTitleColumnWidth(30, std::nullopt, 2, 2, 260), 88);
    // The upper limit beats the floor: 88 would be the least, but a limit of 60 gives 60.
    EXPECT_EQ(requiredTitleColumnWidth(30, std::nullopt, 2, 2, 60), 60);
    EXPECT_EQ(requiredTitleColumnWidth(100, 40, 2, 2, 260), 150);
    EXPECT_EQ(requiredTitleColumnWidth(400, std::nullopt, 2, 2, 260), 260);
    // 186 of the row is kept for the rest: 420 - 186 = 234 and 300 - 186 = 114. A row of 200 would
    // leave 14, so the floor of 84 holds, unless the limit is lower still.
    EXPECT_EQ(columnWidth(420, 0, 2, 44, 260), 234);
    EXPECT_EQ(columnWidth(300, 0, 2, 44, 260), 114);
    EXPECT_EQ(columnWidth(200, 0, 2, 44, 260), 84);
    EXPECT_EQ(columnWidth(200, 0, 2, 44, 60), 60);
    EXPECT_EQ(columnWidth(120, 0, 2, 44, 260), 260); // before the first layout
    EXPECT_EQ(columnWidth(420, 0, 2, 44, 150), 150);
}

// The height callbacks ignore the width they are given, so the frames expected below depend on the
// layout's arithmetic alone and not on wrapping.
ToggleRowLayout::Input toggleInput(double W, double H) {
    ToggleRowLayout::Input in;
    in.width = W;
    in.height = H;
    in.titleNaturalWidth = 80;
    in.titleHeight = [](double) { return 17.0; };
    in.subtitleHeight = [](double) { return 15.0; };
    in.titleTextHeight = [](double) { return 16.0; };
    return in;
}

TEST(ToggleRow, TextWidthsFramesAndFittingHeight) {
    auto in = toggleInput(300, 46);
    EXPECT_EQ(ToggleRowLayout::textWidth(in), 216);
    // 84 goes to the margins and the switch, so 300 leaves 216; 100 would leave 16 and is raised
    // to 60.
    EXPECT_EQ(ToggleRowLayout::textWidth(toggleInput(100, 46)), 60);
    in.visibleBadgeWidth = 40;
    // The badge takes its 40 and a gap of 10 from the text.
    EXPECT_EQ(ToggleRowLayout::textWidth(in), 166);
    in.visibleBadgeWidth.reset();
    auto frames = ToggleRowLayout::layout(in);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->switchFrame, QRectF(243, 12, 44, 22));
    // (46 - 17) / 2 = 14.5 is rounded to 15.
    EXPECT_EQ(frames->title, QRectF(16, 15, 216, 17));
    EXPECT_EQ(ToggleRowLayout::fittingHeight(in), 46);
    in.hasSubtitle = true;
    EXPECT_GE(ToggleRowLayout::fittingHeight(in), 50);
    frames = ToggleRowLayout::layout(in);
    EXPECT_EQ(frames->subtitle, QRectF(16, 6, 216, 15)); // margin max(round((46 - 17 - 15 - 2) / 2), 4)
    // The title starts 2 past the subtitle's far edge: 6 + 15 + 2 = 23.
    EXPECT_EQ(frames->title, QRectF(16, 23, 216, 17));
    in.hasSubtitle = false;
    in.hasHelpButton = true;
    frames = ToggleRowLayout::layout(in);
    EXPECT_EQ(frames->title.width(), 80); // limited to the natural width so the button follows it
    EXPECT_EQ(frames->help->left(), 16 + 80 + 6);
    EXPECT_GE(frames->help->top(), 0);
    // 24 is the height of the help button, which has to stay inside the row.
    EXPECT_LE(frames->help->top() + 24, 46);
    EXPECT_EQ(ToggleRowLayout::fittingHeight(in), 50); // 17 + 18, at least 50
    // A row without width has no layout, so callers must test the result before using it, as the
    // ASSERT above does.
    EXPECT_FALSE(ToggleRowLayout::layout(toggleInput(0, 46)));
}

TEST(SaveFeedback, WhatTheStripShows) {
    // The same latch and state run through all the calls, so each step builds on the ones before
    // it and their order matters.
    bool latch = false;
    SaveFeedbackSource::State s;
    // Listed with "b" first on purpose for the check below: the text must show the message of "a",
    // and only that one.
    s.failures = {{"b", "B failed"}, {"a", "A failed"}};
    EXPECT_FALSE(presentSaveFeedback(s, latch).visible); // no drafts: hidden even with a failure
    s.drafts = 1;
    s.pendingChangeDescriptions = {"Trail colour"};
    auto p = presentSaveFeedback(s, latch);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.text, QStringLiteral("A failed 1 operation remains pending.\nTrail colour"));
    s.drafts = 2;
    EXPECT_EQ(presentSaveFeedback(s, latch).text, QStringLiteral("A failed 2 operations remain pending.\nTrail colour"));
    s.drafts = 1;
    p = presentSaveFeedback(s, latch);
    EXPECT_EQ(p.tone, SaveFeedbackPresentation::Tone::failure);
    EXPECT_TRUE(p.retryEnabled);
    EXPECT_TRUE(p.discardEnabled);
    // While a save is in flight both buttons are off and the tone is neutral, although the failure
    // is still in the state.
    s.inFlight = true;
    p = presentSaveFeedback(s, latch);
    EXPECT_EQ(p.tone, SaveFeedbackPresentation::Tone::secondary);
    EXPECT_FALSE(p.retryEnabled || p.discardEnabled);
    s.inFlight = false;
    s.failures.clear();
    p = presentSaveFeedback(s, latch); // still shown: a failure was shown and drafts remain
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.tone, SaveFeedbackPresentation::Tone::warning);
    s.drafts = 0;
    s.pendingChangeDescriptions.clear();
    s.privacyPauseMessage = "Paused.";
    p = presentSaveFeedback(s, latch);
    EXPECT_EQ(p.retryTitle, QStringLiteral("Save Off"));
    EXPECT_TRUE(p.retryEnabled);
    EXPECT_FALSE(p.discardEnabled);
    // There is no failure and no pending change, so the first line is empty and the text starts
    // with the line break.
    EXPECT_EQ(p.text, QStringLiteral("\nPaused."));
}

TEST(PracticeChrome, DotGridReticlesAndPrompt) {
    const auto dots = PracticeCanvasChrome::dotGridPositions(300, 200);
    // The dots are 22 apart: 14 + 12 × 22 = 278 and 12 + 8 × 22 = 188. One more column would fall
    // on 300, the edge itself, and is left out.
    EXPECT_EQ(dots.size(), 13u * 9u);
    EXPECT_EQ(dots.front(), QPointF(14, 12));
    EXPECT_EQ(dots.back(), QPointF(278, 188));
    // 87 is the last compact height and 88 the first regular one, so the pair pins the threshold
    // from both sides.
    EXPECT_EQ(PracticeCanvasChrome::reticleMetrics(87), (PracticeCanvasChrome::ReticleMetrics{7, 8.5, 2.5, 1.6}));
    EXPECT_EQ(PracticeCanvasChrome::reticleMetrics(88).inset, 12.5);
    EXPECT_EQ(PracticeCanvasChrome::borderAlpha(false, true, true), 0.82); // active wins
    FixedTextMeasurer m;
    const auto g = PracticeCanvasChrome::promptGeometry(m, QStringLiteral("Draw here"), QRectF(0, 0, 400, 200));
    ASSERT_TRUE(g);
    // Nine characters of 6.5 are 58.5, so tw is 59 + 4 = 63 and th is 16 + 2 = 18, which makes a
    // capsule of 95 × 34.
    const double tw = std::ceil(9 * 6.5) + 4, th = std::ceil(13 * 1.2) + 2;
    EXPECT_EQ(g->capsule.size(), QSizeF(tw + 32, th + 16));
    EXPECT_EQ(g->cornerRadius, 14);
    const auto compact = PracticeCanvasChrome::promptGeometry(m, QStringLiteral("Draw here"), QRectF(0, 0, 400, 87));
    // At the compact height the font is 12 and the padding smaller: 54 + 4 + 24 = 82 wide and 15 +
    // 2 + 10 = 27 high.
    EXPECT_EQ(compact->capsule.size(), QSizeF(std::ceil(9 * 6) + 4 + 24, std::ceil(12 * 1.2) + 2 + 10));
    // A canvas 80 wide gets no prompt at all, however short the text is.
    EXPECT_FALSE(PracticeCanvasChrome::promptGeometry(m, QStringLiteral("x"), QRectF(0, 0, 80, 200)));
}

TEST(IconChip, ImageInset) {
    // The inset leaves 28 - 2 × 5 = 18 for the image, 4 more than the 14 asked for. In the chip of
    // 20 the image is held to 16, which keeps 2 free on each side.
    EXPECT_EQ(iconChipImageInset(28, 28, 14), QPointF(5, 5));
    EXPECT_EQ(iconChipImageInset(20, 20, 18), QPointF(2, 2));
}

} // namespace
} // namespace morvane::app
