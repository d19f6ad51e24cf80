// The restart asked for after new permissions: its time is kept while it runs, and a restart that
// cannot begin forgets it and tells the person how to restart by hand.
#include "AppStateFixture.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class RelaunchTest : public AppStateTest {
protected:
    // The base fixture goes first because stateOptions and makeState work on what it prepares. The
    // state has to exist before its relauncher can be replaced, so that no test here starts a real
    // restart.
    void SetUp() override {
        AppStateTest::SetUp();
        makeState(stateOptions());
        state->relauncher = [this](const RelaunchDestination& destination, const std::string& reason) {
            asked.emplace_back(destination.text() + " " + reason);
            return answer;
        };
        state->listeningDefaults().remove(ListeningSupervisor::lastPermissionRelaunchAttemptKey);
    }
    std::optional<double> storedAttempt() const {
        return state->listeningDefaults().doubleValue(ListeningSupervisor::lastPermissionRelaunchAttemptKey);
    }
    std::optional<RelaunchError> answer;
    std::vector<std::string> asked;
};

TEST_F(RelaunchTest, TheAttemptIsKeptWhileItRunsAndAFailureIsTold) {
    struct Row {
        const char* name;
        std::optional<RelaunchError> answer;
        bool keptAttempt;
        bool told;
    };
    const Row rows[] = {
        {"started", std::nullopt, true, false},
        {"already under way", RelaunchError{RelaunchError::Kind::alreadyRelaunching, ""}, true, false},
        {"could not start", RelaunchError{RelaunchError::Kind::spawnFailed, "no such file"}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The loop ends when answer returns false, so alerts left by an earlier row cannot count
        // towards this one.
        while (windows.alerts->answer(AlertPresenter::firstButton)) {
        }
        state->listeningDefaults().remove(ListeningSupervisor::lastPermissionRelaunchAttemptKey);
        state->didRelaunchForPermissionsRecently = false;
        answer = row.answer;
        clock().advance(10);
        EXPECT_EQ(state->relaunchForPermissions(RelaunchDestination::about(), "about_permission"), row.answer);
        EXPECT_EQ(asked.back(), "about about_permission");
        EXPECT_EQ(storedAttempt().has_value(), row.keptAttempt);
        if (row.keptAttempt) {
            // An exact comparison works because the test clock moves only through advance, and
            // nothing advances it between the request and this line.
            EXPECT_EQ(*storedAttempt(), platform::clock().wall());
        }
        EXPECT_EQ(state->didRelaunchForPermissionsRecently, row.keptAttempt);
        const auto alerts = windows.alerts->openAlerts();
        // This one is an ASSERT because alerts[0] is read below and would be out of range on an
        // empty list.
        ASSERT_EQ(alerts.size(), row.told ? 1u : 0u);
        if (row.told) {
            EXPECT_EQ(alerts[0].style, AlertPresenter::Style::warning);
            EXPECT_EQ(alerts[0].message, L10n::tr("permission.relaunch.failed_title"));
            EXPECT_EQ(alerts[0].informativeText, L10n::tr("permission.relaunch.failed_message"));
            EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{L10n::tr("action.ok")});
        }
    }
    // A page that tells the failure itself gets it instead of the alert.
    while (windows.alerts->answer(AlertPresenter::firstButton)) {
    }
    std::vector<RelaunchError> handed;
    state->onRelaunchError = [&](const RelaunchError& error) { handed.push_back(error); };
    // answer still holds the last row's spawnFailed, so this request fails as well and its error
    // goes to the hook.
    state->relaunchForPermissions(RelaunchDestination::home(), "home_permission");
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(windows.alerts->openAlerts().empty());
}

} // namespace
} // namespace morvane::app::testing
