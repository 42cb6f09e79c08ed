#pragma once

#include "model/SchemaTypes.h"

#include <QList>
#include <QString>

#include <optional>

class SchemaModificationTracker;

// The new column and new index that schema mode adds as pending modifications: free names and
// the starting values. Widget-free so the rules can be tested alone.
namespace SchemaAdditions {

// "new_column", else "new_column_1", "new_column_2"... : the first that no loaded column and no
// pending addition is named (exact comparison).
QString newColumnName(const QList<DatabaseSchemaInfo> &loaded, const SchemaModificationTracker &tracker);

// One past the highest ordinal position of the loaded columns and the pending additions, so a new
// column never shares a position with a loaded one where positions have gaps.
qint64 newColumnPosition(const QList<DatabaseSchemaInfo> &loaded, const SchemaModificationTracker &tracker);

// A nullable column of the given type (dataType and formatType both) under a free name and the
// next position.
DatabaseSchemaInfo newColumn(const QList<DatabaseSchemaInfo> &loaded, const SchemaModificationTracker &tracker,
                             const QString &type);

// tableName + "_new_index", else tableName + "_new_index_1"... : free among the loaded indexes and
// the pending creations.
QString newIndexName(const QString &tableName, const QList<DatabaseIndexInfo> &loaded,
                     const SchemaModificationTracker &tracker);

// A plain B-tree index without columns under a free name; "public" where the table has no schema.
DatabaseIndexInfo newIndex(const QString &tableName, const std::optional<QString> &schemaName,
                           const QList<DatabaseIndexInfo> &loaded, const SchemaModificationTracker &tracker);

} // namespace SchemaAdditions
