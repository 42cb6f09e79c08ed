#pragma once

#include <QLoggingCategory>

// The table data of the tabs: loads, live pages and saves.
Q_DECLARE_LOGGING_CATEGORY(lcTableData)
