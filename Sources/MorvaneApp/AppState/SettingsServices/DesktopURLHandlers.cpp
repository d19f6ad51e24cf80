/*
 * Works out which program would take a link from the desktop's settings and entry files. The
 * one-argument handlerFor gathers a Lookup from the running desktop and passes it to the
 * two-argument overload, where the decision is made, so that overload can also run over folders a
 * caller supplies. The steps are strictly ordered and the first answer wins: opener check, file
 * links, mimeapps lists, browser variable for web links, then entries that declare the type.
 * Nothing is kept between calls, so a changed default shows up on the next one. fileURL goes the
 * other way and writes a path as a link.
 */
#include "MorvaneApp/AppState/SettingsServices/DesktopURLHandlers.hpp"

#include "MorvaneApp/AppState/SettingsServices/DesktopApplications.hpp"
#include "Platform/Host/DefaultApplications.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/URLParser.hpp"

#include <cstdlib>
#include <sstream>

namespace morvane::app::DesktopURLHandlers {
namespace {

// Changes only the bytes A to Z, independent of the locale; other bytes pass through untouched.
std::string lowercased(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The first entry of `mime` in the [Default Applications] or [Added Associations] group.
// A mimeapps list is some kilobytes; a FIFO or a huge file of that name is not read.
constexpr std::size_t maxListBytes = 1u << 20;

std::optional<std::string> defaultIn(const std::filesystem::path& list, const std::string& mime) {
    const auto bytes = platform::Files::readRegular(list, maxListBytes);
    if (!bytes) return std::nullopt;
    std::istringstream in(*bytes);
    bool inGroup = false;
    std::size_t lines = 0;
    // The counter stops the scan after 19,999 examined lines, a second bound beside the byte
    // limit.
    for (std::string line; std::getline(in, line) && ++lines < 20000;) {
        // Any group header switches the flag, so keys of other groups are ignored. The prefix test
        // still matches when the line ends in a carriage return.
        if (line.starts_with('[')) {
            inGroup = line.starts_with("[Default Applications]") || line.starts_with("[Added Associations]");
            continue;
        }
        // The "=" belongs to the match: without it, a search for "x-scheme-handler/http" would
        // also hit the "x-scheme-handler/https" line.
        if (!inGroup || !line.starts_with(mime + "=")) continue;
        std::string value = line.substr(mime.size() + 1);
        // A value may be a list in order of preference; "a.desktop;b.desktop;" yields "a.desktop".
        if (const auto semicolon = value.find(';'); semicolon != std::string::npos) value.resize(semicolon);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
        // An empty value is no answer, and the search goes on with later lines.
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto hex = std::string(text.substr(i + 1, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            // strtol has to consume both characters: "%20" becomes a space, while "%4z" stops
            // after the 4 and its percent sign is kept literally.
            if (end == hex.c_str() + 2) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The default the mimeapps lists name for the type, the desktop's own lists first.
std::optional<std::string> defaultFor(const std::string& mime, const DesktopURLHandlers::Lookup& lookup) {
    // List order is precedence: a later list is read only when the earlier ones name nothing for
    // the type.
    for (const auto& list : lookup.mimeappsLists) {
        if (auto found = defaultIn(list, mime)) return found;
    }
    return std::nullopt;
}

// Any shown application entry that declares the type.
std::optional<std::string> declaringEntry(const std::string& mime, const DesktopURLHandlers::Lookup& lookup) {
    for (const auto& entry : DesktopApplications::scan(lookup.applicationDirectories)) {
        // Entries with noDisplay set still count here, as a program can handle links without
        // appearing in menus.
        if (entry.hidden || entry.type != "Application") continue;
        for (const auto& type : entry.mimeTypes) {
            // The suffix gives the id the file-name form that values in the mimeapps lists have.
            if (type == mime) return entry.id + ".desktop";
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::filesystem::path> mimeappsLists() { return platform::DefaultApplications::mimeappsLists(); }

std::string fileURL(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> handlerFor(const std::string& url, const Lookup& lookup) {
    if (!lookup.openerInstalled) return std::nullopt;
    if (url.starts_with("file://")) {
        // A local file: the opener takes it when it is there (the file manager for a folder).
        std::string rest = url.substr(7);
        // The query and fragment are cut before decoding, so an encoded "%3F" or "%23" in a file
        // name survives as part of the name.
        if (const auto end = rest.find_first_of("?#"); end != std::string::npos) rest.resize(end);
        std::error_code error;
        const auto path = std::filesystem::path(percentDecoded(rest));
        if (path.is_absolute() && std::filesystem::exists(path, error)) return std::string("xdg-open");
        return std::nullopt;
    }
    // The scheme as written ("mailto:" links have no "//", which a URL parser may want).
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !platform::URLParser::isSchemeName(url.substr(0, colon))) return std::nullopt;
    // The type is compared exactly with keys and MimeType values, so "HTTPS:" has to become
    // "x-scheme-handler/https" first.
    const std::string scheme = lowercased(url.substr(0, colon));
    const std::string mime = "x-scheme-handler/" + scheme;
    if (auto found = defaultFor(mime, lookup)) return found;
    if ((scheme == "http" || scheme == "https") && lookup.browserVariable && !lookup.browserVariable->empty()) {
        return lookup.browserVariable;
    }
    return declaringEntry(mime, lookup);
}

namespace {

Lookup desktopLookup() {
    Lookup lookup;
    lookup.mimeappsLists = mimeappsLists();
    lookup.applicationDirectories = DesktopApplications::applicationDirectories();
    // The null test is needed because building a std::string from a null pointer is undefined; an
    // unset variable leaves the optional empty.
    if (const char* browser = std::getenv("BROWSER")) lookup.browserVariable = std::string(browser);
    lookup.openerInstalled = platform::ProcessRunner::which("xdg-open").has_value();
    return lookup;
}

} // namespace

std::optional<std::string> handlerFor(const std::string& url) { return handlerFor(url, desktopLookup()); }

} // namespace morvane::app::DesktopURLHandlers
