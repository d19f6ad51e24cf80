#include "AppStateFixture.hpp"

#include "MorvaneApp/AppState/AppLaunchSequence.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class WhatsNewAtStartTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        clear();
        defaults().setBool(AppState::completedQuickStartGuideKey, true);
    }
    void TearDown() override {
        clear();
        AppStateTest::TearDown();
    }
    static void clear() {
        for (auto key : {WhatsNewTracker::lastSeenVersionKey, WhatsNewTracker::announcedVersionKey, WhatsNewTracker::cachedReleaseVersionKey,
                         WhatsNewTracker::cachedReleaseNotesKey})
            defaults().remove(key);
        defaults().remove(AppState::completedQuickStartGuideKey);
        AppRelauncher::clearPendingDestination(defaults());
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    // One start of the program at `version`: the window the start opened, if any.
    std::string start(const std::string& version) {
        windows.log->clear();
        makeState(stateOptions());
        DeferredStartupEnvironment environment;
        environment.defaults = &defaults();
        environment.now = [this] { return clock().wall(); };
        environment.currentVersion = version;
        std::vector<std::string> pending;
        AppLaunchSequence::runDeferredStartup(*state, environment, pending);
        std::string window;
        if (auto opened = windows.log->calls("settings", "open"); !opened.empty()) window = "settings:" + opened.front().detail;
        state.reset();
        return window;
    }
};

// A person who never opened the settings under the old version still gets the new version's
// highlights: the first start records its version, the start after the update opens the home
// page (where the card is) once, and later starts leave the card to the page.
TEST_F(WhatsNewAtStartTest, TheFirstStartOfANewerVersionOpensItsHighlightsOnce) {
    const struct {
        const char* version;
        const char* window;
    } starts[] = {
        {"0.1.0", ""},              // first run of all: recorded, nothing to say
        {"0.1.0", ""},              // the same version again
        {"0.1.1", "settings:home"}, // the first start after the update
        {"0.1.1", ""},              // the second start: the card waits on the page
        {"0.1.0", ""},              // an older version put back
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.version);
        EXPECT_EQ(start(s.version), s.window);
    }
    EXPECT_EQ(defaults().stringValue(WhatsNewTracker::lastSeenVersionKey), "0.1.0");
    // Until the person dismisses it, the card still has the highlights to show.
    defaults().setString(WhatsNewTracker::cachedReleaseVersionKey, "0.1.1");
    defaults().setString(WhatsNewTracker::cachedReleaseNotesKey, "Faster strokes.");
    const auto highlights = WhatsNewTracker::pendingHighlights("0.1.1", defaults());
    ASSERT_TRUE(highlights);
    EXPECT_EQ(highlights->notes, "Faster strokes.");
}

TEST_F(WhatsNewAtStartTest, ARelaunchDestinationGoesFirstAndTheHighlightsWaitForTheNextStart) {
    defaults().setString(WhatsNewTracker::lastSeenVersionKey, "0.1.0");
    AppRelauncher::savePendingDestination(RelaunchDestination::about(), defaults(), clock().wall());
    EXPECT_EQ(start("0.1.1"), "settings:4:2");
    // Not announced on that start, so the next one does.
    EXPECT_EQ(start("0.1.1"), "settings:home");
}

} // namespace
} // namespace morvane::app::testing
