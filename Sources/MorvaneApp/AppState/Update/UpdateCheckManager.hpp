#pragma once

#include "MorvaneApp/AppState/Update/AppUpdateInstallModel.hpp"
#include "MorvaneApp/AppState/Update/UpdateAlertContent.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckOutcome.hpp"
#include "MorvaneApp/AppState/Update/UpdateHosts.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {
class NotificationCenter;
class UserDefaults;
} // namespace morvane::platform

namespace morvane::app {

// The answer to the manifest request: a transport failure, or a status, the final address after
// redirects and the body.
struct UpdateManifestResponse {
    bool transportFailed = false;
    long status = 0;
    std::optional<std::string> finalURL;
    std::string body;
};

// The operations a check reaches the world through; tests replace them. All run on the main
// thread; `request` and the alerts answer later through their completions (on the main thread).
struct UpdateCheckEnvironment {
    std::function<bool()> permitted;
    std::shared_ptr<platform::UserDefaults> defaults;
    // Seconds since 1970.
    std::function<double()> now;
    // None when this build carries no version: nothing is checked then.
    std::function<std::optional<UpdateInstallation>()> installation;
    std::function<void(const std::string& url, std::function<void(UpdateManifestResponse)>)> request;
    // An informational alert; answers whether its first button was pressed.
    std::function<void(const UpdateCheckOutcome&, std::function<void(bool)>)> present;
    std::function<void(const UpdateCheckOutcome&, std::function<void(UpdateAlertDecision)>)> presentDecision;
    std::function<bool(const std::string&)> open;
    platform::NotificationCenter* notifications = nullptr;
    std::function<void(const RemoteVersionPayload&, const std::string&, std::function<void(AppUpdateInstallOutcome)>)> install;
    std::function<void()> focusUpdater;
    std::function<void()> cancelInstall;
    std::optional<std::string> manifestPublicKey;
    // The build names a host that serves the release manifest; without one nothing is asked.
    bool updateHostConfigured = true;

    static UpdateCheckEnvironment live();
    // The running copy: the build's version and number, the C library's version, the architecture
    // from uname; none when the build has no version (a development build).
    static std::optional<UpdateInstallation> currentInstallation();
};

// The manifest request over https, every hop on the allowed hosts (blocking; a worker thread).
UpdateManifestResponse fetchUpdateManifest(const std::string& url, const UpdateHostSet& allowedHosts,
                                           const std::optional<std::string>& certificateAuthoritiesPEM);

// The automatic checks run the manifest request in a short-lived child of this program (the
// program started with this switch and the address), so the HTTP and TLS libraries are never
// loaded into the long-running process just to look for a release.
namespace UpdateManifestFetcher {
inline constexpr std::string_view commandLineSwitch = "--fetch-update-manifest";
// The child's side: fetches `url` from the build's update hosts and writes the answer to standard
// output. Exit status 0 when the answer was written (a transport failure included).
int runChild(const std::string& url);
// Blocking (a worker thread): runs `executable` with the switch and `url`, at most `timeoutSeconds`.
// A child that cannot be started, fails or answers garbage is a transport failure.
UpdateManifestResponse fetchInChild(const std::string& executable, const std::string& url, double timeoutSeconds = 60);
// The child's answer on its standard output, and back.
std::string encode(const UpdateManifestResponse& response);
std::optional<UpdateManifestResponse> decode(std::string_view text);
} // namespace UpdateManifestFetcher

// Looks for a new release: at most one check at a time, automatic checks at most once a day,
// tells the user, remembers a skipped version and hands an accepted release to the installer.
class UpdateCheckManager {
public:
    static constexpr std::string_view lastCheckTimeKey = "fenro.update.last_check_time";
    static constexpr std::string_view stateDidChangeNotification = "FenroUpdateCheckStateDidChange";
    static constexpr double throttleSeconds = 86'400;
    static constexpr double scheduleSeconds = 21'600;

    explicit UpdateCheckManager(UpdateCheckEnvironment environment, UpdateHostSet allowedHosts = defaultAllowedHosts());
    // Made on first use with the live environment.
    static UpdateCheckManager& shared();

    // Main thread. `done` runs once the outcome has been handled (for a check that joined a
    // running one: once that one has its outcome).
    void checkForUpdates(bool isUserInitiated, std::function<void()> done = {});
    void cancelCurrentCheck();
    bool isChecking() const { return isChecking_; }
    bool isUpdating() const { return isUpdating_; }
    bool isBusy() const { return isChecking_ || isUpdating_; }
    UpdateCheckEnvironment& environment() { return environment_; }

    // ---- the rules of a check, pure
    // "1", "1.2" and "1.2.3" (each piece ASCII digits, at most 2147483647), padded to three; none
    // for anything else, or for a text longer than 64 bytes.
    static std::optional<std::array<int, 3>> versionComponents(std::string_view text);
    static bool isVersion(const std::array<int, 3>& candidate, const std::array<int, 3>& reference);
    // Trimmed, lower case, without leading and trailing dots.
    static std::string normalizedHost(std::string_view host);
    static std::vector<std::string> normalizedHosts(const UpdateHostSet& hosts);
    static bool isAllowedHost(std::string_view host, const UpdateHostSet& allowed);
    // A name with a dot that is not this machine, not a ".local" name and not an address of a
    // private, loopback, link-local, carrier-grade or otherwise unroutable range (IPv4 or IPv6).
    static bool isPublicHost(std::string_view host);
    // The allowed hosts, widened by the public hosts of the manifest's own addresses when the
    // manifest is signed under `manifestPublicKey`.
    static UpdateHostSet trustedDownloadHosts(const RemoteVersionPayload& manifest, const UpdateHostSet& allowed,
                                              const std::optional<std::string>& manifestPublicKey);
    // The decision from a decoded manifest: signature gate, versions, minimum C library, the build
    // for this architecture and its validated address. Never `cancelled`; `failed` is always
    // `failed(invalidResponse)`.
    static UpdateCheckOutcome outcome(const RemoteVersionPayload& manifest, const UpdateInstallation& installation,
                                      const UpdateHostSet& allowed, const std::optional<std::string>& manifestPublicKey);
    // The hosts the manifest may come from and downloads may always use.
    static const UpdateHostSet& defaultAllowedHosts();
    // The manifest's address with its single `t` query item.
    static std::string manifestRequestURL(long long nowSeconds);
    // The page releases are downloaded from by hand (a build that cannot install them offers it).
    static std::string downloadPageURL();
    // The build was given a manifest host (FENRO_UPDATE_MANIFEST_HOST is not empty).
    static bool manifestHostConfigured();
    // The response rules: status 200 from an allowed https address, at most 1,000,000 bytes, a
    // decodable manifest; then the decision.
    static UpdateCheckOutcome judgeResponse(long status, const std::optional<std::string>& finalURL, std::string_view body,
                                            const UpdateInstallation& installation, const UpdateHostSet& allowed,
                                            const std::optional<std::string>& manifestPublicKey);

private:
    struct Flight;
    void handle(const std::shared_ptr<Flight>& flight, UpdateCheckOutcome outcome);
    void decided(const std::shared_ptr<Flight>& flight, const UpdateCheckOutcome& outcome, UpdateAlertDecision decision);
    void finishFlight(const std::shared_ptr<Flight>& flight, bool handedOff = false);
    void restorePreviousAttempt(const Flight& flight);
    void postStateChange();

    UpdateCheckEnvironment environment_;
    UpdateHostSet allowedHosts_;
    bool isChecking_ = false;
    bool isUpdating_ = false;
    std::shared_ptr<Flight> flight_;
};

} // namespace morvane::app
