/*
 * Finds openbox's rc.xml, loads its text and picks single values out of it by plain string search,
 * with no XML parser. The read step fills the struct, and the element lookup strips comments from
 * the text it is given before it searches. Nothing is cached, so each read goes back to the disk.
 */
#include "MorvaneCore/Windows/OpenboxConfiguration.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A configuration file is small; a larger one is not openbox's.
constexpr std::size_t maximumConfigurationBytes = 1u << 20;

// A null or empty value means the fallback list. Empty and relative parts are dropped: "/a::b:/c"
// gives "/a" and "/c".
std::vector<std::string> splitPaths(const char* value, std::string_view fallback) {
    std::vector<std::string> out;
    const std::string_view all = value && *value ? std::string_view(value) : fallback;
    std::size_t at = 0;
    while (at <= all.size()) {
        const auto colon = all.find(':', at);
        const auto part = all.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
        if (!part.empty() && part.front() == '/') out.emplace_back(part);
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::string OpenboxConfiguration::withoutComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find("<!--", at);
        if (open == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        const auto close = text.find("-->", open + 4);
        // A comment that is never closed swallows the rest of the text.
        if (close == std::string_view::npos) break;
        at = close + 3;
    }
    return out;
}

// The tag must be exactly <name>, so one with attributes is not found. The value ends at the next
// '<' of whatever tag. "<name> Clear </name>" gives "Clear", and an empty element gives an empty
// string, not none.
std::optional<std::string> OpenboxConfiguration::element(std::string_view text, std::string_view name) {
    const std::string plain = withoutComments(text);
    const std::string open = "<" + std::string(name) + ">";
    const auto start = plain.find(open);
    if (start == std::string::npos) return std::nullopt;
    std::size_t from = start + open.size();
    const auto end = plain.find('<', from);
    std::size_t to = end == std::string::npos ? plain.size() : end;
    while (from < to && isSpace(plain[from])) ++from;
    while (to > from && isSpace(plain[to - 1])) --to;
    return plain.substr(from, to - from);
}

OpenboxConfiguration OpenboxConfiguration::read(const platform::WindowServer::WindowManagerFacts& facts) {
    OpenboxConfiguration configuration;
    const fs::path user = platform::SystemInfo::configHome() / "openbox" / "rc.xml";
    configuration.userFile = user.string();
    fs::path file = facts.configFile;
    std::error_code error;
    // With the error code, a path that cannot be examined counts as absent and does not throw.
    if (file.empty() && fs::exists(user, error)) file = user;
    if (file.empty()) {
        for (const auto& folder : splitPaths(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")) {
            if (fs::exists(fs::path(folder) / "openbox" / "rc.xml", error)) {
                file = fs::path(folder) / "openbox" / "rc.xml";
                configuration.systemFile = true;
                break;
            }
        }
    }
    configuration.file = file.string();
    if (!file.empty()) {
        // If nothing can be read, the text stays empty while the path is still set, so empty text
        // alone does not mean that no file was found.
        if (auto read = platform::Files::readRegular(file, maximumConfigurationBytes)) configuration.text = std::move(*read);
    }
    return configuration;
}

} // namespace morvane
