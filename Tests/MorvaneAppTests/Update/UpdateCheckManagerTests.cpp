/*
 * Drives the update check manager through an environment of lambdas, so the test decides what the
 * clock, the network, the alerts and the installer do. When the manager sends a request or shows a
 * decision alert, the fixture stores the callback, and the check stands still until the test calls
 * answer, failTransport or decide. This lets a test look at the requests, the stored check time
 * and the flags between two steps. Callbacks are taken oldest first, and one must be waiting
 * before a helper is called. The last test leaves the manager out and checks how an outcome
 * becomes an alert and a button index becomes a decision.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UpdateSigningKey.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using K = UpdateCheckOutcome::Kind;

// A check environment whose requests and alerts wait for the test to answer them.
struct CheckFixture {
    // Comes before defaults because defaults is built with this path, and members are initialized
    // in the order they are declared.
    testing::TemporaryDirectory folder;
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>("update-tests", folder.path());
    platform::NotificationCenter centre;
    double now = 1'000'000;
    std::vector<std::string> requests;
    std::vector<std::function<void(UpdateManifestResponse)>> pendingRequests;
    std::vector<UpdateCheckOutcome> shown;
    std::vector<std::function<void(UpdateAlertDecision)>> pendingAlerts;
    std::vector<std::string> installs;
    std::function<void(AppUpdateInstallOutcome)> pendingInstall;
    int focused = 0;
    int notifications = 0;
    // Declared after centre, so it is destroyed before the centre it was registered with.
    platform::NotificationCenter::Token token;
    // Declared last and so destroyed first, while the members its environment lambdas write to
    // still exist.
    std::unique_ptr<UpdateCheckManager> manager;

    // Without a key the manager still offers releases but drops their notes, as
    // NotesAreKeptOnlyFromSignedManifests shows.
    explicit CheckFixture(std::optional<std::string> key = std::nullopt) {
        UpdateCheckEnvironment env;
        env.permitted = [] { return true; };
        env.defaults = defaults;
        env.now = [this] { return now; };
        env.installation = [] {
            UpdateInstallation i;
            i.version = "1.0.0";
            i.system = {2, 36, 0};
            return std::optional(i);
        };
        // Storing the callback instead of calling it makes checkForUpdates return with the check
        // still open.
        env.request = [this](const std::string& url, std::function<void(UpdateManifestResponse)> answer) {
            requests.push_back(url);
            pendingRequests.push_back(std::move(answer));
        };
        env.presentDecision = [this](const UpdateCheckOutcome& o, std::function<void(UpdateAlertDecision)> answer) {
            shown.push_back(o);
            pendingAlerts.push_back(std::move(answer));
        };
        // Records into the same list as presentDecision but queues no callback, so decide() cannot
        // answer an outcome that arrives this way.
        env.present = [this](const UpdateCheckOutcome& o, std::function<void(bool)>) { shown.push_back(o); };
        env.notifications = &centre;
        env.install = [this](const RemoteVersionPayload& m, const std::string& url, std::function<void(AppUpdateInstallOutcome)> done) {
            installs.push_back(m.version + " " + url);
            pendingInstall = std::move(done);
        };
        env.focusUpdater = [this] { ++focused; };
        env.manifestPublicKey = std::move(key);
        token = centre.addObserver(std::string(UpdateCheckManager::stateDidChangeNotification), std::nullopt,
                                   [this](const platform::Notification&) { ++notifications; });
        // The lambdas hold this, so the fixture has to stay at the address where it was built.
        manager = std::make_unique<UpdateCheckManager>(std::move(env));
    }

    void answer(const std::string& body, long status = 200) {
        // Taken out of the queue before it runs, because the call may start another request and
        // push into the same vector. With nothing pending, front() would be undefined behaviour,
        // so a throttled check must not be answered.
        auto reply = std::move(pendingRequests.front());
        pendingRequests.erase(pendingRequests.begin());
        // The leading false means the transport worked, which leaves the status and body to be
        // judged; failTransport sends true with status 0 and no address.
        reply({false, status, std::string("https://www.fenro.app/api/release/latest.json"), body});
    }
    void failTransport() {
        auto reply = std::move(pendingRequests.front());
        pendingRequests.erase(pendingRequests.begin());
        reply({true, 0, std::nullopt, {}});
    }
    void decide(UpdateAlertDecision decision) {
        auto reply = std::move(pendingAlerts.front());
        pendingAlerts.erase(pendingAlerts.begin());
        reply(decision);
    }
    std::optional<double> lastCheck() { return defaults->doubleValue(UpdateCheckManager::lastCheckTimeKey); }
};

// Builds an unsigned manifest. The download address follows from the version: 1.2.0 gives a file
// named Fenro-1.2.0.tar.gz, which the installer assertion further down relies on.
std::string manifest(const std::string& version, std::optional<std::string> notes = std::nullopt) {
    RemoteVersionPayload m;
    m.version = version;
    m.downloadUrl = "https://download.fenro.app/Fenro-" + version + ".tar.gz";
    m.releaseNotes = std::move(notes);
    return m.encode();
}

TEST(UpdateCheckManagerTests, AutomaticChecksAreThrottledToOneADay) {
    CheckFixture f;
    (void)f.defaults->setDouble(UpdateCheckManager::lastCheckTimeKey, f.now - 23 * 3600);
    // The stored time is 23 * 3600 = 82,800 seconds old, short of the 86,400 in a day.
    f.manager->checkForUpdates(false);
    EXPECT_TRUE(f.requests.empty());
    // A throttled check does not even post a state change.
    EXPECT_EQ(f.notifications, 0);
    f.now += 3600; // 24 h after the last one
    f.manager->checkForUpdates(false);
    // Exactly 86,400 seconds is enough, so the limit itself counts as due.
    ASSERT_EQ(f.requests.size(), 1u);
    // The query carries the current time: 1,000,000 + 3,600 = 1003600.
    EXPECT_EQ(f.requests[0], "https://www.fenro.app/api/release/latest.json?t=1003600");
    EXPECT_EQ(f.lastCheck(), f.now); // recorded when it starts
    EXPECT_TRUE(f.manager->isChecking());
    // No newer release on an automatic check: nothing shown, the time of the answer stored.
    f.now += 5;
    f.answer(manifest("1.0.0"));
    EXPECT_TRUE(f.shown.empty());
    EXPECT_EQ(f.lastCheck(), f.now);
    EXPECT_FALSE(f.manager->isChecking());
    // One notification for the start of the check and one for its end; the throttled attempt added
    // none.
    EXPECT_EQ(f.notifications, 2);
    // A user check is never throttled, and shows the up-to-date notice.
    f.manager->checkForUpdates(true);
    f.answer(manifest("1.0.0"));
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], UpdateCheckOutcome::latest("1.0.0"));
}

TEST(UpdateCheckManagerTests, FailedAutomaticCheckRestoresTheLastCheckTime) {
    // Covers a missing time and one 90,000 seconds old, which is past the 86,400 limit, so neither
    // case is throttled.
    for (std::optional<double> previous : {std::optional<double>(), std::optional<double>(1'000'000 - 90'000)}) {
        CheckFixture f;
        if (previous) (void)f.defaults->setDouble(UpdateCheckManager::lastCheckTimeKey, *previous);
        f.manager->checkForUpdates(false);
        EXPECT_EQ(f.lastCheck(), f.now);
        f.failTransport();
        // For the missing time this means the key is gone again, not left at zero.
        EXPECT_EQ(f.lastCheck(), previous);
        EXPECT_TRUE(f.shown.empty());
    }
    // A failed user check changes nothing and is shown.
    CheckFixture f;
    f.manager->checkForUpdates(true);
    f.answer("{}", 503);
    // Still empty, so a user check that fails leaves no time behind that would hold back the next
    // automatic check.
    EXPECT_FALSE(f.lastCheck());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], UpdateCheckOutcome::failed(UpdateFailure::invalidResponse));
}

TEST(UpdateCheckManagerTests, UserCheckJoinsARunningOneAndShowsItsOutcome) {
    CheckFixture f;
    int ownerDone = 0, joinerDone = 0;
    f.manager->checkForUpdates(false, [&] { ++ownerDone; });
    f.manager->checkForUpdates(true, [&] { ++joinerDone; });
    // The second call waits for the request already under way instead of sending its own.
    EXPECT_EQ(f.requests.size(), 1u);
    f.answer(manifest("1.0.0"));
    // The joiner is finished as soon as the answer arrives, although the notice it caused is still
    // open.
    EXPECT_EQ(joinerDone, 1);
    ASSERT_EQ(f.shown.size(), 1u); // the automatic check now shows the up-to-date notice
    EXPECT_EQ(ownerDone, 0);        // ...and returns once it is answered
    f.decide(UpdateAlertDecision::download);
    EXPECT_EQ(ownerDone, 1);
    EXPECT_FALSE(f.manager->isChecking());
}

TEST(UpdateCheckManagerTests, SkippedVersionIsSilentOnlyForAutomaticChecks) {
    CheckFixture f;
    f.manager->checkForUpdates(true);
    f.answer(manifest("1.2.0", "Notes"));
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0].kind, K::available);
    f.decide(UpdateAlertDecision::skipVersion);
    EXPECT_EQ(WhatsNewTracker::skippedVersion(*f.defaults), "1.2.0");

    // 100,000 seconds gets past the daily limit, so the silence below comes from the skipped
    // version and not from throttling.
    f.now += 100'000;
    f.manager->checkForUpdates(false);
    f.answer(manifest("1.2.0"));
    EXPECT_EQ(f.shown.size(), 1u);
    f.manager->checkForUpdates(true);
    f.answer(manifest("1.2.0"));
    // The count goes from 1 to 2: the user check shows the release although 1.2.0 is still stored
    // as skipped.
    EXPECT_EQ(f.shown.size(), 2u);
    // Update Now clears the skipped version and hands the release to the installer.
    f.decide(UpdateAlertDecision::download);
    EXPECT_FALSE(WhatsNewTracker::skippedVersion(*f.defaults));
    ASSERT_EQ(f.installs.size(), 1u);
    EXPECT_EQ(f.installs[0], "1.2.0 https://download.fenro.app/Fenro-1.2.0.tar.gz");
    // Checking and updating are separate states: the check ends when the install is handed over,
    // and updating lasts until the installer reports back.
    EXPECT_TRUE(f.manager->isUpdating());
    EXPECT_FALSE(f.manager->isChecking());
    // While updating, a user check brings the window forward and checks nothing.
    const auto sent = f.requests.size();
    f.manager->checkForUpdates(true);
    EXPECT_EQ(f.focused, 1);
    EXPECT_EQ(f.requests.size(), sent);
    f.pendingInstall(AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::cancelled));
    EXPECT_FALSE(f.manager->isUpdating());
}

TEST(UpdateCheckManagerTests, NotesAreKeptOnlyFromSignedManifests) {
    {
        CheckFixture f;
        f.manager->checkForUpdates(true);
        f.answer(manifest("1.2.0", "Unsigned notes"));
        // The release is still offered without a key; just its notes are removed, both from the
        // outcome and from the cache.
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_FALSE(f.shown[0].manifest.releaseNotes);
        EXPECT_FALSE(f.defaults->stringValue(WhatsNewTracker::cachedReleaseNotesKey));
    }
    testing::UpdateSigningKey key;
    CheckFixture f(key.publicKeyBase64());
    RemoteVersionPayload m;
    m.version = "1.2.0";
    m.downloadUrl = "https://download.fenro.app/Fenro-1.2.0.tar.gz";
    m.releaseNotes = "Signed notes";
    m.signatureVersion = "ed25519-manifest-v1";
    // Both payloads are computed from m, so its version, address and notes have to be final before
    // they are signed.
    m.signature = key.sign(AppUpdateInstaller::canonicalManifestPayload(m));
    m.releaseNotesSignature = key.sign(AppUpdateInstaller::canonicalReleaseNotesPayload(m));
    f.manager->checkForUpdates(true);
    f.answer(m.encode());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0].manifest.releaseNotes, "Signed notes");
    EXPECT_EQ(f.defaults->stringValue(WhatsNewTracker::cachedReleaseNotesKey), "Signed notes");
    // The manifest's own signature leaves the notes out: notes put into a genuinely signed
    // manifest, or a manifest signed without its notes' signature, show the standard texts only.
    auto altered = m;
    altered.releaseNotes = "Visit evil.example to finish the update";
    auto unsignedNotes = m;
    unsignedNotes.releaseNotesSignature.reset();
    for (const auto& served : {altered, unsignedNotes}) {
        // A new fixture has its own defaults folder, so the notes cached by f cannot show up in
        // these cases.
        CheckFixture g(key.publicKeyBase64());
        g.manager->checkForUpdates(true);
        g.answer(served.encode());
        ASSERT_EQ(g.shown.size(), 1u);
        EXPECT_EQ(g.shown[0].kind, K::available);
        EXPECT_FALSE(g.shown[0].manifest.releaseNotes);
        EXPECT_FALSE(g.defaults->stringValue(WhatsNewTracker::cachedReleaseNotesKey));
    }
}

TEST(UpdateCheckManagerTests, CancellationDropsTheAnswerAndTheChoice) {
    CheckFixture f;
    f.manager->checkForUpdates(false);
    f.manager->cancelCurrentCheck();
    EXPECT_FALSE(f.lastCheck()); // restored: it never got an answer
    // The fixture still holds the callback of the cancelled request. Version 2.0.0 is newer than
    // the installed 1.0.0 and would have been shown if the answer still counted.
    f.answer(manifest("2.0.0"));
    EXPECT_TRUE(f.shown.empty());

    f.manager->checkForUpdates(true);
    f.answer(manifest("2.0.0"));
    ASSERT_EQ(f.shown.size(), 1u);
    // Cancels at the later stage, with the alert already open, so it is the person's choice that
    // arrives too late.
    f.manager->cancelCurrentCheck();
    f.decide(UpdateAlertDecision::download);
    EXPECT_TRUE(f.installs.empty());
    EXPECT_FALSE(f.manager->isChecking());
}

TEST(UpdateCheckManagerTests, BuildWithoutVersionChecksNothing) {
    CheckFixture f;
    f.manager->environment().installation = [] { return std::optional<UpdateInstallation>(); };
    int done = 0;
    f.manager->checkForUpdates(true, [&] { ++done; });
    EXPECT_TRUE(f.requests.empty());
    EXPECT_TRUE(f.shown.empty());
    // The completion runs even though nothing was checked or shown, so a caller waiting for it is
    // not left hanging.
    EXPECT_EQ(done, 1);
}

// A build that names no update host asks nobody: an automatic check does nothing, a check the
// person asks for says the build cannot update itself (not that the network failed).
TEST(UpdateCheckManagerTests, BuildWithoutAnUpdateHostChecksNothingAndSaysSo) {
    CheckFixture f;
    f.manager->environment().updateHostConfigured = false;
    f.manager->checkForUpdates(false);
    EXPECT_TRUE(f.requests.empty());
    EXPECT_TRUE(f.shown.empty());
    f.manager->checkForUpdates(true);
    EXPECT_TRUE(f.requests.empty());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0].kind, K::failed);
    EXPECT_EQ(f.shown[0].failure, UpdateFailure::notConfigured);
    const auto alert = makeUpdateAlert(f.shown[0]);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, L10n::tr("update.alert.unavailable_title"));
    EXPECT_NE(alert->informativeText, L10n::tr("update.alert.fail_message"));
    // The check is over without decide() being called, so this notice does not hold it open.
    EXPECT_FALSE(f.manager->isChecking());
}

TEST(UpdateAlertContentTests, AlertsForEachOutcome) {
    RemoteVersionPayload m;
    m.version = "1.2.0";
    m.releaseNotes = std::string(20'000, 'n');
    const auto alert = makeUpdateAlert(UpdateCheckOutcome::available(m, "https://x"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->buttons.size(), 3u);
    EXPECT_EQ(alert->escapeButton, 1u);
    // Notes are cut at 16,000: of the 20,000 letters put in, the last 4,000 are dropped.
    EXPECT_EQ(alert->releaseNotes->size(), 16'000u);
    m.releaseNotes = " \n ";
    // Notes made of whitespace alone count as no notes.
    EXPECT_FALSE(makeUpdateAlert(UpdateCheckOutcome::available(m, "https://x"))->releaseNotes);
    // A cancelled check has no alert, so callers must test the result before using it.
    EXPECT_FALSE(makeUpdateAlert(UpdateCheckOutcome::cancelled()));
    EXPECT_EQ(makeUpdateAlert(UpdateCheckOutcome::latest("1.0"))->buttons.size(), 1u);
    EXPECT_EQ(updateAlertDecision(UpdateCheckOutcome::latest("1.0"), 0), UpdateAlertDecision::download);
    EXPECT_EQ(updateAlertDecision(UpdateCheckOutcome::available(m, "u"), 2), UpdateAlertDecision::skipVersion);
    // The up-to-date alert has a single button, so index 2 means nothing there and falls back to
    // later; for an available release the same index skips the version.
    EXPECT_EQ(updateAlertDecision(UpdateCheckOutcome::latest("1.0"), 2), UpdateAlertDecision::later);
    // No button index at all, as opposed to a wrong one, also leaves the release for later.
    EXPECT_EQ(updateAlertDecision(UpdateCheckOutcome::available(m, "u"), std::nullopt), UpdateAlertDecision::later);
}

} // namespace
} // namespace morvane::app
