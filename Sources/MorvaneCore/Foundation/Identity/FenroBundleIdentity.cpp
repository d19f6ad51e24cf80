/*
 * Decides whether an identifier names this program, by two routes that have to agree: plain ASCII
 * input is compared in place, anything else is trimmed and lower-cased into copies first. Both
 * routes test the same three constants and then the running build's own identifier, so a new
 * constant has to be added to both.
 */
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>

namespace morvane::FenroBundleIdentity {

namespace {

// Also false for empty text, and for a blank or control byte at either end; blanks inside the text
// do not matter. An empty or blank runtime identifier therefore sends the call down the slower
// route, which handles it.
bool plainAscii(std::string_view text) {
    if (text.empty() || static_cast<unsigned char>(text.front()) <= ' ' || static_cast<unsigned char>(text.back()) <= ' ') return false;
    return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool sameLetters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

bool isSelfBundleIdentifier(std::optional<std::string_view> candidate, std::optional<std::string_view> runtimeMainBundleID) {
    if (!candidate) return false;
    // Asked for every process at each inspected click: a plain ASCII identifier with nothing to
    // trim is compared in place, without the copies the trimming and case mapping below make.
    if (plainAscii(*candidate) && (!runtimeMainBundleID || plainAscii(*runtimeMainBundleID))) {
        return sameLetters(*candidate, canonicalBundleID) || sameLetters(*candidate, legacyBundleID) ||
               sameLetters(*candidate, desktopID) || (runtimeMainBundleID && sameLetters(*candidate, *runtimeMainBundleID));
    }
    const std::string trimmed = UnicodeText::trimmed(*candidate);
    if (trimmed.empty()) return false;
    const std::string lowered = ExclusionText::lowercased(trimmed);
    if (lowered == canonicalBundleID || lowered == legacyBundleID || lowered == desktopID) return true;
    if (!runtimeMainBundleID) return false;
    const std::string runtime = UnicodeText::trimmed(*runtimeMainBundleID);
    // A blank runtime identifier counts as a missing one and matches nothing.
    if (runtime.empty()) return false;
    return ExclusionText::lowercased(runtime) == lowered;
}

} // namespace morvane::FenroBundleIdentity
