/*
 * Runs a whole update with a signed archive on a local server, the check manager, the installer
 * and the helper it starts, while a child process plays the running program. checkAndInstall
 * fetches the manifest on the calling thread, installs on a worker and runs the main loop until
 * the outcome is posted back. The helper carries on after that outcome, so the tests poll the
 * launch log and the install folder instead of expecting the result at once. The last test runs
 * the helper script directly, with a process id whose start time does not match.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"
#include "Platform/Host/Base64.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UpdateReleaseFixture.hpp"
#include "Support/UpdateSigningKey.hpp"
#include "Support/UpdateTestServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane::app {
namespace {

namespace fs = std::filesystem;
using testing::UpdateTestServer;

// A file that does not exist reads as an empty string, so waitForLaunch can poll the log before
// anything has written it. Binary mode keeps the archive bytes unchanged.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary home with Fenro 1.0.0 installed in ~/.local/opt/fenro, a signed 2.0.0 release on
// the local server, and a stand-in for the running program (a child process the helper waits
// for, ended when the installer asks the program to quit).
struct EndToEnd {
    // Declared first because later members build their paths from it; it is also destroyed last.
    testing::TemporaryDirectory home;
    testing::UpdateSigningKey key;
    std::vector<std::uint8_t> privateKey = platform::Base64::decode(key.privateKeyBase64()).value();
    UpdateTestServer server;
    fs::path installRoot = home / ".local/opt/fenro";
    fs::path launchLog = home / "launches.log";
    std::string archiveBytes;
    RemoteVersionPayload release;
    // Holds -1 while there is no child to end.
    pid_t program = -1;
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>("e2e", home / "defaults");

    EndToEnd() {
        testing::writeReleaseTree(installRoot, "1.0.0", AppUpdateInstaller::expectedBundleIdentifier());
        // Signing comes after the tree is written, since the signature has to match the files as
        // they are installed.
        ReleaseTree::signTree(installRoot, privateKey);
        const fs::path next = home / "release/Fenro";
        testing::writeReleaseTree(next, "2.0.0", AppUpdateInstaller::expectedBundleIdentifier());
        ReleaseTree::signTree(next, privateKey);
        // Packed after signing, so that the unpacked release brings its signature along.
        ReleaseTree::writeArchive(next, home / "release/Fenro-2.0.0.tar.gz");
        archiveBytes = readFile(home / "release/Fenro-2.0.0.tar.gz");
        release.version = "2.0.0";
        release.downloadUrl = server.url("/downloads/Fenro-2.0.0.tar.gz");
        // The hash is taken from the finished archive and, like the notes, set before signManifest
        // runs; a field changed after that would no longer match what was signed.
        release.sha256 = AppUpdateInstaller::computeSHA256(home / "release/Fenro-2.0.0.tar.gz");
        release.releaseNotes = "Faster strokes.";
        ReleaseTree::signManifest(release, privateKey);
        server.setHandler([this](const UpdateTestServer::Request& request) {
            // A prefix match, because the check appends a query with the time to this path.
            if (request.path.starts_with("/api/release/latest.json")) return UpdateTestServer::Reply{200, {}, release.encode()};
            if (request.path == "/downloads/Fenro-2.0.0.tar.gz") return UpdateTestServer::serveFile(request, archiveBytes);
            return UpdateTestServer::Reply{404};
        });
        program = ::fork();
        // The child either becomes sleep or leaves through _exit, so it never returns into the
        // test or runs the destructors of its copy of this fixture.
        if (program == 0) {
            ::execl("/bin/sleep", "sleep", "60", nullptr);
            ::_exit(127);
        }
        ::setenv("FENRO_TEST_LAUNCH_LOG", launchLog.c_str(), 1);
    }
    ~EndToEnd() {
        ::unsetenv("FENRO_TEST_LAUNCH_LOG");
        ::unsetenv("FENRO_UPDATER_FAIL_SWAP");
        // kill with a pid of -1 would signal every process the user may signal, so this runs only
        // while a child is recorded.
        if (program > 0) {
            ::kill(program, SIGKILL);
            ::waitpid(program, nullptr, 0);
        }
    }

    // Begins with the standard live settings and points paths, host, key and process at the
    // fixture. A setting not assigned here keeps its standard value.
    AppUpdateInstallerEnvironment installerEnvironment() {
        auto settings = AppUpdateInstallerEnvironment::LiveSettings::standard();
        settings.installRoot = installRoot;
        settings.certificateAuthoritiesPEM = server.certificateAuthorityPEM();
        settings.allowedDownloadHosts = {"127.0.0.1"};
        settings.cacheDirectory = home / ".cache/Updates";
        settings.publicKey = key.publicKeyBase64();
        // The pid is copied when this method is called, so the child must still be running then.
        settings.parentPid = program;
        settings.instanceLockPath.clear();
        settings.helperLog = home / "updater.log";
        settings.desktopFile = home / ".local/share/applications/fenro.desktop";
        settings.exchangeTool = FENRO_EXCHANGE_FIXTURE;
        settings.retryDelaysNanoseconds = {0};
        settings.relaunchDelayNanoseconds = 0;
        // Killing is not enough: until waitpid collects it, an ended child keeps its pid as a
        // zombie, and a helper waiting for that pid to go away could go on waiting.
        settings.terminate = [this] {
            ::kill(program, SIGTERM);
            ::waitpid(program, nullptr, 0);
            // Once collected, the pid may be given to another process, so the destructor must not
            // signal it.
            program = -1;
        };
        return AppUpdateInstallerEnvironment::live(settings);
    }

    // The check, as the program runs it, against the local server; an accepted release goes to
    // the installer on a worker thread.
    AppUpdateInstallOutcome checkAndInstall() {
        UpdateCheckEnvironment env;
        env.permitted = [] { return true; };
        env.defaults = defaults;
        env.now = [] { return 2'000'000.0; };
        env.installation = [] {
            UpdateInstallation i;
            i.version = "1.0.0";
            i.system = {2, 36, 0};
            return std::optional(i);
        };
        const std::string base = server.url("");
        const auto authority = server.certificateAuthorityPEM();
        env.request = [base, authority](const std::string& url, std::function<void(UpdateManifestResponse)> answer) {
            // Keeps the part from /api/ onwards, query included, and puts it behind the local
            // server's address, whatever host the manager asked for.
            const std::string path = url.substr(url.find("/api/"));
            // Answers before the request call returns, and presentDecision does the same, so one
            // call to checkForUpdates runs through to env.install.
            answer(fetchUpdateManifest(base + path, {"127.0.0.1"}, authority));
        };
        env.presentDecision = [](const UpdateCheckOutcome& outcome, std::function<void(UpdateAlertDecision)> answer) {
            EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::available);
            answer(UpdateAlertDecision::download);
        };
        std::optional<AppUpdateInstallOutcome> result;
        std::thread worker;
        env.install = [&](const RemoteVersionPayload& manifest, const std::string& url, std::function<void(AppUpdateInstallOutcome)> done) {
            // The manifest, address and callback are copied because the parameters are gone once
            // env.install returns, while the worker is still using them. The locals taken by
            // reference stay valid because the worker is joined before checkAndInstall returns.
            worker = std::thread([&, manifest, url, done] {
                AppUpdateInstaller installer(installerEnvironment());
                const auto outcome = installer.install(manifest, url, {}, std::make_shared<std::atomic<bool>>(false));
                // Posting moves the outcome to the thread that runs the loop, which is also the
                // one that reads result, so no lock is needed.
                platform::MainLoop::shared().post([&, outcome, done] {
                    result = outcome;
                    done(outcome);
                });
            });
        };
        env.manifestPublicKey = key.publicKeyBase64();
        UpdateCheckManager manager(env, {"127.0.0.1"});
        manager.checkForUpdates(true);
        platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 30);
        // Destroying a thread that is still joinable would end the program. It is not joinable if
        // the check never reached the installer.
        if (worker.joinable()) worker.join();
        // If no outcome arrived in time, a failure is returned, so the caller's comparison fails
        // with a readable result.
        return result.value_or(AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(AppUpdateInstallError::Kind::installFailed)));
    }

    // Looks up to 300 times with 50 ms between, about 15 seconds, for the text anywhere in the
    // log.
    bool waitForLaunch(const std::string& line) {
        for (int i = 0; i < 300; ++i) {
            if (readFile(launchLog).find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // A tree whose identity cannot be read gives a default identity, so the test reports a wrong
    // version instead of throwing.
    std::string installedVersion() { return ReleaseTree::readIdentity(installRoot).value_or(ReleaseTree::Identity{}).version; }
    bool hasRecoveryLeftovers() {
        // Looks beside the install folder, not inside it, since the names searched for belong to
        // its siblings.
        for (const auto& entry : fs::directory_iterator(installRoot.parent_path())) {
            const auto name = entry.path().filename().string();
            if (name.starts_with(".Fenro-Recovery.") || name.starts_with(".fenro.new.")) return true;
        }
        return false;
    }
};

TEST(UpdateEndToEndTests, NewVersionIsFoundInstalledStartedAndAnnouncedOnce) {
    EndToEnd e;
    (void)e.defaults->setString(WhatsNewTracker::lastSeenVersionKey, "1.0.0");
    // This outcome says that the helper was launched, not that the swap worked; the failed swap
    // below returns the same one.
    EXPECT_EQ(e.checkAndInstall(), AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::launchedRelaunch));
    // On failure the helper's own log is printed, as the helper runs outside the test process.
    ASSERT_TRUE(e.waitForLaunch("started 2.0.0")) << readFile(e.home / "updater.log");
    // The helper is done once it has started the new version.
    for (int i = 0; i < 100 && e.hasRecoveryLeftovers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(e.installedVersion(), "2.0.0");
    EXPECT_FALSE(e.hasRecoveryLeftovers());
    EXPECT_NE(readFile(e.home / ".local/share/applications/fenro.desktop").find("Exec=" + e.installRoot.string() + "/bin/fenro"), std::string::npos);
    // The new version shows the signed notes once, until they are acknowledged.
    const auto highlights = WhatsNewTracker::pendingHighlights("2.0.0", *e.defaults);
    ASSERT_TRUE(highlights);
    EXPECT_EQ(highlights->notes, "Faster strokes.");
    WhatsNewTracker::markSeen("2.0.0", *e.defaults);
    EXPECT_FALSE(WhatsNewTracker::pendingHighlights("2.0.0", *e.defaults));
}

TEST(UpdateEndToEndTests, FailedSwapPutsTheOldVersionBackAndStartsIt) {
    EndToEnd e;
    ::setenv("FENRO_UPDATER_FAIL_SWAP", "1", 1);
    // The swap fails inside the helper, after the installer has already reported, so the outcome
    // is the same as for a good update.
    EXPECT_EQ(e.checkAndInstall(), AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::launchedRelaunch));
    ASSERT_TRUE(e.waitForLaunch("started 1.0.0")) << readFile(e.home / "updater.log");
    for (int i = 0; i < 100 && e.hasRecoveryLeftovers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(e.installedVersion(), "1.0.0");
    EXPECT_FALSE(e.hasRecoveryLeftovers());
    EXPECT_NE(readFile(e.home / "updater.log").find("Atomic swap failed, rolling back"), std::string::npos);
    // The new version must not have been started even briefly before the rollback.
    EXPECT_EQ(readFile(e.launchLog).find("started 2.0.0"), std::string::npos);
}

TEST(UpdateEndToEndTests, HelperNeverWaitsForOrSignalsAProcessThatTookThePid) {
    testing::TemporaryDirectory home;
    const fs::path target = home / "opt/fenro";
    const fs::path staged = home / "staging/Fenro";
    testing::writeReleaseTree(target, "1.0.0", AppUpdateInstaller::expectedBundleIdentifier());
    testing::writeReleaseTree(staged, "2.0.0", AppUpdateInstaller::expectedBundleIdentifier());
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before bash reads it.
    std::ofstream(home / "staging/apply_update.sh") << AppUpdateInstaller::makeReplacementScript();
    // A live process with the pid the helper is given, but not the start time: another process.
    const pid_t other = ::fork();
    if (other == 0) {
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    const auto start = AppUpdateInstaller::processStartTime(other);
    ASSERT_TRUE(start);
    ::setenv("FENRO_UPDATER_NO_OPEN", "1", 1);
    const auto began = std::chrono::steady_clock::now();
    // The start time passed is one more than the real one, so the pid matches but the process does
    // not. Arguments are positional, which is why the unused ones are passed as empty quotes
    // instead of being left out.
    const std::string command = "/bin/bash '" + (home / "staging/apply_update.sh").string() + "' '' " + std::to_string(other) + " " +
                                std::to_string(*start + 1) + " '" + staged.string() + "' '" + target.string() + "' '" +
                                (home / "staging").string() + "' '" + (home / "updater.log").string() + "' bin/fenro bin/fenro '' '" +
                                FENRO_EXCHANGE_FIXTURE + "'";
    const int status = std::system(command.c_str());
    ::unsetenv("FENRO_UPDATER_NO_OPEN");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(status, 0) << readFile(home / "updater.log");
    // The other process sleeps for 30 seconds, so a helper that waited for it would take far
    // longer than 5.
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(::kill(other, 0), 0); // never signalled
    EXPECT_EQ(ReleaseTree::readIdentity(target)->version, "2.0.0");
    // The helper removes its staging folder, including the script it was run from.
    EXPECT_FALSE(fs::exists(home / "staging"));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    // The start time is the 22nd field even when the command name holds spaces and ")".
    EXPECT_EQ(AppUpdateInstaller::processStartTime(::getpid()).has_value(), true);
    // A pid that cannot belong to a process gives an empty result, not a start time of zero.
    EXPECT_FALSE(AppUpdateInstaller::processStartTime(-5));
}

} // namespace
} // namespace morvane::app
