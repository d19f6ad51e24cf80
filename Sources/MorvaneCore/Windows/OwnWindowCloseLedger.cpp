#include "MorvaneCore/Windows/OwnWindowCloseLedger.hpp"

namespace morvane {

std::shared_ptr<OwnWindowCloseLedger> OwnWindowCloseLedger::start(const Subscribe& subscribe) {
    std::shared_ptr<OwnWindowCloseLedger> ledger(new OwnWindowCloseLedger());
    if (subscribe) {
        // The handler holds the ledger weakly: a ledger released without stop records nothing more.
        auto observer = subscribe([weak = std::weak_ptr<OwnWindowCloseLedger>(ledger)](platform::WindowID window) {
            if (auto self = weak.lock()) self->windowWillClose(window);
        });
        std::lock_guard guard(ledger->mutex_);
        ledger->observer_ = std::move(observer);
    }
    return ledger;
}

OwnWindowCloseLedger::~OwnWindowCloseLedger() { stop(); }

void OwnWindowCloseLedger::windowWillClose(platform::WindowID window) {
    std::lock_guard guard(mutex_);
    if (observer_) closed_.insert(window);
}

bool OwnWindowCloseLedger::contains(platform::WindowID window) const {
    std::lock_guard guard(mutex_);
    return closed_.contains(window);
}

std::set<platform::WindowID> OwnWindowCloseLedger::closed() const {
    std::lock_guard guard(mutex_);
    return closed_;
}

bool OwnWindowCloseLedger::isObserving() const {
    std::lock_guard guard(mutex_);
    return static_cast<bool>(observer_);
}

void OwnWindowCloseLedger::stop() {
    std::function<void()> observer;
    {
        std::lock_guard guard(mutex_);
        observer = std::move(observer_);
        observer_ = nullptr;
    }
    // Called out of the lock: removing a registration may wait for a running announcement.
    if (observer) observer();
}

} // namespace morvane
