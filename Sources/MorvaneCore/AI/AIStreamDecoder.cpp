/*
 * Turns the raw bytes of a server-sent event stream into token, completed and failed events. Bytes
 * pass from feed to consumeLines, which cuts lines and gathers data fields until a blank line, and
 * then to decodePayload, which reads the joined payload by the rules of the protocol. Both
 * consumed_ and scanFrom_ are offsets into bytes_ and must be adjusted whenever its front is
 * removed. The first completed or failed event sets isFinished_, after which feed and finish
 * return nothing. The caller feeds chunks in order and calls finish when the stream ends, since
 * only then can a missing ending be told from a slow one.
 */
#include "MorvaneCore/AI/AIStreamDecoder.hpp"

#include "MorvaneCore/AI/AIChatChunkScanner.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <nlohmann/json.hpp>

#include <cstring>

namespace morvane {
namespace {

constexpr std::string_view invalidResponseKey = "ai.error.invalid_response";
constexpr std::string_view incompleteResponseKey = "ai.error.incomplete_response";

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUTF8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Eight ASCII bytes at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            // memcpy reads the eight bytes without requiring alignment. A set high bit in any of
            // them means non-ASCII text, which is then decoded below one character at a time.
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        std::uint32_t minimum = 0, value = 0;
        if ((c & 0xE0) == 0xC0) length = 2, minimum = 0x80, value = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) length = 3, minimum = 0x800, value = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) length = 4, minimum = 0x10000, value = c & 0x07;
        else return false;
        if (end - p < length) return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte
        // form must reach. ED A0 80 decodes to 0xD800 and is refused as a surrogate.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

bool isWhitespaceOnly(std::string_view text) { return PatternText::trimmingWhitespaceAndNewlines(text).empty(); }

// Returns null for a missing key and also for a value that is not an object, so lookups can be
// chained without a type check before each one. The pointer refers into the object passed in and
// is valid only as long as that object is.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}


} // namespace

// Counts code points by their lead byte, so a cut does not split a character: "aé" is three bytes,
// and a count of 1 gives "a", a count of 2 all three. Malformed input is not rejected; a stray
// byte counts as one character, and a sequence cut short stops at the end of the text.
std::string prefixCharacters(std::string_view text, std::size_t count) {
    std::size_t index = 0;
    std::size_t characters = 0;
    while (index < text.size() && characters < count) {
        const auto c = static_cast<unsigned char>(text[index]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        index = std::min(text.size(), index + length);
        ++characters;
    }
    return std::string(text.substr(0, index));
}

AIStreamDecoder::AIStreamDecoder(AIWireProtocol wireProtocol, std::size_t limit)
    : wireProtocol_(wireProtocol), limit_(limit) {}

AIStreamDecoder::Events AIStreamDecoder::feed(std::string_view chunk) {
    Events out;
    if (isFinished_) return out;
    bytes_.append(chunk);
    // The limit covers what is still held: unread bytes plus the fields of the event being
    // gathered. With a limit of 10, 6 unread bytes and 5 field bytes make 11 and fail. The check
    // runs before parsing, so one oversized chunk fails even if it consists of complete lines.
    if (bytes_.size() - consumed_ + fieldBytes_ > limit_) {
        failWithKey(invalidResponseKey, out);
        return out;
    }
    consumeLines(false, out);
    return out;
}

AIStreamDecoder::Events AIStreamDecoder::finish() {
    Events out;
    if (isFinished_) return out;
    // Reading the rest may itself complete or fail the stream, hence the second look at
    // isFinished_.
    consumeLines(true, out);
    if (isFinished_) return out;
    // A stream without its closing marker still counts as complete if a finish reason was seen and
    // no field or partial line is left over. Only chat chunks set sawFinishReason_, so a Responses
    // stream that ends without "response.completed" is reported as incomplete.
    if (sawFinishReason_ && fields_.empty() && bytes_.size() == consumed_) completeWithText(out);
    else failWithKey(incompleteResponseKey, out);
    return out;
}

// Drops the buffered input and resets both offsets, so code that resumes in consumeLines after a
// failure finds a consistent, empty state. Tokens already handed out are not taken back.
void AIStreamDecoder::fail(std::string message, Events& out) {
    isFinished_ = true;
    bytes_.clear();
    consumed_ = 0;
    scanFrom_ = 0;
    fields_.clear();
    fieldBytes_ = 0;
    out.push_back(Event::failed(std::move(message)));
}

void AIStreamDecoder::failWithKey(std::string_view key, Events& out) { fail(L10n::tr(key), out); }

void AIStreamDecoder::consumeLines(bool atEnd, Events& out) {
    while (!isFinished_) {
        const char* base = bytes_.data();
        const std::size_t size = bytes_.size();
        // Starts where the last search stopped, so a long line arriving in many small chunks is
        // not searched from its beginning each time.
        std::size_t position = std::max(consumed_, scanFrom_);
        while (position < size && base[position] != '\n' && base[position] != '\r') ++position;
        if (position >= size) {
            scanFrom_ = size;
            break;
        }
        // A '\r' at the very end may be the first half of "\r\n". Treating it as a full line end
        // would make the '\n' of the next chunk look like a blank line and close the event too
        // early. At the end of the stream nothing can follow, so it counts.
        if (base[position] == '\r' && position + 1 == size && !atEnd) {
            scanFrom_ = position;
            break;
        }
        const std::size_t terminator = (base[position] == '\r' && position + 1 < size && base[position + 1] == '\n') ? 2 : 1;
        std::string_view line(base + consumed_, position - consumed_);
        // Checked for a whole line and not for a chunk, because a chunk may end in the middle of a
        // character. A line break byte cannot occur inside a multi-byte sequence, so a line cannot
        // cut one.
        if (!isValidUTF8(line)) {
            failWithKey(invalidResponseKey, out);
            return;
        }
        if (isFirstLine_) {
            isFirstLine_ = false;
            // A byte order mark is accepted only at the very start of the stream.
            if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        }
        const std::size_t next = position + terminator;
        if (!line.empty()) {
            std::optional<std::string_view> value;
            // A bare "data" is a field with an empty value. Lines of other kinds, such as
            // "event:", "id:" or comments starting with ':', yield no value and are skipped.
            if (line == "data") value = std::string_view();
            else if (line.starts_with("data:")) {
                value = line.substr(5);
                // Just one space after the colon belongs to the format; further spaces are part of
                // the value.
                if (value->starts_with(' ')) value->remove_prefix(1);
            }
            if (value) {
                // The value is copied because it is a view into bytes_, whose front may be erased
                // below.
                fields_.emplace_back(*value);
                fieldBytes_ += value->size();
            }
            consumed_ = next;
        } else {
            // Set before the payload is decoded: a failure there resets consumed_ to 0, and
            // assigning it afterwards would leave an offset into an emptied buffer.
            consumed_ = next;
            // A blank line with no fields before it, as after a keep-alive comment, produces
            // nothing. Several data lines form one payload joined by '\n', so "a" and "b" give
            // "a\nb".
            if (!fields_.empty()) {
                std::string payload;
                if (fields_.size() == 1) payload = std::move(fields_.front());
                else {
                    payload.reserve(fieldBytes_ + fields_.size());
                    for (std::size_t i = 0; i < fields_.size(); ++i) {
                        if (i) payload += '\n';
                        payload += fields_[i];
                    }
                }
                fields_.clear();
                fieldBytes_ = 0;
                decodePayload(payload, out);
            }
        }
        scanFrom_ = consumed_;
        // Drop the consumed front once it outweighs what is left, so the buffer stays one partial line.
        if (!isFinished_ && consumed_ > 4096 && consumed_ * 2 > bytes_.size()) {
            // Fewer bytes are moved than were consumed: with 5000 of 9000 consumed, 4000 move.
            // This keeps the total cost of copying in proportion to the stream. Here scanFrom_
            // equals consumed_, so both end at 0.
            bytes_.erase(0, consumed_);
            scanFrom_ -= consumed_;
            consumed_ = 0;
        }
    }
    if (!isFinished_ && consumed_ == bytes_.size()) {
        bytes_.clear();
        consumed_ = 0;
        scanFrom_ = 0;
    }
}

void AIStreamDecoder::decodePayload(const std::string& payload, Events& out) {
    if (payload == "[DONE]") {
        // The marker ends a chat stream. In the Responses protocol the ending is
        // "response.completed", so a marker that arrives before it means that the answer was cut
        // off.
        if (wireProtocol_ == AIWireProtocol::chatCompletions) completeWithText(out);
        else failWithKey(incompleteResponseKey, out);
        return;
    }
    // The common chunk is read without building a tree; anything unusual is read in full below.
    if (wireProtocol_ == AIWireProtocol::chatCompletions) {
        if (const auto scan = scanChatChunk(payload)) {
            if (!scan->choicesPresent || !scan->choicesIsArrayOfObjects) return failWithKey(invalidResponseKey, out);
            if (scan->finishReason) sawFinishReason_ = true;
            if (scan->content && !scan->content->empty()) appendToken(*scan->content, out);
            return;
        }
    }
    // Parsing is told not to throw; malformed JSON comes back as a discarded value, which is not
    // an object and fails on the next line.
    const auto object = nlohmann::json::parse(payload, nullptr, false);
    if (!object.is_object()) return failWithKey(invalidResponseKey, out);
    if (const auto* error = member(object, "error")) {
        std::optional<std::string> message;
        if (const auto* text = member(*error, "message"); text && text->is_string()) message = text->get<std::string>();
        else if (error->is_string()) message = error->get<std::string>();
        // The service's own message is preferred over the general text, cut to a fixed number of
        // characters so that a long error body does not fill the interface.
        if (message) fail(prefixCharacters(*message, serviceMessageCharacters), out);
        else failWithKey(invalidResponseKey, out);
        return;
    }
    if (wireProtocol_ == AIWireProtocol::responses) return decodeResponsesEvent(object, out);
    const auto* choices = member(object, "choices");
    if (!choices || !choices->is_array()) return failWithKey(invalidResponseKey, out);
    for (const auto& choice : *choices) {
        if (!choice.is_object()) return failWithKey(invalidResponseKey, out);
    }
    // A chunk with no choices is legitimate, for example one that carries only usage figures, and
    // is ignored.
    if (choices->empty()) return;
    const auto& first = choices->front();
    if (const auto* reason = member(first, "finish_reason"); reason && reason->is_string() && !reason->get_ref<const std::string&>().empty()) {
        // Only noted, not acted on: the stream completes at the marker or in finish, so content in
        // this same chunk is still delivered.
        sawFinishReason_ = true;
    }
    const auto* delta = member(first, "delta");
    if (!delta || !delta->is_object()) return;
    const auto* content = member(*delta, "content");
    if (!content || !content->is_string()) return;
    appendToken(content->get_ref<const std::string&>(), out);
}

// Reads one event of the Responses protocol by its "type". Deltas become tokens, a completed
// response is checked against them, and failure events end the stream with the service's message
// where there is one.
void AIStreamDecoder::decodeResponsesEvent(const nlohmann::json& event, Events& out) {
    const auto* typeValue = member(event, "type");
    if (!typeValue || !typeValue->is_string()) return failWithKey(invalidResponseKey, out);
    const auto& type = typeValue->get_ref<const std::string&>();
    if (type == "response.output_text.delta") {
        const auto* delta = member(event, "delta");
        if (!delta || !delta->is_string()) return failWithKey(invalidResponseKey, out);
        return appendToken(delta->get_ref<const std::string&>(), out);
    }
    if (type == "response.completed") {
        const auto* response = member(event, "response");
        const auto finalText = response && response->is_object() ? AIService::completedResponseText(*response) : std::nullopt;
        if (!finalText) return failWithKey(invalidResponseKey, out);
        // The final text must match the collected deltas exactly; a difference means that a piece
        // was lost or altered, and the stream fails instead of completing with doubtful text.
        if (!text_.empty()) {
            if (text_ == *finalText) completeWithText(out);
            else failWithKey(incompleteResponseKey, out);
            return;
        }
        // No delta came, so the whole answer is delivered as a single token first and a listener
        // that only gathers tokens still gets it. That step can fail on the size limit, hence the
        // check before completing.
        appendToken(*finalText, out);
        if (!isFinished_) completeWithText(out);
        return;
    }
    if (type == "response.failed" || type == "response.incomplete" || type == "error") {
        const nlohmann::json* value = nullptr;
        if (const auto* response = member(event, "response"); response && response->is_object()) {
            if (const auto* error = member(*response, "error"); error && error->is_object()) value = member(*error, "message");
        }
        // The message nested in the response's error comes first; the event's own top-level
        // message is used only when there is none.
        if (!value) value = member(event, "message");
        if (value && value->is_string()) fail(prefixCharacters(value->get_ref<const std::string&>(), serviceMessageCharacters), out);
        else failWithKey(incompleteResponseKey, out);
        return;
    }
    // Other events of this family report progress and are ignored; a type outside it fails the
    // stream.
    if (type.starts_with("response.")) return;
    failWithKey(invalidResponseKey, out);
}

void AIStreamDecoder::appendToken(std::string_view token, Events& out) {
    if (token.empty()) return;
    textBytes_ += token.size();
    // Caps the whole answer at 16 times the buffer limit: with a limit of 1000, the byte after
    // 16000 fails. The check comes before the append, so text_ does not grow past the cap.
    if (textBytes_ > 16 * limit_) return failWithKey(invalidResponseKey, out);
    text_ += token;
    out.push_back(Event::token(std::string(token)));
}

// An answer of whitespace alone fails as invalid. Otherwise the event carries the full text
// untrimmed, equal to all the tokens joined.
void AIStreamDecoder::completeWithText(Events& out) {
    if (isWhitespaceOnly(text_)) return failWithKey(invalidResponseKey, out);
    isFinished_ = true;
    out.push_back(Event::completed(text_));
}

} // namespace morvane
