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
    if (!defaults.boolValue(QString::fromLatin1(defaultsFlag)))
        defaults.set(QString::fromLatin1(defaultsFlag), true);
    if (!defaults.boolValue(QString::fromLatin1(storeFlag)))
        defaults.set(QString::fromLatin1(storeFlag), true);
}
