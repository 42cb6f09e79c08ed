#pragma once

#include "drivers/mysql/MySQLClient.h"
#include "support/TestServers.h"

// Connector options for a session of the test MariaDB server of its own, over TLS, in the database
// named: for what a test sends past the driver (a routine whose body holds semicolons, which the
// driver's runs split at).
inline MySQLConnectOptions mysqlClientOptions(const TestServers::Address &server, const QString &database)
{
    MySQLConnectOptions options;
    options.host = server.host;
    options.port = server.port;
    options.user = server.user;
    options.password = server.password;
    options.database = database;
    options.tls = true;
    return options;
}
