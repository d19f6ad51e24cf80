/*
 * Converts bytes to padded Base64 text without line breaks, and back. The decoder's table is built
 * at compile time from the encoder's alphabet, so the two cannot disagree. Decoding is strict:
 * whitespace, a length not divisible by four or misplaced padding gives nullopt, while empty text
 * gives an empty vector.
 */
#include "Platform/Host/Base64.hpp"

#include <array>

namespace morvane::platform::Base64 {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> reverseTable() {
    std::array<std::int8_t, 256> table{};
    // -1 marks bytes outside the alphabet, '=' among them, which is how decode() rejects padding
    // in the wrong place.
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto reverse = reverseTable();

} // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    // Each started group of three takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: "M" (0x4D) becomes 0x4D0000 and is written as "TQ==".
        std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string encode(const std::vector<std::uint8_t>& bytes) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        // Padding counts only in the last group. "TQ==" has two and yields one byte; "TR==" leaves
        // 0x1000 in the hidden bits and is refused below.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            std::int8_t digit = k >= 4 - padding ? 0 : reverse[static_cast<unsigned char>(text[i + k])];
            if (digit < 0) return std::nullopt;
            v = v << 6 | static_cast<std::uint32_t>(digit);
        }
        // Canonical form only: the bits the padding hides must be zero.
        if ((padding == 1 && (v & 0xFF)) || (padding == 2 && (v & 0xFFFF))) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return out;
}

} // namespace morvane::platform::Base64
