/*
 * Hands out event-tap session tokens from one process-wide counter, guarded by a mutex.
 */
#include "MorvaneCore/EventTap/EventTapConnection.hpp"

#include <mutex>

namespace morvane {

namespace {
std::mutex tokenLock;
std::uint64_t tokenCounter = 0;
} // namespace

std::uint64_t nextEventTapSessionToken() {
    std::lock_guard guard(tokenLock);
    ++tokenCounter;
    // After the largest value the increment wraps to 0, which is never handed out.
    if (tokenCounter == 0) tokenCounter = 1;
    return tokenCounter;
}

void setEventTapSessionTokenCounterForTesting(std::uint64_t value) {
    std::lock_guard guard(tokenLock);
    tokenCounter = value;
}

} // namespace morvane
