#pragma once

#include <functional>

namespace morvane::platform {

// Somewhere work can be sent to run later: the main loop, a serial queue or a pool. Services that
// deliver results asynchronously take the executor their caller wants to be called back on.
class Executor {
public:
    using Work = std::function<void()>;
    virtual ~Executor() = default;
    // Thread-safe; never runs `work` inline.
    virtual void execute(Work work) = 0;
};

} // namespace morvane::platform
