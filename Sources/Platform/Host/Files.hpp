#pragma once

#include "Platform/Host/FileDescriptor.hpp"
#include "Platform/Host/PosixError.hpp"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

enum class FileType { regular, directory, symlink, other };

// What lstat/fstat report about one file.
struct FileStatus {
    FileType type = FileType::other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    mode_t permissions = 0;        // the 07777 bits
    double modificationDate = 0;   // seconds since 1970-01-01 UTC
    uid_t owner = 0;
    bool operator==(const FileStatus&) const = default;
};

struct DirectoryEntry {
    std::string name;              // last path component
    FileStatus status;             // of the entry itself (symbolic links are not followed)
    bool operator==(const DirectoryEntry&) const = default;
};

// POSIX file helpers. Every failure carries the errno, the call and the path.
namespace Files {

// Status of the path itself (a symbolic link is not followed).
PosixResult<FileStatus> lstat(const std::filesystem::path& path);
// Status of the file behind an open descriptor.
PosixResult<FileStatus> fstat(const FileDescriptor& fd);
bool exists(const std::filesystem::path& path);

// Opens for appending, write only, creating the file with `mode` (less the umask) when missing.
// Never through a link in the file's place (ELOOP): what is appended goes to the program's own
// file, not to wherever someone pointed it.
PosixResult<FileDescriptor> openForAppend(const std::filesystem::path& path, mode_t mode = 0644);
// Writes every byte, retrying short writes and EINTR.
PosixResult<void> writeAll(const FileDescriptor& fd, std::string_view bytes);
// openForAppend + writeAll + close.
PosixResult<void> append(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Replaces the file's content all at once: a reader sees the old bytes or the new ones, never a
// mix, and a failure leaves the old file untouched. Writes a temporary file in the same folder,
// flushes it, renames it over `path` and flushes the folder. The new file gets exactly `mode`.
PosixResult<void> replaceAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Reads the whole file; fails with EFBIG when it holds more than `maxBytes`.
PosixResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes = 256u << 20);
// Whether an open follows a symbolic link at the path's last name (`refuse`: it fails with ELOOP).
enum class Links { follow, refuse };

// A regular file opened once, with the status of what was opened (not of what the path names now).
struct OpenedRegularFile {
    FileDescriptor descriptor;
    FileStatus status;
};
// Opens a file that the desktop or another program provides (desktop entries, icon theme indexes,
// mimeapps lists, settings files, accelerator maps): the open never waits (a FIFO of that name
// would hold the reader until a writer came), only a regular file is taken (anything else fails
// with EINVAL), and a file of more than `maxBytes` fails with EFBIG. The checks are made on the
// opened descriptor, so a file swapped for another between a look and the read changes nothing.
PosixResult<OpenedRegularFile> openRegular(const std::filesystem::path& path, std::size_t maxBytes, Links links = Links::follow);
// Every byte of the opened file; more than `maxBytes` fails with EFBIG, having read at most one byte
// past the bound.
PosixResult<std::string> readOpened(const FileDescriptor& fd, const std::filesystem::path& path, std::size_t maxBytes);
// openRegular, then readOpened.
PosixResult<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, Links links = Links::follow);

// Creates the folder and any missing parents with `mode` (less the umask); an existing folder is
// success, an existing non-folder fails with ENOTDIR.
PosixResult<void> createDirectories(const std::filesystem::path& path, mode_t mode = 0755);
// The folder's entries (without "." and ".."), sorted by name, each with its status.
PosixResult<std::vector<DirectoryEntry>> list(const std::filesystem::path& directory);
// Removes a file, a symbolic link or an empty folder.
PosixResult<void> remove(const std::filesystem::path& path);
// Removes a folder with everything inside it (links are removed, not followed). A missing path
// is success.
PosixResult<void> removeAll(const std::filesystem::path& path);
// rename(2): atomically moves `from` to `to` on the same file system, replacing `to`.
PosixResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Inside a folder held open: each name is one entry of that folder (no separators), and a
// symbolic link there is never followed, so what a path's folders are cannot change between the
// look and the use. For folders shared with other programs or users.
//
// Opens the sub-folder `name` of `folder`; a link there fails with ELOOP, a non-folder with ENOTDIR.
PosixResult<FileDescriptor> openDirectoryAt(const FileDescriptor& folder, std::string_view name);
// Creates the sub-folder `name` with `mode` (less the umask); an existing entry is success, whatever it is.
PosixResult<void> createDirectoryAt(const FileDescriptor& folder, std::string_view name, mode_t mode);
// Status of the entry itself (a link is not followed).
PosixResult<FileStatus> lstatAt(const FileDescriptor& folder, std::string_view name);
// As replaceAtomically, for the entry `name` of `folder`: a temporary file in the folder, renamed over the entry.
PosixResult<void> replaceAtomicallyAt(const FileDescriptor& folder, std::string_view name, std::string_view bytes, mode_t mode);
// As list, for the open folder.
PosixResult<std::vector<DirectoryEntry>> listAt(const FileDescriptor& folder);
// Removes the entry `name` (a file or a link, never a folder) of `folder`.
PosixResult<void> removeAt(const FileDescriptor& folder, std::string_view name);

} // namespace Files
} // namespace morvane::platform
