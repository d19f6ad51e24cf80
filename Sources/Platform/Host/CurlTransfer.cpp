/*
 * Sets libcurl up once per process and puts a handle under an https-only policy, which the caller
 * applies to each handle before its transfer starts.
 */
#include "Platform/Host/CurlTransfer.hpp"

#include "Platform/OnDemand/CurlOnDemand.hpp"

#include <mutex>

namespace morvane::platform::curl {

void initializeOnce() {
    // call_once also holds back concurrent callers until the set-up has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void requireVerifiedHttps(CURL* handle, const std::optional<std::string>& certificateAuthoritiesPEM) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals to time out name lookups, which would not be safe with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (certificateAuthoritiesPEM) {
        // Copied by libcurl: the text need not outlive this call.
        curl_blob authorities{};
        authorities.data = const_cast<char*>(certificateAuthoritiesPEM->data());
        authorities.len = certificateAuthoritiesPEM->size();
        authorities.flags = CURL_BLOB_COPY;
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &authorities);
    }
}

} // namespace morvane::platform::curl
