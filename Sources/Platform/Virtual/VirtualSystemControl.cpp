/*
 * Simulates system commands and quitting from settings a test can change, with one mutex over the
 * unsupported commands, the refusing processes and the log of performed commands.
 */
#include "Platform/Virtual/VirtualSystemControl.hpp"

#include "Platform/Virtual/VirtualDesktop.hpp"

namespace morvane::platform {

VirtualSystemControl::VirtualSystemControl(std::weak_ptr<VirtualDesktop> desktop) : desktop_(std::move(desktop)) {}

bool VirtualSystemControl::supports(Command command) const {
    std::lock_guard lock(mutex_);
    return !unsupported_.contains(command);
}

bool VirtualSystemControl::perform(Command command) {
    std::lock_guard lock(mutex_);
    // An unsupported command is not logged, so the log holds accepted commands only, in call order
    // and with repeats.
    if (unsupported_.contains(command)) return false;
    performed_.push_back(command);
    return true;
}

bool VirtualSystemControl::terminate(ProcessID pid) {
    {
        // The lock covers only this lookup and is released before the desktop is called, so the
        // termination does not run under the mutex.
        std::lock_guard lock(mutex_);
        if (refusing_.contains(pid)) return false;
    }
    const auto desktop = desktop_.lock();
    return desktop && desktop->terminateApplication(pid);
}

void VirtualSystemControl::setSupported(Command command, bool supported) {
    std::lock_guard lock(mutex_);
    if (supported) unsupported_.erase(command);
    else unsupported_.insert(command);
}

void VirtualSystemControl::setRefusesToQuit(ProcessID pid, bool refuses) {
    std::lock_guard lock(mutex_);
    if (refuses) refusing_.insert(pid);
    else refusing_.erase(pid);
}

std::vector<SystemControl::Command> VirtualSystemControl::performed() const {
    std::lock_guard lock(mutex_);
    return performed_;
}

} // namespace morvane::platform
