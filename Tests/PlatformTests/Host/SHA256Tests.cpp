/*
 * Hashes messages whose digests are known in advance, then random bytes of each length from 0 to
 * 300 that OpenSSL hashes too. The one-shot call and the incremental object are held to the same
 * expected digest, so an error in joining pieces shows apart from one in the hashing itself.
 */
#include "Platform/Host/SHA256.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

namespace morvane::platform {
namespace {

// The span only borrows the text, so the string behind it must outlive the call that reads it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string hexOf(const SHA256::Digest& digest) {
    std::string hex;
    for (const std::uint8_t byte : digest) hex += fmt::format("{:02x}", byte);
    return hex;
}

// The published examples of the standard, the block edges of the padding among them.
TEST(SHA256, GivesTheStandardsDigests) {
    const struct {
        std::string message, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexOf(SHA256::of(bytesOf(c.message))), c.digest) << c.message.size() << " bytes";
}

// Every length across several blocks, given whole and in uneven pieces, agrees with the crypto
// library.
TEST(SHA256, AgreesWithTheCryptoLibraryForEveryLengthAndSplit) {
    // A fixed seed gives the same bytes in each run, so a length that fails once fails again.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(300);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SHA256::Digest expected{};
        unsigned int size = 0;
        ASSERT_EQ(EVP_Digest(bytes.data(), length, expected.data(), &size, EVP_sha256(), nullptr), 1);
        const std::span<const std::uint8_t> message(bytes.data(), length);
        EXPECT_EQ(SHA256::of(message), expected) << length << " bytes";
        SHA256 pieces;
        // The steps run 1, 4, 13, 40, 50, 9 and so on, never 0, so the loop always ends. `at`
        // moves by the old step before the next is worked out. At length 0 nothing is fed, and
        // finish() must give the empty message's digest.
        for (std::size_t at = 0, step = 1; at < length; at += step, step = step * 3 % 71 + 1) {
            pieces.update(message.subspan(at, std::min(step, length - at)));
        }
        EXPECT_EQ(pieces.finish(), expected) << length << " bytes in pieces";
    }
}

} // namespace
} // namespace morvane::platform
