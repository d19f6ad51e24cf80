#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// The release manifest the maker publishes: the newest release, where its archives are, their
// digests and notes, and the Ed25519 signature over its canonical text. `downloadUrl` is the
// build for this machine's main architecture (x86-64), `downloadUrlUniversal` the build for the
// other one (arm64); the keys are the document's and stay as they are.
struct RemoteVersionPayload {
    std::string version;
    std::optional<std::int64_t> build;
    std::string downloadUrl;
    std::optional<std::string> downloadUrlUniversal;
    std::optional<std::vector<std::string>> mirrorUrls;
    std::optional<std::vector<std::string>> mirrorUrlsUniversal;
    std::optional<std::string> releaseNotes;
    // The lowest C library version the release runs on, written like `version`.
    std::optional<std::string> minOSVersion;
    std::optional<std::string> sha256;
    std::optional<std::string> sha256Universal;
    std::optional<std::string> signature;
    std::optional<std::string> signatureVersion;
    // The Ed25519 signature over the notes together with the manifest's canonical text (the
    // manifest's own signature leaves the notes out, and a reader that knows only that signature
    // ignores this key).
    std::optional<std::string> releaseNotesSignature;

    bool operator==(const RemoteVersionPayload&) const = default;

    // None when a required key is missing, a known key holds the wrong type or `build` is not an
    // integer; unknown keys are ignored and null means absent.
    static std::optional<RemoteVersionPayload> decode(std::string_view json);
    // The same keys; absent optional fields are left out.
    std::string encode() const;
};

} // namespace morvane::app
