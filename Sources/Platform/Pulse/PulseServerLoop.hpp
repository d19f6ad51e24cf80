#pragma once

#include "Platform/OnDemand/PulseOnDemand.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace morvane::platform {

// A connection to the sound server (PulseAudio, or PipeWire's Pulse server) on a threaded main
// loop of its own: the loop (its thread, and the client library) and the connection are made on
// first use, the connection again after the server went away; every request is bounded by the
// time-out, so a server that is gone or does not answer never holds the caller longer.
class PulseServerLoop {
public:
    struct Options {
        // The server to reach ("unix:/path/native"); none takes the user's default.
        std::optional<std::string> server;
        double timeoutSeconds = 0.5;
    };

    explicit PulseServerLoop(Options options) : server_(std::move(options.server)) {
        timeout_ = std::chrono::microseconds(static_cast<std::int64_t>(std::max(0.0, options.timeoutSeconds) * 1e6));
    }

    ~PulseServerLoop() {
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
        explicit Call(PulseServerLoop& loop) : loop_(loop) {
            const auto deadline = std::chrono::steady_clock::now() + loop.timeout_;
            if (!loop.beginCall(deadline)) return;
            if (!loop.startLoop()) {
                loop.endCall();
                return;
            }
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

        PulseServerLoop& loop_;
        pa_mainloop_api* api_ = nullptr;
        pa_time_event* timer_ = nullptr;
        bool ownsCall_ = false;
        bool ready_ = false;
        bool expired_ = false;
    };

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

    // Under a call's lock.
    pa_context* context() const { return context_; }
    pa_threaded_mainloop* mainloop() const { return loop_; }
    // Whether the loop runs (it starts with the first call).
    bool isRunning() const { return loop_ != nullptr; }

    // Runs on the loop's thread, under its lock, when the connection fails or ends (the server
    // went away, restarted, or dropped us); set and cleared under the loop's lock.
    void setOnConnectionLost(std::function<void()> handler) { connectionLost_ = std::move(handler); }

private:
    // In a call (one at a time): the loop, started the first time; false when it cannot be.
    bool startLoop() {
        if (loop_) return true;
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (loop && pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        loop_ = loop;
        return loop_ != nullptr;
    }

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

    static void stateChanged(pa_context* context, void* data) {
        auto& self = *static_cast<PulseServerLoop*>(data);
        pa_threaded_mainloop_signal(self.loop_, 0);
        const auto state = pa_context_get_state(context);
        if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && self.connectionLost_) self.connectionLost_();
    }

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
        pa_context_set_state_callback(context_, &PulseServerLoop::stateChanged, this);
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
    std::function<void()> connectionLost_;
    // One call at a time; a caller waits for its turn only within its time-out.
    std::mutex callMutex_;
    std::condition_variable callEnded_;
    bool inCall_ = false;
};

} // namespace morvane::platform
