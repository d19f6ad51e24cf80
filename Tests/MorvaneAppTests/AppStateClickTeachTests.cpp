/*
 * Drives click teaching from start to saved rule and compares whole call lists afterwards.
 * Starting arms a capture in the engine, a delivered click makes the panel open a bind card or
 * wait again, and the panel's save hook turns a request into a stored rule. The engine side is a
 * set of hooks that append to vectors in the fixture, while the panel side is read back from the
 * shared window log. Both keep growing through a test, so they are cleared before a stretch whose
 * exact calls matter.
 */
#include "AppStateFixture.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// The bundle is the one thing callers vary: it decides whether the click comes from an application
// the configuration ignores. Title, role and shortcut stay fixed, so the expected "presentBind
// Save" text holds for the default call.
CapturedClickAction saveButton(std::string bundle = "com.example.editor") {
    CapturedClickAction c;
    c.title = "Save";
    c.role = "AXButton";
    c.bundleIdentifier = std::move(bundle);
    c.appName = "Editor";
    c.shortcut = ShortcutAction{{KeyModifier::command}, 1, "S"};
    return c;
}

class ClickTeachStateTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        auto options = stateOptions();
        options.engine->beginClickTeachCapture = [this] {
            engineCalls.push_back("arm");
            // The flag changes through these two hooks and nowhere else in the fixture. Delivering
            // a click does not clear it, so a test that needs a used-up capture sets it to false
            // by hand.
            armed = true;
        };
        options.engine->cancelClickTeachCapture = [this] {
            engineCalls.push_back("disarm");
            armed = false;
        };
        options.engine->isClickTeachArmed = [this] { return armed; };
        options.engine->journal = [this](const BehaviorEvent& event, const std::optional<RuntimePrivacy::RecordingLease>& lease,
                                         std::shared_ptr<const RuntimePrivacy>) {
            // Events without a recording lease are dropped, so an entry in the list also shows
            // that the state held a lease when it journalled.
            if (lease) journalled.push_back(event);
        };
        makeState(std::move(options));
        // Attached after the state is built, and the log is cleared right after, so neither the
        // counter nor the log holds anything from construction.
        state->rebuildStatusMenu = [this] { ++menuRebuilds; };
        windows.log->clear();
    }
    // Flattens the panel's log entries to text: operation "captured" with detail "300,200" becomes
    // "captured 300,200", and an operation without detail stays bare, with no trailing space.
    std::vector<std::string> panelCalls() const {
        std::vector<std::string> out;
        for (const auto& call : windows.log->calls()) {
            if (call.window == "clickTeach") out.push_back(call.operation + (call.detail.empty() ? "" : " " + call.detail));
        }
        return out;
    }
    std::vector<std::string> engineCalls;
    bool armed = false;
    std::vector<BehaviorEvent> journalled;
    int menuRebuilds = 0;
};

TEST_F(ClickTeachStateTest, RoutesTheCaptureToThePanel) {
    state->startClickTeach();
    EXPECT_EQ(engineCalls, std::vector<std::string>{"arm"});
    EXPECT_TRUE(windows.clickTeach->isPresenting());

    // A click in an application shortcut learning ignores is no target: wait again.
    auto config = state->readCurrentConfiguration();
    config.general.ignoredBundleIdentifiers = {"com.example.ignored"};
    configuration.stored = config;
    state->applyStoredConfiguration();
    // Drops what the start and the applied configuration logged, so the list compared below holds
    // just the three deliveries.
    windows.log->clear();
    // Three deliveries with three outcomes: a click in the ignored application waits again, a
    // click with no action read from it counts as missed and waits again, and a usable one opens
    // the card. The two renewed waits plus the start make the three "arm" entries.
    state->clickTeachDidCapture({300, 200}, saveButton("com.example.ignored"));
    state->clickTeachDidCapture({300, 200}, std::nullopt);
    state->clickTeachDidCapture({300, 200}, saveButton());
    const std::vector<std::string> expected{"captured 300,200", "showWaiting", "missed 300,200", "showWaiting", "captured 300,200",
                                            "presentBind Save@300.000000,200.000000"};
    EXPECT_EQ(panelCalls(), expected);
    EXPECT_EQ(engineCalls, (std::vector<std::string>{"arm", "arm", "arm"}));
    // Counted since SetUp, so the start and the applied configuration are in this number too;
    // clearing the window log does not reset it.
    EXPECT_EQ(menuRebuilds, 4);

    // The user's cancel in the panel disarms the capture; the engine's cancel does not call back.
    windows.clickTeach->dismiss(true);
    EXPECT_EQ(engineCalls.back(), "disarm");
    state->startClickTeach();
    state->clickTeachDidCancel();
    EXPECT_FALSE(windows.clickTeach->isPresenting());
    // The newest entry is still the restart's "arm", which shows that the engine's own cancel
    // added no "disarm" after it.
    EXPECT_EQ(engineCalls.back(), "arm");
}

TEST_F(ClickTeachStateTest, TheSecondStartStopsTheTeaching) {
    int dismissHooks = 0;
    // Takes the place of whatever handler was set, so the "disarm" expected below has to come from
    // the second start itself and not by way of the dismissal hook.
    windows.clickTeach->onDismiss = [&] { ++dismissHooks; };
    struct Row {
        const char* name;
        std::function<void()> between;
    };
    const Row rows[] = {
        {"while the click is awaited", [] {}},
        {"while the card is up", [this] {
             state->clickTeachDidCapture({300, 200}, saveButton());
             armed = false; // the capture was used up
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engineCalls.clear();
        state->startClickTeach();
        row.between();
        ASSERT_TRUE(windows.clickTeach->isPresenting());
        // Read after the row's own step, since the first start and the captured click may rebuild
        // the menu as well; only the stop is measured.
        const int rebuilds = menuRebuilds;
        state->startClickTeach();
        // Holds for both rows: even with the card up and the flag already false, the stop still
        // tells the engine to disarm.
        EXPECT_EQ(engineCalls, (std::vector<std::string>{"arm", "disarm"}));
        EXPECT_FALSE(armed) << "the next ordinary click is nobody's teaching";
        EXPECT_FALSE(windows.clickTeach->isPresenting());
        EXPECT_EQ(dismissHooks, 0) << "put away without its dismissal hook";
        EXPECT_EQ(menuRebuilds, rebuilds + 1) << "the tray's check mark goes";
    }
    state->startClickTeach();
    EXPECT_TRUE(armed) << "a third start teaches again";
}

// The click that stops the teaching (the card's tile in the tray's pop-up) can be the one the
// capture took: its read ends after the stop, and it opens no card nor waits again.
TEST_F(ClickTeachStateTest, AClickReadAfterTheTeachingStoppedIsNobodysTeaching) {
    state->startClickTeach();
    armed = false; // the release of the click used the capture up
    // The engine already answers that nothing is armed while the panel is still up, so this start
    // can be taken as a stop only if the decision does not rest on the armed flag alone.
    state->startClickTeach();
    ASSERT_FALSE(windows.clickTeach->isPresenting());
    engineCalls.clear();
    windows.log->clear();
    state->clickTeachDidCapture({300, 200}, saveButton());
    // The late click still reaches the panel as a drop, but neither "showWaiting" nor
    // "presentBind" follows it.
    EXPECT_EQ(panelCalls(), std::vector<std::string>{"dropped 300,200"});
    EXPECT_FALSE(windows.clickTeach->isPresenting());
    EXPECT_TRUE(engineCalls.empty()) << "nothing armed again";
}

TEST_F(ClickTeachStateTest, PausedListeningRefusesAndStoppingDismisses) {
    state->startClickTeach();
    ASSERT_TRUE(windows.clickTeach->isPresenting());
    state->toggleEnabled();
    EXPECT_FALSE(windows.clickTeach->isPresenting()) << "stopping listening takes the panel down";
    EXPECT_EQ(engineCalls, std::vector<std::string>{"arm"}) << "without notification: nothing to disarm twice";
    state->startClickTeach();
    EXPECT_FALSE(windows.clickTeach->isPresenting());
    // The text is compared through the same localization lookup, so the check holds in whatever
    // language the test runs.
    const auto toasts = windows.log->calls("toast", "showError");
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().detail, L10n::tr("listening.resume_before_teaching"));
}

TEST_F(ClickTeachStateTest, CommitStoresAppliesAndJournals) {
    const auto pattern = std::string("DRU");
    const auto rule = GestureRule::make(UUID::random(), "Save", pattern, GestureType::mouseStroke(pattern),
                                        ActionModel::shortcut(*saveButton().shortcut), true);
    // The target's last field is the profile's identifier. It is empty here because the first save
    // has to create the profile; the repeat further down passes the identifier that save produced.
    const TeachingRequest request{rule, {"com.example.editor", "Editor", std::nullopt}, std::nullopt};
    ASSERT_TRUE(windows.clickTeach->onSave);
    EXPECT_TRUE(windows.clickTeach->onSave(request).isSaved());
    const auto profile = AppProfile::matching("com.example.editor", configuration.stored.profiles, false);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->rules.size(), 1u);
    EXPECT_EQ(profile->rules[0].id, rule.id);
    EXPECT_EQ(state->config, configuration.stored) << "applied at once";
    EXPECT_EQ(menuRebuilds, 1);
    ASSERT_EQ(journalled.size(), 1u);

    // The same stroke again is refused by the rule checks and nothing is written.
    const auto before = configuration.stored;
    // A fresh identifier and another name leave the stroke "DRU" as what collides, so the refusal
    // cannot come from a repeated rule identifier.
    const auto again = windows.clickTeach->onSave({GestureRule::make(UUID::random(), "x", pattern, GestureType::mouseStroke(pattern),
                                                                     ActionModel::shortcut(*saveButton().shortcut), true),
                                                   {"com.example.editor", "Editor", profile->id}, std::nullopt});
    ASSERT_FALSE(again.isSaved());
    EXPECT_EQ(configuration.stored, before);

    // A state that is gone answers that the target went away.
    auto onSave = windows.clickTeach->onSave;
    state.reset();
    const auto gone = onSave(request);
    ASSERT_TRUE(gone.rejection);
    EXPECT_EQ(*gone.rejection, ConfigurationEditError::targetRemoved);
}

} // namespace
} // namespace morvane::app::testing
