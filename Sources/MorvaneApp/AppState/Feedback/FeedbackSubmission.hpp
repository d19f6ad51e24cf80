#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

class AppState;

// One feedback report as the sheet sends it.
struct UserFeedbackSubmission {
    std::string category;
    // Trimmed; at least minimumMessageLength and at most maximumMessageLength characters.
    std::string message;
    std::string contact;
    bool includeDiagnostics = true;
    // Empty when includeDiagnostics is off.
    std::string diagnostics;
    std::string appVersion;
    // The distribution's name from /etc/os-release and the kernel release.
    std::string osVersion;
    std::string deviceModel;
    // The interface-language choice ("system", "zh-Hans", "zh-Hant", "en", "ja").
    std::string lang;

    static constexpr std::size_t minimumMessageLength = 2;
    // Characters; a longer message is refused before anything is sent.
    static constexpr std::size_t maximumMessageLength = 10'000;
    // This build's name in the report.
    static constexpr std::string_view source = "linux_app";

    // The JSON object sent: source, category, message, contact, app_version, os_version,
    // device_model, lang and diagnostics, all strings.
    std::string requestBody() const;

    // The sheet's fields with the program's facts: the diagnostics (the snapshot of a living state,
    // the recent log tail, the extra diagnostics trimmed, one empty line between parts) only when
    // asked for.
    static UserFeedbackSubmission make(std::string category, std::string trimmedMessage, std::string trimmedContact,
                                       bool includeDiagnostics, const std::shared_ptr<AppState>& state,
                                       const std::optional<std::string>& extraDiagnostics);
    // The diagnostics of `make` from given parts (each may be empty).
    static std::string joinDiagnostics(const std::string& snapshot, const std::string& logTail, const std::optional<std::string>& extra);
    // "<os-release name>; Linux <kernel release>".
    static std::string systemDescription();

    bool operator==(const UserFeedbackSubmission&) const = default;
};

struct UserFeedbackReceipt {
    std::string id;
    bool operator==(const UserFeedbackReceipt&) const = default;
};

struct FeedbackSendError {
    enum class Kind { badURL, transport, badServerResponse };
    Kind kind = Kind::transport;
    std::string message;
    bool operator==(const FeedbackSendError&) const = default;
};

struct FeedbackSenderOptions {
    // The build's feedback address (https, path /api/feedback).
    std::string endpoint;
    double timeoutSeconds = 10;
    // Extra trust anchors in PEM form (tests); the system's store otherwise.
    std::optional<std::string> certificateAuthoritiesPEM;
    static FeedbackSenderOptions standard();
};

// The receipt id of a 2xx reply body: its "id" when that is a string, else "FB-OK".
std::string feedbackReceiptID(std::string_view replyBody);

// One HTTPS POST of the JSON body, TLS verified, no redirects; a status outside 200..299 fails.
// Blocking.
std::expected<UserFeedbackReceipt, FeedbackSendError> postFeedback(const UserFeedbackSubmission& submission,
                                                                  const FeedbackSenderOptions& options);
// The same on a worker thread; the completion runs once, on the main loop.
void postFeedbackAsync(UserFeedbackSubmission submission, FeedbackSenderOptions options,
                       std::function<void(std::expected<UserFeedbackReceipt, FeedbackSendError>)> completion);

} // namespace morvane::app
