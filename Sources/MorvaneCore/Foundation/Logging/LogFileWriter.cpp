/*
 * Writes log lines through a cached append handle, checking the path on disk before each write.
 * append first rotates an oversized file, then takes the handle from handleFor, which reopens when
 * the cached one no longer matches.
 */
#include "MorvaneCore/Foundation/Logging/LogFileWriter.hpp"

#include "Platform/Host/Files.hpp"

#include <unistd.h>

namespace morvane {

namespace fs = std::filesystem;
namespace Files = platform::Files;

bool LogFileWriter::append(const fs::path& file, std::string_view bytes) {
    rotateIfNeeded(file);
    auto handle = handleFor(file);
    if (!handle) return false;
    if (Files::writeAll(**handle, bytes)) return true;
    // Without this close, handleFor could return the very handle that just failed.
    close();
    handle = handleFor(file);
    if (!handle) return false;
    if (Files::writeAll(**handle, bytes)) return true;
    close();
    return false;
}

void LogFileWriter::rotateIfNeeded(const fs::path& file) {
    auto status = Files::lstat(file);
    // The size is tested before the write, so a file of exactly 2097152 bytes still takes one more
    // line.
    if (!status || status->size <= rotationThresholdBytes) return;
    if (openPath_ == file) close();
    fs::path rotated = file;
    // Extends the name itself, where /= would add a path component: "a.log" becomes "a.log.1".
    rotated += ".1";
    (void)Files::remove(rotated);
    (void)Files::rename(file, rotated);
}

platform::PosixResult<const platform::FileDescriptor*> LogFileWriter::handleFor(const fs::path& file) {
    auto status = Files::lstat(file);
    if (handle_) {
        // The path alone is not enough: after a rename or delete, the old handle would keep
        // writing to the old file.
        if (status && openPath_ == file && openInode_ == status->inode) return &handle_;
        close(); // deleted, moved, replaced, or another day's file
    }
    if (auto created = Files::createDirectories(directory_, 0700); !created) return std::unexpected(created.error());
    auto opened = Files::openForAppend(file, 0644);
    if (!opened) return std::unexpected(opened.error());
    // Asked of the descriptor, since the earlier lstat may have found no file.
    auto openedStatus = Files::fstat(*opened);
    // Without a known inode the handle is never reused, so every later line reopens the file.
    openInode_ = openedStatus ? std::optional<std::uint64_t>(openedStatus->inode) : std::nullopt;
    handle_ = std::move(*opened);
    openPath_ = file;
    return &handle_;
}

void LogFileWriter::synchronize() {
    if (handle_) (void)::fsync(handle_.get());
}

void LogFileWriter::close() {
    handle_.reset();
    openPath_.reset();
    openInode_.reset();
}

} // namespace morvane
