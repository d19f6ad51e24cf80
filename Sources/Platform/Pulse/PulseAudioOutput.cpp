/*
 * Reads and sets the default sink's volume and mute state. Work with the server runs inside a
 * Call, which connects when needed and holds the loop's lock until the method returns. setVolume
 * reads and writes in one Call, because the new channel levels are worked out from the current
 * ones.
 */
#include "Platform/Pulse/PulseAudioOutput.hpp"

#include "Platform/Pulse/PulseServerLoop.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::platform {

namespace {

// The server's own name for whichever sink is the default now.
constexpr const char* defaultSink = "@DEFAULT_SINK@";

struct SinkState {
    pa_cvolume volume{};
    bool muted = false;
};

} // namespace

class PulseAudioOutput::Loop : public PulseServerLoop {
public:
    using PulseServerLoop::PulseServerLoop;

    std::optional<SinkState> readSink(Call& call) {
        if (!call.ready()) return std::nullopt;
        struct Reply {
            pa_threaded_mainloop* loop;
            std::optional<SinkState> sink;
            bool done = false;
        } reply{mainloop()};
        // One entry arrives with end at 0, then a last call with end non-zero and no info; a
        // negative end reports an error and leaves sink empty. The info is copied because it lives
        // only during the callback.
        const auto received = [](pa_context*, const pa_sink_info* info, int end, void* data) {
            auto& r = *static_cast<Reply*>(data);
            if (info && pa_cvolume_valid(&info->volume)) r.sink = SinkState{info->volume, info->mute != 0};
            if (end != 0) {
                r.done = true;
                pa_threaded_mainloop_signal(r.loop, 0);
            }
        };
        // reply is on this stack frame, so the operation must be finished or cancelled before
        // returning; a late callback would write to a dead frame.
        if (!call.await(pa_context_get_sink_info_by_name(context(), defaultSink, received, &reply), reply.done)) return std::nullopt;
        return reply.sink;
    }
};

PulseAudioOutput::PulseAudioOutput() : PulseAudioOutput(Options{}) {}

PulseAudioOutput::PulseAudioOutput(Options options)
    : loop_(std::make_unique<Loop>(PulseServerLoop::Options{std::move(options.server), options.timeoutSeconds})) {}

PulseAudioOutput::~PulseAudioOutput() = default;

// With channels 32768 and 16384 the average is 24576; a volume of 0.75 gives a target of 49152, so
// they become 65536 and 32768. At 1.0 the first would be 87381 and is cut to 65536, so the average
// ends below the target.
std::vector<std::uint32_t> PulseAudioOutput::scaledChannels(std::span<const std::uint32_t> channels, double volume) {
    const auto target = static_cast<std::uint64_t>(std::lround(std::clamp(volume, 0.0, 1.0) * PA_VOLUME_NORM));
    std::uint64_t sum = 0;
    for (const auto channel : channels) sum += channel;
    const std::uint64_t average = channels.empty() ? 0 : sum / channels.size();
    std::vector<std::uint32_t> scaled;
    scaled.reserve(channels.size());
    for (const auto channel : channels) {
        // All silent: there is no balance left to keep.
        const std::uint64_t value = average == 0 ? target : (channel * target + average / 2) / average;
        scaled.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(value, PA_VOLUME_NORM)));
    }
    return scaled;
}

std::optional<double> PulseAudioOutput::volume() const {
    Loop::Call call(*loop_);
    const auto sink = loop_->readSink(call);
    if (!sink) return std::nullopt;
    return std::min(1.0, static_cast<double>(pa_cvolume_avg(&sink->volume)) / PA_VOLUME_NORM);
}

bool PulseAudioOutput::setVolume(double volume) {
    // clamp lets NaN through and lround has no defined result for it, so non-finite levels stop
    // here.
    if (!std::isfinite(volume)) return false;
    Loop::Call call(*loop_);
    auto sink = loop_->readSink(call);
    if (!sink) return false;
    const auto scaled = scaledChannels(std::span(sink->volume.values, sink->volume.channels), volume);
    std::copy(scaled.begin(), scaled.end(), sink->volume.values);
    return loop_->confirmed(call, [&](pa_context* context, pa_context_success_cb_t answered, void* reply) {
        return pa_context_set_sink_volume_by_name(context, defaultSink, &sink->volume, answered, reply);
    });
}

std::optional<bool> PulseAudioOutput::isMuted() const {
    Loop::Call call(*loop_);
    const auto sink = loop_->readSink(call);
    if (!sink) return std::nullopt;
    return sink->muted;
}

bool PulseAudioOutput::setMuted(bool muted) {
    Loop::Call call(*loop_);
    // confirmed uses the context as it stands, and that is null after a failed connection.
    if (!call.ready()) return false;
    return loop_->confirmed(call, [&](pa_context* context, pa_context_success_cb_t answered, void* reply) {
        return pa_context_set_sink_mute_by_name(context, defaultSink, muted ? 1 : 0, answered, reply);
    });
}

} // namespace morvane::platform
