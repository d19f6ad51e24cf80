#include "MorvaneCore/AI/AIStreamDecoder.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane {
namespace {

using Event = AIStreamDecoder::Event;
using Events = AIStreamDecoder::Events;

std::string invalid() { return L10n::tr("ai.error.invalid_response"); }
std::string incomplete() { return L10n::tr("ai.error.incomplete_response"); }

std::string chatChunk(const std::string& content, const std::string& finish = "") {
    nlohmann::json choice{{"delta", {{"content", content}}}};
    if (!finish.empty()) choice["finish_reason"] = finish;
    return "data: " + nlohmann::json{{"choices", {choice}}}.dump() + "\n\n";
}

std::string delta(const std::string& text) {
    return "event: response.output_text.delta\ndata: " + nlohmann::json{{"type", "response.output_text.delta"}, {"delta", text}}.dump() + "\n\n";
}

std::string completed(const std::string& text) {
    auto response = nlohmann::json::parse(R"({"status":"completed","output":[{"type":"message","role":"assistant","content":[{"type":"output_text"}]}]})");
    response["output"][0]["content"][0]["text"] = text;
    return "data: " + nlohmann::json{{"type", "response.completed"}, {"response", response}}.dump() + "\n\n";
}

// Feeds `body` in pieces of `chunk` bytes (0: whole), then finishes.
Events decodeAll(AIWireProtocol wire, const std::string& body, std::size_t chunk = 0, std::size_t limit = AIStreamDecoder::defaultLimit) {
    AIStreamDecoder decoder(wire, limit);
    Events all;
    const std::size_t step = chunk == 0 ? std::max<std::size_t>(body.size(), 1) : chunk;
    for (std::size_t offset = 0; offset < body.size(); offset += step) {
        for (auto& event : decoder.feed(std::string_view(body).substr(offset, step))) all.push_back(std::move(event));
    }
    for (auto& event : decoder.finish()) all.push_back(std::move(event));
    return all;
}

TEST(AIStreamDecoderTest, TokensArriveInOrderWhateverTheChunking) {
    // A BOM, CR LF, bare CR, comments, a multi-byte character, and a finish reason before [DONE].
    const std::string body = "\xEF\xBB\xBF: keep-alive\r\n\r\n" + chatChunk("Hé") + "data:" +
                             nlohmann::json{{"choices", {{{"delta", {{"content", "llo 世界"}}}}}}}.dump() + "\r\r" +
                             chatChunk("", "stop") + "data: [DONE]\r\n\r\n";
    const Events expected{Event::token("Hé"), Event::token("llo 世界"), Event::completed("Héllo 世界")};
    for (std::size_t chunk : {0, 1, 2, 3, 7, 64}) EXPECT_EQ(decodeAll(AIWireProtocol::chatCompletions, body, chunk), expected) << chunk;
}

TEST(AIStreamDecoderTest, CarriageReturnSplitFromItsLineFeedIsOneTerminator) {
    AIStreamDecoder decoder(AIWireProtocol::chatCompletions);
    const std::string event = chatChunk("a");
    const std::string line = event.substr(0, event.size() - 2);
    EXPECT_TRUE(decoder.feed(line + "\r").empty());
    // Were the CR counted alone, this LF would be an empty line ending the event early.
    EXPECT_TRUE(decoder.feed("\n").empty());
    EXPECT_EQ(decoder.feed("\r\n"), Events{Event::token("a")});
    // At the end of the stream a final CR counts as a terminator.
    EXPECT_EQ(decodeAll(AIWireProtocol::chatCompletions, chatChunk("x", "stop") + "data: [DONE]\r"), (Events{Event::token("x"), Event::failed(incomplete())}));
}

TEST(AIStreamDecoderTest, StreamEndings) {
    struct Case {
        const char* name;
        AIWireProtocol wire;
        std::string body;
        Events events;
    };
    const auto chat = AIWireProtocol::chatCompletions;
    const auto responses = AIWireProtocol::responses;
    const std::vector<Case> cases{
        {"finish reason then close", chat, chatChunk("a") + chatChunk("b", "stop"), {Event::token("a"), Event::token("b"), Event::completed("ab")}},
        {"no finish reason", chat, chatChunk("a"), {Event::token("a"), Event::failed(incomplete())}},
        {"unterminated [DONE]", chat, chatChunk("a") + "data: [DONE]", {Event::token("a"), Event::failed(incomplete())}},
        {"open event", chat, chatChunk("a", "stop") + "data: {}\n", {Event::token("a"), Event::failed(incomplete())}},
        {"white space only", chat, chatChunk(" \n") + "data: [DONE]\n\n", {Event::token(" \n"), Event::failed(invalid())}},
        {"empty body", chat, "", {Event::failed(incomplete())}},
        {"empty data", chat, "data:\n\n", {Event::failed(invalid())}},
        {"two data lines joined", chat, "data: {\"choices\":\ndata: []}\n\n" + chatChunk("z", "stop"), {Event::token("z"), Event::completed("z")}},
        {"no choices", chat, "data: {\"id\":1}\n\n", {Event::failed(invalid())}},
        {"choice not an object", chat, "data: {\"choices\":[1]}\n\n", {Event::failed(invalid())}},
        {"error null", chat, "data: {\"error\":null}\n\n", {Event::failed(invalid())}},
        {"error text", chat, "data: {\"error\":\"quota\"}\n\n", {Event::failed("quota")}},
        {"not json", chat, "data: nope\n\n", {Event::failed(invalid())}},
        {"invalid utf-8", chat, "data: \xC3\x28\n\n", {Event::failed(invalid())}},
        {"events after the end are dropped", chat, chatChunk("a") + "data: [DONE]\n\n" + chatChunk("b"), {Event::token("a"), Event::completed("a")}},
        {"two spaces keep one", chat, "data:  [DONE]\n\n", {Event::failed(invalid())}},
        {"deltas then completed", responses, delta("Hel") + delta("lo") + completed("Hello"),
         {Event::token("Hel"), Event::token("lo"), Event::completed("Hello")}},
        {"completed differs", responses, delta("Hel") + completed("Help"), {Event::token("Hel"), Event::failed(incomplete())}},
        {"completed alone", responses, "event: x\n" + completed("Whole"), {Event::token("Whole"), Event::completed("Whole")}},
        {"lifecycle skipped", responses, "data: {\"type\":\"response.created\"}\n\n" + completed("A"), {Event::token("A"), Event::completed("A")}},
        {"[DONE] is incomplete", responses, delta("a") + "data: [DONE]\n\n", {Event::token("a"), Event::failed(incomplete())}},
        {"foreign type", responses, "data: {\"type\":\"message\"}\n\n", {Event::failed(invalid())}},
        {"delta not text", responses, "data: {\"type\":\"response.output_text.delta\",\"delta\":1}\n\n", {Event::failed(invalid())}},
        {"failed with message", responses, "data: {\"type\":\"response.failed\",\"response\":{\"error\":{\"message\":\"boom\"}}}\n\n", {Event::failed("boom")}},
        {"error without message", responses, "data: {\"type\":\"error\"}\n\n", {Event::failed(incomplete())}},
        {"no completed", responses, delta("a"), {Event::token("a"), Event::failed(incomplete())}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeAll(c.wire, c.body), c.events) << c.name;
}

TEST(AIStreamDecoderTest, ServiceMessagesAreCutToTwoThousandCharacters) {
    std::string message;
    for (int i = 0; i < 3000; ++i) message += "é";
    const auto events = decodeAll(AIWireProtocol::chatCompletions, "data: " + nlohmann::json{{"error", {{"message", message}}}}.dump() + "\n\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, message.substr(0, 4000));
}

TEST(AIStreamDecoderTest, BufferAndAnswerLimitsHold) {
    // A line without a terminator fails as soon as the buffer passes the limit, not before.
    AIStreamDecoder decoder(AIWireProtocol::chatCompletions);
    const std::string piece(1 << 20, 'x');
    EXPECT_TRUE(decoder.feed("data: ").empty());
    EXPECT_TRUE(decoder.feed(piece).empty());
    EXPECT_TRUE(decoder.feed(std::string(piece.size() - 6, 'x')).empty()); // exactly the limit
    EXPECT_EQ(decoder.feed("x"), Events{Event::failed(invalid())});
    EXPECT_TRUE(decoder.feed(chatChunk("late")).empty());
    EXPECT_TRUE(decoder.finish().empty());

    // Pending data values count too: many data lines of one open event.
    AIStreamDecoder pending(AIWireProtocol::chatCompletions, 1024);
    Events events;
    for (int i = 0; i < 40 && events.empty(); ++i) events = pending.feed("data: " + std::string(40, 'y') + "\n");
    EXPECT_EQ(events, Events{Event::failed(invalid())});

    // The answer may reach 16 × the limit and no more.
    AIStreamDecoder answer(AIWireProtocol::chatCompletions, 4096);
    const std::string token(2048, 'a');
    std::size_t tokens = 0;
    Events last;
    for (int i = 0; i < 33; ++i) {
        last = answer.feed(chatChunk(token));
        if (!last.empty() && last.back().kind == Event::Kind::token) ++tokens;
    }
    EXPECT_EQ(tokens, 32u);
    EXPECT_EQ(last, Events{Event::failed(invalid())});
}

TEST(AIStreamDecoderTest, FullSizeLimitsAtTheirDefaults) {
    // 32 MiB of answer in 1 MiB tokens passes; one byte more fails.
    AIStreamDecoder decoder(AIWireProtocol::chatCompletions);
    const std::string token(1 << 20, 'b');
    const std::string event = chatChunk(token);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(decoder.feed(event).size(), 1u) << i;
    EXPECT_EQ(decoder.feed(chatChunk("c")), Events{Event::failed(invalid())});
}

} // namespace
} // namespace morvane
