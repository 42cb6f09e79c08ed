#pragma once

#include <optional>
#include <string>

// libpq is opened the first time a PostgreSQL connection (or any PQ function) needs it, not at the
// program's start: with it would load LDAP, SASL, GnuTLS and libssl. The message of the loader
// when it cannot be opened.
std::optional<std::string> loadPostgresClientLibrary();
