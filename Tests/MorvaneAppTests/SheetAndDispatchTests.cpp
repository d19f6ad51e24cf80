/*
 * Drives sheet presentation and exception recovery against fake windows and a fake host, on a
 * clock and loop that the tests step by hand. The sheet tests present and end dialogs, then read
 * the calls recorded by the fakes to tell an attached sheet from a standalone window. The dispatch
 * tests extend the same fixture, because recovering from an exception also takes down the sheets
 * of the windows in the host's list. Both layers are used through static functions that remember
 * earlier calls, so the fixtures reset them before and after a test.
 */
#include "FakeSheetWindow.hpp"
#include "MorvaneApp/AppState/ExceptionTolerantDispatch.hpp"
#include "MorvaneApp/AppState/SheetPresentationSafety.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace morvane::app::testing {
namespace {

// A file that cannot be opened yields an empty string, so a report that was never written shows up
// as a count of zero in the caller rather than as an exception.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts matches that do not overlap, since the search resumes behind the whole match: "aa" occurs
// twice in "aaaa". The searched text must not be empty, because an empty match would not move the
// position forward.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

class SheetSafetyTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The rollup cooldown is remembered between calls, so without this reset a sheet ended in
        // one test could turn away a sheet in the next.
        SheetPresentationSafety::reset();
        parent = std::make_shared<FakeSheetWindow>("settings");
        dialog = std::make_shared<FakeSheetWindow>("dialog");
        // The host lists the parent alone at first. A test that needs recovery to visit other
        // windows replaces this list.
        host.all = {parent};
    }
    void TearDown() override {
        SheetPresentationSafety::reset();
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<FakeSheetWindow> parent, dialog;
    FakeSheetHost host;
};

// Ending a sheet puts its parent into a cooldown. At 0.2 s a new dialog is still refused as a
// sheet and opens standalone; at 0.2 + 0.09 = 0.29 s the next one attaches, so the cooldown must
// end between those two times.
TEST_F(SheetSafetyTest, ASecondSheetWithinTheRollupOpensStandaloneAndAfterItAttaches) {
    EXPECT_TRUE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, parent, host, true));
    EXPECT_TRUE(dialog->controller);
    SheetPresentationSafety::endSheetAndOrderOut(dialog, nullptr);
    EXPECT_EQ(parent->sheet, nullptr);
    EXPECT_TRUE(SheetPresentationSafety::isParentInSheetRollupCooldown(parent));

    auto second = std::make_shared<FakeSheetWindow>("second");
    clock().advance(0.2);
    EXPECT_FALSE(SheetPresentationSafety::presentSheetOrStandaloneWindow(second, parent, host, true));
    // The whole list is compared, so an attempt to begin a sheet before falling back would fail
    // here as well as a changed order.
    EXPECT_EQ(second->calls, (std::vector<std::string>{"adoptController", "center", "show", "makeKey"}));
    // Both presentations so far passed true as the last argument, yet the host counts one
    // activation in total.
    EXPECT_EQ(host.activations, 1);
    clock().advance(0.09);
    auto third = std::make_shared<FakeSheetWindow>("third");
    EXPECT_TRUE(SheetPresentationSafety::presentSheetOrStandaloneWindow(third, parent, host, false));
}

TEST_F(SheetSafetyTest, AParentThatCannotTakeASheetGivesAStandaloneWindow) {
    struct Row {
        const char* name;
        std::function<void(FakeSheetWindow&)> change;
    };
    const Row rows[] = {
        {"minimized", [](FakeSheetWindow& w) { w.minimized = true; }},
        {"hidden", [](FakeSheetWindow& w) { w.visible = false; }},
        {"already carrying a sheet", [](FakeSheetWindow& w) { w.sheet = std::make_shared<FakeSheetWindow>("other"); }},
    };
    for (const auto& row : rows) {
        // Clearing the remembered state and making a new parent for each row leaves the row's own
        // change as the reason for the refusal.
        SheetPresentationSafety::reset();
        auto p = std::make_shared<FakeSheetWindow>("p");
        row.change(*p);
        auto d = std::make_shared<FakeSheetWindow>("d");
        EXPECT_FALSE(SheetPresentationSafety::presentSheetOrStandaloneWindow(d, p, host, false)) << row.name;
        // A false result is not enough here: the parent must be ruled out before beginSheet is
        // tried, unlike the case where the attempt itself throws.
        EXPECT_TRUE(std::find(p->calls.begin(), p->calls.end(), "beginSheet") == p->calls.end()) << row.name;
    }
    // A missing parent and a window given as its own parent take the same standalone path.
    EXPECT_FALSE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, nullptr, host, false));
    EXPECT_FALSE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, dialog, host, false));
}

// The dialog already belongs to another parent, so the second request returns false and leaves the
// new parent without a sheet, although that parent could have taken one.
TEST_F(SheetSafetyTest, ASheetAttachedElsewhereIsNotBegunAgain) {
    auto other = std::make_shared<FakeSheetWindow>("other");
    ASSERT_TRUE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, other, host, false));
    EXPECT_FALSE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, parent, host, false));
    EXPECT_EQ(parent->sheet, nullptr);
}

TEST_F(SheetSafetyTest, AThrowingBeginIsLoggedAndFallsBack) {
    parent->beginThrows = true;
    EXPECT_FALSE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, parent, host, false));
    // The last step of the standalone sequence is makeKey, so finding it at the end shows that the
    // fallback ran to completion after the throw.
    EXPECT_EQ(dialog->calls.back(), "makeKey");
    bool logged = false;
    for (const auto& line : FenroLog::snapshotFlightRecorder(50)) {
        // Both fragments must stand in the same log line. The results are or-ed together, so
        // unrelated lines before or after it do not matter.
        logged |= line.find("beginSheet threw") != std::string::npos &&
                  line.find("(window is rolling up); falling back to standalone window") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

// A dialog that was never attached has no parent to roll up, so the window is ordered out at once
// and no cooldown begins. Its callback still waits for the next turn of the loop, and callers must
// not count on it having run when the call returns.
TEST_F(SheetSafetyTest, EndingAStandaloneDialogStartsNoCooldownAndTheCallbackRunsLater) {
    ASSERT_FALSE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, nullptr, host, false));
    bool dismissed = false;
    SheetPresentationSafety::endSheetAndOrderOut(dialog, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed); // posted for real, even on the main loop
    EXPECT_EQ(dialog->calls.back(), "orderOut");
    EXPECT_FALSE(SheetPresentationSafety::isParentInSheetRollupCooldown(parent));
    loop().runUntilIdle();
    EXPECT_TRUE(dismissed);

    bool alone = false;
    // With no dialog to close, the callback is still delivered, and still through the loop.
    SheetPresentationSafety::endSheetAndOrderOut(nullptr, [&] { alone = true; });
    EXPECT_FALSE(alone);
    loop().runUntilIdle();
    EXPECT_TRUE(alone);
}

TEST_F(SheetSafetyTest, AParentWhoseRecordedSheetWasReleasedTakesANewSheetAtOnce) {
    {
        auto transient = std::make_shared<FakeSheetWindow>("transient");
        ASSERT_TRUE(SheetPresentationSafety::presentSheetOrStandaloneWindow(transient, parent, host, false));
        // Clearing the parent's reference skips endSheetAndOrderOut, so the presentation layer is
        // not told. Once the block ends the transient window is gone too, and what was recorded
        // about it must neither block the parent nor count as a rollup: the next sheet attaches
        // without the clock moving.
        parent->sheet.reset(); // the toolkit released it without an end
    }
    EXPECT_TRUE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, parent, host, false));
}

// ---- Exception-tolerant dispatch --------------------------------------------------------------------

class DispatchTest : public SheetSafetyTest {
protected:
    void SetUp() override {
        SheetSafetyTest::SetUp();
        // This reset has to come before the report path is set, because it clears that path along
        // with the counters.
        ExceptionTolerantDispatch::resetTestCounters();
        ExceptionTolerantDispatch::setTestCrashReportOutputURL(folder.path() / "crash.log");
        // The hooks capture this fixture and point at its host, so they must be replaced before
        // the fixture is destroyed.
        ExceptionTolerantDispatch::setRecoveryHooks({.closeActivePracticePanel = [this] { ++practiceClosed; },
                                                     .sheetHost = &host,
                                                     .refreshLocalPracticeRects = [this] { ++rectsRefreshed; }});
        ExceptionTolerantDispatch::install();
    }
    void TearDown() override {
        // Dispatch is uninstalled first, and then the hooks into this fixture are dropped, before
        // the base class resets the sheet state.
        ExceptionTolerantDispatch::uninstall();
        ExceptionTolerantDispatch::setRecoveryHooks({});
        ExceptionTolerantDispatch::resetTestCounters();
        SheetSafetyTest::TearDown();
    }
    morvane::testing::TemporaryDirectory folder;
    int practiceClosed = 0;
    int rectsRefreshed = 0;
};

// The throwing step sits between two plain ones, with a timer due at 0.5 s inside the 1 s run. The
// result 1, 3, 4 shows that neither the queue nor the timers stop at the exception.
TEST_F(DispatchTest, AThrowingStepIsCaughtReportedOnceCountedAndTheLoopGoesOn) {
    std::vector<int> ran;
    loop().post([&] { ran.push_back(1); });
    loop().post([] { throw std::runtime_error("boom in a timer"); });
    loop().post([&] { ran.push_back(3); });
    loop().after(0.5, [&] { ran.push_back(4); });
    loop().runFor(1);
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(ExceptionTolerantDispatch::recoveredExceptionCount(), 1);
    const auto summary = ExceptionTolerantDispatch::lastRecoveredExceptionSummary().value_or("");
    // A summary has the form "[context] ...: message". The test checks both ends and leaves the
    // part between them open.
    EXPECT_TRUE(summary.starts_with("[mainLoop] ")) << summary;
    EXPECT_TRUE(summary.ends_with(": boom in a timer")) << summary;
    const auto report = readFile(folder.path() / "crash.log");
    EXPECT_EQ(occurrences(report, "boom in a timer"), 1u) << report;
    // Recovery runs each of these hooks once for the one exception.
    EXPECT_EQ(practiceClosed, 1);
    EXPECT_EQ(rectsRefreshed, 1);
}

TEST_F(DispatchTest, AnActionThatThrowsReportsFalseAndTheSecondExceptionIsTheSummary) {
    EXPECT_TRUE(ExceptionTolerantDispatch::sendAction("openSettings:", "AppDelegate", "QAction", [] { return true; }));
    EXPECT_FALSE(ExceptionTolerantDispatch::sendAction("openSettings:", "AppDelegate", "QAction",
                                                       []() -> bool { throw std::logic_error("first"); }));
    EXPECT_TRUE(ExceptionTolerantDispatch::lastRecoveredExceptionSummary()->starts_with("[sendAction(openSettings:"));
    // An int is not a std::exception and carries no message, so the summary ends in "nil". The
    // number 5 passed here appears in the context.
    ExceptionTolerantDispatch::sendEvent(5, [] { throw 42; });
    // The first action succeeded and is not counted; the two that threw are.
    EXPECT_EQ(ExceptionTolerantDispatch::recoveredExceptionCount(), 2);
    const auto summary = *ExceptionTolerantDispatch::lastRecoveredExceptionSummary();
    EXPECT_TRUE(summary.starts_with("[sendEvent(type:5)] ")) << summary;
    EXPECT_TRUE(summary.ends_with(": nil")) << summary;
    // An exception already captured elsewhere can be handed over without being thrown through
    // dispatch, and it replaces the previous summary.
    ExceptionTolerantDispatch::reportException(std::make_exception_ptr(std::runtime_error("reported")));
    EXPECT_TRUE(ExceptionTolerantDispatch::lastRecoveredExceptionSummary()->starts_with("[reportException] "));
}

TEST_F(DispatchTest, TheSheetsAreTakenDownAndTheirWindowsStayOpen) {
    ASSERT_TRUE(SheetPresentationSafety::presentSheetOrStandaloneWindow(dialog, parent, host, false));
    auto stubborn = std::make_shared<FakeSheetWindow>("stubborn");
    stubborn->sheet = std::make_shared<FakeSheetWindow>("stuck");
    // This window comes first in the host's list and throws when its sheet is ended. Recovery has
    // to carry on to the windows after it, which the checks on the other two parents prove.
    stubborn->endThrows = true;
    auto practiceParent = std::make_shared<FakeSheetWindow>("rules");
    auto practice = std::make_shared<FakeSheetWindow>("practice");
    // A sheet flagged as a practice panel is taken down with closePanel, while the ordinary dialog
    // is ordered out.
    practice->practicePanel = true;
    practiceParent->sheet = practice;
    host.all = {stubborn, parent, practiceParent};
    ExceptionTolerantDispatch::run("test", [] { throw std::runtime_error("x"); });
    EXPECT_EQ(parent->sheet, nullptr);
    EXPECT_TRUE(parent->visible);
    EXPECT_EQ(dialog->calls.back(), "orderOut");
    EXPECT_EQ(practice->calls.back(), "closePanel");
    // The exception thrown while ending the stubborn sheet is absorbed by recovery and does not
    // raise the count.
    EXPECT_EQ(ExceptionTolerantDispatch::recoveredExceptionCount(), 1);
}

TEST_F(DispatchTest, AfterTheResetReportsGoToTheUsualPlaceAndTheCountIsZero) {
    // A recovered exception first makes the count and the summary non-empty, so the checks below
    // show that the reset cleared them.
    ExceptionTolerantDispatch::run("test", [] { throw std::runtime_error("x"); });
    ExceptionTolerantDispatch::resetTestCounters();
    EXPECT_EQ(ExceptionTolerantDispatch::recoveredExceptionCount(), 0);
    EXPECT_EQ(ExceptionTolerantDispatch::lastRecoveredExceptionSummary(), std::nullopt);
    EXPECT_EQ(ExceptionTolerantDispatch::testCrashReportOutputURL(), std::nullopt);
}

} // namespace
} // namespace morvane::app::testing
