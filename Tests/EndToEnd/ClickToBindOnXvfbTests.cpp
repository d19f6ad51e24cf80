// Click to Bind in a real GTK application (mousepad) as a person does it: the tray menu's item,
// a click on a menu's title on the application's menu bar, a stroke drawn in the card's pad, Save;
// then the stroke drawn over the application does what the click did.
#include "FenroTrayOnXvfbFixture.hpp"

#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"

namespace morvane {
namespace {

using namespace onxvfb;
using testing::FenroAccessibleWindows;

// The tray menu under its host, with the test's accessibility bus for the program and the
// applications it starts.
class ClickToBindInARealApplicationTest : public TrayMenuTest {
protected:
    void SetUp() override {
        if (std::system("command -v mousepad >/dev/null 2>&1") != 0) GTEST_SKIP() << "mousepad is not installed (scripts/setup --tests)";
        TrayMenuTest::SetUp();
    }
    void beforeFenroStarts() override {
        bus_ = testing::AtSpiTestSession::start(*session_);
        ASSERT_TRUE(bus_);
        fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus_->sessionBusAddress();
    }
    void TearDown() override {
        fenro_.reset();
        TrayMenuTest::TearDown();
    }
    // The left edge of the open menu of mousepad's, or of the application of that WM_CLASS (a
    // pop-up window of its, override-redirect on the root, mapped); nothing when none is open.
    std::optional<int> openMenuLeft(const std::string& windowClass = "(\"mousepad\" \"Mousepad\")") const {
        xcb_connection_t* c = session_->user();
        std::istringstream lines(windowTree());
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("     0x") || line.find(windowClass) == std::string::npos) continue;
            const auto window = static_cast<xcb_window_t>(std::stoul(line.substr(5), nullptr, 16));
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
            const bool popup = a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width >= 40 && g->height >= 40;
            const int left = g ? g->x : 0;
            std::free(a);
            std::free(g);
            if (popup) return left;
        }
        return std::nullopt;
    }
    std::unique_ptr<testing::AtSpiTestSession> bus_;
};

// The View menu's title taught: the menu the click opened is closed before the card asks for the
// stroke (so the first stroke in the pad is the one taken), and the saved rule opens that menu
// when its stroke is drawn over mousepad.
TEST_F(ClickToBindInARealApplicationTest, AMenuTitleTaughtByClickOpensItsMenuWhenTheStrokeIsDrawn) {
    const auto mousepad = bus_->launchApplication({"mousepad"});
    ASSERT_NE(mousepad.window, 0u);
    FenroAccessibleWindows items(session_->display(), mousepad.pid);
    std::optional<FenroAccessibleWindows::Found> view;
    ASSERT_TRUE(testing::eventually([&] { return (view = items.find("View", "AXMenuBarItem")).has_value(); }, 10s)) << "View on the menu bar";

    ASSERT_TRUE(pick("status_bar.menu.teach"));
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    click(view->centerX(), view->centerY(), leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach card shown ", 5s)) << fenro_->log();
    const std::string log = fenro_->log();
    const auto at = log.find("click-teach card shown ");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "click-teach card shown x=%d y=%d w=%d h=%d", &x, &y, &w, &h), 4);
    ASSERT_TRUE(testing::eventually([&] { return !openMenuLeft(); }, 3s)) << "the menu the click opened is closed\n" << windowTree() << fenro_->log();
    std::this_thread::sleep_for(300ms);

    // The card's pad (18 points in, 112 above the card's bottom, 404 × 188): one stroke, down then
    // right, taken as the first stroke drawn there.
    const int padLeft = x + 18, padTop = y + h - 300;
    drawThrough(padLeft + 120, padTop + 30, {{0, 0}, {0, 120}, {160, 120}}, leftButton);
    std::this_thread::sleep_for(300ms);
    // Save, at the card's bottom right.
    click(x + 422 - 40, y + h - 29, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach rule saved pattern=", 5s)) << "the first stroke in the pad is taken and saved\n"
                                                                          << fenro_->log();
    const std::string saved = fenro_->log();
    const auto patternAt = saved.find("click-teach rule saved pattern=") + std::strlen("click-teach rule saved pattern=");
    const std::string pattern = saved.substr(patternAt, saved.find('\n', patternAt) - patternAt);
    ASSERT_FALSE(pattern.empty());
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(openMenuLeft()) << "no menu open before the stroke";

    // The same stroke over mousepad's text, with the trigger button: the View menu opens.
    const auto frame = items.windowFrame("Untitled 1 - Mousepad");
    ASSERT_TRUE(frame);
    const int sx = int(frame->origin.x + frame->size.width / 3), sy = int(frame->origin.y + frame->size.height / 3);
    ASSERT_EQ(pattern, "DR") << "the pad reads down then right";
    drawThrough(sx, sy, {{0, 0}, {0, 120}, {160, 120}}, rightButton);
    std::optional<int> left;
    EXPECT_TRUE(testing::eventually([&] { return (left = openMenuLeft()).has_value(); }, 5s)) << "the stroke opens a menu\n" << windowTree() << fenro_->log();
    if (left) {
        EXPECT_NEAR(*left, view->frame.origin.x, 24) << "the View menu, below its title";
    }
    EXPECT_EQ(fenro_->log().find("failed"), std::string::npos) << fenro_->log();
    screenshot("click-to-bind-menu-title-opened.png");
    escape();
}

// The View menu's title taught with a calculator open beside mousepad: the card closes the menu
// the click opened, and the calculator's Edit menu, opened by the person while the card is still
// putting itself above pop-ups, stays open (the card's Escape is only for mousepad's menu).
TEST_F(ClickToBindInARealApplicationTest, AMenuAnotherApplicationOpensWhileTheCardIsUpStaysOpen) {
    if (std::system("command -v galculator >/dev/null 2>&1") != 0) GTEST_SKIP() << "galculator is not installed (scripts/setup --tests)";
    const std::string calculatorClass = "(\"galculator\" \"Galculator\")";
    const auto mousepad = bus_->launchApplication({"mousepad"});
    ASSERT_NE(mousepad.window, 0u);
    const auto calculator = bus_->launchApplication({"galculator"});
    ASSERT_NE(calculator.window, 0u);
    // Side by side, the calculator right of where the card shows beside the View title.
    ASSERT_TRUE(session_->runTool({"xdotool", "windowmove", std::to_string(mousepad.window), "20", "60"}));
    ASSERT_TRUE(session_->runTool({"xdotool", "windowmove", std::to_string(calculator.window), "860", "60"}));
    FenroAccessibleWindows padItems(session_->display(), mousepad.pid);
    FenroAccessibleWindows calculatorItems(session_->display(), calculator.pid);
    std::optional<FenroAccessibleWindows::Found> view, edit;
    ASSERT_TRUE(testing::eventually([&] { return (view = padItems.find("View", "AXMenuBarItem")).has_value(); }, 10s)) << "View on the menu bar";
    ASSERT_TRUE(testing::eventually(
        [&] {
            edit = calculatorItems.find("Edit", "AXMenuBarItem");
            return edit && edit->frame.origin.x >= 860;
        },
        10s))
        << "Edit on the calculator's menu bar, moved";

    ASSERT_TRUE(pick("status_bar.menu.teach"));
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    click(view->centerX(), view->centerY(), leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach card shown ", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return !openMenuLeft(); }, 3s)) << "the menu the click opened is closed\n" << windowTree() << fenro_->log();

    click(edit->centerX(), edit->centerY(), leftButton);
    ASSERT_TRUE(testing::eventually([&] { return openMenuLeft(calculatorClass).has_value(); }, 3s)) << "the calculator's Edit menu opens\n"
                                                                                                << windowTree();
    // The card's last look at pop-ups comes a second after it showed.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(openMenuLeft(calculatorClass).has_value()) << "the calculator's menu is still open\n" << windowTree() << fenro_->log();
    const std::string log = fenro_->log();
    const auto closed = log.find("click-teach closed the menu the click opened");
    EXPECT_NE(closed, std::string::npos) << log;
    EXPECT_EQ(log.find("click-teach closed the menu the click opened", closed + 1), std::string::npos) << "closed once\n" << log;
    escape();
    escape();
}

} // namespace
} // namespace morvane
