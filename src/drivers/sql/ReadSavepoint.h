#pragma once

#include <QString>
#include <QStringList>

// A read inside a transaction block it did not open (the user's) never ends it: it stands under
// this savepoint and rolls back to it, so the block keeps exactly its own work and stays open.

namespace sql {

inline QString readSavepoint()
{
    return QStringLiteral("SAVEPOINT tavo_read");
}

inline QStringList readSavepointEnd()
{
    return {QStringLiteral("ROLLBACK TO SAVEPOINT tavo_read"), QStringLiteral("RELEASE SAVEPOINT tavo_read")};
}

} // namespace sql
