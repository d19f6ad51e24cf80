#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvane::platform {

// SHA-256 (FIPS 180-4) over bytes given in any number of pieces.
//
// The one digest every start computes (the application-specific machine identifier of the log's
// session header) is taken here rather than from the crypto library: mapping that library costs a
// start more than a megabyte resident, and everything else that needs it runs much later and opens
// it then (Platform/OnDemand/CryptoOnDemand.hpp).
class SHA256 {
public:
    using Digest = std::array<std::uint8_t, 32>;
    static constexpr std::size_t blockSize = 64;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    Digest finish();

    static Digest of(std::span<const std::uint8_t> bytes) {
        SHA256 hash;
        hash.update(bytes);
        return hash.finish();
    }
    // The digest of `text` in lowercase hexadecimal, its first `bytes` bytes (all 32 unless told).
    static std::string hexOf(std::string_view text, std::size_t bytes = 32);

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                        0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::array<std::uint8_t, blockSize> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0; // bytes given
};

} // namespace morvane::platform
