/*
 * Works out free names, the next ordinal position and the starting values for a column or index
 * that is about to be added. newColumn and newIndex build on the helpers above them, which look at
 * both the loaded schema and the tracker's pending entries. Nothing is recorded here: until a
 * caller hands the result to the tracker, a second call gives the same name again.
 */
#include "services/tabledata/SchemaAdditions.h"

#include "services/tabledata/SchemaModificationTracker.h"

#include <QSet>

#include <algorithm>

namespace SchemaAdditions {

QString newColumnName(const QList<DatabaseSchemaInfo> &loaded, const SchemaModificationTracker &tracker)
{
    QSet<QString> taken;
    for (const DatabaseSchemaInfo &column : loaded)
        taken.insert(column.columnName);
    QString candidate = QStringLiteral("new_column");
    // With new_column loaded and new_column_1 pending, the loop passes both and stops at
    // new_column_2.
    for (int counter = 1; taken.contains(candidate) || tracker.isColumnAdded(candidate); ++counter)
        candidate = QStringLiteral("new_column_") + QString::number(counter);
    return candidate;
}

qint64 newColumnPosition(const QList<DatabaseSchemaInfo> &loaded, const SchemaModificationTracker &tracker)
{
    // Starting from 0 gives position 1 when there are no columns, and a missing position counts as
    // 0. Loaded positions 1, 2 and 5 with a pending 6 give 7.
    qint64 highest = 0;
    for (const DatabaseSchemaInfo &column : loaded)
        highest = std::max(highest, column.ordinalPosition.value_or(0));
    for (const ColumnModification &addition : tracker.pendingColumnAdditions())
        if (addition.column)
            highest = std::max(highest, addition.column->ordinalPosition.value_or(0));
    return highest + 1;
}

DatabaseSchemaInfo newColumn(const QList<DatabaseSchemaInfo> &loaded, const SchemaModificationTracker &tracker,
                             const QString &type)
{
    DatabaseSchemaInfo column;
    column.ordinalPosition = newColumnPosition(loaded, tracker);
    column.columnName = newColumnName(loaded, tracker);
    // The drivers' add statements read formatType; both carry the same type from the start.
    column.dataType = type;
    column.formatType = type;
    column.typeOid = 1043;
    column.isNullable = QStringLiteral("YES");
    return column;
}

QString newIndexName(const QString &tableName, const QList<DatabaseIndexInfo> &loaded,
                     const SchemaModificationTracker &tracker)
{
    QSet<QString> taken;
    for (const DatabaseIndexInfo &index : loaded)
        taken.insert(index.name);
    QString candidate = tableName + QStringLiteral("_new_index");
    // For a table named orders whose orders_new_index is taken, the next candidate is
    // orders_new_index_1.
    for (int counter = 1; taken.contains(candidate) || tracker.isIndexAdded(candidate); ++counter)
        candidate = tableName + QStringLiteral("_new_index_") + QString::number(counter);
    return candidate;
}

DatabaseIndexInfo newIndex(const QString &tableName, const std::optional<QString> &schemaName,
                           const QList<DatabaseIndexInfo> &loaded, const SchemaModificationTracker &tracker)
{
    DatabaseIndexInfo index;
    index.name = newIndexName(tableName, loaded, tracker);
    index.tableName = tableName;
    index.schemaName = schemaName.value_or(QStringLiteral("public"));
    index.indexType = IndexType::btree;
    return index;
}

} // namespace SchemaAdditions
