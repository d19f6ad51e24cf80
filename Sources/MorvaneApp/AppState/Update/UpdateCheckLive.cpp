/*
 * Supplies the real environment of the update check and runs its manifest request in a child
 * process. The request starts on a pool thread, where fetchInChild launches the program and waits
 * for it; the child fetches the manifest and prints it with encode, and the parent reads that
 * output back with decode. The answer is then posted to the main loop. encode and decode define
 * one private text format and must change together.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/AppState/Update/UpdateHttp.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>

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
    // Holds its own copy of the host set, so the check does not depend on the caller's reference.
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
    // Tested last on purpose: whatever else did not complete becomes a transport failure, so an
    // oversized body or a blocked redirect tested after this could be reported as a network fault.
    if (answer.result.kind != Kind::completed || !answer.result.head) {
        response.transportFailed = true;
        return response;
    }
    response.status = answer.result.head->status;
    response.finalURL = answer.result.head->url;
    response.body = answer.body;
    return response;
}

namespace UpdateManifestFetcher {

namespace {
// First line of the child's output, line break included; decode refuses text that starts with
// anything else, such as stray output printed before it.
constexpr std::string_view heading = "fenro-update-manifest 1\n";

// Accepts a decimal number only when it fills the whole text: "200" gives 200, while "200x", "
// 200", an empty text and a value too large for long long give none. A minus sign is accepted, so
// callers check the sign where it matters.
std::optional<long long> number(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
} // namespace

// Writes one "key value" line per field, an empty line, then the raw body. A body of "{}" with
// status 200 gives "transport-failed 0", "status 200", the url line if there is an address,
// "length 2", the empty line and "{}". The body comes last and is counted, so it may hold line
// breaks of its own.
std::string encode(const UpdateManifestResponse& response) {
    std::string text(heading);
    text += "transport-failed " + std::string(response.transportFailed ? "1" : "0") + "\n";
    text += "status " + std::to_string(response.status) + "\n";
    // An address never holds a line break; one that did could not be told from the next line.
    if (response.finalURL && response.finalURL->find_first_of("\r\n") == std::string::npos) text += "url " + *response.finalURL + "\n";
    text += "length " + std::to_string(response.body.size()) + "\n\n";
    text += response.body;
    return text;
}

// Reads the heading lines up to the empty one and takes the rest as the body. The lines may come
// in any order and a repeated key overwrites the earlier value, but an unknown key or a line
// without a space refuses the whole text.
std::optional<UpdateManifestResponse> decode(std::string_view text) {
    if (!text.starts_with(heading)) return std::nullopt;
    text.remove_prefix(heading.size());
    UpdateManifestResponse response;
    std::optional<long long> length;
    bool sawTransport = false, sawStatus = false;
    while (true) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.empty()) break;
        const auto space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, space), value = line.substr(space + 1);
        // A value other than 0 or 1 fails this test, matches no later key and ends in the refusal
        // below.
        if (key == "transport-failed" && (value == "0" || value == "1")) {
            response.transportFailed = value == "1";
            sawTransport = true;
        } else if (key == "status") {
            const auto status = number(value);
            if (!status) return std::nullopt;
            response.status = static_cast<long>(*status);
            sawStatus = true;
        } else if (key == "url") {
            response.finalURL = std::string(value);
        } else if (key == "length") {
            length = number(value);
            // Refusing a negative length here keeps the unsigned conversion in the final
            // comparison from turning it into a huge number.
            if (!length || *length < 0) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // The address is the only optional field. The length must match exactly, so output cut short
    // is refused: "length 5" followed by 3 bytes gives none.
    if (!sawTransport || !sawStatus || !length || static_cast<unsigned long long>(*length) != text.size()) return std::nullopt;
    response.body = std::string(text);
    return response;
}

// Returns the exit status: 0 when the whole answer was written, 1 otherwise. A failed fetch still
// exits with 0, because the failure travels inside the encoded answer.
int runChild(const std::string& url) {
    const std::string answer = encode(fetchUpdateManifest(url, UpdateCheckManager::defaultAllowedHosts(), std::nullopt));
    const bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
    // The flush comes first in the condition so that it runs even after a short write; buffered
    // output may fail only at this point.
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

UpdateManifestResponse fetchInChild(const std::string& executable, const std::string& url, double timeoutSeconds) {
    platform::ProcessRequest request;
    request.executable = executable;
    request.arguments = {std::string(commandLineSwitch), url};
    request.timeoutSeconds = timeoutSeconds;
    // The rules refuse a body above 1,000,000 bytes; the child sends at most one byte more, and its
    // few lines of heading.
    request.maxOutputBytes = 1'100'000;
    // One result for a child that did not start, did not succeed, or sent too much or unreadable
    // output: the manager reports each as a network failure.
    UpdateManifestResponse failed;
    failed.transportFailed = true;
    const auto result = platform::ProcessRunner::run(request);
    if (!result || !result->succeeded() || result->standardOutputTruncated) return failed;
    return decode(result->standardOutput).value_or(failed);
}

} // namespace UpdateManifestFetcher

// Leaves the callbacks for alerts, installing and opening unset; the manager tests each of those
// before calling it. The defaults and the request are used there without a test, so they have to
// be set here.
UpdateCheckEnvironment UpdateCheckEnvironment::live() {
    UpdateCheckEnvironment env;
    env.permitted = [] { return !RuntimeStorage::isTestProcess(); };
    // The standard defaults are not owned here, so the deleter does nothing; the usual one would
    // delete an object this code did not allocate.
    env.defaults = std::shared_ptr<platform::UserDefaults>(&platform::UserDefaults::standard(), [](platform::UserDefaults*) {});
    env.now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    env.installation = [] { return currentInstallation(); };
    env.updateHostConfigured = UpdateCheckManager::manifestHostConfigured();
    env.request = [](const std::string& url, std::function<void(UpdateManifestResponse)> answer) {
        // Waiting for the child would block the main loop, so it happens on the pool.
        platform::GlobalPool::userInitiated().async([url, answer = std::move(answer)] {
            // The link names the running program itself, so parent and child agree on the format
            // of the answer.
            auto response = UpdateManifestFetcher::fetchInChild("/proc/self/exe", url);
            // Back on the main loop before answering, because the manager changes its state
            // without a lock.
            platform::MainLoop::shared().post([answer, response = std::move(response)] { answer(response); });
        });
    };
    env.notifications = &platform::NotificationCenter::defaultCenter();
    env.manifestPublicKey = AppUpdateInstaller::configuredEd25519PublicKey();
    return env;
}

} // namespace morvane::app
