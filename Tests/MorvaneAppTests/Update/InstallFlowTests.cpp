/*
 * Drives AppUpdateInstaller::install with fake environment callbacks and checks the outcome, the
 * stages shown to the window and the order of the calls made. FlowFixture holds the fakes: those
 * that stand for file, network or process work append to calls, and a test swaps a callback or
 * sets a field before run builds an installer from env. The manifest is signed as the last step of
 * release, so a field edited afterwards no longer matches its signature. Part of the full folder
 * test, and the install location test, skip the fakes and call the installer's static functions on
 * real folders.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "Platform/Host/Base64.hpp"
#include "Support/SmallFileSystem.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UpdateReleaseFixture.hpp"
#include "Support/UpdateSigningKey.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace morvane::app {

// Failures read by their description in test messages.
inline void PrintTo(const AppUpdateInstallError& error, std::ostream* out) { *out << error.description(); }

namespace {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;
using Stage = AppUpdateInstallStage;

// An installer environment of fakes that records what the flow asks of it.
struct FlowFixture {
    // Holds whatever the fakes write. The install target opt/fenro inside it is only a path: no
    // fake creates it.
    testing::TemporaryDirectory folder;
    testing::UpdateSigningKey key;
    std::vector<Stage> stages;
    std::vector<std::string> calls;
    // Read when the download fake runs, not when the fixture is built, so a test may change it
    // between two fetches. The default is 13 bytes long.
    std::string payload = "archive bytes";
    // While unset, the side file fake throws networkFailed; a test sets it to the whole text of
    // the side file, not to a bare digest.
    std::optional<std::string> sideFile;
    // Runs before the payload is written, so a change it makes to payload already counts for the
    // same fetch.
    std::function<void()> duringDownload;
    bool launchFails = false;
    AppUpdateInstallerEnvironment env;
    AppUpdateCancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    // The callbacks capture this, so a fixture has to stay where it was built: a copy's env would
    // still record into the first object.
    FlowFixture() {
        env.resolveTarget = [this] { return std::variant<fs::path, AppUpdateInstallError>(folder / "opt/fenro"); };
        env.makeStagingDirectory = [this] {
            calls.push_back("makeStagingDirectory");
            fs::create_directories(folder / "staging");
            return folder / "staging";
        };
        env.downloadResumable = [this](const AppUpdateDownloadRequest& request, const fs::path& to, const AppUpdateProgress& progress,
                                       const AppUpdateCancelFlag&) {
            // A request without a digest is recorded as "-", which lets a test tell a missing
            // digest from a wrong one.
            calls.push_back("download " + std::to_string(request.candidateURLs.size()) + " " + request.expectedSHA256.value_or("-"));
            if (duringDownload) duringDownload();
            // The temporary stream closes at the end of this statement, so the bytes are on disk
            // before the flow hashes the file.
            std::ofstream(to, std::ios::binary) << payload;
            // Fixed figures with no relation to the payload's size; they only have to come back
            // unchanged in a downloading stage.
            progress(0.5, 5, 10);
        };
        env.fetchExpectedSHA256 = [this](const std::string&, const AppUpdateCancelFlag&) -> std::optional<std::string> {
            calls.push_back("fetchExpectedSHA256");
            if (!sideFile) throw AppUpdateInstallFailure(Kind::networkFailed);
            return sideFile;
        };
        env.verifyAndStage = [this](const fs::path&, const std::string& version, const fs::path& staging, const AppUpdateCancelFlag&) {
            calls.push_back("verifyAndStage " + version);
            // Only the path is handed back; no tree is made there, which is enough because the
            // launch fake does not open it.
            return staging / "Fenro";
        };
        env.launchHelperAndTerminate = [this](const fs::path&, const fs::path& target, const fs::path&) {
            calls.push_back("launch " + target.filename().string());
            if (launchFails) throw AppUpdateInstallFailure(Kind::installFailed);
        };
        env.removeItem = [this](const fs::path& path) {
            // The bare name is recorded because the temporary folder's full path is not known to
            // the expected lists. The removal itself is real, so tests can also check that the
            // folder is gone.
            calls.push_back("remove " + path.filename().string());
            fs::remove_all(path);
        };
        env.purgeCachedDownload = [this](const AppUpdateDownloadRequest&) { calls.push_back("purge"); };
        env.isPrimaryArchitecture = [] { return true; };
        env.allowedDownloadHosts = {"download.fenro.app"};
        env.manifestPublicKey = [this] { return std::optional(key.publicKeyBase64()); };
    }

    // Passing no digest gives a validly signed manifest without one, which sends the flow to the
    // side file.
    RemoteVersionPayload release(std::optional<std::string> digest) {
        RemoteVersionPayload m;
        m.version = "2.0.0";
        m.downloadUrl = "https://download.fenro.app/Fenro-2.0.0.tar.gz";
        m.sha256 = std::move(digest);
        m.signatureVersion = "ed25519-manifest-v1";
        // Has to follow the other assignments: the payload is computed from the manifest as it
        // stands here, and a field set later would fail the signature check.
        m.signature = key.sign(AppUpdateInstaller::canonicalManifestPayload(m));
        return m;
    }
    // Hashes the payload as it is now, through a probe file because computeSHA256 takes a path.
    // Call it before payload is swapped, or the digest will match the wrong bytes.
    std::string digestOfPayload() {
        std::ofstream(folder / "probe", std::ios::binary) << payload;
        return AppUpdateInstaller::computeSHA256(folder / "probe");
    }
    // The address is passed apart from the manifest's own downloadUrl, so a test can pair a valid
    // manifest with another address. Stages and calls are not cleared, so a second run on one
    // fixture would append to the first.
    AppUpdateInstallOutcome run(const RemoteVersionPayload& m, std::string url = "https://download.fenro.app/Fenro-2.0.0.tar.gz") {
        AppUpdateInstaller installer(env);
        return installer.install(m, url, [this](const Stage& s) { stages.push_back(s); }, cancel);
    }
};

TEST(InstallFlowTests, SuccessfulRunReportsEveryStageAndLaunchesTheHelper) {
    FlowFixture f;
    std::string upper = f.digestOfPayload();
    // The manifest gets the digest in capitals, yet the download call expected below carries it as
    // computeSHA256 writes it: the flow has to even out the case. The cast to unsigned char is
    // needed because toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto outcome = f.run(f.release(upper));
    EXPECT_EQ(outcome, AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::launchedRelaunch));
    // The first downloading stage, without a fraction, is the flow's own; the second is the fake's
    // progress call passed on.
    EXPECT_EQ(f.stages, (std::vector<Stage>{Stage::downloading(std::nullopt, 0, -1), Stage::downloading(0.5, 5, 10), Stage::of(Stage::Kind::verifying),
                                            Stage::of(Stage::Kind::installing), Stage::of(Stage::Kind::relaunching)}));
    // With a digest in the manifest the side file is not asked for. The cache is purged after
    // staging and before the launch, and staging is not removed when the launch succeeds.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"makeStagingDirectory", "download 1 " + f.digestOfPayload(), "verifyAndStage 2.0.0", "purge",
                                                 "launch fenro"}));
}

// A download that waits for another program of this install says so through its stage.
TEST(InstallFlowTests, AWaitForAnotherProgramsDownloadReachesTheWindowAsItsOwnStage) {
    FlowFixture f;
    f.env.downloadResumable = [&](const AppUpdateDownloadRequest&, const fs::path& to, const AppUpdateProgress& progress, const AppUpdateCancelFlag&) {
        // The constant stands in the place of the received bytes as a marker, and the flow has to
        // turn it into a stage of its own instead of showing it as a size.
        progress(std::nullopt, waitingForAnotherProgramBytes, -1);
        std::ofstream(to, std::ios::binary) << f.payload;
        progress(1.0, 13, 13);
    };
    f.run(f.release(f.digestOfPayload()));
    // Index 0 is the flow's own first downloading stage, so the fake's two reports are expected at
    // 1 and 2.
    ASSERT_GE(f.stages.size(), 3u);
    EXPECT_EQ(f.stages[1], Stage::waitingForAnotherDownload());
    EXPECT_EQ(f.stages[2], Stage::downloading(1.0, 13, 13));
}

// The empty calls list in each block is the point: the refusal comes before a staging folder is
// made or anything is fetched.
TEST(InstallFlowTests, RefusalsBeforeAnythingIsMade) {
    {
        // A build without the release-signing key never installs.
        FlowFixture f;
        // A key of blanks counts as no key. The manifest is signed as usual, so the refusal comes
        // from the key alone.
        f.env.manifestPublicKey = [] { return std::optional<std::string>("  "); };
        EXPECT_EQ(f.run(f.release(std::nullopt)), AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::integrityCheckFailed)));
        EXPECT_TRUE(f.calls.empty());
    }
    {
        FlowFixture f;
        auto m = f.release(std::nullopt);
        m.version = "2.0.1"; // no longer what was signed
        EXPECT_EQ(f.run(m), AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::integrityCheckFailed)));
        EXPECT_TRUE(f.calls.empty());
    }
    {
        FlowFixture f;
        // The manifest is valid and names the allowed host; only the address given to install is
        // off the list.
        EXPECT_EQ(f.run(f.release(std::nullopt), "https://elsewhere.example.org/Fenro.tar.gz"),
                  AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::invalidDownloadURL)));
        // The failure is the sole stage, so the window is not told of a download that never began.
        EXPECT_EQ(f.stages, (std::vector<Stage>{Stage::failed(AppUpdateInstallError::of(Kind::invalidDownloadURL))}));
        EXPECT_TRUE(f.calls.empty());
    }
    {
        FlowFixture f;
        f.env.resolveTarget = [] { return std::variant<fs::path, AppUpdateInstallError>(AppUpdateInstallError::of(Kind::permissionDenied)); };
        EXPECT_EQ(f.run(f.release(std::nullopt)), AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::permissionDenied)));
        EXPECT_TRUE(f.calls.empty());
    }
}

TEST(InstallFlowTests, DigestIsFailClosed) {
    {
        // A mismatch purges the cached download so the next attempt starts afresh.
        FlowFixture f;
        // Well formed but not the payload's digest. The fake writes the same bytes at every fetch,
        // so fetching again cannot help and the run ends in failure.
        EXPECT_EQ(f.run(f.release(std::string(64, 'a'))), AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::integrityCheckFailed)));
        EXPECT_EQ(f.calls.back(), "remove staging");
        EXPECT_NE(std::find(f.calls.begin(), f.calls.end(), "purge"), f.calls.end());
        EXPECT_FALSE(fs::exists(f.folder / "staging"));
    }
    {
        // Bytes another writer left in the shared cache fail the digest once: the cache is dropped,
        // the archive fetched again from the start, and the update goes on.
        FlowFixture f;
        // Taken while payload still holds the good bytes; after the swap below it would describe
        // the wrong ones.
        const std::string digest = f.digestOfPayload();
        const std::string good = f.payload;
        f.payload = "bytes another program wrote";
        int fetches = 0;
        f.duringDownload = [&] {
            // The first fetch compares 0 with 1 and leaves the wrong bytes; the second compares 1
            // with 1 and restores the good ones just before they are written.
            if (fetches++ == 1) f.payload = good;
        };
        EXPECT_EQ(f.run(f.release(digest)).kind, AppUpdateInstallOutcome::Kind::launchedRelaunch);
        EXPECT_EQ(fetches, 2);
        EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "purge"), 2) << "once before the second fetch, once after staging";
    }
    {
        // No digest in the manifest and no side file: refused, the cache kept.
        FlowFixture f;
        // A digest of blanks counts as none, so the side file is asked for, and the fake's
        // networkFailed comes out as the outcome.
        EXPECT_EQ(f.run(f.release("   ")), AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::networkFailed)));
        EXPECT_EQ(std::find(f.calls.begin(), f.calls.end(), "purge"), f.calls.end());
    }
    {
        FlowFixture f;
        // The side file's line has the digest, two spaces, the archive's name and a line end, so
        // the flow has to take the digest out of it before comparing.
        f.sideFile = f.digestOfPayload() + "  Fenro-2.0.0.tar.gz\n";
        EXPECT_EQ(f.run(f.release(std::nullopt)).kind, AppUpdateInstallOutcome::Kind::launchedRelaunch);
    }
}

TEST(InstallFlowTests, CancellationAndLaunchFailure) {
    {
        FlowFixture f;
        // The fake ignores the flag and finishes its download normally, so the flow itself has to
        // notice the cancellation afterwards.
        f.duringDownload = [&] { f.cancel->store(true); };
        EXPECT_EQ(f.run(f.release(f.digestOfPayload())), AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::cancelled));
        EXPECT_EQ(f.stages.back(), Stage::of(Stage::Kind::idle));
        EXPECT_EQ(f.calls.back(), "remove staging");
    }
    {
        FlowFixture f;
        f.launchFails = true;
        EXPECT_EQ(f.run(f.release(f.digestOfPayload())), AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::installFailed)));
        ASSERT_GE(f.stages.size(), 2u);
        // Relaunching is reported before the launch is tried, so the failure follows it as the
        // last stage. Unlike a successful launch, a failed one removes staging.
        EXPECT_EQ(f.stages[f.stages.size() - 2], Stage::of(Stage::Kind::relaunching));
        EXPECT_EQ(f.calls.back(), "remove staging");
    }
}

// A full temporary folder or install folder is said as such, with the folder, to the window.
TEST(InstallFlowTests, AFullFolderSaysWhichFolder) {
    using Cause = AppUpdateInstallError::Cause;
    {
        FlowFixture f;
        const auto full = AppUpdateInstallError::because(Kind::installFailed, Cause::diskFull, "/tmp");
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void and would not fit the callback.
        f.env.makeStagingDirectory = [&]() -> fs::path { throw AppUpdateInstallFailure(full); };
        EXPECT_EQ(f.run(f.release(f.digestOfPayload())), AppUpdateInstallOutcome::failed(full));
        EXPECT_EQ(f.stages.back(), Stage::failed(full));
    }
    {
        FlowFixture f;
        f.env.verifyAndStage = [&](const fs::path&, const std::string&, const fs::path& staging, const AppUpdateCancelFlag&) -> fs::path {
            // A plain file system error, not the installer's own type: the flow has to map ENOSPC
            // to diskFull and name the folder of the failing path, here staging/unpack for
            // staging/unpack/x.
            throw fs::filesystem_error("copy", staging / "unpack/x", std::error_code(ENOSPC, std::system_category()));
        };
        EXPECT_EQ(f.run(f.release(f.digestOfPayload())),
                  AppUpdateInstallOutcome::failed(AppUpdateInstallError::because(Kind::installFailed, Cause::diskFull, (f.folder / "staging/unpack").string())));
    }
    // The copy of the new version beside the installed one, on a full install disk.
    testing::TemporaryDirectory staged, install;
    std::ofstream(staged / "fenro-large", std::ios::binary) << std::string(600'000, 'x');
    const bool made = testing::onSmallFileSystem(install.path(), [&] {
        try {
            AppUpdateInstaller::stageOnTargetVolume(staged.path(), install / "fenro", std::nullopt, std::nullopt);
            ADD_FAILURE() << "the copy fitted";
        } catch (const AppUpdateInstallFailure& failure) {
            // The folder named is the one that holds the target, since the new copy is written
            // beside the installed tree.
            EXPECT_EQ(failure.error, AppUpdateInstallError::because(Kind::installFailed, Cause::diskFull, install.path().string()));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator()), 0) << "no half copy stays";
    });
    // Without the right to mount, the check is recorded as not run and the test still passes.
    if (!made) RecordProperty("fullInstallDisk", "not tested: making a file system of its own needs the right to mount one");
}

TEST(InstallLocationTests, OnlyOwnWritableTreesAreReplaced) {
    testing::TemporaryDirectory home;
    const fs::path own = home / ".local/opt/fenro";
    testing::writeReleaseTree(own, "1.0.0", AppUpdateInstaller::expectedBundleIdentifier());
    // Holds a bin folder but no release files, so it stands for a program run from its build
    // folder.
    const fs::path buildTree = home / "src/fenro/build";
    fs::create_directories(buildTree / "bin");
    const fs::path other = home / "opt/other";
    // A complete release tree whose only difference is its identifier.
    testing::writeReleaseTree(other, "1.0.0", "org.example.Other");
    auto writable = [](const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; };
    auto exists = [](const fs::path& path) { return fs::exists(path); };
    using Result = std::variant<fs::path, AppUpdateInstallError>;
    const Result denied = AppUpdateInstallError::of(Kind::permissionDenied);
    EXPECT_EQ(AppUpdateInstaller::resolveInstallTarget(own, writable, exists), Result(own));
    EXPECT_EQ(AppUpdateInstaller::resolveInstallTarget(buildTree, writable, exists), denied);
    EXPECT_EQ(AppUpdateInstaller::resolveInstallTarget(other, writable, exists), denied);
    EXPECT_EQ(AppUpdateInstaller::resolveInstallTarget("/usr", writable, exists), denied);
    // Every path is called writable here, so the refusal cannot come from the rights of the user
    // who runs the tests.
    EXPECT_EQ(AppUpdateInstaller::resolveInstallTarget("/usr/lib/fenro", [](auto&) { return true; }, exists), denied);
    // Replacing a tree needs write access to both the folder around it and the tree itself; this
    // line and the next take away one at a time.
    EXPECT_EQ(AppUpdateInstaller::resolveInstallTarget(own, [&](const fs::path& p) { return p != own.parent_path(); }, exists), denied);
    EXPECT_EQ(AppUpdateInstaller::resolveInstallTarget(own, [&](const fs::path& p) { return p != own; }, exists), denied);

    // Recovery folders an interrupted helper left beside the tree are removed at start-up.
    fs::create_directories(own.parent_path() / ".Fenro-Recovery.AbC123/fenro");
    fs::create_directories(own.parent_path() / ".Fenro-Recovery.XyZ789");
    fs::create_directories(own.parent_path() / "unrelated");
    // The result counts the removed folders. One of the two is not empty, so the removal has to be
    // recursive, and the unrelated neighbour stays.
    EXPECT_EQ(AppUpdateInstaller::purgeStaleRecoveryBackups(own), 2);
    EXPECT_TRUE(fs::exists(own.parent_path() / "unrelated"));
    EXPECT_EQ(AppUpdateInstaller::purgeStaleRecoveryBackups(buildTree), 0);
}

} // namespace
} // namespace morvane::app
