// Schema changes of PostgreSQLDriver: databases, schemas, tables, columns and indexes.
#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLFailures.h"
#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/postgres/PostgresResultCells.h"
#include "drivers/postgres/PostgresWire.h"

using postgres::boolAt;
using postgres::quotedLiteral;
using postgres::quotedName;
using postgres::quoteIdentifier;
using postgres::textAt;
using postgres::translated;

namespace {

using Code = DatabaseError::Code;

// A default of nothing but spaces and tabs counts as none, as does an absent one. The SQL literal
// '' (two quotes) is a default, since its quotes are characters like others.
bool hasDefault(const std::optional<QString> &value)
{
    if (!value)
        return false;
    for (QChar c : *value) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

} // namespace

// The statement runs by itself and not through inTransaction, because PostgreSQL refuses CREATE
// DATABASE inside a transaction block. The name is quoted as an identifier and the encoding as a
// string literal; an absent or empty encoding leaves the choice to the server.
void PostgreSQLDriver::createDatabase(const QString &name, const DatabaseOptions &options)
{
    QString statement = QStringLiteral("CREATE DATABASE ") + quotedName(name);
    if (options.encoding && !options.encoding->isEmpty())
        statement += QStringLiteral(" ENCODING ") + quotedLiteral(*options.encoding);
    translated(QStringLiteral("Failed to create database: "), [&] {
        runQuery(statement);
        return 0;
    }, statement);
}

void PostgreSQLDriver::createSchema(const QString &name)
{
    const QString statement = QStringLiteral("CREATE SCHEMA ") + quotedName(name);
    translated(QStringLiteral("Failed to create schema: "), [&] {
        runQuery(statement);
        return 0;
    }, statement);
}

void PostgreSQLDriver::createTable(const QString &)
{
    throw DatabaseError(Code::notImplemented, QStringLiteral("Support for creating tables not yet implemented"));
}

void PostgreSQLDriver::renameTable(const std::optional<QString> &schema, const QString &currentName, const QString &newName)
{
    const QString qualified = quoteIdentifier(currentName, schema);
    // Quoted without a schema, because RENAME TO takes a bare name: the table stays in the schema
    // it is in.
    const QString quotedNew = quoteIdentifier(newName);
    translated(QString(), [&] {
        runQuery(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" RENAME TO ") + quotedNew);
        return 0;
    });
    // Both names are forgotten: the old one no longer names this table, and the new one may still
    // have the description of a table that bore it earlier.
    invalidateSchemaCacheIn(currentName, schema.value_or(publicSchema));
    invalidateSchemaCacheIn(newName, schema.value_or(publicSchema));
}

// Without CASCADE, PostgreSQL refuses the drop while other objects, such as a view, depend on the
// table.
void PostgreSQLDriver::dropTable(const QString &table, const std::optional<QString> &schema)
{
    const QString qualified = quoteIdentifier(table, schema);
    translated(QString(), [&] {
        runQuery(QStringLiteral("DROP TABLE ") + qualified);
        return 0;
    });
    invalidateSchemaCacheIn(table, schema.value_or(publicSchema));
}

// The type and the default go into the statement as SQL text, while names are quoted. A text
// default therefore brings its own quotes: 'new' is a string, new without them would be read as a
// name.
void PostgreSQLDriver::addColumn(const QString &table, const std::optional<QString> &schema, const DatabaseSchemaInfo &column)
{
    const QString qualified = quoteIdentifier(table, schema.value_or(publicSchema));
    QString statement = QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" ADD COLUMN ") + quotedName(column.columnName)
        + QLatin1Char(' ') + column.formatType;
    // PostgreSQL refuses a NOT NULL column without a default on a table that already has rows, as
    // those would hold null in it.
    if (column.isNullable == QLatin1String("NO"))
        statement += QStringLiteral(" NOT NULL");
    if (hasDefault(column.columnDefault))
        statement += QStringLiteral(" DEFAULT ") + *column.columnDefault;
    translated(QStringLiteral("Failed to add column: "), [&] {
        runQuery(statement);
        return 0;
    }, statement);
}

// Reads the column from the catalog, then sends up to four statements in one transaction: rename,
// type, nullability, default. Each is decided by comparing newColumn with what was read before the
// first of them ran.
void PostgreSQLDriver::modifyColumn(const QString &table, const std::optional<QString> &schema, const QString &columnName,
                                    const DatabaseSchemaInfo &newColumn)
{
    const QString schemaName = schema.value_or(publicSchema);
    const QString qualified = quoteIdentifier(table, schemaName);
    // Stops short of the column name, which a rename below may change.
    const QString prefix = QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" ALTER COLUMN ");
    // All or nothing: a refused statement leaves the column as it was.
    translated(QStringLiteral("Failed to modify column: "), [&] {
        inTransaction([&](PgStatementRunner &runner) {
            // Only what differs from the column as it stands is sent: a type named again, a
            // nullability or default left as they were, are not restated, so a rename is a rename
            // alone and the column keeps its whole type (its length, precision) and what reads it.
            const PgResult current = runner.run(QStringLiteral(
                "SELECT t.typname::text, format_type(a.atttypid, a.atttypmod), "
                "a.attnotnull OR (t.typtype = 'd' AND t.typnotnull), "
                "COALESCE(CASE WHEN a.attgenerated = '' THEN pg_get_expr(ad.adbin, ad.adrelid) END, '') "
                "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
                "LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum "
                "WHERE c.relname = $1 AND n.nspname = $2 AND a.attname = $3"),
                {PgParam::text(table), PgParam::text(schemaName), PgParam::text(columnName)});
            // No row means that the schema, the table or the column was not found; throwing here
            // comes before any change.
            if (current.rowCount() == 0)
                throw DatabaseError(Code::operationFailed,
                                    QStringLiteral("the column ") + columnName + QStringLiteral(" does not exist in table ") + table);
            // The name the column bears at this point of the transaction. After a rename the later
            // statements must use the new one, since the old no longer exists.
            QString name = columnName;
            if (newColumn.columnName != columnName) {
                runner.run(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" RENAME COLUMN ") + quotedName(columnName)
                           + QStringLiteral(" TO ") + quotedName(newColumn.columnName));
                name = newColumn.columnName;
            }
            const QString type = newColumn.dataType.trimmed();
            // The type may be given by its catalog name or in its full form. For a varchar(20)
            // column these are "varchar" and "character varying(20)": "VARCHAR" matches the first
            // and keeps the length, while "varchar(50)" matches neither and is sent.
            const bool sameType = type.compare(textAt(current, 0, 0), Qt::CaseInsensitive) == 0
                || type.compare(textAt(current, 0, 1), Qt::CaseInsensitive) == 0;
            // There is no USING clause, so PostgreSQL must be able to convert the values by
            // itself; text to integer, for one, is refused, which also undoes a rename made above.
            if (!sameType)
                runner.run(prefix + quotedName(name) + QStringLiteral(" TYPE ") + type);
            // The value read is also true for a domain that is itself NOT NULL, so asking for "NO"
            // on such a column sends nothing.
            const bool notNull = newColumn.isNullable == QLatin1String("NO");
            if (notNull != boolAt(current, 0, 2))
                runner.run(prefix + quotedName(name) + (notNull ? QStringLiteral(" SET NOT NULL") : QStringLiteral(" DROP NOT NULL")));
            const QString currentDefault = textAt(current, 0, 3);
            // The current default reads as empty both for a column without one and for a generated
            // column, whose expression is not a default. A blank new default then sends nothing in
            // either case.
            if (!hasDefault(newColumn.columnDefault)) {
                if (!currentDefault.isEmpty())
                    runner.run(prefix + quotedName(name) + QStringLiteral(" DROP DEFAULT"));
            } else if (newColumn.columnDefault->trimmed() != currentDefault.trimmed()) {
                // The comparison is of text, and the server writes expressions its own way: a text
                // default entered as 'new' reads back as 'new'::text. Entering 'new' again thus
                // differs and is set once more, to the same effect.
                runner.run(prefix + quotedName(name) + QStringLiteral(" SET DEFAULT ") + *newColumn.columnDefault);
            }
        });
        return 0;
    });
}

// As with a table, the lack of CASCADE makes PostgreSQL refuse while something like a view still
// reads the column.
void PostgreSQLDriver::dropColumn(const QString &table, const std::optional<QString> &schema, const QString &columnName)
{
    const QString qualified = quoteIdentifier(table, schema.value_or(publicSchema));
    const QString statement = QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" DROP COLUMN ") + quotedName(columnName);
    translated(QStringLiteral("Failed to drop column: "), [&] {
        runQuery(statement);
        return 0;
    }, statement);
}

// Builds the statement clause by clause in the order the grammar demands, for example CREATE
// UNIQUE INDEX "i" ON "public"."t" USING BTREE ("a", "b") INCLUDE ("c") WHERE a > 0. Key columns
// keep the order of index.columns, which decides which searches the index serves well. Each is
// quoted as a name, so an expression cannot stand there.
void PostgreSQLDriver::createIndex(const QString &table, const std::optional<QString> &schema, const DatabaseIndexInfo &index)
{
    QString statement = QStringLiteral("CREATE");
    if (index.isUnique)
        statement += QStringLiteral(" UNIQUE");
    statement += QStringLiteral(" INDEX ") + quotedName(index.name) + QStringLiteral(" ON ");
    statement += quoteIdentifier(table, schema.value_or(publicSchema));
    statement += QStringLiteral(" USING ") + rawValue(index.indexType).toUpper();
    QStringList columns;
    for (const QString &column : index.columns)
        columns.append(quotedName(column));
    statement += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    // An empty list is left out altogether, because INCLUDE () is a syntax error.
    if (index.includeColumns && !index.includeColumns->isEmpty()) {
        QStringList include;
        for (const QString &column : *index.includeColumns)
            include.append(quotedName(column));
        statement += QStringLiteral(" INCLUDE (") + include.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // The condition is an SQL predicate without the word WHERE, put in as it stands.
    if (index.condition && !index.condition->isEmpty())
        statement += QStringLiteral(" WHERE ") + *index.condition;
    translated(QStringLiteral("Failed to create index: "), [&] {
        runQuery(statement);
        return 0;
    }, statement);
}

// The table name is not needed: an index lives in its table's schema and its name is unique there,
// so schema and index name suffice. With IF EXISTS, an index already gone is no error.
void PostgreSQLDriver::dropIndex(const QString &indexName, const QString &, const std::optional<QString> &schema)
{
    const QString statement = QStringLiteral("DROP INDEX IF EXISTS ") + quotedName(schema.value_or(publicSchema))
        + QLatin1Char('.') + quotedName(indexName);
    translated(QStringLiteral("Failed to drop index: "), [&] {
        runQuery(statement);
        return 0;
    }, statement);
}
