#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "Support/SmallFileSystem.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UpdateTestServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <chrono>
#include <future>
#include <fstream>
#include <sstream>
#include <thread>

namespace morvane::app {

// Failures read by their description in test messages.
inline void PrintTo(const AppUpdateInstallError& error, std::ostream* out) { *out << error.description(); }

namespace {

using testing::UpdateTestServer;
using Kind = AppUpdateInstallError::Kind;
using Reply = UpdateTestServer::Reply;

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DownloadFixture {
    UpdateTestServer server;
    testing::TemporaryDirectory folder;
    AppUpdateTransferOptions options{server.certificateAuthorityPEM()};
    UpdateHostSet hosts{"127.0.0.1"};
    std::vector<std::int64_t> progress;

    AppUpdateDownloadRequest request(std::vector<std::string> paths = {"/Fenro.tar.gz"}) {
        AppUpdateDownloadRequest r;
        for (const auto& path : paths) r.candidateURLs.push_back(server.url(path));
        r.version = "2.0.0";
        r.allowedHosts = hosts;
        return r;
    }
    std::filesystem::path destination() const { return folder / "FenroUpdate.tar.gz"; }
    // Throws what the download throws.
    void download(const AppUpdateDownloadRequest& r, std::vector<std::uint64_t> delays = {0, 0, 0}, double stall = 5,
                  std::optional<std::filesystem::path> cache = std::nullopt) {
        AppUpdateInstaller::downloadResumableLive(r, destination(), cache, options, stall, delays,
                                                  [this](std::optional<double>, std::int64_t received, std::int64_t) { progress.push_back(received); },
                                                  std::make_shared<std::atomic<bool>>(false));
    }
    Kind failureOf(const AppUpdateDownloadRequest& r, std::vector<std::uint64_t> delays = {0, 0, 0}, double stall = 5) {
        try {
            download(r, delays, stall);
        } catch (const AppUpdateInstallFailure& failure) {
            return failure.error.kind;
        }
        ADD_FAILURE() << "the download succeeded";
        return Kind::installFailed;
    }
};

TEST(ResumableDownloadTests, ResumesAfterACutWithIfRange) {
    DownloadFixture f;
    const std::string content = pattern(300'000);
    int served = 0;
    f.server.setHandler([&](const UpdateTestServer::Request& request) {
        auto reply = UpdateTestServer::serveFile(request, content);
        if (served++ == 0) reply.cutAfter = 120'000;
        return reply;
    });
    f.download(f.request());
    EXPECT_EQ(readFile(f.destination()), content);
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].header("range"));
    ASSERT_TRUE(requests[1].header("range"));
    EXPECT_TRUE(requests[1].header("range")->starts_with("bytes="));
    EXPECT_EQ(requests[1].header("if-range"), "\"v1\"");
    EXPECT_EQ(f.progress.back(), 300'000);
    // Without a cache folder only the destination is left.
    EXPECT_FALSE(std::filesystem::exists(f.destination().string() + ".part"));
    EXPECT_FALSE(std::filesystem::exists(f.destination().string() + ".meta.json"));
}

TEST(ResumableDownloadTests, RefusedRangeStartsOverOnceFromZero) {
    DownloadFixture f;
    const std::string content = pattern(5'000);
    // A partial file longer than the file on the server: the server answers 416.
    std::ofstream(f.destination().string() + ".part", std::ios::binary) << pattern(8'000);
    f.server.setHandler([&](const UpdateTestServer::Request& request) { return UpdateTestServer::serveFile(request, content); });
    f.download(f.request(), {});
    EXPECT_EQ(readFile(f.destination()), content);
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("range"), "bytes=8000-");
    EXPECT_FALSE(requests[1].header("range"));
}

TEST(ResumableDownloadTests, PartialAnswerFromTheWrongOffsetIsRefused) {
    DownloadFixture f;
    const std::string content = pattern(10'000);
    std::ofstream(f.destination().string() + ".part", std::ios::binary) << content.substr(0, 4'000);
    f.server.setHandler([&](const UpdateTestServer::Request& request) {
        if (request.header("range")) {
            // Bytes from 0 labelled as a partial answer: appending them would corrupt the file.
            Reply reply;
            reply.status = 206;
            reply.headers = {{"Content-Range", "bytes 0-9999/10000"}};
            reply.body = content;
            return reply;
        }
        return UpdateTestServer::serveFile(request, content);
    });
    f.download(f.request(), {});
    EXPECT_EQ(readFile(f.destination()), content);
}

TEST(ResumableDownloadTests, TerminalAnswersAndLimits) {
    auto redirect = [](std::string location) {
        Reply r{302};
        r.headers = {{"Location", std::move(location)}};
        return r;
    };
    struct Case {
        const char* name;
        std::function<Reply(int port)> reply;
        Kind expected;
        std::size_t requests;
    } cases[] = {
        {"404", [](int) { return Reply{404}; }, Kind::networkFailed, 1},
        {"403", [](int) { return Reply{403}; }, Kind::networkFailed, 1},
        {"announced size above the limit", [](int) { Reply r; r.declaredLength = 209'715'201; r.cutAfter = 0; return r; },
         Kind::integrityCheckFailed, 1},
        {"redirect to http", [&](int port) { return redirect("http://127.0.0.1:" + std::to_string(port) + "/x"); }, Kind::invalidDownloadURL, 1},
        {"redirect off the hosts", [&](int port) { return redirect("https://localhost:" + std::to_string(port) + "/x"); },
         Kind::invalidDownloadURL, 1},
        {"server error every time", [](int) { return Reply{500}; }, Kind::networkFailed, 4},
    };
    for (const auto& c : cases) {
        DownloadFixture f;
        const int port = f.server.port();
        f.server.setHandler([&](const UpdateTestServer::Request&) { return c.reply(port); });
        EXPECT_EQ(f.failureOf(f.request()), c.expected) << c.name;
        EXPECT_EQ(f.server.requests().size(), c.requests) << c.name;
    }
}

// Every refusal keeps its cause to the end: a redirect to a file or an unlisted host, a linked
// cache folder, a full cache and a full destination each say which.
TEST(ResumableDownloadTests, FailuresKeepTheirCause) {
    using Cause = AppUpdateInstallError::Cause;
    const std::string content = pattern(600'000);
    const auto errorOf = [](const std::function<void()>& download) {
        try {
            download();
        } catch (const AppUpdateInstallFailure& failure) {
            return failure.error.description();
        }
        return std::string("the download succeeded");
    };
    for (const std::string& target : {std::string("file:///etc/passwd"), std::string("https://localhost:9/x")}) {
        DownloadFixture f;
        f.server.setHandler([&](const UpdateTestServer::Request&) {
            Reply r{302};
            r.headers = {{"Location", target}};
            return r;
        });
        const auto error = errorOf([&] { f.download(f.request()); });
        EXPECT_EQ(error, AppUpdateInstallError::because(Kind::invalidDownloadURL, Cause::refusedAddress, target).description());
    }

    DownloadFixture f;
    f.server.setHandler([&](const UpdateTestServer::Request& request) { return UpdateTestServer::serveFile(request, content); });
    testing::TemporaryDirectory elsewhere;
    const auto linked = f.folder / "linked-cache";
    std::filesystem::create_symlink(elsewhere.path(), linked);
    EXPECT_EQ(errorOf([&] { f.download(f.request(), {0, 0, 0}, 5, linked); }),
              AppUpdateInstallError::because(Kind::installFailed, Cause::unsafeFolder, linked.string()).description());

    const auto small = f.folder / "small";
    std::filesystem::create_directories(small);
    const bool made = testing::onSmallFileSystem(small, [&] {
        // The cache is full: the partial file cannot grow.
        EXPECT_EQ(errorOf([&] { f.download(f.request(), {0, 0, 0}, 5, small); }),
                  AppUpdateInstallError::because(Kind::installFailed, Cause::diskFull, small.string()).description());
        for (const auto& entry : std::filesystem::directory_iterator(small)) std::filesystem::remove(entry.path());
        // The cache has room, the destination (the temporary folder) has none.
        testing::TemporaryDirectory cache;
        EXPECT_EQ(errorOf([&] {
                      AppUpdateInstaller::downloadResumableLive(f.request(), small / "FenroUpdate.tar.gz", cache.path(), f.options, 5, {0, 0, 0}, {},
                                                                nullptr);
                  }),
                  AppUpdateInstallError::because(Kind::installFailed, Cause::diskFull, small.string()).description());
    });
    if (!made) RecordProperty("fullDisk", "not tested: making a file system of its own needs the right to mount one");
}

TEST(ResumableDownloadTests, StalledServerEndsByTheWatchdog) {
    DownloadFixture f;
    const std::string content = pattern(50'000);
    f.server.setHandler([&](const UpdateTestServer::Request& request) {
        auto reply = UpdateTestServer::serveFile(request, content);
        reply.stallAt = 10'000;
        reply.stallSeconds = 30;
        return reply;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.failureOf(f.request(), {}, 0.4), Kind::networkFailed);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 5.0);
    // The bytes received so far stay for the next run, which resumes from them.
    EXPECT_EQ(std::filesystem::file_size(f.destination().string() + ".part"), 10'000u);
    f.server.setHandler([&](const UpdateTestServer::Request& request) { return UpdateTestServer::serveFile(request, content); });
    f.download(f.request(), {});
    EXPECT_EQ(readFile(f.destination()), content);
    EXPECT_EQ(f.server.requests().back().header("range"), "bytes=10000-");
}

// Bytes that came in a burst keep a rate window content to its end; the silence after them must
// still end the try one stall timeout after the last byte, not when a second window runs out.
TEST(ResumableDownloadTests, SilenceAfterABurstEndsTheTryOneTimeoutAfterTheLastByte) {
    DownloadFixture f;
    const std::string content = pattern(200'000);
    f.server.setHandler([&](const UpdateTestServer::Request& request) {
        auto reply = UpdateTestServer::serveFile(request, content);
        reply.stallAt = 100'000;
        reply.stallSeconds = 30;
        return reply;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.failureOf(f.request(), {}, 2.0), Kind::networkFailed);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The watch looks about once a second; a second window would end it after four.
    EXPECT_LT(took, 3.5) << "the try ended " << took << " s after its start";
    EXPECT_GE(took, 1.9);
}

// Two programs of one install (two data folders) share the updates cache and fetch the same
// release at once: each gets the whole archive, neither writes into the other's file.
TEST(ResumableDownloadTests, TwoProgramsFetchingOneReleaseEachGetTheWholeArchive) {
    DownloadFixture f;
    const std::string content = pattern(300'000);
    testing::TemporaryDirectory cache;
    std::atomic<int> served{0};
    f.server.setHandler([&](const UpdateTestServer::Request& request) {
        auto reply = UpdateTestServer::serveFile(request, content);
        // Every answer pauses on the way, so the two transfers overlap: a resumed one longer.
        const bool resumed = !request.header("range").value_or("").empty();
        reply.stallAt = resumed ? 50'000 : 150'000;
        reply.stallSeconds = resumed ? 1.0 : 0.3;
        ++served;
        return reply;
    });
    testing::TemporaryDirectory other;
    const auto fetch = [&](const std::filesystem::path& destination) {
        AppUpdateInstaller::downloadResumableLive(f.request(), destination, cache.path(), f.options, 5, {0, 0, 0}, {},
                                                  std::make_shared<std::atomic<bool>>(false));
    };
    const auto [part, meta] = AppUpdateInstaller::partialDownloadPaths(f.request(), f.destination(), cache.path());
    auto first = std::async(std::launch::async, [&] { fetch(f.destination()); });
    // The second starts while the first waits halfway, and finds its partial file.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto written = [&] {
        std::error_code missing;
        const auto size = std::filesystem::file_size(part, missing);
        return missing ? 0 : size;
    };
    while (written() < 150'000 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto second = std::async(std::launch::async, [&] { fetch(other / "FenroUpdate.tar.gz"); });
    EXPECT_NO_THROW(first.get());
    EXPECT_NO_THROW(second.get());
    // (Compared whole, told by size: a mixed file is as long as a book.)
    for (const auto& placed : {f.destination(), other / "FenroUpdate.tar.gz"}) {
        const std::string bytes = readFile(placed);
        EXPECT_TRUE(bytes == content) << placed << " holds " << bytes.size() << " bytes, not the archive's " << content.size();
    }
    EXPECT_EQ(served.load(), 1) << "the second program takes the file the first finished";

    // The lock does not keep the finished files from being purged once nobody writes them, and
    // goes with them.
    AppUpdateInstaller::purgeCachedArtifacts(f.request(), cache.path());
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_FALSE(std::filesystem::exists(meta));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(AppUpdateInstaller::partialDownloadLockPath(part))));
}

// What stands at the download lock's name and is not a plain lock file of this user is replaced,
// never followed: every update does not fail on it, and what it named is left as it was.
TEST(ResumableDownloadTests, ALinkFolderOrFifoAtTheLocksNameIsReplacedNotFollowed) {
    namespace fs = std::filesystem;
    const std::string content = pattern(4'000);
    testing::TemporaryDirectory outside;
    const fs::path precious = outside / "precious";
    std::ofstream(precious) << "keep me";
    const struct {
        const char* name;
        std::function<void(const fs::path& lock)> plant;
    } cases[] = {
        {"a link to a file elsewhere", [&](const fs::path& lock) { fs::create_symlink(precious, lock); }},
        {"a link to nothing", [&](const fs::path& lock) { fs::create_symlink(outside / "absent", lock); }},
        {"a folder", [&](const fs::path& lock) {
             fs::create_directories(lock / "inside");
             fs::create_symlink(precious, lock / "inside" / "link");
         }},
        {"a FIFO", [&](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"a second name of a file elsewhere", [&](const fs::path& lock) { fs::create_hard_link(precious, lock); }},
        {"a lock file without any permission", [&](const fs::path& lock) {
             std::ofstream(lock).close();
             fs::permissions(lock, fs::perms::none);
         }},
    };
    for (const auto& c : cases) {
        DownloadFixture f;
        testing::TemporaryDirectory cache;
        f.server.setHandler([&](const UpdateTestServer::Request& request) { return UpdateTestServer::serveFile(request, content); });
        const auto part = AppUpdateInstaller::partialDownloadPaths(f.request(), f.destination(), cache.path()).first;
        const auto lock = AppUpdateInstaller::partialDownloadLockPath(part);
        c.plant(lock);
        try {
            f.download(f.request(), {0}, 5, cache.path());
        } catch (const AppUpdateInstallFailure& failure) {
            ADD_FAILURE() << c.name << ": " << failure.error.description();
        }
        EXPECT_TRUE(readFile(f.destination()) == content) << c.name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock))) << c.name;
        EXPECT_EQ(readFile(precious), "keep me") << c.name;
        EXPECT_EQ(fs::hard_link_count(precious), 1u) << c.name;
        AppUpdateInstaller::purgeCachedArtifacts(f.request(), cache.path());
        EXPECT_FALSE(fs::exists(fs::symlink_status(lock))) << c.name << ": the lock goes with the partial files";
    }

    // In a folder others may enter, nothing is removed: the cause is said, with the lock's name.
    testing::TemporaryDirectory shared;
    fs::permissions(shared.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const fs::path part = shared / "FenroUpdate-x.tar.gz.part";
    const fs::path lock = AppUpdateInstaller::partialDownloadLockPath(part);
    EXPECT_EQ(lock, shared / "FenroUpdate-x.tar.gz.lock");
    fs::create_symlink(precious, lock);
    try {
        AppUpdateInstaller::lockPartialDownload(part, {}, nullptr);
        ADD_FAILURE() << "the lock was taken through a link";
    } catch (const AppUpdateInstallFailure& failure) {
        EXPECT_EQ(failure.error, AppUpdateInstallError::because(Kind::installFailed, AppUpdateInstallError::Cause::unusableLock, lock.string()));
    }
    EXPECT_TRUE(fs::is_symlink(lock));
    EXPECT_EQ(readFile(precious), "keep me");
}

// A program that finds the lock held says so in its window and waits while the holder's partial
// file changes; a holder whose file stays unchanged past the limit ends the wait with its cause.
// The holder writes at half the limit, many of the waiter's looks apart: a wait that gave up at the
// first look that saw no change, or counted from its start and not from the last change, ends
// while the holder writes; one without the limit never ends by itself.
TEST(ResumableDownloadTests, AHeldLockIsWaitedForWithWordsAndATimeLimit) {
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;
    const std::string content = pattern(4'000);
    DownloadFixture f;
    testing::TemporaryDirectory cache;
    f.server.setHandler([&](const UpdateTestServer::Request& request) { return UpdateTestServer::serveFile(request, content); });
    const auto part = AppUpdateInstaller::partialDownloadPaths(f.request(), f.destination(), cache.path()).first;
    const auto lock = AppUpdateInstaller::partialDownloadLockPath(part);
    const double stall = 0.4;
    const double limit = 2 * stall; // the wait's limit is twice the stall time-out
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const auto fetch = [&] {
        return std::async(std::launch::async, [&]() -> std::optional<AppUpdateInstallError> {
            try {
                AppUpdateInstaller::downloadResumableLive(f.request(), f.destination(), cache.path(), f.options, stall, {0}, [&](std::optional<double>, std::int64_t received, std::int64_t) {
                    f.progress.push_back(received);
                }, cancel);
            } catch (const AppUpdateInstallFailure& failure) {
                return failure.error;
            } catch (const AppUpdateCancelled&) {
                return AppUpdateInstallError::of(Kind::cancelled);
            }
            return std::nullopt;
        });
    };
    // The test ends a wait that would not end by itself.
    const auto settle = [&](std::future<std::optional<AppUpdateInstallError>>& running, double seconds) {
        if (running.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) cancel->store(true);
        return running.get();
    };
    const auto seconds = [](Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); };
    // The holder's writes, half the limit apart; the time of the last.
    const auto write = [&](int writes) {
        Clock::time_point last;
        for (int i = 0; i < writes; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(limit / 2));
            std::ofstream(part, std::ios::app) << 'x';
            last = Clock::now();
        }
        return last;
    };
    const auto stalled = AppUpdateInstallError::because(Kind::installFailed, AppUpdateInstallError::Cause::anotherDownloadStalled, lock.string());
    {
        const auto held = AppUpdateInstaller::lockPartialDownload(part, {}, nullptr);
        ASSERT_TRUE(held);
        const auto start = Clock::now();
        auto waiting = fetch();
        const auto error = settle(waiting, 5);
        const double took = seconds(start, Clock::now());
        EXPECT_EQ(error, stalled);
        EXPECT_GE(took, limit) << "the wait gave up before its limit";
        EXPECT_LT(took, limit + 1.5);
        EXPECT_EQ(f.progress, (std::vector<std::int64_t>{waitingForAnotherProgramBytes})) << "the wait is said once";
        EXPECT_TRUE(f.server.requests().empty());
    }
    // A holder that keeps writing is waited for past the limit; once it lets go, the download runs.
    cancel->store(false);
    f.progress.clear();
    {
        auto held = std::make_optional(AppUpdateInstaller::lockPartialDownload(part, {}, nullptr));
        auto waiting = fetch();
        write(6);
        EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "a writing holder is waited for";
        fs::remove(part);
        held.reset();
        EXPECT_EQ(settle(waiting, 5), std::nullopt);
        EXPECT_TRUE(readFile(f.destination()) == content);
        ASSERT_FALSE(f.progress.empty());
        EXPECT_EQ(f.progress.front(), waitingForAnotherProgramBytes);
        EXPECT_EQ(f.progress.back(), 4'000);
    }
    // A holder that stops writing and keeps the lock ends the wait the limit after its last write.
    cancel->store(false);
    f.progress.clear();
    fs::remove(f.destination());
    {
        const auto held = AppUpdateInstaller::lockPartialDownload(part, {}, nullptr);
        ASSERT_TRUE(held);
        auto waiting = fetch();
        const auto lastWrite = write(3);
        EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "a writing holder is waited for";
        const auto error = settle(waiting, 5);
        const double quiet = seconds(lastWrite, Clock::now());
        EXPECT_EQ(error, stalled);
        EXPECT_GE(quiet, limit) << "the limit counts from the holder's last change";
        EXPECT_LT(quiet, limit + 1.5);
        fs::remove(part);
    }
}

TEST(ResumableDownloadTests, CompletePartialFileNeedsNoRequestAndCandidatesAreRanked) {
    DownloadFixture f;
    const std::string content = pattern(2'000);
    testing::TemporaryDirectory cache;
    auto request = f.request({"/slow.tar.gz", "/broken.tar.gz", "/fast.tar.gz"});
    f.server.setHandler([&](const UpdateTestServer::Request& r) {
        if (r.path == "/broken.tar.gz") return Reply{500};
        auto reply = UpdateTestServer::serveFile(r, content);
        if (r.path == "/slow.tar.gz") reply.delaySeconds = 0.4;
        return reply;
    });
    const auto ranked = AppUpdateInstaller::rankCandidateURLsByLatency(request.candidateURLs, f.hosts, f.options, 2.5, nullptr);
    EXPECT_EQ(ranked, (std::vector<std::string>{f.server.url("/fast.tar.gz"), f.server.url("/slow.tar.gz"), f.server.url("/broken.tar.gz")}));

    f.download(request, {}, 5, cache.path());
    EXPECT_EQ(readFile(f.destination()), content);
    // With a cache folder the cached files stay; the next run finds them complete.
    const auto sent = f.server.requests().size();
    f.progress.clear();
    std::filesystem::remove(f.destination());
    f.download(request, {}, 5, cache.path());
    EXPECT_EQ(readFile(f.destination()), content);
    EXPECT_EQ(f.server.requests().size(), sent + 3); // the three probes, no transfer
    EXPECT_EQ(f.progress, (std::vector<std::int64_t>{2'000}));
}

TEST(ResumableDownloadTests, ChecksumSideFile) {
    DownloadFixture f;
    const std::string digest(64, 'c');
    f.server.setHandler([&](const UpdateTestServer::Request& r) {
        if (r.path == "/ok.tar.gz.sha256") return Reply{200, {}, digest + "  ok.tar.gz\n"};
        if (r.path == "/big.tar.gz.sha256") return Reply{200, {}, digest + std::string(4'100, ' ')};
        if (r.path == "/away.tar.gz.sha256") return Reply{302, {{"Location", "https://localhost:" + std::to_string(f.server.port()) + "/x"}}};
        return Reply{404};
    });
    auto fetch = [&](const std::string& path) -> std::variant<std::string, Kind> {
        try {
            return AppUpdateInstaller::fetchExpectedSHA256Live(f.server.url(path), f.hosts, f.options, nullptr);
        } catch (const AppUpdateInstallFailure& failure) {
            return failure.error.kind;
        }
    };
    EXPECT_EQ(fetch("/ok.tar.gz"), (std::variant<std::string, Kind>(digest)));
    EXPECT_EQ(fetch("/big.tar.gz"), (std::variant<std::string, Kind>(Kind::integrityCheckFailed)));
    EXPECT_EQ(fetch("/missing.tar.gz"), (std::variant<std::string, Kind>(Kind::integrityCheckFailed)));
    EXPECT_EQ(fetch("/away.tar.gz"), (std::variant<std::string, Kind>(Kind::invalidDownloadURL)));
}

} // namespace
} // namespace morvane::app
