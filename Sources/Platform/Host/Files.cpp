/*
 * Carries out file operations through POSIX calls and returns failures as values instead of
 * throwing. Opens by path go through openFile, and raw descriptors are wrapped in FileDescriptor
 * so that early returns close them. Reading ends in readOpened, listing in listOpen and writing in
 * writeAll, with the public functions adding their own checks around these. Both replace functions
 * keep one order: temporary file, mode, content, flush, close, rename, folder flush. The At
 * functions start from an open folder instead of a path.
 */
#include "Platform/Host/Files.hpp"

#include <algorithm>
#include <cerrno>
#include <random>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::platform::Files {
namespace {

using std::unexpected;

// A symlink can only come out of a status taken without following links, as lstat and the listings
// take it. FIFOs, sockets and devices all become other.
FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) return FileType::regular;
    if (S_ISDIR(mode)) return FileType::directory;
    if (S_ISLNK(mode)) return FileType::symlink;
    return FileType::other;
}

FileStatus statusOf(const struct stat& st) {
    FileStatus status;
    status.type = typeOf(st.st_mode);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.size = static_cast<std::uint64_t>(st.st_size);
    // Drops the file type bits and keeps setuid, setgid and sticky with the access bits: 0100644
    // becomes 0644.
    status.permissions = st.st_mode & 07777;
    // 10 s and 500000000 ns give 10.5. For present-day times a double is coarser than a
    // nanosecond, so two very close changes can compare equal.
    status.modificationDate = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    status.owner = st.st_uid;
    return status;
}

// The mode counts only when the flags create a file, so readers leave it at 0. Close-on-exec is
// set in the open itself, leaving no moment in which a program started from another thread could
// inherit the descriptor.
PosixResult<FileDescriptor> openFile(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return unexpected(PosixError::fromErrno("open", path));
    return FileDescriptor(fd);
}

PosixResult<void> syncDescriptor(const FileDescriptor& fd, const std::filesystem::path& path) {
    if (::fsync(fd.get()) != 0) return unexpected(PosixError::fromErrno("fsync", path));
    return {};
}

std::filesystem::path parentOf(const std::filesystem::path& path) {
    auto parent = path.parent_path();
    // A bare name such as "a.txt" has an empty parent, which open() would refuse with ENOENT.
    return parent.empty() ? std::filesystem::path(".") : parent;
}

} // namespace

PosixResult<FileStatus> lstat(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return unexpected(PosixError::fromErrno("lstat", path));
    return statusOf(st);
}

PosixResult<FileStatus> fstat(const FileDescriptor& fd) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return unexpected(PosixError::fromErrno("fstat"));
    return statusOf(st);
}

// A link whose target is gone still exists here, while any lstat failure, a folder without search
// permission included, reads as false.
bool exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

PosixResult<FileDescriptor> openForAppend(const std::filesystem::path& path, mode_t mode) {
    return openFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, mode);
}

// If 4 of 10 bytes are taken, the next pass offers the other 6. Empty input succeeds without a
// call. After an error, part of the bytes may already be written.
PosixResult<void> writeAll(const FileDescriptor& fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(PosixError::fromErrno("write"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

PosixResult<void> append(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    auto fd = openForAppend(path, mode);
    if (!fd) return unexpected(fd.error());
    if (auto written = writeAll(*fd, bytes); !written) {
        auto error = written.error();
        // writeAll knows only the descriptor, so the path is filled in here.
        error.path = path.string();
        return unexpected(error);
    }
    return {};
}

PosixResult<void> replaceAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const auto folder = parentOf(path);
    // A hidden name in the same folder, so the rename never crosses file systems.
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    // The X's are overwritten in place, so pattern holds the real name afterwards: for
    // "dir/a.conf" something like "dir/.a.conf.tmp-" and six characters.
    int raw = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (raw < 0) return unexpected(PosixError::fromErrno("mkstemp", pattern));
    FileDescriptor fd(raw);
    const std::filesystem::path temporary = pattern;

    // The error is built before this runs, so the close and unlink here cannot overwrite the errno
    // it carries.
    auto fail = [&](PosixError error) -> PosixResult<void> {
        fd.reset();
        ::unlink(temporary.c_str());
        return unexpected(std::move(error));
    };
    // fchmod is not subject to the umask: the file gets exactly `mode`.
    if (::fchmod(fd.get(), mode) != 0) return fail(PosixError::fromErrno("fchmod", temporary));
    if (auto written = writeAll(fd, bytes); !written) {
        auto error = written.error();
        error.path = temporary.string();
        return fail(error);
    }
    // Flushed before the rename; otherwise a crash could leave the final name on a file whose
    // content never reached the disk.
    if (auto synced = syncDescriptor(fd, temporary); !synced) return fail(synced.error());
    // Closed by hand because some file systems report a write error only at close. release() comes
    // first, so neither fail nor the destructor closes the number a second time.
    if (::close(fd.release()) != 0) return fail(PosixError::fromErrno("close", temporary));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(PosixError::fromErrno("rename", path));

    // The rename is durable only once the folder itself is flushed.
    auto dir = openFile(folder, O_RDONLY | O_DIRECTORY);
    // The new content is already in place here, so an error from this point on concerns its
    // durability, and no temporary file is left to remove.
    if (!dir) return unexpected(dir.error());
    return syncDescriptor(*dir, folder);
}

PosixResult<std::string> readOpened(const FileDescriptor& fd, const std::filesystem::path& path, std::size_t maxBytes) {
    std::string content;
    if (auto status = fstat(fd); status && status->type == FileType::regular) {
        // The size is only a hint for the reservation, capped at the bound. The loop goes by what
        // read() returns, since a file may grow or report size 0.
        content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(status->size, maxBytes)));
    }
    char buffer[65536];
    for (;;) {
        // One byte past the bound tells a file that grew past it; more is never read.
        const std::size_t room = maxBytes - content.size();
        // With maxBytes 100 and 100 bytes held, room is 0 and one byte is asked for: getting it
        // means EFBIG, getting none means the file fitted. Adding 1 only to a room smaller than
        // the buffer also keeps the sum from overflowing for a huge bound.
        const std::size_t wanted = room >= sizeof buffer ? sizeof buffer : room + 1;
        ssize_t n = ::read(fd.get(), buffer, wanted);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(PosixError::fromErrno("read", path));
        }
        if (n == 0) return content;
        if (content.size() + static_cast<std::size_t>(n) > maxBytes) {
            return unexpected(PosixError{EFBIG, "read", path.string()});
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// Unlike readRegular, this takes whatever the path opens to and can wait on a FIFO.
PosixResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes) {
    auto fd = openFile(path, O_RDONLY);
    if (!fd) return unexpected(fd.error());
    return readOpened(*fd, path, maxBytes);
}

PosixResult<OpenedRegularFile> openRegular(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
    // O_NONBLOCK lets the open of a FIFO return at once, so the type check below can refuse it;
    // O_NOCTTY keeps a terminal from becoming the controlling one. On the regular files that pass,
    // the non-blocking flag has no effect on reads.
    auto fd = openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0));
    if (!fd) return unexpected(fd.error());
    const auto status = fstat(*fd);
    if (!status) return unexpected(PosixError{status.error().code, "fstat", path.string()});
    if (status->type != FileType::regular) return unexpected(PosixError{EINVAL, "read", path.string()});
    // Refuses an oversized file before any byte is read. readOpened still counts, because the file
    // can grow after this look.
    if (status->size > maxBytes) return unexpected(PosixError{EFBIG, "read", path.string()});
    return OpenedRegularFile{std::move(*fd), *status};
}

PosixResult<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
    auto opened = openRegular(path, maxBytes, links);
    if (!opened) return unexpected(opened.error());
    return readOpened(opened->descriptor, path, maxBytes);
}

PosixResult<void> createDirectories(const std::filesystem::path& path, mode_t mode) {
    if (path.empty()) return unexpected(PosixError{ENOENT, "mkdir", ""});
    std::filesystem::path current;
    // For "a/b/c" this makes a, a/b and a/b/c in turn. Normalising works on the text alone, so
    // "a/x/../b" becomes "a/b" and x is never made. Folders made before a failure stay.
    for (const auto& part : path.lexically_normal()) {
        if (part.empty()) continue; // trailing separator
        current /= part;
        if (::mkdir(current.c_str(), mode) == 0) continue;
        int saved = errno;
        if (saved != EEXIST) return unexpected(PosixError{saved, "mkdir", current.string()});
        struct stat st {};
        // stat follows links, so a link to a folder serves as a parent.
        if (::stat(current.c_str(), &st) != 0) return unexpected(PosixError::fromErrno("stat", current));
        if (!S_ISDIR(st.st_mode)) return unexpected(PosixError{ENOTDIR, "mkdir", current.string()});
    }
    return {};
}

namespace {

// Takes over the descriptor. fdopendir adopts it only on success; on failure fd still owns it and
// closes it on return.
PosixResult<std::vector<DirectoryEntry>> listOpen(FileDescriptor fd, const std::filesystem::path& directory) {
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return unexpected(PosixError::fromErrno("fdopendir", directory));
    fd.release(); // closedir closes it now
    std::vector<DirectoryEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart.
        // The status read of the previous pass may have left a value there, so it is cleared each
        // time.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            // Saved before closedir can change it.
            int saved = errno;
            ::closedir(dir);
            if (saved != 0) return unexpected(PosixError{saved, "readdir", directory.string()});
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry removed between readdir and the status read is simply no longer listed.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(DirectoryEntry{std::string(name), statusOf(st)});
    }
    // readdir gives no set order. This one compares bytes, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

} // namespace

PosixResult<std::vector<DirectoryEntry>> list(const std::filesystem::path& directory) {
    auto fd = openFile(directory, O_RDONLY | O_DIRECTORY);
    if (!fd) return unexpected(fd.error());
    return listOpen(std::move(*fd), directory);
}

PosixResult<void> remove(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) return {};
    int saved = errno;
    // For a folder, unlink fails with EISDIR on Linux and with EPERM under POSIX. EPERM can also
    // mean a file that may not be deleted; rmdir then answers ENOTDIR and the first error is the
    // one returned.
    if (saved == EISDIR || saved == EPERM) {
        if (::rmdir(path.c_str()) == 0) return {};
        if (errno != ENOTDIR) return unexpected(PosixError::fromErrno("rmdir", path));
    }
    return unexpected(PosixError{saved, "unlink", path.string()});
}

PosixResult<void> removeAll(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    // The error names the path asked for, not the entry inside it that could not be removed.
    if (error) return unexpected(PosixError{error.value(), "remove", path.string()});
    return {};
}

PosixResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return unexpected(PosixError::fromErrno("rename", from));
    return {};
}

namespace {

// Refuses "", ".", ".." and "a/b". The slash matters most: an absolute name would make the *at
// calls ignore the folder descriptor altogether.
bool isOneEntry(std::string_view name) { return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos; }

} // namespace

PosixResult<FileDescriptor> openDirectoryAt(const FileDescriptor& folder, std::string_view name) {
    // A string_view need not end in a zero byte, which the system call needs.
    const std::string entry(name);
    if (!isOneEntry(name)) return unexpected(PosixError{EINVAL, "openat", entry});
    int fd;
    do {
        fd = ::openat(folder.get(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return unexpected(PosixError::fromErrno("openat", entry));
    return FileDescriptor(fd);
}

PosixResult<void> createDirectoryAt(const FileDescriptor& folder, std::string_view name, mode_t mode) {
    const std::string entry(name);
    if (!isOneEntry(name)) return unexpected(PosixError{EINVAL, "mkdirat", entry});
    // Success does not prove a folder, since a file or link of that name also gives EEXIST.
    // Opening it with openDirectoryAt settles that.
    if (::mkdirat(folder.get(), entry.c_str(), mode) == 0 || errno == EEXIST) return {};
    return unexpected(PosixError::fromErrno("mkdirat", entry));
}

PosixResult<FileStatus> lstatAt(const FileDescriptor& folder, std::string_view name) {
    const std::string entry(name);
    struct stat st {};
    if (::fstatat(folder.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return unexpected(PosixError::fromErrno("fstatat", entry));
    return statusOf(st);
}

PosixResult<void> replaceAtomicallyAt(const FileDescriptor& folder, std::string_view name, std::string_view bytes, mode_t mode) {
    const std::string entry(name);
    if (!isOneEntry(name)) return unexpected(PosixError{EINVAL, "openat", entry});
    // The same hidden name as replaceAtomically's; O_EXCL with O_NOFOLLOW never opens what another put there.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, seeded at its first use, so concurrent calls need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string temporary;
    int raw = -1;
    // A taken name or an interrupted open leads to a new random name, at most 100 times; other
    // errors end the attempt at once.
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temporary = "." + entry + ".tmp-";
        // The size less the closing zero byte is 62, so the index runs from 0 to 61.
        for (int i = 0; i < 6; ++i) temporary += alphabet[random() % (sizeof alphabet - 1)];
        // Only the owner has access until fchmod sets the requested mode.
        raw = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (raw < 0 && errno != EEXIST && errno != EINTR) return unexpected(PosixError::fromErrno("openat", temporary));
    }
    if (raw < 0) return unexpected(PosixError{EEXIST, "openat", temporary});
    FileDescriptor fd(raw);
    auto fail = [&](PosixError error) -> PosixResult<void> {
        fd.reset();
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return unexpected(std::move(error));
    };
    if (::fchmod(fd.get(), mode) != 0) return fail(PosixError::fromErrno("fchmod", temporary));
    if (auto written = writeAll(fd, bytes); !written) {
        auto error = written.error();
        error.path = temporary;
        return fail(error);
    }
    if (auto synced = syncDescriptor(fd, temporary); !synced) return fail(synced.error());
    if (::close(fd.release()) != 0) return fail(PosixError::fromErrno("close", temporary));
    // Both names are resolved in the same open folder, so the rename hits the right place even if
    // the folder itself was moved meanwhile.
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), entry.c_str()) != 0) return fail(PosixError::fromErrno("rename", entry));
    // Flushes the caller's folder so that the rename lasts; entry only names the error.
    return syncDescriptor(folder, entry);
}

PosixResult<std::vector<DirectoryEntry>> listAt(const FileDescriptor& folder) {
    // A descriptor of its own, so the listing's position is not shared with the caller's.
    int fd;
    do {
        // dup() would not do here, as a duplicate shares its offset with the original. listOpen
        // closes this descriptor and leaves the caller's open.
        fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return unexpected(PosixError::fromErrno("openat", "."));
    return listOpen(FileDescriptor(fd), ".");
}

PosixResult<void> removeAt(const FileDescriptor& folder, std::string_view name) {
    const std::string entry(name);
    if (!isOneEntry(name)) return unexpected(PosixError{EINVAL, "unlinkat", entry});
    // With flags 0 a folder is refused instead of removed. A missing entry is an error here,
    // unlike in removeAll.
    if (::unlinkat(folder.get(), entry.c_str(), 0) != 0) return unexpected(PosixError::fromErrno("unlinkat", entry));
    return {};
}

} // namespace morvane::platform::Files
