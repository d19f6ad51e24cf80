#pragma once

#include "Platform/Evdev/ContactEventSource.hpp"
#include "Platform/Evdev/MultitouchContactTracker.hpp"
#include "Platform/PointerDevices.hpp"

#include <atomic>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane::platform {

class InputNodeDirectory;

// The contact-frame layer over touchpads' kernel input events: each source is one device; once
// started, its events are read on a thread of this layer ("fenro.contacts"), turned
// into contact frames and handed to the device's callback there. The layer lives as long as the
// functions' `library`; the last holder joins the thread.
class EvdevMultitouch final : public std::enable_shared_from_this<EvdevMultitouch> {
public:
    // Functions over these sources (device references 1, 2, … in order).
    static MultitouchFunctions functions(std::vector<std::unique_ptr<ContactEventSource>> sources);

    // Over the system's touchpads. With none: functions that list no device. With touchpads none
    // of which this user may read: why, for the log.
    static std::expected<MultitouchFunctions, std::string> loadSystem(const InputNodeDirectory& directory);

    explicit EvdevMultitouch(std::vector<std::unique_ptr<ContactEventSource>> sources);
    ~EvdevMultitouch();
    EvdevMultitouch(const EvdevMultitouch&) = delete;
    EvdevMultitouch& operator=(const EvdevMultitouch&) = delete;

private:
    struct Device {
        MultitouchDeviceRef ref = 0;
        std::unique_ptr<ContactEventSource> source;
        MultitouchContactTracker tracker;
        ContactFrameCallback callback;
        bool started = false;
        bool ended = false;
    };

    Device* find(MultitouchDeviceRef ref);
    void registerCallback(MultitouchDeviceRef ref, ContactFrameCallback callback);
    void setStarted(MultitouchDeviceRef ref, bool started);
    void wake();
    void run();
    // Reads what one device has and hands its frames over; on the reader thread.
    void drain(Device& device);

    // Guards every device's callback and flags, and `stopping_`. The sources and trackers are
    // touched only by the reader thread once it runs.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Device> devices_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread reader_;
};

} // namespace morvane::platform
