#pragma once

// Property lists (the older program's rule files).
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <plist/plist.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_PLIST_2_0_LIBRARY "libplist-2.0.so.3"
#undef plist_array_get_item
#define plist_array_get_item(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_array_get_item __VA_OPT__(, ) __VA_ARGS__)
#undef plist_array_get_size
#define plist_array_get_size(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_array_get_size __VA_OPT__(, ) __VA_ARGS__)
#undef plist_dict_new_iter
#define plist_dict_new_iter(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_dict_new_iter __VA_OPT__(, ) __VA_ARGS__)
#undef plist_dict_next_item
#define plist_dict_next_item(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_dict_next_item __VA_OPT__(, ) __VA_ARGS__)
#undef plist_free
#define plist_free(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_free __VA_OPT__(, ) __VA_ARGS__)
#undef plist_from_bin
#define plist_from_bin(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_from_bin __VA_OPT__(, ) __VA_ARGS__)
#undef plist_from_xml
#define plist_from_xml(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_from_xml __VA_OPT__(, ) __VA_ARGS__)
#undef plist_get_node_type
#define plist_get_node_type(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_get_node_type __VA_OPT__(, ) __VA_ARGS__)
#undef plist_get_string_ptr
#define plist_get_string_ptr(...) FENRO_CALL_ON_DEMAND(FENRO_PLIST_2_0_LIBRARY, plist_get_string_ptr __VA_OPT__(, ) __VA_ARGS__)
