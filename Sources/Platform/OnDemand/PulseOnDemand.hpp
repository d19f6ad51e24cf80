/*
 * Routes PulseAudio client calls to libpulse at run time, covering the threaded main loop, the
 * context on it, the operations that ask or change something, and the recording stream. Work runs
 * on the loop's own thread and answers arrive in callbacks there, so other threads take the loop's
 * lock around context, stream and operation calls. The usual order is loop, context, then
 * operations or streams, with release in reverse. Without the library the loop and context come
 * back null, and callers stop there.
 */
#pragma once

// The sound server's client (the volume, the microphone).
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <pulse/pulseaudio.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_PULSE_LIBRARY "libpulse.so.0"
#undef pa_context_connect
// A negative result is a failure, and 0 only means that connecting has begun; whether it succeeds
// is told later by the context's state.
#define pa_context_connect(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_connect __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_disconnect
#define pa_context_disconnect(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_disconnect __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_errno
#define pa_context_errno(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_errno __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_get_sink_info_by_name
// Returns an operation, not the answer: the sink's details come to the callback, followed by a
// last call that marks the end of the list. The operation has to be released with
// pa_operation_unref.
#define pa_context_get_sink_info_by_name(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_get_sink_info_by_name __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_get_source_info_by_name
#define pa_context_get_source_info_by_name(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_get_source_info_by_name __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_get_state
#define pa_context_get_state(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_get_state __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_new
#define pa_context_new(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_new __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_rttime_new
// Despite its name this makes a timer event on the context's main loop, not a context. Its time is
// absolute on the clock of pa_rtclock_now: for half a second from now, pass that value plus 500000
// microseconds.
#define pa_context_rttime_new(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_rttime_new __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_set_sink_mute_by_name
#define pa_context_set_sink_mute_by_name(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_set_sink_mute_by_name __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_set_sink_volume_by_name
#define pa_context_set_sink_volume_by_name(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_set_sink_volume_by_name __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_set_state_callback
// Set it before pa_context_connect, or an early change of state can pass unseen.
#define pa_context_set_state_callback(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_set_state_callback __VA_OPT__(, ) __VA_ARGS__)
#undef pa_context_unref
#define pa_context_unref(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_context_unref __VA_OPT__(, ) __VA_ARGS__)
#undef pa_cvolume_avg
// The mean over the channels, where 65536 is full volume: channels at 32768 and 65536 give 49152.
// Check with pa_cvolume_valid first, since an invalid volume has no meaningful average.
#define pa_cvolume_avg(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_cvolume_avg __VA_OPT__(, ) __VA_ARGS__)
#undef pa_cvolume_valid
#define pa_cvolume_valid(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_cvolume_valid __VA_OPT__(, ) __VA_ARGS__)
#undef pa_operation_cancel
// Cancelling stops the callback from being called, but the server may still carry out the request,
// and the reference must still be released.
#define pa_operation_cancel(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_operation_cancel __VA_OPT__(, ) __VA_ARGS__)
#undef pa_operation_get_state
// The fallback 0 equals PA_OPERATION_RUNNING, so a wait for the end of an operation must first
// rule out a null operation.
#define pa_operation_get_state(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_operation_get_state __VA_OPT__(, ) __VA_ARGS__)
#undef pa_operation_unref
#define pa_operation_unref(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_operation_unref __VA_OPT__(, ) __VA_ARGS__)
#undef pa_rtclock_now
#define pa_rtclock_now(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_rtclock_now __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_connect_record
#define pa_stream_connect_record(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_connect_record __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_disconnect
#define pa_stream_disconnect(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_disconnect __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_drop
// Removes the fragment that pa_stream_peek showed; without it the next peek shows the same data
// again. It is not called when peek found the buffer empty.
#define pa_stream_drop(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_drop __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_get_state
#define pa_stream_get_state(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_get_state __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_new
#define pa_stream_new(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_new __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_peek
// Null data with a size of 0 means an empty buffer, while null data with a larger size is a hole
// in the recording that still has to be dropped.
#define pa_stream_peek(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_peek __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_readable_size
// An error is reported as (size_t)-1, a huge number, so compare with that before using the result
// as a length.
#define pa_stream_readable_size(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_readable_size __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_set_read_callback
#define pa_stream_set_read_callback(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_set_read_callback __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_set_state_callback
#define pa_stream_set_state_callback(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_set_state_callback __VA_OPT__(, ) __VA_ARGS__)
#undef pa_stream_unref
#define pa_stream_unref(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_stream_unref __VA_OPT__(, ) __VA_ARGS__)
#undef pa_strerror
#define pa_strerror(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_strerror __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_free
#define pa_threaded_mainloop_free(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_free __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_get_api
#define pa_threaded_mainloop_get_api(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_get_api __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_lock
#define pa_threaded_mainloop_lock(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_lock __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_new
#define pa_threaded_mainloop_new(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_new __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_signal
#define pa_threaded_mainloop_signal(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_signal __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_start
#define pa_threaded_mainloop_start(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_start __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_stop
// Call it without holding the loop's lock: it waits for the loop's thread, which needs that lock
// to finish. It comes before pa_threaded_mainloop_free.
#define pa_threaded_mainloop_stop(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_stop __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_unlock
#define pa_threaded_mainloop_unlock(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_unlock __VA_OPT__(, ) __VA_ARGS__)
#undef pa_threaded_mainloop_wait
// Gives up the lock while it sleeps and holds it again on return. It can return for a signal meant
// for something else, so the awaited condition is tested in a loop around it.
#define pa_threaded_mainloop_wait(...) FENRO_CALL_ON_DEMAND(FENRO_PULSE_LIBRARY, pa_threaded_mainloop_wait __VA_OPT__(, ) __VA_ARGS__)
