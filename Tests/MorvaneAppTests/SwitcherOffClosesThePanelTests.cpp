// Turning the window switcher off, or pausing, while its panel is open closes the panel.
#include "AppStateFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::app::testing {
namespace {

// Each test starts from a state that was built with the switcher already enabled, so the panel can
// be opened and then closed by the one step under test.
class SwitcherOffTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        configuration.stored.windowSwitcher.enabled = true;
        // The stored setting is changed first because the state is built from the configuration
        // here.
        makeState(stateOptions());
    }
    bool cancelled() const {
        const auto calls = windows.log->calls("switcher");
        return std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.operation == "cancelSession"; });
    }
    // A failed ASSERT returns only from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Checking that no cancel is logged yet proves that a later one comes
    // from the tested step.
    void openPanel() {
        state->windowSwitcherDidTriggerKeyboard(WindowSwitcherScope::allWindows, false, WindowSwitcherPrimaryModifier::command, UUID::random());
        ASSERT_TRUE(windows.switcher->currentSessionID());
        ASSERT_FALSE(cancelled());
    }
};

TEST_F(SwitcherOffTest, TurningTheSwitcherOffClosesAnOpenPanel) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    configuration.stored.windowSwitcher.enabled = false;
    state->applyStoredConfiguration();
    EXPECT_TRUE(cancelled());
    EXPECT_FALSE(windows.switcher->currentSessionID());
}

TEST_F(SwitcherOffTest, PausingClosesAnOpenPanel) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    state->toggleEnabled();
    EXPECT_TRUE(cancelled());
}

} // namespace
} // namespace morvane::app::testing
