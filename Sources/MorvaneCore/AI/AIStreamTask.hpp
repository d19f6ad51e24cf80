#pragma once

#include <atomic>

namespace morvane {

// The running network task of one AI request. Any thread may cancel it; the transfer notices at
// its next progress report (at least once a second, and at every chunk) and stops. A cancelled
// task delivers nothing more, even events already queued for the main thread.
class AIStreamTask {
public:
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isCompleted() const { return completed_.load(); }

    // Called by the transport when the transfer ended.
    void markCompleted() { completed_.store(true); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> completed_{false};
};

} // namespace morvane
