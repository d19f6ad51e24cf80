/*
 * Sends calls of the listed decoder and support functions through FENRO_CALL_ON_DEMAND by covering
 * each name with a macro of the same spelling. The library headers come first because their
 * declarations must be read before the names are covered; they still supply the types and
 * signatures. Since these are function-like macros, only a name followed by an opening parenthesis
 * is redirected: a bare name, as when taking a function's address, still means the library's own
 * symbol.
 */
#pragma once

// Speech recognition on the machine (voice commands).
// The library's own header, with its functions called through the library opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

// The number in the file name has to match the headers compiled against, since their types and
// signatures are used for the calls.
#define FENRO_POCKETSPHINX_LIBRARY "libpocketsphinx.so.3"
#undef ps_add_word
#define ps_add_word(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_add_word __VA_OPT__(, ) __VA_ARGS__)
#undef ps_args
// __VA_OPT__ adds the comma only when there are arguments: ps_args() becomes
// FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_args), with no stray comma at the end.
#define ps_args(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_args __VA_OPT__(, ) __VA_ARGS__)
#undef ps_end_utt
#define ps_end_utt(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_end_utt __VA_OPT__(, ) __VA_ARGS__)
#undef ps_free
#define ps_free(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_free __VA_OPT__(, ) __VA_ARGS__)
#undef ps_get_feat
#define ps_get_feat(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_get_feat __VA_OPT__(, ) __VA_ARGS__)
#undef ps_get_hyp
#define ps_get_hyp(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_get_hyp __VA_OPT__(, ) __VA_ARGS__)
#undef ps_get_in_speech
#define ps_get_in_speech(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_get_in_speech __VA_OPT__(, ) __VA_ARGS__)
#undef ps_init
#define ps_init(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_init __VA_OPT__(, ) __VA_ARGS__)
#undef ps_lookup_word
#define ps_lookup_word(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_lookup_word __VA_OPT__(, ) __VA_ARGS__)
#undef ps_process_raw
#define ps_process_raw(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_process_raw __VA_OPT__(, ) __VA_ARGS__)
#undef ps_set_jsgf_string
#define ps_set_jsgf_string(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_set_jsgf_string __VA_OPT__(, ) __VA_ARGS__)
#undef ps_set_search
#define ps_set_search(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_set_search __VA_OPT__(, ) __VA_ARGS__)
#undef ps_start_utt
#define ps_start_utt(...) FENRO_CALL_ON_DEMAND(FENRO_POCKETSPHINX_LIBRARY, ps_start_utt __VA_OPT__(, ) __VA_ARGS__)

#define FENRO_SPHINXBASE_LIBRARY "libsphinxbase.so.3"
#undef ckd_free
#define ckd_free(...) FENRO_CALL_ON_DEMAND(FENRO_SPHINXBASE_LIBRARY, ckd_free __VA_OPT__(, ) __VA_ARGS__)
#undef cmd_ln_free_r
#define cmd_ln_free_r(...) FENRO_CALL_ON_DEMAND(FENRO_SPHINXBASE_LIBRARY, cmd_ln_free_r __VA_OPT__(, ) __VA_ARGS__)
#undef cmd_ln_init
// Takes a variable number of arguments in C; __VA_ARGS__ hands them on in order, however many
// there are.
#define cmd_ln_init(...) FENRO_CALL_ON_DEMAND(FENRO_SPHINXBASE_LIBRARY, cmd_ln_init __VA_OPT__(, ) __VA_ARGS__)
#undef cmn_live_get
#define cmn_live_get(...) FENRO_CALL_ON_DEMAND(FENRO_SPHINXBASE_LIBRARY, cmn_live_get __VA_OPT__(, ) __VA_ARGS__)
#undef cmn_live_set
#define cmn_live_set(...) FENRO_CALL_ON_DEMAND(FENRO_SPHINXBASE_LIBRARY, cmn_live_set __VA_OPT__(, ) __VA_ARGS__)
