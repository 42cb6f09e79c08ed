#pragma once

#include "services/ApplicationEnvironment.h"

// The data controller every table tab of the application gets: a TableDataController. The
// connection runtime below this folder only holds the factory it is handed.
ApplicationEnvironment::TableDataControllerFactory tableDataControllerFactory();
