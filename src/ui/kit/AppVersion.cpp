/*
 * Supplies the version text with a fallback for an unset version, and signals the update command's
 * availability only when the flag really flips.
 */
#include "ui/kit/AppVersion.h"

#include <QCoreApplication>

QString appVersionString()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("Unknown") : version;
}

QString appBuildNumber()
{
    return appVersionString();
}

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool canCheck)
{
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}
