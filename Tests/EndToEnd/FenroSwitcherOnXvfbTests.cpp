// The window switcher through the real program: its hotkey, its steps, typing into its search, its
// icons, and how soon its panel shows.
#include "FenroOnXvfbFixture.hpp"

#include <array>
#include <cctype>

namespace morvane {
namespace {

using namespace onxvfb;

TEST_F(FenroSwitcherOnXvfbTest, AltTabOpensThePanelTabStepsAndTheReleaseActivatesTheSelection) {
    const auto editor = windows_[2].window, reader = windows_[1].window, terminal = windows_[0].window;
    // A first switch: the window behind the front one.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "Alt+Tab opens the panel\n" << fenro_->log();
    // On screen: the panel's middle shows its surface, neither the white windows nor the black root.
    const auto middle = panelMiddle();
    ASSERT_TRUE(middle);
    EXPECT_TRUE(testing::eventually([&] {
        const auto p = screenshot().at(middle->first, middle->second);
        return p != 0xFFFFFF && p != 0x000000;
    }, 3s * testing::slowBuildFactor)) << "the panel is drawn";
    saveScreenshot("switcher-open");
    hold(alt_, false);
    ASSERT_TRUE(testing::eventually([&] { return !panelShown(); })) << "the release closes it";
    // (The window manager names no active window for a moment while it moves the focus.)
    ASSERT_TRUE(testing::eventually([&] {
        const auto active = session_->activeWindow();
        return active == reader || active == terminal;
    })) << "and activates another window\n" << fenro_->log();
    const auto first = session_->activeWindow();
    // Tab steps: one more step selects the third window of the recency order.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); }));
    tap(tab_);
    std::this_thread::sleep_for(100ms);
    saveScreenshot("switcher-step");
    hold(alt_, false);
    ASSERT_TRUE(testing::eventually([&] {
        const auto active = session_->activeWindow();
        return active != first && active != XCB_NONE;
    })) << fenro_->log();
    EXPECT_NE(session_->activeWindow(), editor) << "the second step went past the window the last switch left";
}

// The window selected in the open panel closes (its own close, through the window manager): its
// row leaves the list and the selection moves to a neighbour, so the release switches to that one
// instead of failing on the window that went. The panel itself is no taskbar or pager entry.
TEST_F(FenroSwitcherOnXvfbTest, AWindowClosedWhileThePanelShowsLeavesItAndTheReleaseSwitchesToANeighbour) {
    const auto editor = windows_[2].window, reader = windows_[1].window, terminal = windows_[0].window;
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "Alt+Tab opens the panel\n" << fenro_->log();
    xcb_connection_t* c = session_->user();
    auto* state = xcb_get_property_reply(c, xcb_get_property(c, 0, *panelWindow_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr);
    ASSERT_TRUE(state);
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
    const std::vector<xcb_atom_t> states(atoms, atoms + xcb_get_property_value_length(state) / 4);
    free(state);
    EXPECT_TRUE(std::ranges::count(states, atom("_NET_WM_STATE_SKIP_TASKBAR"))) << "no taskbar entry";
    EXPECT_TRUE(std::ranges::count(states, atom("_NET_WM_STATE_SKIP_PAGER"))) << "nothing in the pager";
    // One step selects the window behind the front one: the reader.
    std::this_thread::sleep_for(300ms);
    session_->closeWindow(reader);
    // A person lets go of Alt some moments later.
    std::this_thread::sleep_for(700ms);
    EXPECT_NE(fenro_->log().find("closed windows leave the list rows=1 left=2"), std::string::npos) << fenro_->log();
    EXPECT_TRUE(panelShown()) << "the panel stays open";
    hold(alt_, false);
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); }, 3s)) << "the release switches and closes the panel, no failure shown\n"
                                                                         << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == terminal || session_->activeWindow() == editor; }))
        << fenro_->log();
    EXPECT_EQ(fenro_->log().find("commit finished indeterminate"), std::string::npos) << fenro_->log();
}

// Under openbox's stock configuration, which binds Alt+Tab (and Alt+Shift+Tab) to its own window
// cycling, as most desktops do.
class FenroSwitcherUnderStockOpenboxTest : public FenroSwitcherOnXvfbTest {
protected:
    X11TestSession::Options sessionOptions(const fs::path&) const override { return {.openboxConfigFile = "/etc/xdg/openbox/rc.xml"}; }
};

// A fresh install: the switcher's factory chord is the window manager's, so it is left to it. The
// person's Alt+Tab opens openbox's own cycling alone, and its release switches through openbox;
// Super+Tab, the free chord, opens the program's panel.
TEST_F(FenroSwitcherUnderStockOpenboxTest, TheWindowManagersAltTabIsLeftToItAndSuperTabOpensThePanel) {
    // The window manager's hold on Alt+Tab is known once the grab is answered, a moment after start.
    // Its first warning comes when the grab is refused; the line that the switcher opens with
    // Super+Tab once the grabs have moved, a moment later (later still under a sanitizer).
    ASSERT_TRUE(fenro_->waitForLog("the switcher opens with Super+Tab", 5s * testing::slowBuildFactor)) << fenro_->log();
    // The session's first key through the test device makes the server announce a new keyboard,
    // and openbox answers that by letting go of all its key bindings and grabbing them again: an
    // Alt+Tab meanwhile would reach the front window. A Shift typed first has that over with.
    tap(*session_->keycodeOf(0xffe1));
    ASSERT_TRUE(session_->windowManagerCaughtUp()) << "openbox answers";
    const auto front = session_->activeWindow();
    bool panelOpened = false;
    hold(alt_, true);
    tap(tab_);
    // Openbox's cycling moves to the window behind the front one and focuses it on the release;
    // the program's panel stays shut all along.
    const auto watch = [&](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return testing::eventually([&] {
            panelOpened = panelOpened || panelShown();
            return done();
        }, timeout);
    };
    (void)watch([] { return false; }, 600ms * testing::slowBuildFactor);
    hold(alt_, false);
    EXPECT_TRUE(watch([&] {
        const auto active = session_->activeWindow();
        return active != front && active != XCB_NONE;
    }, 3s)) << "openbox's own Alt+Tab switches\n" << fenro_->log();
    EXPECT_FALSE(panelOpened) << "the program's panel does not open on Alt+Tab as well\n" << fenro_->log();

    const unsigned super = *session_->keycodeOf(0xffeb);
    hold(super, true);
    tap(tab_);
    EXPECT_TRUE(testing::eventually([&] { return panelShown(); })) << "Super+Tab opens the panel\n" << fenro_->log();
    saveScreenshot("switcher-super-tab");
    hold(super, false);
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); })) << "the release closes it\n" << fenro_->log();
}

// Under a window manager that leaves every activation request unanswered for a while.
class FenroSwitcherUnderAnUnwillingWindowManagerTest : public FenroSwitcherOnXvfbTest {
protected:
    X11TestSession::Options sessionOptions(const fs::path&) const override { return {.focusFallback = false}; }
    void refuseActivations(bool refuse) {
        xcb_connection_t* c = session_->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::uint32_t yes = 1;
        if (refuse) xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("FENRO_FIXTURE_REFUSES_ACTIVATION"), XCB_ATOM_CARDINAL, 32, 1, &yes);
        else xcb_delete_property(c, root, atom("FENRO_FIXTURE_REFUSES_ACTIVATION"));
        session_->sync();
    }
};

// The release asks for the reader and nothing comes forward: the second try goes through the
// reader's accessibility element (found afresh, the application asked to the front, the window
// raised), the panel comes back with the failure once the wait is over, and Return asks again
// once the window manager answers.
TEST_F(FenroSwitcherUnderAnUnwillingWindowManagerTest, AnUnansweredSwitchIsTriedAgainThroughAccessibilityAndReturnRetriesIt) {
    refuseActivations(true);
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "Alt+Tab opens the panel\n" << fenro_->log();
    std::this_thread::sleep_for(100ms);
    hold(alt_, false);
    // The window the release asked for, named by the second try's line.
    constexpr std::array names{"Terminal", "Reader", "Editor"};
    const X11TestSession::Client* target = nullptr;
    EXPECT_TRUE(testing::eventually([&] {
        const auto log = fenro_->log();
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            const auto& w = windows_[i];
            const auto pid = std::to_string(w.pid);
            const auto line = "AX activation recovery app=org.example." + std::string(names[i]) + " pid=" + pid +
                              " window=" + std::to_string(w.window) + " host=" + pid + " frontmostAX=0";
            if (log.find(line) != std::string::npos) target = &w;
        }
        return target != nullptr;
    }, 3s)) << fenro_->log();
    ASSERT_TRUE(target);
    EXPECT_TRUE(testing::eventually([&] { return panelShown(); }, 8s)) << "the panel comes back with the failure\n" << fenro_->log();
    EXPECT_NE(session_->activeWindow(), target->window);
    refuseActivations(false);
    tap(*session_->keycodeOf(0xff0d));
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == target->window; }, 4s)) << "Return tries again\n"
                                                                                                    << fenro_->log();
}

TEST_F(FenroSwitcherOnXvfbTest, TypingFiltersByTitleAndReturnActivatesTheMatch) {
    const auto terminal = windows_[0].window;
    // Alt+F turns the session into a search that the release no longer ends.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << fenro_->log();
    tap(*session_->keycodeOf('f'));
    hold(alt_, false);
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(panelShown()) << "a search stays open";
    // The search borrows the keyboard: typing waits until the panel has the input focus.
    ASSERT_TRUE(testing::eventually([&] {
        auto* reply = xcb_get_input_focus_reply(session_->user(), xcb_get_input_focus(session_->user()), nullptr);
        const bool ours = reply && panelWindow_ && reply->focus == *panelWindow_;
        free(reply);
        return ours;
    })) << "the panel takes the input focus for its search\n" << fenro_->log();
    // The search field holds the keyboard focus now; no other window was activated.
    EXPECT_NE(session_->activeWindow(), terminal);
    EXPECT_NE(session_->activeWindow(), windows_[1].window);
    type("term");
    std::this_thread::sleep_for(150ms);
    saveScreenshot("switcher-search");
    tap(*session_->keycodeOf(0xff0d));
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == terminal; }))
        << "the match is activated (panel shown: " << panelShown() << ", active " << session_->activeWindow() << ", terminal " << terminal << ", reader " << windows_[1].window << ", editor " << windows_[2].window
        << ")\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); }));
}

// The panel a stroke opens takes clicks: a click on a row switches to its window. The event tap
// tells a click on the panel from one outside it (which closes the panel) by the panel's frame as
// its mirror of our windows holds it.
TEST_F(FenroSwitcherOnXvfbTest, AClickOnARowOfThePanelAStrokeOpenedSwitchesToItsWindow) {
    const auto editor = windows_[2].window, reader = windows_[1].window;
    ASSERT_EQ(session_->activeWindow(), editor);
    // The factory's downward stroke opens the switcher, near the pointer.
    stroke(600, 200, 0, 160);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "the stroke opens the panel\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const auto middle = panelMiddle();
    ASSERT_TRUE(middle);
    // Three windows in recency order: the middle card is the reader's.
    click(middle->first, middle->second, 1);
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == reader; }))
        << "the click switches to the row's window (active " << session_->activeWindow() << ", reader " << reader << ")\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); }));
}

// From an empty desktop the switcher lists the windows of the others, and the release switches
// to the chosen window's desktop and activates it.
TEST_F(FenroSwitcherOnXvfbTest, TheReleaseSwitchesToAWindowOnAnotherDesktop) {
    session_->showDesktop(1);
    ASSERT_TRUE(testing::eventually([&] { return session_->currentDesktop() == 1; })) << "the window manager keeps a second desktop";
    std::this_thread::sleep_for(200ms);
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "Alt+Tab opens the panel on the empty desktop\n" << fenro_->log();
    std::this_thread::sleep_for(200ms);
    hold(alt_, false);
    const auto isOurs = [&](xcb_window_t w) { return std::ranges::any_of(windows_, [&](const auto& c) { return c.window == w; }); };
    EXPECT_TRUE(testing::eventually([&] { return session_->currentDesktop() == 0 && isOurs(session_->activeWindow()); }))
        << "the chosen window's desktop shows with the window active (desktop " << session_->currentDesktop() << ", active "
        << session_->activeWindow() << ")\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); }));
}

// The program's own settings window, left on the first desktop, is brought back the same way.
TEST_F(FenroSwitcherOnXvfbTest, TheSettingsWindowOnAnotherDesktopIsBroughtBack) {
    AppConfig config = AppConfig::makeFactoryDefault();
    config.windowSwitcher.enabled = true;
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));
    session_->showDesktop(1);
    ASSERT_TRUE(testing::eventually([&] { return session_->currentDesktop() == 1; }));
    std::this_thread::sleep_for(200ms);
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << fenro_->log();
    tap(*session_->keycodeOf('f'));
    hold(alt_, false);
    std::this_thread::sleep_for(300ms);
    type("prefer");
    std::this_thread::sleep_for(200ms);
    tap(*session_->keycodeOf(0xff0d));
    const auto settings = [&] {
        const auto active = session_->activeWindow();
        return active != XCB_NONE && std::ranges::none_of(windows_, [&](const auto& c) { return c.window == active; }) &&
               (!panelWindow_ || active != *panelWindow_);
    };
    EXPECT_TRUE(testing::eventually([&] { return session_->currentDesktop() == 0 && settings(); }))
        << "the settings window's desktop shows with it active (desktop " << session_->currentDesktop() << ")\n" << fenro_->log();
}

TEST_F(FenroSwitcherOnXvfbTest, EscapeClosesThePanelWithNothingActivated) {
    const auto editor = windows_[2].window;
    // Closed by Escape while Alt is still held; the release afterwards changes nothing.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); }));
    tap(*session_->keycodeOf(0xff1b));
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); })) << "Escape closes the panel";
    hold(alt_, false);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(session_->activeWindow(), editor) << "nothing was activated";
}

// Strokes and the switcher's hotkey in quick turns, as the long-run load gives them: a stroke that
// opens the switcher, Escape, then Alt+Tab with the next stroke's button going down before the
// program has answered the Tab (its grab froze the keyboard; the pointer goes on). The server drops an answer
// older than the newest grab the program holds, and the keyboard stayed dead for the rest of the
// session: afterwards a key typed must reach the window in front.
TEST_F(FenroSwitcherOnXvfbTest, StrokesAndAltTabInQuickTurnsLeaveTheKeyboardWorking) {
    const unsigned escape = *session_->keycodeOf(0xff1b);
    for (int round = 0; round < 10; ++round) {
        stroke(600, 200, 0, 160);
        // The first round makes sure the stroke is the switcher's; the others go on at once.
        if (round == 0) {
            ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "the stroke opens the switcher\n" << fenro_->log();
        }
        tap(escape);
        hold(alt_, true);
        session_->key(tab_, true);
        session_->moveTo(600, 200);
        session_->button(rightButton, true);
        session_->sync();
        session_->key(tab_, false);
        for (int i = 1; i <= 10; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(600 + 12 * i, 200);
            session_->sync();
        }
        session_->button(rightButton, false);
        session_->sync();
        tap(escape);
        hold(alt_, false);
    }
    tap(escape);
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); }, 3s * testing::slowBuildFactor)) << "the switcher closes";
    std::this_thread::sleep_for(300ms);
    const auto front = session_->activeWindow();
    const auto client = std::ranges::find_if(windows_, [&](const X11TestSession::Client& c) { return c.window == front; });
    ASSERT_NE(client, windows_.end()) << "one of the windows is in front";
    const unsigned z = *session_->keycodeOf('z');
    tap(z);
    EXPECT_TRUE(X11TestSession::waitForLine(*client, [&](const std::string& l) { return l.rfind("key press code=" + std::to_string(z), 0) == 0; },
                                            std::chrono::milliseconds(3000 * testing::slowBuildFactor)))
        << "a key typed reaches the window in front: the keyboard is not left frozen\n" << fenro_->log();
}

// A stroke opens the switcher from the main thread, away from the keyboard's events: the keys a
// person presses as soon as the panel shows are the switcher's from the first one, and the window
// in front gets none of them. Once Return alone, which picks a window; once the first letter of
// another window's title and then Return, which picks that window.
TEST_F(FenroSwitcherOnXvfbTest, KeysPressedAsAStrokeOpensThePanelAreAllTheSwitchers) {
    const unsigned enter = *session_->keycodeOf(0xff0d);
    const std::array<std::string, 3> titles{"Terminal", "Reader", "Editor"};
    for (const bool search : {false, true}) {
        SCOPED_TRACE(search ? "a letter, then Return" : "Return");
        const auto front = session_->activeWindow();
        const auto at = std::ranges::find_if(windows_, [&](const X11TestSession::Client& c) { return c.window == front; });
        ASSERT_NE(at, windows_.end()) << "one of the windows is in front";
        const auto frontIndex = std::size_t(at - windows_.begin());
        // The stroke is drawn over one of the two left windows (the program's own window may cover
        // the right one), the search picks the third.
        const std::size_t under = frontIndex == 0 ? 1 : 0, target = 3 - frontIndex - under;
        std::vector<unsigned> keys{enter};
        if (search) keys.insert(keys.begin(), *session_->keycodeOf(unsigned(std::tolower(titles[target][0]))));
        const auto pressesBefore = X11TestSession::linesStartingWith(*at, "key press").size();

        // Down, the switcher's stroke (the windows are 340 wide from 60, 420 and 780).
        stroke(int(60 + 360 * under + 170), 200, 0, 160);
        ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "the stroke opens the switcher\n" << fenro_->log();
        for (const unsigned key : keys) {
            std::this_thread::sleep_for(90ms);
            tap(key);
        }
        ASSERT_TRUE(testing::eventually([&] { return !panelShown(); }, 3s * testing::slowBuildFactor))
            << "Return picks a window and closes the panel\n" << fenro_->log();
        ASSERT_TRUE(testing::eventually([&] {
            const auto active = session_->activeWindow();
            return active != XCB_NONE && active != front && (!search || active == windows_[target].window);
        })) << "the switcher activates " << (search ? titles[target] : "another window") << "\n" << fenro_->log();
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(X11TestSession::linesStartingWith(*at, "key press").size(), pressesBefore)
            << "the window in front got none of the keys:\n" << allLines(*at);
        panelWindow_.reset();
    }
}

// The panel draws the applications' icons as the desktop has them: here the Terminal client's
// desktop entry names a PNG of one colour, found in the user's application folder.
class FenroSwitcherIconsOnXvfbTest : public FenroSwitcherOnXvfbTest {
protected:
    void SetUp() override {
        const fs::path icon = home_.path() / "terminal-icon.png";
        std::vector<std::uint8_t> bytes(64 * 64 * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = 0xFF;
            bytes[i + 1] = 0x00;
            bytes[i + 2] = 0xFF;
            bytes[i + 3] = 0xFF;
        }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = 64;
        image.height = 64;
        image.format = PNG_FORMAT_RGBA;
        ASSERT_TRUE(png_image_write_to_file(&image, icon.c_str(), 0, bytes.data(), 0, nullptr));
        fs::create_directories(home_.path() / "data/applications");
        std::ofstream(home_.path() / "data/applications/org.example.Terminal.desktop")
            << "[Desktop Entry]\nType=Application\nName=Terminal\nExec=true\nIcon=" << icon.string() << "\n";
        FenroSwitcherOnXvfbTest::SetUp();
    }
    // openbox puts an icon of its own on windows that declare none, which would come first: the
    // fixture window manager leaves the windows as their clients made them.
    X11TestSession::Options sessionOptions(const fs::path&) const override { return {.focusFallback = false}; }
};

TEST_F(FenroSwitcherIconsOnXvfbTest, ThePanelShowsTheDesktopEntrysIconAndTheWMHintsIcon) {
    // A client that declares its icon the old way, as xterm does: a WM_HINTS pixmap and mask.
    windows_.push_back(session_->launchClient("org.example.Hinted", 200, 500, 300, 200, "Hinted", {"--hints-icon", "00FFFF"}));
    ASSERT_NE(windows_.back().window, 0u);
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << fenro_->log();
    xcb_connection_t* c = session_->user();
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, *panelWindow_), nullptr);
    ASSERT_TRUE(g);
    const int w = g->width, h = g->height;
    free(g);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *panelWindow_, root, 0, 0), nullptr);
    ASSERT_TRUE(t);
    const int x0 = t->dst_x, y0 = t->dst_y;
    free(t);
    // The icons are read behind the rows, so they appear a moment after the panel.
    // Pixels of the panel near a colour: the magenta of the entry's icon, the cyan of the hints'.
    const auto count = [&](std::uint32_t colour) {
        const auto shot = screenshot();
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(shot.height, y0 + h); ++y) {
            for (int x = std::max(0, x0); x < std::min(shot.width, x0 + w); ++x) {
                const auto p = shot.at(x, y);
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(int((p >> (8 * k)) & 0xFF) - int((colour >> (8 * k)) & 0xFF)) < 35;
                n += near;
            }
        }
        return n;
    };
    EXPECT_TRUE(testing::eventually([&] { return count(0xFF00FF) > 100 && count(0x00FFFF) > 100; }, 3s * testing::slowBuildFactor))
        << "magenta " << count(0xFF00FF) << ", cyan " << count(0x00FFFF) << "\n" << fenro_->log();
    saveScreenshot("switcher-icons");
    hold(alt_, false);
}

// The icon theme the desktop names through its settings portal (no settings manager on this
// display, no GTK settings file): the Terminal entry's icon name is in that theme in orange and in
// hicolor in green, and the panel shows the orange one.
class FenroSwitcherThemedIconsOnXvfbTest : public FenroSwitcherOnXvfbTest {
protected:
    void SetUp() override {
        const fs::path icons = home_.path() / "data/icons";
        for (const auto& [theme, rgb] : {std::pair{"Portal", 0xFF8000u}, std::pair{"hicolor", 0x00C000u}}) {
            fs::create_directories(icons / theme / "64x64/apps");
            std::ofstream(icons / theme / "index.theme") << "[Icon Theme]\nName=" << theme << "\nDirectories=64x64/apps\n\n[64x64/apps]\nSize=64\nType=Fixed\n";
            std::vector<std::uint8_t> bytes(64 * 64 * 4);
            for (std::size_t i = 0; i < bytes.size(); i += 4) {
                bytes[i] = rgb >> 16;
                bytes[i + 1] = (rgb >> 8) & 0xFF;
                bytes[i + 2] = rgb & 0xFF;
                bytes[i + 3] = 0xFF;
            }
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            image.width = 64;
            image.height = 64;
            image.format = PNG_FORMAT_RGBA;
            const fs::path file = icons / theme / "64x64/apps/fenro-test-terminal.png";
            ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, bytes.data(), 0, nullptr));
        }
        fs::create_directories(home_.path() / "data/applications");
        std::ofstream(home_.path() / "data/applications/org.example.Terminal.desktop")
            << "[Desktop Entry]\nType=Application\nName=Terminal\nExec=true\nIcon=fenro-test-terminal\n";
        bus_ = std::make_unique<testing::PrivateBus>(busFolder_.path());
        ASSERT_FALSE(bus_->address.empty()) << "dbus-daemon is needed (scripts/setup)";
        portal_ = std::make_unique<testing::PortalStandIn>(bus_->address, "Portal");
        ASSERT_TRUE(portal_->ready());
        fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus_->address;
        FenroSwitcherOnXvfbTest::SetUp();
    }
    // The windows as their clients made them: openbox would give them an icon of its own.
    X11TestSession::Options sessionOptions(const fs::path&) const override { return {.focusFallback = false}; }
    testing::TemporaryDirectory busFolder_;
    std::unique_ptr<testing::PrivateBus> bus_;
    std::unique_ptr<testing::PortalStandIn> portal_;
};

TEST_F(FenroSwitcherThemedIconsOnXvfbTest, ThePanelShowsTheIconOfTheThemeThePortalNames) {
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << fenro_->log();
    xcb_connection_t* c = session_->user();
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, *panelWindow_), nullptr);
    ASSERT_TRUE(g);
    const int w = g->width, h = g->height;
    free(g);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *panelWindow_, root, 0, 0), nullptr);
    ASSERT_TRUE(t);
    const int x0 = t->dst_x, y0 = t->dst_y;
    free(t);
    const auto count = [&](std::uint32_t colour) {
        const auto shot = screenshot();
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(shot.height, y0 + h); ++y) {
            for (int x = std::max(0, x0); x < std::min(shot.width, x0 + w); ++x) {
                const auto p = shot.at(x, y);
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(int((p >> (8 * k)) & 0xFF) - int((colour >> (8 * k)) & 0xFF)) < 35;
                n += near;
            }
        }
        return n;
    };
    EXPECT_TRUE(testing::eventually([&] { return count(0xFF8000) > 100; }, 3s * testing::slowBuildFactor))
        << "orange " << count(0xFF8000) << ", green " << count(0x00C000) << "; portal reads " << portal_->reads() << "\n" << fenro_->log();
    EXPECT_LT(count(0x00C000), 20) << "hicolor's icon is not the one shown";
    EXPECT_GE(portal_->reads(), 1);
    saveScreenshot("switcher-portal-theme");
    hold(alt_, false);
}

// From the hotkey press to the panel on screen with 40 windows listed.
TEST_F(FenroSwitcherOnXvfbTest, FromTheHotkeyToThePanelWith40Windows) {
    for (int i = windows_.size(); i < 40; ++i) {
        windows_.push_back(session_->launchClient("org.example.Many" + std::to_string(i % 10), 40 + (i % 8) * 20, 40 + (i % 5) * 20, 300, 200,
                                                  "Window " + std::to_string(i)));
    }
    std::vector<double> samples;
    for (int round = 0; round < 21; ++round) {
        hold(alt_, true);
        session_->key(tab_, true);
        session_->sync();
        const auto start = std::chrono::steady_clock::now();
        // The bound only says that the panel opened at all; the median below is the figure.
        while (!panelShown() && std::chrono::steady_clock::now() - start < 2s * testing::slowBuildFactor) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        session_->key(tab_, false);
        session_->sync();
        ASSERT_LT(ms, 2000 * testing::slowBuildFactor) << "the panel opened\n" << fenro_->log();
        if (round > 0) samples.push_back(ms);
        tap(*session_->keycodeOf(0xff1b));
        hold(alt_, false);
        ASSERT_TRUE(testing::eventually([&] { return !panelShown(); }));
        std::this_thread::sleep_for(50ms);
    }
    std::sort(samples.begin(), samples.end());
    const double median = (samples[9] + samples[10]) / 2;
    std::printf("switcher: hotkey to panel with 40 windows, median of %zu: %.1f ms (min %.1f, max %.1f)\n", samples.size(), median,
                samples.front(), samples.back());
    EXPECT_LT(median, 250) << "far beyond the 60 ms goal";
}

} // namespace
} // namespace morvane
