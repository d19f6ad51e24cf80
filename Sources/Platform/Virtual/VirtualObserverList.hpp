#pragma once

#include "Platform/ObserverID.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace morvane::platform {

// A thread-safe list of handlers. `snapshot()` copies the handlers out so that callers invoke
// them without holding the lock; a handler removed meanwhile may run once more.
template <typename Handler>
class VirtualObserverList {
public:
    ObserverID add(Handler handler) {
        std::lock_guard lock(mutex_);
        const ObserverID id = next_++;
        entries_.push_back({id, std::make_shared<Handler>(std::move(handler))});
        return id;
    }
    void remove(ObserverID id) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
    }
    std::vector<std::shared_ptr<Handler>> snapshot() const {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Handler>> handlers;
        handlers.reserve(entries_.size());
        for (const auto& entry : entries_) {
            handlers.push_back(entry.handler);
        }
        return handlers;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    // Whether the registration still exists (so that work queued before a removal can be dropped).
    bool contains(ObserverID id) const {
        std::lock_guard lock(mutex_);
        return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& entry) { return entry.id == id; });
    }
    std::vector<std::pair<ObserverID, std::shared_ptr<Handler>>> entries() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<ObserverID, std::shared_ptr<Handler>>> out;
        for (const auto& entry : entries_) {
            out.emplace_back(entry.id, entry.handler);
        }
        return out;
    }

private:
    struct Entry {
        ObserverID id;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverID next_ = 1;
};

} // namespace morvane::platform
