/*
 * Records one mono float channel from a PulseAudio source and hands it to a tap in buffers of a
 * chosen size. PulseAudio's loop thread only copies samples into a queue; a separate delivery
 * thread cuts them into buffers and calls the tap, so a slow tap does not hold up the loop. A lost
 * connection or stream is passed to that same thread, which reports it and ends. The loop thread
 * takes the queue's mutex while holding the loop's lock, so the two must not be nested the other
 * way round.
 */
#include "Platform/Pulse/PulseAudioInput.hpp"

#include "Platform/Pulse/PulseServerLoop.hpp"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace morvane::platform {

namespace {
// A name the PulseAudio server itself resolves to whichever source is its current default.
constexpr const char* defaultSource = "@DEFAULT_SOURCE@";
} // namespace

class PulseAudioInput::Recorder : public PulseServerLoop {
public:
    explicit Recorder(PulseAudioInput::Options options)
        : PulseServerLoop(PulseServerLoop::Options{options.server, options.timeoutSeconds}),
          source_(options.source.value_or(defaultSource)) {
        // The loop starts with the first call: until then no thread of its own reads the handler.
        setOnConnectionLost([this] { lose(AudioInputError{AudioInputFailure::serverLost, "The connection to the sound server ended."}); });
    }

    // The handler captures this object and the base class outlives its members, so it is cleared
    // here, before they go. With a loop present that needs its lock; without one no loop thread
    // can be reading it.
    ~Recorder() {
        stop();
        if (!mainloop()) {
            setOnConnectionLost(nullptr);
            return;
        }
        pa_threaded_mainloop_lock(mainloop());
        setOnConnectionLost(nullptr);
        pa_threaded_mainloop_unlock(mainloop());
    }

    void setOnInterrupted(InterruptionHandler handler) {
        std::lock_guard lock(tapMutex_);
        interrupted_ = std::move(handler);
    }

    // Whether the source exists: the server answers with its description.
    bool sourceExists() {
        Call call(*this);
        if (!call.ready()) return false;
        struct Reply {
            pa_threaded_mainloop* loop;
            bool found = false;
            bool done = false;
        } reply{mainloop()};
        // Called for the source and once more to close the list; a nonzero end means finished,
        // whether the list ended or the lookup failed, and wakes the waiting call either way.
        const auto received = [](pa_context*, const pa_source_info* info, int end, void* data) {
            auto& r = *static_cast<Reply*>(data);
            if (info && info->sample_spec.rate > 0 && info->sample_spec.channels > 0) r.found = true;
            if (end != 0) {
                r.done = true;
                pa_threaded_mainloop_signal(r.loop, 0);
            }
        };
        return call.await(pa_context_get_source_info_by_name(context(), source_.c_str(), received, &reply), reply.done) && reply.found;
    }

    void setTap(std::size_t frames, Tap tap) {
        std::lock_guard lock(tapMutex_);
        // At least one: with 0 the delivery thread's wait would always be satisfied and it would
        // spin, handing out empty buffers.
        frames_ = std::max<std::size_t>(1, frames);
        tap_ = std::move(tap);
    }

    std::expected<void, AudioInputError> start() {
        if (running_) return {};
        // What a recording lost to the server left behind goes first.
        stop();
        {
            Call call(*this);
            if (!call.ready()) return std::unexpected(AudioInputError{AudioInputFailure::serverUnreachable, "The sound server cannot be reached."});
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate), 1};
            stream_ = pa_stream_new(context(), "Fenro voice control", &spec, nullptr);
            if (!stream_) return std::unexpected(AudioInputError{AudioInputFailure::recordingRefused, "The sound server refused a recording: " + serverError()});
            // Set before connecting, so that no state change is missed; each one wakes the wait
            // below.
            pa_stream_set_state_callback(stream_, &Recorder::streamStateChanged, this);
            pa_stream_set_read_callback(stream_, &Recorder::readable, this);
            // Small fragments: a spoken command's end reaches the recogniser without delay.
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<std::uint32_t>(-1);
            // 1024 mono frames of 4 bytes, so 4096 bytes a fragment; the maximum length above is
            // left to the server.
            attributes.fragsize = static_cast<std::uint32_t>(sizeof(float) * 1024);
            if (pa_stream_connect_record(stream_, source_.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
                // Read before dropping the stream, whose disconnect may itself change the
                // context's last error.
                const auto reason = serverError();
                dropStream();
                return std::unexpected(AudioInputError{AudioInputFailure::sourceFailed, "The microphone cannot be recorded: " + reason});
            }
            while (pa_stream_get_state(stream_) == PA_STREAM_CREATING && !call.expired()) call.wait();
            // The wait also ends on a timeout or a failed stream, so only the ready state goes on.
            if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
                const auto reason = call.expired() ? std::string("no answer in time") : serverError();
                dropStream();
                return std::unexpected(AudioInputError{AudioInputFailure::sourceFailed, "The microphone cannot be recorded: " + reason});
            }
            {
                std::lock_guard lock(queueMutex_);
                // Clears what an earlier recording left and what arrived while connecting.
                // stopping_ has to be false before the delivery thread starts, or it would return
                // at once.
                pending_.clear();
                stopping_ = false;
                failure_.reset();
                delivered_ = 0;
            }
            // Still under the loop's lock: a stream that fails from here on is reported.
            running_ = true;
        }
        delivery_ = std::thread([this] { deliver(); });
        return {};
    }

    // Drops the stream first so that no more samples come from it, then wakes and joins the
    // delivery thread; samples still queued are not delivered. Must not be called from the tap or
    // the interruption handler: they run on the delivery thread, which cannot join itself. The
    // same holds for a start() after a loss, as it begins with this call.
    void stop() {
        if (stream_ && mainloop()) {
            // Not a bounded call: dropping the stream needs only the loop's lock, which its
            // callbacks hold briefly.
            pa_threaded_mainloop_lock(mainloop());
            dropStream();
            pa_threaded_mainloop_unlock(mainloop());
        }
        {
            std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        queueChanged_.notify_all();
        if (delivery_.joinable()) delivery_.join();
        running_ = false;
    }

    bool running() const { return running_; }

private:
    // Under the loop's lock.
    void dropStream() {
        if (!stream_) return;
        // Detached first, since disconnecting ends the stream and its state callback would take
        // that for a loss.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // Under the loop's lock.
    std::string serverError() const {
        const char* text = context() ? pa_strerror(pa_context_errno(context())) : nullptr;
        return text ? text : "unknown error";
    }

    static void streamStateChanged(pa_stream* stream, void* data) {
        auto& self = *static_cast<Recorder*>(data);
        pa_threaded_mainloop_signal(self.mainloop(), 0);
        const auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            self.lose(AudioInputError{AudioInputFailure::serverLost, "The recording stream ended: " + self.serverError()});
        }
    }

    // On the loop's thread, under its lock: a started recording ended without being asked. The
    // delivery thread reports it, outside every lock, and ends.
    void lose(AudioInputError error) {
        if (!running_) return;
        {
            std::lock_guard lock(queueMutex_);
            // Only the first cause is kept: a lost connection can also fail the stream and lead
            // here twice.
            if (stopping_ || failure_) return;
            failure_ = std::move(error);
        }
        queueChanged_.notify_all();
    }

    // On the server's loop thread: copy, hand over, nothing more.
    static void readable(pa_stream* stream, std::size_t, void* data) {
        auto& self = *static_cast<Recorder*>(data);
        const void* bytes = nullptr;
        std::size_t size = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &bytes, &size) < 0) return;
            if (size == 0) break;
            {
                std::lock_guard lock(self.queueMutex_);
                const std::size_t count = size / sizeof(float);
                const std::size_t at = self.pending_.size();
                self.pending_.resize(at + count, 0.0f);
                // A hole in the recording arrives as no data: it is silence.
                if (bytes) std::memcpy(self.pending_.data() + at, bytes, count * sizeof(float));
            }
            // Needed after a hole too: without it the next peek would return the same fragment and
            // the loop would not end.
            pa_stream_drop(stream);
        }
        self.queueChanged_.notify_one();
    }

    void deliver() {
        std::vector<float> buffer;
        while (true) {
            std::size_t frames = 0;
            // Copied so that the tap runs without the lock and may itself replace the tap; one
            // just replaced can therefore still run once more.
            Tap tap;
            {
                std::lock_guard lock(tapMutex_);
                frames = frames_;
                tap = tap_;
            }
            std::optional<AudioInputError> failure;
            {
                std::unique_lock lock(queueMutex_);
                queueChanged_.wait(lock, [&] { return stopping_ || failure_ || pending_.size() >= frames; });
                if (stopping_) return;
                // A failure goes ahead of queued audio, which is then not delivered.
                failure = failure_;
                if (!failure) {
                    // With 1024 frames asked for and 3000 queued, two rounds take 2048 and leave
                    // 952 waiting for more samples.
                    buffer.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames));
                    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames));
                }
            }
            if (failure) {
                // Reported outside every lock; the recording is over.
                running_ = false;
                InterruptionHandler interrupted;
                {
                    std::lock_guard lock(tapMutex_);
                    interrupted = interrupted_;
                }
                if (interrupted) interrupted(*failure);
                return;
            }
            // The time of the buffer's first sample, counted in frames since the start: the third
            // buffer of 1024 is at 2048 / sampleRate seconds. Frames count even with no tap set.
            const double time = static_cast<double>(delivered_) / sampleRate;
            delivered_ += frames;
            if (tap) tap(AudioBuffer{buffer, time});
        }
    }

    std::string source_;
    // Under the loop's lock.
    pa_stream* stream_ = nullptr;
    // Atomic because callers, the loop thread and the delivery thread use it without a shared
    // lock.
    std::atomic<bool> running_{false};
    std::thread delivery_;

    std::mutex tapMutex_;
    std::size_t frames_ = 1024;
    Tap tap_;
    InterruptionHandler interrupted_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::vector<float> pending_;
    bool stopping_ = false;
    std::optional<AudioInputError> failure_;
    // The delivery thread's own.
    std::uint64_t delivered_ = 0;
};

PulseAudioInput::PulseAudioInput() : PulseAudioInput(Options{}) {}
PulseAudioInput::PulseAudioInput(Options options) : recorder_(std::make_unique<Recorder>(std::move(options))) {}
PulseAudioInput::~PulseAudioInput() = default;

AudioInputFormat PulseAudioInput::inputFormat() {
    if (!recorder_->sourceExists()) return {};
    return {sampleRate, 1};
}

void PulseAudioInput::installTap(std::size_t framesPerBuffer, Tap tap) { recorder_->setTap(framesPerBuffer, std::move(tap)); }
// Recording goes on without a tap: the delivery thread keeps emptying the queue, 1024 frames at a
// time, so it does not pile up.
void PulseAudioInput::removeTap() { recorder_->setTap(1024, nullptr); }
std::expected<void, AudioInputError> PulseAudioInput::start() { return recorder_->start(); }
void PulseAudioInput::stop() { recorder_->stop(); }
bool PulseAudioInput::isRunning() const { return recorder_->running(); }
void PulseAudioInput::setOnInterrupted(InterruptionHandler handler) { recorder_->setOnInterrupted(std::move(handler)); }

} // namespace morvane::platform
