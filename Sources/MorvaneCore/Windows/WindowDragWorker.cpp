/*
 * Applies drag frames to windows on a serial queue, so the thread that submits them does not wait
 * for the target application. A submitted request joins a locked list, and a single drain task
 * takes requests from its front and applies them one by one. Each is dropped, handed to the main
 * loop for the process's own windows, given to the window server's drag, or written through
 * accessibility. The session state (elements, learned minimum size, last written origin and size)
 * changes on the queue alone and is thrown away when a request with another session ID arrives or
 * the session ends. Enhanced interface restoration has to come before that reset, because it needs
 * the cached application element.
 */
#include "MorvaneCore/Windows/WindowDragWorker.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/LiveSingleWindowGeometry.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

using platform::AccessibilityElement;
using platform::AccessibilityValue;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Room reserved up front so that submit rarely allocates while holding the lock; it is no limit,
// and waiting final requests may exceed it.
constexpr std::size_t reservedRequests = 8;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double roundHalfAway(double v) { return std::round(v); }

// Changes below half a unit count as none, so 100 to 100.4 is skipped while 100 to 100.5 is
// written.
bool differs(double a, double b) { return std::abs(a - b) >= 0.5; }

// Gives nothing on a failed read or when a side is not above 1; the negated comparisons also
// reject NaN. Callers then keep the size they asked for.
std::optional<Size> readWindowSize(const AccessibilityElement& window) {
    const auto read = AXLive::copy(window, "AXSize", 0.06);
    if (!read) return std::nullopt;
    const auto size = read->asSize();
    if (!size || !(size->width > 1) || !(size->height > 1)) return std::nullopt;
    return size;
}

// Non-finite coordinates are dropped here. The result of the write is ignored, so callers record
// the origin they asked for, not one the window confirmed.
void setPosition(const AccessibilityElement& window, Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    const auto services = platform::services();
    if (services->accessibility) services->accessibility->setAttributeValue(window, "AXPosition", AccessibilityValue::point(p));
}

void setSize(const AccessibilityElement& window, Size s) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height)) return;
    const auto services = platform::services();
    if (services->accessibility) services->accessibility->setAttributeValue(window, "AXSize", AccessibilityValue::size(s));
}

} // namespace

// Leaves serverDrag and applied empty, which apply and drain test before calling.
WindowDragWorker::Environment WindowDragWorker::Environment::live() {
    Environment env;
    // No window-server drag on this platform's backends: the accessibility tier runs.
    env.liveWindowFrame = [](platform::WindowID id) { return LiveSingleWindowGeometry::liveWindowFrame(id); };
    // Own windows are changed on the main loop. The request is captured by value because the
    // posted task runs after the caller's reference may be gone, and the window is looked up again
    // there since it may have closed meanwhile.
    env.setOwnWindowFrame = [](const FrameRequest& r) {
        platform::MainLoop::shared().post([r] {
            const auto services = platform::services();
            if (!services->windowServer || r.windowID == 0) return;
            auto window = services->windowServer->ownWindow(r.windowID);
            if (!window) return;
            window->frame = r.targetFrame;
            services->windowServer->updateOwnWindow(r.windowID, *window);
        });
    };
    env.ownPID = [] {
        const auto services = platform::services();
        return services->workspace ? services->workspace->currentProcessID() : 0;
    };
    // Process IDs below 1 mean no known front application, and resolveSessionWindow then does not
    // raise the window.
    env.frontPID = []() -> std::optional<platform::ProcessID> {
        const auto front = MainThreadUISnapshotCache::shared().snapshotFrontPID();
        if (front < 1) return std::nullopt;
        return front;
    };
    env.isTestProcess = [] { return RuntimeStorage::isTestProcess(); };
    return env;
}

// Allocated once and deliberately never destroyed, so no static destructor tears the queue down at
// exit while other threads may still submit.
WindowDragWorker& WindowDragWorker::shared() {
    static auto* worker = new WindowDragWorker();
    return *worker;
}

WindowDragWorker::WindowDragWorker(Applier customApplier, Environment environment)
    : customApplier_(std::move(customApplier)), env_(std::move(environment)),
      queue_(std::make_unique<platform::SerialQueue>("fenro.window.anywhere")) {
    pending_.reserve(reservedRequests);
}

// Queued tasks capture this, so the queue goes first, while the locks, the list and the session
// state still exist.
WindowDragWorker::~WindowDragWorker() { queue_.reset(); }

void WindowDragWorker::submit(const FrameRequest& request) {
    if (customApplier_) return customApplier_(request);
    {
        // With a waiting move A and final commit B, submitting move C leaves B, then C.
        std::lock_guard guard(lock_);
        // A newer request replaces the plain ones still waiting; final ones stay, in order, so a
        // commit or an exact restore is never lost to the next drag.
        std::erase_if(pending_, [](const FrameRequest& r) { return !r.isFinalCommit; });
        pending_.push_back(request);
        // At most one drain task is active at a time; a running one will find the new request in
        // the list, so no second is queued.
        if (isDraining_) return;
        isDraining_ = true;
    }
    queue_->async([this] { drain(); });
}

// The lock is released while a request is applied, so submit can add or replace waiting requests
// during slow accessibility calls. The request is removed before that, so a newer one cannot erase
// it halfway.
void WindowDragWorker::drain() {
    std::unique_lock guard(lock_);
    while (!pending_.empty()) {
        const FrameRequest next = pending_.front();
        pending_.erase(pending_.begin());
        guard.unlock();
        apply(next);
        if (env_.applied) env_.applied(next);
        guard.lock();
    }
    // Cleared under the same lock hold that saw the list empty. Otherwise a submit in between
    // could see a drain still active, queue none, and leave its request stranded.
    isDraining_ = false;
}

// Runs on the queue, behind a drain already scheduled there, so the session's submitted frames are
// handled first. If a newer session has taken over, apply has already restored and reset the old
// one, and the ID check leaves the new state alone.
void WindowDragWorker::endSession(const UUID& sessionID) {
    if (customApplier_) return;
    queue_->async([this, sessionID] {
        if (cachedSessionID_ != sessionID) return;
        restoreEnhancedUserInterface();
        resetSession();
    });
}

void WindowDragWorker::flush() { queue_->drain(); }

// A copy taken under the lock; the request being applied at that moment is no longer in it.
std::vector<WindowDragWorker::FrameRequest> WindowDragWorker::pendingRequests() const {
    std::lock_guard guard(lock_);
    return pending_;
}

std::optional<UUID> WindowDragWorker::cachedSessionID() const {
    std::lock_guard guard(sessionLock_);
    return cachedSessionID_;
}

void WindowDragWorker::apply(const FrameRequest& r) {
    if (!isValidWindowFrame(r.targetFrame)) return;
    if (env_.ownPID && r.pid == env_.ownPID()) {
        if (env_.setOwnWindowFrame) env_.setOwnWindowFrame(r);
        return;
    }
    if (!cachedSessionID_ || *cachedSessionID_ != r.sessionID) {
        // Restore must precede reset, which forgets the application element and the suppression
        // flag. The session lock is taken only afterwards, because resetSession locks the same
        // non-recursive mutex.
        restoreEnhancedUserInterface();
        resetSession();
        std::lock_guard guard(sessionLock_);
        cachedSessionID_ = r.sessionID;
        // Starting from the initial frame lets the first request skip writing values the window
        // already has.
        lastAppliedOrigin_ = r.initialFrame.origin;
        lastAppliedSize_ = r.initialFrame.size;
    }
    // The window server's own drag, verified once per session.
    const bool testProcess = env_.isTestProcess && env_.isTestProcess();
    if (r.kind == OperationKind::move && !serverDragDisabledForSession_ && r.windowID != 0 && !testProcess && env_.serverDrag) {
        if (env_.serverDrag(r.windowID, r.targetFrame.origin) == 0) {
            if (serverDragVerifiedForSession_) {
                lastAppliedOrigin_ = r.targetFrame.origin;
                return;
            }
            const double travel = std::hypot(r.targetFrame.minX() - r.initialFrame.minX(), r.targetFrame.minY() - r.initialFrame.minY());
            // Too little travel to judge whether the drag works. A target 6 right and 4 down is
            // about 7.2 away, so the call is taken at its word for now and the check waits for a
            // later request.
            if (travel < 8) return;
            // A success code alone is not trusted: the live frame must have left the start by at
            // least 2. With a travel of 10, a live offset of 3 verifies the tier for the session;
            // an offset of 1, or no live frame, disables it and this same request goes on to
            // accessibility.
            const auto live = env_.liveWindowFrame ? env_.liveWindowFrame(r.windowID) : std::nullopt;
            if (live && std::hypot(live->minX() - r.initialFrame.minX(), live->minY() - r.initialFrame.minY()) >= 2) {
                serverDragVerifiedForSession_ = true;
                lastAppliedOrigin_ = r.targetFrame.origin;
                return;
            }
            serverDragDisabledForSession_ = true;
        }
    }
    const auto window = resolveSessionWindow(r);
    if (!window) return;
    // A final commit may wait longer for the application, as no later frame will make up for it;
    // plain frames give up quickly to keep pace with the pointer.
    AXLive::setTimeout(*window, r.isFinalCommit ? 0.1 : 0.035);
    writeFrame(r, *window);
}

// Finds the window once per session, trying the focused window, then the window list by ID, then
// the list by geometry. Only success is cached, so after a failure the next request searches
// again.
std::optional<AccessibilityElement> WindowDragWorker::resolveSessionWindow(const FrameRequest& r) {
    if (cachedAXWindow_) return cachedAXWindow_;
    if (r.pid < 1) return std::nullopt;
    const auto app = AccessibilityElement::application(r.pid);
    AXLive::setTimeout(app, 0.04);
    cachedAXApp_ = app;
    if (const auto enhanced = AXLive::copy(app, "AXEnhancedUserInterface"); enhanced && enhanced->asBoolean() == true) {
        // The flag is set only when the attribute was on and switching it off succeeded, so
        // restoring never turns it on for an application that had it off.
        if (AXLive::set(app, "AXEnhancedUserInterface", AccessibilityValue::boolean(false), 0.04) ==
            platform::AccessibilityError::success) {
            suppressedEnhancedUserInterface_ = true;
        }
    }
    const auto idOf = [](const AccessibilityElement& e) { return AccessibilityWindowHelper::resolveWindowId(e, 2, 0.02); };
    std::optional<AccessibilityElement> candidate;
    // The focused window is the cheap guess, sparing a walk over the list; without a window ID it
    // is accepted unchecked.
    if (const auto focused = AXLive::copy(app, "AXFocusedWindow", 0.04); focused) {
        if (const auto element = focused->asElement()) {
            if (r.windowID == 0 || idOf(*element) == r.windowID) candidate = element;
        }
    }
    if (!candidate) {
        const auto windows = AXLive::copy(app, "AXWindows", 0.04);
        const auto list = windows ? axElementArray(&*windows) : std::nullopt;
        if (list) {
            if (r.windowID != 0) {
                for (const auto& w : *list) {
                    AXLive::setTimeout(w, 0.04);
                    if (idOf(w) == r.windowID) {
                        candidate = w;
                        break;
                    }
                }
            }
            // Last resort when no ID matched: the first window near the initial frame wins. For a
            // start at (200, 100) and width 800, a window at (210, 92) and width 820 fits, being
            // off by 10, 8 and 20. Height is not compared.
            for (std::size_t i = 0; !candidate && i < list->size(); ++i) {
                const auto& w = (*list)[i];
                AXLive::setTimeout(w, 0.12);
                const auto frame = WindowLookup::frameAttribute(WindowLookup::readAttributes({"AXPosition", "AXSize"}, w));
                if (const auto* f = frame.get(); f && std::abs(f->minX() - r.initialFrame.minX()) <= 16 &&
                                                  std::abs(f->minY() - r.initialFrame.minY()) <= 16 &&
                                                  std::abs(f->size.width - r.initialFrame.size.width) <= 24) {
                    candidate = w;
                }
            }
        }
    }
    if (!candidate) {
        restoreEnhancedUserInterface();
        return std::nullopt;
    }
    AXLive::setTimeout(*candidate, 0.06);
    // A native full-screen window is not moved or resized; the enhanced interface is put back
    // because the session goes no further with this request.
    if (AccessibilityWindowHelper::isWindowInNativeFullScreen(*candidate)) {
        restoreEnhancedUserInterface();
        return std::nullopt;
    }
    if (!didRaiseSessionWindow_) {
        // Set before the front check, so the decision is made once per session even if no raise
        // follows.
        didRaiseSessionWindow_ = true;
        const auto front = env_.frontPID ? env_.frontPID() : std::nullopt;
        if (front && *front > 0 && *front != r.pid) AXLive::perform(*candidate, "AXRaise", 0.06);
    }
    if (const auto minSize = AXLive::copy(*candidate, "AXMinSize", 0.06); minSize) {
        if (const auto s = minSize->asSize(); s && s->width > 0 && s->height > 0) cachedWindowMinSize_ = s;
    }
    cachedAXWindow_ = candidate;
    return candidate;
}

// Writes the position and size the request needs, correcting a resize for the window's minimum
// size so that the edge opposite the dragged one stays put.
void WindowDragWorker::writeFrame(const FrameRequest& r, const AccessibilityElement& window) {
    double x = r.targetFrame.minX(), y = r.targetFrame.minY();
    double width = r.targetFrame.size.width, height = r.targetFrame.size.height;
    // In a resize, a moved origin means the left or top edge is being dragged, so the right or
    // bottom edge must hold still.
    const double dx = std::abs(r.targetFrame.minX() - r.initialFrame.minX());
    const double dy = std::abs(r.targetFrame.minY() - r.initialFrame.minY());
    if (r.kind == OperationKind::resize && cachedWindowMinSize_) {
        // With an initial span of 100 to 500, a target x of 350, width 150 and a minimum of 200,
        // the width becomes 200 and x becomes 300, keeping the right edge at 500.
        if (cachedWindowMinSize_->width > width) {
            width = roundHalfAway(cachedWindowMinSize_->width);
            if (dx >= 0.5) x = roundHalfAway(r.initialFrame.maxX() - width);
        }
        if (cachedWindowMinSize_->height > height) {
            height = roundHalfAway(cachedWindowMinSize_->height);
            if (dy >= 0.5) y = roundHalfAway(r.initialFrame.maxY() - height);
        }
    }
    // Evaluated on call, since the resize branch may change x and y after reading back the real
    // size.
    const auto positionChanged = [&] {
        return !lastAppliedOrigin_ || differs(x, lastAppliedOrigin_->x) || differs(y, lastAppliedOrigin_->y);
    };
    const bool sizeChanged = !lastAppliedSize_ || differs(width, lastAppliedSize_->width) || differs(height, lastAppliedSize_->height);

    switch (r.kind) {
    case OperationKind::move:
        if (positionChanged() || r.isFinalCommit) {
            setPosition(window, {x, y});
            lastAppliedOrigin_ = Point{x, y};
        }
        return;
    case OperationKind::restoreExact:
        // The position is written again after the size, in case the resize shifted the window or
        // the old size limited the first move. Nothing is skipped as unchanged here, because the
        // restore must be exact.
        setPosition(window, {x, y});
        setSize(window, {width, height});
        setPosition(window, {x, y});
        lastAppliedOrigin_ = Point{x, y};
        lastAppliedSize_ = Size{width, height};
        return;
    case OperationKind::resize:
        // The origin stays, so only the size is written and no read-back is needed to anchor an
        // edge.
        if (dx < 0.5 && dy < 0.5) {
            if (sizeChanged || r.isFinalCommit) {
                setSize(window, {width, height});
                lastAppliedSize_ = Size{width, height};
            }
            return;
        }
        if (sizeChanged || r.isFinalCommit) {
            setSize(window, {width, height});
            // The application may refuse or adjust the size, so the origin is computed from what
            // it really took. If 150 was asked and the window stayed 240 wide with its right edge
            // at 500, x becomes 260, and 240 is remembered as the minimum for later frames.
            if (const auto a = readWindowSize(window)) {
                if (a->width > width + 0.5 || a->height > height + 0.5) {
                    const Size known = cachedWindowMinSize_.value_or(Size{0, 0});
                    cachedWindowMinSize_ = Size{std::max(known.width, a->width), std::max(known.height, a->height)};
                }
                width = a->width;
                height = a->height;
                if (dx >= 0.5) x = roundHalfAway(r.initialFrame.maxX() - a->width);
                if (dy >= 0.5) y = roundHalfAway(r.initialFrame.maxY() - a->height);
            }
            lastAppliedSize_ = Size{width, height};
        }
        if (positionChanged() || r.isFinalCommit) {
            setPosition(window, {x, y});
            lastAppliedOrigin_ = Point{x, y};
        }
        return;
    }
}

// Does nothing unless this worker switched the attribute off. Clearing the flag makes repeated
// calls harmless.
void WindowDragWorker::restoreEnhancedUserInterface() {
    if (!suppressedEnhancedUserInterface_ || !cachedAXApp_) return;
    AXLive::set(*cachedAXApp_, "AXEnhancedUserInterface", AccessibilityValue::boolean(true), 0.025);
    suppressedEnhancedUserInterface_ = false;
}

void WindowDragWorker::resetSession() {
    {
        // Only the ID is read from other threads, so only it needs the lock; the rest belongs to
        // the queue.
        std::lock_guard guard(sessionLock_);
        cachedSessionID_.reset();
    }
    cachedAXApp_.reset();
    cachedAXWindow_.reset();
    cachedWindowMinSize_.reset();
    lastAppliedOrigin_.reset();
    lastAppliedSize_.reset();
    suppressedEnhancedUserInterface_ = false;
    didRaiseSessionWindow_ = false;
    serverDragDisabledForSession_ = false;
    serverDragVerifiedForSession_ = false;
}

} // namespace morvane
