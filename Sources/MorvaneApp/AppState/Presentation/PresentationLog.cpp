#include "MorvaneApp/AppState/Presentation/PresentationLog.hpp"

namespace morvane::app {

void PresentationLog::record(std::string window, std::string operation, std::string detail) {
    std::lock_guard guard(mutex_);
    calls_.push_back({std::move(window), std::move(operation), std::move(detail)});
}

std::vector<PresentationCall> PresentationLog::calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
}

std::vector<PresentationCall> PresentationLog::calls(const std::string& window, const std::string& operation) const {
    std::lock_guard guard(mutex_);
    std::vector<PresentationCall> matching;
    for (const auto& call : calls_) {
        if (call.window == window && (operation.empty() || call.operation == operation)) matching.push_back(call);
    }
    return matching;
}

void PresentationLog::clear() {
    std::lock_guard guard(mutex_);
    calls_.clear();
}

} // namespace morvane::app
