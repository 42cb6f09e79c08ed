/*
 * Logs a step's name with the milliseconds since program load, when enabled.
 */
#include "services/OpenSteps.h"

#include "platform/StartupClock.h"

Q_LOGGING_CATEGORY(lcOpen, "tavo.open", QtInfoMsg)

void OpenSteps::mark(const char *step)
{
    if (lcOpen().isDebugEnabled())
        qCDebug(lcOpen, "%s: at %.1f ms", step, StartupStep::sinceLoad());
}
