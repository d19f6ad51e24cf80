#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"

#include "Platform/OnDemand/SpeechOnDemand.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

namespace morvane::platform {

namespace {

const std::filesystem::path modelRoot = "/usr/share/pocketsphinx/model/en-us";

// Words of the product that no dictionary holds, with their sounds.
const std::vector<std::pair<std::string, std::string>> ownWords{{"fenro", "F EH N R OW"}};

bool isEnglish(const std::string& locale) {
    std::string lower = locale;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "en" || lower.starts_with("en-") || lower.starts_with("en_");
}

// The words of a phrase when it is plain lower-case English; none otherwise.
std::optional<std::vector<std::string>> wordsOf(const std::string& phrase) {
    std::vector<std::string> words;
    std::istringstream in(phrase);
    for (std::string word; in >> word;) {
        std::string lower;
        for (unsigned char c : word) {
            if (std::isalpha(c) || c == '\'') {
                lower.push_back(static_cast<char>(std::tolower(c)));
            } else {
                return std::nullopt;
            }
        }
        words.push_back(lower);
    }
    if (words.empty()) return std::nullopt;
    return words;
}

} // namespace

bool OnDeviceSpeechRecognizer::hasModel(const std::string& localeIdentifier) {
    std::error_code error;
    return isEnglish(localeIdentifier) && std::filesystem::exists(modelRoot / "en-us" / "mdef", error) &&
           std::filesystem::exists(modelRoot / "cmudict-en-us.dict", error);
}

std::unique_ptr<OnDeviceSpeechRecognizer> OnDeviceSpeechRecognizer::make(const std::string& localeIdentifier,
                                                                         const std::vector<std::string>& phrases,
                                                                         const std::string& wakeWord) {
    if (!hasModel(localeIdentifier)) return nullptr;
    const std::string hmm = (modelRoot / "en-us").string();
    const std::string dict = (modelRoot / "cmudict-en-us.dict").string();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(), "-logfn", "/dev/null",
                                   "-samprate", "16000",
                                   // Speech ends after 0.3 s of silence (half a second by default): a command
                                   // runs sooner, and a wake word said alone is heard as such.
                                   "-vad_postspeech", "30", nullptr);
    if (!config) return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder) return nullptr;
    std::unique_ptr<OnDeviceSpeechRecognizer> recognizer(new OnDeviceSpeechRecognizer());
    recognizer->decoder_ = decoder;
    if (feat_t* features = ps_get_feat(decoder); features && features->cmn_struct) {
        recognizer->initialMean_.resize(static_cast<std::size_t>(features->cmn_struct->veclen));
        cmn_live_get(features->cmn_struct, recognizer->initialMean_.data());
    }
    for (const auto& [word, phones] : ownWords) {
        char* known = ps_lookup_word(decoder, word.c_str());
        if (!known) ps_add_word(decoder, word.c_str(), phones.c_str(), TRUE);
        ckd_free(known);
    }
    if (!recognizer->setPhrases(phrases, wakeWord)) return nullptr;
    return recognizer;
}

bool OnDeviceSpeechRecognizer::setPhrases(const std::vector<std::string>& phrases, const std::string& wakeWord) {
    ps_decoder_t* decoder = decoder_;
    std::set<std::string> seen;
    std::vector<std::string> kept;
    std::string alternatives;
    std::string wake;
    const auto speakablePhrase = [&](const std::string& phrase) -> std::optional<std::string> {
        const auto words = wordsOf(phrase);
        if (!words) return std::nullopt;
        std::string joined;
        for (const auto& w : *words) {
            char* found = ps_lookup_word(decoder, w.c_str());
            const bool ok = found != nullptr;
            ckd_free(found);
            if (!ok) return std::nullopt;
            joined += (joined.empty() ? "" : " ") + w;
        }
        return joined;
    };
    if (!wakeWord.empty()) wake = speakablePhrase(wakeWord).value_or("");
    for (const auto& phrase : phrases) {
        const auto spoken = speakablePhrase(phrase);
        if (!spoken || *spoken == wake) continue;
        const std::string& joined = *spoken;
        if (!seen.insert(joined).second) continue;
        kept.push_back(joined);
        alternatives += (alternatives.empty() ? "" : " | ") + joined;
    }
    if (alternatives.empty()) return false;
    // One command, after the wake word said once or twice, or the wake word alone (the command
    // may follow after a pause): a looser grammar lets noise and near-misses become chains of
    // unrelated commands.
    const std::string utterance =
        wake.empty() ? "<phrase>" : "(" + wake + " [" + wake + "]) | ([" + wake + "] [" + wake + "] <phrase>)";
    const std::string grammar = "#JSGF V1.0;\ngrammar voice;\npublic <utterance> = " + utterance + ";\n<phrase> = " + alternatives + ";\n";
    if (inUtterance_) ps_end_utt(decoder);
    inUtterance_ = false;
    if (ps_set_jsgf_string(decoder, "voice", grammar.c_str()) != 0 || ps_set_search(decoder, "voice") != 0) return false;
    if (ps_start_utt(decoder) != 0) return false;
    inUtterance_ = true;
    phrases_ = std::move(kept);
    inSpeech_ = false;
    lastPartial_.clear();
    return true;
}

void OnDeviceSpeechRecognizer::discard() {
    if (inUtterance_) ps_end_utt(decoder_);
    restart();
}

OnDeviceSpeechRecognizer::~OnDeviceSpeechRecognizer() {
    if (decoder_) ps_free(decoder_);
}

std::string OnDeviceSpeechRecognizer::hypothesis() const {
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder_, &score);
    return hyp ? std::string(hyp) : std::string();
}

void OnDeviceSpeechRecognizer::restart() {
    quietSamples_ = 0;
    // Every utterance starts from the model's own cepstral averages: averages drawn from a wait in
    // silence (a microphone left listening) throw the first words of the next command off.
    if (feat_t* features = ps_get_feat(decoder_); features && features->cmn_struct && !initialMean_.empty()) {
        cmn_live_set(features->cmn_struct, initialMean_.data());
    }
    inUtterance_ = ps_start_utt(decoder_) == 0;
    inSpeech_ = false;
    lastPartial_.clear();
}

std::vector<OnDeviceSpeechRecognizer::Transcript> OnDeviceSpeechRecognizer::feed(std::span<const std::int16_t> samples) {
    std::vector<Transcript> out;
    // Small steps, so that the end of speech is noticed close to where it happens.
    constexpr std::size_t step = 320;
    for (std::size_t at = 0; at < samples.size(); at += step) {
        const std::size_t n = std::min(step, samples.size() - at);
        ps_process_raw(decoder_, samples.data() + at, n, FALSE, FALSE);
        const bool speaking = ps_get_in_speech(decoder_) != 0;
        if (speaking) {
            inSpeech_ = true;
            if (auto partial = hypothesis(); !partial.empty() && partial != lastPartial_) {
                lastPartial_ = partial;
                out.push_back({partial, false});
            }
        } else if (inSpeech_) {
            for (auto& t : finish()) out.push_back(std::move(t));
        } else if ((quietSamples_ += n) >= quietRestartSamples) {
            // A long wait for speech begins a fresh utterance: the silence stays out of the one
            // that holds the next command.
            discard();
        }
    }
    return out;
}

std::vector<OnDeviceSpeechRecognizer::Transcript> OnDeviceSpeechRecognizer::finish() {
    std::vector<Transcript> out;
    const bool heard = inSpeech_;
    if (inUtterance_) ps_end_utt(decoder_);
    inUtterance_ = false;
    if (heard) {
        if (auto text = hypothesis(); !text.empty()) out.push_back({text, true});
    }
    restart();
    return out;
}

} // namespace morvane::platform
