#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Turns the server-sent-event body of a streamed answer, in whatever chunks it arrives, into
// answer pieces, the completed answer or one failure. Memory is bounded: unconsumed bytes plus
// pending data values stay within `limit`, the answer within 16 × `limit`.
class AIStreamDecoder {
public:
    struct Event {
        enum class Kind { token, completed, failed };
        Kind kind = Kind::token;
        std::string text;

        static Event token(std::string text) { return {Kind::token, std::move(text)}; }
        static Event completed(std::string text) { return {Kind::completed, std::move(text)}; }
        static Event failed(std::string text) { return {Kind::failed, std::move(text)}; }
        bool isTerminal() const { return kind != Kind::token; }
        bool operator==(const Event&) const = default;
    };
    using Events = std::vector<Event>;

    static constexpr std::size_t defaultLimit = 2'097'152;
    // How much of a service's own error message is shown.
    static constexpr std::size_t serviceMessageCharacters = 2'000;

    explicit AIStreamDecoder(AIWireProtocol wireProtocol, std::size_t limit = defaultLimit);

    Events feed(std::string_view chunk);
    // The end of the body: always yields the one terminal event when none came before.
    Events finish();

    bool isFinished() const { return isFinished_; }

private:
    void consumeLines(bool atEnd, Events& out);
    void decodePayload(const std::string& payload, Events& out);
    void decodeResponsesEvent(const nlohmann::json& event, Events& out);
    void appendToken(std::string_view token, Events& out);
    void completeWithText(Events& out);
    void fail(std::string message, Events& out);
    void failWithKey(std::string_view key, Events& out);

    AIWireProtocol wireProtocol_;
    // Unconsumed bytes live in bytes_[consumed_ ..]; the consumed front is dropped in one go.
    std::string bytes_;
    std::size_t consumed_ = 0;
    // Where the terminator scan resumes (relative to the buffer), so a long line is scanned once.
    std::size_t scanFrom_ = 0;
    std::vector<std::string> fields_;
    std::size_t fieldBytes_ = 0;
    std::string text_;
    std::size_t textBytes_ = 0;
    bool isFirstLine_ = true;
    bool sawFinishReason_ = false;
    bool isFinished_ = false;
    std::size_t limit_;
};

// The first `count` characters (code points) of a UTF-8 text.
std::string prefixCharacters(std::string_view text, std::size_t count);

} // namespace morvane
