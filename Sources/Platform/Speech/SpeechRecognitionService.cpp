/*
 * Keeps a recognition session running on a private serial queue. Audio goes to the current task,
 * whose results come back from the recogniser's thread through a weak link and are queued here
 * with the id of their request. A result counts only while that id is the active one, so clearing
 * the id is enough to silence a task. Final results and errors schedule a delayed restart, which
 * carries an id of its own and is dropped in the same way. Functions that don't enter the queue
 * themselves, such as stop, reset and beginNewRecognitionRequest, must already be running on it.
 */
#include "Platform/Speech/SpeechRecognitionService.hpp"

#include <cstdio>
#include <mutex>

namespace morvane::platform {

namespace {
struct SharedOptions {
    std::mutex mutex;
    SpeechRecognitionService::Options options;
};
// Allocated once and never freed, so it stays usable while other statics are destroyed.
SharedOptions& sharedOptions() {
    static SharedOptions* shared = new SharedOptions;
    return *shared;
}
} // namespace

// Works only before the first call to shared(), which copies these options into the service; a
// later call changes just the stored copy.
void SpeechRecognitionService::configureShared(Options options) {
    auto& shared = sharedOptions();
    std::lock_guard lock(shared.mutex);
    shared.options = std::move(options);
}

SpeechRecognitionService& SpeechRecognitionService::shared() {
    static SpeechRecognitionService* service = [] {
        auto& shared = sharedOptions();
        std::lock_guard lock(shared.mutex);
        return new SpeechRecognitionService(shared.options);
    }();
    return *service;
}

SpeechRecognitionService::SpeechRecognitionService(Options options)
    : options_(std::move(options)), link_(std::make_shared<Link>()), stateQueue_("fenro.speech-recognition") {
    link_->service = this;
}

// The link is cleared first, under its mutex: a delivery in progress finishes queueing, and later
// ones find no service. The sync then runs behind the results already queued, while all fields
// still live.
SpeechRecognitionService::~SpeechRecognitionService() {
    {
        std::lock_guard lock(link_->mutex);
        link_->service = nullptr;
    }
    stateQueue_.sync([this] {
        if (recognitionRequest_) recognitionRequest_->cancel();
        recognitionRequest_.reset();
        isSessionActive_ = false;
        restartID_.reset();
        activeTaskId_.reset();
    });
}

void SpeechRecognitionService::log(LogLevel level, const std::string& message) const {
    if (options_.log) options_.log(level, message);
}

// The low 32 bits as eight hexadecimal digits, plus the terminator, fill the nine bytes: id 26
// gives "0000001a".
std::string SpeechRecognitionService::tag(UUID id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(id & 0xffffffffULL));
    return text;
}

void SpeechRecognitionService::logRecognizer(const char* prefix) {
    const bool available = recognizer_ && recognizer_->isAvailable();
    const bool onDevice = recognizer_ && recognizer_->supportsOnDeviceRecognition();
    log(LogLevel::info, std::string(prefix) + currentLanguage_ + "'. Available: " + (available ? "true" : "false") +
                            ", OnDevice: " + (onDevice ? "true" : "false"));
}

// Without a factory, or when it returns null, recognizer_ stays empty and the next call tries
// again.
void SpeechRecognitionService::ensureRecognizer() {
    if (recognizer_) return;
    recognizer_ = options_.makeRecognizer ? options_.makeRecognizer(currentLanguage_) : nullptr;
    logRecognizer("SFSpeechRecognizer lazily initialized for '");
}

// A running task is left alone: it goes on with the recogniser that made it, and the new locale
// takes effect at the next request.
void SpeechRecognitionService::setupRecognizer(const std::string& localeIdentifier) {
    stateQueue_.sync([&] {
        currentLanguage_ = localeIdentifier;
        recognizer_ = options_.makeRecognizer ? options_.makeRecognizer(currentLanguage_) : nullptr;
        logRecognizer("SFSpeechRecognizer initialized for '");
    });
}

void SpeechRecognitionService::setContextualStrings(std::vector<std::string> strings) {
    stateQueue_.sync([&] { contextualStrings_ = std::move(strings); });
}

void SpeechRecognitionService::setHandlers(TextHandler partial, TextHandler final, ErrorHandler error, bool resetFlag) {
    stateQueue_.sync([&] {
        if (resetFlag) {
            activeTaskId_.reset();
            restartID_.reset();
        }
        partialHandler_ = std::move(partial);
        finalHandler_ = std::move(final);
        errorHandler_ = std::move(error);
        // Runs after the new handlers are in place, so a failure to begin again is reported to the
        // new error handler.
        if (resetFlag) reset();
    });
}

bool SpeechRecognitionService::isAvailable() {
    bool available = false;
    stateQueue_.sync([&] {
        ensureRecognizer();
        available = recognizer_ && recognizer_->isAvailable();
    });
    return available;
}

bool SpeechRecognitionService::isRecognizerInitializedForTesting() {
    bool exists = false;
    stateQueue_.sync([&] { exists = recognizer_ != nullptr; });
    return exists;
}

bool SpeechRecognitionService::isSessionActive() {
    bool active = false;
    stateQueue_.sync([&] { active = isSessionActive_; });
    return active;
}

std::expected<void, SpeechRecognitionError> SpeechRecognitionService::beginNewRecognitionRequest() {
    // A nested call counts as success, because the outer call is already installing a request.
    if (isStartingRequest_) {
        log(LogLevel::debug, "beginNewRecognitionRequest already in progress, skipping duplicate call.");
        return {};
    }
    isStartingRequest_ = true;
    // Cleared before the old task is ended, so whatever that task has queued or still delivers
    // fails the id check in handleRecognitionResult.
    activeTaskId_.reset();
    restartID_.reset();
    if (recognitionRequest_) {
        recognitionRequest_->endAudio();
        recognitionRequest_->cancel();
    }
    recognitionRequest_.reset();
    bufferAppendCount_ = 0;
    ensureRecognizer();
    if (recognizer_ && recognizer_->isAvailable()) {
        // Requests and restarts draw from one counter, so an id of one kind never equals an id of
        // the other.
        const UUID id = nextID_++;
        activeTaskId_ = id;
        log(LogLevel::info, "Beginning new audio buffer recognition request [" + tag(id) + "] for " + currentLanguage_ + "...");
        // Results hop to the state queue, as long as the service lives.
        recognitionRequest_ = recognizer_->recognitionTask(
            contextualStrings_, [link = std::weak_ptr<Link>(link_), id](std::optional<SpeechRecognitionResult> result,
                                                                        std::optional<SpeechRecognitionError> error) {
                const auto held = link.lock();
                if (!held) return;
                // Held until the result is queued: the destructor needs the same mutex to clear
                // the link, so the service cannot go away between the check and the async call.
                std::lock_guard lock(held->mutex);
                if (!held->service) return;
                auto* service = held->service;
                service->stateQueue_.async([service, id, result = std::move(result), error = std::move(error)] {
                    service->handleRecognitionResult(id, result, error);
                });
            });
        log(LogLevel::info, "Recognition task [" + tag(id) + "] successfully installed and listening.");
        isStartingRequest_ = false;
        return {};
    }
    SpeechRecognitionError failure{serviceErrorDomain, 1, "Speech recognizer is not available for " + currentLanguage_ + "."};
    log(LogLevel::error, "Recognizer unavailable: " + failure.description);
    isStartingRequest_ = false;
    return std::unexpected(failure);
}

std::expected<void, SpeechRecognitionError> SpeechRecognitionService::startSession() {
    std::expected<void, SpeechRecognitionError> outcome;
    stateQueue_.sync([&] {
        // An active session is left as it is, and the default outcome reports success.
        if (isSessionActive_) return;
        log(LogLevel::info, "Starting SpeechRecognitionService session...");
        isSessionActive_ = true;
        outcome = beginNewRecognitionRequest();
        // Takes back the active flag set above, so a failed start leaves no session and a later
        // call can try again.
        if (!outcome) stop();
    });
    return outcome;
}

void SpeechRecognitionService::stop() {
    if (!isSessionActive_) return;
    log(LogLevel::info, "Stopping SpeechRecognitionService session...");
    isSessionActive_ = false;
    activeTaskId_.reset();
    restartID_.reset();
    // A suppression still waiting for its final result must not carry over into the next session.
    suppressRestartOnce_ = false;
    if (recognitionRequest_) {
        recognitionRequest_->endAudio();
        recognitionRequest_->cancel();
    }
    recognitionRequest_.reset();
}

void SpeechRecognitionService::stopSession() {
    stateQueue_.sync([this] { stop(); });
}

void SpeechRecognitionService::reset() {
    if (!isSessionActive_) return;
    activeTaskId_.reset();
    restartID_.reset();
    if (auto begun = beginNewRecognitionRequest(); !begun) {
        // Stopping comes first, so the session is already inactive when the error handler hears of
        // the failure.
        stop();
        if (errorHandler_) errorHandler_(begun.error());
    }
}

void SpeechRecognitionService::resetSession() {
    stateQueue_.sync([this] { reset(); });
}

void SpeechRecognitionService::appendAudioBuffer(std::span<const float> samples) {
    stateQueue_.sync([&] {
        if (!isSessionActive_ || !recognitionRequest_) return;
        // Logs once in a hundred buffers (the 100th, the 200th and so on), counted afresh for each
        // request.
        if (++bufferAppendCount_ % 100 == 0) {
            log(LogLevel::info, "SpeechRecognitionService: feed beat #" + std::to_string(bufferAppendCount_) + " to recognitionRequest.");
        }
        recognitionRequest_->append(samples);
    });
}

void SpeechRecognitionService::endAudioForFinalResult() {
    stateQueue_.sync([this] {
        if (!isSessionActive_ || !recognitionRequest_) return;
        // The final result this asks for will not schedule a restart. An error instead, such as no
        // speech heard, clears the flag and restarts as usual.
        suppressRestartOnce_ = true;
        recognitionRequest_->endAudio();
    });
}

bool SpeechRecognitionService::whenRecognitionCaughtUp(std::function<void()> done) {
    bool waits = false;
    stateQueue_.sync([&] {
        if (!isSessionActive_ || !recognitionRequest_) return;
        // The results hop through the state queue; so does this, behind them.
        waits = recognitionRequest_->whenCaughtUp([link = std::weak_ptr<Link>(link_), done = std::move(done)] {
            const auto held = link.lock();
            if (!held) return;
            std::lock_guard lock(held->mutex);
            if (held->service) held->service->stateQueue_.async(done);
        });
    });
    return waits;
}

void SpeechRecognitionService::handleRecognitionResult(UUID request, std::optional<SpeechRecognitionResult> result,
                                                       std::optional<SpeechRecognitionError> error) {
    // An empty activeTaskId_ equals no request, so results that arrive after a stop, a final
    // result or an error end here.
    if (activeTaskId_ != request) return;
    const std::string requestTag = tag(request);
    if (result) {
        // The length in characters, never the text: what was said stays out of the log.
        std::size_t characters = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", two bytes long,
        // counts as one character.
        for (const unsigned char c : result->text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
        log(LogLevel::info, "Speech transcription received [" + requestTag + "] (isFinal=" + (result->isFinal ? "true" : "false") +
                                ", length=" + std::to_string(characters) + ")");
        // The partial handler gets final texts too, just before the final handler does.
        if (partialHandler_) partialHandler_(result->text);
        if (result->isFinal) {
            log(LogLevel::info, "Final speech transcription received [" + requestTag + "]");
            // Closes the request before the handler runs: anything more from this task is ignored.
            activeTaskId_.reset();
            if (finalHandler_) finalHandler_(result->text);
            // Read and cleared together, so the suppression covers one final result and the next
            // one restarts again.
            const bool suppressed = suppressRestartOnce_;
            suppressRestartOnce_ = false;
            if (isSessionActive_ && !suppressed) scheduleRestart(0.2);
            return;
        }
    }
    if (!error) return;
    log(LogLevel::warning, "Recognition task event [" + requestTag + "]: domain=" + error->domain + ", code=" +
                               std::to_string(error->code) + ", desc=" + error->description);
    activeTaskId_.reset();
    suppressRestartOnce_ = false;
    bool surfaced = false;
    double delay = 1.0;
    if (error->domain == recognizerErrorDomain) {
        delay = error->code == noSpeechCode ? 1.0 : 0.5;
    } else if (error->code == 216) {
        delay = 0.5;
    } else {
        // Errors of other domains, such as a model that cannot be loaded, reach the error handler.
        // The session stays active, so a new attempt still follows after a second.
        surfaced = true;
    }
    if (surfaced && errorHandler_) errorHandler_(*error);
    if (isSessionActive_) scheduleRestart(delay);
}

void SpeechRecognitionService::scheduleRestart(double delay) {
    // One restart waits at a time: while restartID_ is set, further requests for one are ignored
    // and the first delay stands.
    if (!isSessionActive_ || restartID_) return;
    const UUID id = nextID_++;
    restartID_ = id;
    // A firing after the service went finds no queue: the queue goes with it.
    stateQueue_.after(delay, [this, id] { performRestart(id); });
}

void SpeechRecognitionService::performRestart(UUID restart) {
    // The timer is not cancelled, only outdated. If restart 8 is waiting and a reset begins
    // request 9, restartID_ is empty when 8 fires, and nothing happens.
    if (!isSessionActive_ || restartID_ != restart) return;
    restartID_.reset();
    if (auto begun = beginNewRecognitionRequest(); !begun) {
        log(LogLevel::error, "Failed to restart recognition request: " + begun.error().description);
        stop();
        if (errorHandler_) errorHandler_(begun.error());
    }
}

} // namespace morvane::platform
