// The smaller AI panels: where the pin window, the selection preview and the result bubble go, the
// pin's opacity cycle, and the capsules that nothing presents.
#include "Support/TestSupport.hpp"

#include "MorvaneApp/UI/Overlays/AICursorCapsuleWindow.hpp"
#include "MorvaneApp/UI/Overlays/DesktopPinWindow.hpp"
#include "MorvaneApp/UI/Overlays/MicroResultBubbleWindow.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Overlays/SmartLensCapsuleWindow.hpp"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// Checks where three small AI panels are placed, then drives the live pin, preview and capsule
// windows. The layout tests call pure functions with fixed rectangles, so each expected number can
// be worked out by hand. The pin and bubble count y upwards from the bottom of the screen, while
// the preview counts it downwards. The window tests share a fixture whose loop runs on virtual
// time. The screen built here is 1440 by 900 with its top 25 points left out of the visible area,
// and both pin tests use it.
HUDAnchorGeometry::ScreenLayout oneScreen() {
    HUDAnchorGeometry::ScreenLayout layout;
    layout.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
    layout.pointer = QPointF(700, 400);
    return layout;
}

TEST(DesktopPinLayoutTest, SizesAndPlaces) {
    // Each side is clamped on its own and the proportions are not kept: 100 by 50 rises to the 180
    // by 120 minimum, while 2000 by 300 is cut to 640 wide and stays 300 high.
    EXPECT_EQ(DesktopPinLayout::imageWindowSize({100, 50}), QSizeF(180, 120));
    EXPECT_EQ(DesktopPinLayout::imageWindowSize({2000, 300}), QSizeF(640, 300));
    const auto layout = oneScreen();
    // Centred in the visible area, not the full screen: (1440 - 340) / 2 = 550 and (875 - 220) / 2
    // = 327.5.
    EXPECT_EQ(DesktopPinLayout::frame({340, 220}, std::nullopt, layout), QRectF(550, 327.5, 340, 220)) << "centred";
    // The far edges limit the origin: 1440 - 20 - 340 = 1080 and 875 - 20 - 220 = 635.
    EXPECT_EQ(DesktopPinLayout::frame({340, 220}, QPointF(1400, 850), layout), QRectF(1080, 635, 340, 220)) << "20 inside the edges";
    EXPECT_EQ(DesktopPinLayout::frame({340, 220}, QPointF(5000, 5000), layout).topLeft(), QPointF(1080, 635)) << "off every screen: the main one";
    EXPECT_EQ(DesktopPinLayout::frame({2000, 2000}, QPointF(100, 100), layout).topLeft(), QPointF(20, 20)) << "the left and bottom margins win";
}

TEST(ScreenSelectionPreviewLayoutTest, BandSizeAndLabel) {
    EXPECT_FALSE(ScreenSelectionPreviewLayout::layout(QRectF(0, 0, 8, 100)));
    const auto narrow = ScreenSelectionPreviewLayout::layout(QRectF(100, 100, 89, 50));
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->topExtra, 24);
    EXPECT_EQ(narrow->panel, QRectF(100, 76, 89, 74)) << "the band grows the panel upwards; the region keeps its place";
    // The edges are rounded outwards: 10.4 to 329.6 becomes 10 to 330, and 20.6 to 199.7 becomes
    // 20 to 200, hence 320 by 180.
    const auto wide = ScreenSelectionPreviewLayout::layout(QRectF(10.4, 20.6, 319.2, 179.1));
    EXPECT_EQ(wide->topExtra, 0);
    EXPECT_EQ(wide->label, QStringLiteral("320 × 180")) << "made integral before the label";
    // An x of 18.5 in a width of 89 leaves a pill 52 wide, 12 more than the text's 40.
    EXPECT_EQ(ScreenSelectionPreviewLayout::pill(*narrow, {40, 13}).topLeft(), QPointF(18.5, 1)) << "centred in the band above the region";
    EXPECT_EQ(ScreenSelectionPreviewLayout::pill(*wide, {40, 13}).x(), 8);
}

TEST(MicroResultBubbleLayoutTest, BelowElseAboveElseCentred) {
    const QRectF visible(0, 0, 1440, 875);
    // A gap of 14 under the anchor: 500 - 14 - 220 = 266, with x centred on it at 550 - 200 = 350.
    EXPECT_EQ(MicroResultBubbleLayout::frame({400, 220}, QRectF(500, 500, 100, 20), visible), QRectF(350, 266, 400, 220));
    // Below would start at 100 - 14 - 220 = -134, so the bubble goes above, at 100 + 20 + 14 =
    // 134.
    EXPECT_EQ(MicroResultBubbleLayout::frame({400, 220}, QRectF(500, 100, 100, 20), visible), QRectF(350, 134, 400, 220)) << "near the bottom: above";
    // Neither side has room for 800: below falls under 0, and above would end at 134 + 800 = 934,
    // past 875.
    EXPECT_EQ(MicroResultBubbleLayout::frame({400, 800}, QRectF(500, 100, 100, 20), visible).center(), visible.center());
    EXPECT_EQ(MicroResultBubbleLayout::frame({2000, 2000}, QRectF(), visible).size(), QSizeF(1416, 851));
    EXPECT_EQ(MicroResultBubbleLayout::titleWidth(100), 40);
}

class AISmallPanelsTest : public morvane::testing::VirtualTimeTest {};

TEST_F(AISmallPanelsTest, ThePinCyclesItsOpacityAndOnlyHides) {
    DesktopPinWindow pin;
    pin.screens = oneScreen();
    EXPECT_EQ(pin.opacityLevels(), (std::vector<double>{1.0, 0.8, 0.5}));
    EXPECT_EQ(pin.currentOpacityIndex(), 0);
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::red);
    pin.pinImage(image, std::nullopt);
    EXPECT_EQ(pin.window().size(), QSize(180, 120));
    pin.pinText("note", std::nullopt, std::nullopt);
    EXPECT_FALSE(pin.currentImage());
    // Two steps from index 0 reach index 2, the 0.5 level; the toggle at the end wraps round to 0.
    for (int i = 0; i < 2; ++i) pin.toggleOpacity();
    pin.closePin();
    EXPECT_FALSE(pin.window().isVisible());
    pin.pinText("again", std::nullopt, std::nullopt);
    EXPECT_EQ(pin.currentOpacityIndex(), 2) << "the chosen opacity stays for the next pin";
    // Qt keeps a widget's opacity in steps of 1/255, so 0.5 does not read back exactly.
    EXPECT_NEAR(pin.window().windowOpacity(), 0.5, 0.01);
    pin.toggleOpacity();
    EXPECT_EQ(pin.currentOpacityIndex(), 0);
}

TEST_F(AISmallPanelsTest, ThePreviewFadesForItsLatestShowingOnly) {
    ScreenSelectionPreviewHUD preview;
    preview.show(QRectF(100, 100, 300, 200), 1.0);
    EXPECT_TRUE(preview.window().isVisible());
    loop().runFor(0.5);
    preview.show(QRectF(100, 100, 300, 200), 1.0);
    // Now at 1.3 s: the first showing ran out at 1.0, the second lasts until 1.5.
    loop().runFor(0.8);
    EXPECT_TRUE(preview.window().isVisible()) << "the first showing's fade never runs";
    loop().runFor(0.5);
    EXPECT_FALSE(preview.window().isVisible());
    preview.show(QRectF(0, 0, 5, 5), 1.0);
    EXPECT_FALSE(preview.window().isVisible()) << "too small: nothing";
}

TEST_F(AISmallPanelsTest, TheCapsulesAreNeverPresentedAndCloseWithoutSending) {
    AICursorCapsuleWindow capsule;
    int sent = 0;
    capsule.sendRequest = [&](const CursorCapsuleRequests::Request&) { ++sent; };
    AIConfig config;
    config.isEnabled = true;
    capsule.present(QPointF(10, 10), config);
    EXPECT_FALSE(capsule.window().isVisible());
    // The arguments given to present must leave no trace: the anchor and the config keep their
    // defaults.
    EXPECT_EQ(capsule.anchorPoint(), (platform::Point{0, 0}));
    EXPECT_FALSE(capsule.config().isEnabled);
    EXPECT_EQ(capsule.pillButtons().size(), 5u);
    // Since present shows nothing, the test opens the window itself to reach the closing and
    // sending paths.
    capsule.window().show();
    QTest::keyClick(&capsule.inputField(), Qt::Key_Escape);
    EXPECT_FALSE(capsule.window().isVisible());
    capsule.window().show();
    capsule.inputField().setText("  ");
    capsule.inputSubmitted();
    EXPECT_TRUE(capsule.window().isVisible()) << "a blank request leaves the capsule open";
    capsule.inputField().setText("Hello");
    capsule.inputSubmitted();
    // The count runs over the whole test, so a send from Escape or from the blank request would
    // push it past one.
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(capsule.inputField().text(), QStringLiteral("Hello")) << "the field keeps its text";

    SmartLensCapsuleWindow lens;
    lens.present(QImage(), "text", AIOcrDetectedIntent::codeOrError, QRectF(1, 2, 3, 4), config);
    EXPECT_FALSE(lens.window().isVisible());
    EXPECT_FALSE(lens.hasCapturedRegion());
    EXPECT_EQ(lens.recognizedText(), "");
    // Still the default, not the codeOrError passed in.
    EXPECT_EQ(lens.detectedIntent(), AIOcrDetectedIntent::generalText);
    EXPECT_TRUE(lens.pillButtons().empty());
    lens.closeCapsule();
    // Closing a capsule that is already closed must be harmless.
    lens.closeCapsule();
    EXPECT_FALSE(lens.window().isVisible());
}

} // namespace
} // namespace morvane::app
