#include "MorvaneApp/AppState/Feedback/FeedbackSubmission.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ClientVersionInfo.hpp"
#include "MorvaneApp/AppState/DiagnosticSnapshotBuilder.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/CurlTransfer.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include "Platform/OnDemand/CurlOnDemand.hpp"
#include <nlohmann/json.hpp>
#include <sys/utsname.h>

#include <mutex>
#include <thread>

#ifndef FENRO_FEEDBACK_URL
#define FENRO_FEEDBACK_URL "https://fenro.app/api/feedback"
#endif

namespace morvane::app {
namespace {

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& body = *static_cast<std::string*>(context);
    const std::size_t length = size * count;
    // A receipt is a few bytes; a huge answer is not read whole.
    if (body.size() + length > 65536) return 0;
    body.append(data, length);
    return length;
}

} // namespace

std::string UserFeedbackSubmission::requestBody() const {
    const nlohmann::json body{{"source", std::string(source)}, {"category", category}, {"message", message},
                              {"contact", contact}, {"app_version", appVersion}, {"os_version", osVersion},
                              {"device_model", deviceModel}, {"lang", lang}, {"diagnostics", diagnostics}};
    // Text that is not UTF-8 is replaced rather than refused.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string UserFeedbackSubmission::joinDiagnostics(const std::string& snapshot, const std::string& logTail,
                                                    const std::optional<std::string>& extra) {
    std::vector<std::string> parts;
    if (!snapshot.empty()) parts.push_back(snapshot);
    if (!logTail.empty()) parts.push_back("[Recent Sanitized Log Tail]\n" + logTail);
    if (extra) {
        if (auto trimmed = UnicodeText::trimmed(*extra); !trimmed.empty()) parts.push_back(std::move(trimmed));
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "\n\n" : "") + parts[i];
    return joined;
}

std::string UserFeedbackSubmission::systemDescription() {
    std::string text = platform::SystemInfo::osVersion();
    utsname names{};
    if (::uname(&names) == 0) text += std::string("; ") + names.sysname + " " + names.release;
    return text;
}

UserFeedbackSubmission UserFeedbackSubmission::make(std::string category, std::string trimmedMessage, std::string trimmedContact,
                                                    bool includeDiagnostics, const std::shared_ptr<AppState>& state,
                                                    const std::optional<std::string>& extraDiagnostics) {
    UserFeedbackSubmission submission;
    submission.category = std::move(category);
    submission.message = std::move(trimmedMessage);
    submission.contact = std::move(trimmedContact);
    submission.includeDiagnostics = includeDiagnostics;
    submission.appVersion = ClientVersionInfo::current(ClientBundle::main(), OperatingSystemVersion::current()).appVersion;
    submission.osVersion = systemDescription();
    submission.deviceModel = DeviceIdentity::getDeviceModelName();
    submission.lang = std::string(app_language::toString(LocalizationManager::shared().currentLanguage()));
    if (includeDiagnostics) {
        const std::string snapshot = state ? DiagnosticSnapshotBuilder::buildSanitizedSnapshot(*state, state->config, ActivationLatencyTracker::shared()) : std::string();
        submission.diagnostics = joinDiagnostics(snapshot, FenroLog::recentSanitizedLogTail(25), extraDiagnostics);
    }
    return submission;
}

FeedbackSenderOptions FeedbackSenderOptions::standard() { return {FENRO_FEEDBACK_URL, 10, std::nullopt}; }

std::string feedbackReceiptID(std::string_view replyBody) {
    const auto json = nlohmann::json::parse(replyBody, nullptr, false);
    if (!json.is_discarded() && json.is_object()) {
        if (const auto id = json.find("id"); id != json.end() && id->is_string()) return id->get<std::string>();
    }
    return "FB-OK";
}

std::expected<UserFeedbackReceipt, FeedbackSendError> postFeedback(const UserFeedbackSubmission& submission,
                                                                  const FeedbackSenderOptions& options) {
    if (!options.endpoint.starts_with("https://")) return std::unexpected(FeedbackSendError{FeedbackSendError::Kind::badURL, "not an https address"});
    platform::curl::initializeOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_easy_cleanup));
    if (!curl) return std::unexpected(FeedbackSendError{FeedbackSendError::Kind::transport, "curl_easy_init failed"});
    auto* handle = curl.get();
    const std::string body = submission.requestBody();
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_slist_free_all));
    curl_easy_setopt(handle, CURLOPT_URL, options.endpoint.c_str());
    platform::curl::requireVerifiedHttps(handle, options.certificateAuthoritiesPEM);
    // Only this address: the proxy environment variables are not read.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeoutSeconds * 1000));
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Fenro");
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && status >= 200 && status < 300)) {
        return std::unexpected(FeedbackSendError{FeedbackSendError::Kind::transport, curl_easy_strerror(code)});
    }
    if (status < 200 || status > 299) {
        return std::unexpected(FeedbackSendError{FeedbackSendError::Kind::badServerResponse, "status " + std::to_string(status)});
    }
    return UserFeedbackReceipt{feedbackReceiptID(reply)};
}

void postFeedbackAsync(UserFeedbackSubmission submission, FeedbackSenderOptions options,
                       std::function<void(std::expected<UserFeedbackReceipt, FeedbackSendError>)> completion) {
    std::thread([submission = std::move(submission), options = std::move(options), completion = std::move(completion)]() mutable {
        auto result = postFeedback(submission, options);
        platform::MainLoop::shared().post([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
    }).detach();
}

} // namespace morvane::app
