#pragma once

#include "Platform/Host/FileDescriptor.hpp"
#include "Platform/Host/PosixError.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace morvane {

// Appends lines to the daily log file through one append handle that stays open between lines.
// The handle is dropped when the file on disk is no longer the one it was opened on (deleted,
// moved or replaced), and the file is rotated to "<name>.1" once it has grown past 2 MiB.
// Not thread-safe: the logger confines it to its serial file queue.
class LogFileWriter {
public:
    static constexpr std::uint64_t rotationThresholdBytes = 2 * 1024 * 1024;

    explicit LogFileWriter(std::filesystem::path directory) : directory_(std::move(directory)) {}
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    // Appends `bytes` to `file` (inside the directory), creating both as needed. A line that cannot
    // be written after one reopen is dropped; the answer says whether it landed.
    bool append(const std::filesystem::path& file, std::string_view bytes);
    // Forces the open file's data to disk.
    void synchronize();
    // Closes the open handle and forgets it.
    void close();

private:
    void rotateIfNeeded(const std::filesystem::path& file);
    platform::PosixResult<const platform::FileDescriptor*> handleFor(const std::filesystem::path& file);

    std::filesystem::path directory_;
    platform::FileDescriptor handle_;
    std::optional<std::filesystem::path> openPath_;
    std::optional<std::uint64_t> openInode_;
};

} // namespace morvane
