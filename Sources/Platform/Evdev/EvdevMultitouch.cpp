/*
 * Presents touchpads as a table of multitouch functions, with one reader thread that turns kernel
 * events into contact frames. The functions change a device's callback and started flag under the
 * mutex; the thread takes a snapshot of the started devices under that mutex, waits without it,
 * and drains whichever became readable. Each drained event goes through the device's tracker, and
 * a completed frame goes to the callback. An eventfd interrupts the wait when a device is started
 * or stopped, or when the layer is destroyed.
 */
#include "Platform/Evdev/EvdevMultitouch.hpp"

#include "Platform/Evdev/InputNodeDirectory.hpp"
#include "Platform/Host/SystemLog.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvane::platform {

// Once the last copy of library is gone, the remaining functions still work but find nothing: the
// list is empty, the default device is 0, and the other calls do nothing.
MultitouchFunctions EvdevMultitouch::functions(std::vector<std::unique_ptr<ContactEventSource>> sources) {
    auto layer = std::make_shared<EvdevMultitouch>(std::move(sources));
    // The functions hold the layer weakly: only `library` keeps it (and its thread) alive.
    const std::weak_ptr<EvdevMultitouch> weak = layer;
    MultitouchFunctions f;
    f.library = layer;
    f.createDeviceList = [weak] {
        std::vector<MultitouchDeviceRef> refs;
        if (const auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            for (const auto& device : self->devices_) refs.push_back(device.ref);
        }
        return refs;
    };
    // References start at 1, so 0 can stand for no device.
    f.createDefaultDevice = [weak]() -> MultitouchDeviceRef {
        const auto self = weak.lock();
        if (!self) return 0;
        std::lock_guard lock(self->mutex_);
        return self->devices_.empty() ? 0 : self->devices_.front().ref;
    };
    f.registerContactFrameCallback = [weak](MultitouchDeviceRef ref, ContactFrameCallback callback) {
        if (const auto self = weak.lock()) self->registerCallback(ref, std::move(callback));
    };
    f.unregisterContactFrameCallback = [weak](MultitouchDeviceRef ref) {
        if (const auto self = weak.lock()) self->registerCallback(ref, {});
    };
    f.startDevice = [weak](MultitouchDeviceRef ref, std::int32_t) {
        if (const auto self = weak.lock()) self->setStarted(ref, true);
    };
    f.stopDevice = [weak](MultitouchDeviceRef ref, std::int32_t) {
        if (const auto self = weak.lock()) self->setStarted(ref, false);
    };
    // Devices are closed with the layer.
    f.releaseDevice = [](MultitouchDeviceRef) {};
    return f;
}

// Fails only when touchpads were found and none could be opened. If at least one opens, the
// refusals are dropped; with no touchpads at all, the result is a working table with an empty
// device list. Three refusals give the first reason followed by "(and 2 more touchpads)".
std::expected<MultitouchFunctions, std::string> EvdevMultitouch::loadSystem(const InputNodeDirectory& directory) {
    std::vector<std::unique_ptr<ContactEventSource>> sources;
    std::vector<std::string> refusals;
    for (const auto& node : directory.touchpads()) {
        auto source = openEvdevContactSource(node.devnode, node.name);
        if (source) sources.push_back(std::move(*source));
        else refusals.push_back(source.error());
    }
    if (sources.empty() && !refusals.empty()) {
        std::string reason = refusals.front();
        if (refusals.size() > 1) reason += fmt::format(" (and {} more touchpads)", refusals.size() - 1);
        return std::unexpected(reason);
    }
    return functions(std::move(sources));
}

EvdevMultitouch::EvdevMultitouch(std::vector<std::unique_ptr<ContactEventSource>> sources) {
    MultitouchDeviceRef next = 1;
    for (auto& source : sources) {
        // Copied before the source is moved into the device, because the tracker is built after
        // that move.
        const ContactAxes axes = source->axes();
        devices_.push_back(Device{.ref = next++, .source = std::move(source), .tracker = MultitouchContactTracker(axes)});
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, so that the thread finds the device list and the eventfd complete.
    reader_ = std::thread([this] { run(); });
}

EvdevMultitouch::~EvdevMultitouch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The flag is set before the wake-up. The eventfd keeps its count until it is read, so a
    // wake-up that lands between the reader's check of the flag and its poll still ends that poll.
    wake();
    if (reader_.joinable()) {
        // The last holder may be a callback on the reader thread itself: it cannot join itself.
        if (reader_.get_id() == std::this_thread::get_id()) reader_.detach();
        else reader_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

EvdevMultitouch::Device* EvdevMultitouch::find(MultitouchDeviceRef ref) {
    const auto it = std::ranges::find(devices_, ref, &Device::ref);
    return it == devices_.end() ? nullptr : &*it;
}

void EvdevMultitouch::registerCallback(MultitouchDeviceRef ref, ContactFrameCallback callback) {
    std::lock_guard lock(mutex_);
    if (auto* device = find(ref)) device->callback = std::move(callback);
}

// The wake-up makes the reader rebuild its poll set; without it, a newly started device would go
// unnoticed until something else ended the wait. Starting does not clear ended, so a source that
// has run out stays silent.
void EvdevMultitouch::setStarted(MultitouchDeviceRef ref, bool started) {
    {
        std::lock_guard lock(mutex_);
        if (auto* device = find(ref)) device->started = started;
    }
    changed_.notify_all();
    wake();
}

void EvdevMultitouch::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

void EvdevMultitouch::run() {
    // Linux allows 15 characters in a thread name; a longer one is refused, not shortened.
    pthread_setname_np(pthread_self(), "fenro.contacts");
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Device*> polled;
        std::vector<Device*> ready;
        {
            std::unique_lock lock(mutex_);
            if (stopping_) return;
            for (auto& device : devices_) {
                if (!device.started || device.ended) continue;
                // A negative descriptor marks a source that can be read without waiting.
                const int fd = device.source->pollDescriptor();
                if (fd < 0) ready.push_back(&device);
                else {
                    fds.push_back({fd, POLLIN, 0});
                    polled.push_back(&device);
                }
            }
        }
        // The devices vector never changes size after construction, so these pointers hold.
        for (auto* device : ready) drain(*device);
        // Starts over to take a new snapshot, since callbacks may have started or stopped devices.
        // A recording marks itself ended in drain, which keeps this from looping on it forever.
        if (!ready.empty()) continue;
        // The eventfd goes last, after the devices, so fds[i] and polled[i] keep matching and
        // fds.back() is the wake-up.
        fds.push_back({wakeFd_, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            SystemLog::write(SystemLog::Level::error, "Multitouch", fmt::format("waiting for touchpad contacts failed: {}", std::strerror(errno)));
            return;
        }
        if (fds.back().revents & POLLIN) {
            // Reading resets the count to zero, so several wake-ups collapse into one and the next
            // poll can wait again.
            std::uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            // Errors and hang-ups are drained as well: the read then reports that the device is
            // gone, ended is set, and poll stops returning for it at once.
            if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) drain(*polled[i]);
        }
    }
}

// Runs on the reader thread, the only one to use a device's source and tracker, so neither needs
// the mutex. The mutex covers started, callback and stopping_, which other threads change.
void EvdevMultitouch::drain(Device& device) {
    std::vector<input_event> events;
    const bool more = device.source->read(events);
    for (const auto& event : events) {
        auto frame = device.tracker.feed(event);
        if (!frame) continue;
        ContactFrameCallback callback;
        {
            std::lock_guard lock(mutex_);
            // Checked again for each frame, so a callback that stops its own device gets no
            // further frames from this batch.
            if (!device.started || stopping_) break;
            // The copy keeps the function alive during the call, even if the callback unregisters
            // or replaces itself.
            callback = device.callback;
        }
        // Outside the lock: the callback may stop the device.
        if (callback) callback(frame->count > 0 ? frame->records.data() : nullptr, frame->count, frame->timestamp);
    }
    // Handled after the loop, so the last events of a source that is ending still reach the
    // callback.
    if (!more) {
        std::lock_guard lock(mutex_);
        device.ended = true;
    }
}

} // namespace morvane::platform
