// The real `fenro`, installed as scripts/install installs it (`cmake --install` into
// ~/.local/opt/fenro with its identity file) and running on Xvfb, is replaced by a release signed with a throw-away
// key and served by a local HTTPS server: the check finds it, the download, the digest and the
// signed file list are checked, the helper waits for the running program, swaps the trees with
// the installed program's own `--exchange-paths` and starts the new tree's program.
//
// The release tree holds the same program linked for the next version (it reports that version,
// nothing else differs), with its identity file and the signed file list only the release carries.
// The check caches the release's notes in the program's own store, as the program's check does; the
// new version's first start opens its what's-new card with them, and its second start, from the
// menu entry, does not.
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/Base64.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UpdateSigningKey.hpp"
#include "Support/UpdateTestServer.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::UpdateTestServer;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void installTree(const fs::path& root, const std::string& version) {
    // Installs of the one build tree take turns: each writes its manifest into the build folder, and
    // the rows of this file run side by side.
    const std::string command = std::string("flock '") + FENRO_BUILD_DIR + "/.test-install.lock' '" + FENRO_CMAKE_COMMAND + "' --install '" +
                                FENRO_BUILD_DIR + "' --prefix '" + root.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ofstream(root / ReleaseTree::identityFile)
        << nlohmann::json{{"id", AppUpdateInstaller::expectedBundleIdentifier()}, {"version", version}, {"executable", "bin/fenro"}}.dump();
}

// Whether the process at `procEntry` runs the program as one of its short-lived helpers (the
// manifest fetch of an update check, the exchange of two trees) rather than as Fenro itself.
bool runsAsAHelper(const fs::path& procEntry) {
    const std::string commandLine = readFile(procEntry / "cmdline");
    const std::size_t first = commandLine.find('\0');
    if (first == std::string::npos) return false;
    const std::string_view flag = std::string_view(commandLine).substr(first + 1, commandLine.find('\0', first + 1) - first - 1);
    return flag == UpdateManifestFetcher::commandLineSwitch || flag == AppUpdateInstaller::exchangePathsSwitch;
}

// The pids of the processes running the program at `executable` as Fenro, as one look finds them.
std::vector<pid_t> processesSeenOnce(const fs::path& executable) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe == executable && !runsAsAHelper(entry.path())) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The pids of the processes running the program at `executable` as Fenro: a running Fenro's
// update check starts the same program to fetch the manifest, and that child is not a second Fenro.
// Every child Fenro starts (gsettings, the manifest fetch) runs as a copy of Fenro itself for the
// moment between its spawn and its exec, with Fenro's own command line; a process is counted only
// when a second look 100 ms later still finds it, which no such moment lasts.
std::vector<pid_t> processesOf(const fs::path& executable) {
    const std::vector<pid_t> first = processesSeenOnce(executable);
    if (first.size() <= 1) return first;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<pid_t> second = processesSeenOnce(executable);
    std::vector<pid_t> both;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(both));
    return both;
}

std::string logText(const fs::path& home) {
    // Folders of the update come and go while this looks: a vanished one is skipped.
    std::string text;
    std::error_code error;
    for (fs::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".log" || it->path().filename() == "updater.log") continue;
        text += readFile(it->path());
    }
    return text;
}

int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// The key releases are signed with: a throw-away one made here, or the one the build tree made for
// its keyed programs, which trust it as a release build trusts the maker's.
struct SigningKey {
    std::string publicKey;
    std::vector<std::uint8_t> privateKey;

    static SigningKey make(bool keyed) {
        if (keyed) {
            const auto trim = [](std::string text) { return text.substr(0, text.find_first_of(" \n")); };
            return {trim(readFile(FENRO_TEST_SIGNING_KEY ".pub")), platform::Base64::decode(trim(readFile(FENRO_TEST_SIGNING_KEY))).value()};
        }
        testing::UpdateSigningKey key;
        return {key.publicKeyBase64(), platform::Base64::decode(key.privateKeyBase64()).value()};
    }
};

// A home with Fenro 0.1.0 installed and running from ~/.local/opt/fenro on Xvfb,
// and the signed 0.1.1 release on the local server. The environment of this process is the
// program's (the helper inherits it and hands it to the program it starts). Keyed, both versions
// are the programs built to trust the build tree's signing key: they check by themselves what an
// update left when they start.
struct InstalledFenro {
    bool keyed;
    // The desktop the program (and the one the helper starts) works on.
    std::unique_ptr<testing::X11TestSession> session = testing::X11TestSession::start();
    testing::TemporaryDirectory home;
    SigningKey signing = SigningKey::make(keyed);
    std::vector<std::uint8_t> privateKey = signing.privateKey;
    UpdateTestServer server;
    fs::path installRoot = home / ".local/opt/fenro";
    fs::path program = installRoot / "bin/fenro";
    std::string archiveBytes;
    RemoteVersionPayload release;
    pid_t running = -1;
    // How the update ends the running program: its own quit, or a kill it cannot answer.
    int quitSignal = SIGTERM;
    std::map<std::string, std::optional<std::string>> savedEnvironment;

    explicit InstalledFenro(bool keyed = false) : keyed(keyed) {
        installTree(installRoot, FENRO_CURRENT_VERSION);
        if (keyed) fs::copy_file(FENRO_KEYED_BINARY, program, fs::copy_options::overwrite_existing);
        const fs::path next = home / "release/Fenro";
        installTree(next, FENRO_NEXT_VERSION);
        fs::copy_file(keyed ? FENRO_KEYED_NEXT_VERSION_BINARY : FENRO_NEXT_VERSION_BINARY, next / "bin/fenro", fs::copy_options::overwrite_existing);
        ReleaseTree::signTree(next, privateKey);
        ReleaseTree::writeArchive(next, home / "release/Fenro-0.1.1.tar.gz");
        archiveBytes = readFile(home / "release/Fenro-0.1.1.tar.gz");
        release.version = FENRO_NEXT_VERSION;
        release.downloadUrl = server.url("/downloads/Fenro-0.1.1.tar.gz");
        release.sha256 = AppUpdateInstaller::computeSHA256(home / "release/Fenro-0.1.1.tar.gz");
        release.releaseNotes = "Faster strokes.";
        ReleaseTree::signManifest(release, privateKey);
        server.setHandler([this](const UpdateTestServer::Request& request) {
            if (request.path.starts_with("/api/release/latest.json")) return UpdateTestServer::Reply{200, {}, release.encode()};
            if (request.path == "/downloads/Fenro-0.1.1.tar.gz") return UpdateTestServer::serveFile(request, archiveBytes);
            return UpdateTestServer::Reply{404};
        });
        for (const char* folder : {"run", "tmp"}) {
            fs::create_directories(home / folder);
            fs::permissions(home / folder, fs::perms::owner_all);
        }
        platform::UserDefaults guide("fenro", home / ".config" / "fenro");
        (void)guide.setBool("hasCompletedQuickStartGuide", true);
        setEnvironment("HOME", home.path().string());
        setEnvironment("XDG_RUNTIME_DIR", (home / "run").string());
        setEnvironment("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "run" / "bus").string());
        setEnvironment("DISPLAY", session ? std::optional(session->display()) : std::nullopt);
        setEnvironment("QT_QPA_PLATFORM", "offscreen");
        // The staging folders of this home's updates, apart from every other test's.
        setEnvironment("TMPDIR", (home / "tmp").string());
        // The program's own check at start never leaves the machine: anything but loopback goes
        // to a loopback port where nothing listens.
        setEnvironment("https_proxy", "http://127.0.0.1:9");
        setEnvironment("HTTPS_PROXY", "http://127.0.0.1:9");
        setEnvironment("no_proxy", "127.0.0.1,localhost,::1");
        setEnvironment("NO_PROXY", "127.0.0.1,localhost,::1");
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) setEnvironment(name, std::nullopt);
        running = start();
    }
    ~InstalledFenro() {
        for (const pid_t pid : processesOf(program)) ::kill(pid, SIGKILL);
        if (running > 0) ::waitpid(running, nullptr, 0);
        for (const auto& [name, value] : savedEnvironment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
        if (!savedEnvironment.contains(name)) {
            const char* old = std::getenv(name.c_str());
            savedEnvironment[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    pid_t start() { return start({program.string()}); }
    pid_t start(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = -1;
        const int starts = count(logText(home.path()), "listening=");
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_TRUE(waitFor([&] { return count(logText(home.path()), "listening=") > starts; }, 20s)) << readFile(home / "stderr.txt");
        return pid;
    }
    std::string instanceLock() const {
        std::error_code error;
        for (fs::recursive_directory_iterator it(home / "run", error), end; !error && it != end; it.increment(error)) {
            const auto name = it->path().filename().string();
            if (name.starts_with("fenro-") && name.ends_with(".lock")) return it->path().string();
        }
        return {};
    }

    // The running program's update, with its live environment: the check against the local
    // server, Update Now, and the install, whose quit ends the running program (SIGTERM, its
    // own quit path) before the helper swaps the trees.
    AppUpdateInstallOutcome checkAndInstall() {
        auto settings = AppUpdateInstallerEnvironment::LiveSettings::standard();
        settings.installRoot = installRoot;
        settings.certificateAuthoritiesPEM = server.certificateAuthorityPEM();
        settings.allowedDownloadHosts = {"127.0.0.1"};
        settings.cacheDirectory = home / ".cache/fenro/Updates";
        settings.publicKey = signing.publicKey;
        settings.parentPid = running;
        settings.instanceLockPath = instanceLock();
        settings.helperLog = home / "updater.log";
        settings.desktopFile = home / ".local/share/applications/fenro.desktop";
        settings.exchangeTool = program;
        settings.retryDelaysNanoseconds = {0};
        settings.relaunchDelayNanoseconds = 0;
        // The program's own store, where its check caches the release notes.
        auto defaults = std::make_shared<platform::UserDefaults>("fenro", home / ".config" / "fenro");
        settings.terminate = [this, defaults] {
            testing::signalProgram(running, quitSignal);
            ::waitpid(running, nullptr, 0);
            running = -1;
            // The check ran here, not in the program, whose last write of the store (from what it
            // held) may have come after it: the cached notes go back in, as the program's own
            // check would have kept them.
            platform::UserDefaults left("fenro", home / ".config" / "fenro");
            for (const auto key : {WhatsNewTracker::cachedReleaseVersionKey, WhatsNewTracker::cachedReleaseNotesKey})
                if (const auto value = defaults->stringValue(key)) (void)left.setString(key, *value);
        };
        UpdateCheckEnvironment env;
        env.permitted = [] { return true; };
        env.defaults = defaults;
        env.now = [] { return 2'000'000.0; };
        env.installation = [] {
            UpdateInstallation i;
            i.version = FENRO_CURRENT_VERSION;
            i.system = {2, 36, 0};
            return std::optional(i);
        };
        const std::string base = server.url("");
        const auto authority = server.certificateAuthorityPEM();
        env.request = [base, authority](const std::string& url, std::function<void(UpdateManifestResponse)> answer) {
            answer(fetchUpdateManifest(base + url.substr(url.find("/api/")), {"127.0.0.1"}, authority));
        };
        env.presentDecision = [](const UpdateCheckOutcome& outcome, std::function<void(UpdateAlertDecision)> answer) {
            EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::available);
            EXPECT_EQ(outcome.manifest.releaseNotes, "Faster strokes.");
            answer(UpdateAlertDecision::download);
        };
        std::optional<AppUpdateInstallOutcome> result;
        std::thread worker;
        env.install = [&](const RemoteVersionPayload& manifest, const std::string& url, std::function<void(AppUpdateInstallOutcome)> done) {
            worker = std::thread([&, manifest, url, done] {
                AppUpdateInstaller installer(AppUpdateInstallerEnvironment::live(settings));
                const auto outcome = installer.install(manifest, url, {}, std::make_shared<std::atomic<bool>>(false));
                platform::MainLoop::shared().post([&, outcome, done] {
                    result = outcome;
                    done(outcome);
                });
            });
        };
        env.manifestPublicKey = signing.publicKey;
        UpdateCheckManager manager(env, {"127.0.0.1"});
        manager.checkForUpdates(true);
        platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 60);
        if (worker.joinable()) worker.join();
        return result.value_or(AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(AppUpdateInstallError::Kind::installFailed)));
    }
    // The version the running program recorded as seen, once its start is done.
    std::string lastSeenVersion() const {
        platform::UserDefaults store("fenro", home / ".config" / "fenro");
        return store.stringValue(WhatsNewTracker::lastSeenVersionKey).value_or("");
    }
    // The command of the menu entry's Exec line, without its field codes.
    std::vector<std::string> menuEntryCommand() const {
        std::istringstream entry(readFile(home / ".local/share/applications/fenro.desktop"));
        for (std::string line; std::getline(entry, line);) {
            if (!line.starts_with("Exec=")) continue;
            std::vector<std::string> words;
            std::istringstream split(line.substr(5));
            for (std::string word; split >> word;)
                if (!word.starts_with("%")) words.push_back(word);
            return words;
        }
        return {};
    }
    // The program an entry's Exec line starts (its first word, unquoted).
    static std::string entryProgram(const std::string& entry) {
        const auto at = entry.find("\nExec=");
        if (at == std::string::npos) return {};
        const std::string value = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
        if (value.starts_with('"')) return value.substr(1, value.find('"', 1) - 1);
        return value.substr(0, value.find(' '));
    }
    // The start a person or the session makes: from the menu entry where the install wrote one,
    // otherwise as the session's autostart entry for the installed program starts it.
    pid_t startAsThePersonOrTheSession() {
        const fs::path menuEntry = home / ".local/share/applications/fenro.desktop";
        const std::string entry = fs::exists(menuEntry) ? readFile(menuEntry) : platform::AutostartEntry::text(program);
        const std::string started = entryProgram(entry);
        EXPECT_EQ(started, program.string()) << entry;
        return start({started});
    }
    std::string installedVersion() const { return ReleaseTree::readIdentity(installRoot).value_or(ReleaseTree::Identity{}).version; }
    bool onlyTheTreeBesideIt() const {
        for (const auto& entry : fs::directory_iterator(installRoot.parent_path()))
            if (entry.path() != installRoot) return false;
        return true;
    }
    // The update staging folders in this home's temporary folder.
    std::vector<fs::path> stagingFolders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(home / "tmp"))
            if (entry.path().filename().string().starts_with("FenroUpdate-")) found.push_back(entry.path());
        return found;
    }
    // The program this process started has ended (it is reaped: a zombie would still pass for
    // the parent a helper waits for).
    bool startedProgramEnded() {
        if (running <= 0) return true;
        if (::waitpid(running, nullptr, WNOHANG) != running) return false;
        running = -1;
        return true;
    }
    // One program runs, from the install folder, whose tree is the new version, after `starts`
    // starts in all.
    bool theNewVersionRuns(int starts) {
        startedProgramEnded();
        return processesOf(program).size() == 1 && installedVersion() == FENRO_NEXT_VERSION &&
               count(logText(home.path()), "listening=") >= starts;
    }
};

// A pid no process has any more.
pid_t anEndedProcess() {
    pid_t pid = -1;
    char name[] = "true";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(::posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ), 0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Whether the program ends through its own quit or is killed (-9) while the helper waits for it,
// the helper swaps the trees and starts the new version, which says what is new once.
TEST(UpdateOfAnInstalledFenroTests, TheSignedReleaseReplacesTheRunningProgramWhichStartsAgainFromTheNewTree) {
    const struct {
        const char* name;
        int quitSignal;
    } cases[] = {{"the program quits", SIGTERM}, {"the program is killed", SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledFenro f;
        f.quitSignal = c.quitSignal;
        const pid_t old = f.running;
        ASSERT_GT(old, 0);
        // The first start of all records its version, though nobody opened the settings.
        ASSERT_TRUE(waitFor([&] { return f.lastSeenVersion() == FENRO_CURRENT_VERSION; }, 20s)) << f.lastSeenVersion();
        EXPECT_EQ(f.checkAndInstall(), AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::launchedRelaunch))
            << readFile(f.home / "updater.log");
        // The old program is gone; exactly one program runs, from the install folder, now the new tree.
        ASSERT_TRUE(waitFor([&] { return processesOf(f.program).size() == 1 && count(logText(f.home.path()), "listening=") >= 2; }, 30s))
            << readFile(f.home / "updater.log") << processesOf(f.program).size() << " running, " << count(logText(f.home.path()), "listening=")
            << " starts\n" << readFile(f.home / "stderr.txt")
            ;
        EXPECT_EQ(::kill(old, 0), -1);
        EXPECT_EQ(f.installedVersion(), FENRO_NEXT_VERSION);
        EXPECT_TRUE(fs::exists(f.installRoot / ReleaseTree::fileList));
        ASSERT_TRUE(waitFor([&] { return f.onlyTheTreeBesideIt(); }, 10s));
        EXPECT_NE(readFile(f.home / ".local/share/applications/fenro.desktop").find("Exec=" + f.program.string()), std::string::npos);
        EXPECT_NE(readFile(f.home / "updater.log").find("Swap succeeded, launching updated Fenro"), std::string::npos);
        // What the program a person starts from the menu runs: the new tree's, whole.
        EXPECT_EQ(ReleaseTree::readIdentity(f.installRoot)->executable, "bin/fenro");

        // The new version's first start opens its card with the signed notes of the release.
        const std::string shown = std::string("what's-new card shown version=") + FENRO_NEXT_VERSION + " with the release notes";
        ASSERT_TRUE(waitFor([&] { return count(logText(f.home.path()), shown) == 1; }, 20s)) << logText(f.home.path());
        // Its second start, from the menu entry, opens nothing.
        for (const pid_t pid : processesOf(f.program)) testing::signalProgram(pid, SIGTERM);
        ASSERT_TRUE(waitFor([&] { return processesOf(f.program).empty(); }, 20s));
        const auto command = f.menuEntryCommand();
        ASSERT_FALSE(command.empty());
        EXPECT_EQ(command.front(), f.program.string());
        f.running = f.start(command);
        ASSERT_EQ(count(logText(f.home.path()), "listening="), 3);
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(processesOf(f.program).size(), 1u);
        EXPECT_EQ(count(logText(f.home.path()), "what's-new card shown"), 1) << logText(f.home.path());
        EXPECT_EQ(count(logText(f.home.path()), "opened at start"), 1);
    }
}

TEST(UpdateOfAnInstalledFenroTests, AFailedSwapLeavesTheOldVersionInstalledAndRunning) {
    InstalledFenro f;
    f.setEnvironment("FENRO_UPDATER_FAIL_SWAP", "1");
    const pid_t old = f.running;
    EXPECT_EQ(f.checkAndInstall(), AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::launchedRelaunch));
    ASSERT_TRUE(waitFor([&] { return processesOf(f.program).size() == 1 && count(logText(f.home.path()), "listening=") >= 2; }, 30s))
        << readFile(f.home / "updater.log") << processesOf(f.program).size() << " running, " << count(logText(f.home.path()), "listening=")
        << " starts\n" << readFile(f.home / "stderr.txt");
    EXPECT_EQ(::kill(old, 0), -1);
    EXPECT_EQ(f.installedVersion(), FENRO_CURRENT_VERSION);
    EXPECT_FALSE(fs::exists(f.installRoot / ReleaseTree::fileList));
    ASSERT_TRUE(waitFor([&] { return f.onlyTheTreeBesideIt(); }, 10s));
    EXPECT_NE(readFile(f.home / "updater.log").find("Atomic swap failed, rolling back"), std::string::npos);
}

// The helper's steps it can be ended at, in the order it takes them, and whether the trees had
// traded places by then.
struct KillPoint {
    const char* step;
    bool swapped;
};
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.step; }
constexpr KillPoint helperKillPoints[] = {
    {"marked", false},          // started, the verified tree still under the program's name
    {"took-tree", false},       // the tree under the helper's name, waiting for the program
    {"program-gone", false},    // the program ended, the instance lock held, before the swap
    {"swapped", true},          // right after the exchange
    {"entry-refreshed", true},  // the menu entry rewritten, before the new tree's start
    {"relaunching", true},      // about to start the new tree
};

// The update runs until its helper is killed at `point`; what it left, the helper's staging
// folder (with the helper reaped).
fs::path updateUntilTheHelperIsKilled(InstalledFenro& f, const KillPoint& point) {
    const pid_t program = f.running;
    const auto programStart = AppUpdateInstaller::processStartTime(program);
    f.setEnvironment("FENRO_UPDATER_TEST_KILL_AT", point.step);
    EXPECT_EQ(f.checkAndInstall(), AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::launchedRelaunch))
        << readFile(f.home / "updater.log");
    f.setEnvironment("FENRO_UPDATER_TEST_KILL_AT", std::nullopt);
    const auto folders = f.stagingFolders();
    EXPECT_EQ(folders.size(), 1u);
    if (folders.empty()) return {};
    EXPECT_TRUE(waitFor([&] { return fs::exists(folders.front() / "helper"); }, 10s));
    std::ifstream mark(folders.front() / "helper");
    pid_t helper = -1;
    mark >> helper;
    int status = 0;
    EXPECT_EQ(::waitpid(helper, &status, 0), helper);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // The install ran in this process, standing in for the program: what it made is marked as the
    // ended program's, as the program would have marked it. The staging folder names its maker;
    // killed this early, the helper leaves the tree under the name its maker gave it.
    std::ofstream(folders.front() / "owner", std::ios::trunc) << program << ' ' << programStart.value_or(0) << '\n';
    const std::string ours = ".fenro.new." + std::to_string(::getpid()) + ".";
    for (const auto& entry : fs::directory_iterator(f.installRoot.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(ours))
            fs::rename(entry.path(), entry.path().parent_path() / (".fenro.new." + std::to_string(program) + "." + name.substr(ours.size())));
    }
    return folders.front();
}

// The helper is killed at each of its steps before it starts the program again: no Fenro runs,
// its staging folder is left. The next start of the program, as the person or the session's
// autostart makes it, finishes the update: before the swap it hands the verified newer tree to a
// new helper, which puts it in place and starts it; after the swap the new tree is what starts.
// Either way the dead helper's staging folder goes at once, and only the install tree is left.
// A row a step, each in a home and an install of its own.
class AHelperKilledAtAStep : public ::testing::TestWithParam<KillPoint> {};

TEST_P(AHelperKilledAtAStep, TheNextStartFinishesTheUpdateItLeftBeforeItsRelaunch) {
    const KillPoint point = GetParam();
    InstalledFenro f(true);
    ASSERT_GT(f.running, 0);
    const fs::path staging = updateUntilTheHelperIsKilled(f, point);
    ASSERT_FALSE(staging.empty());
    EXPECT_EQ(f.installedVersion(), point.swapped ? FENRO_NEXT_VERSION : FENRO_CURRENT_VERSION);
    EXPECT_TRUE(f.startedProgramEnded());
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(processesOf(f.program).empty()) << "nothing started a program";
    EXPECT_TRUE(fs::exists(staging));

    f.running = f.startAsThePersonOrTheSession();
    const pid_t restarted = f.running;
    if (point.swapped) {
        EXPECT_TRUE(waitFor([&] { return f.theNewVersionRuns(2); }, 30s)) << logText(f.home.path());
        EXPECT_EQ(processesOf(f.program), std::vector<pid_t>{restarted});
    } else {
        // The program started from the old tree hands over and ends; the new tree's starts.
        if (!waitFor([&] { return f.theNewVersionRuns(3); }, 60s)) {
            ADD_FAILURE() << "the update was not finished: " << processesOf(f.program).size() << " running, " << f.installedVersion()
                          << " installed\n" << readFile(f.home / "updater.log") << logText(f.home.path());
            return;
        }
        EXPECT_NE(processesOf(f.program), std::vector<pid_t>{restarted});
        EXPECT_EQ(count(logText(f.home.path()), "finishing the update an interrupted helper left"), 1);
    }
    EXPECT_TRUE(waitFor([&] { return !fs::exists(staging); }, 10s)) << "the dead helper's staging folder goes at once";
    EXPECT_TRUE(waitFor([&] { return f.stagingFolders().empty(); }, 10s));
    EXPECT_TRUE(waitFor([&] { return f.onlyTheTreeBesideIt(); }, 10s));
    EXPECT_TRUE(fs::exists(f.installRoot / ReleaseTree::fileList));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(processesOf(f.program).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(UpdateOfAnInstalledFenroTests, AHelperKilledAtAStep, ::testing::ValuesIn(helperKillPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                             std::string name = info.param.step;
                             std::erase(name, '-');
                             return name;
                         });

// What lies beside the install tree under a dead process's name is installed by the next start
// only when it is a whole tree of this program, signed with the release key, newer than the
// installed version and this user's own: none of the others is run, the old version keeps
// running, and the leftover goes. The untouched release, left the same way, is installed.
TEST(UpdateOfAnInstalledFenroTests, TheNextStartInstallsNoLeftTreeThatFailsItsChecks) {
    InstalledFenro f(true);
    ASSERT_GT(f.running, 0);
    for (const pid_t pid : processesOf(f.program)) testing::signalProgram(pid, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return f.startedProgramEnded(); }, 20s));
    const fs::path release = f.home / "release/Fenro";
    const fs::path left = f.installRoot.parent_path() / (".fenro.new." + std::to_string(anEndedProcess()));
    const auto copyRelease = [&] { fs::copy(release, left, fs::copy_options::recursive | fs::copy_options::copy_symlinks); };
    const auto withVersion = [&](const std::string& version) {
        copyRelease();
        auto identity = nlohmann::json::parse(readFile(left / ReleaseTree::identityFile));
        identity["version"] = version;
        std::ofstream(left / ReleaseTree::identityFile, std::ios::trunc) << identity.dump();
        ReleaseTree::signTree(left, f.privateKey);
    };
    const struct {
        const char* name;
        std::function<void()> leave;
    } refused[] = {
        {"changed after it was signed", [&] { copyRelease(); std::ofstream(left / "bin/fenro", std::ios::app) << "changed"; }},
        {"signed with another key", [&] {
             copyRelease();
             testing::UpdateSigningKey other;
             ReleaseTree::signTree(left, platform::Base64::decode(other.privateKeyBase64()).value());
         }},
        {"not signed", [&] {
             copyRelease();
             fs::remove(left / ReleaseTree::fileList);
             fs::remove(left / ReleaseTree::signatureFile);
         }},
        {"the installed version", [&] { withVersion(FENRO_CURRENT_VERSION); }},
        {"an older version", [&] { withVersion("0.0.1"); }},
        {"another user's", [&] {
             copyRelease();
             ASSERT_EQ(std::system(("chown -R 65534:65534 '" + left.string() + "'").c_str()), 0);
         }},
        {"a link to the release", [&] { fs::create_directory_symlink(release, left); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        c.leave();
        f.running = f.start();
        const pid_t started = f.running;
        // The start's look over what was left ends with the leftover gone.
        EXPECT_TRUE(waitFor([&] { return !fs::exists(fs::symlink_status(left)); }, 20s));
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(f.installedVersion(), FENRO_CURRENT_VERSION);
        EXPECT_EQ(processesOf(f.program), std::vector<pid_t>{started}) << "the old version keeps running";
        EXPECT_EQ(count(logText(f.home.path()), "finishing the update an interrupted helper left"), 0);
        EXPECT_TRUE(f.stagingFolders().empty());
        testing::signalProgram(started, SIGTERM);
        EXPECT_TRUE(waitFor([&] { return f.startedProgramEnded(); }, 20s));
        std::error_code ignored;
        fs::remove_all(left, ignored);
    }
    copyRelease();
    f.running = f.start();
    ASSERT_TRUE(waitFor([&] { return f.theNewVersionRuns(static_cast<int>(std::size(refused)) + 3); }, 60s))
        << readFile(f.home / "updater.log") << logText(f.home.path());
    EXPECT_TRUE(waitFor([&] { return f.onlyTheTreeBesideIt(); }, 10s));
}

} // namespace
} // namespace morvane::app
