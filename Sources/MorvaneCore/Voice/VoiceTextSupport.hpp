#pragma once

#include <string>
#include <string_view>
#include <vector>

// Character-level helpers of the voice text analysis (internal to the voice folder). Texts are
// handled as sequences of Unicode scalars so that prefixes, positions and lengths count characters.
namespace morvane::VoiceTextSupport {

std::u32string decode(std::string_view text);
std::string encode(std::u32string_view text);

bool isSpace(char32_t c);
bool isPunctuation(char32_t c);
// Letter, number or underscore.
bool isWordCharacter(char32_t c);
// Han, Hiragana or Katakana.
bool isCJK(char32_t c);
bool isLetter(char32_t c);

bool startsWith(std::u32string_view text, std::u32string_view prefix);
bool endsWith(std::u32string_view text, std::u32string_view suffix);
bool contains(std::u32string_view text, std::u32string_view part);
std::u32string trimSpaces(std::u32string_view text);
std::u32string trimSpacesAndPunctuation(std::u32string_view text);

// The text in voice normal form, as scalars.
std::u32string normal(std::string_view text);

} // namespace morvane::VoiceTextSupport
