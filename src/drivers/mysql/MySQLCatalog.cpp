// Catalog reads of MySQLDriver: databases, tables, columns and indexes.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLCatalogValues.h"
#include "drivers/mysql/MySQLClient.h"

#include <QUuid>

#include <algorithm>

using mysql::integerValue;

namespace {

// A column's foreign key as the schema read gives it; none when the row names none.
std::optional<ConstraintInfo> foreignKeyConstraint(const std::optional<QString> &name, const QString &column,
                                                   const std::optional<QString> &referencedSchema,
                                                   const std::optional<QString> &referencedTable,
                                                   const std::optional<QString> &referencedColumn,
                                                   const std::optional<QString> &updateRule,
                                                   const std::optional<QString> &deleteRule)
{
    // The values come from a left join, so a column without a foreign key has NULL in all of them.
    // The two rules are not tested, as they have a fallback below.
    if (!name || !referencedSchema || !referencedTable || !referencedColumn)
        return std::nullopt;
    ConstraintInfo constraint;
    constraint.oid = 0;
    constraint.name = *name;
    constraint.type = ConstraintType::foreignKey;
    constraint.columns = QStringList{column};
    constraint.referencedSchema = referencedSchema;
    constraint.referencedTable = referencedTable;
    constraint.referencedColumns = QStringList{*referencedColumn};
    // Rules are kept in lower case: CASCADE becomes cascade, and a missing rule counts as no
    // action.
    constraint.onUpdate = updateRule.value_or(QStringLiteral("no action")).toLower();
    constraint.onDelete = deleteRule.value_or(QStringLiteral("no action")).toLower();
    return constraint;
}

// The server's databases, with the number of tables of each when asked: counting reads the whole
// server's catalog, which the connect's list does not show.
QList<DatabaseWrapper> databasesOn(MySQLClientConnection &connection, bool withTableCounts)
{
    std::vector<MySQLResult> databases = connection.query(QStringLiteral("SHOW DATABASES"));
    // One count statement for all databases instead of one per database.
    QHash<QString, qint64> countByName;
    if (withTableCounts)
        connection.queryRows(QStringLiteral("SELECT table_schema AS table_schema, COUNT(*) AS table_count "
                                            "FROM information_schema.tables GROUP BY table_schema"),
                             [&](const MySQLResult &row) {
                                 // Read by position, in the order of the SELECT. A row whose name
                                 // or count cannot be read is passed over, and its database then
                                 // shows 0 tables.
                                 const std::optional<QString> name = row.text(0);
                                 const std::optional<qint64> count = integerValue(row.text(1));
                                 if (name && count)
                                     countByName.insert(*name, *count);
                             });
    QList<DatabaseWrapper> list;
    // front() on an empty vector would be undefined, so no result set gives an empty list.
    if (databases.empty())
        return list;
    MySQLResult &result = databases.front();
    const int column = result.fieldIndex(QStringLiteral("Database"));
    while (result.next()) {
        const std::optional<QString> name = result.text(column);
        if (!name)
            continue;
        DatabaseWrapper wrapper;
        wrapper.name = *name;
        // A database without tables has no row in the grouped count.
        if (withTableCounts)
            wrapper.tableCount = countByName.value(*name, 0);
        list.append(wrapper);
    }
    return list;
}

} // namespace

// The try block spans the whole function, requireConnection() included, so a loss at any point
// leaves as the error lostInAction() makes of it. Other exceptions pass through unchanged. The
// other reads that go to the server directly have the same form.
QList<DatabaseWrapper> MySQLDriver::listDatabases()
try {
    return databasesOn(requireConnection(), false);
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

// Differs from listDatabases() only in that tableCount is filled, at the price of a second
// statement.
QList<DatabaseWrapper> MySQLDriver::listDatabasesWithMetadata()
try {
    return databasesOn(requireConnection(), true);
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

// The schema argument is ignored: a schema is a database in MySQL, so the current database
// decides, and one has to be selected before the call.
QList<CollectionWrapper> MySQLDriver::listCollections(const std::optional<QString> &)
try {
    MySQLClientConnection &connection = requireConnection();
    const QString &database = requireCurrentDatabase();
    QList<CollectionWrapper> list;
    connection.queryRows(QStringLiteral("SELECT table_name AS TABLE_NAME FROM information_schema.tables WHERE table_schema = ")
                             + unconnectedLiteral(database),
                         [&](const MySQLResult &row) {
                             const std::optional<QString> name = row.text(0);
                             if (!name)
                                 return;
                             CollectionWrapper wrapper;
                             // A new random id on each call: the same table has different ids in
                             // two listings, so only its name can match them up.
                             wrapper.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                             wrapper.name = *name;
                             wrapper.type = QStringLiteral("table");
                             list.append(wrapper);
                         });
    return list;
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

// None for a type that is not an enum, and for one without members. The prefix is tested in any
// letter case, while the members keep theirs.
std::optional<QStringList> MySQLDriver::parseEnumValues(const QString &columnType)
{
    if (!columnType.toLower().startsWith(QStringLiteral("enum(")))
        return std::nullopt;
    // Takes off the five characters of "enum(" and the closing bracket: of the 13 characters in
    // enum('a','b') the 7 inner ones remain, which the loop below turns into a and b.
    const QString inner = columnType.mid(5, columnType.size() - 6);
    if (inner.isEmpty())
        return std::nullopt;
    QStringList members;
    // SkipEmptyParts does not lose an empty member: its piece still holds two quotes at the split,
    // and only the stripping makes it an empty string.
    for (QString piece : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        auto strip = [](QChar c) { return c == u'\'' || c == u'"' || c == u' '; };
        while (!piece.isEmpty() && strip(piece.front()))
            piece.remove(0, 1);
        while (!piece.isEmpty() && strip(piece.back()))
            piece.chop(1);
        members.append(piece);
    }
    return members;
}

// Gives one row per column, or one per foreign key where a column has several; the left join keeps
// columns without any. The ordering is more than cosmetic: fetchTableSchema() merges rows of the
// same column only when they follow each other. The constraint join compares the schema as well as
// the name, since two databases can use the same constraint name.
QString MySQLDriver::tableSchemaStatement(const QString &database, const QString &table)
{
    return QStringLiteral(
        "SELECT c.ORDINAL_POSITION, c.COLUMN_NAME, c.DATA_TYPE, c.COLUMN_TYPE, c.IS_NULLABLE, c.COLUMN_KEY, "
        // MariaDB writes "no default" as the bare word NULL (its literal defaults are quoted); MySQL
        // gives SQL NULL. Read both as none, or a later change would write DEFAULT NULL back.
        "IF(c.COLUMN_DEFAULT = 'NULL' AND VERSION() LIKE '%MariaDB%', NULL, c.COLUMN_DEFAULT) AS COLUMN_DEFAULT, "
        "c.COLUMN_COMMENT, fk.CONSTRAINT_NAME, fk.REFERENCED_TABLE_SCHEMA, fk.REFERENCED_TABLE_NAME, "
        "fk.REFERENCED_COLUMN_NAME, fk.UPDATE_RULE, fk.DELETE_RULE, "
        // Not DEFAULT_GENERATED: MySQL's mark of a default given as an expression.
        "c.EXTRA LIKE '%VIRTUAL GENERATED%' OR c.EXTRA LIKE '%STORED GENERATED%' AS IS_GENERATED "
        "FROM information_schema.COLUMNS c "
        "LEFT JOIN (SELECT DISTINCT kcu.CONSTRAINT_NAME, kcu.COLUMN_NAME, kcu.REFERENCED_TABLE_SCHEMA, "
        "kcu.REFERENCED_TABLE_NAME, kcu.REFERENCED_COLUMN_NAME, rc.UPDATE_RULE, rc.DELETE_RULE "
        "FROM information_schema.KEY_COLUMN_USAGE kcu "
        "JOIN information_schema.REFERENTIAL_CONSTRAINTS rc ON kcu.CONSTRAINT_NAME = rc.CONSTRAINT_NAME "
        "AND kcu.CONSTRAINT_SCHEMA = rc.CONSTRAINT_SCHEMA "
        "WHERE kcu.TABLE_SCHEMA = ")
        + unconnectedLiteral(database) + QStringLiteral(" AND kcu.TABLE_NAME = ") + unconnectedLiteral(table)
        // A foreign key lives in its table's database. The server opens only the tables a catalog
        // view's own constant conditions name, not those a join gives: without these it reads the
        // foreign keys of every table it holds.
        + QStringLiteral(" AND rc.CONSTRAINT_SCHEMA = ") + unconnectedLiteral(database) + QStringLiteral(" AND rc.TABLE_NAME = ")
        + unconnectedLiteral(table)
        + QStringLiteral(" AND kcu.REFERENCED_TABLE_NAME IS NOT NULL) fk ON fk.COLUMN_NAME = c.COLUMN_NAME WHERE c.TABLE_SCHEMA = ")
        + unconnectedLiteral(database) + QStringLiteral(" AND c.TABLE_NAME = ") + unconnectedLiteral(table)
        + QStringLiteral(" ORDER BY c.ORDINAL_POSITION");
}

DatabaseSchemaResult MySQLDriver::fetchTableSchema(const QString &table, const std::optional<QString> &)
try {
    MySQLClientConnection &connection = requireConnection();
    const QString database = requireCurrentDatabase();
    // Looked up only after the connection and the database have been required, so a kept schema
    // does not hide that either is missing. The key holds the database too, which keeps tables of
    // the same name in two databases apart.
    if (std::optional<DatabaseSchemaResult> cached = m_tableSchemas.get(database, table))
        return std::move(*cached);
    DatabaseSchemaResult result;
    result.tableName = table;
    result.schemaName = database;
    for (MySQLResult &rows : connection.query(tableSchemaStatement(database, table))) {
        while (rows.next()) {
            auto text = [&](const char *name) { return rows.text(QLatin1String(name)); };
            DatabaseSchemaInfo column;
            column.ordinalPosition = integerValue(text("ORDINAL_POSITION"));
            // A column of several foreign keys comes once for each: it is one column with all of them.
            const bool sameColumn = !result.columns.isEmpty() && result.columns.last().ordinalPosition == column.ordinalPosition;
            column.columnName = text("COLUMN_NAME").value_or(QString());
            column.dataType = text("DATA_TYPE").value_or(QString());
            column.formatType = text("COLUMN_TYPE").value_or(QString());
            // The statement does not read an oid, precision, scale or length, so these stay zero;
            // the full type, such as decimal(10,2), is in formatType.
            column.typeOid = 0;
            column.numericPrecision = 0;
            column.datetimePrecision = 0;
            column.numericScale = 0;
            column.dataLength = 0;
            column.isNullable = text("IS_NULLABLE").value_or(QStringLiteral("YES"));
            column.columnDefault = text("COLUMN_DEFAULT");
            column.comment = text("COLUMN_COMMENT");
            column.isReadOnly = false;
            // An empty optional is not equal to 1, so a value that cannot be read counts as not
            // generated.
            column.isGenerated = integerValue(text("IS_GENERATED")) == 1;
            // DATA_TYPE is just the word enum; the members stand only in COLUMN_TYPE, which
            // formatType holds.
            if (column.dataType.toLower() == u"enum")
                column.enumValues = parseEnumValues(column.formatType);
            const std::optional<ConstraintInfo> foreignKey = foreignKeyConstraint(
                text("CONSTRAINT_NAME"), column.columnName, text("REFERENCED_TABLE_SCHEMA"), text("REFERENCED_TABLE_NAME"),
                text("REFERENCED_COLUMN_NAME"), text("UPDATE_RULE"), text("DELETE_RULE"));
            if (sameColumn) {
                // Its foreign keys stand before its primary key.
                if (foreignKey) {
                    QList<ConstraintInfo> &constraints = result.columns.last().constraints;
                    // Finds the first constraint that is not a foreign key. With [fk1, PRIMARY]
                    // the new key goes before PRIMARY and gives [fk1, fk2, PRIMARY]; without a
                    // primary key the search ends at end(), and the insert appends.
                    const auto key = std::find_if(constraints.begin(), constraints.end(), [](const ConstraintInfo &c) {
                        return c.type != ConstraintType::foreignKey;
                    });
                    constraints.insert(key, *foreignKey);
                }
                // The rest of the row repeats the column already in the list, so appending it
                // would show the column twice.
                continue;
            }
            if (foreignKey) {
                // Holds the name of the column's first foreign key only; further ones are found in
                // constraints alone.
                column.foreignKey = foreignKey->name;
                column.constraints.append(*foreignKey);
            }
            // Each column of a composite primary key is marked PRI, so each of them gets a PRIMARY
            // constraint of its own.
            if (text("COLUMN_KEY") == QStringLiteral("PRI"))
                column.constraints.append(primaryKeyConstraint(QStringLiteral("PRIMARY"), column.columnName));
            result.columns.append(column);
        }
    }
    // Counts columns, not rows read: a column with two foreign keys counts once.
    result.totalCount = result.columns.size();
    // Nothing is kept of a table the read did not find, which another session may make.
    if (!result.columns.isEmpty())
        m_tableSchemas.set(database, table, result);
    return result;
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

QList<DatabaseIndexInfo> MySQLDriver::listIndexes(const QString &table, const std::optional<QString> &)
try {
    MySQLClientConnection &connection = requireConnection();
    const QString database = requireCurrentDatabase();
    // STATISTICS has one row for each column of an index. The grouping folds them into one row per
    // index, with the names joined in index order, so an index on b and then a gives "b, a".
    const QString statement =
        QStringLiteral("SELECT s.INDEX_NAME, s.TABLE_NAME, s.TABLE_SCHEMA, s.NON_UNIQUE, s.INDEX_TYPE, "
                       "GROUP_CONCAT(s.COLUMN_NAME ORDER BY s.SEQ_IN_INDEX SEPARATOR ', ') AS column_names, "
                       "CASE WHEN s.INDEX_NAME = 'PRIMARY' THEN 1 ELSE 0 END AS is_primary "
                       "FROM information_schema.STATISTICS s WHERE s.TABLE_SCHEMA = ")
        + unconnectedLiteral(database) + QStringLiteral(" AND s.TABLE_NAME = ") + unconnectedLiteral(table)
        + QStringLiteral(" GROUP BY s.INDEX_NAME, s.TABLE_NAME, s.TABLE_SCHEMA, s.NON_UNIQUE, s.INDEX_TYPE ORDER BY s.INDEX_NAME");
    QList<DatabaseIndexInfo> list;
    connection.queryRows(statement, [&](const MySQLResult &row) {
        auto text = [&](const char *name) { return row.text(QLatin1String(name)); };
        DatabaseIndexInfo index;
        index.name = text("INDEX_NAME").value_or(QString());
        index.tableName = text("TABLE_NAME").value_or(QString());
        index.schemaName = text("TABLE_SCHEMA").value_or(QString());
        // The catalog states the opposite, so 0 means unique; a value that cannot be read counts
        // as not unique.
        index.isUnique = integerValue(text("NON_UNIQUE")) == 0;
        index.isPrimaryKey = integerValue(text("is_primary")) == 1;
        // The joined names are NULL when no part of the index is a plain column, as with an index
        // on an expression alone; columns then stays empty.
        if (const auto names = text("column_names")) {
            for (const QString &piece : names->split(QLatin1Char(','), Qt::SkipEmptyParts))
                index.columns.append(piece.trimmed());
        }
        // A missing type counts as a B-tree, while a name not matched below becomes other instead
        // of failing the read.
        const QString type = text("INDEX_TYPE").value_or(QStringLiteral("BTREE")).toUpper();
        if (type == u"BTREE")
            index.indexType = IndexType::btree;
        else if (type == u"HASH")
            index.indexType = IndexType::hash;
        else if (type == u"FULLTEXT")
            index.indexType = IndexType::fulltext;
        else if (type == u"SPATIAL")
            index.indexType = IndexType::spatial;
        else
            index.indexType = IndexType::other;
        list.append(index);
    });
    return list;
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

// Goes through fetchTableSchema(), so it shares that method's cache and its errors, and a table
// that was not found gives an empty list.
QList<QueryColumnInfo> MySQLDriver::fetchColumns(const QString &table)
{
    QList<QueryColumnInfo> columns;
    // The loop's range is a member of a temporary, which keeps the whole result alive until the
    // loop ends. The size is taken before the append, so positions start at 0.
    for (const DatabaseSchemaInfo &column : fetchTableSchema(table, std::nullopt).columns)
        columns.append(QueryColumnInfo{column.columnName, column.dataType, std::nullopt, qint64(columns.size())});
    return columns;
}

// The next fetchTableSchema() for the table reads from the server again. The schema argument is
// not used; the entry dropped is the one under the current database.
void MySQLDriver::invalidateSchemaCache(const QString &table, const std::optional<QString> &)
{
    forgetTableSchema(table);
}

void MySQLDriver::forgetTableSchema(const QString &table)
{
    // Without a current database there is no key to remove, so the call does nothing. An entry for
    // a table of the same name in another database stays.
    if (m_currentDatabase)
        m_tableSchemas.remove(*m_currentDatabase, table);
}
