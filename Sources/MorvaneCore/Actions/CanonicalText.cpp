/*
 * Compares and hashes UTF-8 texts by their NFC form, with ICU doing the work only when a non-ASCII
 * byte is present. Comparison and hashing share one normalization, which keeps them consistent in
 * hashed containers.
 */
#include "MorvaneCore/Actions/CanonicalText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>

namespace morvane::CanonicalText {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

} // namespace

std::string normalized(std::string_view text) {
    // ASCII is always in NFC; most stored texts (key labels, identifiers) take this path.
    if (isAscii(text)) return std::string(text);
    const icu::Normalizer2* normalizer = nfc();
    // Each ICU failure here returns the input unchanged, so comparison then falls back to plain
    // bytes instead of reporting an error.
    if (normalizer == nullptr) return std::string(text);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Both must be ASCII to stop here: the Kelvin sign U+212A normalizes to the ASCII letter K, so
    // one ASCII side does not prove a difference.
    if (isAscii(a) && isAscii(b)) return false;
    return normalized(a) == normalized(b);
}

std::size_t hash(std::string_view text) { return std::hash<std::string>{}(normalized(text)); }

} // namespace morvane::CanonicalText
