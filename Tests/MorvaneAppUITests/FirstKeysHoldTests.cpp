// The hold of the first keys for a window of ours that opens for typing, with its hooks counted
// and the server's focus played by the test: it begins before the window shows and ends once,
// whichever comes first of the focus reaching the window, its owner closing it and the deadline.
#include "MorvaneApp/UI/Common/FirstKeysHold.hpp"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(FirstKeysHold, HoldsFromBeforeTheWindowShowsUntilItHasTheFocusItClosesOrTheDeadline) {
    enum class End { focused, closed, deadline };
    for (const End end : {End::focused, End::closed, End::deadline}) {
        SCOPED_TRACE(int(end));
        QWidget window;
        int holds = 0, releases = 0;
        bool focused = false;
        double deadline = 0;
        std::uint64_t released = 0;
        auto* hold = new FirstKeysHold(&window, {.hold = [&](double seconds) {
                                                     deadline = seconds;
                                                     return std::uint64_t(++holds + 40);
                                                 },
                                                 .release = [&](std::uint64_t number) {
                                                     released = number;
                                                     ++releases;
                                                 },
                                                 .hasFocus = [&](const QWidget&) { return focused; }});
        hold->begin();
        hold->begin();
        EXPECT_EQ(holds, 1) << "a second begin joins the first";
        EXPECT_DOUBLE_EQ(deadline, FirstKeysHold::deadlineMs / 1000.0) << "the engine keeps the deadline too";
        EXPECT_TRUE(hold->isHolding());
        QTest::qWait(FirstKeysHold::deadlineMs / 2);
        EXPECT_EQ(releases, 0) << "still waiting for the focus";
        switch (end) {
        case End::focused:
            focused = true;
            QTest::qWait(FirstKeysHold::lookMs * 5);
            break;
        case End::closed: hold->end(); break;
        case End::deadline: QTest::qWait(FirstKeysHold::deadlineMs); break;
        }
        EXPECT_FALSE(hold->isHolding());
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(released, 41u) << "the release names the hold it ends";
        hold->end();
        QTest::qWait(10);
        EXPECT_EQ(releases, 1) << "released once";
    }
    // A window that has the focus already, or one that never waits for it (off X11): nothing held.
    QWidget window;
    int holds = 0;
    const auto count = [&](double) { return std::uint64_t(++holds); };
    FirstKeysHold focused(&window, {.hold = count, .release = [](std::uint64_t) {}, .hasFocus = [](const QWidget&) { return true; }});
    focused.begin();
    FirstKeysHold offX11(&window, {.hold = count, .release = [](std::uint64_t) {}, .hasFocus = nullptr});
    offX11.begin();
    EXPECT_EQ(holds, 0);
}

} // namespace
} // namespace morvane::app
