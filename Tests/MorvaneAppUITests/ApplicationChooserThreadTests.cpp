// The application chooser reads the desktop's application folders (thousands of entries, perhaps
// on a slow disk) off the main thread: asking for it returns at once, and it opens once they are read.
#include "../MorvaneAppTests/Settings/EnglishInterface.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QApplication>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

class ApplicationChooserThreadTest : public EnglishInterface {};

int openChoosers() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<ApplicationPickerDialog*>(widget) && widget->isVisible()) ++count;
    }
    return count;
}

// Runs the main loop's work and Qt's events until `done`.
bool processEventsUntil(const std::function<bool()>& done, double seconds = 5) {
    return platform::MainLoop::shared().runUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        seconds);
}

TEST_F(ApplicationChooserThreadTest, TheChooserOpensAfterTheFoldersAreReadAndACancelBeforeThatEndsIt) {
    std::optional<ApplicationPickerOutcome> outcome;
    auto operation = liveApplicationPickerClient().present(0, "Choose", [&](ApplicationPickerOutcome result) { outcome = result; });
    EXPECT_EQ(openChoosers(), 0) << "the folders were read on the main thread before the chooser opened";
    ASSERT_TRUE(processEventsUntil([] { return openChoosers() == 1; }));
    operation.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, ApplicationPickerOutcome::cancelled());

    // Cancelled while the folders are read: no chooser opens, and the answer is a cancellation.
    outcome.reset();
    auto early = liveApplicationPickerClient().present(0, "Choose", [&](ApplicationPickerOutcome result) { outcome = result; });
    early.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, ApplicationPickerOutcome::cancelled());
    processEventsUntil([] { return false; }, 0.2);
    EXPECT_EQ(openChoosers(), 0);
}

} // namespace
} // namespace morvane::app
