#pragma once

#include "services/tabledata/SchemaModificationTracker.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

class DatabaseDriver;
class DatabaseDriverBox;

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

    explicit SchemaModificationService(std::shared_ptr<DatabaseDriverBox> driverBox);

    // Throws Failure.
    QCoro::Task<void> apply(QString table, std::optional<QString> schema, Changes changes);
    // The sequence itself, on the driver's own thread.
    static void applyOn(DatabaseDriver &driver, const QString &table, const std::optional<QString> &schema,
                        const Changes &changes);

private:
    std::shared_ptr<DatabaseDriverBox> m_driverBox;
};
