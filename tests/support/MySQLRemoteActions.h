#pragma once

#include "support/RemoteActions.h"

#include <memory>

// The MariaDB actions, over a driver and a plain Connector/C session that reach the test server
// (TAVO_TEST_MYSQL_*) through the relay on relayPort, both over TLS, in a database made for the set
// and dropped with it. Each run checks what it read or wrote and throws std::runtime_error when it
// is wrong. Throws when the server is not set.
std::unique_ptr<RemoteActionSet> mysqlRemoteActions(int relayPort);
