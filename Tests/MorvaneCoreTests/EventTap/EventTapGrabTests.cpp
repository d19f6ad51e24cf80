#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace morvane {
namespace {

using platform::DeclaredButtonGrab;
using platform::DeclaredGrabs;
using platform::DeclaredKeyGrab;
using platform::InputEvent;
using platform::InputEventType;
using Type = InputEventType;
namespace EventFlag = platform::EventFlag;

class EventTapGrabTest : public testing::EventTapFixture {};

TEST_F(EventTapGrabTest, TheDeclarationFollowsTheConfiguration) {
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> configure;
        std::vector<DeclaredButtonGrab> buttons;
        bool wheel;
    };
    auto quiet = [](AppConfig& config) {
        config.general.enableSmoothMouseScrolling = false;
        config.general.invertMouseScrollDirection = false;
        config.general.enableGlobalEmergencyShortcuts = false;
        config.windowSwitcher.enabled = false;
        config.general.enableWindowShortcuts = false;
    };
    const std::vector<Case> cases{
        {"right trigger, whatever is held", [&](AppConfig& c) { quiet(c); }, {{.button = 1, .anyModifiers = true}}, false},
        {"left trigger needs its modifier exactly",
         [&](AppConfig& c) {
             quiet(c);
             c.general.triggerButton = TriggerButtonType::leftMouseWithCommand;
         },
         {{.button = 0, .modifiers = EventFlag::command}},
         false},
        {"mapped side buttons and a stroke button",
         [&](AppConfig& c) {
             quiet(c);
             c.sideButtons.button4Action = ActionModel{};
             c.sideButtons.useButton5ForGesture = true;
         },
         {{.button = 1, .anyModifiers = true}, {.button = 4, .anyModifiers = true}, {.button = 5, .anyModifiers = true}},
         false},
        {"window-anywhere resize: the modifier drag, with Shift, and the right button",
         [&](AppConfig& c) {
             quiet(c);
             c.general.enableAnywhereWindowResize = true;
         },
         {{.button = 1, .anyModifiers = true},
          {.button = 0, .modifiers = EventFlag::alternate},
          {.button = 0, .modifiers = EventFlag::alternate | EventFlag::shift},
          {.button = 1, .modifiers = EventFlag::alternate}},
         false},
        // No grab can ask for Fn (the server has no such modifier): asking anyway would take every
        // plain press of the left button.
        {"window-anywhere with Fn as its key declares no grab",
         [&](AppConfig& c) {
             quiet(c);
             c.general.enableAnywhereWindowResize = true;
             c.general.anywhereWindowDragModifier = WindowDragModifier::fnGlobe;
         },
         {{.button = 1, .anyModifiers = true}},
         false},
        {"smooth scrolling takes the wheel",
         [&](AppConfig& c) {
             quiet(c);
             c.general.enableSmoothMouseScrolling = true;
         },
         {{.button = 1, .anyModifiers = true}},
         true},
        {"a configured corner takes the wheel",
         [&](AppConfig& c) {
             quiet(c);
             c.general.cornerScroll.topRight = EdgeScrollAction::brightness;
         },
         {{.button = 1, .anyModifiers = true}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config;
        c.configure(config);
        const auto grabs = manager->declaredGrabs(config);
        EXPECT_EQ(grabs.buttons, c.buttons);
        EXPECT_EQ(grabs.wheel, c.wheel);
        EXPECT_TRUE(grabs.keys.empty());
        // No switcher and no smooth scroll running: a move with no button held matters to nothing.
        EXPECT_FALSE(grabs.pointerMoves);
    }

    // Hotkeys: the switcher's triggers (with Shift for reverse) and the emergency shortcuts.
    AppConfig noWindowKeys;
    noWindowKeys.general.enableWindowShortcuts = false;
    const auto keys = manager->declaredGrabs(noWindowKeys).keys;
    const auto chord = EventFlag::control | EventFlag::alternate | EventFlag::command;
    EXPECT_EQ(keys, (std::vector<DeclaredKeyGrab>{{.keyCode = 48, .modifiers = EventFlag::alternate},
                                                  {.keyCode = 48, .modifiers = EventFlag::alternate | EventFlag::shift},
                                                  {.keyCode = 50, .modifiers = EventFlag::alternate},
                                                  {.keyCode = 50, .modifiers = EventFlag::alternate | EventFlag::shift},
                                                  {.keyCode = 35, .modifiers = chord},
                                                  {.keyCode = 43, .modifiers = chord}}));
}

// The window hotkeys are declared, so the server hands them to the tap alone and not also to the
// window in front: every chord of the catalogue, and with "arrows and Return only" just those.
TEST_F(EventTapGrabTest, TheWindowHotkeysAreDeclaredAsTheirScopeLeavesThem) {
    const auto window = EventFlag::control | EventFlag::alternate;
    const auto display = window | EventFlag::command;
    const auto windowKeys = [&](const AppConfig& config) {
        std::vector<DeclaredKeyGrab> found;
        for (const auto& key : manager->declaredGrabs(config).keys) {
            if (key.modifiers == window || (key.modifiers == display && key.keyCode != 35 && key.keyCode != 43)) found.push_back(key);
        }
        return found;
    };
    const auto has = [](const std::vector<DeclaredKeyGrab>& keys, std::uint16_t code, std::uint64_t modifiers) {
        return std::ranges::find(keys, DeclaredKeyGrab{.keyCode = code, .modifiers = modifiers}) != keys.end();
    };
    AppConfig config;
    const auto all = windowKeys(config);
    for (std::uint16_t key = 0; key < 128; ++key) {
        for (const auto modifiers : {window, display}) {
            const bool inCatalogue = WindowShortcutCatalog::action(key, modifiers, config.general.windowSnapPreset).has_value();
            EXPECT_EQ(has(all, key, modifiers), inCatalogue) << "key " << key << " modifiers " << modifiers;
        }
    }
    EXPECT_TRUE(has(all, 123, window)) << "Super+Alt+Left";
    EXPECT_TRUE(has(all, 124, display)) << "Ctrl+Super+Alt+Right";

    config.general.windowShortcutScope = WindowShortcutScope::arrowsOnly;
    const auto arrows = windowKeys(config);
    EXPECT_FALSE(arrows.empty());
    for (const auto& key : arrows) EXPECT_TRUE(WindowShortcutCatalog::isArrowOrControlKey(key.keyCode)) << key.keyCode;

    config.general.enableWindowShortcuts = false;
    EXPECT_TRUE(windowKeys(config).empty());
}

TEST_F(EventTapGrabTest, TheBackendHearsTheDeclarationOnStartOnChangeAndDuringAGesture) {
    EXPECT_EQ(events().declaredGrabs(), DeclaredGrabs{});
    ASSERT_TRUE(manager->start());
    auto declared = events().declaredGrabs();
    EXPECT_EQ(declared, manager->declaredGrabs(*config));
    EXPECT_FALSE(std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 53, .anyModifiers = true}));

    // A configuration change is declared before the next event is decided.
    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::middleMouse; });
    inject(mouse(Type::mouseMoved, {10, 10}));
    declared = events().declaredGrabs();
    EXPECT_EQ(declared.buttons.front(), (DeclaredButtonGrab{.button = 2, .anyModifiers = true}));

    // Or at once when the configuration is published.
    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::sideButtonBack; });
    platform::NotificationCenter::defaultCenter().post(std::string(ConfigManager::configChangedNotification));
    EXPECT_EQ(events().declaredGrabs().buttons.front(), (DeclaredButtonGrab{.button = 3, .anyModifiers = true}));

    // While a gesture runs, Escape may be swallowed, but only once its press is no longer a
    // click (PlainClickMainThreadTest); afterwards not any more.
    {
        std::lock_guard guard(manager->tapStateLockForTesting());
        (void)manager->beginTrackedGesture(std::nullopt);
    }
    declared = events().declaredGrabs();
    EXPECT_FALSE(std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 53, .anyModifiers = true}));
    {
        std::lock_guard guard(manager->tapStateLockForTesting());
        manager->resetGestureState();
    }
    declared = events().declaredGrabs();
    EXPECT_FALSE(std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 53, .anyModifiers = true}));

    // A switcher opened away from the tap (a stroke's action, a menu) takes every key at once,
    // before any event comes: the first key pressed would go to the window in front otherwise.
    const UUID session = UUID::random();
    ASSERT_TRUE(manager->windowSwitcherGate().tryActivateInteractiveSticky(session));
    declared = events().declaredGrabs();
    EXPECT_TRUE(std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 36, .anyModifiers = true}));
    EXPECT_TRUE(declared.pointerMoves);
    manager->windowSwitcherGate().deactivate(session);

    // A window of ours opening for typing holds every key until it has the focus, then none.
    const auto hold = manager->holdKeysForOpeningWindow(0.6);
    declared = events().declaredGrabs();
    EXPECT_TRUE(std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 0, .anyModifiers = true}));
    EXPECT_TRUE(std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 36, .anyModifiers = true}));
    manager->releaseKeysForOpeningWindow(hold);
    declared = events().declaredGrabs();
    EXPECT_FALSE(std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 0, .anyModifiers = true}));

    // Nothing stays declared once listening stopped and the tap is gone.
    manager->stop();
    loop().runUntilIdle();
    EXPECT_EQ(events().declaredGrabs(), DeclaredGrabs{});
}

// The hold of the keys for an opening window ends by its deadline on the tap's side while the
// main loop runs nothing at all (a main thread busy with something long): the keys it kept go on
// to the window with the focus, and the owner's late release ends no hold begun since.
TEST_F(EventTapGrabTest, AHoldForAnOpeningWindowEndsByItsDeadlineWhateverTheMainThreadDoes) {
    manager->stop();
    loop().runUntilIdle();
    std::mutex lock;
    std::vector<bool> passedKeysHeld;
    std::vector<double> deadlines;
    std::function<void()> due;
    auto io = makeEnvironment();
    io.holdPassedKeys = [&](bool hold) {
        std::lock_guard guard(lock);
        passedKeysHeld.push_back(hold);
    };
    io.holdDeadline = [&](double seconds, std::function<void()> work) {
        std::lock_guard guard(lock);
        deadlines.push_back(seconds);
        due = std::move(work);
        return WindowFocusTimer{[&] {
            std::lock_guard guard(lock);
            due = nullptr;
        }};
    };
    manager = EventTapManager::create(std::move(io), delivery);
    ASSERT_TRUE(manager->start());
    const auto anyKey = [&] {
        const auto declared = events().declaredGrabs();
        return std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 0, .anyModifiers = true}) > 0;
    };

    const auto first = manager->holdKeysForOpeningWindow(0.6);
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(manager->isHoldingKeysForOpeningWindow());
    EXPECT_TRUE(anyKey());
    // A second window opening joins the hold and has its own time for the focus.
    EXPECT_EQ(manager->holdKeysForOpeningWindow(0.6), first);
    EXPECT_EQ(deadlines, (std::vector<double>{0.6, 0.6}));

    // The deadline comes on a thread of its own; the main loop is not run.
    std::thread([&] {
        std::function<void()> work;
        {
            std::lock_guard guard(lock);
            work = due;
        }
        ASSERT_TRUE(work);
        work();
    }).join();
    EXPECT_FALSE(manager->isHoldingKeysForOpeningWindow());
    EXPECT_FALSE(anyKey());
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(passedKeysHeld, (std::vector<bool>{true, false})) << "the kept key is handed on";
        EXPECT_FALSE(due) << "the deadline is spent";
    }

    const auto second = manager->holdKeysForOpeningWindow(0.6);
    EXPECT_NE(second, first);
    manager->releaseKeysForOpeningWindow(first);
    EXPECT_TRUE(manager->isHoldingKeysForOpeningWindow()) << "a late release of the ended hold ends nothing";
    manager->releaseKeysForOpeningWindow(second);
    EXPECT_FALSE(manager->isHoldingKeysForOpeningWindow());
    std::lock_guard guard(lock);
    EXPECT_FALSE(due) << "a release cancels its deadline";
    EXPECT_EQ(passedKeysHeld, (std::vector<bool>{true, false, true, false}));
}

// A switcher opened on the main thread (a menu, a stroke's action handed to it) shows its panel
// once the opening returns: by then the main thread has waited, up to a quarter second, for the
// server to hold the keys just declared, or the first key would still go to the window in front.
// Opened elsewhere (the tap thread, which must never wait), nothing waits.
TEST_F(EventTapGrabTest, ASwitcherOpenedOnTheMainThreadWaitsForTheServerToHoldItsKeysBeforeThePanelShows) {
    manager->stop();
    loop().runUntilIdle();
    struct Wait {
        double seconds;
        bool returnDeclared;
    };
    std::mutex lock;
    std::vector<Wait> waits;
    auto io = makeEnvironment();
    io.awaitDeclaredGrabs = [&](double seconds) {
        const auto declared = events().declaredGrabs();
        std::lock_guard guard(lock);
        waits.push_back({seconds, std::count(declared.keys.begin(), declared.keys.end(), DeclaredKeyGrab{.keyCode = 36, .anyModifiers = true}) > 0});
    };
    manager = EventTapManager::create(std::move(io), delivery);
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(waits.empty());

    const UUID session = UUID::random();
    ASSERT_TRUE(manager->windowSwitcherGate().tryActivateInteractiveSticky(session));
    // What shows the panel runs from here on.
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(waits.size(), 1u) << "the panel would show before the server holds the keys";
        EXPECT_DOUBLE_EQ(waits[0].seconds, 0.25);
        EXPECT_TRUE(waits[0].returnDeclared) << "it waits for the declaration that takes the keys";
    }
    manager->windowSwitcherGate().deactivate(session);

    std::thread([&] {
        const UUID other = UUID::random();
        EXPECT_TRUE(manager->windowSwitcherGate().tryActivateInteractiveSticky(other));
        manager->windowSwitcherGate().deactivate(other);
    }).join();
    std::lock_guard guard(lock);
    EXPECT_EQ(waits.size(), 1u) << "a session opened off the main thread waited";
}

TEST_F(EventTapGrabTest, StrictModeRefusesAnUndeclaredSwallowAndCountsIt) {
    ASSERT_TRUE(manager->start());
    // A feature that would swallow every left press: the left button is not declared (the
    // trigger is the right button), so the presses reach the application and are counted.
    manager->setFeatureStandInForTesting([](EventTapManager&, InputEventType type, InputEvent&) -> std::optional<TapDecision> {
        if (type == Type::leftMouseDown || type == Type::leftMouseUp || type == Type::rightMouseDown ||
            type == Type::rightMouseUp) {
            return TapDecision::swallow;
        }
        return std::nullopt;
    });
    inject(mouse(Type::leftMouseDown, {10, 10}));
    inject(mouse(Type::leftMouseUp, {10, 10}));
    EXPECT_EQ(receivedTypes(), (std::vector<Type>{Type::leftMouseDown, Type::leftMouseUp}));
    EXPECT_EQ(events().refusedSwallowCount(), 2u);

    // The declared right press is swallowed, and so is its release inside the grab.
    desktop->clearReceivedEvents();
    inject(mouse(Type::rightMouseDown, {10, 10}, 1));
    inject(mouse(Type::rightMouseUp, {10, 10}, 1));
    EXPECT_TRUE(receivedTypes().empty());
    EXPECT_EQ(events().refusedSwallowCount(), 2u);
}

} // namespace
} // namespace morvane
