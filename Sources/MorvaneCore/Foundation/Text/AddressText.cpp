#include "MorvaneCore/Foundation/Text/AddressText.hpp"

#include <algorithm>

namespace morvane::AddressText {
namespace {

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the authority of an address ends: at its path, query or fragment, or at whatever cannot be
// part of an address in running text (white space, quotes, brackets of the text around it).
std::size_t authorityEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '/' || c == '?' || c == '#' || c == '\\' || c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`' ||
            c == 0x7F) {
            return i;
        }
    }
    return text.size();
}

// The authority [from, end) without what lies before its last "@".
void appendAuthority(std::string& out, std::string_view text, std::size_t from, std::size_t end) {
    const std::string_view authority = text.substr(from, end - from);
    const auto at = authority.rfind('@');
    out += at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// Where a valid scheme ending at `separator` (the index of its "://") begins; npos when there is none.
std::size_t schemeStart(std::string_view text, std::size_t separator) {
    std::size_t start = separator;
    while (start > 0 && isSchemeCharacter(text[start - 1], false)) --start;
    while (start < separator && !isSchemeCharacter(text[start], true)) ++start;
    return start < separator ? start : std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query parameter's name as a comparison sees it: percent-decoded ("+" a space), lowercase,
// without "_", "-" and spaces.
std::string normalizedName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 && hexValue(name[i + 2]) >= 0) {
            c = static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
            i += 2;
        } else if (c == '+') {
            c = ' ';
        }
        if (c == '_' || c == '-' || c == ' ') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

bool namesASecret(std::string_view parameter) {
    const std::string name = normalizedName(parameter.substr(0, parameter.find('=')));
    for (const char* exact : {"sig", "auth", "code", "pwd", "passwd", "credential", "credentials"}) {
        if (name == exact) return true;
    }
    // A session ("jsessionid", "PHPSESSID") lets its holder in as a key does; a signature
    // ("X-Amz-Signature") makes a presigned address a key of its own.
    for (const char* suffix : {"key", "token", "secret", "password", "signature", "session", "sessionid", "sessid"}) {
        if (name.ends_with(suffix)) return true;
    }
    return false;
}

// Appends `lead` and the parameters (separated by "&" or ";", as servers read both, or by a
// further "?") that name no secret, each kept one after the separator written before it. Parameters of which none names a
// secret are appended as written; when every one does, nothing is appended, not even `lead`.
void appendKept(std::string& out, char lead, std::string_view parameters) {
    std::string kept;
    bool removed = false;
    std::size_t from = 0;
    while (from <= parameters.size()) {
        const auto end = std::min(parameters.find_first_of("&;?", from), parameters.size());
        const std::string_view parameter = parameters.substr(from, end - from);
        if (!parameter.empty() && namesASecret(parameter)) {
            removed = true;
        } else if (!parameter.empty()) {
            if (!kept.empty()) kept += parameters[from - 1];
            kept += parameter;
        }
        from = end + 1;
    }
    if (!removed) kept = parameters;
    if (!kept.empty() || !removed) {
        out += lead;
        out += kept;
    }
}

} // namespace

std::string withoutCredentials(std::string_view address) {
    const std::string bare = withoutUserInfo(address);
    const std::string_view text = bare;
    std::size_t from = 0;
    if (const auto separator = text.find("://"); separator != std::string_view::npos && schemeStart(text, separator) == 0) {
        from = separator + 3;
    }
    const std::size_t pathStart = authorityEnd(text, from);
    const std::size_t fragment = std::min(text.find('#', pathStart), text.size());
    const std::size_t query = std::min(text.substr(0, fragment).find('?', pathStart), fragment);

    std::string result(text.substr(0, pathStart));
    // A path segment's parameters follow its first ";" ("/chat;key=…"): the segment itself stays.
    const std::string_view path = text.substr(pathStart, query - pathStart);
    for (std::size_t segment = 0; segment <= path.size();) {
        const std::size_t end = std::min(path.find('/', segment), path.size());
        const std::string_view piece = path.substr(segment, end - segment);
        const auto parameters = piece.find(';');
        result += piece.substr(0, parameters);
        if (parameters != std::string_view::npos) appendKept(result, ';', piece.substr(parameters + 1));
        if (end < path.size()) result += '/';
        segment = end + 1;
    }
    if (query < fragment) appendKept(result, '?', text.substr(query + 1, fragment - query - 1));
    // The fragment never reaches the server, but a token handed over in it ("#access_token=…") is
    // as secret as one in the query.
    if (fragment < text.size()) appendKept(result, '#', text.substr(fragment + 1));
    return result;
}

std::string withoutUserInfo(std::string_view address) {
    std::size_t from = 0;
    if (const auto separator = address.find("://"); separator != std::string_view::npos && schemeStart(address, separator) == 0) {
        from = separator + 3;
    }
    const std::size_t end = authorityEnd(address, from);
    std::string out(address.substr(0, from));
    appendAuthority(out, address, from, end);
    out += address.substr(end);
    return out;
}

std::string withoutUserInfoInText(std::string_view text) {
    auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (; separator != std::string_view::npos; separator = text.find("://", separator + 3)) {
        if (schemeStart(text, separator) == std::string_view::npos) continue;
        const std::size_t from = separator + 3;
        if (from < copied) continue;
        const std::size_t end = authorityEnd(text, from);
        out += text.substr(copied, from - copied);
        appendAuthority(out, text, from, end);
        copied = end;
    }
    out += text.substr(copied);
    return out;
}

} // namespace morvane::AddressText
