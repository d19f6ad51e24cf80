/*
 * Downloads an update archive into a partial file that can be resumed, and fetches the SHA-256
 * text published beside a download address. The download first drops disallowed addresses, times
 * the rest and orders them fastest first, then loops: each pass works out from the partial file
 * and its metadata where to start, runs one transfer, and turns the outcome into success, another
 * try or an exception. One transfer is a single GET whose callbacks share local state: the head
 * callback judges the answer and opens the file, the data callback appends to it, and the tick
 * callback ends stalled connections. The metadata is written before the first body byte, so that
 * an interrupted transfer leaves behind what the next one needs. With a cache folder, a lock is
 * held from before the partial file is inspected until the result is placed.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateHttp.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane::app {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = AppUpdateInstallError::Kind;

// How one transfer attempt failed, and so what the download loop does next.
struct SingleTransferFailure {
    // terminal ends the download with an exception, transientNetwork uses up one retry delay and
    // moves to the next candidate, rangeNotSatisfiable drops the partial files and starts over
    // once, and cancelled becomes AppUpdateCancelled.
    enum class Case { terminal, transientNetwork, rangeNotSatisfiable, cancelled };
    Case kind = Case::transientNetwork;
    // Read by the download loop for terminal failures alone; the other cases leave it at its
    // default.
    AppUpdateInstallError error;
    static SingleTransferFailure terminal(Kind kind) { return {Case::terminal, AppUpdateInstallError::of(kind)}; }
    static SingleTransferFailure terminal(AppUpdateInstallError error) { return {Case::terminal, std::move(error)}; }
    static SingleTransferFailure of(Case kind) { return {kind, {}}; }
};

// Strict decimal parse for header values: blanks around the number are tolerated, anything else is
// not. " 1000 " gives 1000, while "*", "12x" and an empty text give nothing.
std::optional<long long> parseInteger(std::string_view text) {
    text = std::string_view(text).substr(0);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(std::string(text), &used);
        // stoll stops quietly at the first character it cannot use, so "12x" would read as 12;
        // comparing the used length with the text's rejects it.
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (...) {
        // stoll throws both for text without a number and for a value too large for long long;
        // either counts as no number.
        return std::nullopt;
    }
}

// The size of the whole file, or -1.
long long resolveExpectedTotalBytes(bool isPartialContent, const UpdateHttp::Head& head, long long initialOffset) {
    if (isPartialContent) {
        // For a resumed transfer the number after the slash is already the whole size: "bytes
        // 600-999/1000" gives 1000. A total of "*" does not parse and falls through to the length
        // below.
        if (auto range = head.header("content-range")) {
            const auto slash = range->rfind('/');
            if (slash != std::string::npos) {
                if (auto total = parseInteger(range->substr(slash + 1)); total && *total > 0) return *total;
            }
        }
    }
    if (!head.contentLength || *head.contentLength < 1) return -1;
    // Content-Length counts just the bytes of this answer, so the bytes already on disk are added:
    // 400 more after an offset of 600 make 1000. For a full answer the caller passes offset 0.
    return *head.contentLength + initialOffset;
}

// The first byte a 206 answer carries, from "bytes FIRST-LAST/TOTAL".
std::optional<long long> contentRangeStart(const UpdateHttp::Head& head) {
    const auto range = head.header("content-range");
    if (!range || !range->starts_with("bytes ")) return std::nullopt;
    const auto dash = range->find('-');
    if (dash == std::string::npos) return std::nullopt;
    // The prefix "bytes " is 6 characters long, so the text from there to the first dash is the
    // start: in "bytes 600-999/1000" the dash is at 9 and the 3 characters "600" are parsed.
    return parseInteger(range->substr(6, dash - 6));
}

// `present` tells a missing header from an empty one, since both return an empty string; the
// metadata stores the value only when the header was there.
std::string trimmedHeader(const UpdateHttp::Head& head, const std::string& name, bool& present) {
    const auto value = head.header(name);
    present = value.has_value();
    return value ? PatternText::trimmingWhitespaceAndNewlines(*value) : std::string();
}

// Elapsed time from b to a, so the later moment goes first.
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(a - b).count(); }

// The cache folder is a real folder of this user that nobody else can enter: no other user can
// plant a name in it that the download would follow. None when it is; else why not.
std::optional<AppUpdateInstallError> ensurePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // The error is not acted on here: what counts is what stands at the path afterwards, which
    // lstat looks at next.
    std::filesystem::create_directories(folder, error);
    struct stat info {};
    // lstat and not stat, so that a link at this path is seen as a link and refused below, instead
    // of being judged by the folder it points to.
    if (::lstat(folder.c_str(), &info) != 0) {
        // The creation error comes first because it holds the reason; lstat would mostly say just
        // that nothing is there.
        const int code = error ? error.value() : errno;
        FenroLog::error("Update", fmt::format("Could not make the update folder {}: {}", folder.string(), std::strerror(code)));
        return AppUpdateInstallError::ofFileError(code, folder);
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        FenroLog::error("Update", "The update folder is a link, not a folder, or another user's: " + folder.string());
        return AppUpdateInstallError::because(Kind::installFailed, AppUpdateInstallError::Cause::unsafeFolder, folder.string());
    }
    // The mask 0077 picks out the group and other permissions. A folder with 0755 leaves 0055, so
    // it is narrowed to 0700; one that already has 0700 gives 0 and is left alone.
    if ((info.st_mode & 0077) == 0 || ::chmod(folder.c_str(), 0700) == 0) return std::nullopt;
    return AppUpdateInstallError::ofFileError(errno, folder);
}

// A file operation's failure at `place`, logged with the system's words.
AppUpdateInstallError fileFailure(int code, const std::filesystem::path& place, const char* operation) {
    FenroLog::error("Update", fmt::format("Update file operation failed ({} {}): {}", operation, place.string(), std::strerror(code)));
    // `code` arrives as an argument because logging may change errno. The error carries the folder
    // holding the file, not the file itself.
    return AppUpdateInstallError::ofFileError(code, place.parent_path());
}

// The address a download was sent to and refused, told as such.
AppUpdateInstallError refusedAddress(const std::string& address) {
    FenroLog::error("Update", "The download was sent to an address that is not allowed: " + address);
    return AppUpdateInstallError::because(Kind::invalidDownloadURL, AppUpdateInstallError::Cause::refusedAddress, address);
}

// A file of the transfer that is anything but a plain file (a link, a folder) is not ours to use.
bool isPlainFileOrAbsent(const std::filesystem::path& file) {
    struct stat info {};
    // A missing file is fine, as the transfer will create it. Failing to look for another reason,
    // such as a denied folder, counts as not usable.
    if (::lstat(file.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

// A new file at `file`, made here and now: whatever stood at the name is removed first, and the
// open never follows a link nor takes over a file made in between.
int createFreshFile(const std::filesystem::path& file) {
    ::unlink(file.c_str());
    // O_EXCL makes the open fail if a name reappears after the unlink, and mode 0600 keeps the
    // file to this user.
    return ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

// All that one attempt needs. The raw pointers borrow the caller's request, options and progress
// callback, so the struct must not outlive the download call that fills it in.
struct TransferInputs {
    std::string candidate;
    std::filesystem::path partFile, metaFile;
    // Length of the partial file when the attempt starts; 0 asks for the whole archive and leaves
    // out the resume headers.
    long long initialOffset = 0;
    const AppUpdateDownloadRequest* request = nullptr;
    double stallTimeoutSeconds = 45;
    const AppUpdateTransferOptions* options = nullptr;
    // Set only when resuming, as its sole use in the attempt is the validator for If-Range.
    std::optional<PartialDownloadMetadata> metadata;
    const AppUpdateProgress* onProgress = nullptr;
    AppUpdateCancelFlag cancel;
};

// The headers that resume a partial file: its range, and the validator that makes the server send
// the whole file again when the file changed since.
void addResumeHeaders(UpdateHttp::Request& http, const TransferInputs& in) {
    if (in.initialOffset > 0) {
        http.headers.push_back("Range: bytes=" + std::to_string(in.initialOffset) + "-");
        if (in.metadata) {
            std::string upper = in.metadata->etag.value_or("");
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // HTTP does not allow a weak tag in If-Range, as it does not promise identical bytes.
            // The tag is compared in upper case so that "w/" is caught too; the modification date
            // is then used in its place. With neither, the range goes out without a validator.
            if (in.metadata->etag && !in.metadata->etag->empty() && !upper.starts_with("W/")) {
                http.headers.push_back("If-Range: " + *in.metadata->etag);
            } else if (in.metadata->lastModified && !in.metadata->lastModified->empty()) {
                http.headers.push_back("If-Range: " + *in.metadata->lastModified);
            }
        }
    }
}

// What the next attempt needs to resume this transfer, written beside the partial file.
void writePartialMetadata(const TransferInputs& in, const UpdateHttp::Head& head, long long total) {
    std::error_code error;
    PartialDownloadMetadata metadata;
    // Version and digest come from the request, the rest from the server's answer. On a later run
    // the stored digest is what tells that a partial file belongs to a different archive.
    metadata.version = in.request->version;
    metadata.expectedSHA256 = in.request->expectedSHA256;
    bool present = false;
    std::string etag = trimmedHeader(head, "etag", present);
    if (present) metadata.etag = etag;
    std::string lastModified = trimmedHeader(head, "last-modified", present);
    if (present) metadata.lastModified = lastModified;
    metadata.totalBytes = total;
    metadata.sourceURL = head.url;
    {
        // Written under a temporary name and renamed over the real one, so a reader finds either
        // the old metadata or the complete new one, never half of it. A short write skips the
        // rename.
        const auto temporary = in.metaFile.string() + ".tmp";
        const std::string text = metadata.encode();
        const int out = createFreshFile(temporary);
        if (out >= 0) {
            const bool written = ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(out);
            if (written) std::filesystem::rename(temporary, in.metaFile, error);
        }
    }
}

// One GET of one candidate, fresh or from `initialOffset`, streamed into the partial file. None
// means success.
std::optional<SingleTransferFailure> runTransfer(const TransferInputs& in) {
    const long long maxBytes = AppUpdateInstaller::maxDownloadBytes;
    std::optional<SingleTransferFailure> failure;
    int descriptor = -1;
    long long received = 0;
    long long expectedTotal = -1;
    // Set once the head has passed every check and the file is open; without it a completed
    // request does not count as a download.
    bool accepted = false;
    // The stall watch: a window of `stallTimeoutSeconds` in which fewer than the minimum rate's
    // bytes arrived ends the transfer, however steadily a trickle keeps coming; and so does
    // `stallTimeoutSeconds` without a single byte, wherever the window stands.
    auto windowStart = Clock::now();
    auto lastByte = windowStart;
    long long windowBytes = 0;
    // Bytes that must arrive in each window: the window's length in seconds times the minimum
    // rate, so a longer stall timeout asks for proportionally more.
    const double windowMinimum = in.stallTimeoutSeconds * static_cast<double>(AppUpdateInstaller::minimumTransferBytesPerSecond);
    auto lastEmit = Clock::time_point{};
    // Callbacks end the transfer by returning false, which alone does not say why. The reason is
    // kept here and, after the request returns, takes precedence over the result's own kind.
    auto refuse = [&](SingleTransferFailure f) {
        failure = f;
        return false;
    };
    auto report = [&](long long count) {
        if (!*in.onProgress) return;
        std::optional<double> fraction;
        // With no known size the fraction stays empty and the callback gets -1 as the total. The
        // clamp keeps the fraction at 1.0 if more bytes arrive than were announced.
        if (expectedTotal >= 1) fraction = std::clamp(static_cast<double>(count) / static_cast<double>(expectedTotal), 0.0, 1.0);
        (*in.onProgress)(fraction, count, expectedTotal);
    };

    UpdateHttp::Request http;
    http.url = in.candidate;
    http.headers = {"Cache-Control: no-cache"};
    addResumeHeaders(http, in);
    // A full day in seconds, so that a large archive on a slow line is not cut off by total
    // duration; the stall watch is what ends a dead transfer.
    http.timeoutSeconds = 86'400;
    http.connectTimeoutSeconds = in.stallTimeoutSeconds;
    http.certificateAuthoritiesPEM = in.options->certificateAuthoritiesPEM;
    http.cancel = in.cancel;
    const auto& hosts = in.request->allowedHosts;
    std::string refused;
    // Checks an address against the allowed hosts before it is used, and keeps a refused one so
    // that the error after the request can name it.
    http.isAllowed = [&hosts, &windowStart, &windowBytes, &lastByte, &refused](const std::string& address) {
        if (!AppUpdateInstaller::isSafeHTTPSURL(address, hosts)) {
            refused = address;
            return false;
        }
        // Each permitted address starts the stall clocks afresh, so time spent on an earlier hop
        // is not charged to the next server.
        windowStart = Clock::now();
        lastByte = windowStart;
        windowBytes = 0;
        return true;
    };
    // Decides from the status line and headers whether to take the body. All checks on the answer
    // come before the file is opened, because opening a fresh file deletes the old one: a refused
    // answer leaves the bytes already downloaded in place.
    http.onHead = [&](const UpdateHttp::Head& head) {
        // The address that finally answered is checked as well, not just those passed on the way.
        if (!AppUpdateInstaller::isSafeHTTPSURL(head.url, hosts)) return refuse(SingleTransferFailure::terminal(refusedAddress(head.url)));
        long long writeOffset = 0;
        bool partial = false;
        // A 200 can also answer a resume request, when the validator no longer matches or the
        // server ignores ranges. The body is then the whole file, so writing starts at 0 in a new
        // file.
        if (head.status == 200) {
            writeOffset = 0;
        } else if (head.status == 206 && in.initialOffset > 0) {
            // A range that does not start where the file ends would splice the wrong bytes in.
            if (contentRangeStart(head) != in.initialOffset) return refuse(SingleTransferFailure::of(SingleTransferFailure::Case::rangeNotSatisfiable));
            writeOffset = in.initialOffset;
            partial = true;
        } else if (head.status == 403 || head.status == 404) {
            // Treated as final: the loop throws without trying another candidate, but the partial
            // file is kept.
            return refuse(SingleTransferFailure::terminal(Kind::networkFailed));
        } else if (head.status == 416 && in.initialOffset > 0) {
            // The server has nothing from this offset on, for instance because the partial file is
            // already as long as the archive. The loop drops the file and asks again from byte 0.
            return refuse(SingleTransferFailure::of(SingleTransferFailure::Case::rangeNotSatisfiable));
        } else {
            return refuse(SingleTransferFailure::of(SingleTransferFailure::Case::transientNetwork));
        }
        const long long total = resolveExpectedTotalBytes(partial, head, writeOffset);
        // The announced size is checked here, before anything is written; the data callback checks
        // the real count again, since the size may be unknown (-1) or wrong.
        if (total > maxBytes) return refuse(SingleTransferFailure::terminal(Kind::integrityCheckFailed));
        if (auto unusable = ensurePrivateFolder(in.partFile.parent_path())) return refuse(SingleTransferFailure::terminal(*unusable));
        // A resumed file is opened without O_CREAT: if it has vanished since its length was read,
        // the open fails rather than appending the tail to an empty file.
        descriptor = partial ? ::open(in.partFile.c_str(), O_WRONLY | O_CLOEXEC | O_APPEND | O_NOFOLLOW) : createFreshFile(in.partFile);
        if (descriptor < 0) return refuse(SingleTransferFailure::terminal(fileFailure(errno, in.partFile, "open")));
        if (partial && ::lseek(descriptor, 0, SEEK_END) < 0) return refuse(SingleTransferFailure::terminal(fileFailure(errno, in.partFile, "seek")));
        writePartialMetadata(in, head, total);
        received = writeOffset;
        expectedTotal = total;
        accepted = true;
        windowStart = Clock::now();
        lastByte = windowStart;
        windowBytes = 0;
        // On a resume the progress starts where the last attempt stopped: 600 of 1000 bytes shows
        // 0.6 before new data arrives.
        if (writeOffset != 0) report(writeOffset);
        return true;
    };
    http.onData = [&](const char* data, std::size_t length) {
        if (length == 0) return true;
        windowBytes += static_cast<long long>(length);
        const long long count = received + static_cast<long long>(length);
        // Checked before the write, so the file does not grow past the limit even when the server
        // sends more than it announced.
        if (count > maxBytes) return refuse(SingleTransferFailure::terminal(Kind::integrityCheckFailed));
        if (descriptor >= 0) {
            std::size_t written = 0;
            while (written < length) {
                // write may take fewer bytes than offered, so the rest is offered again; an
                // interrupted call is simply repeated. A result of 0 sets no errno and is reported
                // as a full disk.
                const ssize_t n = ::write(descriptor, data + written, length - written);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return refuse(SingleTransferFailure::terminal(fileFailure(n < 0 ? errno : ENOSPC, in.partFile, "write")));
                written += static_cast<std::size_t>(n);
            }
        }
        received = count;
        const auto now = Clock::now();
        lastByte = now;
        // Limits progress calls to one per 0.08 seconds, about 12 a second. The chunk that reaches
        // the known total is reported regardless, so the last call shows completion.
        if ((expectedTotal < 1 || count < expectedTotal) && seconds(now, lastEmit) < 0.08) return true;
        lastEmit = now;
        report(count);
        return true;
    };
    // Runs the stall watch independently of arriving data, so it also catches a server that
    // accepts the connection and then sends nothing. A reason recorded earlier is not overwritten.
    http.onTick = [&] {
        const auto now = Clock::now();
        if (seconds(now, lastByte) >= in.stallTimeoutSeconds) {
            if (!failure) failure = SingleTransferFailure::of(SingleTransferFailure::Case::transientNetwork);
            return false;
        }
        if (seconds(now, windowStart) < in.stallTimeoutSeconds) return true;
        if (static_cast<double>(windowBytes) < windowMinimum) {
            if (!failure) failure = SingleTransferFailure::of(SingleTransferFailure::Case::transientNetwork);
            return false;
        }
        // The window held enough bytes, so a new one starts at zero: a fast stretch earlier does
        // not make up for a slow one later.
        windowStart = now;
        windowBytes = 0;
        return true;
    };
    const auto result = UpdateHttp::perform(http);
    bool touched = false;
    if (descriptor >= 0) {
        ::fsync(descriptor);
        // The bytes written must be the file's and the file still the name's: a writer that does
        // not take the lock (an older program) may have replaced or extended it meanwhile. Such a
        // file is started over, not verified and mistaken for a forged one.
        struct stat mine {}, named {};
        // Inode and device show whether the name still leads to the file that was written; the
        // size must equal the bytes counted, including those from before a resume. A failed lookup
        // counts as changed.
        touched = ::fstat(descriptor, &mine) != 0 || ::lstat(in.partFile.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
                  mine.st_dev != named.st_dev || mine.st_size != received;
        ::close(descriptor);
    }
    // Comes before the result's kind, which would show a transfer stopped by a callback without
    // the reason.
    if (failure) return failure;
    if (touched) {
        FenroLog::warning("Update", "The partial download was changed by another writer; starting it over");
        return SingleTransferFailure::of(SingleTransferFailure::Case::rangeNotSatisfiable);
    }
    using R = UpdateHttp::Result::Kind;
    switch (result.kind) {
        case R::blockedRedirect: return SingleTransferFailure::terminal(refusedAddress(refused));
        case R::cancelled: return SingleTransferFailure::of(SingleTransferFailure::Case::cancelled);
        case R::completed:
            // A connection can end cleanly and still be short: 900 of 1000 expected bytes is a
            // transient failure, and the next attempt resumes at 900. With an unknown total, one
            // byte or more is enough.
            if (accepted && received >= 1 && received <= maxBytes && !(expectedTotal > 0 && received < expectedTotal)) return std::nullopt;
            return SingleTransferFailure::of(SingleTransferFailure::Case::transientNetwork);
        default: return SingleTransferFailure::of(SingleTransferFailure::Case::transientNetwork);
    }
}

// A null flag means the caller cannot cancel.
bool cancelled(const AppUpdateCancelFlag& cancel) { return cancel && cancel->load(); }

// Sleeps, waking early for a cancellation; false when cancelled.
bool sleepUnlessCancelled(std::uint64_t nanoseconds, const AppUpdateCancelFlag& cancel) {
    const auto until = Clock::now() + std::chrono::nanoseconds(nanoseconds);
    while (Clock::now() < until) {
        if (cancelled(cancel)) return false;
        // Sleeps in slices of at most 20 ms, so a cancellation is noticed within about that time:
        // a 50 ms wait becomes roughly 20, 20 and 10.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(20), until - Clock::now()));
    }
    return !cancelled(cancel);
}

// Copies the finished file to the destination; a failure throws with the system's own error
// number (a full disk must read as one, which the library's copy does not keep).
void copyWhole(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto fail = [&](int code) { throw std::filesystem::filesystem_error("copy", from, to, std::error_code(code, std::system_category())); };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) fail(errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        // close may overwrite errno, so the code is saved first; the same holds for the read,
        // write and fsync failures below.
        const int code = errno;
        ::close(in);
        fail(code);
    }
    const auto closeBoth = [&] {
        ::close(in);
        ::close(out);
    };
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            closeBoth();
            fail(code);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int code = w < 0 ? errno : ENOSPC;
                closeBoth();
                fail(code);
            }
            done += w;
        }
    }
    // Syncing here brings out write errors that the system had deferred. EINVAL means that the
    // target does not support syncing, which is no failure of the copy.
    if (::fsync(out) != 0 && errno != EINVAL) {
        const int code = errno;
        closeBoth();
        fail(code);
    }
    closeBoth();
}

// Puts the finished file at the destination, replacing what stood there. In a cache folder the
// partial file and its metadata stay, so another program or a later run can use the finished
// download; otherwise the file is moved and its metadata removed. Failures throw filesystem_error,
// except for the metadata, whose removal is best effort.
void placeFile(const std::filesystem::path& part, const std::filesystem::path& meta, const std::filesystem::path& destination, bool cached) {
    std::error_code error;
    if (std::filesystem::exists(destination, error)) std::filesystem::remove(destination);
    if (cached) {
        copyWhole(part, destination);
    } else {
        std::filesystem::rename(part, destination);
        std::filesystem::remove(meta, error);
    }
}

} // namespace

// Times one small request to a candidate, from connecting to the end of the sample. Any failure,
// disallowed address or status other than 200 and 206 gives no value, which ranks the candidate
// last rather than excluding it.
std::optional<double> AppUpdateInstaller::probeCandidateLatency(const std::string& candidate, const UpdateHostSet& allowedHosts,
                                                                const AppUpdateTransferOptions& options, double timeoutSeconds,
                                                                const AppUpdateCancelFlag& cancel) {
    if (!isSafeHTTPSURL(candidate, allowedHosts)) return std::nullopt;
    UpdateHttp::Request request;
    request.url = candidate;
    request.headers = {"Range: bytes=0-0", "Cache-Control: no-cache"};
    request.timeoutSeconds = timeoutSeconds;
    request.certificateAuthoritiesPEM = options.certificateAuthoritiesPEM;
    request.cancel = cancel;
    request.isAllowed = [&allowedHosts](const std::string& address) { return isSafeHTTPSURL(address, allowedHosts); };
    // A server that ignores the range sends the whole archive: a small sample of it is read and
    // dropped, and the probe counts as answered once it has it.
    std::size_t sampled = 0;
    // Stopping from the data callback keeps the request from ending as completed, so this flag
    // tells a full sample from a broken connection.
    bool sampleComplete = false;
    request.onData = [&sampled, &sampleComplete](const char*, std::size_t length) {
        sampled += length;
        if (sampled < probeSampleBytes) return true;
        sampleComplete = true;
        return false;
    };
    const auto start = Clock::now();
    const auto result = UpdateHttp::perform(request);
    if ((result.kind != UpdateHttp::Result::Kind::completed && !sampleComplete) || !result.head) return std::nullopt;
    const auto& head = *result.head;
    if (!isSafeHTTPSURL(head.url, allowedHosts) || (head.status != 200 && head.status != 206)) return std::nullopt;
    return seconds(Clock::now(), start);
}

// Probes all candidates at once, one thread each, so the wait is that of the slowest probe and not
// the sum. With A at 0.4 s, B silent and C at 0.1 s, the order is C, A, B.
std::vector<std::string> AppUpdateInstaller::rankCandidateURLsByLatency(const std::vector<std::string>& candidates, const UpdateHostSet& allowedHosts,
                                                                        const AppUpdateTransferOptions& options, double timeoutSeconds,
                                                                        const AppUpdateCancelFlag& cancel) {
    if (candidates.size() < 2) return candidates;
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> answered; // in the order they finish
    std::vector<std::thread> probes;
    for (const auto& candidate : candidates) {
        probes.emplace_back([&, candidate] {
            if (auto latency = probeCandidateLatency(candidate, allowedHosts, options, timeoutSeconds, cancel)) {
                std::lock_guard guard(mutex);
                answered.emplace_back(candidate, *latency);
            }
        });
    }
    // Once every thread has been joined, `answered` has no other user and is read without the
    // mutex.
    for (auto& probe : probes) probe.join();
    std::stable_sort(answered.begin(), answered.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::string> ranked;
    for (const auto& [url, latency] : answered) ranked.push_back(url);
    for (const auto& candidate : candidates) {
        // Candidates without an answer follow in their given order: a failed probe does not prove
        // that the download would fail too.
        if (std::find(ranked.begin(), ranked.end(), candidate) == ranked.end()) ranked.push_back(candidate);
    }
    return ranked;
}

// Returns once the archive is at the destination and throws otherwise: AppUpdateCancelled for a
// cancellation, AppUpdateInstallFailure for the rest. With n retry delays there are at most n + 1
// attempts, plus one restart from byte 0 that costs no delay.
void AppUpdateInstaller::downloadResumableLive(const AppUpdateDownloadRequest& request, const std::filesystem::path& destination,
                                               const std::optional<std::filesystem::path>& cacheDirectory, const AppUpdateTransferOptions& options,
                                               double stallTimeoutSeconds, const std::vector<std::uint64_t>& retryDelaysNanoseconds,
                                               const AppUpdateProgress& onProgress, const AppUpdateCancelFlag& cancel) {
    std::vector<std::string> kept;
    for (const auto& candidate : request.candidateURLs)
        if (isSafeHTTPSURL(candidate, request.allowedHosts)) kept.push_back(candidate);
    if (kept.empty()) throw AppUpdateInstallFailure(Kind::invalidDownloadURL);
    const auto ranked = rankCandidateURLsByLatency(kept, request.allowedHosts, options, 2.5, cancel);
    const auto [partFile, metaFile] = partialDownloadPaths(request, destination, cacheDirectory);
    const bool cached = cacheDirectory.has_value();
    if (cached) {
        if (auto unusable = ensurePrivateFolder(*cacheDirectory)) throw AppUpdateInstallFailure(*unusable);
    }
    // Held until the file is placed: another program of this install fetching the same release
    // waits (and says so), then takes the finished file or resumes where this one stopped.
    PartialDownloadWait wait{true, 2 * std::max(stallTimeoutSeconds, 0.2), [&onProgress] {
                                 // The byte count carries a marker here, not a size, so a progress
                                 // callback must compare it with waitingForAnotherProgramBytes
                                 // before showing it.
                                 if (onProgress) onProgress(std::nullopt, waitingForAnotherProgramBytes, -1);
                             }};
    // Without a cache folder no lock is taken, and the empty descriptor makes the cleanup below do
    // nothing.
    const auto lock = cached ? lockPartialDownload(partFile, wait, cancel) : platform::FileDescriptor();
    // The lock goes with the partial files: once they are gone (dropped as unusable) its name is
    // removed while it is still held; a waiter that gets the old file finds it unnamed.
    struct LockWithFiles {
        // References only, so this object must be declared after the lock and the paths: locals
        // are destroyed in reverse order, which runs this destructor while the lock is still held.
        const platform::FileDescriptor& lock;
        const std::filesystem::path &part, &meta;
        ~LockWithFiles() {
            // symlink_status looks at the name itself, so even a link to nowhere counts as a file
            // that is still there.
            if (lock && !std::filesystem::exists(std::filesystem::symlink_status(part)) && !std::filesystem::exists(std::filesystem::symlink_status(meta)))
                ::unlink(partialDownloadLockPath(part).c_str());
        }
    } lockWithFiles{lock, partFile, metaFile};
    std::size_t attempt = 0;
    bool rangeResetDone = false;
    while (true) {
        if (cancelled(cancel)) throw AppUpdateCancelled();
        // Each counted attempt moves on to the next candidate and wraps around: with two, attempts
        // 0, 1 and 2 use the first, the second and the first again. The partial file carries over
        // between them.
        const std::string& candidate = ranked[attempt % ranked.size()];
        // A link or folder at either name makes both files go, since the metadata is of use only
        // together with the bytes it describes.
        if (!isPlainFileOrAbsent(partFile) || !isPlainFileOrAbsent(metaFile)) removePartialDownloadFiles(partFile, metaFile);
        auto metadata = PartialDownloadMetadata::read(metaFile);
        // A different digest means that the partial bytes belong to another archive. If either
        // side has no digest, the files are kept and the resume headers have to detect a change.
        if (metadata && request.expectedSHA256 && metadata->expectedSHA256 && *request.expectedSHA256 != *metadata->expectedSHA256) {
            removePartialDownloadFiles(partFile, metaFile);
            metadata.reset();
        }
        long long offset = 0;
        std::error_code error;
        const auto size = std::filesystem::file_size(partFile, error);
        // An error here usually means that there is no partial file yet; the offset stays 0 and
        // the whole archive is requested.
        if (!error) {
            const auto bytes = static_cast<long long>(size);
            if (bytes > maxDownloadBytes) {
                removePartialDownloadFiles(partFile, metaFile);
                throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
            }
            // The file is already whole, for example because another program finished it while
            // this one waited for the lock, so it is placed without a transfer. Without a recorded
            // total this cannot be known: the transfer then asks for the range after the last
            // byte.
            if (bytes > 0 && metadata && metadata->totalBytes >= 1 && metadata->totalBytes == bytes) {
                try {
                    placeFile(partFile, metaFile, destination, cached);
                } catch (const std::filesystem::filesystem_error& failure) {
                    throw AppUpdateInstallFailure(fileFailure(failure.code().value(), destination, "copy"));
                }
                if (onProgress) onProgress(1.0, bytes, bytes);
                return;
            }
            if (bytes > 0) offset = bytes;
        }
        // The stall timeout is raised to at least 0.2 seconds, because with 0 the first tick would
        // already count as a stall.
        TransferInputs inputs{candidate, partFile, metaFile, offset, &request, std::max(stallTimeoutSeconds, 0.2), &options,
                              offset > 0 ? metadata : std::nullopt, &onProgress, cancel};
        auto failure = runTransfer(inputs);
        if (!failure) {
            try {
                placeFile(partFile, metaFile, destination, cached);
                return;
            } catch (const std::filesystem::filesystem_error& placing) {
                // A full disk stays full on the next try: said at once, with the folder.
                const auto error = fileFailure(placing.code().value(), destination, "copy");
                if (error.cause != AppUpdateInstallError::Cause::none) throw AppUpdateInstallFailure(error);
                // Another placing failure is retried like a network one. If the partial file is
                // still whole and its total is known, the next pass only places it again and does
                // not download it.
                failure = SingleTransferFailure::of(SingleTransferFailure::Case::transientNetwork);
            } catch (const std::exception&) {
                failure = SingleTransferFailure::of(SingleTransferFailure::Case::transientNetwork);
            }
        }
        // Checked before the failure is examined, so a cancellation that surfaced as a network
        // error is still reported as a cancellation.
        if (cancelled(cancel)) throw AppUpdateCancelled();
        switch (failure->kind) {
            case SingleTransferFailure::Case::transientNetwork: break;
            case SingleTransferFailure::Case::rangeNotSatisfiable:
                removePartialDownloadFiles(partFile, metaFile);
                // One restart is allowed for the whole download, not one per candidate; a second
                // range failure ends it, which keeps this branch from looping forever, as it uses
                // up no attempt.
                if (rangeResetDone) throw AppUpdateInstallFailure(Kind::networkFailed);
                rangeResetDone = true;
                continue; // the same candidate, from byte 0, at once
            case SingleTransferFailure::Case::cancelled: throw AppUpdateCancelled();
            case SingleTransferFailure::Case::terminal:
                // A refused address or an oversized archive makes the partial bytes worthless.
                // After other final errors, such as a full disk, they stay for a later resume.
                if (failure->error.kind == Kind::invalidDownloadURL || failure->error.kind == Kind::integrityCheckFailed)
                    removePartialDownloadFiles(partFile, metaFile);
                throw AppUpdateInstallFailure(failure->error);
        }
        // The number of delays sets the number of retries: two delays allow three attempts, and an
        // empty list makes the first transient failure final.
        if (attempt >= retryDelaysNanoseconds.size()) throw AppUpdateInstallFailure(Kind::networkFailed);
        const std::uint64_t delay = retryDelaysNanoseconds[attempt];
        std::string delayText = fmt::format("{}", static_cast<double>(delay) / 1e9);
        // Keeps whole seconds looking like decimals in the log: 2000000000 ns gives "2" and
        // becomes "2.0", while 1.5 or a value in exponent form stays as it is.
        if (delayText.find_first_of(".e") == std::string::npos) delayText += ".0";
        FenroLog::warning("Update", fmt::format("更新下载遇到瞬态网络中断，将在 {}s 后自动断点续传重试（第 {}/{} 次）", delayText, attempt + 1,
                                                retryDelaysNanoseconds.size()));
        if (delay > 0 && !sleepUnlessCancelled(delay, cancel)) throw AppUpdateCancelled();
        ++attempt;
    }
}

// Fetches the checksum text that belongs to a download address and returns the digest parsed from
// it. It either returns a digest or throws, so the caller never gets an empty one to compare with.
std::string AppUpdateInstaller::fetchExpectedSHA256Live(const std::string& downloadURL, const UpdateHostSet& allowedHosts,
                                                        const AppUpdateTransferOptions& options, const AppUpdateCancelFlag& cancel) {
    const auto address = checksumURL(downloadURL, allowedHosts);
    if (!address) throw AppUpdateInstallFailure(Kind::invalidDownloadURL);
    UpdateHttp::Request request;
    request.url = *address;
    request.headers = {"Accept: text/plain", "Cache-Control: no-cache"};
    request.timeoutSeconds = 15;
    request.connectTimeoutSeconds = 10;
    request.certificateAuthoritiesPEM = options.certificateAuthoritiesPEM;
    request.cancel = cancel;
    request.isAllowed = [&allowedHosts](const std::string& url) { return isSafeHTTPSURL(url, allowedHosts); };
    // A checksum file is tiny, so the body is limited to 4096 bytes; a larger answer is taken for
    // something else, such as a web page.
    const auto answer = UpdateHttp::fetchSmall(request, 4096);
    using R = UpdateHttp::Result::Kind;
    if (answer.result.kind == R::blockedRedirect) throw AppUpdateInstallFailure(Kind::invalidDownloadURL);
    if (answer.result.kind == R::cancelled) throw AppUpdateCancelled();
    // Tested before the completion check, so an oversized answer is reported as an integrity
    // failure even if the transfer did not end as completed.
    if (answer.tooLarge) throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
    if (answer.result.kind != R::completed || !answer.result.head) throw AppUpdateInstallFailure(Kind::networkFailed);
    if (!isSafeHTTPSURL(answer.result.head->url, allowedHosts)) throw AppUpdateInstallFailure(Kind::invalidDownloadURL);
    // The server was reached but gave no checksum, which counts as a failed integrity check and
    // not as a network failure.
    if (answer.result.head->status != 200) throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
    const auto digest = parseSHA256Digest(answer.body);
    if (!digest) throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
    return *digest;
}

} // namespace morvane::app
