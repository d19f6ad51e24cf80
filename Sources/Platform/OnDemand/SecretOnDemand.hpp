/*
 * Carries blocking Secret Service work over libsecret and the GLib family without linking any of
 * them. Four library names are kept apart, and each function is looked up in the library that
 * defines it, so a call such as g_free opens GLib alone. Some names are here because macros in the
 * libraries' headers expand to them, not because callers write them. When a library is missing, a
 * gboolean comes back FALSE and a pointer null while the GError is left untouched, so a failure
 * can come without an error to read.
 */
#pragma once

// The desktop's Secret Service client (AI keys, proxy passwords) and the GLib object and D-Bus
// layers it stands on. A start only asks the session bus whether a Secret Service is there (over
// sd-bus); the client and its libraries are opened when a secret is first read, written or removed.
// The libraries' own header, with their functions called through the libraries opened the first time
// one of them is called (OnDemandLibrary.hpp). Included instead of the header.

#include <libsecret/secret.h>

#include "Platform/OnDemand/OnDemandLibrary.hpp"

// Opening this one also loads the GLib libraries it depends on. Opening those by the names below
// then yields the copies already loaded, so objects and types are shared between them.
#define FENRO_SECRET_LIBRARY "libsecret-1.so.0"
#define FENRO_GLIB_LIBRARY "libglib-2.0.so.0"
#define FENRO_GOBJECT_LIBRARY "libgobject-2.0.so.0"
#define FENRO_GIO_LIBRARY "libgio-2.0.so.0"

#undef secret_collection_for_alias_sync
// Null without an error means that no collection has this alias, which is different from a failed
// call.
#define secret_collection_for_alias_sync(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_collection_for_alias_sync __VA_OPT__(, ) __VA_ARGS__)
#undef secret_collection_get_locked
#define secret_collection_get_locked(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_collection_get_locked __VA_OPT__(, ) __VA_ARGS__)
#undef secret_error_get_quark
// SECRET_ERROR in libsecret's header expands to a call of this function, so comparing an error's
// domain with it goes through here too.
#define secret_error_get_quark(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_error_get_quark __VA_OPT__(, ) __VA_ARGS__)
#undef secret_item_create_sync
#define secret_item_create_sync(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_item_create_sync __VA_OPT__(, ) __VA_ARGS__)
#undef secret_item_delete_sync
#define secret_item_delete_sync(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_item_delete_sync __VA_OPT__(, ) __VA_ARGS__)
#undef secret_item_get_locked
#define secret_item_get_locked(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_item_get_locked __VA_OPT__(, ) __VA_ARGS__)
#undef secret_item_get_secret
// Gives null until the secret has been loaded into the item, as by secret_item_load_secret_sync.
// The value returned is a new reference, released with secret_value_unref.
#define secret_item_get_secret(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_item_get_secret __VA_OPT__(, ) __VA_ARGS__)
#undef secret_item_load_secret_sync
#define secret_item_load_secret_sync(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_item_load_secret_sync __VA_OPT__(, ) __VA_ARGS__)
#undef secret_item_set_secret_sync
#define secret_item_set_secret_sync(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_item_set_secret_sync __VA_OPT__(, ) __VA_ARGS__)
#undef secret_service_disconnect
// Drops the shared service object, so that the next secret_service_get_sync builds a new one
// instead of returning the old connection.
#define secret_service_disconnect(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_service_disconnect __VA_OPT__(, ) __VA_ARGS__)
#undef secret_service_get_sync
#define secret_service_get_sync(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_service_get_sync __VA_OPT__(, ) __VA_ARGS__)
#undef secret_service_search_sync
// Null can mean either no match or a failure, and only the GError tells them apart. The caller
// owns the list and the items in it.
#define secret_service_search_sync(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_service_search_sync __VA_OPT__(, ) __VA_ARGS__)
#undef secret_value_get
// The bytes belong to the value and die with its last reference, so copy them before
// secret_value_unref.
#define secret_value_get(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_value_get __VA_OPT__(, ) __VA_ARGS__)
#undef secret_value_new
#define secret_value_new(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_value_new __VA_OPT__(, ) __VA_ARGS__)
#undef secret_value_unref
#define secret_value_unref(...) FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_value_unref __VA_OPT__(, ) __VA_ARGS__)

#undef g_error_free
#define g_error_free(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_error_free __VA_OPT__(, ) __VA_ARGS__)
#undef g_free
// The #undef matters for names like this one, which GLib's header may itself define as a macro;
// the call must reach the plain function looked up here.
#define g_free(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_free __VA_OPT__(, ) __VA_ARGS__)
#undef g_hash_table_insert
#define g_hash_table_insert(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_hash_table_insert __VA_OPT__(, ) __VA_ARGS__)
#undef g_hash_table_new_full
#define g_hash_table_new_full(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_hash_table_new_full __VA_OPT__(, ) __VA_ARGS__)
#undef g_hash_table_unref
#define g_hash_table_unref(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_hash_table_unref __VA_OPT__(, ) __VA_ARGS__)
#undef g_list_free_full
// The release function is an argument here, and a bare name without parentheses is not replaced by
// its macro. Pass it through the FENRO_SECRET_ function macros at the end.
#define g_list_free_full(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_list_free_full __VA_OPT__(, ) __VA_ARGS__)
#undef g_strdup
#define g_strdup(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_strdup __VA_OPT__(, ) __VA_ARGS__)
#undef g_strndup
#define g_strndup(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_strndup __VA_OPT__(, ) __VA_ARGS__)
#undef g_variant_get_child_value
// Returns a new reference to the child, to be released separately from its container.
#define g_variant_get_child_value(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_variant_get_child_value __VA_OPT__(, ) __VA_ARGS__)
#undef g_variant_get_string
#define g_variant_get_string(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_variant_get_string __VA_OPT__(, ) __VA_ARGS__)
#undef g_variant_get_type_string
#define g_variant_get_type_string(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_variant_get_type_string __VA_OPT__(, ) __VA_ARGS__)
#undef g_variant_new_string
// The new variant has a floating reference, which a container such as g_variant_new_tuple or a
// D-Bus call takes over; it is then not released by its maker.
#define g_variant_new_string(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_variant_new_string __VA_OPT__(, ) __VA_ARGS__)
#undef g_variant_new_tuple
#define g_variant_new_tuple(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_variant_new_tuple __VA_OPT__(, ) __VA_ARGS__)
#undef g_variant_unref
#define g_variant_unref(...) FENRO_CALL_ON_DEMAND(FENRO_GLIB_LIBRARY, g_variant_unref __VA_OPT__(, ) __VA_ARGS__)

#undef g_object_ref
// Returns a plain gpointer, as the function is declared, so C++ code has to cast the result back
// to the object's type.
#define g_object_ref(...) FENRO_CALL_ON_DEMAND(FENRO_GOBJECT_LIBRARY, g_object_ref __VA_OPT__(, ) __VA_ARGS__)
#undef g_object_unref
#define g_object_unref(...) FENRO_CALL_ON_DEMAND(FENRO_GOBJECT_LIBRARY, g_object_unref __VA_OPT__(, ) __VA_ARGS__)
#undef g_type_check_instance_cast
// Reached through cast macros such as G_DBUS_PROXY(object), whose expansion contains this call.
// Without the redirection such a cast would need libgobject at link time.
#define g_type_check_instance_cast(...) FENRO_CALL_ON_DEMAND(FENRO_GOBJECT_LIBRARY, g_type_check_instance_cast __VA_OPT__(, ) __VA_ARGS__)

#undef g_cancellable_cancel
// May be called from another thread, which is how a blocking call that was given the same
// cancellable can be ended early.
#define g_cancellable_cancel(...) FENRO_CALL_ON_DEMAND(FENRO_GIO_LIBRARY, g_cancellable_cancel __VA_OPT__(, ) __VA_ARGS__)
#undef g_cancellable_new
#define g_cancellable_new(...) FENRO_CALL_ON_DEMAND(FENRO_GIO_LIBRARY, g_cancellable_new __VA_OPT__(, ) __VA_ARGS__)
#undef g_dbus_connection_call_sync
#define g_dbus_connection_call_sync(...) FENRO_CALL_ON_DEMAND(FENRO_GIO_LIBRARY, g_dbus_connection_call_sync __VA_OPT__(, ) __VA_ARGS__)
#undef g_dbus_proxy_get_connection
#define g_dbus_proxy_get_connection(...) FENRO_CALL_ON_DEMAND(FENRO_GIO_LIBRARY, g_dbus_proxy_get_connection __VA_OPT__(, ) __VA_ARGS__)
#undef g_dbus_proxy_get_name
#define g_dbus_proxy_get_name(...) FENRO_CALL_ON_DEMAND(FENRO_GIO_LIBRARY, g_dbus_proxy_get_name __VA_OPT__(, ) __VA_ARGS__)
#undef g_dbus_proxy_get_type
// G_TYPE_DBUS_PROXY expands to this call, so the cast to a proxy needs it as well as
// g_type_check_instance_cast.
#define g_dbus_proxy_get_type(...) FENRO_CALL_ON_DEMAND(FENRO_GIO_LIBRARY, g_dbus_proxy_get_type __VA_OPT__(, ) __VA_ARGS__)
#undef g_dbus_proxy_set_default_timeout
// The timeout is in milliseconds, so 5000 is five seconds; it applies to calls on the proxy that
// name no timeout of their own.
#define g_dbus_proxy_set_default_timeout(...) FENRO_CALL_ON_DEMAND(FENRO_GIO_LIBRARY, g_dbus_proxy_set_default_timeout __VA_OPT__(, ) __VA_ARGS__)

// Functions handed to the libraries as values (a table's hash and release, a list's release).
#define FENRO_SECRET_GLIB_FUNCTION(name) FENRO_ON_DEMAND_FUNCTION(FENRO_GLIB_LIBRARY, name)
// FENRO_SECRET_GOBJECT_FUNCTION(g_object_unref) gives the address found in libgobject, typed as
// declared, for use as a list's release function. It is null when the lookup fails.
#define FENRO_SECRET_GOBJECT_FUNCTION(name) FENRO_ON_DEMAND_FUNCTION(FENRO_GOBJECT_LIBRARY, name)
