#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseType.h"

#include <memory>

// Creates the driver of a database kind: a new, unconnected driver on every call.
// PostgreSQL and Supabase share the PostgreSQL driver.
class DatabaseDriverFactory {
public:
    static std::unique_ptr<DatabaseDriver> makeDriver(DatabaseType type);
};
