/*
 * Logs a failed guard as critical and returns, leaving the action to TAVO_GUARD.
 */
#include "platform/Guard.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGuard, "tavo.guard")

void tavoGuardFailed(const char *condition, const char *file, int line)
{
    qCCritical(lcGuard, "\"%s\" failed at %s:%d", condition, file, line);
}
