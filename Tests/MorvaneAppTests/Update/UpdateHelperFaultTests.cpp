#include "MorvaneApp/AppState/Update/AppAutoUpdaterCoordinator.hpp"
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "Platform/Host/Base64.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UpdateReleaseFixture.hpp"
#include "Support/UpdateSigningKey.hpp"
#include "Support/UpdateTestServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace morvane::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::UpdateTestServer;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t startProcess(std::vector<std::string> arguments) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void endProcess(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL); // with what it started (flock's command holds the lock too)
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

bool waitFor(const std::function<bool()>& condition, double seconds) {
    const auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (Clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// An installed 1.0.0 tree, a staged 2.0.0 tree and the helper script in a staging folder, run
// as the launcher runs it (with a stand-in for the quitting program as its parent).
struct HelperRun {
    testing::TemporaryDirectory home;
    fs::path target = home / "opt/fenro";
    fs::path staging = home / "staging";
    fs::path staged = staging / "Fenro";
    fs::path launchLog = home / "launches.log";
    fs::path helperLog = home / "updater.log";
    fs::path lock = home / "instance.lock";
    pid_t parent = -1;
    pid_t helper = -1;
    // The parent is reaped as soon as it ends, as the real program's exit is.
    std::thread reaper;

    HelperRun() {
        testing::writeReleaseTree(target, "1.0.0", AppUpdateInstaller::expectedBundleIdentifier());
        testing::writeReleaseTree(staged, "2.0.0", AppUpdateInstaller::expectedBundleIdentifier());
        std::ofstream(staging / "apply_update.sh") << AppUpdateInstaller::makeReplacementScript();
        std::ofstream(lock) << "";
        ::setenv("FENRO_TEST_LAUNCH_LOG", launchLog.c_str(), 1);
    }
    ~HelperRun() {
        if (parent > 0) ::kill(-parent, SIGKILL);
        if (reaper.joinable()) reaper.join();
        if (helper > 0) ::waitpid(helper, nullptr, 0);
        ::unsetenv("FENRO_TEST_LAUNCH_LOG");
        std::error_code ignored;
        fs::permissions(home.path() / "opt", fs::perms::owner_all, ignored);
    }
    // The parent: a process that lives `seconds` (holding the instance lock, as the program does).
    void startParent(double seconds) {
        parent = startProcess({"flock", lock.string(), "sleep", std::to_string(seconds)});
        waitFor([&] { return AppUpdateInstaller::processStartTime(parent).has_value(); }, 2);
        reaper = std::thread([pid = parent] { ::waitpid(pid, nullptr, 0); });
    }
    void endParent() {
        ::kill(-parent, SIGKILL);
        if (reaper.joinable()) reaper.join();
        parent = -1;
    }
    void startHelper() {
        const auto start = parent > 0 ? AppUpdateInstaller::processStartTime(parent) : std::optional<unsigned long long>(1);
        const std::string parentPid = std::to_string(parent > 0 ? parent : 999'999'999);
        helper = startProcess({"/bin/bash", (staging / "apply_update.sh").string(), lock.string(), parentPid, std::to_string(start.value_or(1)),
                               staged.string(), target.string(), staging.string(), helperLog.string(), "bin/fenro", "bin/fenro", "",
                               FENRO_EXCHANGE_FIXTURE});
    }
    int waitHelper() {
        int status = 0;
        ::waitpid(helper, &status, 0);
        helper = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string installedVersion() const {
        const auto identity = ReleaseTree::readIdentity(target);
        return identity ? identity->version : std::string();
    }
    std::string launches() const { return readFile(launchLog); }
};

// The swap is one step: while the helper runs, the install folder always holds a whole tree
// (the old one or the new one), never nothing.
TEST(UpdateHelperFaultTests, TheInstallFolderNeverLacksATreeDuringTheSwap) {
    for (int round = 0; round < 3; ++round) {
        HelperRun run;
        std::atomic<bool> done{false};
        std::atomic<int> missing{0};
        std::thread watcher([&] {
            while (!done) {
                struct stat info {};
                if (::stat((run.target / "bin/fenro").c_str(), &info) != 0) ++missing;
            }
        });
        ::setenv("FENRO_UPDATER_NO_OPEN", "1", 1);
        run.startHelper();
        const int status = run.waitHelper();
        ::unsetenv("FENRO_UPDATER_NO_OPEN");
        done = true;
        watcher.join();
        EXPECT_EQ(status, 0) << readFile(run.helperLog);
        EXPECT_EQ(run.installedVersion(), "2.0.0");
        EXPECT_EQ(missing.load(), 0) << "round " << round;
        // Nothing is left beside the tree.
        for (const auto& entry : fs::directory_iterator(run.target.parent_path())) EXPECT_EQ(entry.path(), run.target);
    }
}

// A helper killed at any point leaves a tree that starts; the next start of Fenro removes what
// it left beside the tree.
TEST(UpdateHelperFaultTests, AHelperKilledWhileItWaitsLeavesTheOldTreeAndItsLeftoverIsPurged) {
    HelperRun run;
    run.startParent(30);
    run.startHelper();
    ASSERT_TRUE(waitFor([&] { return readFile(run.helperLog).find("helper started") != std::string::npos; }, 5));
    // The new tree is in its place beside the installed one.
    const fs::path beside = run.target.parent_path() / (".fenro.new." + std::to_string(run.helper));
    ASSERT_TRUE(waitFor([&] { return fs::exists(beside / "fenro-release.json"); }, 5));
    ::kill(run.helper, SIGKILL);
    run.waitHelper();
    EXPECT_EQ(run.installedVersion(), "1.0.0");
    EXPECT_EQ(std::system(("'" + (run.target / "bin/fenro").string() + "'").c_str()), 0);
    EXPECT_EQ(AppUpdateInstaller::purgeStaleRecoveryBackups(run.target), 1);
    for (const auto& entry : fs::directory_iterator(run.target.parent_path())) EXPECT_EQ(entry.path(), run.target);
}

// Killed right after its swap (before its clean-up and the start of the new version), the helper
// leaves the new tree whole in place and the old one beside it, which the next start removes.
TEST(UpdateHelperFaultTests, AHelperKilledRightAfterTheSwapLeavesTheNewTreeWhole) {
    HelperRun run;
    const fs::path tool = run.home / "exchange-then-die";
    std::ofstream(tool) << "#!/bin/sh\n'" << FENRO_EXCHANGE_FIXTURE << "' \"$@\" || exit 1\nkill -9 $PPID\n";
    ::chmod(tool.c_str(), 0755);
    const auto start = std::optional<unsigned long long>(1);
    run.helper = startProcess({"/bin/bash", (run.staging / "apply_update.sh").string(), run.lock.string(), "999999999", std::to_string(*start),
                               run.staged.string(), run.target.string(), run.staging.string(), run.helperLog.string(), "bin/fenro",
                               "bin/fenro", "", tool.string()});
    int status = 0;
    ::waitpid(run.helper, &status, 0);
    const pid_t killed = run.helper;
    run.helper = -1;
    ASSERT_TRUE(WIFSIGNALED(status)) << readFile(run.helperLog);
    EXPECT_EQ(run.installedVersion(), "2.0.0");
    EXPECT_EQ(std::system(("'" + (run.target / "bin/fenro").string() + "'").c_str()), 0);
    const fs::path old = run.target.parent_path() / (".fenro.new." + std::to_string(killed));
    EXPECT_EQ(ReleaseTree::readIdentity(old)->version, "1.0.0");
    EXPECT_EQ(AppUpdateInstaller::purgeStaleRecoveryBackups(run.target), 1);
    for (const auto& entry : fs::directory_iterator(run.target.parent_path())) EXPECT_EQ(entry.path(), run.target);
}

// A tree a live helper works on is not the start-up purge's: only a dead process's leftover goes.
TEST(UpdateHelperFaultTests, StartUpPurgeLeavesTheTreeOfALiveHelper) {
    HelperRun run;
    const fs::path live = run.target.parent_path() / (".fenro.new." + std::to_string(::getpid()));
    const fs::path dead = run.target.parent_path() / ".fenro.new.999999999.ABCDEF";
    fs::create_directories(live);
    fs::create_directories(dead);
    EXPECT_EQ(AppUpdateInstaller::purgeStaleRecoveryBackups(run.target), 1);
    EXPECT_TRUE(fs::exists(live));
    EXPECT_FALSE(fs::exists(dead));
}

// A helper that fails early starts the old version only once the quitting program is gone (a
// start before would hand over to it and end), and exactly once.
TEST(UpdateHelperFaultTests, AnEarlyFailureStartsTheOldVersionAfterTheParentHasExited) {
    HelperRun run;
    fs::remove(run.staged / "bin/fenro"); // the staged tree has no program
    run.startParent(30);
    run.startHelper();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(run.launches(), "") << "started while the parent still ran";
    run.endParent();
    EXPECT_EQ(run.waitHelper(), 1);
    ASSERT_TRUE(waitFor([&] { return !run.launches().empty(); }, 5)) << readFile(run.helperLog);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run.launches(), "started 1.0.0\n");
    EXPECT_EQ(run.installedVersion(), "1.0.0");
}

// When the helper cannot make anything beside the old tree (a full or read-only disk: here its
// copy and temporary-name tools fail), its clean-up still runs and the old version is started once.
TEST(UpdateHelperFaultTests, AHelperThatCannotMakeItsFoldersStillEndsWithTheOldVersionRunning) {
    HelperRun run;
    const fs::path tools = run.home / "failing-tools";
    fs::create_directories(tools);
    for (const char* tool : {"cp", "mktemp"}) {
        std::ofstream(tools / tool) << "#!/bin/sh\necho '" << tool << ": No space left on device' >&2\nexit 1\n";
        ::chmod((tools / tool).c_str(), 0755);
    }
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (tools.string() + ":" + path).c_str(), 1);
    run.startHelper();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_NE(run.waitHelper(), 0);
    ASSERT_TRUE(waitFor([&] { return !run.launches().empty(); }, 5)) << readFile(run.helperLog);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run.launches(), "started 1.0.0\n");
    EXPECT_EQ(run.installedVersion(), "1.0.0");
}

// A Fenro started while the helper waited (it takes the instance lock the quitting one left)
// keeps its tree: the helper gives way, swaps nothing and starts nothing.
TEST(UpdateHelperFaultTests, AFenroStartedDuringTheWaitIsLeftRunningOnItsTree) {
    HelperRun run;
    run.startParent(1);
    run.startHelper();
    // Waits for the lock the parent holds, then holds it as a running Fenro does.
    pid_t second = startProcess({"flock", run.lock.string(), "sleep", "30"});
    EXPECT_EQ(run.waitHelper(), 0) << readFile(run.helperLog);
    EXPECT_EQ(run.installedVersion(), "1.0.0");
    EXPECT_EQ(::kill(second, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run.launches(), "");
    EXPECT_NE(readFile(run.helperLog).find("leaving the installed version in place"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(run.target.parent_path())) EXPECT_EQ(entry.path(), run.target);
    endProcess(second);
}

// The refreshed entry names the program where the new tree is installed, whatever the tree's
// own entry named (the install rule fills in the build's prefix).
TEST(UpdateHelperFaultTests, DesktopEntryNamesTheInstalledProgram) {
    const fs::path program = "/home/ann/.local/opt/fenro/bin/fenro";
    const struct {
        std::string entry;
        std::string expected;
    } cases[] = {
        {"[Desktop Entry]\nExec=@FENRO_EXECUTABLE@\n", "[Desktop Entry]\nExec=/home/ann/.local/opt/fenro/bin/fenro\n"},
        {"Name=Fenro\nExec=/home/dev/build-prefix/bin/fenro %u\nTryExec=/home/dev/build-prefix/bin/fenro\nIcon=fenro",
         "Name=Fenro\nExec=/home/ann/.local/opt/fenro/bin/fenro %u\nTryExec=/home/ann/.local/opt/fenro/bin/fenro\nIcon=fenro"},
        {"Exec=\"/opt/my apps/bin/fenro\" --x %u\n", "Exec=/home/ann/.local/opt/fenro/bin/fenro --x %u\n"},
        {"[Desktop Action Settings]\nExec=/usr/bin/fenro fenro://settings\n",
         "[Desktop Action Settings]\nExec=/home/ann/.local/opt/fenro/bin/fenro fenro://settings\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppUpdateInstaller::desktopEntryForInstalledTree(c.entry, program), c.expected) << c.entry;
    EXPECT_EQ(AppUpdateInstaller::desktopEntryForInstalledTree("Exec=@FENRO_EXECUTABLE@ %u\n", "/home/a b/opt/fenro/bin/fenro"),
              "Exec=\"/home/a b/opt/fenro/bin/fenro\" %u\n");
}

// A folder others can write beside the tree could be used to swap in a tree of theirs: refused.
TEST(UpdateHelperFaultTests, AnInstallFolderOthersCanWriteIsRefused) {
    testing::TemporaryDirectory home;
    const fs::path root = home / "opt/fenro";
    testing::writeReleaseTree(root, "1.0.0", AppUpdateInstaller::expectedBundleIdentifier());
    auto writable = [](const fs::path&) { return true; };
    auto exists = [](const fs::path& path) { return fs::exists(path); };
    for (const auto& [mode, allowed] : {std::pair{0755u, true}, std::pair{0700u, true}, std::pair{0777u, false}, std::pair{0775u, false},
                                       std::pair{01777u, false}}) {
        ::chmod((home / "opt").c_str(), mode);
        const auto result = AppUpdateInstaller::resolveInstallTarget(root, writable, exists);
        EXPECT_EQ(std::holds_alternative<fs::path>(result), allowed) << std::oct << mode;
    }
    ::chmod((home / "opt").c_str(), 0755);
}

// Staging folders a crash left in the temporary folder go at the next start: ours and older
// than a day only.
// Killed before its swap, a helper leaves the verified new tree beside the installed one: the next
// start finds it (and only a whole, signed, newer tree of this program) to finish the update. Killed
// after the swap, what lies beside is the old tree, which is no update to finish.
TEST(UpdateHelperFaultTests, TheNextStartFindsTheUpdateAKilledHelperLeftUnfinished) {
    testing::UpdateSigningKey key;
    const auto privateKey = platform::Base64::decode(key.privateKeyBase64()).value();
    HelperRun run;
    ReleaseTree::signTree(run.staged, privateKey);
    ReleaseTree::signTree(run.target, privateKey);
    run.startParent(30);
    run.startHelper();
    const fs::path beside = run.target.parent_path() / (".fenro.new." + std::to_string(run.helper));
    ASSERT_TRUE(waitFor([&] { return fs::exists(beside / "fenro-release.json"); }, 5));
    EXPECT_EQ(AppUpdateInstaller::interruptedUpdateTree(run.target, key.publicKeyBase64()), std::nullopt) << "its helper still works on it";
    ::kill(run.helper, SIGKILL);
    run.waitHelper();
    run.endParent();
    EXPECT_EQ(AppUpdateInstaller::interruptedUpdateTree(run.target, key.publicKeyBase64()), beside);
    // Not without the key, nor a tree changed since it was signed, nor one no newer than the installed.
    testing::UpdateSigningKey other;
    EXPECT_EQ(AppUpdateInstaller::interruptedUpdateTree(run.target, other.publicKeyBase64()), std::nullopt);
    EXPECT_EQ(AppUpdateInstaller::interruptedUpdateTree(run.target, std::nullopt), std::nullopt);
    std::ofstream(beside / "bin/fenro", std::ios::app) << "# changed\n";
    EXPECT_EQ(AppUpdateInstaller::interruptedUpdateTree(run.target, key.publicKeyBase64()), std::nullopt);
    fs::remove_all(beside);
    testing::writeReleaseTree(beside, "1.0.0", AppUpdateInstaller::expectedBundleIdentifier());
    ReleaseTree::signTree(beside, privateKey);
    EXPECT_EQ(AppUpdateInstaller::interruptedUpdateTree(run.target, key.publicKeyBase64()), std::nullopt);
}

// The staging folder of a program and a helper that are both gone goes at the next start, not a
// day later; one a live process works in stays.
TEST(UpdateHelperFaultTests, TheStagingFolderOfADeadHelperGoesAtOnce) {
    testing::TemporaryDirectory temporary;
    const auto folder = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& marks) {
        fs::create_directories(temporary / name / "Fenro");
        for (const auto& [mark, text] : marks) std::ofstream(temporary / name / mark) << text << "\n";
    };
    const pid_t dead = startProcess({"true"});
    ::waitpid(dead, nullptr, 0);
    const std::string self = std::to_string(::getpid()) + " " + std::to_string(AppUpdateInstaller::processStartTime(::getpid()).value());
    folder("FenroUpdate-DEAD", {{"owner", std::to_string(dead) + " 1"}, {"helper", std::to_string(dead) + " 2"}});
    folder("FenroUpdate-TAKENPID", {{"owner", std::to_string(::getpid()) + " 1"}});
    folder("FenroUpdate-DOWNLOADING", {{"owner", self}});
    folder("FenroUpdate-HELPERRUNS", {{"owner", std::to_string(dead) + " 1"}, {"helper", self}});
    folder("FenroUpdate-UNMARKED", {});
    EXPECT_EQ(AppUpdateInstaller::purgeStaleStagingDirectories(temporary.path()), 2);
    EXPECT_FALSE(fs::exists(temporary / "FenroUpdate-DEAD"));
    EXPECT_FALSE(fs::exists(temporary / "FenroUpdate-TAKENPID")) << "a pid another process took since is not the owner";
    EXPECT_TRUE(fs::exists(temporary / "FenroUpdate-DOWNLOADING"));
    EXPECT_TRUE(fs::exists(temporary / "FenroUpdate-HELPERRUNS"));
    EXPECT_TRUE(fs::exists(temporary / "FenroUpdate-UNMARKED")) << "folders of earlier versions wait out the day";

    // The helper marks the folder it works in as its own.
    HelperRun run;
    run.startParent(30);
    run.startHelper();
    ASSERT_TRUE(waitFor([&] { return fs::exists(run.staging / "helper"); }, 5));
    std::ifstream marked(run.staging / "helper");
    long long pid = 0;
    unsigned long long start = 0;
    marked >> pid >> start;
    EXPECT_EQ(pid, run.helper);
    EXPECT_EQ(AppUpdateInstaller::processStartTime(run.helper), start);
    ::kill(run.helper, SIGKILL);
    run.waitHelper();
}

TEST(UpdateHelperFaultTests, LeftoverStagingFoldersOfADayAgoAreRemoved) {
    testing::TemporaryDirectory temporary;
    auto age = [](const fs::path& path, double hours) {
        const auto when = static_cast<time_t>(::time(nullptr) - hours * 3600);
        struct timeval times[2] = {{when, 0}, {when, 0}};
        ::lutimes(path.c_str(), times);
    };
    fs::create_directories(temporary / "FenroUpdate-OLD/Fenro");
    fs::create_directories(temporary / "FenroUpdate-FRESH");
    fs::create_directories(temporary / "SomethingElse");
    fs::create_directories(temporary / "elsewhere");
    fs::create_directory_symlink(temporary / "elsewhere", temporary / "FenroUpdate-LINK");
    age(temporary / "FenroUpdate-OLD", 30);
    age(temporary / "FenroUpdate-FRESH", 2);
    age(temporary / "SomethingElse", 30);
    age(temporary / "FenroUpdate-LINK", 30);
    EXPECT_EQ(AppUpdateInstaller::purgeStaleStagingDirectories(temporary.path()), 1);
    EXPECT_FALSE(fs::exists(temporary / "FenroUpdate-OLD"));
    EXPECT_TRUE(fs::exists(temporary / "FenroUpdate-FRESH"));
    EXPECT_TRUE(fs::exists(temporary / "SomethingElse"));
    EXPECT_TRUE(fs::exists(temporary / "elsewhere"));
}

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

struct Transfer {
    UpdateTestServer server;
    testing::TemporaryDirectory folder;
    AppUpdateTransferOptions options{server.certificateAuthorityPEM()};
    UpdateHostSet hosts{"127.0.0.1"};

    AppUpdateDownloadRequest request(const std::string& path = "/Fenro.tar.gz") {
        AppUpdateDownloadRequest r;
        r.candidateURLs = {server.url(path)};
        r.allowedHosts = hosts;
        return r;
    }
    void download(const AppUpdateDownloadRequest& r, std::optional<fs::path> cache, double stall = 5) {
        AppUpdateInstaller::downloadResumableLive(r, folder / "FenroUpdate.tar.gz", cache, options, stall, {0, 0},
                                                  [](std::optional<double>, std::int64_t, std::int64_t) {}, std::make_shared<std::atomic<bool>>(false));
    }
};

// A name planted in the cache as a link to a file of the person is replaced, never written
// through; the cache folder becomes the person's alone.
TEST(UpdateHelperFaultTests, APartialDownloadNamePlantedAsALinkIsNeverWrittenThrough) {
    Transfer t;
    const std::string body = pattern(100'000);
    t.server.setHandler([&](const UpdateTestServer::Request& r) { return UpdateTestServer::serveFile(r, body); });
    const fs::path cache = t.folder / "cache";
    fs::create_directories(cache);
    ::chmod(cache.c_str(), 0777);
    const fs::path victim = t.folder / "notes.txt";
    std::ofstream(victim) << "twenty-six bytes of notes\n";
    const auto request = t.request();
    const auto [part, meta] = AppUpdateInstaller::partialDownloadPaths(request, t.folder / "FenroUpdate.tar.gz", cache);
    fs::create_symlink(victim, part);
    fs::create_symlink(victim, meta.string() + ".tmp");
    t.download(request, cache);
    EXPECT_EQ(readFile(victim), "twenty-six bytes of notes\n");
    EXPECT_EQ(readFile(t.folder / "FenroUpdate.tar.gz"), body);
    struct stat info {};
    ASSERT_EQ(::stat(cache.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A server that keeps a transfer alive with a byte now and then stalls it all the same.
TEST(UpdateHelperFaultTests, ATrickleBelowTheMinimumRateFailsAsAStall) {
    Transfer t;
    t.server.setHandler([&](const UpdateTestServer::Request&) {
        UpdateTestServer::Reply reply;
        reply.body = pattern(400);
        reply.trickleSeconds = 0.05; // 20 bytes a second
        return reply;
    });
    const auto began = Clock::now();
    try {
        t.download(t.request(), std::nullopt, 1);
        ADD_FAILURE() << "the trickle completed";
    } catch (const AppUpdateInstallFailure& failure) {
        EXPECT_EQ(failure.error.kind, AppUpdateInstallError::Kind::networkFailed);
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - began).count(), 8.0);
}

// A mirror that ignores the probe's range answers with its whole archive: the probe reads a small
// sample, drops it and counts the mirror as answered at once.
TEST(UpdateHelperFaultTests, TheMirrorProbeReadsABoundedSample) {
    UpdateTestServer server;
    const std::string body = pattern(4 * 1024 * 1024);
    server.setHandler([&](const UpdateTestServer::Request&) {
        UpdateTestServer::Reply reply;
        reply.body = body;
        reply.stallAt = 512 * 1024; // the rest comes much later
        reply.stallSeconds = 20;
        return reply;
    });
    const auto began = Clock::now();
    const auto latency = AppUpdateInstaller::probeCandidateLatency(server.url("/Fenro.tar.gz"), {"127.0.0.1"},
                                                                   AppUpdateTransferOptions{server.certificateAuthorityPEM()}, 5,
                                                                   std::make_shared<std::atomic<bool>>(false));
    EXPECT_TRUE(latency.has_value());
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - began).count(), 3.0);
    server.stop();
}

} // namespace
} // namespace morvane::app

namespace morvane::app {
namespace {

// The update's quit restores the pointer speed itself, after the tap stops and before the quit
// (stopping the tap only queues a restore that the ending process never runs).
TEST(UpdateHelperFaultTests, TheUpdatesQuitRestoresThePointerSpeedBeforeQuitting) {
    std::vector<std::string> steps;
    AppUpdateInstaller::quitForUpdate([&] { steps.push_back("stop tap"); }, [&] { steps.push_back("restore pointer speed"); },
                                      [&] { steps.push_back("quit"); });
    EXPECT_EQ(steps, (std::vector<std::string>{"stop tap", "restore pointer speed", "quit"}));
}

} // namespace
} // namespace morvane::app

namespace morvane::app {
namespace {

struct StageWindow : UpdateProgressView {
    std::vector<AppUpdateInstallStage>* stages;
    explicit StageWindow(std::vector<AppUpdateInstallStage>* s) : stages(s) {}
    void apply(const AppUpdateInstallStage& stage) override { stages->push_back(stage); }
    void showManualDownloadOpenFailed() override {}
    void present() override {}
    void closeProgrammatically() override {}
};

// A build without the release-signing key installs nothing: Update Now opens the window, which
// says so at once (nothing is downloaded), and Manual Download opens the download page, not the
// archive.
TEST(UpdateHelperFaultTests, ABuildWithoutTheKeySaysSoAndOffersTheDownloadPage) {
    std::vector<AppUpdateInstallStage> stages;
    std::vector<std::string> opened;
    int downloads = 0;
    StageWindow* window = nullptr;
    AppAutoUpdaterCoordinator::Environment env;
    env.canInstall = false;
    env.downloadPage = "https://www.fenro.app/download";
    env.makeWindow = [&](const std::string&) {
        auto made = std::make_unique<StageWindow>(&stages);
        window = made.get();
        return made;
    };
    env.runInBackground = [](std::function<void()> work) { work(); };
    env.installerEnvironment = [&] {
        AppUpdateInstallerEnvironment e;
        e.download = [&](const std::string&, const fs::path&, const AppUpdateProgress&, const AppUpdateCancelFlag&) { ++downloads; };
        e.openManualDownload = [&](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        return e;
    };
    AppAutoUpdaterCoordinator coordinator(std::move(env));
    RemoteVersionPayload release;
    release.version = "2.0.0";
    std::optional<AppUpdateInstallOutcome> outcome;
    coordinator.presentAndInstall(release, "https://download.fenro.app/Fenro-2.0.0.tar.gz", [&](AppUpdateInstallOutcome o) { outcome = o; });
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back(), AppUpdateInstallStage::failed(AppUpdateInstallError::of(AppUpdateInstallError::Kind::selfUpdateUnavailable)));
    EXPECT_TRUE(coordinator.isAwaitingDecision());
    ASSERT_TRUE(window && window->onManualDownload);
    window->onManualDownload();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.fenro.app/download"}));
    EXPECT_EQ(downloads, 0);
}

} // namespace
} // namespace morvane::app
