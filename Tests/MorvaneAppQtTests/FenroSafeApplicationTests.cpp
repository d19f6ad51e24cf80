// The application object: an exception out of an event handler is reported, counted and
// recovered from, the dialogs over the windows taken down, and the program goes on.
#include "MorvaneApp/AppState/ExceptionTolerantDispatch.hpp"
#include "MorvaneApp/QtAlertPresenter.hpp"
#include "QtTestApplication.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>

namespace morvane::app {
namespace {

// Qt leaves the types from QEvent::User (1000) up to applications, so this one, 1017, is not sent
// by Qt itself, and only the test sets off the throw.
constexpr auto throwingEvent = static_cast<QEvent::Type>(QEvent::User + 17);

// An object whose handler throws on one kind of event, and answers every other one.
class Faulty final : public QObject {
public:
    int handled = 0;
    bool event(QEvent* event) override {
        if (event->type() != throwingEvent) return QObject::event(event);
        // Counted before the throw, so the first throwing event sees 1 and the next sees 2, which
        // picks the message and tells the two reports apart.
        ++handled;
        throw std::runtime_error(handled == 1 ? "boom in a handler" : "second boom");
    }
};

std::string readAll(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, so a report that was not written fails
    // the search for its reason.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(FenroSafeApplication, AnExceptionInAHandlerIsReportedCountedAndTheDialogOverAWindowIsTakenDown) {
    auto& app = application();
    morvane::testing::TemporaryDirectory folder;
    // These are static and outlive a single test, so they are cleared here and again at the end.
    ExceptionTolerantDispatch::resetTestCounters();
    ExceptionTolerantDispatch::setTestCrashReportOutputURL(folder.path() / "crash.log");

    QWidget settings;
    settings.resize(500, 400);
    settings.show();
    settings.activateWindow();
    // Activation arrives through the event loop, so it is waited for before the box is presented
    // over the active window.
    spinUntil([&] { return QApplication::activeWindow() == &settings; });
    ASSERT_EQ(QApplication::activeWindow(), &settings);
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    std::optional<int> response;
    presenter.present({AlertPresenter::Style::warning, "Delete Gesture Rule", "", {"Delete", "Cancel"}}, true,
                      [&](int r) { response = r; });
    ASSERT_EQ(presenter.openBoxCount(), 1u);

    Faulty faulty;
    QEvent event(throwingEvent);
    // sendEvent runs the handler before it returns, so the count, the summary and the report can
    // be checked without spinning.
    EXPECT_FALSE(QCoreApplication::sendEvent(&faulty, &event)) << "the dispatch reports it was not handled";
    EXPECT_EQ(app.recoveredExceptionCount(), 1u);
    const auto summary = ExceptionTolerantDispatch::lastRecoveredExceptionSummary().value_or("");
    EXPECT_EQ(summary, "[sendEvent(type:" + std::to_string(int(throwingEvent)) + ")] std::runtime_error: boom in a handler");
    const auto report = readAll(folder.path() / "crash.log");
    EXPECT_NE(report.find("Reason : " + summary), std::string::npos) << report;

    spinUntil([&] { return response.has_value(); }, 500);
    // Answers count from firstButton in the order of the list: Delete is firstButton, Cancel is
    // firstButton + 1.
    EXPECT_EQ(response, AlertPresenter::firstButton + 1) << "the question over the window is answered as cancelled";
    EXPECT_EQ(presenter.openBoxCount(), 0u);
    EXPECT_TRUE(settings.isVisible()) << "the window it was over stays open";

    // The loop goes on, and a second exception is the one remembered.
    QEvent other(QEvent::User);
    (void)QCoreApplication::sendEvent(&faulty, &other);
    // QEvent::User itself is not the throwing type, so it went on to QObject::event and the count
    // stays at 1.
    EXPECT_EQ(app.recoveredExceptionCount(), 1u);
    EXPECT_FALSE(QCoreApplication::sendEvent(&faulty, &event));
    EXPECT_EQ(app.recoveredExceptionCount(), 2u);
    EXPECT_TRUE(ExceptionTolerantDispatch::lastRecoveredExceptionSummary().value_or("").ends_with(": second boom"));
    ExceptionTolerantDispatch::resetTestCounters();
}

} // namespace
} // namespace morvane::app
