#pragma once

// Touchpads' contacts, read from their event nodes while touchpad gestures are on.
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <libevdev/libevdev.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_EVDEV_LIBRARY "libevdev.so.2"
#undef libevdev_free
#define libevdev_free(...) FENRO_CALL_ON_DEMAND(FENRO_EVDEV_LIBRARY, libevdev_free __VA_OPT__(, ) __VA_ARGS__)
#undef libevdev_get_abs_info
#define libevdev_get_abs_info(...) FENRO_CALL_ON_DEMAND(FENRO_EVDEV_LIBRARY, libevdev_get_abs_info __VA_OPT__(, ) __VA_ARGS__)
#undef libevdev_get_num_slots
#define libevdev_get_num_slots(...) FENRO_CALL_ON_DEMAND(FENRO_EVDEV_LIBRARY, libevdev_get_num_slots __VA_OPT__(, ) __VA_ARGS__)
#undef libevdev_has_event_code
#define libevdev_has_event_code(...) FENRO_CALL_ON_DEMAND(FENRO_EVDEV_LIBRARY, libevdev_has_event_code __VA_OPT__(, ) __VA_ARGS__)
#undef libevdev_new_from_fd
#define libevdev_new_from_fd(...) FENRO_CALL_ON_DEMAND(FENRO_EVDEV_LIBRARY, libevdev_new_from_fd __VA_OPT__(, ) __VA_ARGS__)
#undef libevdev_next_event
#define libevdev_next_event(...) FENRO_CALL_ON_DEMAND(FENRO_EVDEV_LIBRARY, libevdev_next_event __VA_OPT__(, ) __VA_ARGS__)
#undef libevdev_set_clock_id
#define libevdev_set_clock_id(...) FENRO_CALL_ON_DEMAND(FENRO_EVDEV_LIBRARY, libevdev_set_clock_id __VA_OPT__(, ) __VA_ARGS__)
