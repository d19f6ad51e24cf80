#include "MorvaneCore/AI/AIHttpTransport.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/CurlTransfer.hpp"

#include "Platform/OnDemand/CurlOnDemand.hpp"

#include <cmath>
#include <mutex>
#include <thread>

namespace morvane {
namespace {

struct Transfer {
    CURL* handle = nullptr;
    AIStreamTask* task = nullptr;
    AIHttpTransportDelegate* delegate = nullptr;
    bool responseReported = false;

    void reportResponse() {
        if (responseReported) return;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0) return;
        responseReported = true;
        if (delegate->onResponse) delegate->onResponse(status);
    }
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.task->isCancelled()) return 0;
    transfer.reportResponse();
    const std::size_t length = size * count;
    if (transfer.delegate->onData) transfer.delegate->onData(std::string_view(data, length));
    return length;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->task->isCancelled() ? 1 : 0;
}

bool isSecureConnectionFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED: return true;
    default: return false;
    }
}

long milliseconds(double seconds) { return static_cast<long>(std::lround(std::max(seconds, 0.001) * 1000)); }

std::string proxyAddress(const AIHttpRequest::Proxy& proxy) {
    // The proxy is spoken to in plain HTTP whatever scheme its address named; it tunnels https.
    const bool bareIPv6 = proxy.host.find(':') != std::string::npos && proxy.host.front() != '[';
    return "http://" + (bareIPv6 ? "[" + proxy.host + "]" : proxy.host) + ":" + std::to_string(proxy.port);
}

// What a failure that the proxy's answer caused says: a refusal with its status, or an answer
// that is not HTTP at all (libcurl words some of those as a bad argument of its own).
std::optional<std::string> proxyFailureText(CURL* handle, CURLcode code, const char* errorText, const AIHttpRequest::Proxy& proxy) {
    const std::string where = proxyAddress(proxy).substr(std::string_view("http://").size());
    long connectStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    const std::string_view said = errorText ? errorText : "";
    const bool aboutTheTunnel = said.starts_with("CONNECT ") || said.starts_with("Proxy CONNECT");
    if (aboutTheTunnel && connectStatus >= 300 && connectStatus <= 599) {
        return L10n::tr("ai.error.proxy_refused", where, std::to_string(connectStatus));
    }
    if (code == CURLE_BAD_FUNCTION_ARGUMENT || code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL ||
        (code == CURLE_RECV_ERROR && aboutTheTunnel)) {
        return L10n::tr("ai.error.proxy_bad_answer", where);
    }
    return std::nullopt;
}

// The failures a person can act on, in the interface's language rather than libcurl's English;
// the answer window names its advice after these texts.
std::optional<std::string> networkFailureText(CURLcode code, const std::optional<AIHttpRequest::Proxy>& proxy) {
    // Through a proxy the connection that failed is the one to the proxy.
    const auto unreachableProxy = [&] {
        return L10n::tr("ai.error.proxy_unreachable", proxyAddress(*proxy).substr(std::string_view("http://").size()));
    };
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY: return proxy ? std::optional(unreachableProxy()) : std::nullopt;
    case CURLE_COULDNT_CONNECT: return proxy ? unreachableProxy() : L10n::tr("ai.error.cannot_connect");
    case CURLE_COULDNT_RESOLVE_HOST: return L10n::tr("ai.error.host_not_found");
    case CURLE_OPERATION_TIMEDOUT: return L10n::tr("ai.error.timed_out");
    default: return std::nullopt;
    }
}

} // namespace

void AIHttpTransport::run(const AIHttpRequest& request, AIStreamTask& task, AIHttpTransportDelegate& delegate) {
    platform::curl::initializeOnce();
    auto complete = [&](std::optional<AIHttpTransportError> error) {
        task.markCompleted();
        if (delegate.onComplete) delegate.onComplete(error);
    };
    if (task.isCancelled()) return complete(AIHttpTransportError{AIHttpTransportError::Kind::cancelled, "cancelled"});
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_easy_cleanup));
    if (!curl) return complete(AIHttpTransportError{AIHttpTransportError::Kind::transport, "curl_easy_init failed"});
    CURL* handle = curl.get();
    Transfer transfer{handle, &task, &delegate};
    char errorText[CURL_ERROR_SIZE] = {};

    curl_slist* headers = nullptr;
    for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    // libcurl would add "Expect: 100-continue" to a large body; the request carries only its own headers.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Accept:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_slist_free_all));

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (request.isGet) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Fenro");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.idleTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(request.resourceTimeoutSeconds));
    // Idle limit: less than a byte a second for that long ends the transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, milliseconds(request.idleTimeoutSeconds) / 1000));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    const std::string proxy = request.proxy ? proxyAddress(*request.proxy) : std::string();
    // Only the configured proxy is used: none means a direct connection, whatever the environment says.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    if (request.proxy) {
        curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
        if (request.proxy->user && request.proxy->password) {
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, request.proxy->user->c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, request.proxy->password->c_str());
            // Credentials go only in answer to the proxy's challenge.
            curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        }
    }

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) {
        transfer.reportResponse();
        return complete(std::nullopt);
    }
    if (task.isCancelled() && (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_WRITE_ERROR)) {
        return complete(AIHttpTransportError{AIHttpTransportError::Kind::cancelled, "cancelled"});
    }
    AIHttpTransportError error;
    error.message = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    if (auto text = networkFailureText(code, request.proxy)) error.message = std::move(*text);
    if (request.proxy) {
        if (auto text = proxyFailureText(handle, code, errorText, *request.proxy)) error.message = std::move(*text);
    }
    if (code == CURLE_GOT_NOTHING) error.kind = AIHttpTransportError::Kind::nothingReceived;
    else if (isSecureConnectionFailure(code)) error.kind = AIHttpTransportError::Kind::secureConnection;
    complete(error);
}

void AIHttpTransport::start(AIHttpRequest request, std::shared_ptr<AIStreamTask> task,
                            std::shared_ptr<AIHttpTransportDelegate> delegate) {
    std::thread([request = std::move(request), task = std::move(task), delegate = std::move(delegate)]() mutable {
        run(request, *task, *delegate);
    }).detach();
}

} // namespace morvane
