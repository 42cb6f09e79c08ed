#pragma once

struct st_mysql;

namespace mysql {

// mysql_real_connect, each flight of the login leaving in one write. Connector/C writes the TLS
// request and the TLS hello apart, then the TLS finish and the login packet apart; run here through
// its non-blocking calls, what it writes between two waits for the server is held and sent at once
// when it waits (FlightCork). Its result and failures are those of mysql_real_connect.
st_mysql *connectInFlights(st_mysql *mysql, const char *host, const char *user, const char *password,
                           const char *database, unsigned int port, const char *unixSocket, unsigned long flags);

} // namespace mysql
