/*
 * Checks that an update manifest, and separately its release notes, were signed with the release
 * key. The manifest is flattened into one canonical text with '|' between fields, and the Ed25519
 * signature is verified over that text, not over the JSON it came from. Before that, fields that
 * could blur the separators are refused. The notes are signed over the canonical text plus their
 * own, which ties them to one manifest. Missing or malformed input makes verification return
 * false.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "Platform/Host/Base64.hpp"

#include "Platform/OnDemand/CryptoOnDemand.hpp"

#include <fmt/format.h>

#include <cstring>
#include <memory>

#ifndef FENRO_UPDATE_PUBLIC_KEY
#define FENRO_UPDATE_PUBLIC_KEY ""
#endif

namespace morvane::app {
namespace {

using PatternText::trimmingWhitespaceAndNewlines;

// A missing digest and a blank one both become empty text, and " AB12 " becomes "ab12", so spacing
// and letter case do not affect the signed text.
std::string normalizedDigest(const std::optional<std::string>& digest) {
    if (!digest) return {};
    std::string text = trimmingWhitespaceAndNewlines(*digest);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Blank entries are dropped and the order is kept. The payload and the ambiguity check both use
// this list, so they judge the same entries.
std::vector<std::string> cleanedMirrors(const std::optional<std::vector<std::string>>& list) {
    std::vector<std::string> cleaned;
    if (!list) return cleaned;
    for (const auto& entry : *list) {
        std::string trimmed = trimmingWhitespaceAndNewlines(entry);
        if (!trimmed.empty()) cleaned.push_back(std::move(trimmed));
    }
    return cleaned;
}

std::string joined(const std::vector<std::string>& list, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) text += separator;
        text += list[i];
    }
    return text;
}

bool hasControlCharacter(std::string_view text) {
    // Reading the bytes as unsigned matters: UTF-8 bytes from 0x80 up would be negative as signed
    // chars and be taken for control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

bool isUnambiguousField(std::string_view text, std::string_view separators) {
    return !hasControlCharacter(text) && text.find_first_of(separators) == std::string_view::npos;
}

// A 44-byte key must begin with exactly these 12 bytes; the raw key is the 32 that follow.
constexpr std::uint8_t spkiHead[12] = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};

} // namespace

// Field order, separators and normalisation are all part of what was signed, so changing any of
// them invalidates existing signatures. Version 1.2, build 7, address u and digest AB with nothing
// else give "manifest-v1|1.2|7|u||ab||". Absent fields keep their empty place, and a missing build
// counts as 0.
std::string AppUpdateInstaller::canonicalManifestPayload(const RemoteVersionPayload& manifest) {
    std::string text = "manifest-v1";
    auto field = [&](std::string_view value) {
        text += '|';
        text += value;
    };
    field(manifest.version);
    field(std::to_string(manifest.build.value_or(0)));
    field(manifest.downloadUrl);
    field(manifest.downloadUrlUniversal.value_or(""));
    field(normalizedDigest(manifest.sha256));
    field(normalizedDigest(manifest.sha256Universal));
    field(manifest.minOSVersion.value_or(""));
    const auto mirrors = cleanedMirrors(manifest.mirrorUrls);
    const auto universal = cleanedMirrors(manifest.mirrorUrlsUniversal);
    // Both mirror fields appear as soon as either list has an entry, so their positions stay
    // fixed. With no mirrors neither is added, and the text ends after the minimum OS version.
    if (!mirrors.empty() || !universal.empty()) {
        field(joined(mirrors, ","));
        field(joined(universal, ","));
    }
    return text;
}

bool AppUpdateInstaller::hasUnambiguousCanonicalFields(const RemoteVersionPayload& manifest) {
    for (std::string_view value : {std::string_view(manifest.version), std::string_view(manifest.downloadUrl)}) {
        if (!isUnambiguousField(value, "|")) return false;
    }
    for (const auto* value : {&manifest.downloadUrlUniversal, &manifest.minOSVersion}) {
        if (*value && !isUnambiguousField(**value, "|")) return false;
    }
    for (const auto* digest : {&manifest.sha256, &manifest.sha256Universal}) {
        // The digest is tested in the normalised form that gets signed, so a trailing newline,
        // which trimming removes, does not cause a refusal.
        if (!isUnambiguousField(normalizedDigest(*digest), "|")) return false;
    }
    for (const auto* list : {&manifest.mirrorUrls, &manifest.mirrorUrlsUniversal}) {
        for (const auto& entry : cleanedMirrors(*list)) {
            // Mirrors may not contain a comma either: the single entry "a,b" and the two entries
            // "a" and "b" would otherwise both be signed as "a,b".
            if (!isUnambiguousField(entry, "|,")) return false;
        }
    }
    return true;
}

// Takes Base64 text with or without PEM marker lines and with any whitespace. It must decode to a
// bare 32-byte key or to the 44-byte form with the known head; any other length gives nothing.
std::optional<Ed25519PublicKey> AppUpdateInstaller::parseEd25519PublicKey(std::string_view text) {
    std::string rest(text);
    for (std::string_view marker : {std::string_view("-----BEGIN PUBLIC KEY-----"), std::string_view("-----END PUBLIC KEY-----")}) {
        for (auto at = rest.find(marker); at != std::string::npos; at = rest.find(marker)) rest.erase(at, marker.size());
    }
    std::string compact;
    for (char c : rest) {
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    }
    const auto bytes = platform::Base64::decode(compact);
    if (!bytes) return std::nullopt;
    Ed25519PublicKey key{};
    if (bytes->size() == 32) {
        std::memcpy(key.data(), bytes->data(), 32);
    } else if (bytes->size() == 44 && std::memcmp(bytes->data(), spkiHead, sizeof spkiHead) == 0) {
        std::memcpy(key.data(), bytes->data() + 12, 32);
    } else {
        return std::nullopt;
    }
    // The key object is built only to see whether the crypto library accepts the bytes; it is
    // freed on return and the raw bytes are handed back.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
                                                             FENRO_CRYPTO_FUNCTION(EVP_PKEY_free));
    if (!pkey) return std::nullopt;
    return key;
}

bool AppUpdateInstaller::verifyEd25519(const Ed25519PublicKey& key, std::string_view message, const std::vector<std::uint8_t>& signature) {
    // An Ed25519 signature is exactly 64 bytes.
    if (signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
                                                             FENRO_CRYPTO_FUNCTION(EVP_PKEY_free));
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), FENRO_CRYPTO_FUNCTION(EVP_MD_CTX_free));
    // No digest is named because Ed25519 does its own hashing; the message therefore goes through
    // the one-shot EVP_DigestVerify call and not through update steps.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a valid signature. Both 0 and negative error results have to count as false,
    // which a plain truth test would get wrong.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

// A short label for a key: the first 8 bytes of its SHA-256 as 16 hex digits, zero-padded so that
// byte 0x0a prints as "0a".
std::string AppUpdateInstaller::keyFingerprint(const Ed25519PublicKey& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < 8 && i < length; ++i) text += fmt::format("{:02x}", digest[i]);
    return text;
}

bool AppUpdateInstaller::verifyManifestSignature(const RemoteVersionPayload& manifest, std::string_view publicKeyBase64) {
    // An absent signature version compares unequal to the expected one, so it is refused as well.
    if (manifest.signatureVersion != std::string(expectedManifestSignatureVersion)) return false;
    if (!manifest.signature) return false;
    const std::string signature = trimmingWhitespaceAndNewlines(*manifest.signature);
    if (signature.empty()) return false;
    const auto signatureBytes = platform::Base64::decode(signature);
    if (!signatureBytes) return false;
    const auto key = parseEd25519PublicKey(publicKeyBase64);
    if (!key) return false;
    // A field holding a separator could make two different manifests share one text, and so one
    // signature: such a manifest is never accepted.
    if (!hasUnambiguousCanonicalFields(manifest)) return false;
    return verifyEd25519(*key, canonicalManifestPayload(manifest), *signatureBytes);
}

std::string AppUpdateInstaller::canonicalReleaseNotesPayload(const RemoteVersionPayload& manifest) {
    // The canonical text's length keeps where it ends from where the notes begin.
    const std::string canonical = canonicalManifestPayload(manifest);
    // If the canonical text is "manifest-v1|1.2|7|u||ab||", which is 25 characters, and the notes
    // are "Hi", the result is "release-notes-v1|25|manifest-v1|1.2|7|u||ab|||Hi". The notes come
    // last and may contain any character, including '|'.
    return "release-notes-v1|" + std::to_string(canonical.size()) + "|" + canonical + "|" + manifest.releaseNotes.value_or("");
}

bool AppUpdateInstaller::verifyReleaseNotesSignature(const RemoteVersionPayload& manifest, std::string_view publicKeyBase64) {
    if (!manifest.releaseNotes || !manifest.releaseNotesSignature) return false;
    // The manifest has to verify first, because the notes' text embeds its fields; this also
    // applies the separator check to them. The manifest's own payload leaves the notes out, hence
    // their second signature.
    if (!verifyManifestSignature(manifest, publicKeyBase64)) return false;
    const auto signatureBytes = platform::Base64::decode(trimmingWhitespaceAndNewlines(*manifest.releaseNotesSignature));
    const auto key = parseEd25519PublicKey(publicKeyBase64);
    return signatureBytes && key && verifyEd25519(*key, canonicalReleaseNotesPayload(manifest), *signatureBytes);
}

// Blank text means no key is configured, which verifyAndStage treats as a failed integrity check.
// The text is not parsed here, so a malformed key is returned as it is and turned down later by
// parseEd25519PublicKey.
std::optional<std::string> AppUpdateInstaller::configuredEd25519PublicKey(std::string_view builtIn) {
    std::string trimmed = trimmingWhitespaceAndNewlines(builtIn);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> AppUpdateInstaller::configuredEd25519PublicKey() { return configuredEd25519PublicKey(FENRO_UPDATE_PUBLIC_KEY); }

} // namespace morvane::app
