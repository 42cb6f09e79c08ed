#pragma once

#include "model/DatabaseType.h"

#include <QString>
#include <QVariantMap>

// The shell's analytics events, gated by "sendAnalytics" (only a stored false opts out). Events
// go to the analytics wrapper, which keeps them in memory, and to the debug log; nothing is sent.
class ShellAnalytics {
public:
    static void configure(bool optOut);
    static bool isOptedOut();

    static void capture(const QString &name, const QVariantMap &properties = {});
    static void trackConnectionOpened(DatabaseType type, bool isFirstConnection);
    static void trackNotebookCreated(const QString &source);
    static void trackFilterApplied(DatabaseType type);
    static void trackSortApplied(DatabaseType type);
};
