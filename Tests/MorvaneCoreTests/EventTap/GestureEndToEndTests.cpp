/*
 * Drives whole mouse strokes and clicks through the tap manager on a virtual desktop and checks
 * three outlets: what the delegate heard, what delivery was asked to submit, and what the
 * application received. A test sets the configuration, sometimes rebuilds the manager over a
 * changed environment, then sends events with the stroke and click helpers, which drain the main
 * loop before returning. The recorders accumulate across strokes within a test, so expectations on
 * exactly one submission depend on clearing them in between, or on not clearing them where an
 * unchanged count is the proof. Swallowing is checked through an empty list of received button
 * events.
 */
#include "GestureTestSupport.hpp"
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace morvane {
namespace {

using testing::GestureEndToEndTest;

namespace EventField = platform::EventField;
using platform::InputEvent;
using platform::InputEventType;
using platform::Point;
using Type = InputEventType;

TEST_F(GestureEndToEndTest, RightButtonStrokeRunsItsRuleAndTheApplicationSeesNoneOfIt) {
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    EXPECT_TRUE(receivedButtonEvents().empty());
    // Three is the least a previewed stroke can leave: one start, at least one update and one end.
    // The number of updates is left open; only the first and last calls are fixed.
    ASSERT_GE(strokes->calls.size(), 3u);
    EXPECT_EQ(strokes->calls.front(), "start");
    EXPECT_GE(strokes->count("update"), 1);
    EXPECT_EQ(strokes->calls.back(), "end");
    ASSERT_EQ(strokes->ends.size(), 1u);
    EXPECT_EQ(strokes->ends[0].pattern, "R");
    ASSERT_TRUE(strokes->ends[0].rule);
    EXPECT_EQ(strokes->ends[0].rule->action, maximize);
    // The live preview named the rule the release ran.
    ASSERT_FALSE(strokes->candidates.empty());
    EXPECT_EQ(strokes->candidates.back(), strokes->ends[0].rule);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
    EXPECT_FALSE(onlyAction()->points.empty());
    EXPECT_EQ(events().refusedSwallowCount(), 0u);
}

TEST_F(GestureEndToEndTest, PreviewsAreSentOnlyWhileSomethingShowsThemAndTheStrokeRunsEitherWay) {
    struct Case {
        bool trail, badge, previews;
    };
    // The expected value is the OR of the two settings: either display alone is enough for
    // updates, and only the fourth case, with both off, expects none.
    for (const Case c : {Case{true, true, true}, Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        setConfig([&](AppConfig& config) {
            config.general.showGestureTrail = c.trail;
            config.general.showActionHUD = c.badge;
        });
        loop().runUntilIdle();
        // Both records are emptied for each case; otherwise updates from the trail-on cases would
        // still be counted in the last case, which expects zero.
        strokes->calls.clear();
        strokes->ends.clear();
        stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
        const std::string label = std::string("trail ") + (c.trail ? "on" : "off") + ", badge " + (c.badge ? "on" : "off");
        EXPECT_EQ(strokes->count("update") > 0, c.previews) << label;
        ASSERT_EQ(strokes->ends.size(), 1u) << label;
        // Checked in the fourth case too: with no update sent, the release must still resolve the
        // pattern to a rule by itself.
        EXPECT_TRUE(strokes->ends[0].rule) << label;
    }
}

// The preview and the release resolve against the rule vocabulary the environment hands out for
// the application under the press, asked for once per gesture with the configuration of the press:
// a commit during the stroke does not change what the previews name; the release's binding check
// then refuses the rule that is no longer bound.
TEST_F(GestureEndToEndTest, PreviewAndReleaseResolveAgainstThePressVocabulary) {
    struct Ask {
        std::shared_ptr<const AppConfig> config;
        std::optional<std::string> bundle;
    };
    // Shared, because the recording lambda lives on inside the manager's environment while the
    // test reads the same list.
    auto asks = std::make_shared<std::vector<Ask>>();
    restartWith([asks](EventTapEnvironment& io) {
        auto live = io.strokeRules;
        // A failed ASSERT inside a lambda returns from the lambda alone, not from the test. The
        // wrapper would then not be installed and the list would stay empty, which the later check
        // for an empty list turns into a stop before its first element is read.
        ASSERT_TRUE(live);
        // The wrapper records the question and passes it on to the copied operation, so resolution
        // behaves as it does without the recorder. The bundle is copied into a string because a
        // string_view does not own its characters and the record outlives the call.
        io.strokeRules = [asks, live](const std::shared_ptr<const AppConfig>& config, std::optional<std::string_view> bundle) {
            asks->push_back({config, bundle ? std::optional<std::string>(*bundle) : std::nullopt});
            return live(config, bundle);
        };
    });
    // Does by hand what the stroke helper does, since the configuration has to change between two
    // drags. The two calls send 30 drags each, at x = 105 to 250 and x = 255 to 400, 10 ms apart.
    const auto drag = [&](int from, int to) {
        for (int x = from; x <= to; x += 5) {
            clock().advance(0.01);
            send(button(Type::rightMouseDragged, {double(x), 400}, 1));
        }
    };
    // Keeps the configuration object in force at the press. The later comparison is between shared
    // pointers, so it holds only for this very object and not for an equal copy.
    const auto atPress = std::shared_ptr<const AppConfig>(config);
    strokes->calls.clear();
    send(button(Type::rightMouseDown, {100, 400}, 1));
    drag(105, 250);
    const auto previewsBeforeCommit = strokes->candidates.size();
    // Commits a different action for the same pattern while the button is down. If the previews
    // looked at the new configuration, the candidates after this point would name minimize instead
    // of maximize.
    setConfig([&](AppConfig& c) { c.profiles[0].rules = {rule("R", minimize)}; });
    drag(255, 400);
    EXPECT_EQ(asks->size(), 1u) << "the press asks once; previews ask nothing";
    inject(button(Type::rightMouseUp, {400, 400}, 1));
    loop().runUntilIdle();

    ASSERT_FALSE(asks->empty());
    EXPECT_EQ((*asks)[0].config, atPress);
    EXPECT_EQ((*asks)[0].bundle, std::optional<std::string>("com.example.editor"));
    ASSERT_GT(previewsBeforeCommit, 0u);
    // Guards the loop below: previews must have arrived on both sides of the commit, or the loop
    // would prove nothing about the second half of the stroke.
    ASSERT_GT(strokes->candidates.size(), previewsBeforeCommit);
    for (const auto& candidate : strokes->candidates) {
        ASSERT_TRUE(candidate);
        EXPECT_EQ(candidate->action, maximize);
    }
    // The pattern still resolves to the press's maximize rule, but that rule is no longer bound at
    // release, so neither it nor the new minimize rule is submitted and the delegate hears a
    // cancel.
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(strokes->calls.back(), "cancel");

    // The next gesture takes the committed rules.
    strokes->candidates.clear();
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    // The ends were not cleared after the refused stroke, so a size of one also shows that the
    // refused stroke recorded no end.
    ASSERT_EQ(strokes->ends.size(), 1u);
    ASSERT_TRUE(strokes->ends[0].rule);
    EXPECT_EQ(strokes->ends[0].rule->action, minimize);
    EXPECT_EQ(strokes->candidates.back(), strokes->ends[0].rule);
}

// Without the operation the manager builds the vocabulary itself: the same rule runs.
TEST_F(GestureEndToEndTest, WithoutAVocabularySourceTheRulesOfThePressStillDecide) {
    // An empty std::function stands for an environment that offers no vocabulary operation.
    restartWith([](EventTapEnvironment& io) { io.strokeRules = nullptr; });
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    ASSERT_EQ(strokes->ends.size(), 1u);
    ASSERT_TRUE(strokes->ends[0].rule);
    EXPECT_EQ(strokes->ends[0].rule->action, maximize);
    EXPECT_EQ(strokes->candidates.back(), strokes->ends[0].rule);
    ASSERT_NE(onlyAction(), nullptr);
}

TEST_F(GestureEndToEndTest, ShortStillPressAsksForTheClickAndALongOneIsDropped) {
    // The two presses differ only in how long they are held: 0.3 s counts as a click to replay,
    // 1.3 s does not. Neither draws anything, so the delegate hears a dismiss in both cases rather
    // than an end or a cancel.
    click(Type::rightMouseDown, Type::rightMouseUp, 1, {200, 300}, 0.3);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 1u);
    EXPECT_EQ(onlyClick()->point, (Point{200, 300}));
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    EXPECT_TRUE(receivedButtonEvents().empty());  // the replay is input delivery's

    submitted.clear();
    strokes->calls.clear();
    click(Type::rightMouseDown, Type::rightMouseUp, 1, {200, 300}, 1.3);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    EXPECT_TRUE(receivedButtonEvents().empty());
}

// The lines of a still press and release, word for word after the time: a reader of a dump or a
// report takes them apart by these words.
TEST_F(GestureEndToEndTest, AStillPressWritesItsLinesWordForWord) {
    // Empties the recorder first, so that lines logged while the fixture started the manager are
    // not matched against the two patterns.
    FenroLog::clearFlightRecorder();
    click(Type::rightMouseDown, Type::rightMouseUp, 1, {200, 300.5}, 0.3);
    ASSERT_NE(onlyClick(), nullptr);
    // The patterns are regular expressions in raw strings, with brackets and dots escaped. Process
    // and window numbers vary, so they match any digits or nil, while the point, button and flags
    // are fixed. The y of 300.5 pins down both number forms: 200 is written without a fraction and
    // 300.5 with one. The 0.3 s hold appears as 0.300s.
    EXPECT_EQ(testing::unmatchedRingMessages({
                  R"(\[DEBUG\] \[EventTap\] · gesture start point=\(200, 300\.5\) front=\d+ owner=(\d+|nil) window=(\d+|nil) eventWindow=-?\d+)",
                  R"(\[DEBUG\] \[EventTap\] · gesture end \(click replay\) button=1 shouldReplay=true exceeded=false isShortPress=true elapsed=0\.300s point=\(200, 300\.5\))",
              }),
              "");
}

TEST_F(GestureEndToEndTest, HoldForMenuReplaysWhileHeldAndSwallowsTheLaterRelease) {
    setConfig([](AppConfig& c) { c.general.holdRightClickForImmediateMenu = true; });
    inject(button(Type::rightMouseDown, {200, 300}, 1));
    // The loop runs with the button still down, so the click found next was caused by the hold and
    // not by a release.
    loop().runFor(0.3);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 1u);
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    inject(button(Type::rightMouseUp, {200, 300}, 1));
    loop().runUntilIdle();
    EXPECT_TRUE(receivedButtonEvents().empty());
    // Still one submission after the release: the click handed over during the hold must not be
    // given back a second time, and the release must not reach the application without its press.
    EXPECT_EQ(submitted.size(), 1u);

    // Moving 6 points before the timer keeps the gesture.
    submitted.clear();
    strokes->calls.clear();
    // The second drag is already 10 points from the press after 20 ms, well before the hold would
    // act. The 200 points downward then resolve to D, which is bound to minimize.
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {100, 600}});
    EXPECT_EQ(strokes->calls.back(), "end");
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, minimize);
}

TEST_F(GestureEndToEndTest, SideButtonAsTriggerAndAsMappedButton) {
    setConfig([&](AppConfig& c) {
        c.sideButtons.useButton4ForGesture = true;
        c.sideButtons.button4Action = sideAction;
        c.sideButtons.button3Action = sideAction;
    });
    // Which buttons act as triggers or carry an action has just changed, so the declared grabs are
    // renewed before the first press of those buttons.
    manager->renewDeclaredGrabs();
    // A trigger: a stroke runs the rule; a short press runs the button's own action.
    stroke(Type::otherMouseDown, Type::otherMouseDragged, Type::otherMouseUp, 4, {{100, 400}, {400, 400}});
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
    submitted.clear();
    click(Type::otherMouseDown, Type::otherMouseUp, 4, {200, 300}, 0.2);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, sideAction);
    // A short press has no path, so its action carries a single point, the place of the press.
    EXPECT_EQ(onlyAction()->points, (std::vector<Point>{{200, 300}}));

    // Not a trigger, mapped: the press runs the action at once and the release is swallowed.
    submitted.clear();
    click(Type::otherMouseDown, Type::otherMouseUp, 3, {200, 300}, 0.2);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, sideAction);
    EXPECT_TRUE(receivedButtonEvents().empty());
    // The calls were never cleared in this test: button 4 opened one gesture for the stroke and
    // one for the short press. Button 3 runs its action without opening any, so the count stays at
    // two.
    EXPECT_EQ(strokes->count("start"), 2);
}

TEST_F(GestureEndToEndTest, LeftTriggerWithItsModifierAndTheMiddleTrigger) {
    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::leftMouseWithOption; });
    manager->renewDeclaredGrabs();
    const auto option = platform::EventFlag::alternate;
    // The modifier flag goes on the press, the drags and the release alike. The same button
    // without it is not a trigger, as the plain click further down shows.
    stroke(Type::leftMouseDown, Type::leftMouseDragged, Type::leftMouseUp, 0, {{100, 400}, {400, 400}}, option);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
    submitted.clear();
    click(Type::leftMouseDown, Type::leftMouseUp, 0, {200, 300}, 0.2, option);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 0u);
    EXPECT_TRUE(receivedButtonEvents().empty());
    // A plain left click is the application's.
    submitted.clear();
    click(Type::leftMouseDown, Type::leftMouseUp, 0, {200, 300}, 0.1);
    EXPECT_TRUE(submitted.empty());
    // Both halves must arrive, in order. The list held nothing before this click, as checked after
    // the click with the modifier, so it can be compared whole.
    EXPECT_EQ(receivedButtonEvents(), (std::vector<Type>{Type::leftMouseDown, Type::leftMouseUp}));

    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::middleMouse; });
    manager->renewDeclaredGrabs();
    stroke(Type::otherMouseDown, Type::otherMouseDragged, Type::otherMouseUp, 2, {{100, 400}, {100, 700}});
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, minimize);
    submitted.clear();
    click(Type::otherMouseDown, Type::otherMouseUp, 2, {200, 300}, 0.2);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 2u);
    // Covers the entire test, across both trigger changes: no event that was to be swallowed had
    // already passed beyond recall.
    EXPECT_EQ(events().refusedSwallowCount(), 0u);
}

// While another client holds the pointer (an open pop-up menu) a trigger press reaches it before
// the taps see it: that client has the click, so nothing is given back to it a second time, and a
// stroke drawn then is its drag, with no rule run. Once it lets go, strokes and clicks are ours.
TEST_F(GestureEndToEndTest, WhileAnotherClientHoldsThePointerNoTriggerPressIsTakenNorGivenBack) {
    struct Case {
        const char* name;
        TriggerButtonType trigger;
        Type down, drag, up;
        std::uint32_t number;
        platform::EventFlags flags;
    };
    const Case cases[] = {
        {"right", TriggerButtonType::rightMouse, Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, 0},
        {"middle", TriggerButtonType::middleMouse, Type::otherMouseDown, Type::otherMouseDragged, Type::otherMouseUp, 2, 0},
        {"left with Option", TriggerButtonType::leftMouseWithOption, Type::leftMouseDown, Type::leftMouseDragged, Type::leftMouseUp,
         0, platform::EventFlag::alternate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setConfig([&](AppConfig& config) { config.general.triggerButton = c.trigger; });
        manager->renewDeclaredGrabs();
        // Set after the grabs are renewed and before any press, so both the click and the stroke
        // of this half fall under the foreign hold.
        events().setPointerHeldElsewhere(true);
        submitted.clear();
        strokes->calls.clear();
        // The received list is compared exactly with one press and one release, so events left
        // from the previous trigger's round have to go first.
        desktop->clearReceivedEvents();
        click(c.down, c.up, c.number, {200, 300}, 0.2, c.flags);
        EXPECT_TRUE(submitted.empty()) << "the click is not given back: its holder has it";
        EXPECT_EQ(receivedButtonEvents(), (std::vector<Type>{c.down, c.up}));
        stroke(c.down, c.drag, c.up, c.number, {{100, 400}, {400, 400}}, c.flags);
        EXPECT_TRUE(submitted.empty()) << "no rule runs for a stroke its holder has";
        // Covers the click as well as the stroke, since the calls were cleared before both: a
        // press that belongs to another client must not even open a gesture.
        EXPECT_EQ(strokes->count("start"), 0);
        EXPECT_FALSE(manager->isGestureTracking());

        events().setPointerHeldElsewhere(false);
        submitted.clear();
        // The stroke made under the hold did reach the application, so the list is emptied before
        // the second half, which ends by expecting it to be empty.
        desktop->clearReceivedEvents();
        stroke(c.down, c.drag, c.up, c.number, {{100, 400}, {400, 400}}, c.flags);
        ASSERT_NE(onlyAction(), nullptr) << "a stroke runs its rule again";
        EXPECT_EQ(onlyAction()->action, maximize);
        submitted.clear();
        click(c.down, c.up, c.number, {200, 300}, 0.2, c.flags);
        ASSERT_NE(onlyClick(), nullptr) << "a plain click is handed back again";
        EXPECT_EQ(onlyClick()->button, c.number);
        EXPECT_TRUE(receivedButtonEvents().empty());
    }
}

TEST_F(GestureEndToEndTest, EscapeMidGestureCancelsAndTheRestOfThePressIsSwallowed) {
    inject(button(Type::rightMouseDown, {100, 400}, 1));
    for (int x = 105; x <= 200; x += 5) inject(button(Type::rightMouseDragged, {double(x), 400}, 1));
    // The Escape key goes down while the button is still held, after 20 drags have taken the
    // stroke 100 points to the right, far enough to be a drawn stroke rather than a still press.
    inject(InputEvent::keyboard(53, true));
    // The press was withheld from the application, so the drag and release after the cancel have
    // to be withheld too, or it would get a release for a press it never saw.
    inject(button(Type::rightMouseDragged, {210, 400}, 1));
    inject(button(Type::rightMouseUp, {210, 400}, 1));
    loop().runUntilIdle();
    EXPECT_EQ(strokes->calls.back(), "cancel");
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(receivedButtonEvents().empty());
    // The Escape that cancels the gesture is used up by it and does not reach the application as a
    // key press.
    for (const auto& event : received()) EXPECT_NE(event.type, Type::keyDown);
}

// The balanced-stream and closure invariants over interruptions of this issue's own gestures.
TEST_F(GestureEndToEndTest, InterruptionsKeepTheStreamBalancedAndCloseEveryGestureOnce) {
    // Each scenario interrupts a right-button gesture that has moved 40 points. The number of
    // clicks is the number of submissions expected in total, so zero also rules out that a rule
    // ran.
    struct Scenario {
        std::string name;
        std::function<void()> run;
        // The second press is a press of its own: its short release gives its click back.
        std::size_t clicks = 0;
    };
    const Point at{300, 300};
    const std::vector<Scenario> scenarios{
        {"second trigger press",
         [&] {
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseDragged, {340, 300}, 1));
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseUp, at, 1));
         },
         1},
        {"left click during a right gesture",
         [&] {
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseDragged, {340, 300}, 1));
             inject(button(Type::leftMouseDown, {340, 300}, 0));
             inject(button(Type::leftMouseUp, {340, 300}, 0));
             inject(button(Type::rightMouseUp, {340, 300}, 1));
         }},
        {"watchdog",
         [&] {
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseDragged, {340, 300}, 1));
             // Runs the loop for 10.5 seconds with the button down and no further events, so that
             // the watchdog closes the gesture. The release that follows comes after the gesture
             // is gone and must neither close it again nor arrive alone.
             loop().runFor(10.5);
             inject(button(Type::rightMouseUp, {340, 300}, 1));
         }},
    };
    for (const auto& scenario : scenarios) {
        strokes->calls.clear();
        submitted.clear();
        // The received list grows over all scenarios, so the position before the run marks where
        // this scenario's events begin.
        const auto before = received().size();
        scenario.run();
        loop().runUntilIdle();
        // Counts buttons held from the application's view, left and right together. A press
        // followed by its release goes 1, then 0; a release found at 0 has no press before it and
        // fails.
        int down = 0;
        const auto all = received();
        for (std::size_t i = before; i < all.size(); ++i) {
            const auto type = all[i].type;
            if (type == Type::rightMouseDown || type == Type::leftMouseDown) ++down;
            if (type == Type::rightMouseUp || type == Type::leftMouseUp) {
                EXPECT_GT(down, 0) << scenario.name << ": a release without its press";
                --down;
            }
        }
        EXPECT_TRUE(strokes->closesBalanced()) << scenario.name;
        // An interrupted gesture may close with a cancel or a dismiss, but not with an end, which
        // would report its stroke as completed.
        EXPECT_EQ(strokes->count("end"), 0) << scenario.name;
        EXPECT_EQ(submitted.size(), scenario.clicks) << scenario.name;
        EXPECT_FALSE(manager->isGestureTracking()) << scenario.name;
    }
}

// With no application in front the press over the bare desktop is the desktop's: the global
// rules apply, what needs no application runs, a shortcut is posted nowhere but said (and the
// stroke ends as one that ran nothing), and a plain click goes back for the window manager's menu.
// Without the desktop either, the press goes on unchanged.
// A press is left to an application the exclusions name by any of its names: the front one by its
// identifier, process or executable name, or the one the press lands on.
TEST_F(GestureEndToEndTest, APressOverAnExcludedApplicationIsLeftToIt) {
    struct Case {
        std::string what;
        std::vector<std::string> ignored;
        bool builtIn;
        EventTapProcessInfo front;
        bool strokeRuns;
    };
    // The three values are the identifier, the process name and the executable name. None of them
    // equals the editor's identifier, so the front application and the one under the press can be
    // excluded separately.
    const EventTapProcessInfo plainFront{"com.example.front", "Front", "front"};
    const std::vector<Case> cases{
        {"nothing excluded", {}, false, plainFront, true},
        {"the built-in list names none of them", {}, true, plainFront, true},
        {"the front application by its identifier", {"com.example.front"}, false, plainFront, false},
        {"the front application by its executable", {"front"}, false, plainFront, false},
        {"the application under the press", {"com.example.editor"}, false, plainFront, false},
        {"a built-in game in front by its process name", {}, true, {"com.example.front", "steam", "front"}, false},
        {"a built-in game in front, protection off", {}, false, {"com.example.front", "steam", "front"}, true},
        {"another application listed", {"com.example.other"}, true, plainFront, true},
        {"a front application without an identifier, by its executable", {"front-tool"}, false, {std::nullopt, "Front Tool", "front-tool"},
         false},
        {"a built-in game in front without an identifier", {}, true, {std::nullopt, "steam", "steam"}, false},
    };
    for (const Case& c : cases) {
        setConfig([&](AppConfig& config) {
            config.general.ignoredBundleIdentifiers = c.ignored;
            config.general.enableBuiltInGameAndCADProtection = c.builtIn;
        });
        // The manager is rebuilt for every case, and both lookups answer from the same record, so
        // the identifier and the process details cannot disagree. The record is copied into the
        // lambdas because they stay in the environment after this callback returns.
        restartWith([&](EventTapEnvironment& io) {
            io.frontBundle = [front = c.front] { return front.bundleId; };
            io.frontProcessInfo = [front = c.front] { return front; };
        });
        // The second press checks that the verdict holds beyond the first one, whether it is
        // worked out again or remembered.
        for (int press = 0; press < 2; ++press) {
            strokes->ends.clear();
            stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
            // A press left to the application opens no gesture, so no end is recorded; otherwise
            // each press adds exactly one, the list having been cleared just before.
            EXPECT_EQ(strokes->ends.size(), c.strokeRuns ? 1u : 0u) << c.what << " press " << press;
        }
    }
}

TEST_F(GestureEndToEndTest, OverTheBareDesktopTheGlobalRulesRunWhatNeedsNoApplication) {
    const ActionModel overview = ActionModel::system(SystemActionType::missionControl);
    ShortcutAction back;
    back.keyCode = 33;
    back.modifiers = {KeyModifier::command};
    const ActionModel shortcut{ActionModel::Shortcut{back}};
    setConfig([&](AppConfig& c) { c.profiles.front().rules = {rule("R", overview), rule("D", shortcut)}; });
    auto refusals = std::make_shared<std::vector<ActionModel>>();
    // Shared with the capture operation, which moves into the delivery controller, so that the
    // test can take the desktop away later without building a new one.
    auto desktopThere = std::make_shared<bool>(true);
    auto io = deliveryEnvironment();
    // Finds no application target at any point, which leaves the desktop capture below as the sole
    // source of a target.
    io.capture = [](std::optional<Point>) { return std::optional<InputDeliveryTarget>{}; };
    io.captureDesktop = [desktopThere](Point point) -> std::optional<InputDeliveryTarget> {
        if (!*desktopThere) return std::nullopt;
        InputDeliveryTarget target;
        target.front = {ownPid, 1000};
        target.point = point;
        target.current = [] { return true; };
        target.desktop = true;
        return target;
    };
    io.refused = [refusals](const ActionModel& action, const ActionExecutionResult&) { refusals->push_back(action); };
    // The running manager was created over the old delivery, so it is stopped before that is
    // replaced. The restart then builds a manager over the new one, which is why delivery has to
    // be assigned before it.
    manager->stop();
    delivery = InputDeliveryController::make(std::move(io));
    restartWith([](EventTapEnvironment&) {});

    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, overview);
    ASSERT_EQ(strokes->ends.size(), 1u);
    EXPECT_EQ(strokes->ends[0].rule->action, overview);
    EXPECT_TRUE(refusals->empty());

    submitted.clear();
    strokes->calls.clear();
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{200, 100}, {200, 400}});
    EXPECT_TRUE(submitted.empty()) << "a shortcut is not posted into the desktop";
    ASSERT_EQ(refusals->size(), 1u);
    EXPECT_EQ(refusals->front(), shortcut);
    ASSERT_FALSE(strokes->calls.empty());
    EXPECT_EQ(strokes->calls.back(), "cancel") << "neither shown as done nor counted";
    // The ends are not cleared between the strokes: the count stays at the one from the first
    // stroke, so the refused shortcut was not reported as a finished gesture.
    EXPECT_EQ(strokes->ends.size(), 1u);

    submitted.clear();
    click(Type::rightMouseDown, Type::rightMouseUp, 1, {600, 600}, 0.05);
    ASSERT_NE(onlyClick(), nullptr) << "a plain click is handed back";
    EXPECT_EQ(onlyClick()->button, 1u);
    EXPECT_TRUE(receivedButtonEvents().empty()) << "all of it was the desktop's";

    *desktopThere = false;
    submitted.clear();
    // The same stroke that ran the global rule at the start of the test now finds neither capture
    // offering a target. Nothing is submitted, and the application side receives the button events
    // it was spared until here.
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    EXPECT_TRUE(submitted.empty());
    EXPECT_FALSE(receivedButtonEvents().empty()) << "no target at all: the press went on unchanged";
    EXPECT_TRUE(strokes->closesBalanced());
}

// Drawn where no window is under the press (the desktop's background, with an application in
// front): a window action goes on without the stroke's rectangle and points, so that it acts on the
// front application's window and not on whatever lies under the stroke; any other action, and a
// window action drawn over a window, keep them.
TEST_F(GestureEndToEndTest, AWindowActionDrawnWhereNoWindowIsUnderThePressGoesOnWithoutItsPlace) {
    ShortcutAction copy;
    copy.keyCode = 8;
    copy.modifiers = {KeyModifier::command};
    const ActionModel shortcut{ActionModel::Shortcut{copy}};
    const ActionModel closeWindow = ActionModel::semantic(SemanticActionType::closeWindow);
    const ActionModel closeAll = ActionModel::semantic(SemanticActionType::closeAllAppWindows);
    setConfig([&](AppConfig& c) { c.profiles.front().rules = {rule("R", maximize), rule("D", closeWindow), rule("U", closeAll), rule("L", shortcut)}; });
    auto windowUnder = std::make_shared<bool>(false);
    auto io = deliveryEnvironment();
    // Wraps the default capture and removes just the window; the front application and the hovered
    // bundle stay as they were. The original function is copied into the lambda before the
    // assignment replaces it, so the wrapper calls the original and not itself.
    io.capture = [capture = io.capture, windowUnder](std::optional<Point> point) {
        auto target = capture(point);
        if (target && !*windowUnder) target->window.reset();
        return target;
    };
    manager->stop();
    delivery = InputDeliveryController::make(std::move(io));
    restartWith([](EventTapEnvironment&) {});

    // The four paths are 300 points long and spell R, D, U and L, with y growing downward: from
    // 100 to 400 is D, from 400 to 100 is U.
    const std::vector<Point> right{{100, 400}, {400, 400}}, down{{200, 100}, {200, 400}}, up{{200, 400}, {200, 100}}, left{{400, 400}, {100, 400}};
    // The last field is true when the action is not a window action or when a window was under the
    // press. The shortcut case and the last case each isolate one of these two reasons.
    struct Case { const char* name; const std::vector<Point>* stroke; const ActionModel* action; bool windowUnder; bool keepsPlace; };
    const Case cases[] = {
        {"window action", &right, &maximize, false, false},
        {"close the window", &down, &closeWindow, false, false},
        {"close all its windows", &up, &closeAll, false, false},
        {"shortcut", &left, &shortcut, false, true},
        {"window action over a window", &right, &maximize, true, true},
    };
    for (const Case& c : cases) {
        *windowUnder = c.windowUnder;
        submitted.clear();
        strokes->ends.clear();
        stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, *c.stroke);
        // Points into the submitted list, so it is valid only until that list is cleared at the
        // top of the next round.
        const auto* sent = onlyAction();
        ASSERT_NE(sent, nullptr) << c.name;
        EXPECT_EQ(sent->action, *c.action) << c.name;
        // Points and rectangle are checked separately but against the same flag: they are either
        // both kept or both dropped.
        EXPECT_EQ(!sent->points.empty(), c.keepsPlace) << c.name;
        EXPECT_EQ(sent->rect != platform::Rect{}, c.keepsPlace) << c.name;
        ASSERT_EQ(strokes->ends.size(), 1u) << c.name;
        EXPECT_TRUE(strokes->ends[0].rule) << c.name << ": the stroke ends as one that ran its rule";
    }
    EXPECT_TRUE(receivedButtonEvents().empty());
}

} // namespace
} // namespace morvane
