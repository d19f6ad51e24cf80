/*
 * Carries one streamed HTTP answer from the transport's callbacks to the caller's callbacks on the
 * main thread. The status must arrive before the data, since it decides whether bytes go to the
 * decoder or into the stored error body. Decoder events, transport errors and HTTP failures all
 * pass through deliver, which lets at most one terminal event out, and then through schedule,
 * which queues the callback. The terminal flag is shared by these steps and makes later data and
 * completion calls return at once.
 */
#include "MorvaneCore/AI/SSEStreamDelegate.hpp"

#include "MorvaneCore/AI/AIServiceError.hpp"
#include "MorvaneCore/AI/AIServiceTextRedaction.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {
namespace {

// The length of the longest prefix that does not end inside a multi-byte character.
std::size_t wholeCharacterLength(std::string_view bytes) {
    // Steps back over at most four continuation bytes (10xxxxxx) to find the lead byte of the last
    // character.
    std::size_t end = bytes.size();
    std::size_t back = 0;
    while (back < 4 && back < end && (static_cast<unsigned char>(bytes[end - 1 - back]) & 0xC0) == 0x80) ++back;
    if (back < end) {
        // The lead byte tells how many bytes its character needs. For a text ending in E2 82, back
        // is 1 and need is 3, more than the 2 present, so both bytes are cut off.
        const auto lead = static_cast<unsigned char>(bytes[end - 1 - back]);
        const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (lead >= 0xC0 && need > back + 1) return end - 1 - back;
    }
    return end;
}

// Strict check: besides stray or missing continuation bytes, it refuses overlong forms, surrogates
// and values above U+10FFFF.
bool isValidUTF8Text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Length 0 marks a byte that cannot start a character; the size test keeps the reads below
        // inside the text.
        if (length == 0 || i + length > text.size()) return false;
        // C0 and C1 could only encode values below 0x80, which fit in one byte.
        if (length == 2 && c < 0xC2) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        if (length == 3) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            // E0 followed by less than A0 is overlong; ED followed by A0 or more is a surrogate
            // (U+D800 to U+DFFF).
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
        }
        if (length == 4) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            // F0 followed by less than 90 is overlong; F4 8F is the highest start allowed, as
            // U+10FFFF is F4 8F BF BF.
            if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return false;
        }
        i += length;
    }
    return true;
}

} // namespace

SSEStreamDelegate::SSEStreamDelegate(Callback onToken, Callback onComplete, Callback onError, AIWireProtocol wireProtocol,
                                     MainThreadScheduler mainThread)
    : onToken_(std::move(onToken)), onComplete_(std::move(onComplete)), onError_(std::move(onError)),
      mainThread_(std::move(mainThread)), decoder_(wireProtocol) {}

std::string SSEStreamDelegate::httpFailureText(long status, std::string_view body) {
    std::string_view quoted = body.substr(0, std::min(body.size(), errorBodyLimit));
    // A character cut by the limit is left out rather than losing the whole message.
    if (body.size() > errorBodyLimit) quoted = quoted.substr(0, wholeCharacterLength(quoted));
    // Redirects are not followed (the request and its key would go to the new place): say so
    // rather than quote an empty body.
    if (status >= 300 && status < 400) return L10n::tr("ai.error.http_redirect", std::to_string(status));
    std::string text = "HTTP " + std::to_string(status) + ": ";
    // The service (or a proxy before it) may echo the request's credentials.
    if (isValidUTF8Text(quoted)) text += AIServiceTextRedaction::redacted(quoted);
    return text;
}

void SSEStreamDelegate::didReceiveResponse(long status) { httpStatusCode_ = status; }

void SSEStreamDelegate::didReceiveData(std::string_view bytes, const std::shared_ptr<AIStreamTask>& task) {
    if (terminalDelivered_) return;
    // An empty optional also compares unequal to 200, so bytes that come before any status never
    // reach the decoder.
    if (httpStatusCode_ != 200) {
        if (errorBody_.size() < errorBodyLimit) errorBody_.append(bytes.substr(0, errorBodyLimit - errorBody_.size()));
        return;
    }
    deliver(decoder_.feed(bytes), task);
}

void SSEStreamDelegate::didComplete(const std::optional<AIHttpTransportError>& error, const std::shared_ptr<AIStreamTask>& task) {
    if (terminalDelivered_) return;
    if (error) {
        if (error->kind == AIHttpTransportError::Kind::cancelled) {
            // Cancelling ends the request silently: the flag is set but no callback is scheduled.
            terminalDelivered_ = true;
            return;
        }
        // A connection closed before any answer is a reply that is not a valid one.
        const auto message = error->kind == AIHttpTransportError::Kind::nothingReceived ? description(AIServiceError::invalidResponse)
                                                                                         : error->message;
        return deliver({AIStreamDecoder::Event::failed(message)}, task);
    }
    if (!httpStatusCode_) return deliver({AIStreamDecoder::Event::failed(description(AIServiceError::invalidResponse))}, task);
    // The decoder may still hold unconsumed bytes, and finish turns them into the closing event.
    if (*httpStatusCode_ == 200) return deliver(decoder_.finish(), task);
    deliver({AIStreamDecoder::Event::failed(httpFailureText(*httpStatusCode_, errorBody_))}, task);
}

void SSEStreamDelegate::deliver(const AIStreamDecoder::Events& events, const std::shared_ptr<AIStreamTask>& task) {
    for (const auto& event : events) {
        // Checked for each event, so anything behind a terminal event in the same batch is
        // dropped.
        if (terminalDelivered_) return;
        switch (event.kind) {
        case AIStreamDecoder::Event::Kind::token: schedule(onToken_, event.text, task); break;
        case AIStreamDecoder::Event::Kind::completed:
            terminalDelivered_ = true;
            schedule(onComplete_, event.text, task);
            break;
        case AIStreamDecoder::Event::Kind::failed:
            terminalDelivered_ = true;
            // Failure texts from the decoder and the transport have not been redacted before this
            // point.
            schedule(onError_, AIServiceTextRedaction::redacted(event.text), task);
            break;
        }
    }
}

void SSEStreamDelegate::schedule(const Callback& callback, std::string text, const std::shared_ptr<AIStreamTask>& task) {
    // The closure owns copies of the callback, text and task pointer, so it does not touch this
    // delegate when it runs. Cancellation is tested then, on the scheduled call, which also stops
    // events queued before the cancel. A null task skips that test.
    mainThread_([callback, text = std::move(text), task] {
        if (task && task->isCancelled()) return;
        if (callback) callback(text);
    });
}

std::shared_ptr<AIHttpTransportDelegate> SSEStreamDelegate::transportDelegate(std::shared_ptr<SSEStreamDelegate> delegate,
                                                                             std::shared_ptr<AIStreamTask> task) {
    auto transport = std::make_shared<AIHttpTransportDelegate>();
    // The transport's callbacks keep the delegate alive but not the task, whose lifetime stays
    // with its other owners.
    std::weak_ptr<AIStreamTask> weakTask = task;
    transport->onResponse = [delegate](long status) { delegate->didReceiveResponse(status); };
    transport->onData = [delegate, weakTask](std::string_view bytes) { delegate->didReceiveData(bytes, weakTask.lock()); };
    transport->onComplete = [delegate, weakTask](const std::optional<AIHttpTransportError>& error) {
        delegate->didComplete(error, weakTask.lock());
    };
    return transport;
}

} // namespace morvane
