#pragma once

#include "Platform/Evdev/MultitouchContactTracker.hpp"

#include <linux/input.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace morvane::platform {

// Where a touchpad's kernel input events come from: its evdev node, or a recording of them.
class ContactEventSource {
public:
    virtual ~ContactEventSource() = default;
    virtual const ContactAxes& axes() const = 0;
    // Something to wait on for more events; -1 for a source that has everything at once.
    virtual int pollDescriptor() const = 0;
    // Appends the events there are now. False once there will be no more (the device went away, the
    // recording was played).
    virtual bool read(std::vector<input_event>& out) = 0;
    // For the log: the node, or what the recording is.
    virtual std::string description() const = 0;
};

// The touchpad behind an evdev node, through libevdev. Fails with a sentence for the log when the
// node cannot be opened (most often: this user may not read input nodes) or is no multitouch pad.
std::expected<std::unique_ptr<ContactEventSource>, std::string> openEvdevContactSource(const std::string& devnode,
                                                                                        const std::string& name);

// Plays recorded events once, all at once.
std::unique_ptr<ContactEventSource> recordedContactSource(ContactAxes axes, std::vector<input_event> events,
                                                          std::string description = "recorded contacts");

// A file of kernel input events as the kernel hands them out (struct input_event records, one
// after another); fails when the file cannot be read or does not hold whole records.
std::expected<std::vector<input_event>, std::string> readInputEventRecording(const std::filesystem::path& file);

} // namespace morvane::platform
