#include "drivers/mongodb/MongoClientLibrary.h"

#include "platform/LazyLibrary.h"

#include <mongoc/mongoc.h>

namespace {

LazyLibrary &clientLibrary()
{
    static LazyLibrary library(TAVO_MONGOC_SONAME);
    return library;
}

} // namespace

std::optional<std::string> loadMongoClientLibrary()
{
    return clientLibrary().load();
}

// The functions of libmongoc the program calls; libbson is linked as usual.
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_init, (void), ())
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_log_set_handler, (mongoc_log_func_t log_func, void *user_data),
                   (log_func, user_data))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_uri_t *, mongoc_uri_new_with_error,
                   (const char *uri_string, bson_error_t *error), (uri_string, error))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_uri_destroy, (mongoc_uri_t * uri), (uri))
TAVO_LAZY_FUNCTION(clientLibrary(), const char *, mongoc_uri_get_database, (const mongoc_uri_t *uri), (uri))
TAVO_LAZY_FUNCTION(clientLibrary(), const char *, mongoc_uri_get_username, (const mongoc_uri_t *uri), (uri))
TAVO_LAZY_FUNCTION(clientLibrary(), const char *, mongoc_uri_get_password, (const mongoc_uri_t *uri), (uri))
TAVO_LAZY_FUNCTION(clientLibrary(), const mongoc_host_list_t *, mongoc_uri_get_hosts, (const mongoc_uri_t *uri), (uri))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_uri_has_option, (const mongoc_uri_t *uri, const char *key),
                   (uri, key))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_uri_set_option_as_int32,
                   (mongoc_uri_t * uri, const char *option, int32_t value), (uri, option, value))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_client_t *, mongoc_client_new, (const char *uri_string), (uri_string))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_client_t *, mongoc_client_new_from_uri_with_error,
                   (const mongoc_uri_t *uri, bson_error_t *error), (uri, error))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_client_destroy, (mongoc_client_t * client), (client))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_client_set_error_api, (mongoc_client_t * client, int32_t version),
                   (client, version))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_client_command_simple,
                   (mongoc_client_t * client, const char *db_name, const bson_t *command,
                    const mongoc_read_prefs_t *read_prefs, bson_t *reply, bson_error_t *error),
                   (client, db_name, command, read_prefs, reply, error))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_client_session_t *, mongoc_client_start_session,
                   (mongoc_client_t * client, const mongoc_session_opt_t *opts, bson_error_t *error), (client, opts, error))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_client_session_destroy, (mongoc_client_session_t * session), (session))
TAVO_LAZY_FUNCTION(clientLibrary(), const bson_t *, mongoc_client_session_get_lsid,
                   (const mongoc_client_session_t *session), (session))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_client_session_append,
                   (const mongoc_client_session_t *client_session, bson_t *opts, bson_error_t *error),
                   (client_session, opts, error))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_collection_t *, mongoc_client_get_collection,
                   (mongoc_client_t * client, const char *db, const char *collection), (client, db, collection))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_database_t *, mongoc_client_get_database,
                   (mongoc_client_t * client, const char *name), (client, name))
TAVO_LAZY_FUNCTION(clientLibrary(), char **, mongoc_client_get_database_names_with_opts,
                   (mongoc_client_t * client, const bson_t *opts, bson_error_t *error), (client, opts, error))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_database_destroy, (mongoc_database_t * database), (database))
TAVO_LAZY_FUNCTION(clientLibrary(), char **, mongoc_database_get_collection_names_with_opts,
                   (mongoc_database_t * database, const bson_t *opts, bson_error_t *error), (database, opts, error))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_collection_destroy, (mongoc_collection_t * collection), (collection))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_cursor_t *, mongoc_collection_aggregate,
                   (mongoc_collection_t * collection, mongoc_query_flags_t flags, const bson_t *pipeline,
                    const bson_t *opts, const mongoc_read_prefs_t *read_prefs),
                   (collection, flags, pipeline, opts, read_prefs))
TAVO_LAZY_FUNCTION(clientLibrary(), int64_t, mongoc_collection_count_documents,
                   (mongoc_collection_t * coll, const bson_t *filter, const bson_t *opts,
                    const mongoc_read_prefs_t *read_prefs, bson_t *reply, bson_error_t *error),
                   (coll, filter, opts, read_prefs, reply, error))
TAVO_LAZY_FUNCTION(clientLibrary(), mongoc_cursor_t *, mongoc_collection_find_with_opts,
                   (mongoc_collection_t * collection, const bson_t *filter, const bson_t *opts,
                    const mongoc_read_prefs_t *read_prefs),
                   (collection, filter, opts, read_prefs))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_collection_insert_one,
                   (mongoc_collection_t * collection, const bson_t *document, const bson_t *opts, bson_t *reply,
                    bson_error_t *error),
                   (collection, document, opts, reply, error))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_collection_update_one,
                   (mongoc_collection_t * collection, const bson_t *selector, const bson_t *update,
                    const bson_t *opts, bson_t *reply, bson_error_t *error),
                   (collection, selector, update, opts, reply, error))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_collection_delete_one,
                   (mongoc_collection_t * collection, const bson_t *selector, const bson_t *opts, bson_t *reply,
                    bson_error_t *error),
                   (collection, selector, opts, reply, error))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_cursor_next, (mongoc_cursor_t * cursor, const bson_t **bson),
                   (cursor, bson))
TAVO_LAZY_FUNCTION(clientLibrary(), bool, mongoc_cursor_error, (mongoc_cursor_t * cursor, bson_error_t *error),
                   (cursor, error))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mongoc_cursor_destroy, (mongoc_cursor_t * cursor), (cursor))
