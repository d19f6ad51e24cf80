#include "MorvaneCore/AppMenus/OpenMenuWatch.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <condition_variable>
#include <mutex>

namespace morvane {

namespace {

constexpr std::size_t epochLimit = 32;
constexpr std::size_t lookLimit = 400;
// A menu's items are read with this budget: one search and one message per item.
constexpr double itemReadTimeout = 1.0;
// A menu left open is watched this long at most after the last press.
constexpr double openMenuLimit = 60;

// A pop-up a person can press on: not a toolkit's hidden helper window (1 × 1, off the screen).
bool isPressable(const platform::OpenPopUp& popUp) {
    return popUp.frame.size.width >= 8 && popUp.frame.size.height >= 8 && popUp.frame.maxX() > 0 && popUp.frame.maxY() > 0;
}

bool holds(const platform::Rect& frame, const platform::Rect& box) {
    const platform::Point centre{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    return frame.grown(1).contains(centre);
}

} // namespace

OpenMenuWatch& OpenMenuWatch::shared() {
    static auto* watch = new OpenMenuWatch(Operations{
        [] { return double(platform::clock().rawUptimeNanoseconds()) / 1e9; },
        []() -> std::optional<std::vector<platform::OpenPopUp>> {
            const auto services = platform::services();
            if (!services || !services->accessibility) return std::nullopt;
            auto popUps = services->accessibility->openPopUps();
            if (!popUps) return std::nullopt;
            return std::move(*popUps);
        },
        [](platform::ProcessID pid) {
            const auto services = platform::services();
            if (!services || !services->accessibility) return std::vector<platform::ShownMenuItem>{};
            auto items = services->accessibility->shownMenuItems(pid, itemReadTimeout);
            return items ? std::move(*items) : std::vector<platform::ShownMenuItem>{};
        },
        [](std::function<void()> work) {
            static auto* queue = new platform::SerialQueue("fenro.menu-watch");
            queue->async([work = std::move(work)] {
                // The looks go on at their pace while the items' reader starts.
                platform::GlobalPool::startNoWorkersOnThisThread();
                work();
            });
        },
        [](std::function<void()> work) {
            static auto* queue = new platform::SerialQueue("fenro.menu-items");
            queue->async(std::move(work));
        },
        [](double seconds) {
            // A timed wait, not a sleep: under the thread sanitizer every sleep then waits for the
            // runtime's list of threads, which another thread's start can hold for a second, and the
            // look after a press would come after the menu has closed. Never destroyed, as the watch
            // and its queue are: the watch may be waiting here while the process exits.
            struct Pause {
                std::mutex mutex;
                std::condition_variable never;
            };
            static auto* const pause = new Pause;
            std::unique_lock lock(pause->mutex);
            pause->never.wait_for(lock, std::chrono::duration<double>(seconds));
        },
    });
    return *watch;
}

OpenMenuWatch::OpenMenuWatch(Operations operations) : operations_(std::move(operations)) {}

void OpenMenuWatch::notePress(double time) {
    {
        std::scoped_lock guard(lock_);
        if (unsupported_) return;
        watchUntil_ = std::max(watchUntil_, time + watchAfterPress);
        if (running_) return;
        running_ = true;
    }
    operations_.run([this] { loop(); });
}

void OpenMenuWatch::prepare() {
    {
        std::scoped_lock guard(lock_);
        if (unsupported_ || running_) return;
        running_ = true;
    }
    operations_.run([this] { loop(); });
    operations_.readItems([] {});
}

void OpenMenuWatch::loop() {
    for (;;) {
        const bool supported = look();
        {
            std::scoped_lock guard(lock_);
            const double now = operations_.now();
            // A menu stays watched while it is open; a pop-up that shows no item (a tooltip, a
            // panel of another program) does not keep the watch going.
            const bool menuOpen = !epochs_.empty() && !epochs_.back().items.empty() && now < watchUntil_ + openMenuLimit;
            if (!supported || (!menuOpen && now >= watchUntil_)) {
                unsupported_ = unsupported_ || !supported;
                running_ = false;
                changed_.notify_all();
                return;
            }
        }
        operations_.sleep(pollInterval);
    }
}

bool OpenMenuWatch::look() {
    const double now = operations_.now();
    auto popUps = operations_.popUps();
    if (!popUps) return false;
    std::erase_if(*popUps, [](const platform::OpenPopUp& p) { return !isPressable(p); });
    std::optional<std::uint64_t> opened;
    {
        std::scoped_lock guard(lock_);
        lastLook_ = now;
        if (epochs_.empty() || epochs_.back().popUps != *popUps) {
            Epoch epoch;
            epoch.id = nextEpoch_++;
            epoch.popUps = *popUps;
            epoch.itemsRead = popUps->empty();
            if (!popUps->empty()) opened = epoch.id;
            epochs_.push_back(std::move(epoch));
            while (epochs_.size() > epochLimit) epochs_.pop_front();
        }
        looks_.push_back({now, epochs_.back().id});
        while (looks_.size() > lookLimit) looks_.pop_front();
        changed_.notify_all();
    }
    if (opened) operations_.readItems([this, id = *opened, popUps = std::move(*popUps), now] { readItemsOf(id, popUps, now); });
    return true;
}

void OpenMenuWatch::readItemsOf(std::uint64_t id, std::vector<platform::OpenPopUp> popUps, double openedAt) {
    // The items each application shows inside its pop-ups: the titles of its menu bar lie in
    // its window and are left out. An item read after its menu closed has no box and is not met.
    const double begun = operations_.now();
    std::vector<platform::ShownMenuItem> items;
    std::set<platform::ProcessID> asked;
    for (const auto& popUp : popUps) {
        if (!asked.insert(popUp.pid).second) continue;
        for (auto& item : operations_.items(popUp.pid)) {
            const bool inside = std::ranges::any_of(popUps, [&](const platform::OpenPopUp& p) { return p.pid == popUp.pid && holds(p.frame, item.box); });
            if (inside) items.push_back(std::move(item));
        }
    }
    // Only what a pick the watch cannot tell needs: when, never what.
    if (items.empty())
        FenroLog::info("MenuWatch", fmt::format("an open menu's items read as none: begun {:.0f} ms after it opened, {:.0f} ms long",
                                                (begun - openedAt) * 1000, (operations_.now() - begun) * 1000));
    std::scoped_lock guard(lock_);
    for (auto& epoch : epochs_) {
        if (epoch.id != id) continue;
        epoch.items = std::move(items);
        epoch.itemsRead = true;
    }
    changed_.notify_all();
}

const OpenMenuWatch::Epoch* OpenMenuWatch::epochAt(double pressedAt, std::optional<double> releasedAt, bool& certain) const {
    const Look* before = nullptr;
    const Look* after = nullptr;
    for (const auto& look : looks_) {
        if (look.time <= pressedAt) before = &look;
        else if (!after) after = &look;
    }
    // The look just before the press tells what the press met (the press itself may open or
    // close a menu); else the first look after it, while the button was still down (a release
    // on a menu's item closes the menu). Looks further off may have missed a menu that opened
    // and closed between them.
    const Look* chosen = nullptr;
    if (before && pressedAt - before->time <= recentLook) chosen = before;
    else if (after && (!releasedAt || after->time < *releasedAt)) chosen = after;
    certain = chosen != nullptr;
    // Neither tells for sure: the nearest look before the press (else after it) still tells
    // where a menu may have lain.
    if (!chosen) chosen = before ? before : after;
    if (!chosen) return nullptr;
    for (const auto& epoch : epochs_)
        if (epoch.id == chosen->epoch) return &epoch;
    return nullptr;
}

MenuAtPress OpenMenuWatch::resolve(const Epoch& epoch, platform::Point point) const {
    const auto under = std::ranges::find_if(epoch.popUps, [&](const platform::OpenPopUp& p) { return p.frame.contains(point); });
    if (under == epoch.popUps.end()) return {MenuAtPress::Kind::noMenu, std::nullopt};
    if (!epoch.itemsRead) return {};
    const platform::ShownMenuItem* best = nullptr;
    for (const auto& item : epoch.items) {
        if (item.element.pid != under->pid || !holds(under->frame, item.box) || !item.box.contains(point)) continue;
        if (!best || item.box.size.width * item.box.size.height < best->box.size.width * best->box.size.height) best = &item;
    }
    if (best) return {MenuAtPress::Kind::item, best->element};
    return {MenuAtPress::Kind::popUpWithoutItem, std::nullopt};
}

MenuAtPress OpenMenuWatch::atPress(platform::Point point, double pressedAt, const std::function<std::optional<double>()>& releasedAt,
                                   double wait) {
    std::unique_lock guard(lock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                  std::chrono::duration<double>(std::max(0.0, wait)));
    changed_.wait_until(guard, deadline, [&] { return unsupported_ || !running_ || lastLook_ >= pressedAt; });
    // The release is asked for once the look after the press came (a look after the release
    // may have met the menu closing), and not under the watch's lock.
    guard.unlock();
    const auto released = releasedAt ? releasedAt() : std::nullopt;
    guard.lock();
    bool certain = false;
    const Epoch* epoch = epochAt(pressedAt, released, certain);
    if (!epoch) return {};
    if (!certain) {
        // What lies at the point now may be what a menu covered then: nothing is read there.
        const bool underPopUp = std::ranges::any_of(epoch->popUps, [&](const platform::OpenPopUp& p) { return p.frame.contains(point); });
        if (underPopUp) logUnwatchedPress(pressedAt, released);
        return {underPopUp ? MenuAtPress::Kind::popUpWithoutItem : MenuAtPress::Kind::unknown, std::nullopt};
    }
    const std::uint64_t id = epoch->id;
    auto answer = resolve(*epoch, point);
    if (answer.kind != MenuAtPress::Kind::unknown) return answer;
    // On a menu whose items are still being read (it opened just before the press).
    changed_.wait_until(guard, deadline, [&] {
        return std::ranges::none_of(epochs_, [&](const Epoch& e) { return e.id == id && !e.itemsRead; });
    });
    for (const auto& e : epochs_) {
        if (e.id != id) continue;
        if (!e.itemsRead) FenroLog::info("MenuWatch", "a press on an open menu came before its items were read, and they were not read in time");
        return resolve(e, point);
    }
    return {};
}

void OpenMenuWatch::logUnwatchedPress(double pressedAt, std::optional<double> releasedAt) const {
    double before = -1, after = -1;
    for (const auto& look : looks_) {
        if (look.time <= pressedAt) before = look.time;
        else if (after < 0) after = look.time;
    }
    const auto ms = [&](double time) { return time < 0 ? std::string("none") : fmt::format("{:.0f} ms", std::abs(time - pressedAt) * 1000); };
    FenroLog::info("MenuWatch", fmt::format("a press on an open menu was not watched near its time: the last look {} before it, the next {} "
                                            "after it, the release {} after it",
                                            ms(before), ms(after), releasedAt ? ms(*releasedAt) : std::string("not yet")));
}

} // namespace morvane
