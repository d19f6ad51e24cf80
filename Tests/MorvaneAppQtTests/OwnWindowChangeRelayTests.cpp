#include "MorvaneApp/OwnWindowChangeRelay.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "QtTestApplication.hpp"

#include <QExposeEvent>
#include <QRegion>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace morvane::app {
namespace {

// Counts the window-change notices the relay posts while it lives.
class RelayedChanges {
public:
    RelayedChanges() {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {"NSWindowDidChangeOcclusionStateNotification", "NSWindowDidMoveNotification", "NSWindowDidResizeNotification"}) {
            tokens_.push_back(center.addObserver(name, std::nullopt, [this](const platform::Notification&) { ++count_; }));
        }
    }
    ~RelayedChanges() {
        for (const auto& token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    int count() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
    std::vector<platform::NotificationCenter::Token> tokens_;
};

// The relay's notices come with the next turn of the event loop.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An expose that only asks a window in view for its pixels again (the stroke trail's growing
// shape, at every frame of a stroke) is no change of the windows: each one read the window list
// again on the main thread while a stroke was drawn. A window coming into view still is one.
TEST(OwnWindowChangeRelay, ARepaintExposeOfAWindowInViewIsNoWindowChange) {
    application();
    installOwnWindowChangeRelay();
    QWindow window;
    window.setGeometry(40, 40, 320, 240);
    RelayedChanges changes;
    window.show();
    spinUntil([&] { return window.isExposed(); });
    ASSERT_TRUE(window.isExposed());
    settle();
    const int afterShow = changes.count();
    EXPECT_GE(afterShow, 1) << "showing a window is a change of the windows";

    for (int frame = 0; frame < 10; ++frame) {
        QExposeEvent expose(QRegion(0, 0, 10 + frame, 10));
        QCoreApplication::sendEvent(&window, &expose);
        settle();
    }
    EXPECT_EQ(changes.count(), afterShow) << "repaint exposes of a window already in view";

    window.hide();
    settle();
    EXPECT_GT(changes.count(), afterShow) << "hiding a window is a change of the windows";
}

} // namespace
} // namespace morvane::app
