/*
 * Hands links to the desktop and falls back to the clipboard when that fails. Every attempt first
 * asks the environment for a handler and only then opens, so a link nobody handles is never passed
 * on. open() adds the clipboard fallback; openMailto and openSystemSettings build their links and
 * end there, whereas openIfHandled only reports success. The router holds no state besides its
 * environment, whose operations may be empty and are tested before use.
 */
#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"

#include "MorvaneApp/AppState/SettingsServices/DesktopURLHandlers.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/URLParser.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <array>
#include <future>

namespace morvane::app {
namespace {

// The URL query characters (unreserved, sub-delimiters, ":", "@", "/", "?") less "&+=#?": built
// once.
const std::array<bool, 256>& allowedQueryBytes() {
    // Initialization of a function-local static is thread-safe, so the first calls may come from
    // several threads at once.
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> allowed{};
        for (int c = 'a'; c <= 'z'; ++c) allowed[static_cast<std::size_t>(c)] = true;
        for (int c = 'A'; c <= 'Z'; ++c) allowed[static_cast<std::size_t>(c)] = true;
        for (int c = '0'; c <= '9'; ++c) allowed[static_cast<std::size_t>(c)] = true;
        // "%" is left out as well, so a percent sign in the text is encoded and not taken for the
        // start of an escape.
        for (unsigned char c : std::string_view("-._~!$'()*,;:@/")) allowed[c] = true;
        return allowed;
    }();
    return table;
}

std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The scheme as written before the first ':' (none when the text has no scheme).
std::optional<std::string> schemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!platform::URLParser::isSchemeName(url.substr(0, colon))) return std::nullopt;
    return lowercasedASCII(url.substr(0, colon));
}

} // namespace

std::string encodeMailtoQueryValue(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto& allowed = allowedQueryBytes();
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned, as it indexes the table; a negative char would reach outside it.
    // "a&b c" becomes "a%26b%20c", which keeps the "&" from starting a new query field.
    for (unsigned char c : text) {
        if (allowed[c]) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::vector<std::string> candidateURLs(CloudSystemSettingsTarget target, const std::optional<std::filesystem::path>& syncFolder) {
    switch (target) {
    case CloudSystemSettingsTarget::filesAndFoldersPrivacy:
        // The folder itself in the file manager, where its permissions can be checked.
        if (syncFolder && syncFolder->is_absolute()) return {DesktopURLHandlers::fileURL(*syncFolder)};
        return {};
    case CloudSystemSettingsTarget::iCloudSettings:
        // Choosing the sync folder again is the card's own folder chooser; there is no desktop
        // pane for it.
        return {};
    }
    return {};
}

ExternalLinkEnvironment ExternalLinkEnvironment::live() {
    ExternalLinkEnvironment env;
    // The operations fetch the platform services on each call instead of holding on to them, so
    // they depend on what is registered at that moment.
    env.applicationURLToOpen = [](const std::string& url) { return DesktopURLHandlers::handlerFor(url); };
    env.openURL = [](const std::string& url) {
        const auto services = platform::services();
        return services->workspace && services->workspace->openURL(url);
    };
    env.openURLAndAnswer = [](const std::string& url, std::function<void(bool)> answer) {
        const auto services = platform::services();
        if (!services->workspace) return answer(false);
        services->workspace->openURLAndAnswer(url, std::move(answer));
    };
    env.copyToClipboard = [](const std::string& text) {
        // The text is captured by value because the job may run on another thread.
        auto copy = [text] {
            const auto services = platform::services();
            if (!services->pasteboard) return;
            services->pasteboard->clearContents();
            services->pasteboard->setString(text);
        };
        // On the main thread the copy has to run directly: posting it and then waiting would block
        // the very loop that should run it.
        if (platform::MainLoop::isMainThread()) {
            copy();
            return;
        }
        // Off the main thread: wait until the main loop has set it.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        // The job shares ownership of the promise, which therefore lives until set_value has
        // returned, even if the waiting thread wakes and leaves first.
        platform::MainLoop::shared().post([copy, done] {
            copy();
            done->set_value();
        });
        // This blocks until the main loop has run the job, so a caller must not hold a lock that
        // the main thread needs.
        future.wait();
    };
    return env;
}

ExternalLinkRouter& ExternalLinkRouter::shared() {
    // The router is never deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static auto* const router = new ExternalLinkRouter(ExternalLinkEnvironment::live());
    return *router;
}

ExternalLinkOpenOutcome ExternalLinkRouter::open(const std::string& url, const std::optional<std::string>& fallbackCopyText) const {
    std::string fallback;
    // A blank fallback counts as none given; the text is then derived from the link.
    if (fallbackCopyText && !UnicodeText::isBlank(*fallbackCopyText)) {
        fallback = UnicodeText::trimmed(*fallbackCopyText);
    } else if (schemeOf(url) == "mailto") {
        // The address: the path of the link, without its query.
        std::string address = url.substr(url.find(':') + 1);
        // "mailto:x?subject=Hi" leaves "x" to copy. A link without an address, such as
        // "mailto:?subject=Hi", is copied whole.
        if (const auto query = address.find_first_of("?#"); query != std::string::npos) address.resize(query);
        address = UnicodeText::trimmed(address);
        fallback = address.empty() ? url : address;
    } else {
        fallback = url;
    }
    if (openIfHandled(url)) return ExternalLinkOpenOutcome::opened();
    if (environment_.copyToClipboard) environment_.copyToClipboard(fallback);
    return ExternalLinkOpenOutcome::copiedFallback(fallback);
}

bool ExternalLinkRouter::openIfHandled(const std::string& url) const {
    // Evaluation stops at the first failure: a missing operation or an unknown handler gives false
    // before openURL is reached.
    return environment_.applicationURLToOpen && environment_.applicationURLToOpen(url) && environment_.openURL &&
           environment_.openURL(url);
}

// The answer may arrive before this function returns, as happens with no handler or without
// openURLAndAnswer, so callers must be ready for it at once.
void ExternalLinkRouter::openIfHandled(const std::string& url, std::function<void(bool opened)> answer) const {
    if (!environment_.applicationURLToOpen || !environment_.applicationURLToOpen(url)) return answer(false);
    if (environment_.openURLAndAnswer) return environment_.openURLAndAnswer(url, std::move(answer));
    answer(environment_.openURL && environment_.openURL(url));
}

std::optional<std::string> ExternalLinkRouter::makeMailtoURL(std::string_view recipient, const std::optional<std::string>& subject,
                                                             const std::optional<std::string>& body) {
    if (UnicodeText::isBlank(recipient)) return std::nullopt;
    const std::string address = UnicodeText::trimmed(recipient);
    // The address is the link's path: characters that would end it or start a query are encoded.
    std::string path;
    for (unsigned char c : address) {
        // "%" is encoded so that a literal one is not read as an escape; the two ranges cover
        // spaces, control characters and every non-ASCII byte. "&" can stay, since it separates
        // fields only within the query.
        if (c == '?' || c == '#' || c == '%' || c <= 0x20 || c >= 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            path.push_back('%');
            path.push_back(hex[c >> 4]);
            path.push_back(hex[c & 0x0F]);
        } else {
            path.push_back(static_cast<char>(c));
        }
    }
    std::vector<std::string> items;
    // An empty subject or body is left out rather than written as a field without a value.
    if (subject && !subject->empty()) items.push_back("subject=" + encodeMailtoQueryValue(*subject));
    if (body && !body->empty()) items.push_back("body=" + encodeMailtoQueryValue(*body));
    std::string url = "mailto:" + path;
    // The first field opens the query and later ones are joined: subject "Hi" and body "a&b" for
    // "x" give "mailto:x?subject=Hi&body=a%26b".
    for (std::size_t i = 0; i < items.size(); ++i) url += (i == 0 ? "?" : "&") + items[i];
    return url;
}

ExternalLinkOpenOutcome ExternalLinkRouter::openMailto(std::string_view recipient, const std::optional<std::string>& subject,
                                                       const std::optional<std::string>& body) const {
    // A blank recipient is refused here, before anything is opened or copied.
    if (UnicodeText::isBlank(recipient)) return ExternalLinkOpenOutcome::invalidURL();
    const std::string address = UnicodeText::trimmed(recipient);
    const auto link = makeMailtoURL(address, subject, body);
    if (!link) {
        if (environment_.copyToClipboard) environment_.copyToClipboard(address);
        return ExternalLinkOpenOutcome::copiedFallback(address);
    }
    // The plain address goes along as the fallback because the one inside the link may be
    // percent-encoded, which is of no use when pasted.
    return open(*link, address);
}

ExternalLinkOpenOutcome ExternalLinkRouter::openCandidates(const std::vector<std::string>& candidates) const {
    // Failed candidates leave the clipboard alone, so a later one can still succeed without side
    // effects.
    for (const auto& candidate : candidates) {
        if (openIfHandled(candidate)) return ExternalLinkOpenOutcome::opened();
    }
    if (candidates.empty()) return ExternalLinkOpenOutcome::invalidURL();
    // open() tries the first candidate once more and copies it if that fails too.
    return open(candidates.front());
}

ExternalLinkOpenOutcome ExternalLinkRouter::openSystemSettings(CloudSystemSettingsTarget target,
                                                               const std::optional<std::filesystem::path>& syncFolder) const {
    return openCandidates(candidateURLs(target, syncFolder));
}

} // namespace morvane::app
