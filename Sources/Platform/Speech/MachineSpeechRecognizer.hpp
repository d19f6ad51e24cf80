#pragma once

#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"
#include "Platform/Speech/SpeechRecognizer.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane::platform {

// The recogniser of this machine for one locale, over OnDeviceSpeechRecognizer: a task listens
// for the fixed phrases and its contextual strings, optionally after the wake word. Decoding runs
// on a queue of the recogniser's own, which one decoder serves task after task; the model is
// loaded there on the first task, so neither the caller nor the capture thread waits for it.
class MachineSpeechRecognizer final : public SpeechRecognizer {
public:
    struct Options {
        std::vector<std::string> phrases;
        // Said before a contextual string (an application's name) to open or switch to it
        // ("open "): each is listened for before each contextual string but the wake word.
        std::vector<std::string> namePrefixes;
        // Read at each new task.
        std::function<std::string()> wakeWord;
        // Runs on the decoding queue just before the model loads; tests slow the load with it,
        // or stand for a model that cannot load by answering false.
        std::function<bool()> beforeModelLoad;
    };

    // The domain of the failures a new task cannot mend (a model that does not load, a grammar
    // the model cannot hold): the service reports them rather than retrying in silence, and the
    // codes below say which.
    static constexpr const char* engineErrorDomain = "MachineSpeechEngine";
    static constexpr long modelUnloadableCode = 2;
    static constexpr long grammarUnusableCode = 3;

    // None when the locale has no model.
    static std::unique_ptr<MachineSpeechRecognizer> make(const std::string& localeIdentifier, Options options);

    bool isAvailable() const override { return true; }
    // Whether the model has been loaded (by the first task): until then what is spoken waits in
    // the decoding queue.
    bool isModelLoaded() const { return engine_->loaded.load(std::memory_order_acquire); }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<Task> recognitionTask(const std::vector<std::string>& contextualStrings, ResultHandler handler) override;

private:
    class MachineTask;
    // What the tasks share with the recogniser; a task keeps it while its work is queued, so a
    // recogniser replaced while its task runs leaves the task whole.
    struct Engine {
        std::string locale;
        Options options;
        // The decoding queue's own.
        std::unique_ptr<OnDeviceSpeechRecognizer> decoder;
        std::vector<std::string> grammarPhrases;
        std::string grammarWakeWord;
        std::atomic<bool> loaded{false};
    };
    // One queue for every recogniser of the process, living to its end.
    static SerialQueue& worker();

    explicit MachineSpeechRecognizer(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

    std::shared_ptr<Engine> engine_;
};

} // namespace morvane::platform
