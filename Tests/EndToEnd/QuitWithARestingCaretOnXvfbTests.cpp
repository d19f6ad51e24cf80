// The real program quitting while a settings field it shows has rested: once no key, click or
// focus change has come for a while, a focused field's caret stops blinking and rests lit. Each
// road out of the program (a logout's SIGTERM, a hang-up, the card's Quit, the tray menu's Quit,
// the settings window's Ctrl+Q) then ends it with status 0 and no crash report, as a quit with a
// blinking caret does.
#include "FenroTrayOnXvfbFixture.hpp"

#include "Support/FenroAccessibleWindows.hpp"

#include <csignal>

namespace morvane::onxvfb {
namespace {

using testing::FenroAccessibleWindows;

// One step through the settings: the sidebar row or sub-tab to show a page by (empty: the page
// shown), the field typed into there (empty: none, the one that takes the focus as the page opens),
// and whether a rest of the caret is waited for.
struct Step {
    std::string show;
    std::string field;
    bool rest = true;
};

// A road out of the program, and the settings fields rested, in turn, before it is taken.
struct QuitRoad {
    std::string name;
    std::vector<Step> steps;
    // The settings open on the rules (the tray menu's Gestures) or on the home page.
    bool openOnTheRules = true;
};

void PrintTo(const QuitRoad& road, std::ostream* out) { *out << road.name; }

class QuitWithARestingCaretTest : public TrayMenuTest, public ::testing::WithParamInterface<QuitRoad> {
protected:
    void SetUp() override {
        platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
        ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
        TrayMenuTest::SetUp();
    }
    void beforeFenroStarts() override {
        accessibilityBus_ = testing::AtSpiTestSession::start(*session_);
        ASSERT_TRUE(accessibilityBus_);
        fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = accessibilityBus_->sessionBusAddress();
    }
    std::size_t rests() const {
        const std::string log = fenro_->log(), line = "the text caret rests lit";
        std::size_t n = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
    // Waits until the caret has rested once more than `before` times: a rest that comes late on
    // a loaded machine is waited for, not guessed.
    ::testing::AssertionResult restedSince(std::size_t before) const {
        if (testing::eventually([&] { return rests() > before; }, 20s * testing::slowBuildFactor)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the caret never rested\n" << fenro_->log();
    }
    std::optional<FenroAccessibleWindows::Found> findShown(FenroAccessibleWindows& windows, const std::string& name,
                                                           const std::string& role = {}) {
        std::optional<FenroAccessibleWindows::Found> found;
        testing::eventually([&] { return (found = windows.find(name, role, "Fenro - Preferences")).has_value(); }, 5s * testing::slowBuildFactor);
        return found;
    }
    void type(const std::string& text) {
        for (const char c : text) {
            const auto code = session_->keycodeOf(static_cast<unsigned>(c));
            ASSERT_TRUE(code) << c;
            session_->key(*code, true);
            session_->key(*code, false);
            session_->sync();
            std::this_thread::sleep_for(40ms);
        }
    }
};

TEST_P(QuitWithARestingCaretTest, AQuitAfterASettingsFieldRestedEndsCleanly) {
    const QuitRoad& road = GetParam();
    const auto crashReport = home_.path() / "state" / "fenro" / "Fenro_Crash_Latest.log";
    ASSERT_TRUE(pick(road.openOnTheRules ? "status_bar.menu.gestures" : "status_bar.menu.preferences"));
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 10s * testing::slowBuildFactor)) << fenro_->log();
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    for (const Step& step : road.steps) {
        SCOPED_TRACE(step.show + " › " + step.field);
        const std::size_t before = rests();
        if (!step.show.empty()) {
            const auto row = findShown(windows, step.show);
            ASSERT_TRUE(row) << "no " << step.show << " to show\n" << fenro_->log();
            std::this_thread::sleep_for(150ms);
            click(row->centerX(), row->centerY(), leftButton);
        }
        if (!step.field.empty()) {
            const auto found = findShown(windows, step.field, "AXTextField");
            ASSERT_TRUE(found) << "no field " << step.field << "\n" << fenro_->log();
            std::this_thread::sleep_for(150ms);
            click(found->centerX(), found->centerY(), leftButton);
            std::this_thread::sleep_for(150ms);
            ASSERT_NO_FATAL_FAILURE(type("ab"));
        }
        if (step.rest) {
            ASSERT_TRUE(restedSince(before));
        }
    }
    if (road.name == "CardQuit" || road.name == "TrayQuit") {
        // The click that opens the card or the menu wakes the caret of the field that still has
        // the focus; the quit is taken once it rests again.
        const std::size_t before = rests();
        std::pair<int, int> quit;
        if (road.name == "CardQuit") {
            const auto card = openCardFromTheIcon();
            ASSERT_TRUE(card) << fenro_->log();
            // The card's footer: the power button is its last, 31 in from the right and 33 up from the bottom.
            quit = {(*card)[0] + (*card)[2] - 31, (*card)[1] + (*card)[3] - 33};
        } else {
            const auto menu = openMenu();
            ASSERT_TRUE(menu && menu->items.contains("status_bar.menu.quit")) << fenro_->log();
            quit = menu->centre("status_bar.menu.quit");
        }
        ASSERT_TRUE(restedSince(before));
        moveTo(quit.first, quit.second);
        click(quit.first, quit.second, leftButton);
    } else if (road.name == "CtrlQ") {
        // The settings window's quit chord, pressed in the rested field: a shortcut, which the
        // field never sees as a key.
        const auto control = session_->keycodeOf(0xffe3), q = session_->keycodeOf(0x71);
        ASSERT_TRUE(control && q);
        session_->key(*control, true);
        session_->key(*q, true);
        session_->key(*q, false);
        session_->key(*control, false);
        session_->sync();
    } else {
        ASSERT_EQ(testing::signalProgram(fenro_->pid(), road.name == "Sigterm" ? SIGTERM : SIGHUP), 0);
    }
    const auto status = fenro_->waitForExit(20s);
    ASSERT_TRUE(status) << "did not end\n" << fenro_->log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << (WIFSIGNALED(*status) ? "ended by signal " + std::to_string(WTERMSIG(*status)) : "exit status " + std::to_string(WEXITSTATUS(*status)))
        << "\n" << fenro_->log();
    EXPECT_FALSE(fs::exists(crashReport)) << fenro_->log();
}

// Between them the roads rest each field a settings page opens with or is typed into: the rules'
// filter as the Gestures page opens (its focus) and typed into, the settings search on the home
// page, and the AI page's address field.
INSTANTIATE_TEST_SUITE_P(
    Roads, QuitWithARestingCaretTest,
    ::testing::Values(QuitRoad{"Sigterm", {{"", ""}}},
                      QuitRoad{"Sighup", {{"Gestures", ""}, {"", "Search Settings"}}, false},
                      QuitRoad{"CardQuit", {{"", "Search gestures or strokes"}}},
                      QuitRoad{"TrayQuit", {{"Preferences & About", "", false}, {"AI Assistant", "https://api.example.com/v1"}}},
                      QuitRoad{"CtrlQ", {{"", "Search gestures or strokes"}}}),
    RowName());

} // namespace
} // namespace morvane::onxvfb
