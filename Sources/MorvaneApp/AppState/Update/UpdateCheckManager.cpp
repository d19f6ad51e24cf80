/*
 * Runs one update check at a time, from the throttle test to the answered alert and the hand-over
 * to the installer. checkForUpdates creates a Flight and sends the request; handle judges what to
 * show, decided acts on the choice, and finishFlight or the installer's completion releases the
 * caller. The current flight doubles as an identity token: each later step compares its own flight
 * with it, so answers to a cancelled check change nothing. No lock guards this state, so calls and
 * callbacks belong on one thread.
 */
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"

#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>

namespace morvane::app {

// Shared by the pending callbacks, which keep it alive after the manager has let go of it.
struct UpdateCheckManager::Flight {
    // Turns true when a person joins a check that started automatically, so the result is then
    // shown instead of dropped.
    bool manual = false;
    std::optional<double> previousAttempt;
    // An automatic check stores its time at the start and may have to take it back; a manual one
    // stores a time only once it has a result other than a failure.
    bool recordedAttempt = false;
    bool throttleWindowExpired = false;
    bool awaitingResponse = true;
    // Set when the installer takes over: from then on its completion releases the owner, and
    // finishFlight leaves the flight alone.
    bool handedOff = false;
    // The caller that started the check returns when its outcome has been handled; callers that
    // joined it return when the outcome has arrived.
    std::function<void()> ownerDone;
    std::vector<std::function<void()>> joiners;

    // Moves the list out first, since a callback may call checkForUpdates and add to it during the
    // loop.
    void releaseJoiners() {
        auto waiting = std::move(joiners);
        joiners.clear();
        for (auto& done : waiting)
            if (done) done();
    }
    // Clears the callback before running it, so a second release does nothing and the owner
    // returns at most once.
    void releaseOwner() {
        auto done = std::move(ownerDone);
        ownerDone = nullptr;
        if (done) done();
    }
};

UpdateCheckManager::UpdateCheckManager(UpdateCheckEnvironment environment, UpdateHostSet allowedHosts)
    : environment_(std::move(environment)), allowedHosts_(std::move(allowedHosts)) {}

UpdateCheckManager& UpdateCheckManager::shared() {
    // Not deleted at exit, so callbacks that captured the manager do not outlive it.
    static auto* const manager = new UpdateCheckManager(UpdateCheckEnvironment::live());
    return *manager;
}

std::optional<UpdateInstallation> UpdateCheckEnvironment::currentInstallation() {
    UpdateInstallation installation;
    installation.version = LogIdentity::version();
    // A development build has no release version to compare; it claims none.
    if (!UpdateCheckManager::versionComponents(installation.version)) return std::nullopt;
    const std::string build = LogIdentity::buildNumber();
    char* end = nullptr;
    const long long number = std::strtoll(build.c_str(), &end, 10);
    // The whole text must be a number: "412" gives 412, "412b" and an empty text give 0.
    installation.build = (!build.empty() && end && *end == '\0') ? number : 0;
    // The system version is that of glibc, not of the kernel or the distribution.
    if (auto system = UpdateCheckManager::versionComponents(gnu_get_libc_version())) installation.system = *system;
    utsname names{};
    const bool known = ::uname(&names) == 0;
    const std::string machine = known ? names.machine : "";
    installation.architecture = machine == "x86_64"                        ? UpdateArchitecture::primary
                                : machine == "aarch64" || machine == "arm64" ? UpdateArchitecture::secondary
                                                                             : UpdateArchitecture::unsupported;
    return installation;
}

void UpdateCheckManager::postStateChange() {
    if (environment_.notifications) environment_.notifications->post(std::string(stateDidChangeNotification), static_cast<const void*>(this));
}

void UpdateCheckManager::checkForUpdates(bool isUserInitiated, std::function<void()> done) {
    // Refers to the parameter itself, so it is of use only until `done` is moved into a flight;
    // from then on the flight runs it.
    auto finish = [&done] {
        if (done) done();
    };
    if (environment_.permitted && !environment_.permitted()) return finish();
    if (isUpdating_) {
        if (isUserInitiated && environment_.focusUpdater) environment_.focusUpdater();
        return finish();
    }
    if (flight_) {
        // Set before the test below, so a person's request counts even when it only joins a
        // waiting automatic check.
        if (isUserInitiated) flight_->manual = true;
        if (flight_->awaitingResponse) {
            if (done) flight_->joiners.push_back(std::move(done));
            return;
        }
        return finish();
    }
    const double now = environment_.now ? environment_.now() : 0;
    auto& defaults = *environment_.defaults;
    const std::optional<double> previous = defaults.doubleValue(lastCheckTimeKey);
    // A negative difference means the clock was set back. With a stored time of 1000 and a present
    // time of 900 the check runs, instead of waiting for the clock to catch up.
    if (!isUserInitiated && previous && now - *previous >= 0 && now - *previous < throttleSeconds) return finish();
    const auto installation = environment_.installation ? environment_.installation() : std::nullopt;
    if (!installation) {
        FenroLog::info("Update", "This build carries no release version; the update check is skipped");
        return finish();
    }
    if (!environment_.updateHostConfigured) {
        // Nothing to ask: a person who asks is told this build cannot update itself.
        FenroLog::info("Update", "This build names no update host; the update check is skipped");
        if (isUserInitiated && environment_.present) environment_.present(UpdateCheckOutcome::failed(UpdateFailure::notConfigured), [](bool) {});
        return finish();
    }
    auto flight = std::make_shared<Flight>();
    flight->manual = isUserInitiated;
    flight->previousAttempt = previous;
    flight->recordedAttempt = !isUserInitiated;
    // False for an automatic check whose stored time lies in the future. If it fails, handle then
    // keeps the new time and does not bring the future one back.
    flight->throttleWindowExpired = !previous || now - *previous >= throttleSeconds;
    flight->ownerDone = std::move(done);
    // Set before the state change is posted, so an observer that asks for a check joins this one
    // and does not start a second.
    flight_ = flight;
    if (!isUserInitiated) (void)defaults.setDouble(lastCheckTimeKey, now);
    isChecking_ = true;
    postStateChange();
    const auto url = manifestRequestURL(static_cast<long long>(std::trunc(now)));
    // The answer is judged against copies taken now, whatever happens to the members while the
    // request is out.
    const UpdateHostSet hosts = allowedHosts_;
    const auto key = environment_.manifestPublicKey;
    const UpdateInstallation running = *installation;
    environment_.request(url, [this, flight, hosts, key, running](UpdateManifestResponse response) {
        if (flight_ != flight) return; // cancelled or replaced: the late answer is dropped
        const auto outcome = response.transportFailed ? UpdateCheckOutcome::failed(UpdateFailure::network)
                                                      : judgeResponse(response.status, response.finalURL, response.body, running, hosts, key);
        handle(flight, outcome);
    });
}

// Undoes the time an automatic check stored at its start, so that the attempt does not throttle
// the next one. Without an earlier time the key is removed, which reads as "not checked yet".
void UpdateCheckManager::restorePreviousAttempt(const Flight& flight) {
    auto& defaults = *environment_.defaults;
    if (flight.previousAttempt) {
        (void)defaults.setDouble(lastCheckTimeKey, *flight.previousAttempt);
    } else {
        (void)defaults.remove(lastCheckTimeKey);
    }
}

void UpdateCheckManager::handle(const std::shared_ptr<Flight>& flight, UpdateCheckOutcome outcome) {
    if (flight_ != flight) return;
    // Cleared before the joiners run: one that asks again then returns at once and is not added to
    // a list nobody will release.
    flight->awaitingResponse = false;
    flight->releaseJoiners();
    using K = UpdateCheckOutcome::Kind;
    if (outcome.kind == K::cancelled) return finishFlight(flight);
    auto& defaults = *environment_.defaults;
    if (outcome.kind == K::failed) {
        // A failed automatic check gives its time back, so the next automatic one may try again
        // without waiting out the throttle.
        if (flight->recordedAttempt && flight->throttleWindowExpired) restorePreviousAttempt(*flight);
    } else {
        (void)defaults.setDouble(lastCheckTimeKey, environment_.now ? environment_.now() : 0);
    }
    if (outcome.kind == K::available) {
        // Notes are shown and kept for the what's-new card only under a signature of their own
        // (the manifest's leaves them out); otherwise the standard texts are shown.
        const bool notesSigned = environment_.manifestPublicKey &&
                                 AppUpdateInstaller::verifyReleaseNotesSignature(outcome.manifest, *environment_.manifestPublicKey);
        // Dropped before both the cache and the alert read the manifest, so neither sees unsigned
        // notes.
        if (!notesSigned) outcome.manifest.releaseNotes.reset();
        WhatsNewTracker::cacheReleaseNotes(outcome.manifest.version, outcome.manifest.releaseNotes, defaults);
        // A skipped version silences automatic checks only; a person who asks still gets the
        // alert.
        if (!flight->manual && WhatsNewTracker::shouldSkipAutomaticPrompt(outcome.manifest.version, defaults)) return finishFlight(flight);
    } else if (!flight->manual) {
        return finishFlight(flight);
    }
    auto answer = [this, flight, outcome](UpdateAlertDecision decision) { decided(flight, outcome, decision); };
    if (environment_.presentDecision) {
        environment_.presentDecision(outcome, answer);
    } else if (environment_.present) {
        // This callback tells only the first button from the rest, so skipping a version is not
        // possible through it.
        environment_.present(outcome, [answer](bool first) { answer(first ? UpdateAlertDecision::download : UpdateAlertDecision::later); });
    } else {
        // With nothing to show the alert, the flight must still end, or later checks would keep
        // finding it in progress.
        answer(UpdateAlertDecision::later);
    }
}

void UpdateCheckManager::decided(const std::shared_ptr<Flight>& flight, const UpdateCheckOutcome& outcome, UpdateAlertDecision decision) {
    // cancelCurrentCheck has already reset the state but left the owner waiting for the alert;
    // this call releases it.
    if (flight_ != flight) return finishFlight(flight); // cancelled while the alert was up
    const bool available = outcome.kind == UpdateCheckOutcome::Kind::available;
    auto& defaults = *environment_.defaults;
    if (decision == UpdateAlertDecision::download && available) {
        // Choosing to download a release withdraws an earlier choice to skip a version.
        WhatsNewTracker::setSkippedVersion(std::nullopt, defaults);
        if (environment_.install) {
            flight->handedOff = true;
            // The flight ends here and the updating flag takes over in blocking new checks. Both
            // change before the post, so observers do not see a moment with neither set.
            flight_.reset();
            isChecking_ = false;
            isUpdating_ = true;
            postStateChange();
            environment_.install(outcome.manifest, outcome.url, [this, flight](AppUpdateInstallOutcome) {
                isUpdating_ = false;
                postStateChange();
                flight->releaseOwner();
            });
            return;
        }
        // When the address cannot be opened a second alert says so; its answer is ignored and the
        // flight ends without waiting for it.
        if (environment_.open && !environment_.open(outcome.url) && environment_.present) {
            environment_.present(UpdateCheckOutcome::failed(UpdateFailure::downloadOpenFailed), [](bool) {});
        }
        return finishFlight(flight);
    }
    if (decision == UpdateAlertDecision::skipVersion && available) WhatsNewTracker::setSkippedVersion(outcome.manifest.version, defaults);
    finishFlight(flight);
}

void UpdateCheckManager::finishFlight(const std::shared_ptr<Flight>& flight, bool handedOff) {
    if (handedOff || flight->handedOff) return;
    // A cancelled flight may have been replaced by a newer one, whose state must stay; only the
    // owner's callback is still due.
    if (flight_ == flight) {
        flight_.reset();
        isChecking_ = false;
        postStateChange();
    }
    flight->releaseOwner();
}

void UpdateCheckManager::cancelCurrentCheck() {
    // Comes before the flight test because a running installation no longer has a flight.
    if (environment_.cancelInstall) environment_.cancelInstall();
    if (!flight_) return;
    // The member is emptied before any callback runs, so one of them can start a new check.
    auto flight = std::move(flight_);
    flight_.reset();
    // Once the answer has arrived, handle has already settled the stored time, so it is left as it
    // is.
    if (flight->recordedAttempt && flight->awaitingResponse) restorePreviousAttempt(*flight);
    isChecking_ = false;
    postStateChange();
    flight->releaseJoiners();
    // A check cancelled before its answer returns now; one whose alert is up returns when the
    // alert is answered.
    if (flight->awaitingResponse) flight->releaseOwner();
}

} // namespace morvane::app
