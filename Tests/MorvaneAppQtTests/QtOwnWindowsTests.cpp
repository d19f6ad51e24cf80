#include "MorvaneApp/QtOwnWindows.hpp"

#include "QtTestApplication.hpp"

#include "MorvaneCore/Windows/WindowMutationControl.hpp"

#include <QCloseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace morvane::app {
namespace {

// A window that asks to save instead of closing while it holds changes.
class EditorWindow final : public QWidget {
public:
    bool unsaved = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (unsaved) {
            event->ignore();
        } else {
            event->accept();
        }
    }
};

std::shared_ptr<WindowMutationControl> control() {
    return std::make_shared<WindowMutationControl>(static_cast<platform::ProcessID>(::getpid()), nullptr, 1e9, [] { return 0.0; });
}

platform::WindowID shown(QWidget& widget, QRect geometry) {
    widget.setGeometry(geometry);
    widget.show();
    QCoreApplication::processEvents();
    return static_cast<platform::WindowID>(widget.winId());
}

OwnWindowScreens screen(const platform::Rect&) { return {{platform::Rect{{0, 0}, {1600, 1000}}}, 0}; }

// The widgets as window actions see them: state, a frame written and read back, a close that
// happens and one the window turns into a question, each proven (or not) by the snapshot.
TEST(QtOwnWindows, WidgetsAreReadMovedAndClosedAsOwnWindows) {
    application();
    const auto platform = std::make_shared<const OwnWindowPlatform>(qtOwnWindowPlatform());
    EditorWindow editor;
    EditorWindow notes;
    const auto editorID = shown(editor, {100, 100, 400, 300});
    const auto notesID = shown(notes, {600, 100, 300, 300});
    ASSERT_NE(editorID, 0u);

    const auto windows = platform->windows();
    EXPECT_NE(std::ranges::find(windows, editorID), windows.end());
    EXPECT_NE(std::ranges::find(windows, notesID), windows.end());
    const auto state = platform->read(editorID);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->pid, static_cast<platform::ProcessID>(::getpid()));
    EXPECT_TRUE(state->visible && state->standard && state->interactive && state->canClose && state->canMinimize);
    EXPECT_FALSE(state->minimized || state->fullscreen || state->closed);

    const auto pid = static_cast<platform::ProcessID>(::getpid());
    auto c = control();
    auto moved = OwnWindowOperations::execute(editorID, WindowActionType::leftHalf, 0, *c, platform, pid, screen);
    EXPECT_EQ(moved.result, ActionExecutionResult::completed());
    EXPECT_EQ(platform->read(editorID)->frame, (platform::Rect{{0, 0}, {800, 1000}}));
    moved.cleanup();

    notes.unsaved = true;
    auto c2 = control();
    auto asked = OwnWindowOperations::execute(notesID, WindowActionType::closeWindow, 0, *c2, platform, pid, screen);
    EXPECT_EQ(asked.result, ActionExecutionResult::submitted()) << "the window asked to save";
    EXPECT_FALSE(asked.proof.isSatisfied(asked.snapshot()));
    asked.cleanup();
    EXPECT_TRUE(notes.isVisible());

    auto c3 = control();
    auto closed = OwnWindowOperations::execute(editorID, WindowActionType::closeWindow, 0, *c3, platform, pid, screen);
    EXPECT_EQ(closed.result, ActionExecutionResult::completed());
    EXPECT_EQ(closed.proof, WindowFocusProof::closed(pid, {editorID}, false));
    EXPECT_TRUE(closed.proof.isSatisfied(closed.snapshot()));
    closed.cleanup();
    EXPECT_FALSE(editor.isVisible());
}

// The application installs the widgets: without a point the key window of the active application
// is the target, and a window that lets clicks through never is.
TEST(QtOwnWindows, InstalledByTheApplication) {
    application();
    installQtOwnWindows();
    const auto installed = OwnWindowOperations::livePlatform();
    ASSERT_TRUE(installed);
    QWidget overlay;
    overlay.setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto overlayID = shown(overlay, {0, 0, 200, 200});
    const auto state = installed->read(overlayID);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->interactive);
    EXPECT_FALSE(state->standard);
    EXPECT_EQ(OwnWindowOperations::liveTarget(platform::Point{50, 50}), std::nullopt);
}

} // namespace
} // namespace morvane::app
