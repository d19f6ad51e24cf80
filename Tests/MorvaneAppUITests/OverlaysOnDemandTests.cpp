/*
 * Checks the holders that put off building an overlay until something has to be shown. The tests
 * give a holder a factory that counts its runs and returns a recording form writing to a
 * PresentationLog the test also owns. The count must be 1 once the holder has shown something,
 * however many calls follow, and the log tells which calls got through to the form. Calls made on
 * a holder before that point must leave no form behind.
 */
#include "MorvaneApp/UI/Overlays/OverlaysOnDemand.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace morvane::app {
namespace {

// The recording forms stand for the real overlays: what each on-demand holder builds, and when.
TEST(OverlaysOnDemand, TheClickCoachIsBuiltAtItsFirstPresentationAndEveryCallReachesIt) {
    auto log = std::make_shared<PresentationLog>();
    int built = 0;
    ClickCoachHUDOnDemand coach(nullptr, [&] {
        ++built;
        return std::make_shared<ClickCoachHUD>(log);
    });
    // With no form built this call has nowhere to go, so it must leave no entry in the log; the
    // hide after the three presentations is the one that appears there.
    coach.hide();
    EXPECT_FALSE(coach.isPresenting());
    EXPECT_EQ(built, 0) << "hiding or asking builds nothing";
    EXPECT_EQ(coach.built(), nullptr);

    coach.present("R", "Close", {10, 20}, std::nullopt, nullptr, nullptr);
    coach.presentActionPrompt("Try it", "Yes", "No", {1, 2}, 3, nullptr, nullptr);
    coach.presentDiscovery(ClickDiscoverySuggestion{.title = "Copy"}, {0, 0}, std::nullopt, nullptr, nullptr);
    coach.hide();
    EXPECT_EQ(built, 1);
    ASSERT_NE(coach.built(), nullptr);
    // Four entries for the four calls made from the first presentation on. The whole vector is
    // compared, so a missing, extra or reordered call fails the test.
    const std::vector<PresentationCall> expected{{"clickCoach", "present", "R Close"},
                                                 {"clickCoach", "presentActionPrompt", "Try it"},
                                                 {"clickCoach", "presentDiscovery", "Copy"},
                                                 {"clickCoach", "hide", ""}};
    EXPECT_EQ(log->calls(), expected);
}

TEST(OverlaysOnDemand, TheAnswerPanelIsBuiltAtItsFirstPresentationAndEveryCallReachesIt) {
    auto log = std::make_shared<PresentationLog>();
    int built = 0;
    std::shared_ptr<AIResponsePanel> made;
    AIResponsePanelOnDemand panel(nullptr, [&] {
        ++built;
        // The assignment yields the pointer it stored, so the holder and the test share one form
        // and the test can look at what arrived in it.
        return made = std::make_shared<AIResponsePanel>(log);
    });
    EXPECT_EQ(panel.built(), nullptr);
    panel.presentExistingResponse(AIExistingResponse{.title = "Answer", .text = "42"});
    AIShortcutAssistantRequest assistant;
    assistant.profile.appName = "Editor";
    panel.presentShortcutAssistant(assistant);
    EXPECT_EQ(built, 1);
    // Comparing addresses shows that the holder hands out the very form the factory made, not just
    // one of the same type.
    ASSERT_EQ(panel.built(), made.get());
    // Stops the test here when nothing was recorded, because the next line dereferences the value.
    ASSERT_TRUE(made->lastExistingResponse);
    EXPECT_EQ(made->lastExistingResponse->text, "42");
    ASSERT_TRUE(made->lastShortcutAssistant);
    EXPECT_EQ(made->lastShortcutAssistant->profile.appName, "Editor");
    EXPECT_EQ(log->calls("aiPanel").size(), 2u);
}

TEST(OverlaysOnDemand, TheClickTeachPanelIsBuiltWhenShownAndKeepsWhatTheStateSetOnIt) {
    auto log = std::make_shared<PresentationLog>();
    int built = 0, saved = 0, dismissed = 0;
    std::shared_ptr<ClickTeachPanel> made;
    ClickTeachPanelOnDemand panel(nullptr, [&] {
        ++built;
        return made = std::make_shared<ClickTeachPanel>(log);
    });
    // Configured while no panel exists: the holder has to keep this until the build, where it
    // becomes the first log entry, ahead of showWaiting.
    panel.configure([] { return AppConfig::defaultConfig(); }, nullptr);
    // Both handlers are set on the holder before there is a panel. The test later calls onSave on
    // the built panel itself, so the count rises only if the holder passed the handler on.
    panel.onSave = [&](const TeachingRequest&) {
        ++saved;
        // The result is thrown away by the caller below; the handler needs some value to return
        // and only the count is checked.
        return ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved);
    };
    panel.onDismiss = [&] { ++dismissed; };
    // Dismissing what was never built must not run onDismiss either: the final count is 1 although
    // dismiss is called twice.
    panel.dismiss(true);
    EXPECT_FALSE(panel.isPresenting());
    EXPECT_EQ(built, 0) << "configured, dismissed and asked, nothing is built";

    panel.showWaiting();
    // An assertion that ends the test, since made stays null without a build and is dereferenced
    // below.
    ASSERT_EQ(built, 1);
    EXPECT_TRUE(panel.isPresenting());
    const std::vector<PresentationCall> first{{"clickTeach", "configure", ""}, {"clickTeach", "showWaiting", ""}};
    EXPECT_EQ(log->calls(), first) << "the configuration reaches the built panel before it shows";
    (void)made->onSave(TeachingRequest{});
    panel.dismiss(true);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(dismissed, 1) << "the built panel's dismissal reaches the state's handler";
    EXPECT_FALSE(panel.isPresenting());
}

// The snap rectangle, the resize badge and the toast: hiding or dismissing one never shown builds
// nothing; the first thing shown builds it, and every later call reaches the same one.
TEST(OverlaysOnDemand, TheSnapAndResizePreviewsAndTheToastAreBuiltAtTheirFirstShow) {
    auto log = std::make_shared<PresentationLog>();
    // The three holders are unrelated types with different calls, so each case wraps its own in
    // functions and one loop can run them all.
    struct Case {
        const char* name;
        std::function<void()> hideUnbuilt;
        std::function<void()> showTwiceAndHide;
        std::function<bool()> built;
        std::vector<PresentationCall> calls;
    };
    // One counter serves all three factories, which is why the loop sets it back to 0 before each
    // case.
    int made = 0;
    SnapPreviewOnDemand snap(nullptr, [&] {
        ++made;
        return std::make_shared<SnapPreviewWindow>(log);
    });
    ResizePreviewOnDemand resize(nullptr, [&] {
        ++made;
        return std::make_shared<ResizePreviewWindow>(log);
    });
    ToastOnDemand toast(nullptr, [&] {
        ++made;
        return std::make_shared<ToastWindow>(log);
    });
    // An origin of 1,2 and a size of 30 by 40: the snap form logs all four numbers, the resize
    // form only the size, as 30.000000x40.000000.
    const platform::Rect rect{{1, 2}, {30, 40}};
    // The functions capture the holders and the rectangle by reference, so they may run only while
    // this test's locals are alive.
    const Case cases[] = {
        {"snap preview", [&] { snap.hide(); },
         [&] {
             snap.show(rect);
             snap.show(rect);
             snap.hide();
         },
         [&] { return snap.built() != nullptr; },
         {{"snapPreview", "show", "1.000000,2.000000,30.000000,40.000000"},
          {"snapPreview", "show", "1.000000,2.000000,30.000000,40.000000"},
          {"snapPreview", "hide", ""}}},
        {"resize preview", [&] { resize.hide(); },
         [&] {
             resize.show(rect, WindowResizeAnchor::right);
             resize.show(rect, WindowResizeAnchor::right);
             resize.hide();
         },
         [&] { return resize.built() != nullptr; },
         {{"resizePreview", "show", "30.000000x40.000000"}, {"resizePreview", "show", "30.000000x40.000000"}, {"resizePreview", "hide", ""}}},
        {"toast", [&] { toast.dismiss(); },
         [&] {
             toast.showExecuting("Copy");
             toast.setTitle("Copied");
             // The true flag is what turns the logged text into "Copy (verified)".
             toast.showResult("Copy", true);
             toast.showCompleted("Done");
             toast.showError("No");
             toast.showListening("…");
             toast.showIgnored("Not now");
             toast.dismiss();
         },
         [&] { return toast.built() != nullptr; },
         {{"toast", "showExecuting", "Copy"}, {"toast", "setTitle", "Copied"}, {"toast", "showResult", "Copy (verified)"},
          {"toast", "showCompleted", "Done"}, {"toast", "showError", "No"}, {"toast", "showListening", "…"},
          {"toast", "showIgnored", "Not now"}, {"toast", "dismiss", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        made = 0;
        // The log is shared as well; without clearing it the resize case would start with the
        // three snap entries and its comparison would fail.
        log->clear();
        c.hideUnbuilt();
        EXPECT_EQ(made, 0) << "hiding what was never shown builds nothing";
        EXPECT_FALSE(c.built());
        // Several calls but a single build: the toast case makes eight calls here and made must
        // still be 1.
        c.showTwiceAndHide();
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(c.built());
        EXPECT_EQ(log->calls(), c.calls);
    }
}

} // namespace
} // namespace morvane::app
