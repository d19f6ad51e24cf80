// The status item on a desktop with a tray and without one, the settings window it opens and the
// walkthrough a new user meets.
#include "FenroTrayOnXvfbFixture.hpp"

#include "Platform/Host/AutostartEntry.hpp"

namespace morvane {
namespace {

using namespace onxvfb;

TEST_F(FenroWithATrayTest, TheIconOpensTheCardWhoseSwitchPausesAndResumesListening) {
    // The icon is embedded in the tray host.
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << windowTree() << fenro_->log();
    const int ix = (*icon)[0] + (*icon)[2] / 2, iy = (*icon)[1] + (*icon)[3] / 2;

    // A click opens the card below the icon.
    click(ix, iy, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("control centre opened ", 5s)) << fenro_->log();
    auto card = openedCard(1);
    ASSERT_TRUE(card);
    EXPECT_GE((*card)[2], 344) << "as wide as its tile titles need";
    // Where the window manager binds the switcher's Alt+Tab too (stock openbox does), the card's
    // warning strip says so.
    const bool warned = fenro_->log().find("switcher hotkey Alt+Tab") != std::string::npos;
    if (warned) EXPECT_GT((*card)[3], 280) << "the warning strip";
    else EXPECT_EQ((*card)[3], 280);
    EXPECT_GE((*card)[1], 32) << "below the tray";
    std::this_thread::sleep_for(300ms);
    screenshot("tray-card-open.png");

    // The switch pauses listening: a stroke then reaches the editor as plain input.
    click((*card)[0] + (*card)[2] - 38, (*card)[1] + 34, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("listening paused", 5s)) << fenro_->log();
    std::this_thread::sleep_for(200ms);
    auto keys = X11TestSession::linesStartingWith(client_, "key press").size();
    stroke(300, 300, 200, 0);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button release 3 "); }))
        << "the paused stroke reaches the editor";
    EXPECT_FALSE(X11TestSession::linesStartingWith(client_, "button press 3 ").empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(chordSince(keys)) << "no rule runs while paused";
    // A right click in the editor may have left a menu open there; a plain left click closes it.
    click(450, 500, leftButton);

    // Open again: the card says paused; the switch resumes listening and strokes run again.
    click(ix, iy, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return openedCard(2).has_value(); }, 5s)) << fenro_->log();
    card = openedCard(2);
    std::this_thread::sleep_for(300ms);
    screenshot("tray-card-paused.png");
    click((*card)[0] + (*card)[2] - 38, (*card)[1] + 34, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("listening resumed", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    keys = X11TestSession::linesStartingWith(client_, "key press").size();
    stroke(300, 300, 200, 0);
    EXPECT_TRUE(testing::eventually([&] { return chordSince(keys); }, 3s)) << "the stroke runs its rule again\n" << fenro_->log();
}

// The Share Report button sits in the card's statistics plate, shown once a rule has run this week:
// a real click on it copies the report's picture.
TEST_F(FenroWithATrayTest, TheCardsShareButtonAnswersAClick) {
    const auto keys = X11TestSession::linesStartingWith(client_, "key press").size();
    stroke(300, 300, 200, 0);
    ASSERT_TRUE(testing::eventually([&] { return chordSince(keys); }, 3s)) << "a rule ran\n" << fenro_->log();
    // The card opened from the tray is built as it opens, from the uses recorded by then: the
    // rule's use is in the database first (a slower build on a loaded machine records it well
    // after the chord has gone out), as it is long before a person reaches for the icon.
    const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
    ASSERT_TRUE(testing::eventually(
        [&] { return countIn(database, "SELECT COALESCE(SUM(success_count), 0) FROM gesture_usage_daily;") >= 1; }, 10s))
        << "the rule's use is recorded\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const auto card = openCardFromTheIcon();
    ASSERT_TRUE(card) << windowTree() << fenro_->log();
    // The button's middle: 38 in from the card's right, 90 below its top.
    click((*card)[0] + (*card)[2] - 38, (*card)[1] + 90, leftButton);
    EXPECT_TRUE(testing::eventually([&] { return outputOf("xclip -selection clipboard -t TARGETS -o").find("image/png") != std::string::npos; }, 5s))
        << "the report's picture is on the clipboard\n" << fenro_->log();
}

// Teaching by click from the card's tile: the banner waits at the top of the screen without taking
// the clicks, the click on the editor opens the card beside it with the keyboard, and Escape closes
// the card and gives the keyboard back to the editor.
TEST_F(FenroWithATrayTest, TheTeachTileWaitsForAClickAndTheCardGivesTheKeyboardBack) {
    const auto card = openCardFromTheIcon();
    ASSERT_TRUE(card) << windowTree() << fenro_->log();
    // The teach tile at the card's right, below the statistics.
    click((*card)[0] + (*card)[2] * 3 / 4, (*card)[1] + (*card)[3] - 93, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    const auto log = fenro_->log();
    int bx = 0, by = 0, bw = 0, bh = 0;
    std::sscanf(log.c_str() + log.find("click-teach banner shown "), "click-teach banner shown x=%d y=%d w=%d h=%d", &bx, &by, &bw, &bh);
    EXPECT_EQ(bw, 420);
    EXPECT_EQ(bh, 52);
    EXPECT_LT(by, 100) << "at the top of the screen";
    std::this_thread::sleep_for(300ms);
    screenshot("click-teach-waiting.png");
    EXPECT_GT(meanBrightness("click-teach-waiting.png", bx + 20, by + 10, bw - 40, bh - 20), 0.1) << "the banner is drawn over the black root";

    // The click on the editor is the one taught: it reaches the editor, and the card opens.
    const auto pressesBefore = buttonLines(client_, leftButton).size();
    click(450, 350, leftButton);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines(client_, leftButton).size() > pressesBefore; }, 3s))
        << "the click reaches the editor below\n" << fenro_->log();
    ASSERT_TRUE(fenro_->waitForLog("click-teach card shown ", 5s)) << fenro_->log();
    const auto shown = fenro_->log();
    int cx = 0, cy = 0, cw = 0, ch = 0;
    char borrowed[8] = {};
    std::sscanf(shown.c_str() + shown.find("click-teach card shown "), "click-teach card shown x=%d y=%d w=%d h=%d borrowed=%3s", &cx, &cy, &cw, &ch,
                borrowed);
    EXPECT_EQ(cw, 440);
    EXPECT_EQ(cx, 450 + 18) << "right of the click";
    EXPECT_EQ(std::string(borrowed), "yes") << "it remembered who had the keyboard";
    std::this_thread::sleep_for(400ms);
    screenshot("click-teach-card.png");
    EXPECT_GT(meanBrightness("click-teach-card.png", cx + 20, cy + 20, cw - 40, 200), 0.1) << "the card is drawn";

    // Escape closes it; the editor has the keyboard again.
    session_->key(*session_->keycodeOf(0xff1b), true);
    session_->key(*session_->keycodeOf(0xff1b), false);
    session_->sync();
    ASSERT_TRUE(fenro_->waitForLog("click-teach panel closed notify", 5s)) << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 3s)) << "the editor is active again";
}

// Keys typed the moment the card shows, before the window manager has given it the focus it asked
// for: a letter and then Escape, pressed as soon as the program says the card is up. Both are the
// card's (Escape closes it), none reaches the editor behind it; three times over.
TEST_F(FenroWithATrayTest, KeysTypedAsTheTeachCardShowsAreTheCardsFromTheFirst) {
    const auto count = [&](const std::string& text) {
        const std::string log = fenro_->log();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    const unsigned letter = *session_->keycodeOf('q'), escape = *session_->keycodeOf(0xff1b);
    const auto tap = [&](unsigned key) {
        session_->key(key, true);
        session_->sync();
        std::this_thread::sleep_for(8ms);
        session_->key(key, false);
        session_->sync();
    };
    for (std::size_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const auto icon = trayIcon();
        ASSERT_TRUE(icon) << windowTree() << fenro_->log();
        click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, leftButton);
        ASSERT_TRUE(testing::eventually([&] { return count("control centre opened ") >= round; }, 5s)) << fenro_->log();
        const auto card = openedCard(round);
        ASSERT_TRUE(card);
        std::this_thread::sleep_for(300ms);
        click((*card)[0] + (*card)[2] * 3 / 4, (*card)[1] + (*card)[3] - 93, leftButton);
        ASSERT_TRUE(testing::eventually([&] { return count("click-teach banner shown ") >= round; }, 5s)) << fenro_->log();
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 3s)) << "the editor has the keyboard";
        const auto presses = X11TestSession::linesStartingWith(client_, "key press").size();
        click(450, 350, leftButton);
        ASSERT_TRUE(testing::eventually([&] { return count("click-teach card shown ") >= round; }, 5s)) << fenro_->log();
        tap(letter);
        std::this_thread::sleep_for(20ms);
        tap(escape);
        ASSERT_TRUE(testing::eventually([&] { return count("click-teach panel closed notify") >= round; }, 5s))
            << "the card took the Escape typed right after it showed\n" << fenro_->log();
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press").size(), presses) << "the editor got none of the keys:\n"
                                                                                           << allLines(client_) << fenro_->log();
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 3s)) << "the editor is active again";
    }
}

// Escape while the banner waits for the click: the banner does not take the keyboard, so the
// program takes the key itself from the first press, and teaching ends without the window that has
// the keyboard getting it.
TEST_F(FenroWithATrayTest, EscapeWhileTheTeachBannerWaitsEndsTeachingAndReachesNoWindow) {
    const auto card = openCardFromTheIcon();
    ASSERT_TRUE(card) << windowTree() << fenro_->log();
    click((*card)[0] + (*card)[2] * 3 / 4, (*card)[1] + (*card)[3] - 93, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 3s)) << "the editor has the keyboard";
    const auto presses = X11TestSession::linesStartingWith(client_, "key press").size();
    std::this_thread::sleep_for(90ms);
    const unsigned escape = *session_->keycodeOf(0xff1b);
    session_->key(escape, true);
    session_->sync();
    std::this_thread::sleep_for(15ms);
    session_->key(escape, false);
    session_->sync();
    ASSERT_TRUE(fenro_->waitForLog("click-teach panel closed", 5s)) << "Escape ends teaching\n" << fenro_->log();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press").size(), presses) << "the editor got no Escape:\n" << allLines(client_);
}

TEST_F(FenroSettingsWindowTest, OpensFromTheCardAndFromASecondStart) {
    const auto card = openCardFromTheIcon();
    ASSERT_TRUE(card) << windowTree() << fenro_->log();
    // The panel button at the card's bottom left.
    click((*card)[0] + 60, (*card)[1] + (*card)[3] - 33, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("settings window opened", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return settingsWindowViewable(); }, 5s)) << windowTree();
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();
    {
        const std::string log = fenro_->log();
        for (const char* line : {"settings window opened ", "settings window first painted "}) {
            const auto at = log.find(line);
            std::printf("settings window: %s\n", log.substr(at, log.find('\n', at) - at).c_str());
        }
    }
    std::this_thread::sleep_for(500ms);
    screenshot("settings-from-card.png");

    // Closed with its title bar's close button, then asked for by a second start.
    std::array<int, 4> frame{};
    for (const auto& f : fenroWindows())
        if (f[2] == 1020 && f[3] == 680) frame = f;
    click(frame[0] + frame[2] - 10, frame[1] - 10, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !settingsWindowViewable(); }, 5s)) << mapState();
    auto environment = fenroEnvironment_;
    FenroProcess second(session_->display(), home_.path(), environment);
    const auto code = second.waitForExit(10s);
    ASSERT_TRUE(code) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("reopen request received from another instance", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return settingsWindowViewable(); }, 5s)) << mapState() << fenro_->log();
    std::this_thread::sleep_for(500ms);
    screenshot("settings-from-second-start.png");
}

TEST_F(FenroNewUserTest, TheFirstStartOpensTheWalkthroughAndAStartAfterItWasFinishedDoesNot) {
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = walkthrough()).has_value(); }, 10s)) << windowTree() << fenro_->log();
    std::this_thread::sleep_for(500ms);
    screenshot("walkthrough-first-start.png");
    EXPECT_GT(meanBrightness("walkthrough-first-start.png", (*frame)[0] + 100, (*frame)[1] + 200, 600, 200), 0.05) << "the window is drawn";

    // A second start before it was finished hands over; the walkthrough is still the one shown.
    {
        FenroProcess second(session_->display(), home_.path(), fenroEnvironment_, FenroProcess::User::newUser);
        ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    }
    ASSERT_TRUE(fenro_->waitForLog("reopen request received from another instance", 5s)) << fenro_->log();
    ASSERT_TRUE(walkthrough()) << windowTree();

    // Skip, at the bottom bar's left end on the welcome step, finishes it and closes the window.
    frame = walkthrough();
    ASSERT_TRUE(frame);
    click((*frame)[0] + 28 + 30, (*frame)[1] + (*frame)[3] - 31, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !walkthrough(); }, 5s)) << windowTree() << fenro_->log();
    {
        platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
        EXPECT_EQ(defaults.boolValue(app::AppState::completedQuickStartGuideKey), std::optional<bool>(true));
        EXPECT_TRUE(defaults.doubleValue("fenro.onboarding.completed_at").has_value());
    }

    // The next start of the program opens nothing over the desktop.
    fenro_.reset();
    ASSERT_NO_FATAL_FAILURE(launchFenro(home_.path(), "xcb"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(walkthrough()) << windowTree();
    EXPECT_FALSE(settingsWindowViewable());
}

// The missions drawn with the real pointer on the walkthrough's stage are recognised there, and
// the finish step's launch-at-login switch writes the autostart entry.
TEST_F(FenroNewUserTest, TheMissionsAreDrawnWithThePointerAndFinishingWritesTheAutostartEntry) {
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = walkthrough()).has_value(); }, 10s)) << windowTree() << fenro_->log();
    const int x0 = (*frame)[0], y0 = (*frame)[1];
    // The fifth pill.
    clickPill(*frame, 4);
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 5", 5s)) << fenro_->log();
    std::this_thread::sleep_for(400ms);
    // The stage fills the middle of the page; its centre is about (410, 372) in the window.
    const int cx = x0 + 410, cy = y0 + 372;
    const auto draw = [&](std::vector<std::pair<int, int>> corners, unsigned button = leftButton) { drawThrough(cx, cy, corners, button); };
    // A wrong stroke first: coached, not advanced.
    draw({{-90, 0}, {90, 0}});
    ASSERT_TRUE(fenro_->waitForLog("mission 1 stroke [R] not the mission's", 5s)) << fenro_->log();
    // With the trigger button: the stage is a practice surface, so the program leaves the stroke
    // to the window instead of running its own rule for it.
    draw({{0, 55}, {0, -55}}, rightButton);
    ASSERT_TRUE(fenro_->waitForLog("mission 1 stroke [U] recognized", 5s)) << fenro_->log();
    std::this_thread::sleep_for(1500ms);
    draw({{95, 0}, {-95, 0}});
    ASSERT_TRUE(fenro_->waitForLog("mission 2 stroke [L] recognized", 5s)) << fenro_->log();
    std::this_thread::sleep_for(1500ms);
    draw({{-80, -50}, {60, -50}, {60, 60}});
    ASSERT_TRUE(fenro_->waitForLog("mission 3 stroke [RD] recognized", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    screenshot("walkthrough-missions-done.png");

    // On the finish step the first switch has the keyboard: Space turns launch at login on, and
    // Return finishes.
    const fs::path entry = home_.path() / "config" / "autostart" / "fenro.desktop";
    ASSERT_FALSE(fs::exists(entry));
    // Return presses the primary button: on to the finish step.
    ASSERT_NO_FATAL_FAILURE(press(0xff0d));
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 6", 5s)) << fenro_->log();
    std::this_thread::sleep_for(400ms);
    screenshot("walkthrough-finish.png");
    ASSERT_NO_FATAL_FAILURE(press(0x20));
    ASSERT_TRUE(fenro_->waitForLog("launch at login on", 5s)) << fenro_->log();
    EXPECT_TRUE(fs::exists(entry));
    // Return again finishes.
    ASSERT_NO_FATAL_FAILURE(press(0xff0d));
    ASSERT_TRUE(testing::eventually([&] { return !walkthrough(); }, 5s)) << windowTree() << fenro_->log();
    std::ifstream file(entry);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec="), std::string::npos) << text;
    EXPECT_NE(text.find("fenro"), std::string::npos) << text;
    platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
    EXPECT_EQ(defaults.boolValue(app::AppState::completedQuickStartGuideKey), std::optional<bool>(true));
}

// Where the session says it is GNOME, Qt's theme lets the focused button take Return itself: Return
// on the walkthrough's focused Next moves one step, never two.
class FenroNewUserOnGnomeTest : public FenroNewUserTest {
protected:
    void beforeFenroStarts() override { fenroEnvironment_["XDG_CURRENT_DESKTOP"] = "GNOME"; }
};

TEST_F(FenroNewUserOnGnomeTest, ReturnOnTheFocusedNextMovesOneStep) {
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = walkthrough()).has_value(); }, 10s)) << windowTree() << fenro_->log();
    std::this_thread::sleep_for(400ms);
    // A click on the primary button, at the bottom bar's right end, moves on and gives it the focus.
    click((*frame)[0] + (*frame)[2] - 28 - 24, (*frame)[1] + (*frame)[3] - 31, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 2", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    for (const char* step : {"walkthrough step 3", "walkthrough step 4"}) {
        ASSERT_NO_FATAL_FAILURE(press(0xff0d));
        ASSERT_TRUE(fenro_->waitForLog(step, 5s)) << fenro_->log();
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_EQ(fenro_->log().find("walkthrough step 5"), std::string::npos) << "one step a Return\n" << fenro_->log();
}

// The crash of the tray's update check: picking the item aborted the program (the menu was
// deleted while it delivered the click) a moment later. The check runs, the item waits while it
// does, and its answer comes in its alert.
TEST_F(TrayMenuTest, CheckForUpdatesPickedFromTheMenuRunsTheCheckAndTheProgramLives) {
    ASSERT_TRUE(pick("status_bar.menu.update"));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(running()) << "the program is still running\n" << fenro_->log();
    const auto again = openMenu();
    ASSERT_TRUE(again) << fenro_->log();
    EXPECT_FALSE(again->items.at("status_bar.menu.update").enabled) << "one check at a time: it waits on the update server";
    escape();
    // The stand-in never answers: after the request's ten seconds the check says it failed.
    EXPECT_TRUE(testing::eventually([&] { return viewable("Update Check Failed"); }, 20s)) << windowTree() << fenro_->log();
    EXPECT_TRUE(running()) << fenro_->log();
    screenshot("tray-update-check-failed.png");
}

// With the card open, a click on the icon is the icon's, not only the end of the card (which is
// handed every press while it is open): the right button swaps the card for the menu, with nothing
// in it picked by the release, and the left one closes the card as it opened it. A click elsewhere
// closes the card and opens nothing.
struct ClickWhileTheCardIsOpen {
    unsigned button;
    bool onTheIcon;
    bool opensTheMenu;
    const char* name;
};
void PrintTo(const ClickWhileTheCardIsOpen& row, std::ostream* out) { *out << row.name; }

class ClickWhileTheCardIsOpenTest : public TrayMenuTest, public ::testing::WithParamInterface<ClickWhileTheCardIsOpen> {};

TEST_P(ClickWhileTheCardIsOpenTest, DoesWhatTheClickDoes) {
    const ClickWhileTheCardIsOpen row = GetParam();
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << windowTree() << fenro_->log();
    const int ix = (*icon)[0] + (*icon)[2] / 2, iy = (*icon)[1] + (*icon)[3] / 2;
    click(ix, iy, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("control centre opened ", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return cardWindow().has_value(); }, 3s)) << windowTree();
    std::this_thread::sleep_for(400ms);

    const auto menusBefore = timesShown("status_bar.menu");
    if (row.onTheIcon) click(ix, iy, row.button);
    else click(450, 500, row.button);
    if (row.opensTheMenu) {
        ASSERT_TRUE(testing::eventually([&] { return timesShown("status_bar.menu") > menusBefore; }, 3s))
            << "the first click opens the menu\n" << fenro_->log();
    }
    EXPECT_TRUE(testing::eventually([&] { return !cardWindow(); }, 3s)) << "the card goes\n" << windowTree();
    // Past the release and the time a stray one took to come.
    std::this_thread::sleep_for(600ms);
    screenshot(std::string("click-while-card-open-") + row.name + ".png");
    EXPECT_FALSE(cardWindow()) << "not opened again\n" << fenro_->log();
    EXPECT_FALSE(openedCard(2)) << fenro_->log();
    EXPECT_EQ(timesShown("status_bar.menu"), menusBefore + (row.opensTheMenu ? 1 : 0)) << fenro_->log();
    if (row.opensTheMenu) {
        const auto menu = lastShown("status_bar.menu");
        ASSERT_TRUE(menu);
        const auto mapped = mappedWindows();
        EXPECT_NE(std::find(mapped.begin(), mapped.end(), std::array<int, 4>{menu->x, menu->y, menu->w, menu->h}), mapped.end())
            << "the menu stays open after the release\n" << windowTree();
    }
    EXPECT_EQ(fenro_->log().find("listening paused"), std::string::npos) << "the click picked nothing\n" << fenro_->log();
    if (!row.opensTheMenu) return;
    // The menu then picks as it always does: its first item pauses listening.
    const auto menu = lastShown("status_bar.menu");
    ASSERT_TRUE(menu && menu->items.contains("status_bar.menu.status"));
    const auto [x, y] = menu->centre("status_bar.menu.status");
    moveTo(x, y);
    click(x, y, leftButton);
    EXPECT_TRUE(fenro_->waitForLog("listening paused", 3s)) << fenro_->log();
}

INSTANTIATE_TEST_SUITE_P(OnTheIconOrElsewhere, ClickWhileTheCardIsOpenTest,
                         ::testing::Values(ClickWhileTheCardIsOpen{rightButton, true, true, "right-on-the-icon"},
                                           ClickWhileTheCardIsOpen{leftButton, true, false, "left-on-the-icon"},
                                           ClickWhileTheCardIsOpen{leftButton, false, false, "left-elsewhere"}), RowName());

// Every other item, picked the same way: each does what it says, the menu's rows stay where they
// are from one opening to the next, and the program runs on.
TEST_F(TrayMenuTest, EveryItemOfTheMenuAndItsSubmenuDoesWhatItSays) {
    // The window manager's hold on Alt+Tab is known once the grab is answered, a moment after start.
    (void)fenro_->waitForLog("switcher hotkey Alt+Tab", 3s);
    const auto first = openMenu();
    ASSERT_TRUE(first) << fenro_->log();
    escape();
    for (const auto& [name, item] : first->items) EXPECT_GT(item.h, 0) << name;
    const auto rowsOf = [](const ShownMenu& m) {
        std::map<std::string, int> rows;
        for (const auto& [name, item] : m.items) rows[name] = item.y;
        return rows;
    };
    struct Row {
        const char* item;
        std::function<bool()> done;
        const char* what;
    };
    const fs::path home = home_.path();
    const Row rows[] = {
        {"status_bar.menu.status", [&] { return fenro_->log().find("listening paused") != std::string::npos; }, "listening pauses"},
        {"status_bar.menu.status", [&] { return fenro_->log().find("listening resumed") != std::string::npos; }, "and resumes"},
        {"status_bar.menu.export_logs", [&] { return fenro_->log().find("运行日志已导出到桌面: ") != std::string::npos && toastDrawn("tray-export-toast.png"); },
         "the log is exported, and the toast says where"},
        {"status_bar.menu.copy_diagnostics",
         [&] { return clipboard().starts_with("[Fenro Diagnostic Snapshot]") && toastDrawn("tray-copy-toast.png"); },
         "the support info is on the clipboard, and a toast says so"},
        {"status_bar.menu.share", [&] { return clipboard().find("https://") != std::string::npos && toastDrawn("tray-share-toast.png"); },
         "the share text is on the clipboard, and a toast says so"},
        {"status_bar.menu.affiliate", [&] { return clipboard().find("affiliate") != std::string::npos && toastDrawn("tray-affiliate-toast.png"); },
         "no browser here: the link is on the clipboard, and a toast says so"},
        {"status_bar.menu.learned_shortcuts", [&] { return viewable("Learned Shortcut Records"); }, "the records window opens"},
        {"status_bar.menu.quick_start", [&] { return viewable("Welcome to Fenro"); }, "the walkthrough opens"},
        {"status_bar.menu.preferences", [&] { return fenro_->log().find("settings window opened") != std::string::npos; }, "the settings open"},
        {"status_bar.menu.gestures", [&] { return fenro_->log().find("settings window opened page=1:0") != std::string::npos; },
         "the settings open on the rules"},
    };
    // Teaching by click, first, while the editor is uncovered: the banner waits for the click,
    // which a click on the editor gives.
    ASSERT_TRUE(pick("status_bar.menu.teach"));
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    click(450, 350, leftButton);
    EXPECT_TRUE(fenro_->waitForLog("click-teach card shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    escape();
    ASSERT_TRUE(running()) << fenro_->log();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        ASSERT_TRUE(pick(row.item));
        EXPECT_TRUE(testing::eventually(row.done, 5s)) << row.what << "\n" << windowTree() << fenro_->log();
        ASSERT_TRUE(running()) << "after " << row.item << "\n" << fenro_->log();
        const auto shown = openMenu();
        ASSERT_TRUE(shown) << fenro_->log();
        escape();
        EXPECT_EQ(rowsOf(*shown), rowsOf(*first)) << "after " << row.item << ": the rows stay where they were";
    }
    // The switcher's warning (stock openbox binds Alt+Tab) opens its alert, which Escape closes.
    if (first->items.contains("status_bar.menu.conflict")) {
        const auto before = fenroWindows();
        ASSERT_TRUE(pick("status_bar.menu.conflict"));
        // A message box of its own (titled with the program's name), new on the screen.
        EXPECT_TRUE(testing::eventually(
            [&] {
                for (const auto& f : fenroWindows())
                    if (f[2] >= 300 && f[2] <= 700 && f[3] >= 100 && f[3] <= 300 && std::find(before.begin(), before.end(), f) == before.end())
                        return true;
                return false;
            },
            5s))
            << windowTree();
        escape();
        ASSERT_TRUE(running()) << fenro_->log();
    }
    // Quit ends the program, as asked, with success.
    ASSERT_TRUE(pick("status_bar.menu.quit"));
    const auto status = fenro_->waitForExit(10s);
    ASSERT_TRUE(status) << fenro_->log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// A tool of the conflict table of the same account (a stand-in: a copy of sleep named like it,
// with a window of none) started with its DISPLAY on this session's display or on another X
// display: only on this one is it a competing tool, and support info says what the start-up
// check says (the card and the menu read the same detector).
class CompetingToolDisplayTest : public TrayMenuTest, public ::testing::WithParamInterface<bool> {
protected:
    void beforeFenroStarts() override {
        const auto program = tools_.path() / "easystroke";
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        const std::string display = GetParam() ? session_->display() : std::string(":4242");
        tool_ = testing::spawnLogged({program.string(), "120"}, {"DISPLAY=" + display}, tools_.path() / "easystroke.log");
        ASSERT_GT(tool_, 0);
    }
    void TearDown() override {
        if (tool_ > 0) {
            ::kill(tool_, SIGKILL);
            ::waitpid(tool_, nullptr, 0);
        }
        TrayMenuTest::TearDown();
    }
    testing::TemporaryDirectory tools_;
    pid_t tool_ = 0;
};

TEST_P(CompetingToolDisplayTest, AToolOnAnotherDisplayIsNoCompetitorAndSupportInfoAgreesWithTheWarning) {
    const bool here = GetParam();
    const std::string warned = "检测到同类手势/鼠标工具正在运行: Easystroke";
    if (here) {
        EXPECT_TRUE(fenro_->waitForLog(warned, 10s)) << fenro_->log();
    } else {
        ASSERT_TRUE(fenro_->waitForLog("listening=true", 10s)) << fenro_->log();
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(fenro_->log().find("Easystroke"), std::string::npos) << "an Easystroke on :4242 catches nothing here\n" << fenro_->log();
    }
    const std::string line = supportInfoLine("co_resident_tools=");
    ASSERT_FALSE(line.empty()) << clipboard();
    EXPECT_EQ(line.find("Easystroke") != std::string::npos, here) << line;
}

INSTANTIATE_TEST_SUITE_P(OnThisDisplayOrAnother, CompetingToolDisplayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "ThisDisplay" : "AnotherDisplay"); });

// A pick in the window switcher (Alt+Tab, under an openbox that leaves it to the program) is an
// activation the program watches: support info then names the application it brought forward,
// with how long that took.
class SwitcherLatencyInSupportInfoTest : public TrayMenuTest {
protected:
    X11TestSession::Options sessionOptions() override {
        return {.openboxConfigFile = writeOpenboxConfigLeavingAltTab(home_.path()).string()};
    }
    void beforeFenroStarts() override {
        reader_ = session_->launchClient("org.example.Reader", 720, 150, 400, 400, "Reader");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == reader_.window; })) << "the reader is in front";
    }
    // The support info's line of the switcher's activation latency.
    std::string latencyLine() {
        const auto line = supportInfoLine("switcher_activation_latency=");
        escape();
        return line;
    }
    void key(unsigned keysym, bool down) {
        session_->key(*session_->keycodeOf(keysym), down);
        session_->sync();
        std::this_thread::sleep_for(20ms);
    }
    X11TestSession::Client reader_;
};

TEST_F(SwitcherLatencyInSupportInfoTest, ASwitcherPickShowsInSupportInfosActivationLatency) {
    EXPECT_EQ(latencyLine(), "switcher_activation_latency=none") << "nothing was switched to yet";
    constexpr unsigned alt = 0xffe9, tab = 0xff09;
    key(alt, true);
    key(tab, true);
    key(tab, false);
    std::this_thread::sleep_for(300ms);
    key(alt, false);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 5s))
        << "the pick brings the editor forward\n" << fenro_->log();
    std::string line;
    EXPECT_TRUE(testing::eventually(
        [&] {
            line = latencyLine();
            return line.find("[n=1,") != std::string::npos;
        },
        10s))
        << line << "\n" << fenro_->log();
    // The application the pick brought forward, by its identifier, and nothing else.
    EXPECT_TRUE(line.starts_with("switcher_activation_latency=org.example.Editor[n=1,p50=")) << line;
    EXPECT_EQ(line.find(';'), std::string::npos) << "only the application brought forward: " << line;
}

// Click to Bind on the File menu of a real application (mousepad): the taught click opens the
// menu, a window that bypasses the window manager; the card comes above it all the same, and names
// the application as its desktop entry does.
TEST_F(TrayMenuTest, ClickToBindOnAMenuKeepsTheCardAboveTheMenuItOpenedAndNamesTheApplication) {
    ASSERT_GT(session_->launchProgram({"mousepad"}), 0);
    int left = 0, top = 0;
    ASSERT_TRUE(testing::eventually(
        [&] {
            const std::string info = outputOf("xwininfo -name 'Untitled 1 - Mousepad'");
            const auto x = info.find("Absolute upper-left X:"), y = info.find("Absolute upper-left Y:");
            if (x == std::string::npos || y == std::string::npos || info.find("IsViewable") == std::string::npos) return false;
            left = std::atoi(info.c_str() + x + 22);
            top = std::atoi(info.c_str() + y + 22);
            return true;
        },
        10s))
        << windowTree();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(pick("status_bar.menu.teach"));
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    click(left + 18, top + 12, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach card shown ", 5s)) << fenro_->log();
    const std::string log = fenro_->log();
    const std::string shown = log.substr(log.find("click-teach card shown "), log.find('\n', log.find("click-teach card shown ")) - log.find("click-teach card shown "));
    EXPECT_NE(shown.find("app=\"Mousepad\""), std::string::npos) << shown;
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(shown.c_str(), "click-teach card shown x=%d y=%d w=%d h=%d", &x, &y, &w, &h), 4) << shown;
    // After the card's last look a second on: in the stacking order of the root's children, every
    // pop-up over the card lies below the window that holds the card.
    std::this_thread::sleep_for(1500ms);
    xcb_connection_t* c = session_->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    ASSERT_TRUE(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int card = -1, popupsOver = 0, popupsAbove = 0;
    std::vector<int> popups;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE) {
            const bool overlaps = g->x < x + w && x < g->x + g->width && g->y < y + h && y < g->y + g->height;
            if (!a->override_redirect && g->x <= x && g->y <= y && g->x + g->width >= x + w && g->width < 600) card = i;
            else if (a->override_redirect && overlaps && g->width < 600) popups.push_back(i);
        }
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    ASSERT_GE(card, 0) << windowTree();
    for (int i : popups) (i < card ? popupsOver : popupsAbove) += 1;
    EXPECT_GE(popupsOver, 1) << "the File menu opened where the card is\n" << windowTree();
    EXPECT_EQ(popupsAbove, 0) << "no pop-up stays above the card\n" << windowTree() << fenro_->log();
    screenshot("click-teach-card-over-menu.png");
    escape();
    escape();
}

class FenroWithoutATrayTest : public FenroWithATrayTest {
protected:
    void SetUp() override {
        withTray_ = false;
        FenroWithATrayTest::SetUp();
    }
    // The card's window once it has stopped moving: the window manager frames it and the program
    // places it after it is mapped, and on a loaded machine later than any fixed pause allows.
    std::optional<std::array<int, 4>> settledCardWindow() const {
        std::optional<std::array<int, 4>> last, settled;
        testing::eventually(
            [&] {
                const auto now = cardWindow();
                if (now && now == last) settled = now;
                last = now;
                if (!settled) std::this_thread::sleep_for(200ms);
                return settled.has_value();
            },
            8s);
        return settled;
    }
};

TEST_F(FenroWithoutATrayTest, ShowsTheCardInAWindowOfItsOwn) {
    ASSERT_TRUE(fenro_->waitForLog("no system tray", 5s)) << fenro_->log();
    std::optional<std::array<int, 4>> card;
    ASSERT_TRUE(testing::eventually(
        [&] {
            for (const auto& f : fenroWindows())
                if (f[2] >= 344 && f[2] <= 440 && f[3] >= 280 && f[3] <= 380) card = f;
            return card.has_value();
        },
        5s))
        << windowTree();
    std::this_thread::sleep_for(300ms);
    screenshot("no-tray-card-window.png");
    // A right click on the card (its figures' panel, right of anything the walkthrough covers)
    // opens the menu a tray icon would give, with Restart and the help menu.
    click((*card)[0] + (*card)[2] - 40, (*card)[1] + 100, rightButton);
    EXPECT_TRUE(fenro_->waitForLog("menu shown status_bar.menu ", 3s)) << fenro_->log();
    EXPECT_NE(fenro_->log().find("status_bar.menu.help="), std::string::npos) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    screenshot("no-tray-card-window-menu.png");
    // Escape closes it.
    const auto escape = session_->keycodeOf(0xff1b);
    ASSERT_TRUE(escape);
    session_->key(*escape, true);
    session_->key(*escape, false);
    session_->sync();
}

// Under a window manager that leaves the focus where it was when the focused window goes, the
// settings window closed or minimised hands the focus to the window the person was in: the card's
// window, still on the screen, is no window of the program's that would keep it.
class FenroWithoutATrayOrFocusFallbackTest : public FenroWithoutATrayTest {
protected:
    X11TestSession::Options sessionOptions() override { return {.focusFallback = false}; }
    // The settings window's own X window, while it is mapped.
    std::optional<xcb_window_t> settingsWindow() const {
        const std::string info = outputOf("xwininfo -name 'Fenro - Preferences'");
        unsigned long id = 0;
        const auto at = info.find("Window id: ");
        if (info.find("IsViewable") == std::string::npos || at == std::string::npos ||
            std::sscanf(info.c_str() + at, "Window id: %lx", &id) != 1)
            return std::nullopt;
        return static_cast<xcb_window_t>(id);
    }
    // The card's panel button opens the settings, which take the focus.
    std::optional<xcb_window_t> openSettings() {
        const auto card = settledCardWindow();
        if (!card) return std::nullopt;
        click((*card)[0] + 60, (*card)[1] + (*card)[3] - 33, leftButton);
        std::optional<xcb_window_t> window;
        // The first opening builds the whole window: a sanitizer's build on a loaded machine takes
        // several seconds for it.
        if (!testing::eventually([&] { return (window = settingsWindow()).has_value(); }, 5s * testing::slowBuildFactor)) return std::nullopt;
        // The window manager names the frame's client active once it gave it the focus.
        if (!testing::eventually([&] { return session_->activeWindow() == *window; }, 5s * testing::slowBuildFactor)) return std::nullopt;
        // A person reads what opened before closing it: on a loaded machine a close that follows
        // the click at once can come before the program has counted the click, which then reads
        // as the person having done something since, and keeps the focus where it was.
        std::this_thread::sleep_for(500ms);
        return window;
    }
};

TEST_F(FenroWithoutATrayOrFocusFallbackTest, ClosingOrMinimisingTheSettingsGivesTheFocusToTheOtherWindow) {
    ASSERT_TRUE(fenro_->waitForLog("no system tray", 5s)) << fenro_->log();
    const std::vector<std::pair<const char*, std::function<void(xcb_window_t)>>> ways{
        {"close", [&](xcb_window_t w) { session_->closeWindow(w); }},
        {"minimise", [&](xcb_window_t w) { session_->minimiseWindow(w); }},
    };
    for (const auto& [way, vacate] : ways) {
        SCOPED_TRACE(way);
        const auto settings = openSettings();
        ASSERT_TRUE(settings) << "the settings open and have the focus; active 0x" << std::hex << session_->activeWindow() << std::dec
                              << "\n" << windowTree() << fenro_->log();
        const auto focusIns = [&] { return X11TestSession::linesStartingWith(client_, "focus in").size(); };
        const auto before = focusIns();
        vacate(*settings);
        ASSERT_TRUE(testing::eventually([&] { return !settingsWindow(); }, 5s)) << "the settings went";
        EXPECT_TRUE(cardWindow()) << "the card stays on the screen";
        EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 4s))
            << "the editor is in front; active 0x" << std::hex << session_->activeWindow() << std::dec << "\n" << fenro_->log();
        EXPECT_TRUE(testing::eventually([&] { return focusIns() > before; })) << "the editor has the keyboard focus";
    }
}

// GNOME's stock session has no tray: the card's window closed with its title bar's close button,
// the person starts the program again from the menu, and the card comes back (not the settings);
// the settings then offer the card and Quit, and their search finds both.
class FenroOnGnomeWithoutATrayTest : public FenroWithoutATrayTest {
protected:
    void SetUp() override {
        fenroEnvironment_["XDG_CURRENT_DESKTOP"] = "GNOME";
        FenroWithoutATrayTest::SetUp();
    }
    bool settingsViewable() const { return outputOf("xwininfo -name 'Fenro - Preferences'").find("IsViewable") != std::string::npos; }
    void type(const std::string& text) {
        for (char c : text) {
            const auto code = session_->keycodeOf(static_cast<unsigned char>(c));
            ASSERT_TRUE(code) << c;
            session_->key(*code, true);
            session_->key(*code, false);
            session_->sync();
            std::this_thread::sleep_for(30ms);
        }
    }
};

TEST_F(FenroOnGnomeWithoutATrayTest, ASecondStartBringsTheClosedCardBackAndThePreferencesOfferItAndQuit) {
    ASSERT_TRUE(fenro_->waitForLog("no system tray", 5s)) << fenro_->log();
    auto card = settledCardWindow();
    ASSERT_TRUE(card) << windowTree();
    // Closed with the close button at the right end of its title bar.
    click((*card)[0] + (*card)[2] - 10, (*card)[1] - 10, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !cardWindow(); }, 5s)) << windowTree();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(testing::eventually([&] { return !fenro_->waitForExit(0ms); }, 1s)) << "the program runs on without a window";

    // Started again: the running program takes the request and shows its card.
    {
        FenroProcess second(session_->display(), home_.path(), fenroEnvironment_);
        ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    }
    ASSERT_TRUE(fenro_->waitForLog("reopen request received from another instance", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return (card = cardWindow()).has_value(); }, 5s)) << windowTree() << fenro_->log();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(settingsViewable()) << "the card, not the settings";
    screenshot("no-tray-card-back.png");

    // The card's panel button opens the settings; their search finds Quit on General & Backup.
    const std::string log = fenro_->log();
    std::array<int, 4> opened{};
    const auto at = log.rfind("control centre opened ");
    ASSERT_NE(at, std::string::npos) << log;
    std::sscanf(log.c_str() + at, "control centre opened x=%d y=%d w=%d h=%d", &opened[0], &opened[1], &opened[2], &opened[3]);
    click(opened[0] + 60, opened[1] + opened[3] - 33, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return settingsViewable(); }, 5s)) << windowTree() << fenro_->log();
    std::this_thread::sleep_for(700ms);
    std::array<int, 4> frame{};
    for (const auto& f : fenroWindows())
        if (f[2] == 1020 && f[3] == 680) frame = f;
    ASSERT_GT(frame[2], 0) << windowTree();
    // The sidebar's search field, below the program's name.
    click(frame[0] + 110, frame[1] + 100, leftButton);
    std::this_thread::sleep_for(300ms);
    ASSERT_NO_FATAL_FAILURE(type("quit"));
    std::this_thread::sleep_for(600ms);
    screenshot("no-tray-settings-search-quit.png");
    const auto ret = session_->keycodeOf(0xff0d);
    ASSERT_TRUE(ret);
    session_->key(*ret, true);
    session_->key(*ret, false);
    session_->sync();
    std::this_thread::sleep_for(900ms);
    screenshot("no-tray-settings-background-row.png");
    // Quit from the settings ends the program with success: Ctrl+Q there, as the row's button does.
    const auto q = session_->keycodeOf('q');
    const auto control = session_->keycodeOf(0xffe3);
    ASSERT_TRUE(q && control);
    session_->key(*control, true);
    session_->key(*q, true);
    session_->key(*q, false);
    session_->key(*control, false);
    session_->sync();
    const auto status = fenro_->waitForExit(10s);
    ASSERT_TRUE(status) << fenro_->log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// An autostart entry another copy wrote (one run from a build folder) is not this program's launch
// at login: the finish step's switch is off, and turning it on (then finishing) names this program.
TEST_F(FenroNewUserTest, FinishingWithLaunchAtLoginOnReplacesAnotherCopysAutostartEntry) {
    // Written before this program started, by a copy in a build folder.
    const fs::path entry = home_.path() / "config" / "autostart" / "fenro.desktop";
    const fs::path other = home_.path() / "src" / "fenro" / "build" / "fenro";
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = walkthrough()).has_value(); }, 10s)) << windowTree() << fenro_->log();
    fs::create_directories(entry.parent_path());
    fs::create_directories(other.parent_path());
    { std::ofstream(other) << "#!/bin/sh\n"; }
    { std::ofstream(entry) << platform::AutostartEntry::text(other); }
    // The sixth pill: the finish step, whose page is built (and reads the entry) as it opens.
    clickPill(*frame, 5);
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 6", 5s)) << fenro_->log();
    std::this_thread::sleep_for(500ms);
    screenshot("walkthrough-finish-other-copys-entry.png");
    // The switch has the keyboard and is off: Space turns it on, which writes this program's entry.
    ASSERT_NO_FATAL_FAILURE(press(0x20));
    ASSERT_TRUE(fenro_->waitForLog("launch at login ", 5s)) << fenro_->log();
    EXPECT_NE(fenro_->log().find("launch at login on"), std::string::npos) << fenro_->log();
    ASSERT_NO_FATAL_FAILURE(press(0xff0d));
    ASSERT_TRUE(testing::eventually([&] { return !walkthrough(); }, 5s)) << windowTree() << fenro_->log();
    ASSERT_TRUE(fs::exists(entry));
    std::ifstream file(entry);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto started = platform::AutostartEntry::program(text);
    ASSERT_TRUE(started) << text;
    EXPECT_TRUE(fs::equivalent(*started, FENRO_BINARY)) << text;
}

// The walkthrough's close, skipped or finished ("Start Using Fenro"), shows the spotlight beside
// the tray icon for a few seconds; the first click on the icon meanwhile is the one it asks for: a
// right click opens the menu (with nothing in it picked), a left click the card, and the spotlight
// goes.
struct FirstIconClick {
    bool finished;
    unsigned button;
    const char* name;
};
void PrintTo(const FirstIconClick& row, std::ostream* out) { *out << row.name; }

class FirstIconClickAfterTheWalkthroughTest : public FenroNewUserTest, public ::testing::WithParamInterface<FirstIconClick> {};

TEST_P(FirstIconClickAfterTheWalkthroughTest, OpensWhatTheIconOpens) {
    const FirstIconClick row = GetParam();
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = walkthrough()).has_value(); }, 10s)) << windowTree() << fenro_->log();
    std::this_thread::sleep_for(500ms);
    if (row.finished) {
        // The finish step's primary button, which Return presses.
        clickPill(*frame, 5);
        ASSERT_TRUE(fenro_->waitForLog("walkthrough step 6", 5s)) << fenro_->log();
        std::this_thread::sleep_for(400ms);
        ASSERT_NO_FATAL_FAILURE(press(0xff0d));
    } else {
        click((*frame)[0] + 28 + 30, (*frame)[1] + (*frame)[3] - 31, leftButton);
    }
    ASSERT_TRUE(testing::eventually([&] { return !walkthrough(); }, 5s)) << windowTree() << fenro_->log();
    ASSERT_TRUE(fenro_->waitForLog("spotlight shown ", 5s)) << fenro_->log();
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << windowTree();
    std::this_thread::sleep_for(300ms);
    click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, row.button);
    const char* opened = row.button == rightButton ? "menu shown status_bar.menu " : "control centre opened ";
    EXPECT_TRUE(fenro_->waitForLog(opened, 3s)) << "the first click opens it\n" << fenro_->log();
    EXPECT_TRUE(fenro_->waitForLog("spotlight dismissed", 3s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    screenshot(std::string("first-click-after-walkthrough-") + row.name + ".png");
    EXPECT_EQ(fenro_->log().find("listening paused"), std::string::npos) << "the click picked nothing\n" << fenro_->log();
    ASSERT_NO_FATAL_FAILURE(press(0xff1b));
}

INSTANTIATE_TEST_SUITE_P(SkippedOrFinished, FirstIconClickAfterTheWalkthroughTest,
                         ::testing::Values(FirstIconClick{false, rightButton, "skipped-right"}, FirstIconClick{false, leftButton, "skipped-left"},
                                           FirstIconClick{true, rightButton, "finished-right"}, FirstIconClick{true, leftButton, "finished-left"}), RowName());

} // namespace
} // namespace morvane
