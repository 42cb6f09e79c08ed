#pragma once

#include <QLoggingCategory>

// The platform layer's own log categories; other components declare theirs next to their code.
Q_DECLARE_LOGGING_CATEGORY(lcKeychain)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcDefaults)
