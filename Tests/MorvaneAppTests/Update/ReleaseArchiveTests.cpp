/*
 * Builds real release trees and archives and checks which of them
 * AppUpdateInstaller::verifyAndStage accepts. A tree is written, signed, packed and then staged;
 * the tests cause refusals by changing the tree between signing and packing, by packing raw
 * entries, or by asking for another key, team or version. ArchiveFixture::stage turns a thrown
 * failure into a value, which refused then compares by kind. A successful staging consumes its
 * archive, so a test that stages one repeatedly works on copies.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "Platform/Host/Base64.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UpdateReleaseFixture.hpp"
#include "Support/UpdateSigningKey.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace morvane::app {
namespace {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;

struct ArchiveFixture {
    testing::TemporaryDirectory folder;
    testing::UpdateSigningKey key;
    // Initialised from key, so it has to stay declared after it.
    std::vector<std::uint8_t> privateKey = platform::Base64::decode(key.privateKeyBase64()).value();

    // The tree comes back unsigned; a test signs it once its content is as wanted.
    fs::path tree(const std::string& version = "2.0.0") {
        const fs::path root = folder / ("tree-" + version);
        testing::writeReleaseTree(root, version, AppUpdateInstaller::expectedBundleIdentifier());
        return root;
    }
    fs::path archive(const fs::path& root, const std::string& name = "release.tar.gz") {
        ReleaseTree::writeArchive(root, folder / name);
        return folder / name;
    }
    // Without a publicKey the fixture's own key is used, while a blank string is passed on as
    // given, so a build without a key can be tested.
    std::variant<fs::path, AppUpdateInstallError> stage(const fs::path& archive, std::optional<std::string> team = std::nullopt,
                                                        std::optional<std::string> publicKey = {}, const std::string& version = "2.0.0") {
        const fs::path staging = folder / "staging";
        // Cleared at the start and not at the end: leftovers of an earlier call cannot mix in, and
        // tests can look at what this one left.
        fs::remove_all(staging);
        fs::create_directories(staging);
        try {
            return AppUpdateInstaller::verifyAndStage(archive, version, staging, team, publicKey ? publicKey : key.publicKeyBase64(), nullptr);
        } catch (const AppUpdateInstallFailure& failure) {
            return failure.error;
        }
    }
};

bool refused(const std::variant<fs::path, AppUpdateInstallError>& result, Kind kind = Kind::integrityCheckFailed) {
    return std::holds_alternative<AppUpdateInstallError>(result) && std::get<AppUpdateInstallError>(result).kind == kind;
}

TEST(ReleaseArchiveTests, SignedTreeIsStagedWithItsListedModes) {
    ArchiveFixture f;
    const auto root = f.tree();
    ReleaseTree::signTree(root, f.privateKey);
    const auto archive = f.archive(root);
    // The expected team is the fingerprint of the signing key's public half, so a tree signed with
    // that key belongs to it.
    const auto result = f.stage(archive, AppUpdateInstaller::keyFingerprint(ReleaseTree::publicKeyOf(f.privateKey)));
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<AppUpdateInstallError>(result).description();
    const fs::path staged = std::get<fs::path>(result);
    EXPECT_EQ(staged, f.folder / "staging" / "Fenro");
    EXPECT_EQ(::access((staged / "bin/fenro").c_str(), X_OK), 0);
    // Zeroed first, so if stat fails the mode reads 0 and the check below fails too.
    struct stat info{};
    ::stat((staged / "lib/libfenro-support.so").c_str(), &info);
    // The mask drops the file type bits and leaves the permissions, here readable by all and not
    // executable.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::exists(archive)); // consumed
    EXPECT_FALSE(fs::exists(f.folder / "staging" / "unpack"));
    EXPECT_EQ(AppUpdateInstaller::currentBundleTeamIdentifier(staged), AppUpdateInstaller::keyFingerprint(ReleaseTree::publicKeyOf(f.privateKey)));
}

TEST(ReleaseArchiveTests, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
    ArchiveFixture f;
    // Each group has one bad entry: a step to the parent folder, an absolute path, a symbolic
    // link, a hard link, a set-user-ID mode (04755), a top folder other than Fenro, and a "."
    // step.
    const std::vector<std::vector<testing::RawArchiveEntry>> hostile = {
        {{"Fenro", "", 'd'}, {"Fenro/../escaped", "x"}},
        {{"/etc/fenro-evil", "x"}},
        {{"Fenro", "", 'd'}, {"Fenro/bin/fenro", "/bin/sh", 'l'}},
        {{"Fenro", "", 'd'}, {"Fenro/a", "a"}, {"Fenro/b", "Fenro/a", 'h'}},
        {{"Fenro", "", 'd'}, {"Fenro/bin/fenro", "x", 'f', 04755}},
        {{"Other/bin/fenro", "x"}},
        {{"Fenro", "", 'd'}, {"Fenro/./bin", "", 'd'}},
    };
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const fs::path archive = f.folder / ("hostile-" + std::to_string(i) + ".tar.gz");
        testing::writeRawArchive(archive, hostile[i]);
        EXPECT_TRUE(refused(f.stage(archive))) << i;
        // These archives carry no signed list, so a refusal alone would not show how early it
        // came; the absent Fenro folder shows that nothing was unpacked.
        EXPECT_FALSE(fs::exists(f.folder / "staging" / "unpack" / "Fenro")) << i;
        EXPECT_FALSE(fs::exists(f.folder / "escaped")) << i;
    }
}

TEST(ReleaseArchiveTests, TreesThatDoNotMatchTheirSignedListAreRefused) {
    struct Case {
        const char* name;
        // Runs on the signed tree before it is packed, so the archive is well formed and only its
        // content disagrees with the list.
        std::function<void(const fs::path& root)> afterSigning;
    } cases[] = {
        {"unlisted file", [](const fs::path& root) { std::ofstream(root / "lib/extra.so") << "extra"; }},
        {"changed file", [](const fs::path& root) { std::ofstream(root / "lib/libfenro-support.so") << "changed"; }},
        {"missing file", [](const fs::path& root) { fs::remove(root / "share/applications/fenro.desktop"); }},
        {"edited list", [](const fs::path& root) { std::ofstream(root / "fenro-files.txt", std::ios::app) << std::string(64, 'a') + " 0644 lib/x\n"; }},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps one change from reaching the next tree.
        ArchiveFixture f;
        const auto root = f.tree();
        ReleaseTree::signTree(root, f.privateKey);
        c.afterSigning(root);
        EXPECT_TRUE(refused(f.stage(f.archive(root)))) << c.name;
    }
}

TEST(ReleaseArchiveTests, KeyTeamAndVersionRules) {
    ArchiveFixture f;
    const auto root = f.tree();
    ReleaseTree::signTree(root, f.privateKey);
    const auto archive = f.archive(root);
    const fs::path copy = f.folder / "copy.tar.gz";
    // Each check gets its own copy, since a successful staging removes the file. Overwriting is
    // allowed because a copy may remain from the check before.
    auto fresh = [&] {
        fs::copy_file(archive, copy, fs::copy_options::overwrite_existing);
        return copy;
    };
    testing::UpdateSigningKey other;
    EXPECT_TRUE(refused(f.stage(fresh(), std::nullopt, other.publicKeyBase64())));            // signed by another key
    EXPECT_TRUE(refused(f.stage(fresh(), std::string("0123456789abcdef"))));                  // another team
    EXPECT_TRUE(refused(f.stage(fresh(), std::nullopt, std::string("  "))));                  // a build without a key
    // The empty braces select the fixture's own key, so the version is the only thing that
    // differs.
    const auto mismatch = f.stage(fresh(), std::nullopt, {}, "2.1.0");
    ASSERT_TRUE(refused(mismatch, Kind::versionMismatch));
    // The error holds the version asked for first and the one found in the tree second.
    EXPECT_EQ(std::get<AppUpdateInstallError>(mismatch), AppUpdateInstallError::versionMismatch("2.1.0", "2.0.0"));
    // Blanks around the requested version are ignored.
    EXPECT_TRUE(std::holds_alternative<fs::path>(f.stage(fresh(), std::nullopt, {}, " 2.0.0 ")));
    // A tree of another program.
    ArchiveFixture g;
    const fs::path foreign = g.folder / "foreign";
    testing::writeReleaseTree(foreign, "2.0.0", "org.example.Other");
    // Signed with the key that is checked and carrying the requested version, so only the
    // program's identifier can cause the refusal.
    ReleaseTree::signTree(foreign, g.privateKey);
    EXPECT_TRUE(refused(g.stage(g.archive(foreign))));
}

TEST(ReleaseArchiveTests, TeamIdentifiersAndPlainPaths) {
    EXPECT_EQ(AppUpdateInstaller::sanitizedTeamIdentifier(" AB12cd \n"), "AB12cd");
    // Outer blanks are trimmed, as above, but nothing may be left empty; 17 characters, a hyphen
    // and letters outside ASCII are refused too.
    for (const char* bad : {"", "   ", "12345678901234567", "AB-12", "Ünïcode"}) EXPECT_FALSE(AppUpdateInstaller::sanitizedTeamIdentifier(std::string(bad))) << bad;
    for (const char* good : {"bin/fenro", "share/a b/c.txt"}) EXPECT_TRUE(ReleaseTree::isPlainRelativePath(good));
    // Each path has one fault, such as an empty part in "a//b" and "a/". A line break matters
    // because the signed list holds one file per line.
    for (const char* bad : {"", "/bin", "a/../b", "./a", "a//b", "a/", "a\nb"}) EXPECT_FALSE(ReleaseTree::isPlainRelativePath(bad)) << bad;
}

} // namespace
} // namespace morvane::app
