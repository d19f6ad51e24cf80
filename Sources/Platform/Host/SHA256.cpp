/*
 * Computes SHA-256 digests of input that may arrive in pieces of any size. update() feeds whole
 * blocks to compress() and keeps an incomplete tail in buffer_, finish() pads that tail and turns
 * state_ into bytes, and hexOf() does it all for one text. state_, buffer_ and length_ carry over
 * between calls, so pieces must come in message order. finish() comes last and only once, since it
 * pads into the same state and resets nothing.
 */
#include "Platform/Host/SHA256.hpp"

#include <algorithm>
#include <bit>

namespace morvane::platform {
namespace {

constexpr std::array<std::uint32_t, 64> roundConstants{
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

} // namespace

void SHA256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Shifts build each word high byte first whatever the host's byte order or the block's
        // alignment: 61 62 63 80 becomes 0x61626380.
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // A copy, not a reference: state_ must keep its previous value through the rounds, because the
    // results are added to it at the end.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                 roundConstants[i] + w[i];
        const std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i) state_[i] += add[i];
}

void SHA256::update(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    while (!bytes.empty()) {
        // Input is compressed in place only while nothing is buffered; otherwise these bytes would
        // be hashed ahead of earlier ones still waiting.
        if (buffered_ == 0 && bytes.size() >= blockSize) {
            compress(bytes.data());
            bytes = bytes.subspan(blockSize);
            continue;
        }
        const std::size_t taken = std::min(blockSize - buffered_, bytes.size());
        std::copy_n(bytes.begin(), taken, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
        buffered_ += taken;
        bytes = bytes.subspan(taken);
        if (buffered_ == blockSize) {
            compress(buffer_.data());
            buffered_ = 0;
        }
    }
}

SHA256::Digest SHA256::finish() {
    // The padding: a one bit, zeros up to 56 bytes into a block, then the length in bits.
    const std::uint64_t bits = length_ * 8;
    // There is room for this byte because update() empties a buffer as soon as it fills.
    buffer_[buffered_++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes buffered the marker makes 56 and it still
    // fits; with 56 it makes 57, so this block is zero-filled and the length goes into another.
    if (buffered_ > blockSize - 8) {
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end(), std::uint8_t{0});
        compress(buffer_.data());
        buffered_ = 0;
    }
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end() - 8, std::uint8_t{0});
    for (std::size_t i = 0; i < 8; ++i) buffer_[blockSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(buffer_.data());
    Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    }
    return digest;
}

// `bytes` counts digest bytes, not characters: 4 gives 8 hex digits, 0 an empty string, and
// anything above 32 the full 64.
std::string SHA256::hexOf(std::string_view text, std::size_t bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    const Digest digest = of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::string hex;
    for (std::size_t i = 0; i < std::min(bytes, digest.size()); ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace morvane::platform
