#pragma once

#include "MorvaneCore/AI/AIHttpTransport.hpp"
#include "MorvaneCore/AI/AIStreamDecoder.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvane {

// The reader of one streamed request: the status, the bytes of a 200 answer into the decoder, a
// bounded copy of a failed answer's body, and the end into one final event. Its callbacks come one
// after another on the request's thread; every event is handed to the main thread, at most one
// final event, and nothing for a cancelled task.
class SSEStreamDelegate {
public:
    using Callback = std::function<void(const std::string&)>;
    using MainThreadScheduler = std::function<void(std::function<void()>)>;

    // How much of a failed answer's body is quoted.
    static constexpr std::size_t errorBodyLimit = 32'768;

    SSEStreamDelegate(Callback onToken, Callback onComplete, Callback onError, AIWireProtocol wireProtocol,
                      MainThreadScheduler mainThread);

    void didReceiveResponse(long status);
    void didReceiveData(std::string_view bytes, const std::shared_ptr<AIStreamTask>& task);
    void didComplete(const std::optional<AIHttpTransportError>& error, const std::shared_ptr<AIStreamTask>& task);

    // The transport's callbacks bound to this delegate and its task.
    static std::shared_ptr<AIHttpTransportDelegate> transportDelegate(std::shared_ptr<SSEStreamDelegate> delegate,
                                                                      std::shared_ptr<AIStreamTask> task);

    // "HTTP <status>: <body>", the body cut to whole characters within the limit and any
    // credential in it redacted; a redirect says that it is one.
    static std::string httpFailureText(long status, std::string_view body);

private:
    void deliver(const AIStreamDecoder::Events& events, const std::shared_ptr<AIStreamTask>& task);
    void schedule(const Callback& callback, std::string text, const std::shared_ptr<AIStreamTask>& task);

    Callback onToken_, onComplete_, onError_;
    MainThreadScheduler mainThread_;
    AIStreamDecoder decoder_;
    std::optional<long> httpStatusCode_;
    std::string errorBody_;
    bool terminalDelivered_ = false;
};

} // namespace morvane
