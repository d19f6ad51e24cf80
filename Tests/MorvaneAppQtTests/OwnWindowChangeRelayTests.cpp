#include "MorvaneApp/OwnWindowChangeRelay.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "QtTestApplication.hpp"

#include <QExposeEvent>
#include <QRegion>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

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

// When one of the program's ordinary windows closes or is minimised, the focus manager is asked to
// move the focus on, excluding that window, once; panels and overlays that go ask nothing.
TEST(OwnWindowChangeRelay, AnOrdinaryWindowThatGoesAsksForTheNextWindowOnce) {
    application();
    installOwnWindowChangeRelay();
    std::vector<std::uint32_t> asked;
    setOwnWindowVacatedHandler([&](std::uint32_t window) { asked.push_back(window); });
    struct Case {
        const char* what;
        Qt::WindowFlags flags;
        bool minimize;
        bool asks;
    };
    for (const Case& c : std::vector<Case>{{"a window closed", Qt::Window, false, true},
                                           {"a window minimised", Qt::Window, true, true},
                                           {"a dialog closed", Qt::Dialog, false, true},
                                           {"a panel", Qt::Tool | Qt::FramelessWindowHint, false, false},
                                           {"an overlay above the others", Qt::Window | Qt::WindowStaysOnTopHint, false, false},
                                           {"a menu", Qt::Popup, false, false}}) {
        asked.clear();
        QWindow window;
        window.setFlags(c.flags);
        window.setGeometry(40, 40, 320, 240);
        window.show();
        spinUntil([&] { return window.isExposed(); });
        settle();
        ASSERT_TRUE(asked.empty()) << c.what << ": showing asks nothing";
        if (c.minimize) {
            window.showMinimized();
            settle();
            EXPECT_EQ(asked, c.asks ? std::vector<std::uint32_t>{std::uint32_t(window.winId())} : std::vector<std::uint32_t>{}) << c.what;
        }
        window.hide();
        settle();
        EXPECT_EQ(asked, c.asks ? std::vector<std::uint32_t>{std::uint32_t(window.winId())} : std::vector<std::uint32_t>{})
            << c.what << ": told once, whether it was minimised before it was closed or not";
    }
    setOwnWindowVacatedHandler(nullptr);
}

} // namespace
} // namespace morvane::app
