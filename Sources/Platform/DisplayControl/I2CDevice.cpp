/*
 * Opens an I2C bus node, binds the descriptor to one peer address, and then exchanges whole
 * messages with that peer through plain reads and writes.
 */
#include "Platform/DisplayControl/I2CDevice.hpp"

#include <linux/i2c-dev.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace morvane::platform {

std::unique_ptr<I2CDevice> I2CDevice::open(const std::filesystem::path& node, std::uint16_t address) {
    FileDescriptor fd(::open(node.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) return nullptr;
    // The address sticks to the descriptor, so later reads and writes need not name it. The kernel
    // refuses an address that one of its own drivers has claimed.
    if (::ioctl(fd.get(), I2C_SLAVE, static_cast<unsigned long>(address)) < 0) return nullptr;
    return std::unique_ptr<I2CDevice>(new I2CDevice(std::move(fd)));
}

bool I2CDevice::write(std::span<const std::uint8_t> bytes) {
    ssize_t written;
    do {
        written = ::write(fd_.get(), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    // Each write call is a message of its own on the bus, so a short count is a failure and the
    // remainder is not sent separately.
    return written == static_cast<ssize_t>(bytes.size());
}

std::optional<std::vector<std::uint8_t>> I2CDevice::read(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    ssize_t got;
    do {
        got = ::read(fd_.get(), bytes.data(), bytes.size());
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(length)) return std::nullopt;
    return bytes;
}

} // namespace morvane::platform
