#include "Platform/Pulse/PulseAudioOutput.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace morvane::platform {

namespace {

// The server's own name for whichever sink is the default now.
constexpr const char* defaultSink = "@DEFAULT_SINK@";

struct SinkState {
    pa_cvolume volume{};
    bool muted = false;
};

} // namespace

class PulseAudioOutput::Loop {
public:
    explicit Loop(Options options) : server_(std::move(options.server)) {
        timeout_ = std::chrono::microseconds(static_cast<std::int64_t>(std::max(0.0, options.timeoutSeconds) * 1e6));
        loop_ = pa_threaded_mainloop_new();
        if (loop_ && pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    ~Loop() {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        dropContext();
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    // One request to the server: at most one at a time, all of it within the time-out. While it
    // lives it holds the loop's lock, which the loop thread's callbacks hold too.
    class Call {
    public:
        explicit Call(Loop& loop) : loop_(loop) {
            const auto deadline = std::chrono::steady_clock::now() + loop.timeout_;
            if (!loop.loop_ || !loop.beginCall(deadline)) return;
            ownsCall_ = true;
            pa_threaded_mainloop_lock(loop.loop_);
            api_ = pa_threaded_mainloop_get_api(loop.loop_);
            if (!loop.startConnecting()) return;
            // On the monotonic clock, so that a change of the wall clock cannot stretch the wait.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            timer_ = pa_context_rttime_new(loop.context_, pa_rtclock_now() + static_cast<pa_usec_t>(std::max<std::int64_t>(0, left.count())),
                                           &Call::expire, this);
            ready_ = timer_ && loop.awaitConnection(*this);
        }
        ~Call() {
            if (!ownsCall_) return;
            if (timer_) api_->time_free(timer_);
            pa_threaded_mainloop_unlock(loop_.loop_);
            loop_.endCall();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // Connected within the time-out.
        bool ready() const { return ready_; }
        bool expired() const { return expired_; }
        // Waits (releasing the lock) for a callback, the time-out or a change of the connection.
        void wait() { pa_threaded_mainloop_wait(loop_.loop_); }

        // Runs one operation to its end; cancels it (so its callback never comes) on time-out.
        bool await(pa_operation* operation, const bool& done) {
            if (!operation) return false;
            while (!done && !expired_ && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) wait();
            if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
            pa_operation_unref(operation);
            return done;
        }

    private:
        static void expire(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            auto& call = *static_cast<Call*>(self);
            call.expired_ = true;
            pa_threaded_mainloop_signal(call.loop_.loop_, 0);
        }

        Loop& loop_;
        pa_mainloop_api* api_ = nullptr;
        pa_time_event* timer_ = nullptr;
        bool ownsCall_ = false;
        bool ready_ = false;
        bool expired_ = false;
    };

    std::optional<SinkState> readSink(Call& call) {
        if (!call.ready()) return std::nullopt;
        struct Reply {
            pa_threaded_mainloop* loop;
            std::optional<SinkState> sink;
            bool done = false;
        } reply{loop_};
        const auto received = [](pa_context*, const pa_sink_info* info, int end, void* data) {
            auto& r = *static_cast<Reply*>(data);
            if (info && pa_cvolume_valid(&info->volume)) r.sink = SinkState{info->volume, info->mute != 0};
            if (end != 0) {
                r.done = true;
                pa_threaded_mainloop_signal(r.loop, 0);
            }
        };
        if (!call.await(pa_context_get_sink_info_by_name(context_, defaultSink, received, &reply), reply.done)) return std::nullopt;
        return reply.sink;
    }

    // Runs a write the server confirms.
    template <typename Start> bool confirmed(Call& call, Start start) {
        struct Reply {
            pa_threaded_mainloop* loop;
            bool success = false;
            bool done = false;
        } reply{loop_};
        const auto answered = [](pa_context*, int success, void* data) {
            auto& r = *static_cast<Reply*>(data);
            r.success = success != 0;
            r.done = true;
            pa_threaded_mainloop_signal(r.loop, 0);
        };
        return call.await(start(context_, +answered, &reply), reply.done) && reply.success;
    }

private:
    bool beginCall(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(callMutex_);
        if (!callEnded_.wait_until(lock, deadline, [this] { return !inCall_; })) return false;
        inCall_ = true;
        return true;
    }
    void endCall() {
        {
            std::lock_guard lock(callMutex_);
            inCall_ = false;
        }
        callEnded_.notify_one();
    }

    static void stateChanged(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

    void dropContext() {
        if (!context_) return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    // Under the lock. A connection that failed or ended is replaced; one still being made (by an
    // earlier call that ran out of time) is kept.
    bool startConnecting() {
        if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) dropContext();
        if (context_) return true;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Fenro");
        if (!context_) return false;
        pa_context_set_state_callback(context_, &Loop::stateChanged, loop_);
        // Never start a server of our own: the user's session owns it.
        if (pa_context_connect(context_, server_ ? server_->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        return true;
    }

    // Under the lock: until the connection is ready, fails or the call runs out of time.
    bool awaitConnection(Call& call) {
        while (true) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                dropContext();
                return false;
            }
            if (call.expired()) return false;
            call.wait();
        }
    }

    std::optional<std::string> server_;
    std::chrono::microseconds timeout_{};
    pa_threaded_mainloop* loop_ = nullptr;
    // Touched only under the loop's lock.
    pa_context* context_ = nullptr;
    // One call at a time; a caller waits for its turn only within its time-out.
    std::mutex callMutex_;
    std::condition_variable callEnded_;
    bool inCall_ = false;
};

PulseAudioOutput::PulseAudioOutput() : PulseAudioOutput(Options{}) {}

PulseAudioOutput::PulseAudioOutput(Options options) : loop_(std::make_unique<Loop>(std::move(options))) {}

PulseAudioOutput::~PulseAudioOutput() = default;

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
    if (!call.ready()) return false;
    return loop_->confirmed(call, [&](pa_context* context, pa_context_success_cb_t answered, void* reply) {
        return pa_context_set_sink_mute_by_name(context, defaultSink, muted ? 1 : 0, answered, reply);
    });
}

} // namespace morvane::platform
