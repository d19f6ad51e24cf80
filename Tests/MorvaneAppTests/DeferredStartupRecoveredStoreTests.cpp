// The start-up alert after the configuration database was found damaged and the backup put in
// its place: the person is told what came back and where the damaged file is, not only that the
// settings could not be read.
#include "AppStateFixture.hpp"

#include "MorvaneApp/AppState/AppLaunchSequence.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class DeferredStartupRecoveredStoreTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        AppRelauncher::clearPendingDestination(platform::UserDefaults::standard());
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove(ListeningSupervisor::listeningEnabledKey);
        AppStateTest::TearDown();
    }
};

TEST_F(DeferredStartupRecoveredStoreTest, TheAlertSaysWhatCameBackAndWhereTheDamagedFileIs) {
    struct Case {
        const char* name;
        std::optional<std::string> keptAs;
        std::string detail;
    };
    const Case cases[] = {
        {"restored from the backup", "settings.sqlite3.corrupt.1700000000000",
         L10n::tr("config.startup.restored_detail", std::string("settings.sqlite3.corrupt.1700000000000"))},
        {"nothing restored", std::nullopt, L10n::tr("config.startup.recovery_detail")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.reset();
        configuration.startupReadError = true;
        makeState(stateOptions());
        DeferredStartupEnvironment environment;
        environment.defaults = &platform::UserDefaults::standard();
        environment.lastSaveError = [] { return std::optional<std::string>("settings.sqlite3 is empty"); };
        environment.recoveredDamagedStore = [&] { return c.keptAs; };
        environment.reloadConfiguration = [] {};
        environment.now = [this] { return clock().wall(); };
        std::vector<std::string> pending;
        AppLaunchSequence::runDeferredStartup(*state, environment, pending);
        const auto open = windows.alerts->openAlerts();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open.front().informativeText, c.detail);
        EXPECT_EQ(open.front().message, L10n::tr("config.startup.recovery_title"));
        windows.alerts->answer(AlertPresenter::firstButton + 1);
    }
    EXPECT_NE(L10n::tr("config.startup.restored_detail", std::string("x")).find("x"), std::string::npos);
}

// An empty store with no backup: the standard gestures took its place, and the start says so and
// where the empty file was kept; nothing is paused (the configuration loaded).
TEST_F(DeferredStartupRecoveredStoreTest, AnEmptyStoreWithNoBackupIsToldWithWhereItWasKept) {
    makeState(stateOptions());
    DeferredStartupEnvironment environment;
    environment.defaults = &platform::UserDefaults::standard();
    environment.lastSaveError = [] { return std::optional<std::string>(); };
    environment.emptyStoreKeptAs = [] { return std::optional<std::string>("/home/p/.local/share/fenro/settings.sqlite3.empty.1700000000000"); };
    environment.reloadConfiguration = [] {};
    environment.now = [this] { return clock().wall(); };
    std::vector<std::string> pending;
    AppLaunchSequence::runDeferredStartup(*state, environment, pending);
    const auto open = windows.alerts->openAlerts();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().message, L10n::tr("config.startup.empty_title"));
    EXPECT_NE(open.front().informativeText.find("settings.sqlite3.empty.1700000000000"), std::string::npos) << open.front().informativeText;
    windows.alerts->answer(AlertPresenter::firstButton);
}

} // namespace
} // namespace morvane::app::testing
