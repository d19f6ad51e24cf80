#pragma once

#include "Platform/AudioOutput.hpp"
#include "Platform/SystemKey.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace morvane::platform {

// The virtual desktop's sound output. Volume and mute keys act on it as on a real system (one
// step is 1/16, volume keys unmute); every key it receives is kept. Changes are announced to the
// change handlers on the main loop.
class VirtualAudioOutput final : public AudioOutput, public std::enable_shared_from_this<VirtualAudioOutput> {
public:
    static constexpr double keyStep = 1.0 / 16.0;
    struct ReceivedKey {
        SystemKey key;
        bool down;
        bool operator==(const ReceivedKey&) const = default;
    };
    using ChangeHandler = std::function<void()>;

    std::optional<double> volume() const override;
    bool setVolume(double volume) override;
    std::optional<bool> isMuted() const override;
    bool setMuted(bool muted) override;

    // A system-defined key reached the system. Answers whether it is a sound or media key.
    bool receiveSystemKey(SystemKey key, bool down);
    std::vector<ReceivedKey> receivedKeys() const;
    // Without a device nothing can be read or set.
    void setHasDevice(bool hasDevice);
    void addChangeHandler(ChangeHandler handler);

private:
    void announce();

    mutable std::mutex mutex_;
    bool hasDevice_ = true;
    double volume_ = 0.5;
    bool muted_ = false;
    std::vector<ReceivedKey> received_;
    std::vector<std::shared_ptr<ChangeHandler>> handlers_;
};

} // namespace morvane::platform
