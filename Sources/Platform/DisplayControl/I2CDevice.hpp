#pragma once

#include "Platform/Host/FileDescriptor.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace morvane::platform {

// One I2C bus device node ("/dev/i2c-N") talking to one peer address. Reads and writes block for
// as long as the bus takes (milliseconds). Not thread-safe: one user at a time.
class I2CDevice {
public:
    // None when the node cannot be opened (absent, or no access) or the address cannot be set.
    static std::unique_ptr<I2CDevice> open(const std::filesystem::path& node, std::uint16_t address);

    bool write(std::span<const std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> read(std::size_t length);

private:
    explicit I2CDevice(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

} // namespace morvane::platform
