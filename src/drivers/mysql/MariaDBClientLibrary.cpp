/*
 * Routes the program's Connector/C calls through one shared LazyLibrary, which clientLibrary()
 * hands to the explicit load function and to each TAVO_LAZY_FUNCTION entry alike. An entry gives
 * the library, the return type, the function's name, its typed parameters and then the bare
 * argument names in the same order, so the last two lists have to be changed together. The
 * signatures must agree with mysql.h, since C symbols carry no types by which a loader could
 * notice a difference. A Connector/C function the program newly calls belongs in the list too.
 */
#include "drivers/mysql/MariaDBClientLibrary.h"

#include "platform/LazyLibrary.h"

#include <mysql.h>

namespace {

// Callers get a reference to the same object, so an explicit load and the calls made through the
// entries below work on one library state and not on separate ones.
LazyLibrary &clientLibrary()
{
    // A local static is built when the function is first called, so there is no dependence on the
    // order in which the program's global objects are set up. The language also makes threads that
    // arrive together wait for a single construction.
    static LazyLibrary library(TAVO_MARIADB_SONAME);
    return library;
}

} // namespace

// Lets a caller open the library ahead of its first mysql_ call and receive a failure as text. The
// C functions have no such way to report it: mysql_init, for one, can only return a pointer. An
// empty result means there is no failure to report, so a caller has to test for a value and treat
// that as the error, not as success.
std::optional<std::string> loadMariaDBClientLibrary()
{
    // The result is not kept here; what a second call does after a success or a failure is up to
    // load().
    return clientLibrary().load();
}

// The functions of Connector/C the program calls (mysql_library_init is mysql_server_init).
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_server_init, (int argc, char **argv, char **groups),
                   (argc, argv, groups))
TAVO_LAZY_FUNCTION(clientLibrary(), MYSQL *, mysql_init, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), struct st_mysql_client_plugin *, mysql_client_register_plugin,
                   (struct st_mysql * mysql, struct st_mysql_client_plugin *plugin), (mysql, plugin))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_options, (MYSQL * mysql, enum mysql_option option, const void *arg),
                   (mysql, option, arg))
TAVO_LAZY_FUNCTION(clientLibrary(), MYSQL *, mysql_real_connect,
                   (MYSQL * mysql, const char *host, const char *user, const char *passwd, const char *db,
                    unsigned int port, const char *unix_socket, unsigned long clientflag),
                   (mysql, host, user, passwd, db, port, unix_socket, clientflag))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mysql_close, (MYSQL * sock), (sock))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_ping, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), unsigned int, mysql_errno, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), const char *, mysql_error, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), char *, mysql_get_server_info, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), my_socket, mysql_get_socket, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), my_bool, mariadb_get_info, (MYSQL * mysql, enum mariadb_value value, void *arg),
                   (mysql, value, arg))
TAVO_LAZY_FUNCTION(clientLibrary(), const char *, mysql_get_ssl_cipher, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), unsigned long, mysql_thread_id, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), unsigned long, mysql_real_escape_string,
                   (MYSQL * mysql, char *to, const char *from, unsigned long length), (mysql, to, from, length))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_real_query, (MYSQL * mysql, const char *q, unsigned long length),
                   (mysql, q, length))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_send_query, (MYSQL * mysql, const char *q, unsigned long length),
                   (mysql, q, length))
TAVO_LAZY_FUNCTION(clientLibrary(), my_bool, mysql_read_query_result, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_next_result, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), unsigned int, mysql_field_count, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), MYSQL_RES *, mysql_store_result, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), MYSQL_RES *, mysql_use_result, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mysql_free_result, (MYSQL_RES * result), (result))
TAVO_LAZY_FUNCTION(clientLibrary(), void, mysql_data_seek, (MYSQL_RES * result, unsigned long long offset),
                   (result, offset))
TAVO_LAZY_FUNCTION(clientLibrary(), MYSQL_FIELD *, mysql_fetch_fields, (MYSQL_RES * res), (res))
TAVO_LAZY_FUNCTION(clientLibrary(), unsigned long *, mysql_fetch_lengths, (MYSQL_RES * result), (result))
TAVO_LAZY_FUNCTION(clientLibrary(), MYSQL_ROW, mysql_fetch_row, (MYSQL_RES * result), (result))
TAVO_LAZY_FUNCTION(clientLibrary(), unsigned int, mysql_num_fields, (MYSQL_RES * res), (res))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mariadb_field_attr,
                   (MARIADB_CONST_STRING * attr, const MYSQL_FIELD *field, enum mariadb_field_attr_t type),
                   (attr, field, type))
TAVO_LAZY_FUNCTION(clientLibrary(), MARIADB_CHARSET_INFO *, mariadb_get_charset_by_nr, (unsigned int csnr), (csnr))
TAVO_LAZY_FUNCTION(clientLibrary(), my_ulonglong, mysql_num_rows, (MYSQL_RES * res), (res))
TAVO_LAZY_FUNCTION(clientLibrary(), my_ulonglong, mysql_affected_rows, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), unsigned int, mysql_warning_count, (MYSQL * mysql), (mysql))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_session_track_get_first,
                   (MYSQL * mysql, enum enum_session_state_type type, const char **data, size_t *length),
                   (mysql, type, data, length))
TAVO_LAZY_FUNCTION(clientLibrary(), int, mysql_session_track_get_next,
                   (MYSQL * mysql, enum enum_session_state_type type, const char **data, size_t *length),
                   (mysql, type, data, length))
