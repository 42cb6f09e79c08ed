/*
 * Marks both sandbox migrations as completed in the user defaults, unless the process itself runs
 * in a sandbox.
 */
#include "app/SandboxStoreMigrator.h"

#include "platform/UserDefaults.h"

#include <QtGlobal>

bool SandboxStoreMigrator::isSandboxed()
{
    return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
}

void SandboxStoreMigrator::migrateIfNeeded(UserDefaults &defaults)
{
    if (isSandboxed())
        return;
    // One write of the settings file for both flags.
    QList<QPair<QString, nlohmann::ordered_json>> flags;
    // Once both flags are true, the list handed to setValues is empty.
    for (const char *flag : {defaultsFlag, storeFlag})
        if (!defaults.boolValue(QString::fromLatin1(flag)))
            flags.append({QString::fromLatin1(flag), true});
    defaults.setValues(flags);
}
