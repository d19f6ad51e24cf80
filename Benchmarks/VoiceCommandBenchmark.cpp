#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "MorvaneCore/Voice/VoiceCommandText.hpp"

#include <benchmark/benchmark.h>

namespace {

using morvane::VoiceApplicationCatalog;
using morvane::VoiceCommandParser;

// What runs for every partial transcript: the analysis and the wake-word search.
void BM_VoicePartialTranscript(benchmark::State& state) {
    const std::string text = "小风，请帮我把当前窗口最小化然后打开微信";
    for (auto _ : state) {
        benchmark::DoNotOptimize(morvane::VoiceCommandText::analyze(text, std::nullopt));
        benchmark::DoNotOptimize(morvane::VoiceCommandText::locateWakeWord(text, "小风"));
    }
}
BENCHMARK(BM_VoicePartialTranscript);

// What runs once per committed utterance: a phrase, a chained launch and an unknown text.
void BM_VoiceEvaluate(benchmark::State& state) {
    const VoiceCommandParser parser([](const std::map<std::string, std::string>& custom) {
        return VoiceApplicationCatalog({}, VoiceCommandParser::defaultAppAliases(), custom, nullptr);
    });
    const char* texts[] = {"minimize window", "打开微信打开飞书", "please do something nobody knows"};
    for (auto _ : state) {
        for (const char* text : texts) benchmark::DoNotOptimize(parser.evaluate(text, std::nullopt, {}));
    }
}
BENCHMARK(BM_VoiceEvaluate);

} // namespace
