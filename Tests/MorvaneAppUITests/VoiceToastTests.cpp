// The voice toast's size and place, how long each notice stays, and a newer notice outliving the
// fade of an older one, on the virtual clock.
#include "Support/TestSupport.hpp"

#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace VL = VoiceToastLayout;

// The height callback stands in for text measurement, so the expected rectangles don't depend on
// installed fonts. In the 200 by 44 panel, x is (1440 − 200) / 2 = 620 and y is 30 + 20 = 50,
// counted from the work area's top.
TEST(VoiceToastLayoutTest, WidthHeightAndPlace) {
    const QRectF work(0, 30, 1440, 870);
    const auto oneLine = [](double) { return 16.0; };
    auto l = VL::layout(work, 40, oneLine);
    EXPECT_EQ(l.panel, QRectF(620, 50, 200, 44)) << "a short title: the least panel, 20 points under the top, centred";
    // The title starts 4 points after the glyph (14 + 24 + 4 = 42) and ends 10 before the panel's
    // right edge: 200 − 42 − 10 = 148.
    EXPECT_EQ(l.title, QRectF(42, 11, 148, 22));
    EXPECT_EQ(l.icon, QRectF(14, 11, 24, 22));
    l = VL::layout(work, 900, [](double) { return 51.2; });
    EXPECT_EQ(l.panel.width(), 460);
    EXPECT_EQ(l.panel.height(), 78) << "wrapped lines grow the height";
    // Half of what the 22-point glyph leaves of the taller panel: (78 − 22) / 2 = 28.
    EXPECT_EQ(l.icon.y(), 28) << "the glyph stays centred";
    EXPECT_EQ(VL::layout(QRectF(0, 0, 300, 120), 900, [](double) { return 500.0; }).panel.size(), QSizeF(268, 80))
        << "never wider than the work width − 32 nor higher than its height − 40";
}

TEST(VoiceToastLayoutTest, TheScreenUnderThePointer) {
    // Each pair holds a screen's full frame, then its work area. The result is the second of the
    // pair, and the first entry of the list serves as the main screen.
    const std::vector<std::pair<QRectF, QRectF>> screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)},
                                                            {QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1040)}};
    EXPECT_EQ(VL::workArea({2000, 500}, screens), QRectF(1440, 0, 1920, 1040));
    // The second screen ends at 1440 + 1920 = 3360, so this pointer is one point outside it.
    EXPECT_EQ(VL::workArea({3361, 500}, screens), QRectF(1440, 0, 1920, 1040)) << "within 2 points of an edge";
    EXPECT_EQ(VL::workArea({9000, 9000}, screens), QRectF(0, 30, 1440, 870)) << "nowhere near: the main screen";
    // With no screens at all there is still a fixed area to lay the toast out in.
    EXPECT_EQ(VL::workArea({5, 5}, {}), QRectF(0, 0, 1440, 900));
}

TEST(VoiceToastLayoutTest, AnErrorStaysASecondForEveryTwelveCharacters) {
    struct Case {
        std::string message;
        double seconds;
    };
    // Length divided by 12, capped at 8 seconds: 96 characters just reach the cap, and 200 would
    // otherwise give about 16.7.
    for (const Case& c : {Case{std::string(30, 'x'), 2.5}, Case{std::string(60, 'x'), 5.0}, Case{std::string(96, 'x'), 8.0},
                          Case{std::string(200, 'x'), 8.0}}) {
        EXPECT_DOUBLE_EQ(VL::errorDuration(c.message), c.seconds) << c.message.size();
    }
    std::string emoji;
    // Each emoji is two code points, the microphone and a variation selector. Counting code points
    // would give 96 / 12 = 8 seconds, and counting bytes would hit the cap as well; only whole
    // characters give 48 / 12 = 4.
    for (int i = 0; i < 48; ++i) emoji += "🎙️";
    EXPECT_DOUBLE_EQ(VL::errorDuration(emoji), 4.0) << "an emoji counts as one character";
}

class VoiceToastTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        toast = std::make_unique<QtVoiceFeedbackToast>(nullptr);
        // Fixed screens and a fixed pointer keep the placement independent of the display the
        // tests run on.
        toast->screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)}};
        toast->pointer = [] { return QPointF(700, 400); };
    }
    void TearDown() override {
        // Destroyed before the base tears down, the reverse of the order in SetUp.
        toast.reset();
        VirtualTimeTest::TearDown();
    }
    std::unique_ptr<QtVoiceFeedbackToast> toast;
};

TEST_F(VoiceToastTest, EachKindStaysItsTime) {
    struct Case {
        std::function<void(QtVoiceFeedbackToast&)> show;
        QString glyph, title;
        double stays;
    };
    // A completed notice has a floor of 2.5 seconds: "Copied" alone would give 6 / 12 = 0.5, while
    // the 53-character path message earns about 4.4. A check mark already leading the message is
    // taken off the title, since the glyph shows it.
    const std::vector<Case> cases = {
        {[](auto& t) { t.showListening(""); }, QStringLiteral("🎙️"), QStringLiteral("Listening…"), 15},
        {[](auto& t) { t.showExecuting("Copy"); }, QStringLiteral("⚡"), QStringLiteral("Executing: Copy"), 1.6},
        {[](auto& t) { t.showResult("Copy", true); }, QStringLiteral("⚡"), QStringLiteral("Executed: Copy"), 1.6},
        {[](auto& t) { t.showResult("Copy", false); }, QStringLiteral("⚡"), QStringLiteral("Sent: Copy"), 1.6},
        {[](auto& t) { t.showIgnored("Not now"); }, QStringLiteral("✋"), QStringLiteral("Not now"), 2.5},
        {[](auto& t) { t.showCompleted("Copied"); }, QStringLiteral("\u2713"), QStringLiteral("Copied"), 2.5},
        {[](auto& t) { t.showCompleted("\u2713 Copied"); }, QStringLiteral("\u2713"), QStringLiteral("Copied"), 2.5},
        // A confirmation with a path in it stays long enough to read the path.
        {[](auto& t) { t.showCompleted("Saved to ~/Desktop/Fenro-Logs-2026-12-30-12-05-28.txt"); }, QStringLiteral("\u2713"),
         QStringLiteral("Saved to ~/Desktop/Fenro-Logs-2026-12-30-12-05-28.txt"), 53 / 12.0},
        {[](auto& t) { t.showError(std::string(60, 'e')); }, QStringLiteral("⚠️"), QString(60, 'e'), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        c.show(*toast);
        EXPECT_EQ(toast->glyph(), c.glyph);
        EXPECT_EQ(toast->title(), c.title);
        EXPECT_TRUE(toast->isOrderedIn());
        loop().runFor(c.stays - 0.01);
        EXPECT_TRUE(toast->isOrderedIn());
        // Ends 0.01 s past the 0.25 s fade. The toast is then gone, so the next case starts from a
        // hidden one.
        loop().runFor(0.01 + 0.25 + 0.01);
        EXPECT_FALSE(toast->isOrderedIn()) << "gone after its time and the fade";
    }
}

TEST_F(VoiceToastTest, ANewerNoticeReplacesTheOldOneAndOutlivesItsFade) {
    toast->showIgnored("first");
    loop().runFor(2.0);
    toast->showIgnored("second");
    // Now at 4.0 s. The first notice's time ran out at 2.5 and its fade would have ended at 2.75;
    // the second runs until 4.5.
    loop().runFor(2.0);
    EXPECT_TRUE(toast->isOrderedIn()) << "the second keeps its full time";
    EXPECT_EQ(toast->title(), QStringLiteral("second"));
    toast->dismiss();
    // Less than the 0.25 s fade, so the third notice arrives while the toast is still fading.
    loop().runFor(0.1);
    toast->showIgnored("third");
    // Passes both the end of the interrupted fade (0.15 s away) and the second notice's original
    // deadline (0.4 s away), yet stays short of the third's own 2.5 s.
    loop().runFor(1.0);
    EXPECT_TRUE(toast->isOrderedIn()) << "shown during the fade-out, it stays";
    EXPECT_EQ(toast->view().geometry().topLeft(), QPoint(620, 50));
}

} // namespace
} // namespace morvane::app
