/*
 * Sends the program's libcurl calls, both easy transfers and URL parsing, through pointers found
 * at run time. Type checking is switched off before the header is read, as its checking macros
 * would wrap the names redefined below. A missing library shows as a null from curl_easy_init or
 * curl_url, not as an error code.
 */
#pragma once

// The network transfers (the AI transport, updates, feedback, packs) and address parsing.
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK
#endif
#include <curl/curl.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_CURL_LIBRARY "libcurl.so.4"
#undef curl_easy_cleanup
#define curl_easy_cleanup(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_easy_cleanup __VA_OPT__(, ) __VA_ARGS__)
#undef curl_easy_getinfo
#define curl_easy_getinfo(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_easy_getinfo __VA_OPT__(, ) __VA_ARGS__)
#undef curl_easy_init
#define curl_easy_init(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_easy_init __VA_OPT__(, ) __VA_ARGS__)
#undef curl_easy_perform
#define curl_easy_perform(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_easy_perform __VA_OPT__(, ) __VA_ARGS__)
#undef curl_easy_setopt
// This function is variadic, so the second callOnDemand overload takes it and the value is passed
// on with the type it was written with. A numeric option needs a long: 1L, not 1.
#define curl_easy_setopt(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_easy_setopt __VA_OPT__(, ) __VA_ARGS__)
#undef curl_easy_strerror
#define curl_easy_strerror(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_easy_strerror __VA_OPT__(, ) __VA_ARGS__)
#undef curl_free
#define curl_free(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_free __VA_OPT__(, ) __VA_ARGS__)
#undef curl_global_init
// The fallback for a CURLcode is 0, which is CURLE_OK, so success here does not prove that the
// library was opened.
#define curl_global_init(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_global_init __VA_OPT__(, ) __VA_ARGS__)
#undef curl_slist_append
// Null means failure and leaves the old list as it was, so keep the old pointer until the result
// is checked.
#define curl_slist_append(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_slist_append __VA_OPT__(, ) __VA_ARGS__)
#undef curl_slist_free_all
#define curl_slist_free_all(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_slist_free_all __VA_OPT__(, ) __VA_ARGS__)
#undef curl_url
#define curl_url(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_url __VA_OPT__(, ) __VA_ARGS__)
#undef curl_url_cleanup
#define curl_url_cleanup(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_url_cleanup __VA_OPT__(, ) __VA_ARGS__)
#undef curl_url_get
#define curl_url_get(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_url_get __VA_OPT__(, ) __VA_ARGS__)
#undef curl_url_set
#define curl_url_set(...) FENRO_CALL_ON_DEMAND(FENRO_CURL_LIBRARY, curl_url_set __VA_OPT__(, ) __VA_ARGS__)
