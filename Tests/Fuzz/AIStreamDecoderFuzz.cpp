// Fuzz target of the streamed-answer decoder.
//
// Built two ways: with clang's -fsanitize=fuzzer (define FENRO_LIBFUZZER) it is a libFuzzer target;
// built plainly with g++ (the `fenro-fuzz-stream-decoder` target) it is a randomized driver that
// runs for the seconds given (default 10) from a seed, and ends non-zero at the first broken rule:
//   fenro-fuzz-stream-decoder [seconds] [seed]
// Rules checked on every input: the same events whatever the chunking; at most one terminal event,
// always the last; exactly one after finish(); nothing after it; tokens concatenate to the
// completed text; the answer never passes its limit.
#include "MorvaneCore/AI/AIChatChunkScanner.hpp"
#include "MorvaneCore/AI/AIStreamDecoder.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using morvane::AIStreamDecoder;
using morvane::AIWireProtocol;

[[noreturn]] void broken(const char* rule, std::string_view input) {
    std::fprintf(stderr, "broken rule: %s (input of %zu bytes):\n", rule, input.size());
    std::fwrite(input.data(), 1, input.size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

AIStreamDecoder::Events decode(AIWireProtocol wire, std::string_view body, const std::vector<std::size_t>& cuts, std::size_t limit) {
    AIStreamDecoder decoder(wire, limit);
    AIStreamDecoder::Events all;
    std::size_t offset = 0;
    auto take = [&](AIStreamDecoder::Events events) {
        for (auto& event : events) all.push_back(std::move(event));
    };
    for (std::size_t cut : cuts) {
        if (cut <= offset || cut > body.size()) continue;
        take(decoder.feed(body.substr(offset, cut - offset)));
        offset = cut;
    }
    take(decoder.feed(body.substr(offset)));
    take(decoder.finish());
    take(decoder.feed("data: [DONE]\n\n"));
    take(decoder.finish());
    return all;
}

// The fast chunk reading must agree with the full JSON reader whenever it answers.
std::size_t fastReadings = 0;

void checkChunkScan(std::string_view payload) {
    const auto scan = morvane::scanChatChunk(payload);
    if (!scan) return;
    ++fastReadings;
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    if (!json.is_object() || json.contains("error")) broken("the fast reading accepted what the full reader refuses", payload);
    const auto choices = json.find("choices");
    const bool arrayOfObjects = choices != json.end() && choices->is_array() &&
                                std::all_of(choices->begin(), choices->end(), [](const nlohmann::json& c) { return c.is_object(); });
    if (scan->choicesPresent != (choices != json.end()) || (scan->choicesPresent && scan->choicesIsArrayOfObjects != arrayOfObjects)) {
        broken("the fast reading saw other choices", payload);
    }
    if (!arrayOfObjects || choices->empty()) return;
    const auto& first = choices->front();
    const auto reason = first.find("finish_reason");
    const bool finish = reason != first.end() && reason->is_string() && !reason->get<std::string>().empty();
    std::optional<std::string> content;
    if (const auto delta = first.find("delta"); delta != first.end() && delta->is_object()) {
        if (const auto text = delta->find("content"); text != delta->end() && text->is_string()) content = text->get<std::string>();
    }
    if (scan->finishReason != finish || scan->content != content) broken("the fast reading read another choice", payload);
}

void check(const uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const AIWireProtocol wire = (data[0] & 1) ? AIWireProtocol::responses : AIWireProtocol::chatCompletions;
    // A small limit makes the bounds reachable.
    const std::size_t limit = (data[0] & 2) ? 256 : AIStreamDecoder::defaultLimit;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

    checkChunkScan(body);
    const auto whole = decode(wire, body, {}, limit);
    // The buffer bound applies to what is pending at once, so a body larger than a small limit
    // may fail whole yet pass in small chunks: chunking is compared below the bound only.
    if (body.size() < limit) {
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < body.size(); ++i) everyByte.push_back(i);
        if (decode(wire, body, everyByte, limit) != whole) broken("events depend on the chunking (1-byte chunks)", body);
        std::vector<std::size_t> uneven;
        for (std::size_t i = 3, step = 1; i < body.size(); step = step * 2 % 13 + 1, i += step) uneven.push_back(i);
        if (decode(wire, body, uneven, limit) != whole) broken("events depend on the chunking (uneven chunks)", body);
    }

    std::size_t terminals = 0;
    std::string tokens;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto& event = whole[i];
        if (event.isTerminal()) {
            ++terminals;
            if (i + 1 != whole.size()) broken("an event after the terminal event", body);
            if (event.kind == AIStreamDecoder::Event::Kind::completed && event.text != tokens) broken("completed text is not the tokens", body);
        } else {
            if (event.text.empty()) broken("an empty token", body);
            tokens += event.text;
        }
    }
    if (terminals != 1) broken("not exactly one terminal event after finish", body);
    if (tokens.size() > 16 * limit) broken("the answer passed its limit", body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    check(data, size);
    return 0;
}

#ifndef FENRO_LIBFUZZER
namespace {

// Inputs built from the pieces of the format, with random bytes among them.
std::string generate(std::mt19937_64& random) {
    static const std::vector<std::string> pieces{
        "data:", "data: ", "data", "event: response.output_text.delta", ": comment", "id: 1", "\n", "\r", "\r\n", "\n\n",
        "\r\n\r\n", "\xEF\xBB\xBF", "[DONE]", "{}", "{\"choices\":[]}", "{\"choices\":[{\"delta\":{\"content\":\"tok\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\" \"},\"finish_reason\":\"stop\"}]}", "{\"choices\":[{\"delta\":{\"content\":\"é世\"}}]}",
        "{\"error\":{\"message\":\"boom\"}}", "{\"error\":null}", "{\"type\":\"response.output_text.delta\",\"delta\":\"ab\"}",
        "{\"type\":\"response.created\"}", "{\"type\":\"response.failed\"}", "{\"type\":\"error\",\"message\":\"m\"}",
        "{\"type\":\"response.completed\",\"response\":{\"status\":\"completed\",\"output\":[{\"type\":\"message\",\"role\":\"assistant\","
        "\"content\":[{\"type\":\"output_text\",\"text\":\"ab\"}]}]}}",
        "\xC3", "\xA9", "\xFF", std::string(300, 'x'), "{\"choices\":[{\"delta\":{\"content\":\"" + std::string(200, 'y') + "\"}}]}"};
    static const std::vector<std::string> jsonPieces{
        "{", "}", "[", "]", ",", ":", "\"choices\"", "\"delta\"", "\"content\"", "\"finish_reason\"", "\"error\"", "\"x\"",
        "\"a\\u00e9\\n\"", "\"\\ud83d\"", "1", "-0.5", "1e3", "true", "null", " ", "\"\"", "\"stop\"", "\\", "\""};
    if (random() % 3 == 0) {
        // A JSON-like chunk alone, for the fast reading against the full one.
        std::string chunk(1, static_cast<char>(random() & 2));
        chunk += "{\"choices\":[{";
        const std::size_t count = random() % 24;
        for (std::size_t i = 0; i < count; ++i) chunk += jsonPieces[random() % jsonPieces.size()];
        if (random() % 2) chunk += "}]}";
        return chunk;
    }
    std::string body(1, static_cast<char>(random() & 3));
    const std::size_t count = random() % 40;
    for (std::size_t i = 0; i < count; ++i) {
        if (random() % 8 == 0) body += static_cast<char>(random() & 0xFF);
        else body += pieces[random() % pieces.size()];
    }
    return body;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device{}();
    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i, ++runs) {
            const auto input = generate(random);
            check(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        }
    }
    std::printf("stream decoder fuzz: %zu inputs (%zu read fast), seed %llu, no rule broken\n", runs, fastReadings, seed);
    return 0;
}
#endif
