// What the open-menu watch answers for a press from the looks it took around the press's time:
// the item pressed while its menu was open, however late the question comes, and never the
// element a closed menu leaves at the point.
#include "MorvaneCore/AppMenus/OpenMenuWatch.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

using Kind = MenuAtPress::Kind;
using platform::OpenPopUp;
using platform::Point;
using platform::Rect;
using platform::ShownMenuItem;

constexpr platform::ProcessID editor = 42;
// The File menu's pop-up hangs over the editor's Apply button; New is its first item.
const OpenPopUp fileMenu{editor, 7, Rect{{100, 160}, {160, 120}}};
// The item fills x 104 to 256 and y 164 to 188, inside the pop-up's 100 to 260 and 160 to 280.
const ShownMenuItem newItem{{editor, 1001}, Rect{{104, 164}, {152, 24}}};
const ShownMenuItem quitItem{{editor, 1002}, Rect{{104, 250}, {152, 24}}};
// The menu bar's own title lies in the window, not in the pop-up.
const ShownMenuItem fileTitle{{editor, 1000}, Rect{{100, 130}, {40, 24}}};
// The first point lies in New. The second, at y 220, lies in the pop-up but between New, which
// ends at 188, and the last item, which starts at 250. The third, at x 400, is right of the
// pop-up's edge at 260.
const Point onNew{140, 176}, onSeparator{140, 220}, besideTheMenu{400, 176};

// A desktop whose pop-ups and items change at set times, looked at when a row says.
struct Timeline {
    // The watch reads this clock through its first operation, so time moves only when a test sets
    // it.
    double now = 0;
    std::vector<OpenPopUp> popUps;
    std::vector<ShownMenuItem> items;
    // The operation that would start the watch's own loop drops its work, so the only looks are
    // those the script asks for. The fifth runs its work at once and the pause does nothing. The
    // lambdas hold this object's address, so a Timeline must stay where it was made.
    OpenMenuWatch watch{OpenMenuWatch::Operations{
        [this] { return now; },
        [this]() -> std::optional<std::vector<OpenPopUp>> { return popUps; },
        [this](platform::ProcessID) { return items; },
        [](std::function<void()>) {},
        [](std::function<void()> work) { work(); },
        [](double) {},
    }};
    // The clock is set first because the look is dated by it. A failed assertion leaves only this
    // helper, so the caller has to check for it.
    void lookAt(double time) {
        now = time;
        ASSERT_TRUE(watch.look());
    }
    void open() {
        popUps = {fileMenu};
        items = {fileTitle, newItem, quitItem};
    }
    // The title stays readable when the menu is closed; only the pop-up and its own items go.
    void close() {
        popUps.clear();
        items = {fileTitle};
    }
};

struct Row {
    const char* name;
    // A further step, "helper", puts up a tiny window of another process, and any other word
    // counts as a look.
    std::vector<std::pair<double, const char*>> script; // at a time: "open", "close", "look"
    Point point;
    double pressedAt;
    std::optional<double> releasedAt;
    Kind kind;
};

// The rows vary how the looks lie around the press. With looks at 1.0 and 1.05, a press at 1.03 is
// answered with the item. When the last look was at 1.0 and the press came at 1.5, the pop-up is
// still reported but no longer an item. When the last look was at 0.5 and the next came after the
// release, the answer is unknown.
TEST(OpenMenuWatchTest, APressIsAnsweredAsTheMenusWereWhenItWasPressed) {
    const std::vector<Row> rows{
        {"pressed on New between two looks of the open menu", {{1.0, "open"}, {1.0, "look"}, {1.05, "look"}, {1.10, "close"}, {1.11, "look"}},
         onNew, 1.03, 1.09, Kind::item},
        {"the look after the press came after the release that closed it",
         {{1.0, "open"}, {1.0, "look"}, {1.06, "close"}, {1.20, "look"}}, onNew, 1.03, 1.05, Kind::item},
        {"the menu opened just before the press; the first look came after it, before the release",
         {{0.5, "look"}, {1.0, "open"}, {1.04, "look"}, {1.10, "close"}, {1.11, "look"}}, onNew, 1.03, 1.09, Kind::item},
        {"no look near the press, the next after the release (a menu may have opened and closed between)",
         {{0.5, "look"}, {1.0, "open"}, {1.06, "close"}, {1.20, "look"}}, onNew, 1.03, 1.05, Kind::unknown},
        {"the looks stalled while the menu was open, the next after the release",
         {{1.0, "open"}, {1.0, "look"}, {1.6, "close"}, {1.7, "look"}}, onNew, 1.5, 1.55, Kind::popUpWithoutItem},
        {"a toolkit's hidden 1 x 1 helper window is no menu", {{1.0, "helper"}, {1.0, "look"}, {1.05, "look"}}, Point{-100, -100}, 1.03, 1.04,
         Kind::noMenu},
        {"between the menu's items", {{1.0, "open"}, {1.0, "look"}, {1.05, "look"}}, onSeparator, 1.03, 1.04, Kind::popUpWithoutItem},
        {"beside the open menu", {{1.0, "open"}, {1.0, "look"}, {1.05, "look"}}, besideTheMenu, 1.03, 1.04, Kind::noMenu},
        {"the menu closed (Escape) before the press on what it covered",
         {{1.0, "open"}, {1.0, "look"}, {1.5, "close"}, {1.5, "look"}, {1.88, "look"}, {2.0, "look"}}, onNew, 1.9, 1.95, Kind::noMenu},
        {"a menu whose items had closed before they were read",
         {{1.0, "open"}, {1.0, "look"}, {1.05, "look"}}, onNew, 1.03, 1.04, Kind::popUpWithoutItem},
    };
    for (const auto& row : rows) {
        // Each row gets a new watch, so looks from one row cannot answer another.
        Timeline desktop;
        // The case is picked by the start of the row's name, so renaming that row would quietly
        // change what it tests.
        const bool itemsLost = std::string(row.name).starts_with("a menu whose items");
        for (const auto& [time, step] : row.script) {
            desktop.now = time;
            if (std::string(step) == "open") {
                desktop.open();
                // The pop-up is open, but the only item read is the title, at y 130 to 154 above
                // it, so nothing matches the point.
                if (itemsLost) desktop.items = {fileTitle};
            } else if (std::string(step) == "helper") {
                desktop.popUps = {OpenPopUp{7, 3, Rect{{-100, -100}, {1, 1}}}};
            } else if (std::string(step) == "close") {
                desktop.close();
            } else {
                ASSERT_NO_FATAL_FAILURE(desktop.lookAt(time));
            }
        }
        const auto released = row.releasedAt;
        // The question comes after the whole script, when the menu is often closed already, so the
        // answer has to come from the looks kept, not from the present state.
        const auto answer = desktop.watch.atPress(row.point, row.pressedAt, [released] { return released; }, 0);
        EXPECT_EQ(answer.kind, row.kind) << row.name;
        // Every row that expects an item presses on New, so one expected element serves them all.
        if (row.kind == Kind::item) {
            EXPECT_EQ(answer.item, std::optional(newItem.element)) << row.name;
        }
    }
}

TEST(OpenMenuWatchTest, ADesktopThatCannotTellItsPopUpsIsNotWatched) {
    int asked = 0, started = 0;
    OpenMenuWatch watch{OpenMenuWatch::Operations{
        [] { return 1.0; },
        [&]() -> std::optional<std::vector<OpenPopUp>> {
            // No value means the desktop cannot tell, unlike an empty list, which means no pop-up
            // is open.
            ++asked;
            return std::nullopt;
        },
        [](platform::ProcessID) { return std::vector<ShownMenuItem>{}; },
        [&](std::function<void()> work) {
            // The loop runs inside the call that starts it, so the test would hang if the watch
            // did not end it.
            ++started;
            work();
        },
        [](std::function<void()> work) { work(); },
        [](double) {},
    }};
    // Two presses and a preparation lead to one question and one start, so the watch remembers
    // that it got no answer and does not try again.
    watch.notePress(1.0);
    watch.notePress(1.2);
    watch.prepare();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(started, 1);
    // The answer is unknown and not noMenu, since nothing was seen that could rule a menu out.
    EXPECT_EQ(watch.atPress(onNew, 1.0, {}, 1).kind, Kind::unknown);
}

// Prepared at the start, the watch looks once and stops (its thread may then retire): the first
// press finds it ready, and a press while it runs keeps it going as usual.
TEST(OpenMenuWatchTest, APreparedWatchLooksOnceAndThenStops) {
    // Only the pause operation moves this clock, which lets a loop that watches for a while reach
    // its end without real waiting.
    double now = 10.0;
    int asked = 0;
    // Loops are kept here and run by hand, so the test can look at the state between starting and
    // running.
    std::vector<std::function<void()>> runs;
    OpenMenuWatch watch{OpenMenuWatch::Operations{
        [&] { return now; },
        [&]() -> std::optional<std::vector<OpenPopUp>> {
            ++asked;
            return std::vector<OpenPopUp>{};
        },
        [](platform::ProcessID) { return std::vector<ShownMenuItem>{}; },
        [&](std::function<void()> work) { runs.push_back(std::move(work)); },
        [](std::function<void()> work) { work(); },
        [&](double seconds) { now += seconds; },
    }};
    // The first loop is queued but has not run yet, and the second call must not queue another.
    watch.prepare();
    watch.prepare();
    ASSERT_EQ(runs.size(), 1u) << "one loop, however often it is prepared";
    runs.front()();
    EXPECT_EQ(asked, 1) << "one look, then the loop ends";
    watch.notePress(now);
    ASSERT_EQ(runs.size(), 2u) << "the next press starts the watch again";
    runs.back()();
    // The count includes the look from the preparation, so more than 2 means at least two looks
    // for this press.
    EXPECT_GT(asked, 2) << "a press is watched for a while";
    EXPECT_EQ(watch.atPress(besideTheMenu, 10.0, [] { return std::optional<double>(10.05); }, 0).kind, Kind::noMenu);
}

} // namespace
} // namespace morvane
