/*
 * Supplies kernel input events from a live touchpad node through libevdev, or from a list recorded
 * earlier, behind one interface. Opening a node checks that it reports separate contacts and
 * captures its axis ranges before a source is built. The reader waits on the poll descriptor, if
 * there is one, and calls read, whose result says whether more events can follow. A recording file
 * is loaded separately, as raw records that can be handed to the recorded source.
 */
#include "Platform/Evdev/ContactEventSource.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/OnDemand/EvdevOnDemand.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace morvane::platform {

namespace {

// Owns both the descriptor and the libevdev handle. The handle does not own the descriptor, so the
// destructor frees the handle and then closes the descriptor itself.
class EvdevContactSource final : public ContactEventSource {
public:
    EvdevContactSource(int fd, libevdev* device, ContactAxes axes, std::string description)
        : fd_(fd), device_(device), axes_(axes), description_(std::move(description)) {}
    ~EvdevContactSource() override {
        libevdev_free(device_);
        ::close(fd_);
    }
    const ContactAxes& axes() const override { return axes_; }
    int pollDescriptor() const override { return fd_; }
    std::string description() const override { return description_; }

    // Drains everything queued, which relies on the descriptor being non-blocking: -EAGAIN is what
    // ends the loop. Events already appended stay in the output when the result is false, so the
    // caller should process them before giving up the source.
    bool read(std::vector<input_event>& out) override {
        unsigned int flag = LIBEVDEV_READ_FLAG_NORMAL;
        for (;;) {
            input_event event{};
            const int rc = libevdev_next_event(device_, flag, &event);
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
                out.push_back(event);
            } else if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                // The kernel dropped events: libevdev hands over the device's state as events
                // (ending with a report), which brings the slots up to date.
                if (flag == LIBEVDEV_READ_FLAG_NORMAL) flag = LIBEVDEV_READ_FLAG_SYNC;
                else out.push_back(event);
            } else if (rc == -EAGAIN) {
                // In sync mode -EAGAIN only means that the device's state has been handed over in
                // full. Reading goes back to normal mode to fetch the events queued since, and
                // only a second -EAGAIN means there is nothing left.
                if (flag == LIBEVDEV_READ_FLAG_SYNC) {
                    flag = LIBEVDEV_READ_FLAG_NORMAL;
                    continue;
                }
                return true;
            } else {
                // ENODEV: unplugged.
                return false;
            }
        }
    }

private:
    const int fd_;
    libevdev* const device_;
    const ContactAxes axes_;
    const std::string description_;
};

// The first read hands over every event and already answers false; the list is then emptied, so a
// further read adds nothing.
class RecordedContactSource final : public ContactEventSource {
public:
    RecordedContactSource(ContactAxes axes, std::vector<input_event> events, std::string description)
        : axes_(axes), events_(std::move(events)), description_(std::move(description)) {}
    const ContactAxes& axes() const override { return axes_; }
    int pollDescriptor() const override { return -1; }
    std::string description() const override { return description_; }
    bool read(std::vector<input_event>& out) override {
        out.insert(out.end(), events_.begin(), events_.end());
        events_.clear();
        return false;
    }

private:
    const ContactAxes axes_;
    std::vector<input_event> events_;
    const std::string description_;
};

} // namespace

std::expected<std::unique_ptr<ContactEventSource>, std::string> openEvdevContactSource(const std::string& devnode,
                                                                                        const std::string& name) {
    // A node with a name reads "/dev/input/event5 (Pad)" in the messages, one without a name just
    // "/dev/input/event5".
    const std::string label = name.empty() ? devnode : fmt::format("{} ({})", devnode, name);
    const int fd = ::open(devnode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            return std::unexpected(fmt::format("the touchpad {} cannot be read by this user: its contacts are readable "
                                               "by members of the input group",
                                               label));
        }
        return std::unexpected(fmt::format("the touchpad {} cannot be opened: {}", label, std::strerror(error)));
    }
    libevdev* device = nullptr;
    if (const int rc = libevdev_new_from_fd(fd, &device); rc < 0) {
        ::close(fd);
        // libevdev returns the error as a negative errno value and does not set errno, hence the
        // sign change.
        return std::unexpected(fmt::format("the touchpad {} cannot be read: {}", label, std::strerror(-rc)));
    }
    if (!device) {
        // The contact library could not be opened (said on the system log).
        ::close(fd);
        return std::unexpected(fmt::format("the touchpad {} cannot be read: the input device library is missing", label));
    }
    // Slots tell the fingers apart and the two positions place them. A pad lacking one of the
    // three is refused, and the checks also ensure that the axis lookups below return no null.
    if (!libevdev_has_event_code(device, EV_ABS, ABS_MT_SLOT) || !libevdev_has_event_code(device, EV_ABS, ABS_MT_POSITION_X) ||
        !libevdev_has_event_code(device, EV_ABS, ABS_MT_POSITION_Y)) {
        libevdev_free(device);
        ::close(fd);
        return std::unexpected(fmt::format("the touchpad {} reports no separate finger contacts", label));
    }
    // Frame times on the same clock as the rest of the program's uptime readings.
    (void)libevdev_set_clock_id(device, CLOCK_MONOTONIC);
    ContactAxes axes;
    const auto* x = libevdev_get_abs_info(device, ABS_MT_POSITION_X);
    const auto* y = libevdev_get_abs_info(device, ABS_MT_POSITION_Y);
    axes.minX = x->minimum;
    axes.maxX = x->maximum;
    axes.minY = y->minimum;
    axes.maxY = y->maximum;
    axes.slots = libevdev_get_num_slots(device);
    return std::make_unique<EvdevContactSource>(fd, device, axes, label);
}

std::unique_ptr<ContactEventSource> recordedContactSource(ContactAxes axes, std::vector<input_event> events,
                                                          std::string description) {
    return std::make_unique<RecordedContactSource>(axes, std::move(events), std::move(description));
}

std::expected<std::vector<input_event>, std::string> readInputEventRecording(const std::filesystem::path& file) {
    // 64 MiB, passed to the read as its size limit.
    constexpr std::size_t limit = 64u << 20;
    const auto bytes = Files::read(file, limit);
    if (!bytes) return std::unexpected(fmt::format("{} cannot be read", file.string()));
    // The records are the in-memory struct, whose size depends on the platform. With 24-byte
    // records, 48 bytes hold two events and 50 bytes are refused.
    if (bytes->size() % sizeof(input_event) != 0) {
        return std::unexpected(fmt::format("{} does not hold whole input events", file.string()));
    }
    std::vector<input_event> events(bytes->size() / sizeof(input_event));
    // An empty vector's data pointer may be null, which memcpy does not allow even for zero bytes.
    if (!events.empty()) std::memcpy(events.data(), bytes->data(), bytes->size());
    return events;
}

} // namespace morvane::platform
