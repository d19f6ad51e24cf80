/*
 * Lets code written against libarchive's plain API run without linking it, by giving each function
 * used here a macro of its own name. The header comes first because FENRO_ON_DEMAND_FUNCTION takes
 * the pointer's type from its declaration. A call then becomes a lookup, done once per place of
 * call, and a call through the pointer found. Without the library a handle comes back null and a
 * status comes back 0, which is ARCHIVE_OK, so callers have to test the handle from a "new"
 * function before they trust any status.
 */
#pragma once

// Release archives of the self-updater.
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <archive.h>
#include <archive_entry.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

#define FENRO_ARCHIVE_LIBRARY "libarchive.so.13"
#undef archive_entry_filetype
#define archive_entry_filetype(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_filetype __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_free
#define archive_entry_free(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_free __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_hardlink
#define archive_entry_hardlink(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_hardlink __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_mode
#define archive_entry_mode(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_mode __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_new
// With no arguments __VA_OPT__ drops its comma, so archive_entry_new() becomes
// callOnDemand(pointer) and not a call with an empty argument. An entry made here is released with
// archive_entry_free.
#define archive_entry_new(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_new __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_pathname
#define archive_entry_pathname(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_pathname __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_set_filetype
#define archive_entry_set_filetype(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_set_filetype __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_set_pathname
#define archive_entry_set_pathname(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_set_pathname __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_set_perm
#define archive_entry_set_perm(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_set_perm __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_set_size
// The size goes into the tar header, so it has to be set before archive_write_header, and it
// bounds the data accepted for that entry.
#define archive_entry_set_size(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_set_size __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_size
#define archive_entry_size(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_size __VA_OPT__(, ) __VA_ARGS__)
#undef archive_entry_symlink
#define archive_entry_symlink(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_entry_symlink __VA_OPT__(, ) __VA_ARGS__)
#undef archive_read_data_block
// The block belongs to the reader and lasts only until the next read. The end is ARCHIVE_EOF, not
// 0; the fallback 0 would look like one more block, which is why a null reader must be turned away
// earlier.
#define archive_read_data_block(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_read_data_block __VA_OPT__(, ) __VA_ARGS__)
#undef archive_read_free
#define archive_read_free(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_read_free __VA_OPT__(, ) __VA_ARGS__)
#undef archive_read_new
#define archive_read_new(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_read_new __VA_OPT__(, ) __VA_ARGS__)
#undef archive_read_next_header
// The entry handed back belongs to the reader and is reused for the next header, so it is not
// passed to archive_entry_free and its strings must be copied to outlive the step.
#define archive_read_next_header(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_read_next_header __VA_OPT__(, ) __VA_ARGS__)
#undef archive_read_open_filename
#define archive_read_open_filename(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_read_open_filename __VA_OPT__(, ) __VA_ARGS__)
#undef archive_read_support_filter_gzip
#define archive_read_support_filter_gzip(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_read_support_filter_gzip __VA_OPT__(, ) __VA_ARGS__)
#undef archive_read_support_format_tar
#define archive_read_support_format_tar(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_read_support_format_tar __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_add_filter_gzip
#define archive_write_add_filter_gzip(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_add_filter_gzip __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_close
// Closing writes what is still buffered and the end of the archive, so a full disk may show only
// in this status.
#define archive_write_close(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_close __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_data
#define archive_write_data(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_data __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_free
#define archive_write_free(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_free __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_header
#define archive_write_header(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_header __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_new
#define archive_write_new(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_new __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_open_filename
#define archive_write_open_filename(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_open_filename __VA_OPT__(, ) __VA_ARGS__)
#undef archive_write_set_format_pax_restricted
#define archive_write_set_format_pax_restricted(...) FENRO_CALL_ON_DEMAND(FENRO_ARCHIVE_LIBRARY, archive_write_set_format_pax_restricted __VA_OPT__(, ) __VA_ARGS__)
