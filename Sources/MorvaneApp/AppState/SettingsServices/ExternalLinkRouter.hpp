#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane::app {

// What the router reaches of the desktop, as replaceable operations (each callable from any
// thread). Links are address texts.
struct ExternalLinkEnvironment {
    // The desktop entry (or program) that would open the link; none when nothing is registered.
    std::function<std::optional<std::string>(const std::string& url)> applicationURLToOpen;
    // Hands the link to the desktop's opener; true when it was handed over.
    std::function<bool(const std::string& url)> openURL;
    // Replaces the clipboard with the text.
    std::function<void(const std::string& text)> copyToClipboard;
    // Hands the link over as openURL does, answering on the main thread whether the opener said
    // it succeeded (none: what openURL gives, at once).
    std::function<void(const std::string& url, std::function<void(bool opened)> answer)> openURLAndAnswer;

    // The desktop's URL handlers (xdg-open with the defaults of mimeapps.list and the desktop
    // entries' MimeType lines) and the platform clipboard.
    static ExternalLinkEnvironment live();
};

struct ExternalLinkOpenOutcome {
    struct CopiedFallback {
        std::string copiedText;
        bool operator==(const CopiedFallback&) const = default;
    };
    struct Opened {
        bool operator==(const Opened&) const = default;
    };
    struct InvalidURL {
        bool operator==(const InvalidURL&) const = default;
    };
    std::variant<CopiedFallback, Opened, InvalidURL> value = InvalidURL{};

    static ExternalLinkOpenOutcome copiedFallback(std::string text) { return {CopiedFallback{std::move(text)}}; }
    static ExternalLinkOpenOutcome opened() { return {Opened{}}; }
    static ExternalLinkOpenOutcome invalidURL() { return {InvalidURL{}}; }
    bool isOpened() const { return std::holds_alternative<Opened>(value); }
    const CopiedFallback* copied() const { return std::get_if<CopiedFallback>(&value); }
    bool operator==(const ExternalLinkOpenOutcome&) const = default;
};

// Where a failed sync can be fixed. Here the sync store is a folder the person chose: with no
// folder (or a folder gone) the fix is choosing one again, which the backup card does itself; a
// folder that cannot be read or written is shown in the file manager.
enum class CloudSystemSettingsTarget { filesAndFoldersPrivacy, iCloudSettings };

// The links tried for a target, in order (the sync folder, when known, for the permission fix).
std::vector<std::string> candidateURLs(CloudSystemSettingsTarget target, const std::optional<std::filesystem::path>& syncFolder);

// The one way the settings screens hand a link to the desktop: when nothing takes it, a useful
// text goes to the clipboard instead and the outcome says so.
class ExternalLinkRouter {
public:
    explicit ExternalLinkRouter(ExternalLinkEnvironment environment) : environment_(std::move(environment)) {}
    static ExternalLinkRouter& shared();

    ExternalLinkOpenOutcome open(const std::string& url, const std::optional<std::string>& fallbackCopyText = std::nullopt) const;
    // Hands the link over only where something on the desktop takes it; false leaves the
    // clipboard alone.
    bool openIfHandled(const std::string& url) const;
    // The same, answering whether the opener said it succeeded: false at once where nothing takes
    // the link, else when the opener ends (on the main thread; see Workspace::openURLAndAnswer).
    void openIfHandled(const std::string& url, std::function<void(bool opened)> answer) const;
    ExternalLinkOpenOutcome openMailto(std::string_view recipient, const std::optional<std::string>& subject,
                                       const std::optional<std::string>& body) const;
    static std::optional<std::string> makeMailtoURL(std::string_view recipient, const std::optional<std::string>& subject,
                                                    const std::optional<std::string>& body);
    // The first candidate that opens; else the first copied; invalidURL without candidates.
    ExternalLinkOpenOutcome openSystemSettings(CloudSystemSettingsTarget target,
                                               const std::optional<std::filesystem::path>& syncFolder = std::nullopt) const;
    ExternalLinkOpenOutcome openCandidates(const std::vector<std::string>& candidates) const;

    const ExternalLinkEnvironment& environment() const { return environment_; }

private:
    ExternalLinkEnvironment environment_;
};

// Percent-encodes a mail link's query value: every byte outside the URL query characters, and
// "&+=#?" as well.
std::string encodeMailtoQueryValue(std::string_view text);

} // namespace morvane::app
