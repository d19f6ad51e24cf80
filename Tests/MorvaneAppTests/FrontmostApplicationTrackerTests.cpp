/*
 * Checks how an application's identifier and name are validated, and how a tracker remembers the
 * last other application in front. The fixture puts an editor in front on a virtual desktop before
 * it builds the tracker, so each tracker test starts with the editor remembered and no change
 * counted. Tests then alter the desktop, turn the loop or call for a refresh, and compare the
 * remembered application and the number of change calls.
 */
#include "MorvaneApp/AppState/FrontmostApplicationTracker.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(ApplicationSelection, ValidatesTheIdentifierAndFallsBackToItAsName) {
    // Both texts are trimmed, including the newline. A name that is blank after trimming gives way
    // to the identifier.
    EXPECT_EQ(ApplicationSelection::validated(" org.example.editor\n", "  Editor "),
              (ApplicationSelection{"org.example.editor", "Editor"}));
    EXPECT_EQ(ApplicationSelection::validated("org.example.editor", "  "),
              (ApplicationSelection{"org.example.editor", "org.example.editor"}));
    // Inner spaces, tabs and control characters are refused, as is a lone star. The last literal
    // is byte 1 followed by the letter x, which is no hex digit and so ends the escape.
    for (const char* bad : {"", " ", "*", "org.example editor", "org.example\teditor", "org.\x01x"}) {
        EXPECT_EQ(ApplicationSelection::validated(std::string_view(bad), "x"), std::nullopt) << bad;
    }
    EXPECT_EQ(ApplicationSelection::validated(std::nullopt, "x"), std::nullopt);
}

class FrontmostTrackerTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop = platform::VirtualDesktop::create();
        desktop->install();
        editor = desktop->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
        desktop->activateApplication(editor);
        // Drains the activation before the tracker exists, so it cannot arrive later and be
        // counted as a change.
        loop().runUntilIdle();
        tracker = std::make_unique<FrontmostApplicationTracker>(FrontmostApplicationEnvironment::live());
        tracker->onChange = [this] { ++changes; };
    }
    void TearDown() override {
        // The tracker goes first, while the desktop and the loop it was built on are still in
        // place.
        tracker.reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop;
    platform::ProcessID editor = 0;
    std::unique_ptr<FrontmostApplicationTracker> tracker;
    int changes = 0;
};

TEST_F(FrontmostTrackerTest, RemembersTheEditorWhileThisProgramIsInFront) {
    EXPECT_EQ(tracker->lastExternalApplication(), (ApplicationSelection{"org.example.editor", "Editor"}));
    desktop->activateApplication(desktop->ownPid());
    loop().runUntilIdle();
    // This program in front does not replace the remembered editor, and repeated refreshes that
    // find nothing new stay silent.
    EXPECT_EQ(tracker->last()->processID, editor);
    EXPECT_EQ(changes, 0);
    tracker->refresh();
    tracker->refresh();
    EXPECT_EQ(changes, 0);
}

TEST_F(FrontmostTrackerTest, ForgetsAnApplicationThatQuitOnceAndIgnoresOnesWithoutAnIdentifier) {
    // Neither an empty identifier nor a star passes validation, so bringing these two to the front
    // must leave the editor remembered.
    const auto anonymous = desktop->addApplication({.bundleIdentifier = "", .name = "helper"});
    const auto star = desktop->addApplication({.bundleIdentifier = "*", .name = "star"});
    desktop->activateApplication(anonymous);
    desktop->activateApplication(star);
    loop().runUntilIdle();
    EXPECT_EQ(tracker->last()->processID, editor);
    desktop->terminateApplication(editor);
    loop().runUntilIdle();
    EXPECT_EQ(tracker->last(), std::nullopt);
    EXPECT_EQ(changes, 1);
}

TEST_F(FrontmostTrackerTest, FollowsTheNameAndDropsAReusedProcessWithAnotherIdentifier) {
    // The process and identifier stay the same, yet a new name alone counts as a change.
    desktop->updateApplication(editor, [](platform::VirtualApplication& app) { app.name = "Editor Pro"; });
    tracker->refresh();
    EXPECT_EQ(tracker->last()->selection->name, "Editor Pro");
    EXPECT_EQ(changes, 1);
    // The same process number now carries another identifier, as after reuse by another program.
    // This program is brought to the front so that the refresh has no other application to take up
    // and must drop the old entry, which raises the count from 1 to 2.
    desktop->updateApplication(editor, [](platform::VirtualApplication& app) { app.bundleIdentifier = "org.other.app"; });
    desktop->activateApplication(desktop->ownPid());
    loop().runUntilIdle();
    tracker->refresh();
    EXPECT_EQ(tracker->last(), std::nullopt);
    EXPECT_EQ(changes, 2);
}

TEST_F(FrontmostTrackerTest, ARefreshFromInsideOnChangeReturnsAtOnce) {
    int nested = 0;
    // Replaces the fixture's handler. A nested refresh that notified again would recurse through
    // this lambda, so a count of 1 shows that it returned without another call.
    tracker->onChange = [&] {
        ++nested;
        tracker->refresh();
    };
    const auto other = desktop->addApplication({.bundleIdentifier = "org.example.mail", .name = "Mail"});
    desktop->activateApplication(other);
    loop().runUntilIdle();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(tracker->last()->processID, other);
}

} // namespace
} // namespace morvane::app
