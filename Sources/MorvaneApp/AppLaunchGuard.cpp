#include "MorvaneApp/AppLaunchGuard.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvane::app {
namespace {

// An inline pack link may be long; nothing longer is read.
constexpr std::size_t maxRequestLine = 1'500'000;

// A folder that only we can enter: owned by us, not a link, mode 0700 (created when missing).
bool isPrivateFolder(const std::string& path, bool create) {
    if (create) ::mkdir(path.c_str(), 0700);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

bool sendReopen(const std::string& socketPath, int timeoutMs, const std::vector<std::string>& openURLs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(timeoutMs)) return false;
    for (const auto& url : openURLs) {
        if (url.find('\n') != std::string::npos || url.size() > maxRequestLine) continue;
        socket.write(QByteArray("open ") + QByteArray::fromStdString(url) + "\n");
    }
    socket.write(AppLaunchGuard::reopenRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    return true;
}

bool isAnswering(const std::string& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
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
    // One instance per user and data folder: two runs with separate homes (tests) do not meet.
    const auto digest = QCryptographicHash::hash(QByteArray::fromStdString(dataDirectory), QCryptographicHash::Sha256)
                            .toHex()
                            .left(12)
                            .toStdString();
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && isPrivateFolder(runtime, false)) {
        folder = runtime;
    } else {
        const char* temporary = std::getenv("TMPDIR");
        folder = fmt::format("{}/fenro-{}", temporary && *temporary ? temporary : "/tmp", ::getuid());
        if (!isPrivateFolder(folder, true)) folder = fmt::format("/tmp/fenro-{}", ::getuid());
        isPrivateFolder(folder, true);
    }
    return fmt::format("{}/fenro-{}.instance", folder, digest);
}

bool AppLaunchGuard::activateExistingInstanceIfRunning(const std::vector<std::string>& arguments,
                                                       const Environment& environment, const std::string& socketPath,
                                                       const std::vector<std::string>& openURLs) {
    if (shouldSkipInteractiveLaunchGuards(false, arguments, environment)) return false;
    if (isRelaunchEnvironment(environment)) {
        // The old instance is on its way out: give it 20 × 0.1 s.
        for (int attempt = 0; attempt < 20 && isAnswering(socketPath); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!sendReopen(socketPath, 1000, openURLs)) return false;
    FenroLog::info("Lifecycle",
                   "SingleInstanceGuard: detected existing Fenro instance (socket=" + socketPath +
                       "); forwarding focus and exiting duplicate.");
    return true;
}

InstanceChannel::InstanceChannel(std::string socketPath, std::function<void()> onReopen,
                                 std::function<void(std::string)> onOpenURL)
    : socketPath_(std::move(socketPath)), onReopen_(std::move(onReopen)), onOpenURL_(std::move(onOpenURL)) {}

InstanceChannel::~InstanceChannel() {
    if (server_) server_->close();
}

bool InstanceChannel::listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    const auto name = QString::fromStdString(socketPath_);
    if (server_->listen(name)) return true;
    // Nobody answers there (the guard asked first): a socket file left by a crashed run.
    QLocalServer::removeServer(name);
    if (server_->listen(name)) return true;
    FenroLog::warning("Lifecycle", "无法监听单实例套接字 path=" + socketPath_ + " error=" +
                                       server_->errorString().toStdString());
    return false;
}

bool InstanceChannel::isSameUserPeer(int socketDescriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

void InstanceChannel::accept() {
    while (auto* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUserPeer(static_cast<int>(socket->socketDescriptor()))) {
            ++refusedPeers_;
            FenroLog::warning("Lifecycle", "拒绝来自其他用户的单实例连接");
            socket->abort();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const auto line = socket->readLine(maxRequestLine + 8).trimmed();
        if (line == "reopen") {
            if (onReopen_) onReopen_();
        } else if (line.startsWith("open ")) {
            if (onOpenURL_) onOpenURL_(line.mid(5).toStdString());
        }
    }
    // Nothing longer than one request line is ours to read.
    if (static_cast<std::size_t>(socket->bytesAvailable()) > maxRequestLine + 8) socket->abort();
}

} // namespace morvane::app
