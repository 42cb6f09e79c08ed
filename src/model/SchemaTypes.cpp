/*
 * Compares schema descriptions field by field and answers questions about a column's constraints.
 * Equality nests: a table compares its columns, and each column its constraints, through the
 * operators defined here. Names and other text match under Unicode canonical equivalence, while
 * numbers, flags and enums match exactly. The constraint queries share one filter, and the table's
 * primary key is derived from what its columns list.
 */
#include "model/SchemaTypes.h"

#include "model/TextEquality.h"

namespace {

// Order counts: (a, b) differs from (b, a). The size test comes first because the loop indexes
// both lists by the positions of a.
bool listsEqual(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!canonicallyEqual(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

// An absent list differs from an empty one. Past the first test both are present or both absent,
// so testing a alone decides whether there is anything to dereference.
bool listsEqual(const std::optional<QStringList> &a, const std::optional<QStringList> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || listsEqual(*a, *b);
}

// Returns copies in their original order, or an empty list when none has the type; changing the
// result leaves the column's own constraints as they were.
QList<ConstraintInfo> constraintsOfType(const QList<ConstraintInfo> &constraints, ConstraintType type)
{
    QList<ConstraintInfo> matching;
    for (const ConstraintInfo &constraint : constraints) {
        if (constraint.type == type)
            matching.append(constraint);
    }
    return matching;
}

} // namespace

// The oid takes part, so two constraints alike in all else differ when their oids do. A field
// added to the struct must be added here too, or changes to it go unnoticed by the column and
// table comparisons built on this one.
bool operator==(const ConstraintInfo &a, const ConstraintInfo &b)
{
    return a.oid == b.oid && canonicallyEqual(a.name, b.name) && a.type == b.type && listsEqual(a.columns, b.columns)
        && a.isDeferrable == b.isDeferrable && a.isDeferred == b.isDeferred
        && canonicallyEqual(a.definition, b.definition) && canonicallyEqual(a.description, b.description)
        && canonicallyEqual(a.referencedSchema, b.referencedSchema)
        && canonicallyEqual(a.referencedTable, b.referencedTable)
        && listsEqual(a.referencedColumns, b.referencedColumns) && canonicallyEqual(a.onUpdate, b.onUpdate)
        && canonicallyEqual(a.onDelete, b.onDelete) && canonicallyEqual(a.extensionName, b.extensionName);
}

QList<ConstraintInfo> DatabaseSchemaInfo::foreignKeyConstraints() const
{
    return constraintsOfType(constraints, ConstraintType::foreignKey);
}

// Fields not set here keep their defaults, among them oid 0 and no definition, so the result does
// not equal a constraint that carries a real oid, even with the same name and column.
ConstraintInfo primaryKeyConstraint(const QString &name, const QString &column)
{
    ConstraintInfo constraint;
    constraint.name = name;
    constraint.type = ConstraintType::primaryKey;
    constraint.columns = QStringList{column};
    return constraint;
}

// Goes by the constraints attached to each column, not by the column lists inside them. The names
// therefore follow the order of columns, even where the key declares another, and a column with
// two primary key entries is named once.
QStringList DatabaseSchemaResult::primaryKeyColumns() const
{
    QStringList names;
    for (const DatabaseSchemaInfo &column : columns)
        if (!column.primaryKeyConstraints().isEmpty())
            names.append(column.columnName);
    return names;
}

QList<ConstraintInfo> DatabaseSchemaInfo::primaryKeyConstraints() const
{
    return constraintsOfType(constraints, ConstraintType::primaryKey);
}

QList<ConstraintInfo> DatabaseSchemaInfo::uniqueConstraints() const
{
    return constraintsOfType(constraints, ConstraintType::unique);
}

// The pointer leads into the caller's list: it dangles once that list is destroyed or reallocated,
// so do not pass a temporary and keep the result. A precomposed "é" finds a column spelled with
// "e" and a combining accent, but "ID" does not find "id".
const DatabaseSchemaInfo *DatabaseSchemaInfo::column(const QString &name, const QList<DatabaseSchemaInfo> &columns)
{
    for (const DatabaseSchemaInfo &info : columns) {
        if (canonicallyEqual(info.columnName, name))
            return &info;
    }
    return nullptr;
}

// The constraints compare as an ordered list, so the same constraints in another order make the
// columns unequal. Absent optional values differ from empty or zero ones: a columnDefault of none
// is not an empty default.
bool operator==(const DatabaseSchemaInfo &a, const DatabaseSchemaInfo &b)
{
    return a.ordinalPosition == b.ordinalPosition && canonicallyEqual(a.columnName, b.columnName)
        && canonicallyEqual(a.dataType, b.dataType) && canonicallyEqual(a.formatType, b.formatType)
        && a.typeOid == b.typeOid && a.numericPrecision == b.numericPrecision
        && a.datetimePrecision == b.datetimePrecision && a.numericScale == b.numericScale
        && a.dataLength == b.dataLength && canonicallyEqual(a.isNullable, b.isNullable)
        && canonicallyEqual(a.check, b.check) && canonicallyEqual(a.checkConstraint, b.checkConstraint)
        && canonicallyEqual(a.columnDefault, b.columnDefault) && canonicallyEqual(a.foreignKey, b.foreignKey)
        && a.constraints == b.constraints && canonicallyEqual(a.comment, b.comment) && a.isReadOnly == b.isReadOnly
        && a.isGenerated == b.isGenerated && a.isAlwaysIdentity == b.isAlwaysIdentity
        && listsEqual(a.enumValues, b.enumValues);
}

// Includes totalCount, so a change in the row count alone makes two results unequal although the
// columns are the same.
bool operator==(const DatabaseSchemaResult &a, const DatabaseSchemaResult &b)
{
    return canonicallyEqual(a.tableName, b.tableName) && canonicallyEqual(a.schemaName, b.schemaName)
        && a.columns == b.columns && a.totalCount == b.totalCount && a.isReadOnly == b.isReadOnly;
}

// The order of the indexed columns matters: an index on (a, b) is not equal to one on (b, a).
bool operator==(const DatabaseIndexInfo &a, const DatabaseIndexInfo &b)
{
    return canonicallyEqual(a.name, b.name) && canonicallyEqual(a.tableName, b.tableName)
        && canonicallyEqual(a.schemaName, b.schemaName) && listsEqual(a.columns, b.columns)
        && a.indexType == b.indexType && a.isUnique == b.isUnique && a.isPrimaryKey == b.isPrimaryKey
        && canonicallyEqual(a.definition, b.definition) && canonicallyEqual(a.condition, b.condition)
        && listsEqual(a.includeColumns, b.includeColumns) && canonicallyEqual(a.comment, b.comment);
}

bool operator==(const InformationSchema &a, const InformationSchema &b)
{
    return canonicallyEqual(a.name, b.name);
}
