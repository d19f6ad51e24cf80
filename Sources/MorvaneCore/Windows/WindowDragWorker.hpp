#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane::platform {
class SerialQueue;
}

namespace morvane {

// Applies the frames a window-anywhere drag asks for, away from the event-tap thread: one request
// at a time on a serial queue of its own, keeping only the newest plain request that still waits
// (a final request — the button-up commit or the exact restore of an abandoned drag — is never
// dropped). A move is offered to the window server's own drag first when the backend has one and
// it is seen to take effect; otherwise, and for resizes, position and size are written through
// accessibility. Per drag session the worker caches the elements, switches the application's
// enhanced interface off (and back on at the end), raises the window once, learns its minimum
// size and skips writes of unchanged values.
class WindowDragWorker {
public:
    enum class OperationKind { move, resize, restoreExact };

    struct FrameRequest {
        UUID sessionID;
        std::uint32_t windowID = 0;
        std::int32_t pid = 0;
        platform::Rect initialFrame;
        platform::Rect targetFrame;
        OperationKind kind = OperationKind::move;
        bool isFinalCommit = false;
        bool operator==(const FrameRequest&) const = default;
    };

    using Applier = std::function<void(const FrameRequest&)>;

    // What the worker reaches outside accessibility; replaceable in tests.
    struct Environment {
        // The window server's drag of a window to an origin: 0 on success. Empty when the backend
        // has none (X11 has no such call): the tier is unavailable and accessibility runs.
        std::function<int(platform::WindowID, platform::Point)> serverDrag;
        std::function<std::optional<platform::Rect>(platform::WindowID)> liveWindowFrame;
        std::function<void(const FrameRequest&)> setOwnWindowFrame;
        std::function<platform::ProcessID()> ownPID;
        std::function<std::optional<platform::ProcessID>()> frontPID;
        std::function<bool()> isTestProcess;
        // Called on the worker queue after each request was applied or dropped.
        std::function<void(const FrameRequest&)> applied;

        static Environment live();
    };

    static WindowDragWorker& shared();
    // With an applier, submit hands every request to it on the caller's thread and nothing else runs.
    explicit WindowDragWorker(Applier customApplier = {}, Environment environment = Environment::live());
    ~WindowDragWorker();
    WindowDragWorker(const WindowDragWorker&) = delete;
    WindowDragWorker& operator=(const WindowDragWorker&) = delete;

    // Any thread; never waits (the lock guards only the waiting requests).
    void submit(const FrameRequest& request);
    void endSession(const UUID& sessionID);
    // Waits until everything submitted before has been applied (tests and benchmarks).
    void flush();

    // The requests still waiting, oldest first.
    std::vector<FrameRequest> pendingRequests() const;
    std::optional<UUID> cachedSessionID() const;

private:
    void drain();
    void apply(const FrameRequest& request);
    std::optional<platform::AccessibilityElement> resolveSessionWindow(const FrameRequest& request);
    void writeFrame(const FrameRequest& request, const platform::AccessibilityElement& window);
    void restoreEnhancedUserInterface();
    void resetSession();

    const Applier customApplier_;
    const Environment env_;

    mutable std::mutex lock_;
    std::vector<FrameRequest> pending_;
    bool isDraining_ = false;

    // Worker-queue state of the current session.
    mutable std::mutex sessionLock_; // only for the test readers; the queue is the writer
    std::optional<UUID> cachedSessionID_;
    std::optional<platform::AccessibilityElement> cachedAXApp_;
    std::optional<platform::AccessibilityElement> cachedAXWindow_;
    std::optional<platform::Size> cachedWindowMinSize_;
    bool suppressedEnhancedUserInterface_ = false;
    bool didRaiseSessionWindow_ = false;
    bool serverDragDisabledForSession_ = false;
    bool serverDragVerifiedForSession_ = false;
    std::optional<platform::Point> lastAppliedOrigin_;
    std::optional<platform::Size> lastAppliedSize_;

    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace morvane
