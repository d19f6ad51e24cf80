#pragma once

#include "Platform/Host/FileDescriptor.hpp"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QFileSystemWatcher;
class QTimer;

namespace morvane::app {

// The single-instance guard. On Linux two instances find each other through a per-user local
// socket: the running instance listens on it (InstanceChannel) and holds an instance lock beside
// it; a second launch that reaches it hands its request over and quits. There is no application
// bundle here, so the relocation guard and the skip rule for running outside a bundle do not
// apply.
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
    // is a private folder of ours, else under "fenro-<uid>" in the temporary directory when that is
    // ours with mode 0700. When that name is taken by someone else, a folder of our own with a
    // random name is made there and recorded in `dataDirectory`, so that every launch for that data
    // folder meets in the same place. Empty when no private folder can be had.
    static std::string instanceSocketPath(const std::string& dataDirectory);
    // The same with the places given (empty `runtimeDirectory`: none; empty `temporaryDirectory`:
    // /tmp).
    static std::string instanceSocketPath(const std::string& dataDirectory, const std::string& runtimeDirectory,
                                          const std::string& temporaryDirectory);
    // The lock the running instance holds for its whole life, beside its socket.
    static std::string instanceLockPath(const std::string& socketPath);
    // The instance lock taken without waiting; an invalid descriptor when another process holds it
    // (or it cannot be made).
    static platform::FileDescriptor tryLockInstance(const std::string& socketPath);
    // The same; `cannotBeMade` tells a lock file that cannot be opened or locked at all (a
    // read-only folder) from one another process holds. The lock is never opened through a link,
    // and a link in its place is not a lock that cannot be made.
    static platform::FileDescriptor tryLockInstance(const std::string& socketPath, bool& cannotBeMade);
    // A link lies where the instance lock of `socketPath` belongs.
    static bool lockIsALink(const std::string& socketPath);

    enum class HandOver {
        handedOver,     // a server of this user acknowledged the whole request
        noInstance,     // nobody listens there (no socket file, or nobody behind it)
        notAnswering,   // a server is there but did not take the request (busy, queue full, closed
                        // the connection before its answer): nothing was acted on, it may be sent again
        foreignPeer,    // the server there runs as another user: nothing was sent
        unacknowledged, // the request went out whole but no answer came in time: it may yet be
                        // acted on, so it is not sent again
    };
    // One attempt to hand the request (the addresses, one "open" line each, then "reopen") to the
    // server at `socketPath`: connecting and writing within `timeoutSeconds`, then waiting for the
    // server's acknowledgement ("ok") up to `answerSeconds` more (none: `timeoutSeconds`). More
    // addresses than one request of the server holds go as several requests on the connection,
    // each but the last ended by "more", each answered before the next is sent;
    // `acknowledgedURLs` counts the addresses of the requests answered; `serverPID` is the
    // answering instance's process id once the connection is made.
    static HandOver handOver(const std::string& socketPath, const std::vector<std::string>& openURLs, double timeoutSeconds,
                             std::optional<double> answerSeconds = std::nullopt, std::size_t* acknowledgedURLs = nullptr,
                             pid_t* serverPID = nullptr);
    // The requests `handOver` sends for these addresses, in order.
    static std::vector<std::string> requestBatches(const std::vector<std::string>& openURLs);

    struct Timing {
        double attemptSeconds = 1.0;  // one connection and its write
        double patienceSeconds = 5.0; // how long a live instance that does not answer is retried
        double retrySeconds = 0.25;
    };
    enum class Decision {
        handedOver,   // the running instance took the request: this launch quits
        runHere,      // no instance: this launch runs, holding `instanceLock`
        runUnguarded, // the guard is skipped (tests, automation) and an instance holds the lock:
                      // this launch runs without the channel
        notAnswering, // a live instance holds the data folder and did not answer: reported, quit
        lockIsALink,  // a link lies where the instance lock belongs: nothing tells whether an
                      // instance runs, so this launch does not run beside one: reported, quit
    };
    struct Claim {
        Decision decision = Decision::runHere;
        platform::FileDescriptor instanceLock;
    };
    // Hands the request to a running instance, or takes the instance lock so that this launch may
    // run. A launch never runs beside a live instance of the same data folder: while one holds the
    // lock and does not answer, the hand-over is retried for `patienceSeconds`, then given up.
    // A relaunch first waits up to about 2 s for the old instance to go away.
    // With `skipHandOver` (the launch guards are skipped) nothing is handed over: the launch runs,
    // with the lock when it is free.
    static Claim claimInstance(const Environment& environment, bool skipHandOver, const std::string& socketPath,
                               const std::vector<std::string>& openURLs, Timing timing);
    static Claim claimInstance(const Environment& environment, bool skipHandOver, const std::string& socketPath,
                               const std::vector<std::string>& openURLs = {});

    // The one request a second instance sends, and the running instance's answer once it holds
    // the whole request.
    static constexpr const char* reopenRequest = "reopen\n";
    // Ends a request whose addresses are followed by another request's: no reopen yet.
    static constexpr const char* continuedRequest = "more\n";
    static constexpr const char* acknowledgement = "ok\n";
};

// The running instance's end of the socket: accepts connections from processes of the same user
// only (checked on the peer's credentials, not just the socket file's mode) and reports each
// request on the main thread: its addresses, then the reopen. A connection's lines count only once
// its "reopen" line arrived, so a request cut short is never half acted on.
//
// Each complete request is answered "ok" before it is acted on; the launcher waits for that answer.
//
// Peers are bounded: so many connections of this user and in all. At the cap the oldest connection
// that has sent nothing gives way to a new one; one in the middle of a request is never dropped for
// another (the newcomer is closed unanswered and its launcher tries again). Each is closed when idle
// or when a line grows past the limit. A failed accept (out of file descriptors) pauses accepting
// for a moment instead of ending the channel, and a socket file that was removed or replaced is
// bound again. The socket file is removed only when nobody answers there.
class InstanceChannel final : public QObject {
public:
    struct Limits {
        std::size_t maxConnections = 16;
        // Counted per user id: a process can take any number of process ids.
        std::size_t maxConnectionsPerUser = 16;
        int idleMilliseconds = 5000;
        int acceptRetryMilliseconds = 200;
        int watchMilliseconds = 2000;
    };

    InstanceChannel(std::string socketPath, std::function<void()> onReopen,
                    std::function<void(std::string url)> onOpenURL = {});
    InstanceChannel(std::string socketPath, std::function<void()> onReopen, std::function<void(std::string url)> onOpenURL,
                    Limits limits);
    ~InstanceChannel() override;

    // False when the socket could not be bound (then a later launch cannot hand over to this one),
    // among others when another server answers there.
    bool listen();
    bool isListening() const { return listener_.isValid(); }
    const std::string& socketPath() const { return socketPath_; }
    int refusedPeerCount() const { return refusedPeers_; }
    std::size_t connectionCount() const { return connections_.size(); }

    // Whether the peer of a connected local socket runs as this process's user.
    static bool isSameUserPeer(int socketDescriptor);

private:
    // One accepted peer: its descriptor, read and written here (no socket class of a toolkit), with
    // the notifiers and the idle timer as children of `owner`, which goes with deleteLater (a
    // connection may end inside one of its own notifications).
    struct Connection {
        std::uint64_t id = 0;
        platform::FileDescriptor descriptor;
        QObject* owner = nullptr;
        QSocketNotifier* reader = nullptr;
        QSocketNotifier* writer = nullptr;
        QTimer* idle = nullptr;
        uid_t user = 0;
        // Whether any byte of a request has come: such a connection is never evicted.
        bool started = false;
        // What came in and is not acted on yet: from `consumed` on, at most one line's worth
        // before a line end.
        std::string input;
        std::size_t consumed = 0;
        // Acknowledgements the peer has not taken yet.
        std::string output;
        std::vector<std::string> openURLs;
    };

    bool bind();
    void closeListener();
    void acceptPending();
    void pauseAccepting();
    void watch();
    void updateRetry();
    void adopt(int descriptor, uid_t user);
    static bool hasSentAnything(const Connection& connection);
    Connection* find(std::uint64_t id);
    void drop(std::uint64_t id);
    void read(std::uint64_t id);
    void flushOutput(std::uint64_t id);

    std::string socketPath_;
    std::function<void()> onReopen_;
    std::function<void(std::string)> onOpenURL_;
    Limits limits_;
    platform::FileDescriptor listener_;
    ino_t listenerInode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    // The socket file's folder, watched while listening (a file removed or replaced under us is
    // noticed without looking every few seconds); the timer retries binding while unbound, and
    // stands in for the watch where the folder cannot be watched.
    std::unique_ptr<QFileSystemWatcher> folderWatcher_;
    bool folderWatched_ = false;
    std::unique_ptr<QTimer> watchTimer_;
    std::deque<Connection> connections_; // oldest first
    std::uint64_t nextConnectionId_ = 1;
    int refusedPeers_ = 0;
    bool wanted_ = false;
    bool bindFailureLogged_ = false;
};

} // namespace morvane::app
