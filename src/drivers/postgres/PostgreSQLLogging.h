#pragma once

#include <QLoggingCategory>

// "tavo.postgres": the statements the driver sends and the failures it steps over; debug output,
// off unless the logging rules enable it.
Q_DECLARE_LOGGING_CATEGORY(lcPostgres)
