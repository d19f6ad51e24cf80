// The tray's commands as a person meets them on a desktop with a tray host and the real tap:
// teaching by click stopped from the menu, each warning of the menu explained, and a question in
// a window of its own holding the card's commands back until it is answered.
#include "FenroTrayOnXvfbFixture.hpp"

#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <set>

namespace morvane {
namespace {

using namespace onxvfb;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The item that started teaching, now "✓ Waiting for a button click…", stops it: the banner
// closes, and the click on the menu is the menu's, not the one taught (no card opens for the
// window in front). The capture is over: the next click on the editor teaches nothing either.
TEST_F(TrayMenuTest, TeachingStoppedFromTheMenuTakesNoClickForTheTeaching) {
    ASSERT_TRUE(pick("status_bar.menu.teach"));
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(pick("status_bar.menu.teach"));
    ASSERT_TRUE(fenro_->waitForLog("click-teach panel closed", 5s)) << "the banner closes\n" << fenro_->log();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(fenro_->log().find("click-teach card shown "), std::string::npos) << "the menu's click is taught nothing\n" << fenro_->log();
    const auto shown = openMenu();
    ASSERT_TRUE(shown) << fenro_->log();
    escape();
    click(450, 350, leftButton);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(fenro_->log().find("click-teach card shown "), std::string::npos) << "no capture waits any more\n" << fenro_->log();
    EXPECT_EQ(occurrences(fenro_->log(), "click-teach banner shown "), 1u);
    ASSERT_TRUE(running()) << fenro_->log();
}

// Stock openbox binds the switcher's Alt+Tab and flips desktops at the screen edge, and a
// competing tool runs on this display: the menu lists the three warnings, and each item opens
// the explanation of the warning it names (they all opened the switcher's).
class TrayWarningsTest : public TrayMenuTest {
protected:
    void beforeFenroStarts() override {
        const auto program = tools_.path() / "easystroke";
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        tool_ = testing::spawnLogged({program.string(), "120"}, {"DISPLAY=" + session_->display()}, tools_.path() / "easystroke.log");
        ASSERT_GT(tool_, 0);
    }
    void TearDown() override {
        if (tool_ > 0) {
            ::kill(tool_, SIGKILL);
            ::waitpid(tool_, nullptr, 0);
        }
        TrayMenuTest::TearDown();
    }
    // The titles of the explanations shown so far, in order.
    std::vector<std::string> explained() const {
        std::vector<std::string> titles;
        const std::string log = fenro_->log(), line = "warning explained: ";
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            const auto start = at + line.size();
            titles.push_back(log.substr(start, log.find('\n', start) - start));
        }
        return titles;
    }
    testing::TemporaryDirectory tools_;
    pid_t tool_ = 0;
};

TEST_F(TrayWarningsTest, EachWarningItemOpensTheExplanationOfTheWarningItNames) {
    ASSERT_TRUE(fenro_->waitForLog("检测到同类手势/鼠标工具正在运行: Easystroke", 10s)) << fenro_->log();
    (void)fenro_->waitForLog("switcher hotkey Alt+Tab", 3s);
    const auto menu = openMenu();
    ASSERT_TRUE(menu) << fenro_->log();
    escape();
    std::vector<std::string> items;
    for (const std::string name : {"status_bar.menu.conflict", "status_bar.menu.conflict.2", "status_bar.menu.conflict.3"}) {
        if (menu->items.contains(name)) items.push_back(name);
    }
    ASSERT_GE(items.size(), 2u) << "the competing tool's warning and at least one of the window manager's";
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]);
        ASSERT_TRUE(pick(items[i]));
        ASSERT_TRUE(testing::eventually([&] { return explained().size() == i + 1; }, 5s)) << fenro_->log();
        std::this_thread::sleep_for(300ms);
        escape();
        ASSERT_TRUE(running()) << fenro_->log();
    }
    const auto titles = explained();
    // The competing tool's warning is the last line: its item tells of the other tool.
    EXPECT_EQ(titles.back(), L10n::tr("gestures.conflict.details.title")) << fenro_->log();
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), titles.size()) << "an explanation of its own for each";
    if (menu->items.contains("status_bar.menu.conflict.3")) {
        // Under stock openbox the factory chord is the window manager's: the switcher has moved to
        // the free one, and its explanation says so.
        EXPECT_TRUE(titles.front() == L10n::tr("switcher.conflict.hotkey_title") || titles.front() == L10n::tr("switcher.conflict.hotkey_moved_title"))
            << titles.front();
    }
}

// A pack opened from a file manager while the program runs asks in a window of its own whether to
// import it. Until it is answered, the program's other windows do nothing (the tray icon opens no
// card, and no Preferences open behind the question); once it is answered, the card's panel tile
// opens them.
TEST_F(FenroSettingsWindowTest, AQuestionInAWindowOfItsOwnHoldsTheCardsCommandsUntilAnswered) {
    AppProfile profile;
    profile.appName = "Editor";
    profile.bundleIdentifier = "com.example.editor";
    profile.rules.push_back(GestureRule::make(UUID::random(), "Type", "UL", GestureType::mouseStroke("UL"), ActionModel::typeText("hi"), true));
    const auto pack = FenroPackTransfer::encode(profile, "Shared");
    ASSERT_TRUE(pack);
    const auto file = home_.path() / "Shared rules.fenropack";
    std::ofstream(file) << *pack;
    ASSERT_TRUE(trayIcon()) << windowTree() << fenro_->log();
    const auto before = mappedWindows();
    {
        FenroProcess second(session_->display(), home_.path(), fenroEnvironment_, FenroProcess::User::guideFinished,
                            {"file://" + (home_.path() / "Shared%20rules.fenropack").string()});
        ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    }
    ASSERT_TRUE(fenro_->waitForLog("asking whether to import a rule pack rules=1", 5s)) << fenro_->log();
    // Once the window manager has framed and placed it: on a loaded machine the first frame seen
    // can be the one the window asked for, before it was moved into the frame.
    std::optional<std::array<int, 4>> question;
    ASSERT_TRUE(testing::eventually(
        [&] {
            std::optional<std::array<int, 4>> seen;
            for (const auto& f : mappedWindows())
                if (std::find(before.begin(), before.end(), f) == before.end() && f[2] >= 200 && f[3] >= 100) seen = f;
            if (!seen) return false;
            std::this_thread::sleep_for(300ms);
            const auto now = mappedWindows();
            if (std::find(now.begin(), now.end(), *seen) == now.end()) return false;
            question = seen;
            return true;
        },
        5s))
        << windowTree();

    // The icon and the card it opens do nothing while the question waits (the card, when it
    // opens, has its panel tile clicked as a person would).
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << windowTree() << fenro_->log();
    click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, leftButton);
    if (fenro_->waitForLog("control centre opened ", 2s)) {
        std::this_thread::sleep_for(300ms);
        const auto card = openedCard(1);
        click((*card)[0] + 60, (*card)[1] + (*card)[3] - 33, leftButton);
    }
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(fenro_->log().find("settings window opened"), std::string::npos) << "no Preferences behind the question\n" << fenro_->log();
    const auto still = mappedWindows();
    EXPECT_NE(std::find(still.begin(), still.end(), *question), still.end()) << "the question is still open\n" << windowTree();

    // Answered (Escape cancels: the question, brought forward, has the keyboard), the tile does
    // what it says.
    std::this_thread::sleep_for(300ms);
    session_->key(*session_->keycodeOf(0xff1b), true);
    session_->key(*session_->keycodeOf(0xff1b), false);
    session_->sync();
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto now = mappedWindows();
            return std::find(now.begin(), now.end(), *question) == now.end();
        },
        5s))
        << windowTree();
    std::this_thread::sleep_for(300ms);
    const auto opened = occurrences(fenro_->log(), "control centre opened ");
    click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return occurrences(fenro_->log(), "control centre opened ") > opened; }, 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const auto again = openedCard(opened + 1);
    click((*again)[0] + 60, (*again)[1] + (*again)[3] - 33, leftButton);
    EXPECT_TRUE(fenro_->waitForLog("settings window opened", 5s)) << fenro_->log();
}

} // namespace
} // namespace morvane
