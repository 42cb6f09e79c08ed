#pragma once

#include "services/tabledata/SchemaModificationTracker.h"

#include <QStringList>

#include <exception>

class DatabaseDriver;

// Writes a table's pending schema edits in one transaction, on one connection: dropped columns,
// dropped indexes, added columns, changed columns, changed indexes, created indexes, then the
// table rename, between BEGIN and COMMIT; ROLLBACK on the first failure.
class SchemaModificationService {
public:
    struct Changes {
        QList<ColumnModification> addedColumns;
        QList<ColumnModification> modifiedColumns;
        QList<ColumnModification> droppedColumns;
        QList<IndexModification> createdIndexes;
        QList<IndexModification> modifiedIndexes;
        QList<IndexModification> droppedIndexes;
        std::optional<TableRename> rename;

        static Changes pendingIn(const SchemaModificationTracker &tracker);
    };

    // A failed apply. Where the engine cannot take DDL back, the steps done before the failure
    // stay done and are listed.
    class Failure : public std::exception {
    public:
        QString description;
        bool rolledBack = true;
        QStringList appliedSteps;
        QList<QUuid> appliedColumns;
        QList<QUuid> appliedIndexes;
        bool renameApplied = false;
        const char *what() const noexcept override;

    private:
        mutable QByteArray m_what;
    };

    // The sequence itself, on the driver's own thread (the table's save runs it on the open
    // connection's driver). Throws Failure.
    static void applyOn(DatabaseDriver &driver, const QString &table, const std::optional<QString> &schema,
                        const Changes &changes);
};
