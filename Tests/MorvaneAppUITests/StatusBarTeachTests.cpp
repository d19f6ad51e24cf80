// The tray's teach item and the card's teach tile over a real application state: while a click
// is awaited the item carries a check mark, and choosing it again (or the tile) stops the
// teaching, so the next ordinary click anywhere is not taken for it.
#include "StatusBarControllerFixture.hpp"

#include <QAction>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

TEST_F(StatusBarControllerTest, ChoosingTeachAgainWhileItWaitsStopsIt) {
    bool armed = false;
    auto options = stateOptions();
    options.engine->beginClickTeachCapture = [&] { armed = true; };
    options.engine->cancelClickTeachCapture = [&] { armed = false; };
    options.engine->isClickTeachArmed = [&] { return armed; };
    makeState(std::move(options));
    env.isClickTeachArmed = [&] { return armed; };
    env.beginClickTeach = [this] { state->startClickTeach(); };
    make();
    menuAction("status_bar.menu.teach")->trigger();
    settle();
    ASSERT_TRUE(armed);
    EXPECT_TRUE(menuAction("status_bar.menu.teach")->isChecked());
    EXPECT_TRUE(windows.clickTeach->isPresenting());
    menuAction("status_bar.menu.teach")->trigger();
    settle();
    EXPECT_FALSE(armed);
    EXPECT_FALSE(menuAction("status_bar.menu.teach")->isChecked());
    EXPECT_FALSE(windows.clickTeach->isPresenting());

    clickCard("status_bar.tile.teach.hit");
    EXPECT_TRUE(armed);
    clickCard("status_bar.tile.teach.hit");
    EXPECT_FALSE(armed);
    EXPECT_FALSE(windows.clickTeach->isPresenting());
}

} // namespace
} // namespace morvane::app::testing
