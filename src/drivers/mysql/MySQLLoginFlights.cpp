#include "drivers/mysql/MySQLLoginFlights.h"

#include "drivers/sql/FlightCork.h"

#include <mysql.h>

#include <poll.h>

#include <cerrno>
#include <optional>

namespace mysql {

namespace {

// Waits for what the connector asked for; the events that came, as mysql_real_connect_cont takes them.
int awaitEvents(MYSQL *mysql, int wanted)
{
    pollfd entry{int(mysql_get_socket(mysql)), 0, 0};
    if (wanted & MYSQL_WAIT_READ)
        entry.events |= POLLIN;
    if (wanted & MYSQL_WAIT_WRITE)
        entry.events |= POLLOUT;
    if (wanted & MYSQL_WAIT_EXCEPT)
        entry.events |= POLLPRI;
    const int timeout = (wanted & MYSQL_WAIT_TIMEOUT) ? int(mysql_get_timeout_value_ms(mysql)) : -1;
    int ready;
    do {
        ready = ::poll(&entry, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return MYSQL_WAIT_TIMEOUT;
    // A failed or closed socket is handed back as ready: the connector's next call reports it.
    int came = 0;
    if (entry.revents & (POLLIN | POLLHUP | POLLERR))
        came |= wanted & MYSQL_WAIT_READ;
    if (entry.revents & (POLLOUT | POLLHUP | POLLERR))
        came |= wanted & MYSQL_WAIT_WRITE;
    if (entry.revents & POLLPRI)
        came |= MYSQL_WAIT_EXCEPT;
    return came ? came : wanted & ~MYSQL_WAIT_TIMEOUT;
}

} // namespace

st_mysql *connectInFlights(st_mysql *mysql, const char *host, const char *user, const char *password,
                           const char *database, unsigned int port, const char *unixSocket, unsigned long flags)
{
    // The stack the connector runs the login on holds OpenSSL's handshake.
    const size_t loginStack = 256 * 1024;
    if (mysql_options(mysql, MYSQL_OPT_NONBLOCK, &loginStack) != 0)
        return mysql_real_connect(mysql, host, user, password, database, port, unixSocket, flags);
    MYSQL *connected = nullptr;
    int wanted = mysql_real_connect_start(&connected, mysql, host, user, password, database, port, unixSocket, flags);
    std::optional<FlightCork> cork;
    while (wanted != 0) {
        // The socket exists from the first wait on: everything written from then on is held
        // until the connector waits for the server again.
        if (!cork)
            cork.emplace(int(mysql_get_socket(mysql)));
        cork->releaseAndHoldNext();
        wanted = mysql_real_connect_cont(&connected, mysql, awaitEvents(mysql, wanted));
    }
    return connected;
}

} // namespace mysql
