// The click coach toast: its width and place by kind, how long each kind stays, clicks through a
// hint without buttons, a press hiding the toast before its callback, a newer presentation
// outliving an older fade; and the close-scope pill.
#include "KitTestSupport.hpp"
#include "Support/TestSupport.hpp"

#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"

#include <QLabel>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace CL = ClickCoachLayout;

// Checks the click coach toast at two levels: its layout as plain arithmetic, and the real toast
// on a virtual clock. The layout tests build their input here, a work area of 1440 by 870 starting
// at y 30, and add button or pill widths to it before they call layout. The toast tests present a
// hint, prompt or discovery, move the clock by exact amounts, and read visibility, text and
// opacity from the toast. The last test draws the close-scope pill by itself and samples a pixel.
CL::Input input(CL::Kind kind, double textWidth, QPointF pointer = {400, 300}) {
    CL::Input in;
    in.kind = kind;
    in.textWidth = textWidth;
    in.visible = QRectF(0, 30, 1440, 870);
    in.pointer = pointer;
    return in;
}

TEST(ClickCoachLayoutTest, WidthByKindBetweenItsFloorAndCeiling) {
    struct Row {
        const char* name;
        CL::Input in;
        double width;
        double labelWidth;
        double height = 42;
    };
    auto hintWithButtons = input(CL::Kind::hint, 150);
    // The buttons take 90 + 8 + 80 = 178, and 16 more separate them from the text, so the floor is
    // 220 + 194 = 414. The label keeps 414 - 28 - 194 = 192, the same as in a hint without
    // buttons.
    hintWithButtons.primaryWidth = 90, hintWithButtons.secondaryWidth = 80, hintWithButtons.gap = 8;
    auto withPill = input(CL::Kind::hint, 150);
    // The text starts after the pill at 12 + 90 + 8 = 110, which leaves the label 318 - 110 - 14 =
    // 194.
    withPill.pillWidth = 90;
    auto discovery = input(CL::Kind::discovery, 300);
    discovery.primaryWidth = 82;
    auto prompt = input(CL::Kind::prompt, 300);
    prompt.primaryWidth = 74, prompt.secondaryWidth = 72, prompt.gap = 8;
    const Row rows[] = {
        {"a short hint: the floor of 220", input(CL::Kind::hint, 100), 220, 192},
        {"a hint with both buttons: the floor grows by the buttons + 16", hintWithButtons, 220 + 178 + 16, 414 - 14 - 14 - 194},
        {"a pill moves the text and raises the floor", withPill, 220 + 8 + 90, 318 - 110 - 14},
        {"a long hint stops at 700", input(CL::Kind::hint, 2000), 700, 672},
        {"a discovery: text + 14 + adopt + 38", discovery, 300 + 14 + 82 + 38, 434 - 14 - 82 - 22},
        {"a long discovery stops at 820", input(CL::Kind::discovery, 2000), 820, 820 - 14 - 22},
        {"a prompt: text + 14 + buttons + 36", prompt, 300 + 14 + 154 + 36, 504 - 14 - 154 - 24},
        // A prompt too long for its line at 760 takes a second line: 2 × 17 + 16 high.
        {"a long prompt stops at 760 and wraps", input(CL::Kind::prompt, 2000), 760, 760 - 14 - 24, 50},
    };
    for (const auto& row : rows) {
        const auto l = CL::layout(row.in);
        EXPECT_EQ(l.panel.width(), row.width) << row.name;
        EXPECT_EQ(l.panel.height(), row.height) << row.name;
        EXPECT_EQ(l.label.width(), row.labelWidth) << row.name;
        // Two lines is the limit: the long prompt's label is 722 wide, so a text of 2000 would
        // fill nearly three, yet two are expected.
        EXPECT_EQ(l.lines, row.height > 42 ? 2 : 1) << row.name;
        EXPECT_EQ(l.label.height(), 17 * l.lines) << row.name;
        // One line of 17 in a height of 42 leaves 12.5 above and below; the tolerance of half a
        // point allows a whole-number position.
        EXPECT_NEAR(l.label.center().y(), row.height / 2, 0.5) << row.name;
    }
    const auto wrapped = CL::layout(input(CL::Kind::prompt, 2000));
    EXPECT_EQ(wrapped.panel.bottom(), wrapped.panel.top() + 50);
    auto narrow = input(CL::Kind::hint, 2000);
    // The area is 250 wide, so the 280 floor makes the panel 30 wider than the screen it is on;
    // the floor wins over the fit.
    narrow.visible = QRectF(0, 0, 250, 600);
    EXPECT_EQ(CL::layout(narrow).panel.width(), 280) << "a narrow screen still gets the 280 floor";
}

TEST(ClickCoachLayoutTest, ButtonsRightAlignedAndThePillAtTheLeft) {
    auto in = input(CL::Kind::hint, 150);
    in.primaryWidth = 90, in.secondaryWidth = 80, in.gap = 8, in.pillWidth = 70;
    const auto l = CL::layout(in);
    // The width is taken from the result, so these checks concern only the distances from the
    // edges, not the width rule.
    const double W = l.panel.width();
    ASSERT_TRUE(l.secondary && l.primary && l.pill);
    // The secondary button stands outermost, 12 from the right edge, and the primary one 8 to its
    // left. In a panel 42 high, a button of 26 starts at 8 and a pill of 22 at 10, which centres
    // both.
    EXPECT_EQ(*l.secondary, QRectF(W - 12 - 80, 8, 80, 26));
    EXPECT_EQ(*l.primary, QRectF(W - 12 - 80 - 8 - 90, 8, 90, 26));
    EXPECT_EQ(*l.pill, QRectF(12, 10, 70, 22));
    EXPECT_EQ(l.label.x(), 12 + 70 + 8);
    EXPECT_FALSE(CL::layout(input(CL::Kind::hint, 150)).primary) << "no callback, no button";
}

TEST(ClickCoachLayoutTest, PlacedBelowRightOfThePointerAndKeptInside) {
    auto l = CL::layout(input(CL::Kind::hint, 100, {400, 300}));
    EXPECT_EQ(l.panel.topLeft(), QPointF(416, 312)) << "16 right, the top 12 below the pointer";
    // Unclamped, the panel would start at 1451, past the edge at 1440; its right side is held at
    // 1432 instead.
    l = CL::layout(input(CL::Kind::hint, 100, {1435, 300}));
    EXPECT_EQ(l.panel.right(), 1440 - 8) << "near the right edge: 8 points inside it";
    // The limit of 62 is 12 below the pointer + 42 of panel + 8 of margin. Only 50 remain here, so
    // the panel's top ends at 892 - 42 = 850, level with the pointer.
    l = CL::layout(input(CL::Kind::hint, 100, {400, 850}));
    EXPECT_EQ(l.panel.bottom(), 900 - 8) << "less than 62 points above the bottom: 8 points above it, beside the pointer";
    auto tiny = input(CL::Kind::hint, 100, {100, 100});
    // Keeping 8 above the bottom would put the top at 40 - 8 - 42 = -10, so the top margin has to
    // be applied last.
    tiny.visible = QRectF(0, 0, 200, 40);
    l = CL::layout(tiny);
    EXPECT_EQ(l.panel.top(), 8) << "too small a screen: the top edge wins";
}

TEST(ClickCoachLayoutTest, HowLongEachKindStays) {
    EXPECT_EQ(CL::hintDuration(false), 2.2);
    EXPECT_EQ(CL::hintDuration(true), 3.8);
    EXPECT_EQ(CL::discoveryDuration, 4.5);
    // The requested time has a floor of 2 seconds: 0.5 is raised to 2, while 6 passes unchanged.
    EXPECT_EQ(CL::promptDuration(0.5), 2);
    EXPECT_EQ(CL::promptDuration(6), 6);
}

class ClickCoachToastTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        toast = std::make_unique<QtClickCoachToast>(nullptr);
        toast->screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)}};
    }
    void TearDown() override {
        // The toast goes before the base class ends the virtual time that its timers run on.
        toast.reset();
        VirtualTimeTest::TearDown();
    }
    QWidget* child(const char* name) { return toast->view().findChild<QWidget*>(QString::fromLatin1(name)); }
    // Moves the virtual clock, so the timings below are exact and need no real waiting.
    void advance(double seconds) { loop().runFor(seconds); }
    std::unique_ptr<QtClickCoachToast> toast;
};

TEST_F(ClickCoachToastTest, AHintWithoutButtonsLetsClicksThroughAndLeavesAfterItsTime) {
    toast->present("R", "Close tab", {400, 300}, std::nullopt, {}, {});
    EXPECT_TRUE(toast->isOrderedIn());
    EXPECT_FALSE(toast->takesClicks());
    // The buttons exist as children even when they are not offered, so the test asks for
    // visibility and not for a null pointer.
    EXPECT_FALSE(child("clickCoach.adopt")->isVisible());
    EXPECT_FALSE(child("clickCoach.mute")->isVisible());
    EXPECT_EQ(toast->message().toStdString(), "Use gesture → for \"Close tab\"");
    EXPECT_TRUE(toast->isPresenting());
    // 2.1 is just short of the 2.2 the hint stays; 0.35 more makes 2.45, past the end of the fade
    // at 2.4.
    advance(2.1);
    EXPECT_TRUE(toast->isOrderedIn());
    advance(0.35);
    EXPECT_FALSE(toast->isOrderedIn()) << "2.2 s and the 0.2 s fade";

    // One callback out of two is enough to make the toast take clicks and stay for the longer
    // time.
    toast->present("R", "Close tab", {400, 300}, std::nullopt, {}, [] {});
    EXPECT_TRUE(toast->takesClicks());
    EXPECT_TRUE(child("clickCoach.mute")->isVisible());
    EXPECT_EQ(toast->scheduledDuration(), 3.8);
}

TEST_F(ClickCoachToastTest, APressHidesTheToastBeforeItsCallbackAndANewerToastOutlivesAnOldFade) {
    bool sawHidden = false;
    toast->presentActionPrompt("Mouse side button detected", "Set Up", "Dismiss", {400, 300}, 0.5,
                               [&] { sawHidden = !toast->isOrderedIn(); }, {});
    EXPECT_EQ(toast->scheduledDuration(), 2) << "a prompt stays at least 2 s";
    auto* adopt = static_cast<ModernGlassButton*>(child("clickCoach.adopt"));
    ASSERT_TRUE(adopt->isVisible());
    EXPECT_EQ(adopt->text(), "Set Up");
    adopt->click();
    EXPECT_TRUE(sawHidden);
    EXPECT_FALSE(toast->isOrderedIn());

    toast->present("L", "Back", {400, 300}, std::nullopt, {}, {});
    // 2.25 falls inside the fade, which runs from 2.2 to 2.4. The next wait ends at 2.55, after
    // the old fade would have finished but long before the new toast is due to leave at 4.45.
    advance(2.25); // the first fade has begun
    toast->present("R", "Forward", {400, 300}, std::nullopt, {}, {});
    advance(0.3);
    EXPECT_TRUE(toast->isOrderedIn()) << "the old fade's end hides nothing";
    // Full opacity shows that the half-finished fade left no trace on the newer toast.
    EXPECT_EQ(toast->view().windowOpacity(), 1.0);
}

// The side-button offer is read whole: its message takes two lines rather than ending in "…".
TEST_F(ClickCoachToastTest, TheSideButtonOfferShowsItsWholeMessage) {
    const std::string offer = "Mouse side button detected \u00b7 Turn on Back/Forward or Logitech presets in 1 click";
    toast->presentActionPrompt(offer, "Set Up", "Dismiss", {400, 300}, 6, [] {}, {});
    auto* label = toast->view().findChild<QLabel*>(QStringLiteral("clickCoach.message"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromStdString(offer));
    // heightForWidth gives the height the wrapped text needs at the label's actual width, so a
    // cut-off line would fail here whatever the font.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line of it inside the toast";
    EXPECT_LE(label->geometry().bottom(), toast->view().height());
    for (const char* name : {"clickCoach.adopt", "clickCoach.mute"}) {
        EXPECT_FALSE(child(name)->geometry().intersects(label->geometry())) << name;
    }
}

TEST_F(ClickCoachToastTest, ADiscoveryOfABareCloseTitleShowsTheApplicationsScope) {
    ClickDiscoverySuggestion suggestion;
    suggestion.title = "close";
    suggestion.shortcut = ShortcutAction{{KeyModifier::command}, 13, "W"};
    // The blank identifier leaves the title, the shortcut and the application's name to tell what
    // is being closed.
    suggestion.bundleId = " ";
    suggestion.appName = "Firefox";
    suggestion.recommendedPattern = "DR";
    toast->presentDiscovery(suggestion, {400, 300}, std::nullopt, [] {}, {});
    auto* pill = toast->view().findChild<CloseScopePillView*>(QStringLiteral("clickCoach.scopeBadge"));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->scope(), CloseTargetScope::tabOrEditor);
    EXPECT_EQ(pill->badgeText(), "Tab Only");
    EXPECT_GE(pill->intrinsicWidth(), 64);
    EXPECT_TRUE(toast->message().startsWith("Frequent action 'Close Current Web Tab' has shortcut Ctrl+W")) << toast->message().toStdString();
    EXPECT_TRUE(toast->isPresenting()) << "a discovery suggestion goes with the hints too";
    toast->hide();
    EXPECT_FALSE(toast->isOrderedIn());
}

TEST(CloseScopePillTest, HiddenForNoScopeAndTintedForOne) {
    CloseScopePillView pill;
    // configure returns the width to reserve for the pill, and 0 when there is no scope to show.
    EXPECT_EQ(pill.configure(std::nullopt, 22), 0);
    EXPECT_FALSE(pill.isVisibleTo(nullptr));
    const double width = pill.configure(CloseTargetScope::allWindows, 22);
    EXPECT_GE(width, 64);
    EXPECT_EQ(pill.height(), 22);
    EXPECT_EQ(pill.badgeText(), "All Windows");
    const QImage image = testing::renderWidget(&pill, 1.0, Qt::white);
    const QColor centre = testing::pixelAt(image, {4, 11});
    // On the white ground red and blue are equal, so a pill without a tint would fail this too.
    EXPECT_GT(centre.red(), centre.blue()) << "an orange tint for all windows";
}

} // namespace
} // namespace morvane::app
