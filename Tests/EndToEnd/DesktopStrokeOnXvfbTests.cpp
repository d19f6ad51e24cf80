// A stroke over the bare desktop on openbox with no application in front (no window open, or the
// last one closed): it is the desktop's. The Global profile's rules apply and what needs no
// application runs; a shortcut is sent nowhere and the program says why; a plain right click is
// handed back, so openbox still opens its root menu.
#include "FenroOnXvfbFixture.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"

#include <set>
#include <string_view>

namespace morvane::onxvfb {
namespace {

constexpr int desktopX = 900;
constexpr int desktopY = 600;

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.data()), nullptr);
    xcb_atom_t found = XCB_ATOM_NONE;
    if (reply) found = reply->atom;
    std::free(reply);
    return found;
}

// The viewable windows at the top of the tree that say they are pop-up menus and name no process:
// openbox's own menus (the program's windows carry their _NET_WM_PID).
std::set<xcb_window_t> windowManagerMenus(xcb_connection_t* c) {
    std::set<xcb_window_t> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t popUpMenu = atom(c, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    const xcb_atom_t pid = atom(c, "_NET_WM_PID");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) continue;
        xcb_get_property_reply_t* types = xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], type, XCB_ATOM_ATOM, 0, 8), nullptr);
        bool menu = false;
        if (types && types->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types));
            for (int k = 0; k < xcb_get_property_value_length(types) / 4; ++k) menu = menu || atoms[k] == popUpMenu;
        }
        std::free(types);
        if (!menu) continue;
        xcb_get_property_reply_t* named = xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = named && xcb_get_property_value_length(named) > 0;
        std::free(named);
        if (!ours) found.insert(children[i]);
    }
    std::free(tree);
    return found;
}

class DesktopStrokeOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        marker_ = home_.path() / "desktop-stroke-ran";
        AppConfig config = AppConfig::makeFactoryDefault();
        ShortcutAction save;
        save.keyCode = 1; // s
        save.modifiers = {KeyModifier::command};
        save.keyDisplay = "S";
        for (auto& profile : config.profiles) {
            if (!profile.isGlobal()) continue;
            profile.rules = {strokeRule("U", ActionModel{ActionModel::ShellScript{"echo ran >> '" + marker_.string() + "'"}}),
                             strokeRule("D", ActionModel{ActionModel::Shortcut{save}})};
        }
        const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        fenro_ = std::make_unique<FenroProcess>(session_->display(), home_.path());
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    }

    // A stroke of 200 points up or down from the middle of the bare desktop.
    void strokeOverTheDesktop(int dy) {
        session_->moveTo(desktopX, desktopY);
        session_->sync();
        std::this_thread::sleep_for(50ms);
        session_->button(rightButton, true);
        session_->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(desktopX, desktopY + dy * i / 20);
            session_->sync();
        }
        session_->button(rightButton, false);
        session_->sync();
    }

    // How many times the script rule ran.
    std::size_t runs() const {
        std::ifstream in(marker_);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line == "ran";
        return n;
    }

    std::size_t countOf(const std::string& text) const {
        const auto log = fenro_->log();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }

    // The stroke bound to a script runs; the one bound to a shortcut is said, once more each time.
    void strokesAreTheDesktops(std::size_t alreadyRun, std::size_t alreadySaid) {
        strokeOverTheDesktop(-200);
        EXPECT_TRUE(testing::eventually([&] { return runs() == alreadyRun + 1; }, 5s)) << "the script bound to ↑ ran\n" << fenro_->log();
        strokeOverTheDesktop(200);
        EXPECT_TRUE(testing::eventually([&] { return countOf(said) == alreadySaid + 1; }, 5s))
            << "the shortcut bound to ↓ is said in the failure toast\n" << fenro_->log();
        EXPECT_EQ(runs(), alreadyRun + 1);
    }

    inline static const std::string said = "error=" + std::string(EngineFailureTexts::noFrontWindow);
    testing::TemporaryDirectory home_;
    std::unique_ptr<X11TestSession> session_;
    fs::path marker_;
    std::unique_ptr<FenroProcess> fenro_;
};

TEST_F(DesktopStrokeOnXvfb, WithNoApplicationInFrontAStrokeIsTheDesktopsAndAPlainClickStillOpensTheRootMenu) {
    ASSERT_EQ(session_->activeWindow(), 0u) << "nothing is open: no application is in front";
    strokesAreTheDesktops(0, 0);
    EXPECT_NE(fenro_->log().find("stroke over the desktop not run"), std::string::npos) << fenro_->log();

    // A plain right click over the desktop is handed back to the window manager: its root menu.
    ASSERT_TRUE(windowManagerMenus(session_->user()).empty());
    session_->moveTo(desktopX, desktopY);
    session_->sync();
    std::this_thread::sleep_for(50ms);
    session_->button(rightButton, true);
    session_->sync();
    std::this_thread::sleep_for(40ms);
    session_->button(rightButton, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] { return !windowManagerMenus(session_->user()).empty(); }, 3s))
        << "openbox opened its root menu\n" << fenro_->log();
    session_->key(*session_->keycodeOf(0xff1b), true);
    session_->key(*session_->keycodeOf(0xff1b), false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] { return windowManagerMenus(session_->user()).empty(); }, 3s)) << "Escape closed it";
    EXPECT_EQ(runs(), 1u) << "the click ran nothing";

    // An application started and quit again: it stays named in front with no window left, and
    // the desktop's strokes work as before.
    auto client = session_->launchClient("org.example.Editor", 100, 100, 400, 300, "Editor");
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client.window; }, 5s));
    ::kill(client.pid, SIGTERM);
    const auto gone = [&] {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(session_->user(), xcb_get_window_attributes(session_->user(), client.window), nullptr);
        std::free(attributes);
        return attributes == nullptr;
    };
    ASSERT_TRUE(testing::eventually(gone, 5s)) << "the last window went";
    std::this_thread::sleep_for(300ms);
    strokesAreTheDesktops(1, 1);
}

// A left click on openbox's desktop leaves no window active while the last application's window
// stays open: that application still counts as the one in front, and a shortcut drawn over the
// desktop reaches it (it is brought forward first) rather than openbox's own focus window.
TEST_F(DesktopStrokeOnXvfb, AfterAClickOnTheDesktopTheLastApplicationTakesTheShortcut) {
    auto client = session_->launchClient("org.example.Editor", 100, 100, 400, 300, "Editor");
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client.window; }, 5s));
    // The program reads the active window when its notice comes; a person's click on the desktop
    // comes seconds after, not before a slow (sanitizer's) build has read it.
    std::this_thread::sleep_for(300ms * testing::slowBuildFactor);
    session_->moveTo(desktopX, desktopY);
    session_->sync();
    session_->button(leftButton, true);
    session_->button(leftButton, false);
    session_->sync();
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == 0u; }, 3s)) << "openbox took the focus to itself";
    std::this_thread::sleep_for(300ms);
    strokeOverTheDesktop(200);
    EXPECT_TRUE(X11TestSession::waitForLine(client, [](const std::string& line) {
        return line.starts_with("key press") && line.find("sym=0x73") != std::string::npos && line.find("state=0x4") != std::string::npos;
    }, 5000ms)) << "Ctrl+S reached the editor\n" << fenro_->log();
    EXPECT_EQ(session_->activeWindow(), client.window) << "the editor was brought forward for it";
    EXPECT_EQ(countOf(said), 0u);
}

} // namespace
} // namespace morvane::onxvfb
