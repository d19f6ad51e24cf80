/*
 * Keeps a bounded, oldest-first queue of window calls behind one mutex, which every method holds
 * while it works, and hands readers copies that later recording can't change.
 */
#include "MorvaneApp/AppState/Presentation/PresentationLog.hpp"

namespace morvane::app {

void PresentationLog::record(std::string window, std::string operation, std::string detail) {
    std::lock_guard guard(mutex_);
    // Dropping one call is enough, because setCapacity has already trimmed a longer queue to the
    // limit.
    if (calls_.size() >= capacity_) calls_.pop_front();
    calls_.push_back({std::move(window), std::move(operation), std::move(detail)});
}

std::vector<PresentationCall> PresentationLog::calls() const {
    std::lock_guard guard(mutex_);
    return {calls_.begin(), calls_.end()};
}

std::vector<PresentationCall> PresentationLog::calls(const std::string& window, const std::string& operation) const {
    std::lock_guard guard(mutex_);
    std::vector<PresentationCall> matching;
    for (const auto& call : calls_) {
        // An empty operation lets all calls of the window through.
        if (call.window == window && (operation.empty() || call.operation == operation)) matching.push_back(call);
    }
    return matching;
}

void PresentationLog::clear() {
    std::lock_guard guard(mutex_);
    calls_.clear();
    calls_.shrink_to_fit();
}

void PresentationLog::setCapacity(std::size_t capacity) {
    std::lock_guard guard(mutex_);
    // A limit of 0 becomes 1, since record would otherwise pop from an empty queue.
    capacity_ = capacity == 0 ? 1 : capacity;
    while (calls_.size() > capacity_) calls_.pop_front();
    calls_.shrink_to_fit();
}

std::size_t PresentationLog::capacity() const {
    std::lock_guard guard(mutex_);
    return capacity_;
}

} // namespace morvane::app
