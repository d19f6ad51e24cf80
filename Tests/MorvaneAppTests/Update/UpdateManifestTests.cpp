/*
 * Checks the rules that take a release manifest from JSON to an update decision: decoding, the
 * canonical text that gets signed, key and signature parsing, version and host checks, download
 * candidates and partial download names. Most tests start from baseManifest(), change one field
 * and look at the verdict, so a failure points at one rule. signedWith() signs the text
 * canonicalManifestPayload() builds, and the same text decides whether an altered copy still
 * verifies. The decision tests join these parts through UpdateCheckManager::outcome() and
 * judgeResponse(), with a fixed installation from installation().
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "Support/UpdateSigningKey.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "Platform/Host/Base64.hpp"

namespace morvane::app {
namespace {

using testing::UpdateSigningKey;

// Sets a build and a well-formed digest but no minimum system, mirrors, second address or
// signature. Tests that need one of those add it to their own copy.
RemoteVersionPayload baseManifest() {
    RemoteVersionPayload m;
    m.version = "1.3.0";
    m.build = 42;
    m.downloadUrl = "https://download.fenro.app/Fenro-1.3.0-x86_64.tar.gz";
    m.sha256 = std::string(64, 'a');
    return m;
}

// Takes the manifest by value, so the caller's copy stays unsigned. Edits to signed fields must
// come before this call, because the signature covers the canonical text as it is at that moment.
RemoteVersionPayload signedWith(const UpdateSigningKey& key, RemoteVersionPayload m) {
    m.signatureVersion = "ed25519-manifest-v1";
    m.signature = key.sign(AppUpdateInstaller::canonicalManifestPayload(m));
    return m;
}

// Version and downloadUrl are required strings. A null optional field counts as absent and an
// unknown key is ignored, but a wrong type in an optional field rejects the whole manifest, even
// when it is a single entry of mirrorUrls.
TEST(RemoteVersionPayloadTests, DecodingRules) {
    struct Case {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"version":"1.0","downloadUrl":"https://a.b/x"})", true},
        {R"({"version":"1.0","downloadUrl":"https://a.b/x","build":null,"extra":[1]})", true},
        {R"({"downloadUrl":"https://a.b/x"})", false},
        {R"({"version":"1.0"})", false},
        {R"({"version":"1.0","downloadUrl":"https://a.b/x","build":"7"})", false},
        {R"({"version":"1.0","downloadUrl":"https://a.b/x","build":7.5})", false},
        {R"({"version":"1.0","downloadUrl":"https://a.b/x","mirrorUrls":["a",3]})", false},
        {R"({"version":1,"downloadUrl":"https://a.b/x"})", false},
        {R"([1,2])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoteVersionPayload::decode(c.json).has_value(), c.decodes) << c.json;
    const auto minimal = RemoteVersionPayload::decode(R"({"version":"1.0","downloadUrl":"https://a.b/x","build":null})");
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->build);
    // This compares the exact text: absent fields are left out rather than written as null, and
    // the keys come in alphabetical order, not in the order they were read.
    EXPECT_EQ(minimal->encode(), R"({"downloadUrl":"https://a.b/x","version":"1.0"})");
    const auto full = baseManifest();
    EXPECT_EQ(RemoteVersionPayload::decode(full.encode()), full);
}

// Absent fields leave an empty slot instead of vanishing, so position tells the fields apart.
// Without mirrors two bars follow the digest; the manifest `both` below has three, the last one
// standing before its empty universal list.
TEST(ManifestSignatureTests, CanonicalText) {
    auto m = baseManifest();
    EXPECT_EQ(AppUpdateInstaller::canonicalManifestPayload(m),
              "manifest-v1|1.3.0|42|https://download.fenro.app/Fenro-1.3.0-x86_64.tar.gz||" + std::string(64, 'a') + "||");
    // Digest case and surrounding blanks do not count; version and address case does.
    auto digestSpelled = m;
    digestSpelled.sha256 = "  " + std::string(64, 'A') + "\n";
    EXPECT_EQ(AppUpdateInstaller::canonicalManifestPayload(digestSpelled), AppUpdateInstaller::canonicalManifestPayload(m));
    auto addressSpelled = m;
    // The host checks ignore case, but the signature covers the address as written, so respelling
    // a host means signing again.
    addressSpelled.downloadUrl = "https://DOWNLOAD.fenro.app/Fenro-1.3.0-x86_64.tar.gz";
    EXPECT_NE(AppUpdateInstaller::canonicalManifestPayload(addressSpelled), AppUpdateInstaller::canonicalManifestPayload(m));
    // An absent build is written 0; blank mirrors count as none.
    auto noBuild = m, zero = m;
    noBuild.build.reset();
    zero.build = 0;
    EXPECT_EQ(AppUpdateInstaller::canonicalManifestPayload(noBuild), AppUpdateInstaller::canonicalManifestPayload(zero));
    auto blankMirrors = m;
    blankMirrors.mirrorUrls = std::vector<std::string>{" ", "\n"};
    EXPECT_EQ(AppUpdateInstaller::canonicalManifestPayload(blankMirrors), AppUpdateInstaller::canonicalManifestPayload(m));
    auto universalOnly = m;
    universalOnly.mirrorUrls = std::vector<std::string>{};
    // Blanks around a mirror are cut before it enters the text. The primary list stays empty here,
    // yet its slot remains, which is why two bars stand before the address.
    universalOnly.mirrorUrlsUniversal = std::vector<std::string>{" https://m.example.org/u.tar.gz "};
    EXPECT_TRUE(AppUpdateInstaller::canonicalManifestPayload(universalOnly).ends_with("||https://m.example.org/u.tar.gz"));
    auto both = m;
    // The empty entry is dropped before joining, so three entries give one comma and not two. The
    // minimum system version sits directly in front of the mirror lists.
    both.mirrorUrls = std::vector<std::string>{"https://a.example/1", "", "https://b.example/2"};
    both.minOSVersion = "2.31";
    EXPECT_TRUE(AppUpdateInstaller::canonicalManifestPayload(both).ends_with("|2.31|https://a.example/1,https://b.example/2|"));
}

// Each manifest below is a copy of `good` with one change, so every refusal has a single cause.
TEST(ManifestSignatureTests, VerificationSteps) {
    UpdateSigningKey key;
    const auto good = signedWith(key, baseManifest());
    EXPECT_TRUE(AppUpdateInstaller::verifyManifestSignature(good, key.publicKeyBase64()));

    auto spaced = good;
    spaced.signature = "  " + *good.signature + "\n";
    EXPECT_TRUE(AppUpdateInstaller::verifyManifestSignature(spaced, key.publicKeyBase64()));
    auto broken = good;
    // Blanks are only cut at the ends of a signature; a line break after the twentieth character
    // makes it invalid. Public keys are more lenient, see PublicKeyForms.
    broken.signature = good.signature->substr(0, 20) + "\n" + good.signature->substr(20);
    EXPECT_FALSE(AppUpdateInstaller::verifyManifestSignature(broken, key.publicKeyBase64()));
    // The label must match byte for byte. It may not be absent, in capitals or followed by a
    // blank, although the signature itself still fits in all three cases.
    for (std::optional<std::string> label : {std::optional<std::string>(), std::optional<std::string>("ED25519-MANIFEST-V1"),
                                             std::optional<std::string>("ed25519-manifest-v1 ")}) {
        auto m = good;
        m.signatureVersion = label;
        EXPECT_FALSE(AppUpdateInstaller::verifyManifestSignature(m, key.publicKeyBase64()));
    }
    auto tampered = good;
    tampered.version = "1.3.1";
    EXPECT_FALSE(AppUpdateInstaller::verifyManifestSignature(tampered, key.publicKeyBase64()));
    UpdateSigningKey other;
    EXPECT_FALSE(AppUpdateInstaller::verifyManifestSignature(good, other.publicKeyBase64()));
    // The release notes are not signed: changing them keeps the signature valid.
    auto notes = good;
    notes.releaseNotes = "anything";
    EXPECT_TRUE(AppUpdateInstaller::verifyManifestSignature(notes, key.publicKeyBase64()));
}

TEST(ManifestSignatureTests, SeparatorsInFieldsAreRefusedSoNoTwoManifestsShareASignature) {
    UpdateSigningKey key;
    // Both manifests have the same canonical text: a mirror list with a comma inside one entry is
    // the same text as two entries.
    auto two = baseManifest();
    two.mirrorUrls = std::vector<std::string>{"https://a.example/1", "https://b.example/2"};
    auto one = baseManifest();
    one.mirrorUrls = std::vector<std::string>{"https://a.example/1,https://b.example/2"};
    // If the two texts differed, the refusal below would only show a mismatch. Since they are
    // equal, the signature of `two` fits `one` as well, and only the check on separators inside
    // fields can refuse it.
    ASSERT_EQ(AppUpdateInstaller::canonicalManifestPayload(one), AppUpdateInstaller::canonicalManifestPayload(two));
    const auto signedTwo = signedWith(key, two);
    one.signature = signedTwo.signature;
    one.signatureVersion = signedTwo.signatureVersion;
    EXPECT_TRUE(AppUpdateInstaller::verifyManifestSignature(signedTwo, key.publicKeyBase64()));
    EXPECT_FALSE(AppUpdateInstaller::verifyManifestSignature(one, key.publicKeyBase64()));
    // A "|" in the version, or a control character, is refused even when signed over exactly.
    for (auto edit : {+[](RemoteVersionPayload& m) { m.version = "1.3.0|x"; }, +[](RemoteVersionPayload& m) { m.minOSVersion = "2.3\x01"; },
                      +[](RemoteVersionPayload& m) { m.downloadUrlUniversal = "https://a.example/u|v"; }}) {
        auto m = baseManifest();
        // The unary plus on the lambdas above turns them into plain function pointers. Without it
        // each would have its own type and the braced list could not be deduced.
        edit(m);
        EXPECT_FALSE(AppUpdateInstaller::verifyManifestSignature(signedWith(key, m), key.publicKeyBase64()));
    }
}

// Raw base64, base64 of the SPKI structure and PEM must all give the same key. `raw` is the
// reference the other spellings are compared with.
TEST(ManifestSignatureTests, PublicKeyForms) {
    UpdateSigningKey key;
    const auto raw = AppUpdateInstaller::parseEd25519PublicKey(key.publicKeyBase64());
    ASSERT_TRUE(raw);
    std::string pem = key.publicKeyPEM();
    const std::string spki = key.publicKeySPKIBase64();
    // An Ed25519 SPKI structure is a 12-byte header plus the 32-byte key. Those 44 bytes take 15
    // base64 groups of four characters, hence 60.
    EXPECT_EQ(spki.size(), 60u);
    std::string broken = spki.substr(0, 30) + "\n  " + spki.substr(30);
    for (const auto& text : {spki, pem, broken, "\n" + key.publicKeyBase64() + "  "}) {
        EXPECT_EQ(AppUpdateInstaller::parseEd25519PublicKey(text), raw) << text;
    }
    auto der = platform::Base64::decode(spki).value();
    // Offsets 0, 5 and 11 are the first, a middle and the last byte of the 12-byte header.
    // Flipping one bit keeps the length at 44, so the refusal must come from comparing the header
    // itself.
    for (std::size_t at : {0u, 5u, 11u}) {
        auto changed = der;
        changed[at] ^= 1;
        EXPECT_FALSE(AppUpdateInstaller::parseEd25519PublicKey(platform::Base64::encode(changed))) << at;
    }
    // 33 bytes match neither the raw length of 32 nor the SPKI length of 44.
    auto longer = key.rawPublicKey();
    longer.push_back(0);
    EXPECT_FALSE(AppUpdateInstaller::parseEd25519PublicKey(platform::Base64::encode(longer)));
    EXPECT_FALSE(AppUpdateInstaller::parseEd25519PublicKey("not base64!"));
    // A blank setting means that no key is configured. Otherwise the text is only trimmed, not
    // parsed: "abc" is returned although it is no key.
    EXPECT_FALSE(AppUpdateInstaller::configuredEd25519PublicKey("  \n"));
    EXPECT_EQ(AppUpdateInstaller::configuredEd25519PublicKey(" abc \n"), "abc");
}

// One to three numbers are accepted and missing ones become 0, so "1.2" reads as 1.2.0. Each part
// must be plain digits that fit an int: 2147483647 passes and 2147483648 does not. Blanks are
// allowed around the version but not within it.
TEST(UpdateDecisionTests, VersionRule) {
    using V = std::optional<std::array<int, 3>>;
    struct Case {
        std::string text;
        V expected;
    } cases[] = {
        {"2", V({2, 0, 0})},      {"1.2", V({1, 2, 0})},   {" 1.10.3\n", V({1, 10, 3})}, {"2147483647", V({2147483647, 0, 0})},
        {"2147483648", {}},       {"1.2.3.4", {}},         {"1..2", {}},                {"1.2.", {}},
        {"1.2b", {}},             {"v1.2", {}},            {"+1.2", {}},                {"", {}},
        {"1. 2", {}},             {std::string(65, '1'), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateCheckManager::versionComponents(c.text), c.expected) << c.text;
    // Parts are compared as numbers, so 1.10 is newer than 1.9, which a text comparison would
    // reverse. Equal versions are not newer.
    EXPECT_TRUE(UpdateCheckManager::isVersion({1, 10, 0}, {1, 9, 0}));
    EXPECT_FALSE(UpdateCheckManager::isVersion({1, 2, 0}, {1, 2, 0}));
}

TEST(UpdateDecisionTests, PublicHosts) {
    struct Case {
        const char* host;
        bool isPublic;
    } cases[] = {
        {"download.example.org", true}, {"93.184.216.34", true}, {"localhost", false}, {"printer.local", false},
        {"a.localhost", false},         {"10.1.2.3", false},     {"192.168.0.1", false}, {"172.16.5.4", false},
        {"172.32.0.1", true},           {"100.64.0.1", false},   {"100.128.0.1", true}, {"169.254.1.1", false},
        {"127.0.0.2", false},           {"0.0.0.0", false},      {"127.1", false},      {"0177.0.0.1", false},
        {"[::1]", false},               {"[fe80::1]", false},    {"[fd00::1]", false},  {"[::ffff:10.0.0.1]", false},
        {"[::ffff:8.8.8.8]", true},     {"intranet", false},     {" Example.ORG. ", true}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateCheckManager::isPublicHost(c.host), c.isPublic) << c.host;
}

// The host must equal an allowed one after lowercasing and dropping a final dot; a subdomain does
// not qualify. Ports other than 443 are accepted, but not 0, and user information is refused even
// when only the password is filled in.
TEST(UpdateDecisionTests, AddressSafety) {
    const UpdateHostSet hosts{"download.fenro.app"};
    struct Case {
        const char* url;
        bool safe;
    } cases[] = {
        {"https://download.fenro.app/a.tar.gz", true},     {"HTTPS://download.fenro.app/a", true},
        {"http://download.fenro.app/a", false},           {"https://DOWNLOAD.fenro.app./a", true},
        {"https://user@download.fenro.app/a", false},     {"https://:pw@download.fenro.app/a", false},
        {"https://download.fenro.app:443/a", true},       {"https://download.fenro.app:8443/a", true},
        {"https://download.fenro.app:0/a", false},        {"https://sub.download.fenro.app/a", false},
        {"https://evil.example/a", false},                {"download.fenro.app/a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppUpdateInstaller::isSafeHTTPSURL(c.url, hosts), c.safe) << c.url;
}

TEST(UpdateDecisionTests, CandidatesAndChecksumAddress) {
    const UpdateHostSet hosts{"download.fenro.app", "mirror.fenro.app"};
    auto m = baseManifest();
    // The list mixes a padded mirror, a repeat of the primary, a host that is not allowed, the
    // first mirror again, the same mirror in capitals and an overlong address. With the primary
    // that makes seven inputs, of which three remain. Repeats are found by exact text after
    // trimming, so the spelling in capitals counts as another address.
    m.mirrorUrls = std::vector<std::string>{" https://mirror.fenro.app/a.tar.gz\n", m.downloadUrl, "https://evil.example/a",
                                            "https://mirror.fenro.app/a.tar.gz", "https://MIRROR.fenro.app/a.tar.gz",
                                            "https://mirror.fenro.app/" + std::string(8200, 'x')};
    EXPECT_EQ(AppUpdateInstaller::candidateDownloadURLs(m, m.downloadUrl, true, hosts),
              (std::vector<std::string>{m.downloadUrl, "https://mirror.fenro.app/a.tar.gz", "https://MIRROR.fenro.app/a.tar.gz"}));
    // A refused primary is left out; the mirrors stay. The secondary build takes its own mirrors,
    // or the primary's when it has none.
    EXPECT_EQ(AppUpdateInstaller::candidateDownloadURLs(m, "http://download.fenro.app/a", true, hosts).size(), 3u);
    // This address is not in mirrorUrls, so the count is four: itself plus the three kept above,
    // m.downloadUrl among them.
    const std::string universal = "https://download.fenro.app/Fenro-arm64.tar.gz";
    EXPECT_EQ(AppUpdateInstaller::candidateDownloadURLs(m, universal, false, hosts).size(), 4u);
    // Once the secondary build has mirrors of its own, the primary's are no longer mixed in.
    m.mirrorUrlsUniversal = std::vector<std::string>{"https://mirror.fenro.app/u.tar.gz"};
    EXPECT_EQ(AppUpdateInstaller::candidateDownloadURLs(m, universal, false, hosts),
              (std::vector<std::string>{universal, "https://mirror.fenro.app/u.tar.gz"}));

    // Query and fragment are cut before the suffix is added, otherwise it would land behind "#f".
    // A path that ends in a slash names no file and gives no checksum address.
    EXPECT_EQ(AppUpdateInstaller::checksumURL("https://download.fenro.app/a.tar.gz?x=1#f", hosts), "https://download.fenro.app/a.tar.gz.sha256");
    EXPECT_FALSE(AppUpdateInstaller::checksumURL("https://download.fenro.app/", hosts));
    EXPECT_FALSE(AppUpdateInstaller::checksumURL("https://evil.example/a.tar.gz", hosts));
}

// The architecture keeps its default, for which outcome() offers downloadUrl. The system value is
// the C library version 2.36, which minOSVersion is measured against.
UpdateInstallation installation(std::string version, std::int64_t build = 1) {
    UpdateInstallation i;
    i.version = std::move(version);
    i.build = build;
    i.system = {2, 36, 0};
    return i;
}

// The manifest `m` is changed step by step and each check builds on the values left by the one
// before, so the statements cannot be reordered freely. No key is passed, so unsigned manifests
// are accepted here.
TEST(UpdateDecisionTests, DecisionOrder) {
    const auto& hosts = UpdateCheckManager::defaultAllowedHosts();
    using K = UpdateCheckOutcome::Kind;
    auto decide = [&](RemoteVersionPayload m, UpdateInstallation i) { return UpdateCheckManager::outcome(m, i, hosts, std::nullopt); };
    auto m = baseManifest();
    m.version = "1.2.0";
    m.build.reset();
    // 1.2.0 and 1.2 are the same version and the manifest has no build to compare, so nothing is
    // newer. The result carries the installed spelling "1.2".
    EXPECT_EQ(decide(m, installation("1.2", 5)), UpdateCheckOutcome::latest("1.2"));
    // With equal versions the build decides: 6 is above the installed 5.
    m.build = 6;
    EXPECT_EQ(decide(m, installation("1.2", 5)).kind, K::available);
    m.version = "1.10.0";
    EXPECT_EQ(decide(m, installation("1.9.9")).kind, K::available);
    m.version = "1.2.0";
    // The manifest's build 6 is above the installed build 1, but builds only count between equal
    // versions, and 1.2.0 is older than 1.3.
    EXPECT_EQ(decide(m, installation("1.3")), UpdateCheckOutcome::latest("1.3"));
    for (const char* bad : {"1.2.3.4", "v2.0"}) {
        m.version = bad;
        EXPECT_EQ(decide(m, installation("1.0")), UpdateCheckOutcome::failed(UpdateFailure::invalidResponse)) << bad;
    }
    m.version = "2.0";
    // The installed version must parse too; with four parts there is nothing to compare the
    // release with.
    EXPECT_EQ(decide(m, installation("1.0.0.1")), UpdateCheckOutcome::failed(UpdateFailure::invalidResponse));
    // The minimum C library: newer than ours asks for a newer system; unparsable refuses even
    // for a release that is not newer.
    m.minOSVersion = "2.38";
    EXPECT_EQ(decide(m, installation("1.0")), UpdateCheckOutcome::requiresOS("2.0", "2.38"));
    // Equal to the installed library is enough; only a higher minimum blocks the update.
    m.minOSVersion = "2.36";
    EXPECT_EQ(decide(m, installation("1.0")).kind, K::available);
    m.minOSVersion = "2.x";
    EXPECT_EQ(decide(m, installation("3.0")), UpdateCheckOutcome::failed(UpdateFailure::invalidResponse));
    // The unparsable minimum has to go first, as it would fail the following cases before the
    // architecture is looked at.
    m.minOSVersion.reset();
    auto arm = installation("1.0");
    arm.architecture = UpdateArchitecture::secondary;
    EXPECT_EQ(decide(m, arm), UpdateCheckOutcome::noCompatibleBuild("2.0"));
    m.downloadUrlUniversal = "https://download.fenro.app/Fenro-arm64.tar.gz";
    EXPECT_EQ(decide(m, arm).url, *m.downloadUrlUniversal);
    auto riscv = installation("1.0");
    // Both addresses are present by now, yet an unsupported architecture gets neither.
    riscv.architecture = UpdateArchitecture::unsupported;
    EXPECT_EQ(decide(m, riscv), UpdateCheckOutcome::noCompatibleBuild("2.0"));
    for (const char* url : {"https://u@download.fenro.app/a", "https://download.fenro.app:0/a", "https://download.fenro.app:65536/a",
                            "http://download.fenro.app/a", "https://elsewhere.example.org/a"}) {
        m.downloadUrl = url;
        EXPECT_EQ(decide(m, installation("1.0")).kind, K::failed) << url;
    }
    // This also puts a usable address back, so the last check can fail only because of the
    // negative build.
    m.downloadUrl = "https://DOWNLOAD.FENRO.APP./a.tar.gz";
    EXPECT_EQ(decide(m, installation("1.0")).kind, K::available);
    m.build = -1;
    EXPECT_EQ(decide(m, installation("1.0")).kind, K::failed);
}

TEST(UpdateDecisionTests, SignatureGateAndWidenedHosts) {
    UpdateSigningKey key;
    const auto& hosts = UpdateCheckManager::defaultAllowedHosts();
    auto m = baseManifest();
    m.downloadUrl = "https://cdn.example.org/Fenro.tar.gz";
    // Two mirrors lie in the local network and one is public, which separates hosts that may be
    // added from those that may not.
    m.mirrorUrls = std::vector<std::string>{"https://192.168.1.5/x", "https://nas.local/x", "https://m.example.net/x"};
    const auto signedManifest = signedWith(key, m);
    // Without a key nothing widens the hosts, signed or not.
    EXPECT_EQ(UpdateCheckManager::outcome(signedManifest, installation("1.0"), hosts, std::nullopt).kind, UpdateCheckOutcome::Kind::failed);
    // A key of blanks counts as no key, so the signature is not used to add hosts.
    EXPECT_EQ(UpdateCheckManager::outcome(signedManifest, installation("1.0"), hosts, std::string("   ")).kind, UpdateCheckOutcome::Kind::failed);
    EXPECT_EQ(UpdateCheckManager::outcome(signedManifest, installation("1.0"), hosts, key.publicKeyBase64()).kind,
              UpdateCheckOutcome::Kind::available);
    // Hosts join the allowed set only when the signature verifies and the host is public, so the
    // signed but local mirrors stay out.
    const auto trusted = UpdateCheckManager::trustedDownloadHosts(signedManifest, hosts, key.publicKeyBase64());
    EXPECT_TRUE(trusted.contains("cdn.example.org"));
    EXPECT_TRUE(trusted.contains("m.example.net"));
    EXPECT_FALSE(trusted.contains("192.168.1.5"));
    EXPECT_FALSE(trusted.contains("nas.local"));
    // With a key, an unsigned manifest is refused.
    auto unsignedManifest = baseManifest();
    // The download host of this manifest is on the default list, so the missing signature alone
    // causes the refusal.
    EXPECT_EQ(UpdateCheckManager::outcome(unsignedManifest, installation("1.0"), hosts, key.publicKeyBase64()),
              UpdateCheckOutcome::failed(UpdateFailure::invalidResponse));
}

// The status, the final address and the body size are judged as well as the manifest. The body is
// valid throughout, so each refusal comes from the response around it.
TEST(UpdateDecisionTests, ResponseRules) {
    const auto& hosts = UpdateCheckManager::defaultAllowedHosts();
    const std::string body = baseManifest().encode();
    const std::string from = "https://www.fenro.app/api/release/latest.json?t=1";
    const auto i = installation("1.0");
    EXPECT_EQ(UpdateCheckManager::judgeResponse(200, from, body, i, hosts, std::nullopt).kind, UpdateCheckOutcome::Kind::available);
    const auto invalid = UpdateCheckOutcome::failed(UpdateFailure::invalidResponse);
    EXPECT_EQ(UpdateCheckManager::judgeResponse(304, from, body, i, hosts, std::nullopt), invalid);
    EXPECT_EQ(UpdateCheckManager::judgeResponse(200, std::string("https://evil.example/latest.json"), body, i, hosts, std::nullopt), invalid);
    EXPECT_EQ(UpdateCheckManager::judgeResponse(200, std::string("http://www.fenro.app/latest.json"), body, i, hosts, std::nullopt), invalid);
    std::string padded = body;
    // The blanks go in front of the closing brace, where JSON allows them. A body of n bytes gets
    // 1,000,000 - n of them and lands exactly on the limit.
    padded.insert(padded.size() - 1, std::string(1'000'000 - body.size(), ' '));
    ASSERT_EQ(padded.size(), 1'000'000u);
    EXPECT_EQ(UpdateCheckManager::judgeResponse(200, from, padded, i, hosts, std::nullopt).kind, UpdateCheckOutcome::Kind::available);
    // A trailing blank would not disturb the JSON, so it is the one byte over the limit that is
    // refused.
    EXPECT_EQ(UpdateCheckManager::judgeResponse(200, from, padded + " ", i, hosts, std::nullopt), invalid);
    EXPECT_EQ(UpdateCheckManager::manifestRequestURL(1700000000), "https://www.fenro.app/api/release/latest.json?t=1700000000");
}

TEST(InstallerModelTests, DigestsAndPartialFiles) {
    const std::string upper(64, 'F');
    // A checksum file holds the digest followed by a file name. The first word is taken and
    // lowercased; it must be exactly 64 hexadecimal digits.
    EXPECT_EQ(AppUpdateInstaller::parseSHA256Digest("  " + upper + "  Fenro.tar.gz\n"), std::string(64, 'f'));
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g", std::string(""), std::string(" \n")}) {
        EXPECT_FALSE(AppUpdateInstaller::parseSHA256Digest(bad)) << bad;
    }
    // The process id keeps test runs that overlap from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() / ("fenro-digest-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "empty").close();
    EXPECT_EQ(AppUpdateInstaller::computeSHA256(folder / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A missing file throws, so it cannot be mistaken for an empty one, which has a digest of its
    // own.
    EXPECT_THROW(AppUpdateInstaller::computeSHA256(folder / "missing"), std::runtime_error);

    AppUpdateDownloadRequest request{{"https://download.fenro.app/Fenro-1.3.tar.gz", "https://m.fenro.app/other.tar.gz"}, "1.3", std::string(64, 'a'), {}};
    const auto [part, meta] = AppUpdateInstaller::partialDownloadPaths(request, folder / "FenroUpdate.tar.gz", folder);
    EXPECT_EQ(part.parent_path(), folder);
    EXPECT_TRUE(part.filename().string().starts_with("FenroUpdate-"));
    // The 24 characters between prefix and suffix are derived from the request, so the same
    // request finds its partial file again.
    EXPECT_EQ(part.filename().string().size(), std::string("FenroUpdate-").size() + 24 + std::string(".tar.gz.part").size());
    // Passes another destination name on purpose: the last case still yields the same path, which
    // shows that the destination does not enter the name when a folder is given.
    auto differs = [&](auto edit) {
        auto other = request;
        edit(other);
        return AppUpdateInstaller::partialDownloadPaths(other, folder / "x", folder).first != part;
    };
    EXPECT_TRUE(differs([](auto& r) { r.version = "1.4"; }));
    EXPECT_TRUE(differs([](auto& r) { r.expectedSHA256 = std::string(64, 'b'); }));
    EXPECT_TRUE(differs([](auto& r) { r.candidateURLs[0] = "https://download.fenro.app/Fenro-1.3b.tar.gz"; }));
    // Only the first address counts towards the name, so a changed mirror list keeps the partial
    // file already on disk.
    EXPECT_FALSE(differs([](auto& r) { r.candidateURLs[1] = "https://z/q"; }));
    // Without a folder the suffixes are simply appended to the destination, and the request plays
    // no part in the name.
    const auto [barePart, bareMeta] = AppUpdateInstaller::partialDownloadPaths(request, folder / "FenroUpdate.tar.gz", std::nullopt);
    EXPECT_EQ(barePart, folder / "FenroUpdate.tar.gz.part");
    EXPECT_EQ(bareMeta, folder / "FenroUpdate.tar.gz.meta.json");

    // The quotes inside the third value have to survive JSON escaping for the round trip to match.
    PartialDownloadMetadata metadata{"1.3", std::nullopt, "\"abc\"", std::nullopt, 5000, "https://download.fenro.app/x"};
    EXPECT_EQ(PartialDownloadMetadata::decode(metadata.encode()), metadata);
    // A negative total is accepted, while the source address is required and the total must be a
    // number, not text.
    EXPECT_TRUE(PartialDownloadMetadata::decode(R"({"totalBytes":-1,"sourceURL":"u","other":1,"etag":null})"));
    EXPECT_FALSE(PartialDownloadMetadata::decode(R"({"totalBytes":-1})"));
    EXPECT_FALSE(PartialDownloadMetadata::decode(R"({"totalBytes":"5","sourceURL":"u"})"));
    // Removing files that do not exist must pass quietly.
    AppUpdateInstaller::removePartialDownloadFiles(folder / "none.part", folder / "none.meta.json");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace morvane::app
