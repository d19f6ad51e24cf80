#pragma once

#include "Platform/Accessibility.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane {

// What lay under a press as the open menus were when it was pressed.
struct MenuAtPress {
    enum class Kind {
        unknown,          // the watch saw nothing near the press's time
        noMenu,           // no pop-up lay under the press
        item,             // the press was on `item`, an item of an open menu
        popUpWithoutItem, // on a pop-up but on no item read there: between a menu's items, or on
                          // a menu whose items could not be read before it closed
    };
    Kind kind = Kind::unknown;
    std::optional<platform::AccessibilityElement> item;
};

// The pop-up menus of other programs, watched after every press for a short while and for as long
// as one stays open, and the boxes of their items, read as soon as a menu opens. A toolkit closes
// a menu as it takes the release that picks an item, and a read of the element under a click may
// run long after that (behind another read, on a loaded machine): what was under the press is
// then taken from what the watch saw at the press's time, never from what lies there now.
//
// The watch runs on a queue of its own, never the tap thread's: `notePress` only stores a time.
// Times are seconds on one clock, that of the press events.
class OpenMenuWatch {
public:
    struct Operations {
        std::function<double()> now;
        // The pop-ups open now; nothing when this desktop cannot tell.
        std::function<std::optional<std::vector<platform::OpenPopUp>>()> popUps;
        // The menu items an application shows now, with their boxes.
        std::function<std::vector<platform::ShownMenuItem>(platform::ProcessID)> items;
        // Runs the watch's loop on a thread of its own.
        std::function<void(std::function<void()>)> run;
        // Runs the read of a newly opened menu's items on another thread, so that the looks go on
        // meanwhile.
        std::function<void(std::function<void()>)> readItems;
        std::function<void(double)> sleep;
    };

    static constexpr double watchAfterPress = 1.5; // seconds watched after a press with no pop-up open
    static constexpr double pollInterval = 0.025;
    static constexpr double recentLook = 0.25;     // a look this long before a press tells what it met

    // Over the accessibility service and the platform clock.
    static OpenMenuWatch& shared();

    explicit OpenMenuWatch(Operations operations);
    OpenMenuWatch(const OpenMenuWatch&) = delete;
    OpenMenuWatch& operator=(const OpenMenuWatch&) = delete;

    // A press at `time`: the pop-ups are watched from now on. Never blocks on a read.
    void notePress(double time);
    // Takes one look now, off the caller's thread, when the watch is not running: the watch's
    // thread and its desktop connection are then ready for the first press, whose first look
    // would otherwise wait for both (a thread's start, the accessibility bus's first answer)
    // while the press's menu may already be closing.
    void prepare();
    // What lay under `point` at `pressedAt` (released at `releasedAt`, when it was). Waits at most
    // `wait` seconds for the watch's first look after the press and for the items of the menu
    // open then.
    MenuAtPress atPress(platform::Point point, double pressedAt, const std::function<std::optional<double>()>& releasedAt, double wait);

    // One look at the pop-ups, asking for the read of a newly opened menu's items (the loop's
    // step). False when this desktop cannot tell its pop-ups.
    bool look();

private:
    // A run of looks that saw the same pop-ups.
    struct Epoch {
        std::uint64_t id = 0;
        std::vector<platform::OpenPopUp> popUps;
        bool itemsRead = false;
        std::vector<platform::ShownMenuItem> items;
    };
    struct Look {
        double time = 0;
        std::uint64_t epoch = 0;
    };
    void loop();
    void readItemsOf(std::uint64_t epoch, std::vector<platform::OpenPopUp> popUps, double openedAt);
    // Under the lock: the looks around a press the watch could not tell.
    void logUnwatchedPress(double pressedAt, std::optional<double> releasedAt) const;
    // The pop-ups as a look near the press saw them; `certain` when that look tells what the
    // press met.
    const Epoch* epochAt(double pressedAt, std::optional<double> releasedAt, bool& certain) const;
    MenuAtPress resolve(const Epoch& epoch, platform::Point point) const;

    Operations operations_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool running_ = false;
    bool unsupported_ = false;
    double lastLook_ = -1;
    double watchUntil_ = 0;
    std::uint64_t nextEpoch_ = 1;
    std::deque<Epoch> epochs_;
    std::deque<Look> looks_;
};

} // namespace morvane
