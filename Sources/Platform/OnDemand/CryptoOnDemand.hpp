#pragma once

// The crypto library, for the self-updater's digests of downloads and its signatures (and the
// signing tool's). The library's own header, with its functions called through the library opened
// the first time one of them is called (OnDemandLibrary.hpp). Included instead of the header.
// Without the library nothing verifies, so nothing is installed.

#include <openssl/evp.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_CRYPTO_LIBRARY "libcrypto.so.3"
#undef EVP_Digest
#define EVP_Digest(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_Digest __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_DigestFinal_ex
#define EVP_DigestFinal_ex(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_DigestFinal_ex __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_DigestInit_ex
#define EVP_DigestInit_ex(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_DigestInit_ex __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_DigestSign
#define EVP_DigestSign(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_DigestSign __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_DigestSignInit
#define EVP_DigestSignInit(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_DigestSignInit __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_DigestUpdate
#define EVP_DigestUpdate(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_DigestUpdate __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_DigestVerify
#define EVP_DigestVerify(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_DigestVerify __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_DigestVerifyInit
#define EVP_DigestVerifyInit(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_DigestVerifyInit __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_MD_CTX_free
#define EVP_MD_CTX_free(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_MD_CTX_free __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_MD_CTX_new
#define EVP_MD_CTX_new(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_MD_CTX_new __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_PKEY_free
#define EVP_PKEY_free(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_PKEY_free __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_PKEY_get_raw_public_key
#define EVP_PKEY_get_raw_public_key(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_PKEY_get_raw_public_key __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_PKEY_new_raw_private_key
#define EVP_PKEY_new_raw_private_key(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_PKEY_new_raw_private_key __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_PKEY_new_raw_public_key
#define EVP_PKEY_new_raw_public_key(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_PKEY_new_raw_public_key __VA_OPT__(, ) __VA_ARGS__)
#undef EVP_sha256
#define EVP_sha256(...) FENRO_CALL_ON_DEMAND(FENRO_CRYPTO_LIBRARY, EVP_sha256 __VA_OPT__(, ) __VA_ARGS__)

// A release function handed to a smart pointer as its deleter.
#define FENRO_CRYPTO_FUNCTION(name) FENRO_ON_DEMAND_FUNCTION(FENRO_CRYPTO_LIBRARY, name)
