// A click on another application's close or minimise control hands focus on to the next window
// when "Auto focus on window close" is on: the tap asks for it with the clicked window.
#include "GestureTestSupport.hpp"

#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Replaces the slow parts of a click with callbacks the test controls: the element read is held
// back until asked for, its result is preset, and the request to focus the next window is written
// down instead of carried out.
class FocusAfterCloseClickTest : public testing::GestureEndToEndTest {
protected:
    // What the pretended element read reports as the control's action; empty stands for a button
    // that does nothing to the window.
    std::optional<WindowActionType> clickedControl;
    std::vector<std::pair<std::optional<std::uint32_t>, std::optional<std::int32_t>>> focusNextCalls;
    // Background work handed over by the engine, kept here until the test runs it.
    std::vector<std::function<void()>> pendingReads;

    void startWith(bool autoFocus, std::optional<WindowActionType> control) {
        clickedControl = control;
        setConfig([autoFocus](AppConfig& c) { c.general.enableAutoFocusOnWindowClose = autoFocus; });
        restartWith([this](EventTapEnvironment& io) {
            // Nothing runs by itself, so the test can place the read exactly between the press and
            // the release.
            io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); };
            // Answers the same for every point. The role is AXButton in all cases, so only the
            // window action tells a close button from a plain one.
            io.passive = [this](platform::Point, const std::optional<WindowClickHint>&, const PassivePress&) {
                PassiveClickAction click;
                click.bundleIdentifier = "com.example.editor";
                click.role = "AXButton";
                click.windowAction = clickedControl;
                return std::optional(click);
            };
            // The cached window list's top window under the click, as the running program reads it.
            io.liveTopStandardWindowAt = [this](platform::Point) -> std::optional<EventTapWindowAt> {
                // The window covers the whole display, so the click at {300, 300} lies inside it.
                return EventTapWindowAt{static_cast<std::uint32_t>(appWindow), static_cast<std::int32_t>(appPid), {{0, 0}, {1440, 900}}};
            };
            io.focusNext = [this](std::optional<std::uint32_t> window, std::optional<std::int32_t> pid) {
                focusNextCalls.emplace_back(window, pid);
            };
        });
    }
    // The order is press, read, release: the read's result has to be there before the button comes
    // up.
    void clickAndReadTheElement() {
        send(button(platform::InputEventType::leftMouseDown, {300, 300}, 0));
        // The list is emptied before the work runs, so a job that queues another does not change
        // the list being walked. Such a later job waits for the next call.
        auto reads = std::move(pendingReads);
        pendingReads.clear();
        for (auto& read : reads) read();
        // Lets anything the read posted to the main loop arrive before the release is sent.
        loop().runUntilIdle();
        send(button(platform::InputEventType::leftMouseUp, {300, 300}, 0));
        loop().runUntilIdle();
    }
};

TEST_F(FocusAfterCloseClickTest, OnlyACloseOrMinimiseClickWithTheSettingOnHandsFocusOn) {
    struct Case {
        const char* name;
        bool autoFocus;
        std::optional<WindowActionType> control;
        bool handsFocusOn;
    };
    // The second pair of rows gives the limits: a button without a window action does nothing even
    // with the setting on, and a close button does nothing with it off.
    const Case cases[] = {
        {"close button", true, WindowActionType::closeWindow, true},
        {"minimise button", true, WindowActionType::minimize, true},
        {"a plain button", true, std::nullopt, false},
        {"close button, setting off", false, WindowActionType::closeWindow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so calls from the previous case would otherwise be counted
        // again.
        focusNextCalls.clear();
        startWith(c.autoFocus, c.control);
        clickAndReadTheElement();
        if (c.handsFocusOn) {
            // Stops here on a wrong count, because the next line reads the first entry.
            ASSERT_EQ(focusNextCalls.size(), 1u);
            // The window must be the one found under the click, passed on unchanged.
            EXPECT_EQ(focusNextCalls[0].first, std::optional<std::uint32_t>(static_cast<std::uint32_t>(appWindow)));
        } else {
            EXPECT_TRUE(focusNextCalls.empty());
        }
    }
}

// Command-W hands focus on only where it closes a window: in an application the tables do not
// know, what its menus (as the menu cache read them) bind to closing a tab and a window decides.
TEST_F(FocusAfterCloseClickTest, CommandWFollowsTheWindowCloseOnlyWhereTheCachedMenusDoNotCloseATabWithIt) {
    const auto commandW = CanonicalShortcutKey::make(13, {KeyModifier::command});
    const auto shiftCommandW = CanonicalShortcutKey::make(13, {KeyModifier::shift, KeyModifier::command});
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, CanonicalShortcutKey>> menu;
        bool followsUp;
    };
    // In the first row Command-W is bound only to Close Tab, since Close Window needs Shift as
    // well, so nothing follows. In the second both titles share the key, and the window close
    // counts. With no menus read there is no sign of a tab close, and the key is taken as closing
    // the window.
    const Case cases[] = {
        {"tabs and windows closed apart", {{"Close Tab", commandW}, {"Close Window", shiftCommandW}}, false},
        {"one key closes both", {{"Close Tab", commandW}, {"Close Window", commandW}}, true},
        {"only windows", {{"Close Window", commandW}}, true},
        {"no menus read", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppMenuShortcutHelper::Environment env;
        // Builds the catalog from the case's own rows, putting each title under a File menu.
        env.catalogFetcher = [&c](AppMenuShortcutHelper::PID, const std::string& bundle, const std::string& name, const std::string&,
                                  const std::string& layout) {
            std::vector<AppMenuCommand> commands;
            for (const auto& [title, key] : c.menu) {
                commands.push_back(AppMenuCommand::make(bundle, name, "", {"File", title}, title, key, std::nullopt, true, layout));
            }
            return commands;
        };
        // No application is ignored, the layout is fixed and each process is its own host, so the
        // catalog depends on nothing but the case.
        env.ignoredAppChecker = [](auto, auto, auto) { return false; };
        env.layoutIdentifier = [] { return std::string("us"); };
        env.resolveHost = [](AppMenuShortcutHelper::PID pid, const std::optional<std::string>&) { return pid; };
        // The catalog is loaded before the key is sent, because the tap side below asks only for
        // menu commands already cached.
        const auto menus = AppMenuShortcutHelper::create(std::move(env));
        (void)menus->loadCatalog(appPid, std::string("org.example.notes"));

        // Each background job is counted as a follow-up below, so shortcut learning is switched
        // off to keep it out of the count.
        setConfig([](AppConfig& config) {
            config.general.enableAutoFocusOnWindowClose = true;
            config.general.enableKeyboardShortcutLearning = false;
        });
        std::size_t followUps = 0;
        restartWith([&](EventTapEnvironment& io) {
            // The job is counted but not run: the test is about whether a follow-up is scheduled,
            // not what it does.
            io.background = [&followUps](std::function<void()>) { ++followUps; };
            // The bundle differs from the fixture's editor, while the process ID is still the
            // fixture's, matching the one the catalog was loaded for.
            io.frontBundle = [] { return std::optional<std::string>("org.example.notes"); };
            io.frontPID = [this] { return static_cast<std::int32_t>(appPid); };
            // Captures the shared pointer by value, which keeps the menu helper alive as long as
            // the environment uses it.
            io.frontMenuCommands = [menus](std::int32_t pid, const std::optional<std::string>& bundle) {
                return menus->cachedMenuCommands(pid, bundle, platform::clock().wall());
            };
        });
        auto key = platform::InputEvent::keyboard(13, true, platform::EventFlag::command);
        send(key);
        EXPECT_EQ(followUps, c.followsUp ? 1u : 0u);
    }
}

// The close chords of this desktop follow the window close too: the window manager's Alt+F4 (its
// Option in the stored form) as well as the application's Ctrl+W; other chords of F4 do not.
TEST_F(FocusAfterCloseClickTest, TheWindowManagersCloseChordFollowsTheWindowClose) {
    namespace F = platform::EventFlag;
    struct Case {
        const char* name;
        std::uint16_t keyCode;
        platform::EventFlags flags;
        bool autoFocus;
        bool followsUp;
    };
    // The modifiers must match exactly. Alt+F4 passes, but adding Shift or Ctrl to it, or dropping
    // Alt, gives no follow-up. The command flag stands for Ctrl here, as the Ctrl+W row shows.
    const Case cases[] = {
        {"Alt+F4", 118, F::alternate, true, true},
        {"Alt+F4, setting off", 118, F::alternate, false, false},
        {"F4 alone", 118, 0, true, false},
        {"Alt+Shift+F4", 118, F::alternate | F::shift, true, false},
        {"Ctrl+Alt+F4 (a console switch)", 118, F::alternate | F::command, true, false},
        {"Alt+F3", 99, F::alternate, true, false},
        {"Ctrl+W", 13, F::command, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setConfig([&c](AppConfig& config) {
            config.general.enableAutoFocusOnWindowClose = c.autoFocus;
            config.general.enableKeyboardShortcutLearning = false;
        });
        // Starts from zero for each case, and the environment is rebuilt to count into this
        // variable.
        std::size_t followUps = 0;
        restartWith([&](EventTapEnvironment& io) {
            io.background = [&followUps](std::function<void()>) { ++followUps; };
            io.frontBundle = [] { return std::optional<std::string>("org.example.notes"); };
            io.frontPID = [this] { return static_cast<std::int32_t>(appPid); };
            // No menu commands are known, so Ctrl+W is not held back by a tab binding.
            io.frontMenuCommands = [](std::int32_t, const std::optional<std::string>&) { return std::vector<AppMenuCommand>{}; };
        });
        auto key = platform::InputEvent::keyboard(c.keyCode, true, c.flags);
        send(key);
        // Comparing the exact count also catches a chord that schedules its follow-up twice.
        EXPECT_EQ(followUps, c.followsUp ? 1u : 0u);
    }
}

} // namespace
} // namespace morvane
