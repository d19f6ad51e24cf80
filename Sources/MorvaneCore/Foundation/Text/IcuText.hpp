#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 text to ICU's strings and back, for the code that works on text through ICU.
namespace morvane::IcuText {

inline icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace morvane::IcuText
