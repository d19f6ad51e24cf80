#pragma once

#include "MorvaneCore/Input/MTPoint.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"
#include "MorvaneCore/Configuration/StrokeDirection.hpp"
#include "MorvaneCore/Input/TrackpadGestureRecognizer.hpp"
#include "Platform/PointerDevices.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane {

// Receives recognised trackpad gestures, on the main loop.
class MultitouchDelegate {
public:
    virtual ~MultitouchDelegate() = default;
    virtual void onTrackpadSwipe(std::int64_t fingers, StrokeDirection direction) = 0;
    virtual void onTrackpadTwoFingerSwipe(StrokeDirection direction) { (void)direction; }
    virtual void onTrackpadPinch(GestureType::PinchDirection direction) = 0;
};

// Size of one contact record of a frame, and where the fields we read sit in it.
inline constexpr std::size_t contactRecordSize = platform::ContactRecord::bytes;

// The contacts of one frame. Null records or a count of 0 or less give an empty frame (every
// finger lifted); a count larger than the bytes given refuses the frame.
std::optional<std::vector<MTPoint>> parseContactFrame(std::span<const std::uint8_t> records, std::int32_t count, double timestamp);

// Reads raw contact frames of every multitouch device, feeds them to the trackpad recogniser on a
// queue of its own and hands recognised gestures to its delegate on the main loop, only while
// exactly Control and Option are held.
class MultitouchBridge : public std::enable_shared_from_this<MultitouchBridge> {
public:
    // Where the modifier state comes from (the session's flags by default).
    using FlagsSource = std::function<std::uint64_t()>;

    static MultitouchBridge& shared();
    static std::shared_ptr<MultitouchBridge> make(FlagsSource flags = {});
    explicit MultitouchBridge(FlagsSource flags);
    ~MultitouchBridge();

    void setDelegate(std::weak_ptr<MultitouchDelegate> delegate);

    // Main loop. True when running afterwards.
    bool start();
    void stop();
    bool isRunning() const;
    void rebindDevicesIfRunning();
    // Why the last start found no contact frames to read (said once in the log); nothing after a
    // start that succeeded, or before any start.
    std::optional<std::string> unavailableReason() const;
    // Feeds one frame through the recogniser on the calling thread.
    void processTouchFrame(const std::vector<MTPoint>& touches, double timestamp);

    // Waits until the touch queue has run what was queued (tests).
    void drainTouchQueue();

private:
    // Logs `message` (else the reason) unless this reason was the last one said.
    void reportUnavailable(const std::string& reason, const std::string& message, bool isError);
    void contactFrameHandler(const std::uint8_t* records, std::int32_t count, double timestamp);
    void enqueueTouchFrame(std::vector<MTPoint> touches, double timestamp, std::uint64_t generation);
    void runRecognizer(const std::vector<MTPoint>& touches, double timestamp, std::uint64_t generation);
    void deliverToDelegate(const GestureType& gesture, std::uint64_t generation);
    std::uint64_t currentGeneration() const;

    const FlagsSource flags_;
    mutable std::mutex stateLock_;
    std::weak_ptr<MultitouchDelegate> delegate_;
    bool runningState_ = false;
    std::uint64_t generation_ = 0;
    std::optional<std::string> unavailableReason_;

    // Changed only by start() and stop(), on the main loop.
    std::optional<platform::MultitouchFunctions> functions_;
    std::vector<platform::MultitouchDeviceRef> deviceRefs_;
    bool ownsDefaultDeviceRef_ = false;

    // Used on the touch queue, or by processTouchFrame on its caller's thread.
    TrackpadGestureRecognizer recognizer_;
};

} // namespace morvane
