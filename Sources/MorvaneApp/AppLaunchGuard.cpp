#include "MorvaneApp/AppLaunchGuard.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <QCryptographicHash>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <string_view>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvane::app {
namespace {

using SteadyClock = std::chrono::steady_clock;

// An inline pack link may be long; nothing longer is read.
constexpr std::size_t maxRequestLine = 1'500'000;
// One line as it comes ("open " and the line end around the address): what a connection may buffer.
constexpr std::size_t maxLineBytes = maxRequestLine + 16;
// What one connection may queue before its "reopen" line.
constexpr std::size_t maxOpenLinesPerRequest = 32;
constexpr std::size_t maxOpenBytesPerRequest = 4 * maxRequestLine;
// The file in the data folder that names the socket folder when the usual one cannot be used.
constexpr const char* socketFolderRecordName = "instance-folder";

// A folder that only we can enter: a folder (not a link to one), owned by us, no access for group
// or others.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// The folder at `path`, made when missing; none unless it is private.
std::optional<std::string> privateFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    if (isPrivateFolder(path)) return path;
    return std::nullopt;
}

std::optional<sockaddr_un> socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::optional<ucred> peerCredentials(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return credentials;
}

// A request line without the white space around it.
std::string_view trimmedLine(std::string_view line) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = line.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(space) - first + 1);
}

enum class Connect { connected, nobody, full };

// A non-blocking connection to the socket at `path`. A listener whose queue is full makes the
// connect fail with EAGAIN: that is retried until the deadline, then answered `full`.
Connect connectTo(int descriptor, const sockaddr_un& address, SteadyClock::time_point deadline) {
    for (;;) {
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Connect::connected;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return Connect::nobody;
        if (SteadyClock::now() >= deadline) return Connect::full;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Whether a server takes (or queues) connections at `path`: a full queue still means a live one.
bool answers(const std::string& path) {
    const auto address = socketAddress(path);
    if (!address) return false;
    platform::FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!descriptor) return false;
    return connectTo(descriptor.get(), *address, SteadyClock::now() + std::chrono::milliseconds(200)) != Connect::nobody;
}

bool writeAll(int descriptor, const std::string& data, SteadyClock::time_point deadline) {
    std::size_t written = 0;
    while (written < data.size()) {
        const auto count = ::send(descriptor, data.data() + written, data.size() - written, MSG_NOSIGNAL);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) return false;
        pollfd wanted{descriptor, POLLOUT, 0};
        ::poll(&wanted, 1, static_cast<int>(left));
    }
    return true;
}

enum class Answer { acknowledged, closed, none };

// The running instance's answer to a request written whole: "ok", the connection closed without
// it (the instance refused or dropped the connection: the request was not acted on), or nothing
// by the deadline.
Answer readAnswer(int descriptor, SteadyClock::time_point deadline) {
    const std::string expected = AppLaunchGuard::acknowledgement;
    std::string got;
    for (;;) {
        char buffer[16];
        const auto count = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (count > 0) {
            got.append(buffer, static_cast<std::size_t>(count));
            if (got.size() >= expected.size()) return got.compare(0, expected.size(), expected) == 0 ? Answer::acknowledged : Answer::closed;
            if (expected.compare(0, got.size(), got) != 0) return Answer::closed;
            continue;
        }
        if (count == 0) return Answer::closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Answer::closed;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) return Answer::none;
        pollfd wanted{descriptor, POLLIN, 0};
        ::poll(&wanted, 1, static_cast<int>(left));
    }
}

// The socket folder recorded in the data folder, or a new one of our own recorded there. The
// record is read and written under its own lock, so two launches at once agree on one folder.
std::optional<std::string> recordedSocketFolder(const std::string& dataDirectory, const std::string& temporary) {
    std::error_code error;
    std::filesystem::create_directories(dataDirectory, error);
    struct stat info {};
    // Only a folder no one else may write to is trusted to say where our socket is.
    if (::stat(dataDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0022) != 0) {
        return std::nullopt;
    }
    const auto recordPath = (std::filesystem::path(dataDirectory) / socketFolderRecordName).string();
    platform::FileDescriptor record(::open(recordPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record || ::fstat(record.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) return std::nullopt;
    if (::flock(record.get(), LOCK_EX) != 0) return std::nullopt;
    char text[4096];
    const auto count = ::pread(record.get(), text, sizeof text - 1, 0);
    std::string recorded(text, count > 0 ? static_cast<std::size_t>(count) : 0);
    while (!recorded.empty() && (recorded.back() == '\n' || recorded.back() == '\r')) recorded.pop_back();
    if (isPrivateFolder(recorded)) return recorded;
    std::string pattern = fmt::format("{}/fenro-{}-XXXXXX", temporary, ::getuid());
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    const auto line = pattern + "\n";
    if (::ftruncate(record.get(), 0) != 0 || ::pwrite(record.get(), line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
        return std::nullopt;
    }
    ::fsync(record.get());
    FenroLog::warning("Lifecycle", "single-instance socket folder is owned by someone else; using a private folder path=" + pattern);
    return pattern;
}

} // namespace

const std::vector<std::string>& AppLaunchGuard::automationSwitches() {
    static const std::vector<std::string> switches{
        "--capture-screenshots", "--run-e2e-ui-tests",  "--run-e2e-hud-fixes",   "--run-e2e-matrix",
        "--diagnose-minimize",   "--audit-ui-truncation", "--verify-phase1-home", "--verify-p0-p1-fixes"};
    return switches;
}

bool AppLaunchGuard::shouldSkipInteractiveLaunchGuards(bool isTestProcess, const std::vector<std::string>& arguments,
                                                       const Environment& environment) {
    if (isTestProcess) return true;
    if (auto it = environment.find("FENRO_SKIP_LAUNCH_GUARD"); it != environment.end() && it->second == "1") return true;
    // (No bundle on Linux: the "outside an application bundle" rule is left out.)
    const auto& switches = automationSwitches();
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return std::find(switches.begin(), switches.end(), argument) != switches.end();
    });
}

bool AppLaunchGuard::isRelaunchEnvironment(const Environment& environment) {
    for (const char* name : {"FENRO_RELAUNCHING", "FENRO_RELAUNCHED_FROM_DMG"}) {
        if (auto it = environment.find(name); it != environment.end() && it->second == "1") return true;
    }
    return false;
}

AppLaunchGuard::Environment AppLaunchGuard::processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::string AppLaunchGuard::instanceSocketPath(const std::string& dataDirectory) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temporary = std::getenv("TMPDIR");
    return instanceSocketPath(dataDirectory, runtime ? runtime : "", temporary ? temporary : "");
}

std::string AppLaunchGuard::instanceSocketPath(const std::string& dataDirectory, const std::string& runtimeDirectory,
                                               const std::string& temporaryDirectory) {
    // One instance per user and data folder: two runs with separate homes (tests) do not meet.
    const auto digest = QCryptographicHash::hash(QByteArray::fromStdString(dataDirectory), QCryptographicHash::Sha256)
                            .toHex()
                            .left(12)
                            .toStdString();
    std::optional<std::string> folder;
    // A folder the socket and the lock cannot be made in (a runtime folder on a read-only mount)
    // is passed over: every launch would find the lock untakeable there.
    const auto writable = [](const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0; };
    if (isPrivateFolder(runtimeDirectory) && writable(runtimeDirectory)) folder = runtimeDirectory;
    const std::string temporary = temporaryDirectory.empty() || temporaryDirectory.front() != '/' ? "/tmp" : temporaryDirectory;
    if (!folder) {
        folder = privateFolder(fmt::format("{}/fenro-{}", temporary, ::getuid()));
        if (folder && !writable(*folder)) folder.reset();
    }
    // The usual name is someone else's (or not private): never that one.
    if (!folder) folder = recordedSocketFolder(dataDirectory, temporary);
    if (!folder) {
        FenroLog::error("Lifecycle", "no private single-instance socket folder; this run takes no requests from other instances");
        return {};
    }
    return fmt::format("{}/fenro-{}.instance", *folder, digest);
}

std::string AppLaunchGuard::instanceLockPath(const std::string& socketPath) {
    constexpr std::string_view suffix = ".instance";
    if (socketPath.ends_with(suffix)) return socketPath.substr(0, socketPath.size() - suffix.size()) + ".lock";
    return socketPath + ".lock";
}

bool AppLaunchGuard::lockIsALink(const std::string& socketPath) {
    struct stat status {};
    return !socketPath.empty() && ::lstat(instanceLockPath(socketPath).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

platform::FileDescriptor AppLaunchGuard::tryLockInstance(const std::string& socketPath) {
    bool cannotBeMade = false;
    return tryLockInstance(socketPath, cannotBeMade);
}

platform::FileDescriptor AppLaunchGuard::tryLockInstance(const std::string& socketPath, bool& cannotBeMade) {
    cannotBeMade = false;
    if (socketPath.empty()) return {};
    const auto path = instanceLockPath(socketPath);
    platform::FileDescriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        // No other process holds anything here: the lock file itself cannot be had. A link in its
        // place is not followed, and not taken for that: someone put it there.
        cannotBeMade = errno != ELOOP;
        return {};
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        cannotBeMade = errno != EWOULDBLOCK;
        return {};
    }
    return lock;
}

std::vector<std::string> AppLaunchGuard::requestBatches(const std::vector<std::string>& openURLs) {
    std::vector<std::string> batches(1);
    std::size_t lines = 0;
    std::size_t bytes = 0;
    for (const auto& url : openURLs) {
        if (url.find('\n') != std::string::npos || url.size() > maxRequestLine) continue;
        const std::string line = "open " + url + "\n";
        // What one request of the running instance may hold: past it, this request ends and the
        // next one carries on.
        if (lines == maxOpenLinesPerRequest || bytes + line.size() > maxOpenBytesPerRequest) {
            batches.back() += continuedRequest;
            batches.emplace_back();
            lines = 0;
            bytes = 0;
        }
        batches.back() += line;
        ++lines;
        bytes += line.size();
    }
    batches.back() += reopenRequest;
    return batches;
}

AppLaunchGuard::HandOver AppLaunchGuard::handOver(const std::string& socketPath, const std::vector<std::string>& openURLs,
                                                  double timeoutSeconds, std::optional<double> answerSeconds, std::size_t* acknowledgedURLs,
                                                  pid_t* serverPID) {
    if (acknowledgedURLs) *acknowledgedURLs = 0;
    const auto address = socketAddress(socketPath);
    if (!address) return HandOver::noInstance;
    platform::FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!descriptor) return HandOver::noInstance;
    const auto after = [](double seconds) {
        return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    };
    switch (connectTo(descriptor.get(), *address, after(timeoutSeconds))) {
        case Connect::nobody: return HandOver::noInstance;
        case Connect::full: return HandOver::notAnswering;
        case Connect::connected: break;
    }
    // Our request (the addresses among it) goes to a server of this user only.
    const auto peer = peerCredentials(descriptor.get());
    if (!peer || peer->uid != ::getuid()) {
        FenroLog::warning("Lifecycle", "single-instance socket server is not this user; request not handed over path=" + socketPath);
        return HandOver::foreignPeer;
    }
    if (serverPID) *serverPID = peer->pid;
    // One request after another on this connection, each answered before the next goes: many
    // files opened at once are taken in as many requests as they need.
    std::size_t acknowledged = 0;
    for (const auto& batch : requestBatches(openURLs)) {
        if (!writeAll(descriptor.get(), batch, after(timeoutSeconds))) return HandOver::notAnswering;
        switch (readAnswer(descriptor.get(), after(answerSeconds.value_or(timeoutSeconds)))) {
            case Answer::acknowledged: break;
            case Answer::closed: return HandOver::notAnswering;
            case Answer::none:
                FenroLog::warning("Lifecycle", "single-instance request sent but not confirmed path=" + socketPath);
                return HandOver::unacknowledged;
        }
        // The addresses the running instance now holds: a later attempt never sends them again.
        // (Each of its lines is one address, but for the last, which ends it.)
        acknowledged += static_cast<std::size_t>(std::ranges::count(batch, '\n')) - 1;
        if (acknowledgedURLs) *acknowledgedURLs = acknowledged;
    }
    return HandOver::handedOver;
}

AppLaunchGuard::Claim AppLaunchGuard::claimInstance(const Environment& environment, bool skipHandOver,
                                                    const std::string& socketPath, const std::vector<std::string>& openURLs) {
    return claimInstance(environment, skipHandOver, socketPath, openURLs, Timing{});
}

AppLaunchGuard::Claim AppLaunchGuard::claimInstance(const Environment& environment, bool skipHandOver,
                                                    const std::string& socketPath, const std::vector<std::string>& openURLs,
                                                    Timing timing) {
    if (socketPath.empty()) return {Decision::runUnguarded, {}};
    if (skipHandOver) {
        auto lock = tryLockInstance(socketPath);
        if (!lock) return {Decision::runUnguarded, {}};
        return {Decision::runHere, std::move(lock)};
    }
    if (isRelaunchEnvironment(environment)) {
        // The old instance is on its way out: give it 20 × 0.1 s.
        for (int attempt = 0; attempt < 20 && answers(socketPath); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const auto giveUp =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timing.patienceSeconds));
    // What the running instance has not acknowledged yet: an attempt cut off after some of its
    // requests were answered sends only the rest again.
    std::vector<std::string> remaining;
    for (const auto& url : openURLs) {
        if (url.find('\n') == std::string::npos && url.size() <= maxRequestLine) remaining.push_back(url);
    }
    for (int attempt = 1;; ++attempt) {
        // The answer may take until the end of the patience: a busy instance still answers.
        const double left = std::chrono::duration<double>(giveUp - SteadyClock::now()).count();
        std::size_t acknowledged = 0;
        pid_t serverPID = 0;
        const auto result =
            handOver(socketPath, remaining, timing.attemptSeconds, std::max(timing.attemptSeconds, left), &acknowledged, &serverPID);
        remaining.erase(remaining.begin(), remaining.begin() + static_cast<std::ptrdiff_t>(std::min(acknowledged, remaining.size())));
        if (result == HandOver::handedOver) {
            FenroLog::info("Lifecycle",
                           "SingleInstanceGuard: detected existing Fenro instance (pid=" + std::to_string(serverPID) +
                               "); forwarding focus and exiting duplicate.");
            return {Decision::handedOver, {}};
        }
        if (result == HandOver::unacknowledged) {
            // Sent whole and perhaps acted on later: sending it again could act on it twice.
            FenroLog::error("Lifecycle", "another Fenro instance took the request without confirming; this start quits socket=" + socketPath);
            return {Decision::notAnswering, {}};
        }
        // Whoever holds the lock is the instance of this data folder, answering or not.
        bool cannotBeMade = false;
        if (auto lock = tryLockInstance(socketPath, cannotBeMade)) return {Decision::runHere, std::move(lock)};
        if (lockIsALink(socketPath)) {
            FenroLog::error("Lifecycle", fmt::format("the instance lock {} is a link, not a file of Fenro's own; this start quits",
                                                     instanceLockPath(socketPath)));
            return {Decision::lockIsALink, {}};
        }
        // A lock that cannot be made at all (its folder is read-only or gone) is held by no one:
        // with nobody answering there is no other instance, and this launch runs without the guard.
        if (cannotBeMade && result == HandOver::noInstance) {
            FenroLog::warning("Lifecycle", fmt::format("The instance lock {} cannot be made ({}); running without the single-instance guard",
                                                       instanceLockPath(socketPath), std::strerror(errno)));
            return {Decision::runUnguarded, {}};
        }
        if (SteadyClock::now() >= giveUp) {
            FenroLog::error("Lifecycle", fmt::format("another Fenro instance is running but does not answer ({} tries); this start quits socket={}",
                                                     attempt, socketPath));
            return {Decision::notAnswering, {}};
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(timing.retrySeconds));
    }
}

InstanceChannel::InstanceChannel(std::string socketPath, std::function<void()> onReopen,
                                 std::function<void(std::string)> onOpenURL)
    : InstanceChannel(std::move(socketPath), std::move(onReopen), std::move(onOpenURL), Limits{}) {}

InstanceChannel::InstanceChannel(std::string socketPath, std::function<void()> onReopen,
                                 std::function<void(std::string)> onOpenURL, Limits limits)
    : socketPath_(std::move(socketPath)), onReopen_(std::move(onReopen)), onOpenURL_(std::move(onOpenURL)), limits_(limits) {}

InstanceChannel::~InstanceChannel() {
    watchTimer_.reset();
    while (!connections_.empty()) drop(connections_.front().id);
    // The socket file goes with us, unless it is no longer ours.
    struct stat info {};
    if (listener_ && ::lstat(socketPath_.c_str(), &info) == 0 && info.st_ino == listenerInode_) ::unlink(socketPath_.c_str());
    closeListener();
}

bool InstanceChannel::listen() {
    wanted_ = true;
    if (!folderWatcher_) {
        folderWatcher_ = std::make_unique<QFileSystemWatcher>();
        const auto folder = std::filesystem::path(socketPath_).parent_path();
        folderWatched_ = !folder.empty() && folderWatcher_->addPath(QString::fromStdString(folder.string()));
        QObject::connect(folderWatcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { watch(); });
    }
    const bool listening = isListening() || bind();
    updateRetry();
    return listening;
}

void InstanceChannel::updateRetry() {
    if (wanted_ && (!isListening() || !folderWatched_)) {
        if (watchTimer_) return;
        watchTimer_ = std::make_unique<QTimer>();
        QObject::connect(watchTimer_.get(), &QTimer::timeout, this, [this] { watch(); });
        watchTimer_->start(limits_.watchMilliseconds);
    } else {
        watchTimer_.reset();
    }
}

bool InstanceChannel::bind() {
    // The watch retries every few seconds: a failure that lasts is logged once.
    const auto failed = [this] {
        if (!bindFailureLogged_) {
            FenroLog::warning("Lifecycle", fmt::format("cannot listen on the single-instance socket path={} error={}", socketPath_, std::strerror(errno)));
        }
        bindFailureLogged_ = true;
        return false;
    };
    const auto address = socketAddress(socketPath_);
    if (!address) {
        errno = ENAMETOOLONG;
        return failed();
    }
    platform::FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!descriptor) return failed();
    const auto bindIt = [&] {
        return ::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    };
    if (!bindIt()) {
        struct stat info {};
        // A socket file nobody answers on is what a crashed run left: it may go. A socket that
        // answers, or any other kind of file, stays.
        if (errno != EADDRINUSE || ::lstat(socketPath_.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
            info.st_uid != ::getuid()) {
            return failed();
        }
        if (answers(socketPath_)) {
            errno = EADDRINUSE;
            return failed();
        }
        ::unlink(socketPath_.c_str());
        if (!bindIt()) return failed();
    }
    ::chmod(socketPath_.c_str(), 0600);
    struct stat info {};
    if (::listen(descriptor.get(), 64) != 0 || ::lstat(socketPath_.c_str(), &info) != 0) return failed();
    bindFailureLogged_ = false;
    listenerInode_ = info.st_ino;
    listener_ = std::move(descriptor);
    notifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return true;
}

void InstanceChannel::closeListener() {
    notifier_.reset();
    listener_.reset();
    listenerInode_ = 0;
}

void InstanceChannel::watch() {
    if (!wanted_) return;
    if (isListening()) {
        struct stat info {};
        if (::lstat(socketPath_.c_str(), &info) == 0 && info.st_ino == listenerInode_) return;
        // Removed or replaced under us: a later launch could not find this instance.
        FenroLog::warning("Lifecycle", "single-instance socket file is gone, listening again path=" + socketPath_);
        closeListener();
    }
    bind();
    updateRetry();
}

void InstanceChannel::pauseAccepting() {
    if (!notifier_ || !notifier_->isEnabled()) return;
    FenroLog::warning("Lifecycle", fmt::format("single-instance connection cannot be accepted now error={}, retrying later", std::strerror(errno)));
    notifier_->setEnabled(false);
    QTimer::singleShot(limits_.acceptRetryMilliseconds, this, [this] {
        if (!notifier_) return;
        notifier_->setEnabled(true);
        acceptPending();
    });
}

void InstanceChannel::acceptPending() {
    while (listener_) {
        const int descriptor = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the oldest peer that has sent nothing makes room, else
                // accepting waits a moment. The channel itself stays.
                const auto silent = std::ranges::find_if(connections_, [](const Connection& c) { return !hasSentAnything(c); });
                if (silent != connections_.end()) {
                    drop(silent->id);
                    continue;
                }
                return pauseAccepting();
            }
            FenroLog::warning("Lifecycle", fmt::format("single-instance socket error error={}, listening again", std::strerror(errno)));
            closeListener();
            QTimer::singleShot(limits_.acceptRetryMilliseconds, this, [this] { watch(); });
            return;
        }
        const auto credentials = peerCredentials(descriptor);
        if (!credentials || credentials->uid != ::getuid()) {
            ++refusedPeers_;
            FenroLog::warning("Lifecycle", "refused a single-instance connection from another user");
            ::close(descriptor);
            continue;
        }
        // At a cap, the oldest connection that has sent nothing makes room; one in the middle of a
        // request is never dropped for a newcomer, which is refused instead (its launcher retries).
        const auto makeRoom = [&](auto&& counts) {
            const auto silent = std::ranges::find_if(connections_, [&](const Connection& c) { return counts(c) && !hasSentAnything(c); });
            if (silent == connections_.end()) return false;
            drop(silent->id);
            return true;
        };
        const auto sameUser = [&](const Connection& c) { return c.user == credentials->uid; };
        const auto any = [](const Connection&) { return true; };
        if ((static_cast<std::size_t>(std::ranges::count_if(connections_, sameUser)) >= limits_.maxConnectionsPerUser && !makeRoom(sameUser)) ||
            (connections_.size() >= limits_.maxConnections && !makeRoom(any))) {
            FenroLog::warning("Lifecycle", fmt::format("single-instance connections are full and all sending requests; new connection refused pid={}", credentials->pid));
            ::close(descriptor);
            continue;
        }
        adopt(descriptor, credentials->uid);
    }
}

// Bytes of a request already read, or still waiting in the socket for this loop to read them.
bool InstanceChannel::hasSentAnything(const Connection& connection) {
    if (connection.started || connection.input.size() > connection.consumed) return true;
    char byte = 0;
    return ::recv(connection.descriptor.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void InstanceChannel::adopt(int descriptor, uid_t user) {
    Connection connection;
    connection.id = nextConnectionId_++;
    connection.descriptor.reset(descriptor);
    connection.user = user;
    connection.owner = new QObject(this);
    connection.reader = new QSocketNotifier(descriptor, QSocketNotifier::Read, connection.owner);
    connection.idle = new QTimer(connection.owner);
    connection.idle->setSingleShot(true);
    connection.idle->setInterval(limits_.idleMilliseconds);
    const auto id = connection.id;
    QObject::connect(connection.idle, &QTimer::timeout, connection.owner, [this, id] { drop(id); });
    QObject::connect(connection.reader, &QSocketNotifier::activated, connection.owner, [this, id] { read(id); });
    connection.idle->start();
    connections_.push_back(std::move(connection));
}

InstanceChannel::Connection* InstanceChannel::find(std::uint64_t id) {
    const auto it = std::ranges::find(connections_, id, &Connection::id);
    return it == connections_.end() ? nullptr : &*it;
}

void InstanceChannel::drop(std::uint64_t id) {
    const auto it = std::ranges::find(connections_, id, &Connection::id);
    if (it == connections_.end()) return;
    // Quiet first, then closed: the notifiers may not outlive their descriptor while watching it.
    it->reader->setEnabled(false);
    if (it->writer) it->writer->setEnabled(false);
    it->idle->stop();
    QObject* owner = it->owner;
    connections_.erase(it);
    owner->deleteLater();
}

bool InstanceChannel::isSameUserPeer(int socketDescriptor) {
    const auto credentials = peerCredentials(socketDescriptor);
    return credentials && credentials->uid == ::getuid();
}

void InstanceChannel::flushOutput(std::uint64_t id) {
    auto* connection = find(id);
    if (!connection) return;
    while (!connection->output.empty()) {
        const auto count = ::send(connection->descriptor.get(), connection->output.data(), connection->output.size(),
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            connection->output.erase(0, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The peer has not read its earlier answers yet: the rest goes when it has room.
            if (!connection->writer) {
                connection->writer = new QSocketNotifier(connection->descriptor.get(), QSocketNotifier::Write, connection->owner);
                QObject::connect(connection->writer, &QSocketNotifier::activated, connection->owner, [this, id] { flushOutput(id); });
            }
            connection->writer->setEnabled(true);
            return;
        }
        // The peer is gone: its end of the connection is noticed on the reading side.
        connection->output.clear();
    }
    if (connection->writer) connection->writer->setEnabled(false);
}

void InstanceChannel::read(std::uint64_t id) {
    // Whether the peer closed its end (or the connection failed): what came before still counts.
    bool ended = false;
    for (;;) {
        auto* connection = find(id);
        if (!connection) return;
        connection->idle->start();
        std::optional<std::vector<std::string>> request;
        bool reopens = false;
        while (!request) {
            auto& input = connection->input;
            if (const auto end = input.find('\n', connection->consumed); end != std::string::npos) {
                const auto line = trimmedLine(std::string_view(input).substr(connection->consumed, end - connection->consumed));
                connection->consumed = end + 1;
                if (line == "reopen" || line == "more") {
                    // "more": the addresses so far, with more to come in the next request.
                    reopens = line == "reopen";
                    request = std::exchange(connection->openURLs, {});
                } else if (line.starts_with("open ")) {
                    std::size_t queued = 0;
                    for (const auto& url : connection->openURLs) queued += url.size();
                    if (connection->openURLs.size() >= maxOpenLinesPerRequest || queued + line.size() > maxOpenBytesPerRequest) {
                        return drop(id);
                    }
                    connection->openURLs.emplace_back(line.substr(5));
                }
                continue;
            }
            // No whole line is left: what remains is the start of the next one. More is read
            // while there is room for one line: nothing longer than one request line is ours.
            input.erase(0, std::exchange(connection->consumed, 0));
            bool received = false;
            while (!ended && input.size() < maxLineBytes) {
                char buffer[64 * 1024];
                const auto room = std::min(sizeof buffer, maxLineBytes - input.size());
                const auto count = ::recv(connection->descriptor.get(), buffer, room, MSG_DONTWAIT);
                if (count > 0) {
                    input.append(buffer, static_cast<std::size_t>(count));
                    received = true;
                    continue;
                }
                if (count < 0 && errno == EINTR) continue;
                if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                ended = true;
            }
            if (received) connection->started = true;
            if (!received) break;
        }
        if (!request) {
            // A full buffer without a line end is longer than any request line; a peer that left
            // has sent all it will.
            if (ended || connection->input.size() >= maxLineBytes) drop(id);
            return;
        }
        // The request is complete: answered at once (the launcher waits for it), then its
        // addresses, then the reopen. The next request on this connection starts afresh. The
        // callbacks may end this channel's connections, so the connection is looked up again
        // before reading on.
        connection->started = connection->input.size() > connection->consumed;
        const bool answersWaiting = !connection->output.empty();
        connection->output += AppLaunchGuard::acknowledgement;
        if (!answersWaiting) flushOutput(id);
        if (onOpenURL_) {
            for (auto& url : *request) onOpenURL_(std::move(url));
        }
        if (onReopen_ && reopens) onReopen_();
    }
}

} // namespace morvane::app
