/*
 * Feeds captured audio to one decoder shared by successive recognition tasks. The caller's thread
 * gathers the phrases and converts samples, then queues closures on a serial worker, where the
 * decoder is loaded, given its grammar, fed and finished. Because the queue keeps order, a task's
 * beginning runs before its buffers, and its closing runs after them. Results and errors reach the
 * handler on that worker, and a task stops delivering after its first final transcript or failure.
 */
#include "Platform/Speech/MachineSpeechRecognizer.hpp"

#include "Platform/Speech/SpeechRecognitionService.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <mutex>

namespace morvane::platform {

// Queued closures hold the task through shared_from_this, so it outlives a caller that drops it
// early. It must therefore be owned by a shared_ptr before append or endAudio is called.
class MachineSpeechRecognizer::MachineTask final : public SpeechRecognizer::Task,
                                                   public std::enable_shared_from_this<MachineSpeechRecognizer::MachineTask> {
public:
    MachineTask(std::shared_ptr<Engine> engine, ResultHandler handler) : engine_(std::move(engine)), handler_(std::move(handler)) {}

    void append(std::span<const float> samples) override {
        if (cancelled_) return;
        std::vector<std::int16_t> pcm(samples.size());
        // Clamping comes before scaling so that a loud sample cannot leave the 16-bit range: 1.5
        // becomes 1.0 and then 32767, -1.0 becomes -32767, and 0.5 becomes 16384.
        std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
            return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        });
        // Counted before it is queued: in the other order the worker could finish first, and
        // whenCaughtUp could read zero with a buffer still waiting.
        pending_.fetch_add(1, std::memory_order_acq_rel);
        worker().async([self = shared_from_this(), pcm = std::move(pcm)] {
            self->feed(pcm);
            self->pending_.fetch_sub(1, std::memory_order_acq_rel);
        });
    }
    void endAudio() override {
        if (cancelled_) return;
        worker().async([self = shared_from_this()] { self->finish(); });
    }
    // Only raises a flag. Work already queued still runs, but begin, feed and finish return at
    // their first check, and the next task's begin drops whatever the decoder had heard.
    void cancel() override { cancelled_ = true; }
    // The queue is serial: a closure queued now runs after the load and every buffer before it.
    bool whenCaughtUp(std::function<void()> done) override {
        if (pending_.load(std::memory_order_acquire) == 0) return false;
        worker().async(std::move(done));
        return true;
    }

    // On the worker.
    void begin(std::vector<std::string> phrases, std::string wakeWord) {
        // Returning here leaves ready_ false, so the buffers queued behind do nothing.
        if (cancelled_) return;
        auto& decoder = engine_->decoder;
        if (!decoder) {
            const bool loadable = !engine_->options.beforeModelLoad || engine_->options.beforeModelLoad();
            if (loadable) decoder = OnDeviceSpeechRecognizer::make(engine_->locale, phrases, wakeWord);
            // The decoder stays null after a failure, so the next task tries the load again.
            if (!decoder) return fail(engineErrorDomain, modelUnloadableCode, "The speech model cannot be loaded.");
            engine_->loaded.store(true, std::memory_order_release);
        } else if (phrases != engine_->grammarPhrases || wakeWord != engine_->grammarWakeWord) {
            // The lists are compared in order, so the same phrases in another order also rebuild
            // the grammar. The remembered phrases change only after success.
            if (!decoder->setPhrases(phrases, wakeWord)) return fail(engineErrorDomain, grammarUnusableCode, "No command can be recognised in this language.");
        } else {
            decoder->discard();
        }
        engine_->grammarPhrases = std::move(phrases);
        engine_->grammarWakeWord = std::move(wakeWord);
        ready_ = true;
    }
    // On the worker, after `begin` however it ended.
    void begun() { pending_.fetch_sub(1, std::memory_order_acq_rel); }

private:
    void feed(const std::vector<std::int16_t>& pcm) {
        // ready_ is what guarantees a decoder here: after a failed load engine_->decoder is still
        // null.
        if (cancelled_ || ended_ || !ready_) return;
        deliver(engine_->decoder->feed(pcm));
    }
    void finish() {
        if (cancelled_ || ended_ || !ready_) return;
        const auto transcripts = engine_->decoder->finish();
        deliver(transcripts);
        // When the decoder gave no final transcript, the handler still gets an ending, as a
        // no-speech error.
        if (!ended_) fail(SpeechRecognitionService::recognizerErrorDomain, SpeechRecognitionService::noSpeechCode, "No speech detected");
    }
    void deliver(const std::vector<OnDeviceSpeechRecognizer::Transcript>& transcripts) {
        for (const auto& t : transcripts) {
            // Checked for each transcript, since one buffer may hold several utterances and the
            // task may be cancelled between two deliveries. Those after the first final are
            // dropped.
            if (cancelled_ || ended_) return;
            if (t.isFinal) ended_ = true;
            handler_(SpeechRecognitionResult{t.text, t.isFinal}, std::nullopt);
        }
    }
    void fail(const char* domain, long code, std::string description) {
        ended_ = true;
        if (cancelled_) return;
        handler_(std::nullopt, SpeechRecognitionError{domain, code, std::move(description)});
    }

    std::shared_ptr<Engine> engine_;
    ResultHandler handler_;
    std::atomic<bool> cancelled_{false};
    // Work queued on the worker and not yet done: the beginning (with the model's load), then
    // each appended buffer.
    std::atomic<int> pending_{1};
    // The worker's own.
    bool ready_ = false;
    bool ended_ = false;
};

std::unique_ptr<MachineSpeechRecognizer> MachineSpeechRecognizer::make(const std::string& localeIdentifier, Options options) {
    if (!OnDeviceSpeechRecognizer::hasModel(localeIdentifier)) return nullptr;
    auto engine = std::make_shared<Engine>();
    engine->locale = localeIdentifier;
    engine->options = std::move(options);
    return std::unique_ptr<MachineSpeechRecognizer>(new MachineSpeechRecognizer(std::move(engine)));
}

SerialQueue& MachineSpeechRecognizer::worker() {
    // Never deleted, so static destruction at exit does not take the queue from closures still
    // using it.
    static SerialQueue* queue = new SerialQueue("fenro.speech-decoder");
    return *queue;
}

std::shared_ptr<SpeechRecognizer::Task> MachineSpeechRecognizer::recognitionTask(const std::vector<std::string>& contextualStrings,
                                                                                  ResultHandler handler) {
    auto task = std::make_shared<MachineTask>(engine_, std::move(handler));
    std::string wakeWord = engine_->options.wakeWord ? engine_->options.wakeWord() : std::string();
    std::vector<std::string> phrases = engine_->options.phrases;
    phrases.insert(phrases.end(), contextualStrings.begin(), contextualStrings.end());
    // Without them in the grammar, "open terminal" is heard as the nearest phrase it holds, which
    // may launch another application or run a command.
    const auto lower = [](std::string text) {
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string wake = lower(wakeWord);
    for (const auto& name : contextualStrings) {
        // With the prefix "open ", the wake word "Fenro" and the names "terminal" and "fenro",
        // this adds "open terminal" but no "open fenro".
        if (lower(name) == wake) continue;
        for (const auto& prefix : engine_->options.namePrefixes) phrases.push_back(prefix + name);
    }
    worker().async([task, phrases = std::move(phrases), wakeWord = std::move(wakeWord)]() mutable {
        task->begin(std::move(phrases), std::move(wakeWord));
        task->begun();
    });
    return task;
}

} // namespace morvane::platform
