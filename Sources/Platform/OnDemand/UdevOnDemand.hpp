/*
 * Routes the libudev calls for looking up devices, listing them and reading their properties
 * through FENRO_CALL_ON_DEMAND, by same-named macros placed after the library's header. A name
 * without a define here would still refer to the library directly, so a newly used function needs
 * its own pair of #undef and #define. The calls keep libudev's order: a context from udev_new,
 * then a device or an enumeration made from it, and the matching unref when done.
 */
#pragma once

// The device manager's attributes of input nodes (a pointing device's identity, the touchpads).
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <libudev.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_UDEV_LIBRARY "libudev.so.1"
#undef udev_device_get_devnode
#define udev_device_get_devnode(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_device_get_devnode __VA_OPT__(, ) __VA_ARGS__)
#undef udev_device_get_parent_with_subsystem_devtype
// The parent belongs to the child device and gets no unref of its own; it must not be used after
// the child is released.
#define udev_device_get_parent_with_subsystem_devtype(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_device_get_parent_with_subsystem_devtype __VA_OPT__(, ) __VA_ARGS__)
#undef udev_device_get_property_value
#define udev_device_get_property_value(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_device_get_property_value __VA_OPT__(, ) __VA_ARGS__)
#undef udev_device_get_sysattr_value
#define udev_device_get_sysattr_value(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_device_get_sysattr_value __VA_OPT__(, ) __VA_ARGS__)
#undef udev_device_new_from_devnum
#define udev_device_new_from_devnum(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_device_new_from_devnum __VA_OPT__(, ) __VA_ARGS__)
#undef udev_device_new_from_syspath
#define udev_device_new_from_syspath(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_device_new_from_syspath __VA_OPT__(, ) __VA_ARGS__)
#undef udev_device_unref
#define udev_device_unref(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_device_unref __VA_OPT__(, ) __VA_ARGS__)
#undef udev_enumerate_add_match_property
#define udev_enumerate_add_match_property(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_enumerate_add_match_property __VA_OPT__(, ) __VA_ARGS__)
#undef udev_enumerate_add_match_subsystem
#define udev_enumerate_add_match_subsystem(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_enumerate_add_match_subsystem __VA_OPT__(, ) __VA_ARGS__)
#undef udev_enumerate_add_match_sysname
#define udev_enumerate_add_match_sysname(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_enumerate_add_match_sysname __VA_OPT__(, ) __VA_ARGS__)
#undef udev_enumerate_get_list_entry
#define udev_enumerate_get_list_entry(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_enumerate_get_list_entry __VA_OPT__(, ) __VA_ARGS__)
#undef udev_enumerate_new
#define udev_enumerate_new(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_enumerate_new __VA_OPT__(, ) __VA_ARGS__)
#undef udev_enumerate_scan_devices
// Filters are added before this scan; the list read afterwards holds what matched.
#define udev_enumerate_scan_devices(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_enumerate_scan_devices __VA_OPT__(, ) __VA_ARGS__)
#undef udev_enumerate_unref
// The list entries and their names belong to the enumeration, so a syspath needed later is copied
// before this call.
#define udev_enumerate_unref(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_enumerate_unref __VA_OPT__(, ) __VA_ARGS__)
#undef udev_list_entry_get_name
#define udev_list_entry_get_name(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_list_entry_get_name __VA_OPT__(, ) __VA_ARGS__)
#undef udev_list_entry_get_next
// The header's udev_list_entry_foreach loop expands to a call of this name at the place of use, so
// its steps go through this macro as well.
#define udev_list_entry_get_next(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_list_entry_get_next __VA_OPT__(, ) __VA_ARGS__)
#undef udev_new
// Used with empty parentheses, the case __VA_OPT__ serves: the expansion ends after udev_new
// without a trailing comma.
#define udev_new(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_new __VA_OPT__(, ) __VA_ARGS__)
#undef udev_unref
#define udev_unref(...) FENRO_CALL_ON_DEMAND(FENRO_UDEV_LIBRARY, udev_unref __VA_OPT__(, ) __VA_ARGS__)
