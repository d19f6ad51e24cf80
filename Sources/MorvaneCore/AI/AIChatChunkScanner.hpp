#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A fast reading of one chat-completions stream chunk: strict JSON, without building a tree. It
// answers only for a valid JSON object without an "error" key; everything else (invalid or deeply
// nested JSON, exponents, surrogate escapes, an error object) is left to the full reader, so its
// answers always agree with it.
struct AIChatChunkScan {
    bool choicesIsArrayOfObjects = false;
    bool choicesPresent = false;
    bool finishReason = false;
    std::optional<std::string> content;
};

std::optional<AIChatChunkScan> scanChatChunk(std::string_view payload);

} // namespace morvane
