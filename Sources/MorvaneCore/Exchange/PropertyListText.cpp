#include "MorvaneCore/Exchange/PropertyListText.hpp"

#include <cstdint>

namespace morvane::PropertyListText {

namespace {

// Characters a bare word may hold.
bool isWordCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '+' ||
           c == '/' || c == ':' || c == '.' || c == '-' || c >= 0x80;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUTF8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    std::optional<PropertyListValue> root() {
        if (data_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        if (!skipBlanks() || at_ >= data_.size() || (data_[at_] != '{' && data_[at_] != '(')) return std::nullopt;
        auto value = readValue(1);
        if (!value || !skipBlanks() || at_ != data_.size()) return std::nullopt;
        return value;
    }

private:
    // Blanks and comments; false for a comment left open.
    bool skipBlanks() {
        while (at_ < data_.size()) {
            const char c = data_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (data_.substr(at_, 2) == "//") {
                const auto end = data_.find_first_of("\r\n", at_);
                at_ = end == std::string_view::npos ? data_.size() : end;
            } else if (data_.substr(at_, 2) == "/*") {
                const auto end = data_.find("*/", at_ + 2);
                if (end == std::string_view::npos) return false;
                at_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool next(char wanted) {
        if (!skipBlanks() || at_ >= data_.size() || data_[at_] != wanted) return false;
        ++at_;
        return true;
    }

    std::optional<PropertyListValue> readValue(std::size_t depth) {
        if (depth > maximumDepth || !skipBlanks() || at_ >= data_.size()) return std::nullopt;
        const char c = data_[at_];
        if (c == '{') return readDictionary(depth);
        if (c == '(') return readList(depth);
        if (c == '<') return readData();
        PropertyListValue value;
        value.kind = PropertyListValue::Kind::text;
        if (c == '"' || c == '\'') {
            auto text = readQuoted();
            if (!text) return std::nullopt;
            value.text = std::move(*text);
            return value;
        }
        const std::size_t start = at_;
        while (at_ < data_.size() && isWordCharacter(static_cast<unsigned char>(data_[at_]))) ++at_;
        if (at_ == start) return std::nullopt;
        value.text = std::string(data_.substr(start, at_ - start));
        return value;
    }

    std::optional<PropertyListValue> readDictionary(std::size_t depth) {
        ++at_; // {
        PropertyListValue value;
        value.kind = PropertyListValue::Kind::dictionary;
        while (true) {
            if (!skipBlanks() || at_ >= data_.size()) return std::nullopt;
            if (data_[at_] == '}') {
                ++at_;
                return value;
            }
            auto key = readValue(depth + 1);
            if (!key || key->kind != PropertyListValue::Kind::text || !next('=')) return std::nullopt;
            auto item = readValue(depth + 1);
            if (!item) return std::nullopt;
            value.entries.insert_or_assign(std::move(key->text), std::move(*item));
            // Each pair ends with a semicolon; the last one before the brace may go without.
            if (!skipBlanks() || at_ >= data_.size()) return std::nullopt;
            if (data_[at_] == ';') {
                ++at_;
            } else if (data_[at_] != '}') {
                return std::nullopt;
            }
        }
    }

    std::optional<PropertyListValue> readList(std::size_t depth) {
        ++at_; // (
        PropertyListValue value;
        value.kind = PropertyListValue::Kind::list;
        while (true) {
            if (!skipBlanks() || at_ >= data_.size()) return std::nullopt;
            if (data_[at_] == ')') {
                ++at_;
                return value;
            }
            auto item = readValue(depth + 1);
            if (!item) return std::nullopt;
            value.items.push_back(std::move(*item));
            // Items are separated by commas, and a comma may follow the last one.
            if (!skipBlanks() || at_ >= data_.size()) return std::nullopt;
            if (data_[at_] == ',') {
                ++at_;
            } else if (data_[at_] != ')') {
                return std::nullopt;
            }
        }
    }

    // `<0fbd 7771>` bytes, or a typed scalar `<*I5>`, `<*BY>`, `<*D2024-01-02 03:04:05 +0000>`.
    std::optional<PropertyListValue> readData() {
        const auto end = data_.find('>', at_);
        if (end == std::string_view::npos) return std::nullopt;
        const auto inside = data_.substr(at_ + 1, end - at_ - 1);
        if (!inside.starts_with('*')) {
            std::size_t digits = 0;
            for (char c : inside) {
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
                if (hexDigit(c) < 0) return std::nullopt;
                ++digits;
            }
            if (digits % 2 != 0) return std::nullopt;
        }
        at_ = end + 1;
        return PropertyListValue{};
    }

    std::optional<std::string> readQuoted() {
        const char quote = data_[at_++];
        std::string out;
        while (at_ < data_.size()) {
            const char c = data_[at_++];
            if (c == quote) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= data_.size()) return std::nullopt;
            const char e = data_[at_++];
            switch (e) {
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'v': out += '\v'; break;
                case 'U':
                case 'u': {
                    std::uint32_t code = 0;
                    int read = 0;
                    for (; read < 4 && at_ < data_.size() && hexDigit(data_[at_]) >= 0; ++read) code = code << 4 | hexDigit(data_[at_++]);
                    if (read == 0) return std::nullopt;
                    // A lone half of a surrogate pair stands for no character.
                    appendUTF8(out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        std::uint32_t code = e - '0';
                        for (int more = 0; more < 2 && at_ < data_.size() && data_[at_] >= '0' && data_[at_] <= '7'; ++more) {
                            code = code << 3 | (data_[at_++] - '0');
                        }
                        out += static_cast<char>(code & 0xFF);
                    } else {
                        out += e; // \\, \", \' and any other character stand for themselves
                    }
            }
        }
        return std::nullopt;
    }

    std::string_view data_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<PropertyListValue> read(std::string_view data) { return Reader(data).root(); }

} // namespace morvane::PropertyListText
