#pragma once

// The desktop's event sounds (the freedesktop sound theme through libcanberra).
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <canberra.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_CANBERRA_LIBRARY "libcanberra.so.0"
#undef ca_context_create
#define ca_context_create(...) FENRO_CALL_ON_DEMAND(FENRO_CANBERRA_LIBRARY, ca_context_create __VA_OPT__(, ) __VA_ARGS__)
#undef ca_context_destroy
#define ca_context_destroy(...) FENRO_CALL_ON_DEMAND(FENRO_CANBERRA_LIBRARY, ca_context_destroy __VA_OPT__(, ) __VA_ARGS__)
#undef ca_context_play_full
#define ca_context_play_full(...) FENRO_CALL_ON_DEMAND(FENRO_CANBERRA_LIBRARY, ca_context_play_full __VA_OPT__(, ) __VA_ARGS__)
#undef ca_proplist_create
#define ca_proplist_create(...) FENRO_CALL_ON_DEMAND(FENRO_CANBERRA_LIBRARY, ca_proplist_create __VA_OPT__(, ) __VA_ARGS__)
#undef ca_proplist_destroy
#define ca_proplist_destroy(...) FENRO_CALL_ON_DEMAND(FENRO_CANBERRA_LIBRARY, ca_proplist_destroy __VA_OPT__(, ) __VA_ARGS__)
#undef ca_proplist_sets
#define ca_proplist_sets(...) FENRO_CALL_ON_DEMAND(FENRO_CANBERRA_LIBRARY, ca_proplist_sets __VA_OPT__(, ) __VA_ARGS__)
#undef ca_strerror
#define ca_strerror(...) FENRO_CALL_ON_DEMAND(FENRO_CANBERRA_LIBRARY, ca_strerror __VA_OPT__(, ) __VA_ARGS__)
