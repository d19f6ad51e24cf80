#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace morvane {

namespace {

void fillRandom(std::uint8_t* bytes, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < size) {
        // getrandom is unavailable only on very old kernels; fall back to the library's source.
        std::random_device device;
        for (std::size_t i = filled; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(device());
    }
}

// The kernel's random bytes, read sixteen identifiers at a time: a click makes two, and each read
// is a system call on the thread that hands the click back. Bytes are handed out once each.
struct RandomPool {
    std::array<std::uint8_t, 256> bytes{};
    std::size_t used = bytes.size();
};

RandomPool& randomPool() {
    thread_local RandomPool pool;
    return pool;
}

void takeRandom(std::array<std::uint8_t, 16>& out) {
    // A forked child starts with the bytes its parent has still to hand out: it reads its own.
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { randomPool().used = randomPool().bytes.size(); });
        return true;
    }();
    (void)registered;
    auto& pool = randomPool();
    if (pool.used + out.size() > pool.bytes.size()) {
        fillRandom(pool.bytes.data(), pool.bytes.size());
        pool.used = 0;
    }
    std::copy_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), out.size(), out.begin());
    // Not left behind for anything that reads this thread's memory later.
    std::fill_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), out.size(), std::uint8_t{0});
    pool.used += out.size();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

UUID UUID::random() {
    UUID id;
    takeRandom(id.bytes);
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUID id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>((high << 4) | low);
        i += 2;
    }
    return id;
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace morvane

std::size_t std::hash<morvane::UUID>::operator()(const morvane::UUID& id) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (std::size_t i = 0; i < 8; ++i) high = (high << 8) | id.bytes[i];
    for (std::size_t i = 8; i < 16; ++i) low = (low << 8) | id.bytes[i];
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
