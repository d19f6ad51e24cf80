#include "Platform/Pulse/PulseAudioInput.hpp"

#include "Platform/Pulse/PulseServerLoop.hpp"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane::platform {

namespace {
constexpr const char* defaultSource = "@DEFAULT_SOURCE@";
} // namespace

class PulseAudioInput::Recorder : public PulseServerLoop {
public:
    explicit Recorder(PulseAudioInput::Options options)
        : PulseServerLoop(PulseServerLoop::Options{options.server, options.timeoutSeconds}),
          source_(options.source.value_or(defaultSource)) {}

    ~Recorder() { stop(); }

    // Whether the source exists: the server answers with its description.
    bool sourceExists() {
        Call call(*this);
        if (!call.ready()) return false;
        struct Reply {
            pa_threaded_mainloop* loop;
            bool found = false;
            bool done = false;
        } reply{mainloop()};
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
        frames_ = std::max<std::size_t>(1, frames);
        tap_ = std::move(tap);
    }

    std::expected<void, std::string> start() {
        if (running_) return {};
        {
            Call call(*this);
            if (!call.ready()) return std::unexpected("The sound server cannot be reached.");
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate), 1};
            stream_ = pa_stream_new(context(), "Fenro voice control", &spec, nullptr);
            if (!stream_) return std::unexpected("The sound server refused a recording.");
            pa_stream_set_state_callback(stream_, &Recorder::streamStateChanged, this);
            pa_stream_set_read_callback(stream_, &Recorder::readable, this);
            // Small fragments: a spoken command's end reaches the recogniser without delay.
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<std::uint32_t>(-1);
            attributes.fragsize = static_cast<std::uint32_t>(sizeof(float) * 1024);
            if (pa_stream_connect_record(stream_, source_.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
                dropStream();
                return std::unexpected("The microphone cannot be recorded.");
            }
            while (pa_stream_get_state(stream_) == PA_STREAM_CREATING && !call.expired()) call.wait();
            if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
                dropStream();
                return std::unexpected("The microphone cannot be recorded.");
            }
        }
        {
            std::lock_guard lock(queueMutex_);
            pending_.clear();
            stopping_ = false;
            delivered_ = 0;
        }
        delivery_ = std::thread([this] { deliver(); });
        running_ = true;
        return {};
    }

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
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    static void streamStateChanged(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Recorder*>(self)->mainloop(), 0);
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
            pa_stream_drop(stream);
        }
        self.queueChanged_.notify_one();
    }

    void deliver() {
        std::vector<float> buffer;
        while (true) {
            std::size_t frames = 0;
            Tap tap;
            {
                std::lock_guard lock(tapMutex_);
                frames = frames_;
                tap = tap_;
            }
            {
                std::unique_lock lock(queueMutex_);
                queueChanged_.wait(lock, [&] { return stopping_ || pending_.size() >= frames; });
                if (stopping_) return;
                buffer.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames));
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames));
            }
            const double time = static_cast<double>(delivered_) / sampleRate;
            delivered_ += frames;
            if (tap) tap(AudioBuffer{buffer, time});
        }
    }

    std::string source_;
    // Under the loop's lock.
    pa_stream* stream_ = nullptr;
    std::atomic<bool> running_{false};
    std::thread delivery_;

    std::mutex tapMutex_;
    std::size_t frames_ = 1024;
    Tap tap_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::vector<float> pending_;
    bool stopping_ = false;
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
void PulseAudioInput::removeTap() { recorder_->setTap(1024, nullptr); }
std::expected<void, std::string> PulseAudioInput::start() { return recorder_->start(); }
void PulseAudioInput::stop() { recorder_->stop(); }
bool PulseAudioInput::isRunning() const { return recorder_->running(); }

} // namespace morvane::platform
