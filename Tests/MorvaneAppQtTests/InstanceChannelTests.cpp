#include "MorvaneApp/AppLaunchGuard.hpp"
#include "QtTestApplication.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane::app {
namespace {

using SteadyClock = std::chrono::steady_clock;

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A raw client connection, as any process of the user could make; -1 when refused or full.
int connectRaw(const std::string& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto address = addressOf(path);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether the server has closed this connection (a read sees the end).
bool isClosedByServer(int descriptor) {
    char byte;
    return ::recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0;
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct Received {
    int reopens = 0;
    std::vector<std::string> urls;
};

std::unique_ptr<InstanceChannel> channelInto(Received& received, const std::string& socket, InstanceChannel::Limits limits = {}) {
    return std::make_unique<InstanceChannel>(
        socket, [&received] { ++received.reopens; }, [&received](std::string url) { received.urls.push_back(std::move(url)); },
        limits);
}

// The hand-over of a second launch, from a thread of its own (it blocks while the channel answers
// on this one).
AppLaunchGuard::Decision launchAgainst(const std::string& socket, const std::vector<std::string>& urls) {
    AppLaunchGuard::Decision decision{};
    std::atomic<bool> done{false};
    std::thread launch([&] {
        decision = AppLaunchGuard::claimInstance({}, false, socket, urls).decision;
        done = true;
    });
    spinUntil([&] { return done.load(); }, 10000);
    launch.join();
    return decision;
}

TEST(InstanceChannel, ASecondLaunchHandsItsRequestToTheFirst) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    const auto lock = AppLaunchGuard::tryLockInstance(socket);
    ASSERT_TRUE(lock);
    Received received;
    auto channel = channelInto(received, socket);
    ASSERT_TRUE(channel->listen());
    EXPECT_EQ(launchAgainst(socket, {"fenro://import?data=eyJ9"}), AppLaunchGuard::Decision::handedOver);
    spinUntil([&] { return received.reopens == 1; });
    EXPECT_EQ(received.reopens, 1);
    EXPECT_EQ(received.urls, std::vector<std::string>{"fenro://import?data=eyJ9"});
    EXPECT_EQ(channel->refusedPeerCount(), 0);
    EXPECT_FALSE(InstanceChannel::isSameUserPeer(-1));

    // A request cut short (no "reopen" line) is not half acted on.
    const int partial = connectRaw(socket);
    ASSERT_GE(partial, 0);
    const std::string line = "open fenro://import?data=eyJ9\n";
    ASSERT_EQ(::send(partial, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    ::close(partial);
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(received.urls.size(), 1u);
    EXPECT_EQ(received.reopens, 1);

    // The instance going away takes its socket file along.
    channel.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
}

// A file manager that opens a hundred files at once starts one launch naming them all: the running
// instance takes every one (in as many requests as it needs), and comes forward once.
TEST(InstanceChannel, ALaunchNamingManyFilesHandsOverEveryOne) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    const auto lock = AppLaunchGuard::tryLockInstance(socket);
    ASSERT_TRUE(lock);
    Received received;
    auto channel = channelInto(received, socket);
    ASSERT_TRUE(channel->listen());
    for (const std::size_t count : {33u, 100u}) {
        received = {};
        std::vector<std::string> files;
        for (std::size_t i = 0; i < count; ++i) files.push_back(fmt::format("file:///home/u/Downloads/pack{}.fenropack", i));
        EXPECT_EQ(launchAgainst(socket, files), AppLaunchGuard::Decision::handedOver) << count;
        spinUntil([&] { return received.reopens == 1; });
        EXPECT_EQ(received.urls, files) << count;
        EXPECT_EQ(received.reopens, 1) << count;
    }
}

// An instance that answered the first of a launch's requests and then closed the connection has
// those files: the launch's next attempt sends only the ones it has not answered.
TEST(AppLaunchGuard, AnAttemptCutOffAfterSomeRequestsSendsOnlyTheRest) {
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    const auto lock = AppLaunchGuard::tryLockInstance(socket);
    ASSERT_TRUE(lock);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = addressOf(socket);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) files.push_back(fmt::format("file:///home/u/p{}.fenropack", i));
    std::vector<std::string> taken;
    std::thread server([&] {
        for (int connection = 0; connection < 2; ++connection) {
            pollfd wanted{listener, POLLIN, 0};
            if (::poll(&wanted, 1, 5000) <= 0) return;
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0) return;
            std::string got;
            char buffer[4096];
            for (bool ended = false; !ended;) {
                const auto count = ::recv(peer, buffer, sizeof buffer, 0);
                if (count <= 0) break;
                got.append(buffer, static_cast<std::size_t>(count));
                for (std::size_t end; (end = got.find('\n')) != std::string::npos;) {
                    const auto line = got.substr(0, end);
                    got.erase(0, end + 1);
                    if (line.starts_with("open ")) taken.push_back(line.substr(5));
                    if (line == "more" || line == "reopen") {
                        ::send(peer, AppLaunchGuard::acknowledgement, std::strlen(AppLaunchGuard::acknowledgement), MSG_NOSIGNAL);
                        // The first connection ends after its first answered request.
                        ended = connection == 0 || line == "reopen";
                        if (ended) break;
                    }
                }
            }
            ::close(peer);
        }
    });
    const auto decision = AppLaunchGuard::claimInstance({}, false, socket, files, {0.5, 3.0, 0.05}).decision;
    server.join();
    ::close(listener);
    EXPECT_EQ(decision, AppLaunchGuard::Decision::handedOver);
    EXPECT_EQ(taken, files) << "each file once, in order";
}

TEST(AppLaunchGuard, NoInstanceMeansThisLaunchRunsHoldingTheLock) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    const AppLaunchGuard::Timing quick{0.2, 0.5, 0.05};
    auto first = AppLaunchGuard::claimInstance({}, false, socket, {}, quick);
    EXPECT_EQ(first.decision, AppLaunchGuard::Decision::runHere);
    EXPECT_TRUE(first.instanceLock);
    // The lock is held and nobody answers (the first is still starting): a second launch retries,
    // then gives up; it never runs beside the first.
    const auto start = SteadyClock::now();
    EXPECT_EQ(AppLaunchGuard::claimInstance({}, false, socket, {}, quick).decision, AppLaunchGuard::Decision::notAnswering);
    EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(500));
    // A launch that skips the guard runs without the channel then.
    EXPECT_EQ(AppLaunchGuard::claimInstance({}, true, socket, {}, quick).decision, AppLaunchGuard::Decision::runUnguarded);
    first.instanceLock.reset();
    EXPECT_EQ(AppLaunchGuard::claimInstance({}, true, socket, {}, quick).decision, AppLaunchGuard::Decision::runHere);

    EXPECT_TRUE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(true, {}, {}));
    EXPECT_TRUE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(false, {}, {{"FENRO_SKIP_LAUNCH_GUARD", "1"}}));
    EXPECT_FALSE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(false, {}, {{"FENRO_SKIP_LAUNCH_GUARD", "true"}}));
    EXPECT_TRUE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(false, {"--run-e2e-matrix"}, {}));
    EXPECT_TRUE(AppLaunchGuard::isRelaunchEnvironment({{"FENRO_RELAUNCHED_FROM_DMG", "1"}}));
    // Per user and data folder.
    const auto a = AppLaunchGuard::instanceSocketPath("/home/a/.local/share", folder.path().string(), "");
    EXPECT_NE(a, AppLaunchGuard::instanceSocketPath("/home/b/.local/share", folder.path().string(), ""));
    EXPECT_EQ(a, AppLaunchGuard::instanceSocketPath("/home/a/.local/share", folder.path().string(), ""));
    EXPECT_EQ(std::filesystem::path(a).parent_path(), folder.path());
}

// The running instance busy (its queue of connections full): the next launch does not remove its
// socket and become a second instance on the same data; it retries, then reports.
TEST(AppLaunchGuard, ABusyInstanceIsRetriedAndReportedNeverReplaced) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    // The "instance": it holds the lock and listens, but never accepts.
    const auto lock = AppLaunchGuard::tryLockInstance(socket);
    ASSERT_TRUE(lock);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = addressOf(socket);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::vector<int> queued;
    for (int descriptor; queued.size() < 64 && (descriptor = connectRaw(socket)) >= 0;) queued.push_back(descriptor);
    ASSERT_LT(queued.size(), 64u) << "the queue never filled";
    const auto inode = inodeOf(socket);

    const auto start = SteadyClock::now();
    EXPECT_EQ(AppLaunchGuard::claimInstance({}, false, socket, {"fenro://import?data=eyJ9"}, {0.2, 0.6, 0.1}).decision,
              AppLaunchGuard::Decision::notAnswering);
    EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(inodeOf(socket), inode);
    // Nor does a channel of its own replace a socket that answers.
    Received received;
    auto channel = channelInto(received, socket);
    EXPECT_FALSE(channel->listen());
    EXPECT_EQ(inodeOf(socket), inode);
    channel.reset();
    EXPECT_EQ(inodeOf(socket), inode);

    for (int descriptor : queued) ::close(descriptor);
    ::close(listener);
    // A socket file nobody answers on (a crashed run's) is replaced.
    Received later;
    auto fresh = channelInto(later, socket);
    ASSERT_TRUE(fresh->listen());
    const int peer = connectRaw(socket);
    spinUntil([&] { return fresh->connectionCount() == 1; });
    EXPECT_EQ(fresh->connectionCount(), 1u);
    ::close(peer);
}

// Out of file descriptors, accepting fails: the channel waits a moment and accepts again; it never
// closes, and its socket file stays for the next launch.
TEST(InstanceChannel, RunningOutOfDescriptorsDoesNotEndTheChannel) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    Received received;
    auto channel = channelInto(received, socket, {.acceptRetryMilliseconds = 50});
    ASSERT_TRUE(channel->listen());
    const auto inode = inodeOf(socket);
    // Waiting peers, then no descriptor left for accepting them.
    std::vector<int> peers;
    for (int i = 0; i < 3; ++i) peers.push_back(connectRaw(socket));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit starved = saved;
    starved.rlim_cur = static_cast<rlim_t>(highest + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starved), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    spinUntil([] { return false; }, 300);
    const bool listeningWhileStarved = channel->isListening();
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(listeningWhileStarved);
    EXPECT_EQ(inodeOf(socket), inode);
    // Accepting resumes by itself, and a launch still hands over.
    spinUntil([&] { return channel->connectionCount() == 3; });
    EXPECT_EQ(channel->connectionCount(), 3u);
    for (int peer : peers) ::close(peer);
    EXPECT_EQ(launchAgainst(socket, {}), AppLaunchGuard::Decision::handedOver);
    spinUntil([&] { return received.reopens == 1; });
    EXPECT_EQ(received.reopens, 1);
}

// A socket file removed or replaced under the running instance is bound again as soon as its
// folder changes (the retry timer, set an hour away here, plays no part), and a launch still
// finds the instance.
TEST(InstanceChannel, ASocketFileRemovedOrReplacedUnderItIsBoundAgain) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    Received received;
    auto channel = channelInto(received, socket, {.watchMilliseconds = 3600 * 1000});
    ASSERT_TRUE(channel->listen());
    for (const bool replaced : {false, true}) {
        std::filesystem::remove(socket);
        if (replaced) std::ofstream(socket) << "not a socket";
        // A stranger's plain file stays: the channel cannot bind over it.
        if (replaced) {
            spinUntil([] { return false; }, 300);
            EXPECT_FALSE(channel->isListening());
            std::filesystem::remove(socket);
        }
        spinUntil([&] { return channel->isListening() && std::filesystem::is_socket(socket); });
        ASSERT_TRUE(channel->isListening()) << "replaced " << replaced;
        const int reopens = received.reopens;
        EXPECT_EQ(launchAgainst(socket, {}), AppLaunchGuard::Decision::handedOver);
        spinUntil([&] { return received.reopens == reopens + 1; });
        EXPECT_EQ(received.reopens, reopens + 1);
    }
}

// Idle peers cannot hold the channel: so many per process and in all, the oldest giving way, each
// closed when idle or when a line grows past the limit.
TEST(InstanceChannel, PeersAreBoundedAndIdleOnesClosed) {
    application();
    testing::TemporaryDirectory folder;
    {
        // In all: the oldest connection gives way to a new one.
        const auto socket = (folder.path() / "all.instance").string();
        Received received;
        auto channel = channelInto(received, socket, {.maxConnections = 3, .maxConnectionsPerUser = 10, .idleMilliseconds = 60000});
        ASSERT_TRUE(channel->listen());
        std::vector<int> peers;
        for (int i = 0; i < 5; ++i) {
            peers.push_back(connectRaw(socket));
            spinUntil([&] { return channel->connectionCount() == std::min<std::size_t>(i + 1, 3); }, 500);
        }
        EXPECT_EQ(channel->connectionCount(), 3u);
        spinUntil([&] { return isClosedByServer(peers[0]) && isClosedByServer(peers[1]); }, 500);
        EXPECT_TRUE(isClosedByServer(peers[0]));
        EXPECT_TRUE(isClosedByServer(peers[1]));
        EXPECT_FALSE(isClosedByServer(peers[4]));
        // A launch gets through however many idle peers there are.
        EXPECT_EQ(launchAgainst(socket, {}), AppLaunchGuard::Decision::handedOver);
        spinUntil([&] { return received.reopens == 1; });
        EXPECT_EQ(received.reopens, 1);
        for (int peer : peers) ::close(peer);
    }
    {
        // Per user (however many processes it runs): past the cap the oldest silent ones give
        // way; idle ones are closed.
        const auto socket = (folder.path() / "peer.instance").string();
        Received received;
        auto channel = channelInto(received, socket, {.maxConnections = 16, .maxConnectionsPerUser = 2, .idleMilliseconds = 300});
        ASSERT_TRUE(channel->listen());
        std::vector<int> peers;
        for (int i = 0; i < 4; ++i) {
            peers.push_back(connectRaw(socket));
            spinUntil([&] { return channel->connectionCount() == std::min<std::size_t>(i + 1, 2); }, 500);
        }
        spinUntil([&] { return isClosedByServer(peers[0]) && isClosedByServer(peers[1]); }, 1000);
        EXPECT_EQ(channel->connectionCount(), 2u);
        EXPECT_TRUE(isClosedByServer(peers[1]));
        EXPECT_FALSE(isClosedByServer(peers[3]));
        spinUntil([&] { return channel->connectionCount() == 0; }, 2000);
        EXPECT_EQ(channel->connectionCount(), 0u);
        EXPECT_TRUE(isClosedByServer(peers[3]));
        // A line past the limit ends its connection.
        const int talker = connectRaw(socket);
        const std::string flood(2'000'000, 'x');
        std::size_t sent = 0;
        const auto until = SteadyClock::now() + std::chrono::seconds(5);
        while (sent < flood.size() && SteadyClock::now() < until) {
            const auto count = ::send(talker, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0) sent += static_cast<std::size_t>(count);
            else if (count < 0 && errno != EAGAIN) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        spinUntil([&] { return channel->connectionCount() == 0; }, 2000);
        EXPECT_EQ(channel->connectionCount(), 0u);
        ::close(talker);
        for (int peer : peers) ::close(peer);
        EXPECT_EQ(received.reopens, 0);
    }
}

// Under churn at the cap, a connection in the middle of its request is never dropped for a new
// one: the newcomer is refused unanswered instead, and the request goes through and is answered.
TEST(InstanceChannel, AConnectionInTheMiddleOfARequestIsNeverDroppedForANewOne) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    Received received;
    auto channel = channelInto(received, socket, {.maxConnections = 2, .maxConnectionsPerUser = 2, .idleMilliseconds = 60000});
    ASSERT_TRUE(channel->listen());
    const auto say = [](int descriptor, const std::string& text) {
        return ::send(descriptor, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    };
    const auto answer = [](int descriptor) {
        std::string got;
        spinUntil([&] {
            char buffer[8];
            const auto count = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) got.append(buffer, static_cast<std::size_t>(count));
            return got.find('\n') != std::string::npos || count == 0;
        }, 2000);
        return got;
    };
    const int first = connectRaw(socket);
    const int second = connectRaw(socket);
    spinUntil([&] { return channel->connectionCount() == 2; }, 500);
    ASSERT_TRUE(say(first, "open fenro://a\n"));
    ASSERT_TRUE(say(second, "open fenro://b\n"));
    // At once: what they sent may still wait unread in their sockets, and counts all the same.
    const int third = connectRaw(socket);
    spinUntil([&] { return isClosedByServer(third); }, 1000);
    EXPECT_TRUE(isClosedByServer(third)) << "the newcomer gives way";
    EXPECT_FALSE(isClosedByServer(first));
    EXPECT_FALSE(isClosedByServer(second));
    ASSERT_TRUE(say(first, "reopen\n"));
    EXPECT_EQ(answer(first), "ok\n");
    ASSERT_TRUE(say(second, "reopen\n"));
    EXPECT_EQ(answer(second), "ok\n");
    EXPECT_EQ(received.urls, (std::vector<std::string>{"fenro://a", "fenro://b"}));
    EXPECT_EQ(received.reopens, 2);
    // Answered, both are silent again: a launch makes room and gets through.
    EXPECT_EQ(launchAgainst(socket, {"fenro://c"}), AppLaunchGuard::Decision::handedOver);
    spinUntil([&] { return received.reopens == 3; });
    EXPECT_EQ(received.urls.back(), "fenro://c");
    for (int descriptor : {first, second, third}) ::close(descriptor);
}

// One connection may carry any number of requests, in pieces or many in one write, with white
// space around the lines: each is acted on in order and answered, and the answers of a peer that
// reads them only at the end are all kept for it, however many there are.
TEST(InstanceChannel, EveryRequestOfOneConnectionIsActedOnAndAnswered) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    Received received;
    auto channel = channelInto(received, socket, {.idleMilliseconds = 60000});
    ASSERT_TRUE(channel->listen());
    const int peer = connectRaw(socket);
    ASSERT_GE(peer, 0);
    // More answers than the socket holds before the peer reads any.
    constexpr int bulk = 150'000;
    std::string request = "  open fenro://a \r\nreo";
    std::string rest = "pen\r\n\nopen fenro://b\nreopen\n";
    for (int i = 0; i < bulk; ++i) rest += "reopen\n";
    std::string answers;
    const auto pump = [&](const std::string& text) {
        std::size_t sent = 0;
        const auto until = SteadyClock::now() + std::chrono::seconds(20);
        while (sent < text.size() && SteadyClock::now() < until) {
            const auto count = ::send(peer, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0) sent += static_cast<std::size_t>(count);
            else if (count < 0 && errno != EAGAIN) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return sent == text.size();
    };
    ASSERT_TRUE(pump(request));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(received.reopens, 0) << "half a line is not a request";
    ASSERT_TRUE(pump(rest));
    const std::size_t expected = (bulk + 2) * std::strlen(AppLaunchGuard::acknowledgement);
    spinUntil([&] {
        char buffer[64 * 1024];
        for (ssize_t count; (count = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) answers.append(buffer, static_cast<std::size_t>(count));
        return answers.size() >= expected;
    }, 20000);
    EXPECT_EQ(received.urls, (std::vector<std::string>{"fenro://a", "fenro://b"}));
    EXPECT_EQ(received.reopens, bulk + 2);
    ASSERT_EQ(answers.size(), expected);
    std::string all;
    for (int i = 0; i < bulk + 2; ++i) all += AppLaunchGuard::acknowledgement;
    EXPECT_TRUE(answers == all) << "every answer is \"ok\"";
    EXPECT_EQ(channel->connectionCount(), 1u) << "a peer that sent whole requests stays connected";
    ::close(peer);
    spinUntil([&] { return channel->connectionCount() == 0; }, 2000);
    EXPECT_EQ(channel->connectionCount(), 0u) << "a peer that leaves is let go";
}

// The launcher reports success only on the instance's answer: a server that takes the request
// and never answers, or closes without an answer, is a failed hand-over, not a handed-over one.
TEST(AppLaunchGuard, AHandOverCountsOnlyWhenTheInstanceAnswers) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    const auto lock = AppLaunchGuard::tryLockInstance(socket);
    ASSERT_TRUE(lock);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = addressOf(socket);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    for (const bool closes : {false, true}) {
        std::atomic<int> requests{0};
        std::atomic<bool> stop{false};
        std::thread server([&] {
            while (!stop) {
                pollfd wanted{listener, POLLIN, 0};
                if (::poll(&wanted, 1, 20) <= 0) continue;
                const int peer = ::accept(listener, nullptr, nullptr);
                if (peer < 0) continue;
                std::string got;
                char buffer[256];
                for (ssize_t count; got.find("reopen\n") == std::string::npos && (count = ::recv(peer, buffer, sizeof buffer, 0)) > 0;)
                    got.append(buffer, static_cast<std::size_t>(count));
                ++requests;
                if (closes) {
                    ::close(peer);
                } else {
                    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ::close(peer);
                }
            }
        });
        const auto start = SteadyClock::now();
        const auto decision = AppLaunchGuard::claimInstance({}, false, socket, {"fenro://x"}, {0.2, 0.6, 0.1}).decision;
        const auto took = SteadyClock::now() - start;
        stop = true;
        server.join();
        EXPECT_EQ(decision, AppLaunchGuard::Decision::notAnswering) << (closes ? "closed" : "silent");
        EXPECT_GE(took, std::chrono::milliseconds(500)) << "it waited for the answer";
        if (closes) {
            EXPECT_GE(requests.load(), 2) << "a request the instance closed unanswered is sent again";
        } else {
            EXPECT_EQ(requests.load(), 1) << "a request sent whole and unanswered is never sent twice";
        }
    }
    ::close(listener);
}

// Without a runtime folder, the shared temporary directory is used only through a folder that is
// ours with no access for anyone else. When the usual name is taken (another user made it, or it is
// open to others, or a link), a private folder of a random name is made and recorded in the data
// folder, where the next launch finds it.
TEST(AppLaunchGuard, TheSocketFolderIsAlwaysPrivate) {
    application();
    testing::TemporaryDirectory temporary;
    const auto usual = temporary.path() / fmt::format("fenro-{}", ::getuid());
    const auto isPrivate = [](const std::filesystem::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
    };
    // Free: made, private.
    const auto data0 = (temporary.path() / "data0").string();
    const auto plain = AppLaunchGuard::instanceSocketPath(data0, "", temporary.path().string());
    EXPECT_EQ(std::filesystem::path(plain).parent_path(), usual);
    EXPECT_TRUE(isPrivate(usual));
    // A runtime folder that is not private is passed over.
    const auto open = temporary.path() / "run";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    EXPECT_EQ(AppLaunchGuard::instanceSocketPath(data0, open.string(), temporary.path().string()), plain);

    struct Case {
        const char* name;
        std::function<void()> takeTheUsualName;
    };
    const auto elsewhere = temporary.path() / "elsewhere";
    std::vector<Case> cases{
        {"open to others", [&] { std::filesystem::create_directory(usual), ::chmod(usual.c_str(), 0777); }},
        {"a link to a folder of ours", [&] {
             std::filesystem::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             std::filesystem::create_directory_symlink(elsewhere, usual);
         }},
    };
    if (::getuid() == 0) {
        cases.push_back({"another user's", [&] {
                             std::filesystem::create_directory(usual);
                             ::chmod(usual.c_str(), 0700);
                             ASSERT_EQ(::chown(usual.c_str(), 65534, 65534), 0);
                         }});
    }
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(usual);
        c.takeTheUsualName();
        const auto data = (temporary.path() / ("data" + std::to_string(++index))).string();
        const auto path = AppLaunchGuard::instanceSocketPath(data, "", temporary.path().string());
        ASSERT_FALSE(path.empty());
        const auto folder = std::filesystem::path(path).parent_path();
        EXPECT_NE(folder, usual);
        EXPECT_NE(folder, elsewhere);
        EXPECT_EQ(folder.parent_path(), temporary.path());
        EXPECT_TRUE(isPrivate(folder));
        // The next launch meets the first there.
        EXPECT_EQ(AppLaunchGuard::instanceSocketPath(data, "", temporary.path().string()), path);
        std::ifstream record(std::filesystem::path(data) / "instance-folder");
        std::string recorded;
        std::getline(record, recorded);
        EXPECT_EQ(recorded, folder.string());
        // A recorded folder that went away (a cleaner of the temporary directory) is made anew.
        std::filesystem::remove_all(folder);
        const auto again = AppLaunchGuard::instanceSocketPath(data, "", temporary.path().string());
        EXPECT_NE(again, path);
        EXPECT_TRUE(isPrivate(std::filesystem::path(again).parent_path()));
        EXPECT_EQ(AppLaunchGuard::instanceSocketPath(data, "", temporary.path().string()), again);
    }
    std::filesystem::remove_all(usual);
}

// The launching side sends its request (the addresses in it) only to a server of its own user.
TEST(AppLaunchGuard, TheRequestGoesOnlyToAServerOfThisUser) {
    application();
    if (::getuid() != 0) GTEST_SKIP() << "a server of another user needs root to start";
    testing::TemporaryDirectory folder;
    ::chmod(folder.path().c_str(), 0755);
    const auto shared = folder.path() / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const auto socket = (shared / "fenro.instance").string();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Another user's server: it counts what it receives. (Only plain system calls after fork.)
        ::close(report[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto address = addressOf(socket);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) ::_exit(3);
        pollfd wanted{listener, POLLIN, 0};
        long total = 0;
        if (::poll(&wanted, 1, 3000) == 1) {
            const int peer = ::accept(listener, nullptr, nullptr);
            char buffer[4096];
            pollfd readable{peer, POLLIN, 0};
            while (::poll(&readable, 1, 500) == 1) {
                const auto count = ::read(peer, buffer, sizeof buffer);
                if (count <= 0) break;
                total += count;
            }
        }
        [[maybe_unused]] auto written = ::write(report[1], &total, sizeof total);
        ::_exit(0);
    }
    ::close(report[1]);
    const auto until = SteadyClock::now() + std::chrono::seconds(3);
    while (!std::filesystem::exists(socket) && SteadyClock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(AppLaunchGuard::handOver(socket, {"file:///home/u/secret.fenropack"}, 1.0), AppLaunchGuard::HandOver::foreignPeer);
    long received = -1;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace morvane::app
