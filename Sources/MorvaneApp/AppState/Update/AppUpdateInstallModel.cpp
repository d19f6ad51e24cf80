/*
 * Turns update errors into values and log text, supplies the installer's default settings, and
 * reads and computes SHA-256 digests. Both digest functions yield lowercase hexadecimal, so a
 * published digest and a computed one can be compared as plain strings.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"

#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include "Platform/OnDemand/CryptoOnDemand.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace morvane::app {

// A full disk or an exhausted quota overrides the caller's choice: ENOSPC with otherwise set to
// permissionDenied still gives installFailed with diskFull and the place. Any other code gives
// otherwise alone, and the place is dropped.
AppUpdateInstallError AppUpdateInstallError::ofFileError(int code, const std::filesystem::path& place, Kind otherwise) {
    if (code == ENOSPC || code == EDQUOT) return because(Kind::installFailed, Cause::diskFull, place.string());
    return of(otherwise);
}

std::string AppUpdateInstallError::description() const {
    const auto causeName = [this]() -> std::string_view {
        switch (cause) {
            case Cause::none: return "";
            case Cause::diskFull: return "diskFull";
            case Cause::unsafeFolder: return "unsafeFolder";
            case Cause::refusedAddress: return "refusedAddress";
            case Cause::unusableLock: return "unusableLock";
            case Cause::anotherDownloadStalled: return "anotherDownloadStalled";
        }
        return "";
    };
    if (cause != Cause::none) {
        // Formats the same error without its cause first, so the recursion stops after one step; a
        // full disk at /tmp reads "installFailed(diskFull: /tmp)".
        return fmt::format("{}({}: {})", AppUpdateInstallError{kind, expected, actual, Cause::none, {}}.description(), causeName(), place);
    }
    switch (kind) {
        case Kind::versionMismatch: return fmt::format("versionMismatch(expected: {}, actual: {})", expected, actual);
        case Kind::cancelled: return "cancelled";
        case Kind::invalidDownloadURL: return "invalidDownloadURL";
        case Kind::networkFailed: return "networkFailed";
        case Kind::integrityCheckFailed: return "integrityCheckFailed";
        case Kind::permissionDenied: return "permissionDenied";
        case Kind::installFailed: return "installFailed";
        case Kind::selfUpdateUnavailable: return "selfUpdateUnavailable";
    }
    return "installFailed";
}

const std::vector<std::uint64_t>& AppUpdateInstaller::defaultRetryDelaysNanoseconds() {
    // Waits of 0.8, 2 and 4 seconds. The list is static because callers receive a reference to it.
    static const std::vector<std::uint64_t> delays{800'000'000ULL, 2'000'000'000ULL, 4'000'000'000ULL};
    return delays;
}

std::string AppUpdateInstaller::expectedBundleIdentifier() { return std::string(FenroBundleIdentity::canonicalBundleID); }

const UpdateHostSet& AppUpdateInstaller::defaultAllowedDownloadHosts() { return UpdateCheckManager::defaultAllowedHosts(); }

std::optional<std::string> AppUpdateInstaller::parseSHA256Digest(std::string_view text) {
    const std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    // Only the first word counts, so a checksum line holding 64 digits, spaces and a file name
    // yields just the digits. A first word of 63 or 65 characters is refused.
    std::size_t end = 0;
    while (end < trimmed.size() && !std::isspace(static_cast<unsigned char>(trimmed[end]))) ++end;
    std::string piece = trimmed.substr(0, end);
    if (piece.size() != 64) return std::nullopt;
    for (char& c : piece) {
        // The cast matters: passing a negative char to isxdigit or tolower is undefined.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return piece;
}

std::string AppUpdateInstaller::computeSHA256(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error(fmt::format("cannot open {}: {}", file.string(), std::strerror(errno)));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), FENRO_CRYPTO_FUNCTION(EVP_MD_CTX_free));
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    // Hashing in 64 KiB pieces keeps memory use the same whatever the archive's size.
    std::vector<unsigned char> buffer(65536);
    while (true) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno before the message is built.
            const int error = errno;
            ::close(descriptor);
            throw std::runtime_error(fmt::format("cannot read {}: {}", file.string(), std::strerror(error)));
        }
        if (count == 0) break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    // Two digits per byte, zero-padded: 10 becomes "0a", so 32 bytes give the 64 characters
    // parseSHA256Digest expects.
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

} // namespace morvane::app
