#include "MorvaneCore/AI/AIServiceTextRedaction.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace morvane::AIServiceTextRedaction {

namespace {

bool isTokenCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' || c == '/' || c == '=');
}
bool isWordCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '-' || c == '_');
}
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Names whose value is a credential, as headers, query items or JSON keys.
constexpr std::array credentialNames{"authorization", "proxy-authorization", "x-api-key", "api-key", "api_key", "apikey",
                                     "x-goog-api-key", "access_token", "access-token", "client_secret", "password", "token"};
// Schemes a credential value starts with.
constexpr std::array schemes{"bearer", "basic", "token", "digest"};

// A key as providers shape them: a known prefix, or a long run mixing letters and digits.
bool isKeyShaped(std::string_view token) {
    static constexpr std::array prefixes{"sk-", "sk_", "rk-", "pk-", "xai-", "gsk_", "AIza", "ghp_", "github_pat_", "hf_"};
    for (std::string_view prefix : prefixes) {
        if (token.size() >= prefix.size() + 16 && token.substr(0, prefix.size()) == prefix) return true;
    }
    if (token.size() < 32) return false;
    const bool letters = std::ranges::any_of(token, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    const bool digits = std::ranges::any_of(token, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    return letters && digits;
}

} // namespace

std::string redacted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // After a credential's name: its value follows once a ':' or '=' is met.
    bool afterName = false;
    // The next token is a secret (a name's value, or what follows "Bearer ").
    bool secretFollows = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isTokenCharacter(text[i])) {
            const char c = text[i];
            if (afterName && (c == ':' || c == '=')) secretFollows = true;
            // Between a name and its value stand only quotes, the separator and spaces.
            if (!(c == '"' || c == '\'' || c == ':' || c == '=' || c == ' ' || c == '\t')) afterName = secretFollows = false;
            out += c;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isTokenCharacter(text[end])) ++end;
        // A full stop after a word ends the sentence, not the token.
        while (end > i + 1 && text[end - 1] == '.') --end;
        const std::string_view token = text.substr(i, end - i);
        std::size_t wordEnd = 0;
        while (wordEnd < token.size() && isWordCharacter(token[wordEnd])) ++wordEnd;
        const std::string_view word = token.substr(0, wordEnd);
        const bool isScheme = wordEnd == token.size() && std::ranges::any_of(schemes, [&](std::string_view s) { return equalsIgnoringCase(word, s); });
        const bool isName = std::ranges::any_of(credentialNames, [&](std::string_view n) { return equalsIgnoringCase(word, n); });
        const bool spaceAfter = end < text.size() && text[end] == ' ';
        if (secretFollows && isScheme) {
            // "Authorization: Bearer <secret>": the scheme stays, the value after it goes.
            out += token;
            afterName = false;
        } else if (secretFollows || isKeyShaped(token)) {
            out += marker;
            afterName = secretFollows = false;
        } else if (isName && wordEnd < token.size() && token[wordEnd] == '=' && wordEnd + 1 < token.size()) {
            // "api_key=<secret>" in one run, as in a query.
            out += word;
            out += '=';
            out += marker;
            afterName = secretFollows = false;
        } else if (isName && wordEnd == token.size()) {
            out += token;
            afterName = true;
        } else if (isScheme && spaceAfter && equalsIgnoringCase(word, "bearer")) {
            out += token;
            secretFollows = true;
        } else {
            out += token;
            afterName = false;
        }
        i = end;
    }
    return out;
}

} // namespace morvane::AIServiceTextRedaction
