#pragma once

#include "support/RemoteActions.h"

#include <memory>

// The PostgreSQL actions of the program that reach a server, each as the program calls the driver
// for it, over a driver and a plain libpq connection that reach the test server (TAVO_TEST_PG_*)
// through the relay on relayPort; the tables live in a schema of the set's own, dropped with it.
// A run that reads a wrong result throws std::runtime_error. Null when the server is not set.
std::unique_ptr<RemoteActionSet> postgresRemoteActions(int relayPort);
