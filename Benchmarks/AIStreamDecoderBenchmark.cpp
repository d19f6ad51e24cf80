// Decoding a streamed answer of 1 MB (chat-completions events of short tokens) fed in chunks of
// the given size, as the network hands them over.
#include "MorvaneCore/AI/AIStreamDecoder.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace morvane;

// The size is checked before each event is added, so the body ends a little past 1,000,000 bytes,
// and the finishing events come on top. dump() leaves UTF-8 unescaped by default, so every tenth
// token carries three characters of three bytes each, which one-byte chunks cut apart.
std::string megabyteStream() {
    std::string body;
    const char* words[] = {"The ", "gesture ", "opens ", "Mail, ", "then ", "snaps ", "the ", "window ", "left. ", "快捷键 "};
    for (std::size_t i = 0; body.size() < 1'000'000; ++i) {
        body += "data: " + nlohmann::json{{"id", "chatcmpl-1"}, {"object", "chat.completion.chunk"},
                                          {"choices", {{{"index", 0}, {"delta", {{"content", words[i % 10]}}}}}}}.dump() + "\n\n";
    }
    body += "data: " + nlohmann::json{{"choices", {{{"delta", nlohmann::json::object()}, {"finish_reason", "stop"}}}}}.dump() + "\n\ndata: [DONE]\n\n";
    return body;
}

void BM_AIStreamDecoderMegabyte(benchmark::State& state) {
    // Built once and shared by both chunk sizes, outside the timed loop.
    static const std::string body = megabyteStream();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        AIStreamDecoder decoder(AIWireProtocol::chatCompletions);
        std::size_t events = 0;
        // substr shortens the last piece when fewer than chunk bytes remain; the views point into
        // the static body, so cutting it up copies nothing.
        for (std::size_t offset = 0; offset < body.size(); offset += chunk) {
            events += decoder.feed(std::string_view(body).substr(offset, chunk)).size();
        }
        events += decoder.finish().size();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_AIStreamDecoderMegabyte)->Arg(1)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
