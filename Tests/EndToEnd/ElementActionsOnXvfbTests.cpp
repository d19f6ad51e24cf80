// The real fenro presses another application's control when a stroke is drawn: a GTK fixture on
// Xvfb with the accessibility bus, its Apply button taught as an element action (inspected here
// through the X11 desktop, as click teaching inspects it), bound to a stroke, and the stroke drawn
// over the fixture with XTest as a person would.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using platform::AccessibilityElement;
using testing::AtSpiTestSession;
using testing::X11TestSession;
using namespace std::chrono_literals;

// The captured action of the click on the fixture's Apply button, inspected in this process.
std::optional<ActionModel> teachApply(const std::string& display, const X11TestSession::Client& app) {
    // A display that cannot be opened ends the lookup here, before anything is installed, and the
    // caller's ASSERT_TRUE(taught) reports it.
    auto services = platform::x11::openX11Desktop(display);
    if (!services) return std::nullopt;
    // The inspector reads through the services installed for the whole process, so they must be in
    // place, and live access allowed, before inspect runs below.
    platform::install(*services);
    UIElementInspector::allowLiveAccessInTestProcess(true);
    auto ax = services->accessibility;
    // A missing attribute and one that is not a string both read as "", so a comparison with a
    // role or title simply fails to match.
    const auto text = [&](const AccessibilityElement& e, const char* attribute) {
        auto value = ax->attributeValue(e, attribute);
        return value && value->asString() ? *value->asString() : std::string();
    };
    // A std::function rather than auto, because the lambda calls itself. The search is depth
    // first: each child is tested, then its own subtree, before the next sibling.
    std::function<std::optional<AccessibilityElement>(const AccessibilityElement&, int)> find = [&](const AccessibilityElement& from, int depth) {
        auto value = ax->attributeValue(from, "AXChildren");
        const std::vector<AccessibilityElement> children = value && value->asElements() ? *value->asElements() : std::vector<AccessibilityElement>{};
        for (const auto& child : children) {
            if (text(child, "AXRole") == "AXButton" && text(child, "AXTitle") == "Apply") return std::optional(child);
            // Bounds the recursion. The window is searched at depth 0 and the last call runs at
            // depth 8, so elements up to nine levels below the window are tested.
            if (depth < 8)
                if (auto found = find(child, depth + 1)) return found;
        }
        return std::optional<AccessibilityElement>();
    };
    std::optional<AccessibilityElement> apply;
    // The search is repeated because the element tree may fill in after the window appears. Each
    // try overwrites `apply`; if none finds the button it stays empty, and the function returns no
    // action.
    testing::eventually([&] { return (apply = find({app.pid, app.window}, 0)).has_value(); }, 10s);
    std::optional<ActionModel> action;
    if (apply) {
        const auto position = ax->attributeValue(*apply, "AXPosition");
        const auto size = ax->attributeValue(*apply, "AXSize");
        // Either attribute may be absent or of another type, and the middle needs both; otherwise
        // `action` stays empty.
        if (position && position->asPoint() && size && size->asSize()) {
            // The middle is the corner plus half the size: a button at (120, 130) sized 80 by 30
            // gives (160, 145).
            const platform::Point center{position->asPoint()->x + size->asSize()->width / 2, position->asPoint()->y + size->asSize()->height / 2};
            if (auto captured = UIElementInspector::inspect(center, std::nullopt, std::nullopt)) action = captured->resolvedAction(captured->defaultName());
        }
    }
    // Undoes both process-wide settings. Every path past the early return comes through here, so
    // the rest of the test runs without live access or installed services.
    UIElementInspector::allowLiveAccessInTestProcess(false);
    platform::install({});
    return action;
}

TEST(ElementActionsOnXvfbTest, AStrokeBoundToATaughtButtonPressesItInTheApplication) {
    // Both objects are shared by the whole process, so each test starts by clearing what an
    // earlier one may have left.
    platform::MainLoop::shared().reset();
    MainThreadUISnapshotCache::shared().reset();
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto bus = AtSpiTestSession::start(*session);
    ASSERT_TRUE(bus);
    auto app = bus->launchFixture("Editor", 100, 100, 520, 320);
    // X11 uses 0 for no window, so this catches a fixture whose window never came up.
    ASSERT_NE(app.window, 0u);

    const auto taught = teachApply(session->display(), app);
    ASSERT_TRUE(taught) << "the click on Apply is taught";
    ASSERT_TRUE(taught->as<ActionModel::UIElementPress>()) << "as an element press";
    // A "clicked Apply" printed this early could satisfy the wait after the stroke and pass the
    // test without any stroke.
    ASSERT_FALSE(X11TestSession::waitForLine(app, [](const std::string& l) { return l == "clicked Apply"; }, 100ms)) << "teaching presses nothing";

    testing::TemporaryDirectory home;
    {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {testing::strokeRule("D", *taught)};
        // Replaces the factory profiles, leaving the taught rule as the only one a stroke can
        // match.
        config.profiles = {global};
        const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        // The store is a temporary, gone at the end of this statement, so it is closed before the
        // program opens the same database.
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    }
    // The program reaches the fixture's elements over the test's own session bus.
    testing::FenroProcess fenro(FENRO_BINARY, session->display(), home.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
    ASSERT_GT(fenro.pid(), 0);
    // Input sent before the program listens would be lost to it, so the stroke waits for this
    // line.
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();

    // A downward stroke with the right button over the fixture, away from its buttons.
    constexpr unsigned rightButton = 3;
    session->moveTo(300, 160);
    session->sync();
    std::this_thread::sleep_for(30ms);
    session->button(rightButton, true);
    session->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        // Twenty steps of 6 pixels: y is 166 after the first, 220 after the tenth and 280 at the
        // end, while x stays at 300. That is the downward "D" the rule asks for.
        session->moveTo(300, 160 + 120 * i / 20);
        session->sync();
    }
    std::this_thread::sleep_for(20ms);
    session->button(rightButton, false);
    session->sync();
    // The proof is the fixture's own output, not the program's log, which is only attached to
    // explain a failure.
    EXPECT_TRUE(X11TestSession::waitForLine(app, [](const std::string& l) { return l == "clicked Apply"; }, 5s))
        << "the stroke presses Apply in the application\n" << fenro.log();
    EXPECT_FALSE(X11TestSession::waitForLine(app, [](const std::string& l) { return l == "clicked Reset"; }, 200ms));
    platform::MainLoop::shared().reset();
}

// A rule whose action is a menu command of the fixture: the stroke over it runs File › New
// through its menu bar, with no chord to fall back on.
TEST(ElementActionsOnXvfbTest, AStrokeBoundToAMenuCommandRunsItInTheApplication) {
    platform::MainLoop::shared().reset();
    MainThreadUISnapshotCache::shared().reset();
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto bus = AtSpiTestSession::start(*session);
    ASSERT_TRUE(bus);
    auto app = bus->launchFixture("Editor", 100, 100, 520, 320);
    ASSERT_NE(app.window, 0u);

    testing::TemporaryDirectory home;
    {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        // The action is built directly from the menu path, outermost menu first, so nothing is
        // inspected and this process installs no desktop services.
        global.rules = {testing::strokeRule("D", ActionModel::menuBarItem(MenuBarCommandAction::make("*", "Editor", {"File", "New"})))};
        config.profiles = {global};
        const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    }
    testing::FenroProcess fenro(FENRO_BINARY, session->display(), home.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
    ASSERT_GT(fenro.pid(), 0);
    // As above, no input goes out until the program reports that it listens.
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();

    constexpr unsigned rightButton = 3;
    session->moveTo(300, 160);
    session->sync();
    std::this_thread::sleep_for(30ms);
    session->button(rightButton, true);
    session->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        // The same path as in the first test, from (300, 160) down to (300, 280), so it matches
        // this profile's "D" rule.
        session->moveTo(300, 160 + 120 * i / 20);
        session->sync();
    }
    std::this_thread::sleep_for(20ms);
    session->button(rightButton, false);
    session->sync();
    EXPECT_TRUE(X11TestSession::waitForLine(app, [](const std::string& l) { return l == "action new"; }, 5s))
        << "the stroke runs File › New in the application\n" << fenro.log();
    platform::MainLoop::shared().reset();
}

} // namespace
} // namespace morvane
