#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace morvane::platform {

// Speech recognition on this machine over a small grammar: one of the phrases it is given
// (commands, application names), optionally after the wake word. It takes 16 kHz mono samples and
// reports the best hypothesis while speech goes on and a final transcript when speech ends.
// Not thread-safe: one caller (a serial queue) feeds it.
class OnDeviceSpeechRecognizer {
public:
    static constexpr int sampleRate = 16000;

    struct Transcript {
        std::string text;
        bool isFinal = false;
        bool operator==(const Transcript&) const = default;
    };

    // Whether a model is installed for the locale ("en-US" and other English locales).
    static bool hasModel(const std::string& localeIdentifier);
    // None when the locale has no model or no phrase can be spoken with it.
    static std::unique_ptr<OnDeviceSpeechRecognizer> make(const std::string& localeIdentifier, const std::vector<std::string>& phrases,
                                                         const std::string& wakeWord = {});
    ~OnDeviceSpeechRecognizer();

    // Listens for other phrases from now on; false (the grammar unchanged) when none can be
    // spoken. What was heard so far is dropped.
    bool setPhrases(const std::vector<std::string>& phrases, const std::string& wakeWord = {});
    // Drops what was heard so far: the next sound begins a new utterance.
    void discard();

    // The phrases the grammar holds (those whose every word the model can say).
    const std::vector<std::string>& phrases() const { return phrases_; }
    // Whether speech is going on.
    bool isSpeaking() const { return inSpeech_; }

    std::vector<Transcript> feed(std::span<const std::int16_t> samples);
    // Ends the current utterance: its final transcript, if anything was heard.
    std::vector<Transcript> finish();

private:
    OnDeviceSpeechRecognizer() = default;
    std::string hypothesis() const;
    void restart();

    ps_decoder_s* decoder_ = nullptr;
    std::vector<std::string> phrases_;
    bool inSpeech_ = false;
    bool inUtterance_ = false;
    // Samples heard since the utterance began without speech.
    std::size_t quietSamples_ = 0;
    // The decoder's averages as the model gives them.
    std::vector<float> initialMean_;
    static constexpr std::size_t quietRestartSamples = sampleRate / 5;
    std::string lastPartial_;
};

} // namespace morvane::platform
