/*
 * Drives the update progress window and the update alert without a real update, so the stage, the
 * close request or the key press comes from the test itself. The progress tests push a stage in
 * through apply() and read the result back from child widgets found by object name. What the
 * window asks of its owner lands in the fixture's call log, and nothing acts on it, so a test
 * applies the next stage by hand. The alert tests build a box from an outcome, or present one and
 * press a button in it. Expected texts go through L10n, as no wording is fixed here.
 */
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Update/UpdateAlerts.hpp"
#include "MorvaneApp/UI/Update/UpdateProgressWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <map>

namespace morvane::app {
namespace {

using Stage = AppUpdateInstallStage;
using Error = AppUpdateInstallError;

// One window with a recorder behind its callbacks. The callbacks capture this, so a fixture must
// stay where it was built and is not to be copied or moved.
struct ProgressFixture {
    UpdateProgressWindowController window{"2.0.0"};
    // Requests in the order they were made; a repeated request adds a second entry, which lets a
    // test tell one press from two.
    std::vector<std::string> calls;
    ProgressFixture() {
        window.onCancel = [this] { calls.push_back("cancel"); };
        window.onRetry = [this] { calls.push_back("retry"); };
        window.onManualDownload = [this] { calls.push_back("manual"); };
        window.onDismiss = [this] { calls.push_back("dismiss"); };
    }
    // The lookup needs both the object name and the type to match, and gives null otherwise. The
    // tests mostly use the result unchecked, so renaming a widget in the window crashes them
    // instead of failing an expectation.
    template <typename T>
    T* child(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    QString detail() { return child<KitLabel>("update.progress.detail")->text(); }
    // Most tests never show the window, and isVisible() is false for every child of an unshown
    // window. isHidden() tells whether the child itself was hidden, which is what a stage decides.
    bool visible(const char* name) { return !child<QWidget>(name)->isHidden(); }
    // sendEvent() delivers before it returns and does not take the event over, so the event can
    // live on the stack and the log can be read right after the call.
    void requestClose() {
        QCloseEvent event;
        QApplication::sendEvent(&window, &event);
    }
};

// No stage is applied here: everything checked is what the constructor sets up. The height of 196
// is also the starting point for the growth test further down.
TEST(UpdateProgressWindowTests, OpensOnTheDownloadWithCancel) {
    ProgressFixture f;
    EXPECT_EQ(f.child<KitLabel>("update.progress.title")->text(), QString::fromStdString(L10n::tr("update.progress.title", "2.0.0")));
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.progress.downloading")));
    auto* bar = f.child<UpdateProgressBar>("update.progress.bar");
    EXPECT_TRUE(bar->isIndeterminate());
    EXPECT_TRUE(bar->isAnimating());
    EXPECT_TRUE(f.visible("update.progress.cancel"));
    EXPECT_TRUE(f.child<QWidget>("update.progress.cancel")->isEnabled());
    for (const char* hidden : {"update.progress.retry", "update.progress.manual", "update.progress.close"}) EXPECT_FALSE(f.visible(hidden));
    EXPECT_EQ(f.window.size(), QSize(460, 196));
}

// Waiting for another program of this install that fetches the same release says so, with the
// moving bar and Cancel; its first byte count ends the line.
TEST(UpdateProgressWindowTests, WaitingForAnotherProgramsDownloadSaysSo) {
    ProgressFixture f;
    f.window.apply(Stage::waitingForAnotherDownload());
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.progress.waiting_other")));
    EXPECT_TRUE(f.child<UpdateProgressBar>("update.progress.bar")->isAnimating());
    EXPECT_TRUE(f.child<QWidget>("update.progress.cancel")->isEnabled());
    f.window.apply(Stage::downloading(0.5, 5'000'000, 10'000'000));
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.progress.downloading_percent", 50, "5 MB", "10 MB")));
    // The two stages must compare unequal even when the download has no fraction, no bytes and no
    // known total, or a change from one to the other could pass for no change.
    EXPECT_NE(Stage::waitingForAnotherDownload(), Stage::downloading(std::nullopt, 0, -1));
}

TEST(UpdateProgressWindowTests, DownloadPercentages) {
    // 0.125 is 12.5 percent and exact in binary, so 13 shows that a half is rounded up; cutting it
    // off would give 12.
    EXPECT_EQ(UpdateProgressWindowController::downloadingText(0.125, 1, 8).contains("13%"), true);
    // Units are decimal: with steps of 1024 this would come to about 4.8 MB. A whole number is
    // written without a decimal, while 1'234'567 keeps one.
    EXPECT_EQ(UpdateProgressWindowController::byteCount(5'000'000), "5 MB");
    EXPECT_EQ(UpdateProgressWindowController::byteCount(1'234'567), "1.2 MB");
    EXPECT_EQ(UpdateProgressWindowController::byteCount(120'000), "120 KB");
    ProgressFixture f;
    f.window.apply(Stage::downloading(0.5, 5'000'000, 10'000'000));
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.progress.downloading_percent", 50, "5 MB", "10 MB")));
    auto* bar = f.child<UpdateProgressBar>("update.progress.bar");
    EXPECT_FALSE(bar->isIndeterminate());
    // The bar takes the fraction from 0 to 1, not the percentage in the text.
    EXPECT_DOUBLE_EQ(bar->value(), 0.5);
    // A fraction without a known total stays indeterminate; idle changes nothing.
    f.window.apply(Stage::downloading(0.5, 10, -1));
    // The same bar was at 0.5 just before, so an unknown total (-1) also has to bring a bar that
    // already showed progress back to the moving state.
    EXPECT_TRUE(bar->isIndeterminate());
    const QString before = f.detail();
    f.window.apply(Stage::of(Stage::Kind::idle));
    EXPECT_EQ(f.detail(), before);
}

// A build without the release-signing key: the window says it cannot install updates itself and
// offers Manual Download and Close, never a Retry that would fail the same way.
TEST(UpdateProgressWindowTests, ABuildThatCannotInstallOffersNoRetry) {
    ProgressFixture f;
    f.window.apply(Stage::failed(Error::of(Error::Kind::selfUpdateUnavailable)));
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.progress.error.unavailable")));
    EXPECT_FALSE(f.visible("update.progress.retry"));
    EXPECT_TRUE(f.visible("update.progress.manual"));
    EXPECT_TRUE(f.visible("update.progress.close"));
    // This call brings buttons back after a failed press, so it must not bring Retry along in a
    // failure that never offered it.
    f.window.showManualDownloadOpenFailed();
    EXPECT_FALSE(f.visible("update.progress.retry"));
}

// Return presses the focused button, else Retry Update while it is shown, once.
TEST(UpdateProgressWindowTests, ReturnPressesTheFocusedButtonElseRetry) {
    for (const char* focused : {"", "update.progress.manual", "update.progress.close"}) {
        SCOPED_TRACE(focused);
        // Each pass needs a fresh window, since a press leaves the buttons disabled and the log
        // filled.
        ProgressFixture f;
        f.window.apply(Stage::failed(Error::versionMismatch("2.0.0", "1.9.0")));
        f.window.show();
        ASSERT_TRUE(f.visible("update.progress.retry"));
        // The key goes straight to this widget: to the named button, or to the window itself when
        // no button is meant to have the focus. In the second case a child that already holds the
        // focus gives it up first.
        QWidget* target = *focused ? f.child<QWidget>(focused) : &f.window;
        if (*focused) target->setFocus();
        else if (QWidget* w = f.window.focusWidget()) w->clearFocus();
        QTest::keyClick(target, Qt::Key_Return);
        const std::map<std::string, std::string> expected{{"", "retry"}, {"update.progress.manual", "manual"}, {"update.progress.close", "dismiss"}};
        // Comparing the whole log also catches a double answer, for instance if the button took
        // the key and the window then handled it as Retry too.
        EXPECT_EQ(f.calls, std::vector<std::string>{expected.at(focused)});
    }
}

// The same close request means cancel while downloading, nothing while installing and dismiss
// after a failure, so one window is led through the stages in that order.
TEST(UpdateProgressWindowTests, CloseRequestsFollowTheStage) {
    ProgressFixture f;
    f.requestClose();
    EXPECT_EQ(f.calls, (std::vector<std::string>{"cancel"}));
    f.window.apply(Stage::of(Stage::Kind::installing));
    EXPECT_FALSE(f.child<QWidget>("update.progress.cancel")->isEnabled());
    f.requestClose();
    // Still only the cancel from before: an install under way cannot be cancelled, and the close
    // request is not passed on.
    EXPECT_EQ(f.calls.size(), 1u);
    f.window.apply(Stage::failed(Error::versionMismatch("2.0.0", "1.9.0")));
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.progress.error.integrity")));
    f.requestClose();
    EXPECT_EQ(f.calls.back(), "dismiss");
    // A press disables its button first; the open-failed text brings the buttons back.
    f.child<QAbstractButton>("update.progress.retry")->click();
    EXPECT_EQ(f.calls.back(), "retry");
    // One press disables all three buttons, not just the one pressed, so a second request cannot
    // follow while the first is being dealt with.
    for (const char* name : {"update.progress.retry", "update.progress.manual", "update.progress.close"}) EXPECT_FALSE(f.child<QWidget>(name)->isEnabled());
    f.window.showManualDownloadOpenFailed();
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.alert.open_failed")));
    for (const char* name : {"update.progress.retry", "update.progress.manual", "update.progress.close"}) EXPECT_TRUE(f.child<QWidget>(name)->isEnabled());
    f.window.apply(Stage::failed(Error::of(Error::Kind::cancelled)));
    // A cancelled failure has no text of its own here and gets the general install message.
    EXPECT_EQ(f.detail(), QString::fromStdString(L10n::tr("update.progress.error.install")));
}

// A failure whose cause is known says it, with the folder to free or remove; a refused address
// is not told as a network fault.
TEST(UpdateProgressWindowTests, AFailureSaysItsCause) {
    using Cause = Error::Cause;
    // Pairs each error with its full text, path included where the message names one. The refused
    // address and the stalled download carry a detail too, but their messages leave it out.
    const struct {
        Error error;
        std::string expected;
    } cases[] = {
        {Error::because(Error::Kind::installFailed, Cause::diskFull, "/tmp"), L10n::tr("update.progress.error.disk_full_fmt", std::string("/tmp"))},
        {Error::because(Error::Kind::installFailed, Cause::unsafeFolder, "/home/a/.cache/fenro/Updates"),
         L10n::tr("update.progress.error.unsafe_folder_fmt", std::string("/home/a/.cache/fenro/Updates"))},
        {Error::because(Error::Kind::invalidDownloadURL, Cause::refusedAddress, "file:///etc/passwd"), L10n::tr("update.progress.error.address")},
        {Error::of(Error::Kind::invalidDownloadURL), L10n::tr("update.progress.error.address")},
        {Error::of(Error::Kind::networkFailed), L10n::tr("update.progress.error.network")},
        {Error::because(Error::Kind::installFailed, Cause::unusableLock, "/c/FenroUpdate-1.tar.gz.lock"),
         L10n::tr("update.progress.error.lock_fmt", std::string("/c/FenroUpdate-1.tar.gz.lock"))},
        {Error::because(Error::Kind::installFailed, Cause::anotherDownloadStalled, "/c/FenroUpdate-1.tar.gz.lock"),
         L10n::tr("update.progress.error.other_download_stalled")},
    };
    for (const auto& c : cases) {
        ProgressFixture f;
        f.window.apply(Stage::failed(c.error));
        EXPECT_EQ(f.detail(), QString::fromStdString(c.expected)) << c.error.description();
        // Guards the table itself: if a specific text were the same as the general one, the check
        // above would pass without showing that the cause was told.
        EXPECT_NE(c.expected, L10n::tr("update.progress.error.install"));
    }
    EXPECT_EQ(Error::because(Error::Kind::installFailed, Cause::diskFull, "/tmp").description(), "installFailed(diskFull: /tmp)");
}

// A message that names a folder runs to four lines: the window grows downwards, the detail
// stays between the title and the bar, and every line of it is inside its frame.
TEST(UpdateProgressWindowTests, AMessageNamingAFolderGrowsTheWindowDownwards) {
    using Cause = Error::Cause;
    // The paths differ in length and in where they can break, so the wrapped text does not always
    // need the same height.
    const Error cases[] = {
        Error::because(Error::Kind::installFailed, Cause::diskFull, "/home/someone-with-a-long-name/.cache/fenro/Updates"),
        Error::because(Error::Kind::installFailed, Cause::diskFull, "/tmp/fenro-update-8Kq2xZ"),
        Error::because(Error::Kind::installFailed, Cause::diskFull, "/home/someone-with-a-long-name/.local/share/fenro"),
        Error::because(Error::Kind::installFailed, Cause::unsafeFolder, "/home/someone-with-a-long-name/.cache/fenro/Updates"),
    };
    for (const auto& error : cases) {
        ProgressFixture f;
        // Taken before the failure is applied, to compare with the title's place after the window
        // has grown.
        const QRect titleAtStart = f.child<QWidget>("update.progress.title")->geometry();
        f.window.apply(Stage::failed(error));
        auto* detail = f.child<KitLabel>("update.progress.detail");
        const QRect title = f.child<QWidget>("update.progress.title")->geometry();
        const QRect bar = f.child<QWidget>("update.progress.bar")->geometry();
        // The height the wrapped text needs at the width the label really has, so the expectations
        // follow the font in use instead of a fixed line count.
        const int needed = detail->heightForWidth(detail->width());
        // A precondition for the rest: a message that fitted into 48 would leave the window as it
        // was and prove nothing about growth.
        EXPECT_GT(needed, 48) << error.description() << ": the message is meant to need more than the detail's 48 points";
        EXPECT_GE(detail->height(), needed) << error.description();
        EXPECT_GE(detail->geometry().top(), title.bottom() + 1) << error.description() << ": the detail overlaps the title";
        EXPECT_LE(detail->geometry().bottom(), bar.top() - 1) << error.description();
        EXPECT_EQ(title.top(), titleAtStart.top()) << error.description() << ": the title keeps its place under the top edge";
        // The window grows by exactly what the detail lacks: a text needing 64 gives 196 + 64 - 48
        // = 212.
        EXPECT_EQ(f.window.height(), 196 + needed - 48) << error.description();
        // The bar keeps its distance from the lower edge, so it moves down with the growth. It
        // starts at top 116 with height 14; QRect::bottom() is the last row inside, 129, so the
        // distance is 196 - 129 = 67.
        EXPECT_EQ(f.window.height() - bar.bottom(), 196 - QRect(92, 196 - 66 - 14, 344, 14).bottom()) << error.description();
    }
}

// The coordinator's window opens centred; brought forward again (a check the person asks for
// during the update), it stays where it was moved to.
TEST(UpdateProgressWindowTests, BroughtForwardAgainItStaysWhereThePersonPutIt) {
    QtUpdateProgressView view("2.0.0");
    view.present();
    auto* window = view.window();
    ASSERT_TRUE(window && window->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->pos(), screen.center() - window->rect().center());
    // A place well away from the centre, so a second centring by present() would show.
    window->move(screen.topLeft() + QPoint(30, 40));
    view.present();
    EXPECT_EQ(window->pos(), screen.topLeft() + QPoint(30, 40));
    view.closeProgrammatically();
    // The pointer is used after closing, so closing has to hide the window and not delete it on
    // the spot.
    EXPECT_FALSE(window->isVisible());
}

TEST(UpdateAlertBoxTests, NewReleaseOffersThreeChoicesAndItsNotes) {
    RemoteVersionPayload release;
    release.version = "2.0.0";
    release.releaseNotes = "Notes";
    // The box comes back unshown and is owned by the caller, hence the unique_ptr.
    std::unique_ptr<QMessageBox> box(makeUpdateAlertBox(UpdateCheckOutcome::available(release, "https://x")));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->buttons().size(), 3);
    auto* notes = box->findChild<QTextEdit*>("update.alert.notes");
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->toPlainText(), "Notes");
    // Escape must count as a definite choice. The number in a button's name is the index the
    // answer carries, as the next test shows with button 2.
    EXPECT_EQ(box->escapeButton(), box->findChild<QAbstractButton*>("update.alert.button.1"));
    release.releaseNotes.reset();
    std::unique_ptr<QMessageBox> plain(makeUpdateAlertBox(UpdateCheckOutcome::available(release, "https://x")));
    // Without notes the text field is not created at all, rather than left empty.
    EXPECT_FALSE(plain->findChild<QTextEdit*>("update.alert.notes"));
    // A cancelled check gives no box, so callers must be ready for null.
    EXPECT_FALSE(makeUpdateAlertBox(UpdateCheckOutcome::cancelled()));
}

// Shown, the alert holds every window of the program until it is answered (the check's choice is
// waited for), and answers with the button pressed.
TEST(UpdateAlertBoxTests, AShownAlertHoldsTheWholeProgramUntilItIsAnswered) {
    RemoteVersionPayload release;
    release.version = "2.0.0";
    // The outer optional tells whether the callback has run, the inner one which button was
    // pressed, if any. A single optional could not tell an unanswered alert from one closed
    // without a choice.
    std::optional<std::optional<std::size_t>> answer;
    presentUpdateAlert(UpdateCheckOutcome::available(release, "https://x"), [&](std::optional<std::size_t> pressed) { answer = pressed; });
    QMessageBox* box = nullptr;
    // The box is looked up among the top-level windows by name, and only a visible one counts, so
    // a hidden alert left from elsewhere is not taken for it.
    for (auto* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "update.alert" && widget->isVisible()) box = qobject_cast<QMessageBox*>(widget);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    // click() runs the handlers before it returns, so the answer is there without an event loop.
    // The box is not touched after this, as it may be gone once answered.
    box->findChild<QAbstractButton*>("update.alert.button.2")->click();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::optional<std::size_t>(2));
    // With the answer given, the hold on the other windows must be released as well.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace morvane::app
