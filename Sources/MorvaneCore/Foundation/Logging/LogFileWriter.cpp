#include "MorvaneCore/Foundation/Logging/LogFileWriter.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<struct stat> linkStatus(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
    return status;
}

} // namespace

bool LogFileWriter::append(const fs::path& file, std::string_view bytes) {
    rotateIfNeeded(file);
    auto fd = handleFor(file);
    if (!fd) return false;
    if (writeAll(*fd, bytes)) return true;
    close();
    fd = handleFor(file);
    if (!fd) return false;
    if (writeAll(*fd, bytes)) return true;
    close();
    return false;
}

void LogFileWriter::rotateIfNeeded(const fs::path& file) {
    auto status = linkStatus(file);
    if (!status || static_cast<std::uint64_t>(status->st_size) <= rotationThresholdBytes) return;
    if (openPath_ == file) close();
    fs::path rotated = file;
    rotated += ".1";
    std::error_code ignored;
    fs::remove(rotated, ignored);
    fs::rename(file, rotated, ignored);
}

std::expected<int, std::error_code> LogFileWriter::handleFor(const fs::path& file) {
    auto status = linkStatus(file);
    if (fd_ >= 0) {
        if (status && openPath_ == file && openInode_ && *openInode_ == status->st_ino) return fd_;
        close(); // deleted, moved, replaced, or another day's file
    }
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error) return std::unexpected(error);
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    struct stat opened {};
    // Without a known inode the handle is never reused, so every later line reopens the file.
    openInode_ = ::fstat(fd, &opened) == 0 ? std::optional<ino_t>(opened.st_ino) : std::nullopt;
    fd_ = fd;
    openPath_ = file;
    return fd_;
}

void LogFileWriter::synchronize() {
    if (fd_ >= 0) (void)::fsync(fd_);
}

void LogFileWriter::close() {
    if (fd_ >= 0) (void)::close(fd_);
    fd_ = -1;
    openPath_.reset();
    openInode_.reset();
}

} // namespace morvane
