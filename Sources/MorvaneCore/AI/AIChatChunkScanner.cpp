#include "MorvaneCore/AI/AIChatChunkScanner.hpp"

namespace morvane {
namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::optional<AIChatChunkScan> run() {
        skipSpace();
        if (!topObject()) return std::nullopt;
        skipSpace();
        if (position_ != text_.size()) return std::nullopt;
        return scan_;
    }

private:
    static constexpr int maximumDepth = 64;

    bool atEnd() const { return position_ >= text_.size(); }
    char peek() const { return text_[position_]; }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++position_;
    }
    bool consume(char c) {
        skipSpace();
        if (atEnd() || peek() != c) return false;
        ++position_;
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    static void appendUTF8(std::string& out, unsigned value) {
        if (value < 0x80) out += static_cast<char>(value);
        else if (value < 0x800) {
            out += static_cast<char>(0xC0 | (value >> 6));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (value >> 12));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
    }

    // A string at the position (its opening quote next); decoded into `out` when given. The text
    // is already valid UTF-8.
    bool string(std::string* out) {
        skipSpace();
        if (atEnd() || peek() != '"') return false;
        ++position_;
        while (true) {
            const std::size_t start = position_;
            while (!atEnd() && peek() != '"' && peek() != '\\' && static_cast<unsigned char>(peek()) >= 0x20) ++position_;
            if (out) out->append(text_.substr(start, position_ - start));
            if (atEnd() || static_cast<unsigned char>(peek()) < 0x20) return false;
            if (peek() == '"') {
                ++position_;
                return true;
            }
            ++position_; // the backslash
            if (atEnd()) return false;
            const char escape = text_[position_++];
            char plain = 0;
            switch (escape) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                if (text_.size() - position_ < 4) return false;
                unsigned value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hex(text_[position_ + i]);
                    if (digit < 0) return false;
                    value = value * 16 + static_cast<unsigned>(digit);
                }
                position_ += 4;
                // Surrogate pairs are left to the full reader; so is an escaped NUL.
                if ((value >= 0xD800 && value <= 0xDFFF) || value == 0) return false;
                if (out) appendUTF8(*out, value);
                continue;
            }
            default: return false;
            }
            if (out) *out += plain;
        }
    }

    bool number() {
        const std::size_t start = position_;
        if (!atEnd() && peek() == '-') ++position_;
        if (atEnd()) return false;
        if (peek() == '0') ++position_;
        else if (peek() >= '1' && peek() <= '9') {
            while (!atEnd() && peek() >= '0' && peek() <= '9') ++position_;
        } else {
            return false;
        }
        if (!atEnd() && peek() == '.') {
            ++position_;
            if (atEnd() || peek() < '0' || peek() > '9') return false;
            while (!atEnd() && peek() >= '0' && peek() <= '9') ++position_;
        }
        // Exponents and long numbers may overflow: the full reader decides.
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) return false;
        return position_ - start <= 15;
    }

    bool literal(std::string_view word) {
        if (text_.substr(position_, word.size()) != word) return false;
        position_ += word.size();
        return true;
    }

    enum class Kind { object, array, string, other };

    // Any value, skipped. `kind` tells what it was.
    bool value(int depth, Kind* kind = nullptr, std::string* text = nullptr) {
        skipSpace();
        if (atEnd() || depth > maximumDepth) return false;
        const char c = peek();
        if (kind) *kind = c == '{' ? Kind::object : c == '[' ? Kind::array : c == '"' ? Kind::string : Kind::other;
        switch (c) {
        case '{': return object(depth, [&](std::string_view) { return value(depth + 1); });
        case '[': return array(depth, [&](std::size_t) { return value(depth + 1); });
        case '"': return string(text);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    // An object; `member` reads each member's value after its key.
    template <typename Member>
    bool object(int depth, Member member) {
        if (!consume('{')) return false;
        if (consume('}')) return true;
        (void)depth;
        std::string key;
        while (true) {
            key.clear();
            if (!string(&key) || !consume(':')) return false;
            if (!member(key)) return false;
            if (consume(',')) continue;
            return consume('}');
        }
    }

    template <typename Element>
    bool array(int, Element element) {
        if (!consume('[')) return false;
        if (consume(']')) return true;
        for (std::size_t index = 0;; ++index) {
            if (!element(index)) return false;
            if (consume(',')) continue;
            return consume(']');
        }
    }

    bool topObject() {
        return object(0, [&](std::string_view key) {
            if (key == "error") return false; // read in full
            if (key != "choices") return value(1);
            // A later "choices" replaces an earlier one.
            scan_ = AIChatChunkScan{};
            scan_.choicesPresent = true;
            skipSpace();
            if (atEnd() || peek() != '[') {
                scan_.choicesIsArrayOfObjects = false;
                return value(1);
            }
            bool allObjects = true;
            const bool ok = array(1, [&](std::size_t index) {
                skipSpace();
                if (atEnd() || peek() != '{') {
                    allObjects = false;
                    return value(2);
                }
                if (index != 0) return value(2);
                return object(2, [&](std::string_view choiceKey) {
                    if (choiceKey == "finish_reason") {
                        Kind kind;
                        std::string reason;
                        if (!value(3, &kind, &reason)) return false;
                        scan_.finishReason = kind == Kind::string && !reason.empty();
                        return true;
                    }
                    if (choiceKey != "delta") return value(3);
                    scan_.content.reset();
                    skipSpace();
                    if (atEnd() || peek() != '{') return value(3);
                    return object(3, [&](std::string_view deltaKey) {
                        if (deltaKey != "content") return value(4);
                        Kind kind;
                        std::string content;
                        if (!value(4, &kind, &content)) return false;
                        scan_.content = kind == Kind::string ? std::optional<std::string>(std::move(content)) : std::nullopt;
                        return true;
                    });
                });
            });
            scan_.choicesIsArrayOfObjects = allObjects;
            return ok;
        });
    }

    std::string_view text_;
    std::size_t position_ = 0;
    AIChatChunkScan scan_;
};

} // namespace

std::optional<AIChatChunkScan> scanChatChunk(std::string_view payload) { return Scanner(payload).run(); }

} // namespace morvane
