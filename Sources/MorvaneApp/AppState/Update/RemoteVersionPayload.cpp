/*
 * Turns the release manifest from JSON text into a RemoteVersionPayload and back. decode reads
 * each key through small helpers that throw Invalid on a wrong type, and it catches that itself,
 * so callers only see a payload or none. encode writes the same keys. Signatures and digests are
 * carried as plain strings; nothing here verifies them.
 */
#include "MorvaneApp/AppState/Update/RemoteVersionPayload.hpp"

#include <nlohmann/json.hpp>

namespace morvane::app {
namespace {

using nlohmann::json;

// A private signal from the helpers to decode; it carries no detail and does not leave this code.
struct Invalid {};

// Absent and null mean the same, but a wrong type is an error: "sha256": 5 rejects the manifest
// instead of passing for a manifest without a digest.
std::optional<std::string> optionalString(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw Invalid{};
    return found->get<std::string>();
}

// Null counts as missing here too, while an empty string is accepted.
std::string requiredString(const json& object, const char* key) {
    auto value = optionalString(object, key);
    if (!value) throw Invalid{};
    return *value;
}

// An empty array yields a list that is present but empty, unlike an absent key. One entry that is
// not a string rejects the whole manifest.
std::optional<std::vector<std::string>> optionalStrings(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_array()) throw Invalid{};
    std::vector<std::string> list;
    for (const auto& entry : *found) {
        if (!entry.is_string()) throw Invalid{};
        list.push_back(entry.get<std::string>());
    }
    return list;
}

// The number must be written as an integer: 12 passes, 12.0 is a floating-point value to the
// parser and is rejected.
std::optional<std::int64_t> optionalInteger(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (found->is_number_integer()) return found->get<std::int64_t>();
    throw Invalid{};
}

} // namespace

std::optional<RemoteVersionPayload> RemoteVersionPayload::decode(std::string_view text) {
    json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    try {
        RemoteVersionPayload payload;
        payload.version = requiredString(object, "version");
        payload.build = optionalInteger(object, "build");
        payload.downloadUrl = requiredString(object, "downloadUrl");
        payload.downloadUrlUniversal = optionalString(object, "downloadUrlUniversal");
        payload.mirrorUrls = optionalStrings(object, "mirrorUrls");
        payload.mirrorUrlsUniversal = optionalStrings(object, "mirrorUrlsUniversal");
        payload.releaseNotes = optionalString(object, "releaseNotes");
        payload.minOSVersion = optionalString(object, "minOSVersion");
        payload.sha256 = optionalString(object, "sha256");
        payload.sha256Universal = optionalString(object, "sha256Universal");
        payload.signature = optionalString(object, "signature");
        payload.signatureVersion = optionalString(object, "signatureVersion");
        payload.releaseNotesSignature = optionalString(object, "releaseNotesSignature");
        return payload;
    } catch (const Invalid&) {
        return std::nullopt;
    }
}

std::string RemoteVersionPayload::encode() const {
    json object = json::object();
    object["version"] = version;
    if (build) object["build"] = *build;
    object["downloadUrl"] = downloadUrl;
    // Takes strings and lists alike; an absent value adds no key at all, not a null.
    auto put = [&](const char* key, const auto& value) {
        if (value) object[key] = *value;
    };
    put("downloadUrlUniversal", downloadUrlUniversal);
    put("mirrorUrls", mirrorUrls);
    put("mirrorUrlsUniversal", mirrorUrlsUniversal);
    put("releaseNotes", releaseNotes);
    put("minOSVersion", minOSVersion);
    put("sha256", sha256);
    put("sha256Universal", sha256Universal);
    put("signature", signature);
    put("signatureVersion", signatureVersion);
    put("releaseNotesSignature", releaseNotesSignature);
    // dump throws when a string is not valid UTF-8.
    return object.dump();
}

} // namespace morvane::app
