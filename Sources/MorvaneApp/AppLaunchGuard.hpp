#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace morvane::app {

// The single-instance guard. On Linux two instances find each other through a per-user local
// socket: the running instance listens on it (InstanceChannel), and a second launch that reaches
// it asks it to come forward and quits. There is no application bundle here, so the relocation
// guard and the skip rule for running outside a bundle do not apply.
class AppLaunchGuard {
public:
    AppLaunchGuard() = delete;

    using Environment = std::map<std::string, std::string>;

    static const std::vector<std::string>& automationSwitches();
    static bool shouldSkipInteractiveLaunchGuards(bool isTestProcess, const std::vector<std::string>& arguments,
                                                  const Environment& environment);
    // FENRO_RELAUNCHING or FENRO_RELAUNCHED_FROM_DMG is "1".
    static bool isRelaunchEnvironment(const Environment& environment);
    static Environment processEnvironment();

    // The socket of this user's instance that owns `dataDirectory`: under $XDG_RUNTIME_DIR when it
    // is a private folder of ours, else under a private folder in the temporary directory.
    static std::string instanceSocketPath(const std::string& dataDirectory);

    // True when another instance took the request to come forward: the caller then quits. A
    // relaunch first waits up to about 2 s for the old instance to go away.
    // The addresses this launch was asked to open go along, one "open" line each.
    static bool activateExistingInstanceIfRunning(const std::vector<std::string>& arguments,
                                                  const Environment& environment, const std::string& socketPath,
                                                  const std::vector<std::string>& openURLs = {});

    // The one request a second instance sends.
    static constexpr const char* reopenRequest = "reopen\n";
};

// The running instance's end of the socket: accepts connections from processes of the same user
// only (checked on the peer's credentials, not just the socket file's mode) and reports each
// reopen request on the main thread.
class InstanceChannel final : public QObject {
public:
    InstanceChannel(std::string socketPath, std::function<void()> onReopen,
                    std::function<void(std::string url)> onOpenURL = {});
    ~InstanceChannel() override;

    // False when the socket could not be bound (then a later launch cannot hand over to this one).
    bool listen();
    const std::string& socketPath() const { return socketPath_; }
    int refusedPeerCount() const { return refusedPeers_; }

    // Whether the peer of a connected local socket runs as this process's user.
    static bool isSameUserPeer(int socketDescriptor);

private:
    void accept();
    void read(QLocalSocket* socket);

    std::string socketPath_;
    std::function<void()> onReopen_;
    std::function<void(std::string)> onOpenURL_;
    std::unique_ptr<QLocalServer> server_;
    int refusedPeers_ = 0;
};

} // namespace morvane::app
