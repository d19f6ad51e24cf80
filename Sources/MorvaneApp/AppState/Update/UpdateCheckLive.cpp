#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/AppState/Update/UpdateHttp.hpp"

#include "MorvaneCore/Storage/RuntimeStorage.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <chrono>

namespace morvane::app {

// The manifest request: a GET with Accept: application/json, 10 s, every hop https on the
// allowed hosts, at most 1,000,001 bytes read (the rules refuse anything above 1,000,000).
UpdateManifestResponse fetchUpdateManifest(const std::string& url, const UpdateHostSet& allowedHosts,
                                           const std::optional<std::string>& certificateAuthoritiesPEM) {
    UpdateHttp::Request request;
    request.url = url;
    request.headers = {"Accept: application/json", "Cache-Control: no-cache"};
    request.timeoutSeconds = 10;
    request.certificateAuthoritiesPEM = certificateAuthoritiesPEM;
    request.isAllowed = [allowedHosts](const std::string& address) { return AppUpdateInstaller::isSafeHTTPSURL(address, allowedHosts); };
    const auto answer = UpdateHttp::fetchSmall(request, 1'000'001);
    UpdateManifestResponse response;
    using Kind = UpdateHttp::Result::Kind;
    if (answer.tooLarge) {
        // Judged like any oversized body: an invalid response.
        response.status = answer.result.head ? answer.result.head->status : 0;
        response.finalURL = answer.result.head ? std::optional(answer.result.head->url) : std::nullopt;
        response.body = answer.body + "x";
        return response;
    }
    if (answer.result.kind == Kind::blockedRedirect) {
        // A redirect off the allowed hosts is a response from the wrong place, not a network fault.
        response.status = 0;
        return response;
    }
    if (answer.result.kind != Kind::completed || !answer.result.head) {
        response.transportFailed = true;
        return response;
    }
    response.status = answer.result.head->status;
    response.finalURL = answer.result.head->url;
    response.body = answer.body;
    return response;
}

UpdateCheckEnvironment UpdateCheckEnvironment::live() {
    UpdateCheckEnvironment env;
    env.permitted = [] { return !RuntimeStorage::isTestProcess(); };
    env.defaults = std::shared_ptr<platform::UserDefaults>(&platform::UserDefaults::standard(), [](platform::UserDefaults*) {});
    env.now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    env.installation = [] { return currentInstallation(); };
    env.request = [](const std::string& url, std::function<void(UpdateManifestResponse)> answer) {
        platform::GlobalPool::userInitiated().async([url, answer = std::move(answer)] {
            auto response = fetchUpdateManifest(url, UpdateCheckManager::defaultAllowedHosts(), std::nullopt);
            platform::MainLoop::shared().post([answer, response = std::move(response)] { answer(response); });
        });
    };
    env.notifications = &platform::NotificationCenter::defaultCenter();
    env.manifestPublicKey = AppUpdateInstaller::configuredEd25519PublicKey();
    return env;
}

} // namespace morvane::app
