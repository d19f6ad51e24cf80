#pragma once

#include "Platform/Identifiers.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace morvane {

// Notes which of this application's own windows announce that they will close, from its start
// until it stops, so an own-window action can tell a window that really closed from one that was
// only asked to (and asked to save, for example).
class OwnWindowCloseLedger : public std::enable_shared_from_this<OwnWindowCloseLedger> {
public:
    // Registers a handler for the window-will-close announcement; the result removes it.
    using Subscribe = std::function<std::function<void()>(std::function<void(platform::WindowID)>)>;

    // A ledger that records from now on. Without a subscription it records nothing.
    static std::shared_ptr<OwnWindowCloseLedger> start(const Subscribe& subscribe);
    ~OwnWindowCloseLedger();
    OwnWindowCloseLedger(const OwnWindowCloseLedger&) = delete;
    OwnWindowCloseLedger& operator=(const OwnWindowCloseLedger&) = delete;

    void windowWillClose(platform::WindowID window);
    bool contains(platform::WindowID window) const;
    std::set<platform::WindowID> closed() const;
    bool isObserving() const;
    // Removes the registration; what was recorded stays. Releasing the ledger does the same.
    void stop();

private:
    OwnWindowCloseLedger() = default;

    mutable std::mutex mutex_;
    std::function<void()> observer_;
    std::set<platform::WindowID> closed_;
};

} // namespace morvane
