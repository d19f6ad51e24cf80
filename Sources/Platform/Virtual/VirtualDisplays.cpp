/*
 * Answers display queries from the virtual desktop's model and passes its display changes on to
 * observers. Queries work on a fresh copy of the desktop's display list, take the first entry as
 * the main display, and give an empty, zero or false answer when the desktop is gone. Screens are
 * returned in flipped interface coordinates, while displayBounds stays in window-server
 * coordinates. The constructor registers one observer with the desktop; handlers are then called
 * later, from the main loop.
 */
#include "Platform/Virtual/VirtualDisplays.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace morvane::platform {

namespace {

std::optional<VirtualDisplay> findDisplay(const std::vector<VirtualDisplay>& displays, DisplayID id) {
    auto it = std::find_if(displays.begin(), displays.end(), [id](const VirtualDisplay& d) { return d.id == id; });
    return it == displays.end() ? std::nullopt : std::optional(*it);
}

// Mirrors a rectangle vertically around the main display's height. With mainTop 1080, a rectangle
// at y 25 with height 1000 ends at 1025, so its flipped y is 55.
Rect flip(const Rect& rect, double mainTop) {
    return {{rect.minX(), mainTop - rect.maxY()}, rect.size};
}

} // namespace

VirtualDisplays::VirtualDisplays(std::weak_ptr<VirtualDesktop> desktop)
    : desktop_(std::move(desktop)), observers_(std::make_shared<VirtualObserverList<std::function<void()>>>()) {
    startObserving();
}

VirtualDisplays::~VirtualDisplays() {
    // The id is still 0 when the desktop was already gone at construction; the desktop's own ids
    // start at 1.
    if (auto desktop = desktop_.lock(); desktop && changeObserver_ != 0) {
        desktop->removeChangeObserver(changeObserver_);
    }
}

std::vector<Screen> VirtualDisplays::screens() const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return {};
    }
    const auto displays = desktop->displays();
    if (displays.empty()) {
        return {};
    }
    // The main display's origin is (0, 0), so its maxY is its height. Every screen is flipped
    // around this one value, which keeps their relative positions.
    const double mainTop = displays.front().bounds.maxY();
    std::vector<Screen> screens;
    for (const auto& display : displays) {
        // A display without visible bounds counts as fully visible.
        screens.push_back({.displayID = display.id,
                           .frame = flip(display.bounds, mainTop),
                           .visibleFrame = flip(display.visibleBounds.value_or(display.bounds), mainTop),
                           .safeAreaInsets = display.safeAreaInsets,
                           .backingScale = display.backingScale,
                           .localizedName = display.name});
    }
    return screens;
}

// Finds the display under the focused window and returns its screen. The first screen is the
// fallback when no application is frontmost, none of its windows has focus, or the window's centre
// lies on no display.
std::optional<Screen> VirtualDisplays::mainScreen() const {
    auto all = screens();
    if (all.empty()) {
        return std::nullopt;
    }
    // The screen of the focused window of the frontmost application, else the first.
    if (auto desktop = desktop_.lock()) {
        if (auto pid = desktop->frontmostPid()) {
            if (auto app = desktop->application(*pid); app && app->focusedWindow != 0) {
                if (auto window = desktop->window(app->focusedWindow)) {
                    // The centre decides for a window that spans two displays: at x 1800 with
                    // width 400 it is at 2000, so the window belongs to a display starting at
                    // 1920. The test uses unflipped bounds because window frames are in
                    // window-server coordinates too.
                    const Point centre{window->frame.minX() + window->frame.size.width / 2,
                                       window->frame.minY() + window->frame.size.height / 2};
                    for (const auto& display : desktop->displays()) {
                        if (display.bounds.contains(centre)) {
                            // The id links the unflipped display to its flipped screen. The two
                            // lists are read separately, so a display added in between finds no
                            // match here.
                            for (const auto& screen : all) {
                                if (screen.displayID == display.id) {
                                    return screen;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return all.front();
}

DisplayID VirtualDisplays::mainDisplayID() const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return 0;
    }
    const auto displays = desktop->displays();
    return displays.empty() ? 0 : displays.front().id;
}

std::vector<DisplayID> VirtualDisplays::activeDisplays() const {
    std::vector<DisplayID> ids;
    if (auto desktop = desktop_.lock()) {
        for (const auto& display : desktop->displays()) {
            ids.push_back(display.id);
        }
    }
    return ids;
}

std::optional<Rect> VirtualDisplays::displayBounds(DisplayID id) const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return std::nullopt;
    }
    auto display = findDisplay(desktop->displays(), id);
    return display ? std::optional(display->bounds) : std::nullopt;
}

bool VirtualDisplays::isOnline(DisplayID id) const { return displayBounds(id).has_value(); }

bool VirtualDisplays::isBuiltIn(DisplayID id) const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return false;
    }
    auto display = findDisplay(desktop->displays(), id);
    return display && display->isBuiltIn;
}

std::optional<std::string> VirtualDisplays::displayUUID(DisplayID id) const {
    if (!isOnline(id)) {
        return std::nullopt;
    }
    // Derived from the id alone, so a display keeps its UUID for as long as it keeps its id: 26
    // ends in 00000000001A.
    return fmt::format("00000000-0000-0000-0000-{:012X}", id);
}

void VirtualDisplays::startObserving() {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return;
    }
    // The callbacks hold the list weakly and never capture this object, because a posted task may
    // run after the object is destroyed. It then finds no list and does nothing.
    std::weak_ptr<VirtualObserverList<std::function<void()>>> weakObservers = observers_;
    changeObserver_ = desktop->observeChanges([weakObservers](const DesktopChange& change) {
        if (change.kind != DesktopChange::Kind::displaysChanged) {
            return;
        }
        // The desktop announces on whichever thread made the change; posting moves the handlers to
        // the main loop. Each announcement posts its own task, so two quick changes call the
        // handlers twice.
        MainLoop::shared().post([weakObservers] {
            auto observers = weakObservers.lock();
            if (!observers) {
                return;
            }
            for (const auto& [id, handler] : observers->entries()) {
                // Asked again just before each call, so that a handler removed by an earlier one
                // in the same round is not run.
                if (observers->contains(id)) {
                    (*handler)();
                }
            }
        });
    });
}

ObserverID VirtualDisplays::observeScreenParameters(std::function<void()> handler) {
    return observers_->add(std::move(handler));
}

void VirtualDisplays::removeObserver(ObserverID id) { observers_->remove(id); }

} // namespace morvane::platform
