/*
 * Keeps a volume, a mute flag and a log of received keys behind one mutex. The setters and the key
 * input change that state in an inner scope, release the lock and then call announce, which copies
 * the handler list under the lock and posts the calls. While hasDevice_ is false readers answer
 * nullopt and setters answer false, but the stored values stay and show again once a device
 * returns.
 */
#include "Platform/Virtual/VirtualAudioOutput.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::platform {

std::optional<double> VirtualAudioOutput::volume() const {
    std::lock_guard lock(mutex_);
    if (!hasDevice_) return std::nullopt;
    return volume_;
}

bool VirtualAudioOutput::setVolume(double volume) {
    // NaN cannot be ordered against the bounds of the clamp, so it is refused here along with the
    // infinities; a finite 1.7 is stored as 1.0.
    if (!std::isfinite(volume)) return false;
    {
        std::lock_guard lock(mutex_);
        if (!hasDevice_) return false;
        volume_ = std::clamp(volume, 0.0, 1.0);
    }
    announce();
    return true;
}

std::optional<bool> VirtualAudioOutput::isMuted() const {
    std::lock_guard lock(mutex_);
    if (!hasDevice_) return std::nullopt;
    return muted_;
}

bool VirtualAudioOutput::setMuted(bool muted) {
    {
        std::lock_guard lock(mutex_);
        if (!hasDevice_) return false;
        muted_ = muted;
    }
    announce();
    return true;
}

bool VirtualAudioOutput::receiveSystemKey(SystemKey key, bool down) {
    switch (key) {
    case SystemKey::soundUp:
    case SystemKey::soundDown:
    case SystemKey::mute:
    case SystemKey::play:
    case SystemKey::next:
    case SystemKey::previous:
    case SystemKey::fast:
    case SystemKey::rewind: break;
    default: return false;
    }
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Logged before the device check, so releases and keys pressed without a device are kept
        // too.
        received_.push_back({key, down});
        if (down && hasDevice_) {
            if (key == SystemKey::soundUp || key == SystemKey::soundDown) {
                const double step = key == SystemKey::soundUp ? keyStep : -keyStep;
                // Rounds to the sixteenth grid: 0.53 plus a step is 0.5925, times 16 is 9.48,
                // giving 9/16.
                volume_ = std::clamp(std::round((volume_ + step) * 16.0) / 16.0, 0.0, 1.0);
                muted_ = false;
                changed = true;
            } else if (key == SystemKey::mute) {
                muted_ = !muted_;
                changed = true;
            }
        }
    }
    if (changed) announce();
    return true;
}

std::vector<VirtualAudioOutput::ReceivedKey> VirtualAudioOutput::receivedKeys() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void VirtualAudioOutput::setHasDevice(bool hasDevice) {
    {
        std::lock_guard lock(mutex_);
        hasDevice_ = hasDevice;
    }
    announce();
}

void VirtualAudioOutput::addChangeHandler(ChangeHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::make_shared<ChangeHandler>(std::move(handler)));
}

void VirtualAudioOutput::announce() {
    std::vector<std::shared_ptr<ChangeHandler>> handlers;
    {
        std::lock_guard lock(mutex_);
        handlers = handlers_;
    }
    if (handlers.empty()) return;
    MainLoop::shared().post([handlers = std::move(handlers)] {
        for (const auto& handler : handlers) (*handler)();
    });
}

} // namespace morvane::platform
