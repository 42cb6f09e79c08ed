// Catalog reads, row writes and schema changes of MySQLDriver.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/sql/RowWriteRule.h"
#include "drivers/sql/SQLStatementSplitter.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

// Reads catalog numbers, which arrive here as text. A null, an empty text or one that is not
// wholly a decimal 64-bit number ("12x") gives nullopt instead of 0, so each caller decides what
// an unreadable number means.
std::optional<qint64> integerValue(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

MySQLParameter textParameter(const QString &text)
{
    return MySQLParameter::fromValue(DatabaseValue::makeString(text));
}

// The keys in a fixed order, so that the same set of columns gives the same statement text.
// insertDocument and updateDocument walk this one list to build both the column texts and the
// parameters, which keeps each "?" lined up with its value.
QStringList sortedKeys(const DatabaseValueMap &map)
{
    QStringList keys = map.keys();
    // Comparing QStrings directly would go by UTF-16 units, where U+1F600 (first unit D83D) sorts
    // before U+FFFD; as code points it sorts after. Normalizing first gives composed and
    // decomposed spellings of a name the same place.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        const QString na = a.normalized(QString::NormalizationForm_C);
        const QString nb = b.normalized(QString::NormalizationForm_C);
        // Code point order; UTF-32 compares as scalar values.
        return na.toUcs4() < nb.toUcs4();
    });
    return keys;
}

// A default made only of spaces and tabs is no default; the text itself is used untrimmed.
bool hasDefault(const std::optional<QString> &value)
{
    // An absent default and a blank one both mean that no DEFAULT clause is written. The two
    // characters '' are not blank, so they give DEFAULT '', the empty string.
    if (!value)
        return false;
    // Line breaks count as content although isSpace accepts them: "  \t" is no default, while "\n"
    // is one.
    for (const QChar c : *value) {
        if (!c.isSpace() || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

// The type as it goes into ALTER TABLE. fetchTableSchema fills formatType from COLUMN_TYPE
// ("varchar(255)") and dataType from DATA_TYPE ("varchar"), so the full form is preferred; the
// bare name would lose length, sign and enum members.
QString typeText(const DatabaseSchemaInfo &column)
{
    return column.formatType.isEmpty() ? column.dataType : column.formatType;
}

} // namespace

// MARK: - Catalog

QList<DatabaseWrapper> MySQLDriver::listDatabases()
{
    MySQLClientConnection &connection = requireConnection();
    // SHOW DATABASES decides which databases are listed and in what order; the grouped count below
    // only adds numbers to them.
    std::vector<MySQLResult> databases = connection.query(QStringLiteral("SHOW DATABASES"));
    // One count statement for all databases instead of one per database.
    const MySQLPreparedRows counts = connection.prepared(
        QStringLiteral("SELECT table_schema AS table_schema, COUNT(*) AS table_count FROM information_schema.tables "
                       "GROUP BY table_schema"),
        {});
    // A row whose name or count cannot be read is left out here, so its database is still listed
    // below, with 0 tables. The lookup compares names exactly, case included.
    QHash<QString, qint64> countByName;
    for (size_t i = 0; i < counts.rows.size(); ++i) {
        const std::optional<QString> name = counts.text(i, QStringLiteral("table_schema"));
        const std::optional<qint64> count = integerValue(counts.text(i, QStringLiteral("table_count")));
        if (name && count)
            countByName.insert(*name, *count);
    }
    QList<DatabaseWrapper> list;
    if (databases.empty())
        return list;
    MySQLResult &result = databases.front();
    // "Database" is the heading the server gives the single column of SHOW DATABASES.
    const int column = result.fieldIndex(QStringLiteral("Database"));
    while (result.next()) {
        const std::optional<QString> name = result.text(column);
        if (!name)
            continue;
        DatabaseWrapper wrapper;
        wrapper.name = *name;
        // A database without tables has no row in the grouped count.
        wrapper.tableCount = countByName.value(*name, 0);
        list.append(wrapper);
    }
    return list;
}

// The table count that listDatabases already fills in is all the metadata there is, so both calls
// cost the same two statements.
QList<DatabaseWrapper> MySQLDriver::listDatabasesWithMetadata()
{
    return listDatabases();
}

// Lists the tables of the current database; the schema argument is ignored, since in MySQL a
// schema and a database are the same thing. The query has no ORDER BY, so callers must not rely on
// the order.
QList<CollectionWrapper> MySQLDriver::listCollections(const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    const QString &database = requireCurrentDatabase();
    const MySQLPreparedRows rows = connection.prepared(
        QStringLiteral("SELECT table_name AS TABLE_NAME FROM information_schema.tables WHERE table_schema = ?"),
        {textParameter(database)});
    QList<CollectionWrapper> list;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        // The alias asks for the upper-case heading; the lower-case one is tried as a fallback. A
        // row with neither is skipped rather than listed without a name.
        std::optional<QString> name = rows.text(i, QStringLiteral("TABLE_NAME"));
        if (!name)
            name = rows.text(i, QStringLiteral("table_name"));
        if (!name)
            continue;
        CollectionWrapper wrapper;
        // A new random id on every call: it tells apart the entries of one list, but cannot be
        // used to find the same table again in a later one.
        wrapper.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        wrapper.name = *name;
        wrapper.type = QStringLiteral("table");
        list.append(wrapper);
    }
    return list;
}

// Takes the members out of a COLUMN_TYPE text: "enum('a','b')" gives a and b. Any other type, and
// an enum with nothing between its parentheses, gives nullopt, so a returned list comes from a
// non-empty member text.
std::optional<QStringList> MySQLDriver::parseEnumValues(const QString &columnType)
{
    if (!columnType.toLower().startsWith(QStringLiteral("enum(")))
        return std::nullopt;
    // Drops the 5 characters of "enum(" and the closing parenthesis: "enum('a','b')" has 13
    // characters, so 13 - 6 = 7 are kept, which is 'a','b' with its quotes.
    const QString inner = columnType.mid(5, columnType.size() - 6);
    if (inner.isEmpty())
        return std::nullopt;
    QStringList members;
    for (QString piece : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Quotes and blanks are taken off both ends until another character is met, so a member
        // loses its own outer spaces too. An empty member '' ends up as an empty text and stays in
        // the list.
        auto strip = [](QChar c) { return c == u'\'' || c == u'"' || c == u' '; };
        while (!piece.isEmpty() && strip(piece.front()))
            piece.remove(0, 1);
        while (!piece.isEmpty() && strip(piece.back()))
            piece.chop(1);
        members.append(piece);
    }
    return members;
}

// Reads columns and foreign keys in one statement. The LEFT JOIN keeps columns without a foreign
// key, with nulls in the fk fields. A table that does not exist is no error here: it gives a
// result with no columns and a totalCount of 0.
DatabaseSchemaResult MySQLDriver::fetchTableSchema(const QString &table, const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    const QString database = requireCurrentDatabase();
    // Database and table are bound twice: first for the inner select that gathers the foreign
    // keys, then for the outer one over the columns. The four parameters must stay in that order.
    // The test on REFERENCED_TABLE_NAME keeps primary and unique keys out, as they refer to no
    // other table.
    const MySQLPreparedRows rows = connection.prepared(
        QStringLiteral(
            "SELECT c.ORDINAL_POSITION, c.COLUMN_NAME, c.DATA_TYPE, c.COLUMN_TYPE, c.IS_NULLABLE, c.COLUMN_DEFAULT, "
            "c.COLUMN_COMMENT, fk.CONSTRAINT_NAME, fk.REFERENCED_TABLE_SCHEMA, fk.REFERENCED_TABLE_NAME, "
            "fk.REFERENCED_COLUMN_NAME, fk.UPDATE_RULE, fk.DELETE_RULE "
            "FROM information_schema.COLUMNS c "
            "LEFT JOIN (SELECT DISTINCT kcu.CONSTRAINT_NAME, kcu.COLUMN_NAME, kcu.REFERENCED_TABLE_SCHEMA, "
            "kcu.REFERENCED_TABLE_NAME, kcu.REFERENCED_COLUMN_NAME, rc.UPDATE_RULE, rc.DELETE_RULE "
            "FROM information_schema.KEY_COLUMN_USAGE kcu "
            "JOIN information_schema.REFERENTIAL_CONSTRAINTS rc ON kcu.CONSTRAINT_NAME = rc.CONSTRAINT_NAME "
            "AND kcu.CONSTRAINT_SCHEMA = rc.CONSTRAINT_SCHEMA "
            "WHERE kcu.TABLE_SCHEMA = ? AND kcu.TABLE_NAME = ? AND kcu.REFERENCED_TABLE_NAME IS NOT NULL) fk "
            "ON fk.COLUMN_NAME = c.COLUMN_NAME "
            "WHERE c.TABLE_SCHEMA = ? AND c.TABLE_NAME = ? "
            "ORDER BY c.ORDINAL_POSITION"),
        {textParameter(database), textParameter(table), textParameter(database), textParameter(table)});
    DatabaseSchemaResult result;
    result.tableName = table;
    result.schemaName = database;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        auto text = [&](const char *name) { return rows.text(i, QLatin1String(name)); };
        DatabaseSchemaInfo column;
        column.ordinalPosition = integerValue(text("ORDINAL_POSITION"));
        column.columnName = text("COLUMN_NAME").value_or(QString());
        column.dataType = text("DATA_TYPE").value_or(QString());
        column.formatType = text("COLUMN_TYPE").value_or(QString());
        // These fields are not read from the catalog for MySQL; zero stands for "not given".
        // Length and precision are found in formatType instead.
        column.typeOid = 0;
        column.numericPrecision = 0;
        column.datetimePrecision = 0;
        column.numericScale = 0;
        column.dataLength = 0;
        // Kept as the catalog's text, not as a bool: addColumn and modifyColumn compare it with
        // exactly "NO", and anything else counts as nullable.
        column.isNullable = text("IS_NULLABLE").value_or(QStringLiteral("YES"));
        column.columnDefault = text("COLUMN_DEFAULT");
        column.comment = text("COLUMN_COMMENT");
        column.isReadOnly = false;
        // COLUMN_TYPE has to be parsed for this, since DATA_TYPE holds just the word enum without
        // its members.
        if (column.dataType.toLower() == u"enum")
            column.enumValues = parseEnumValues(column.formatType);
        const auto constraintName = text("CONSTRAINT_NAME");
        const auto referencedSchema = text("REFERENCED_TABLE_SCHEMA");
        const auto referencedTable = text("REFERENCED_TABLE_NAME");
        const auto referencedColumn = text("REFERENCED_COLUMN_NAME");
        // All four are null for a column without a foreign key, so the constraint is attached only
        // when the join found one.
        if (constraintName && referencedSchema && referencedTable && referencedColumn) {
            column.foreignKey = *constraintName;
            ConstraintInfo constraint;
            constraint.oid = 0;
            constraint.name = *constraintName;
            constraint.type = ConstraintType::foreignKey;
            // A constraint describes one column pair. For a key (a, b) that refers to (x, y),
            // column a gets a to x and column b gets b to y, both under the same constraint name.
            constraint.columns = QStringList{column.columnName};
            constraint.referencedSchema = referencedSchema;
            constraint.referencedTable = referencedTable;
            constraint.referencedColumns = QStringList{*referencedColumn};
            constraint.onUpdate = text("UPDATE_RULE").value_or(QStringLiteral("no action")).toLower();
            constraint.onDelete = text("DELETE_RULE").value_or(QStringLiteral("no action")).toLower();
            column.constraints.append(constraint);
        }
        result.columns.append(column);
    }
    result.totalCount = result.columns.size();
    return result;
}

// STATISTICS holds one row per column of an index, so the rows are grouped back into one per
// index. SEQ_IN_INDEX orders the joined names, because (a, b) and (b, a) are different indexes.
QList<DatabaseIndexInfo> MySQLDriver::listIndexes(const QString &table, const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    const QString database = requireCurrentDatabase();
    const MySQLPreparedRows rows = connection.prepared(
        QStringLiteral("SELECT s.INDEX_NAME, s.TABLE_NAME, s.TABLE_SCHEMA, s.NON_UNIQUE, s.INDEX_TYPE, "
                       "GROUP_CONCAT(s.COLUMN_NAME ORDER BY s.SEQ_IN_INDEX SEPARATOR ', ') AS column_names, "
                       "CASE WHEN s.INDEX_NAME = 'PRIMARY' THEN 1 ELSE 0 END AS is_primary "
                       "FROM information_schema.STATISTICS s "
                       "WHERE s.TABLE_SCHEMA = ? AND s.TABLE_NAME = ? "
                       "GROUP BY s.INDEX_NAME, s.TABLE_NAME, s.TABLE_SCHEMA, s.NON_UNIQUE, s.INDEX_TYPE "
                       "ORDER BY s.INDEX_NAME"),
        {textParameter(database), textParameter(table)});
    QList<DatabaseIndexInfo> list;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        auto text = [&](const char *name) { return rows.text(i, QLatin1String(name)); };
        DatabaseIndexInfo index;
        index.name = text("INDEX_NAME").value_or(QString());
        index.tableName = text("TABLE_NAME").value_or(QString());
        index.schemaName = text("TABLE_SCHEMA").value_or(QString());
        // The catalog states the opposite: NON_UNIQUE 0 means unique. A value that cannot be read
        // is nullopt, which equals neither 0 nor 1, so the index then counts as neither unique nor
        // primary.
        index.isUnique = integerValue(text("NON_UNIQUE")) == 0;
        index.isPrimaryKey = integerValue(text("is_primary")) == 1;
        if (const auto names = text("column_names")) {
            // The names arrive joined with ', ', as in "a, b"; the split leaves " b" for the
            // second one and trimmed() takes the space off.
            for (const QString &piece : names->split(QLatin1Char(','), Qt::SkipEmptyParts))
                index.columns.append(piece.trimmed());
        }
        // Compared in upper case, and a missing type is taken as BTREE. Types outside these four,
        // such as RTREE, become other, which createIndex then leaves to the server's default.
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
    }
    return list;
}

// A lighter read than fetchTableSchema: names and bare types only, in declared order, without the
// foreign key join.
QList<QueryColumnInfo> MySQLDriver::fetchColumns(const QString &table)
{
    MySQLClientConnection &connection = requireConnection();
    const QString database = requireCurrentDatabase();
    const MySQLPreparedRows rows = connection.prepared(
        QStringLiteral("SELECT ORDINAL_POSITION, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
                       "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"),
        {textParameter(database), textParameter(table)});
    QList<QueryColumnInfo> columns;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        // The last field is the position in this list, counted from 0, whereas ORDINAL_POSITION
        // counts from 1.
        columns.append(QueryColumnInfo{rows.text(i, QStringLiteral("COLUMN_NAME")).value_or(QString()),
                                       rows.text(i, QStringLiteral("DATA_TYPE")).value_or(QString()), std::nullopt,
                                       qint64(i)});
    }
    return columns;
}

// MARK: - Row writes

void MySQLDriver::insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values)
{
    MySQLClientConnection &connection = requireConnection();
    // One pass over the sorted keys fills three lists that must keep the same length and order.
    // {b: 2, a: 1} for table t becomes INSERT INTO `t` (`a`, `b`) VALUES (?, ?) with the
    // parameters 1, 2.
    const QStringList keys = sortedKeys(values);
    QStringList columns;
    QStringList placeholders;
    QList<MySQLParameter> params;
    for (const QString &key : keys) {
        columns.append(quoteIdentifier(key));
        placeholders.append(QStringLiteral("?"));
        params.append(MySQLParameter::fromValue(*values.find(key)));
    }
    // Names cannot be bound as parameters, so they go through quoteIdentifier, while values never
    // enter the text. With no values at all this is INSERT INTO `t` () VALUES (), which MySQL
    // accepts as a row made of defaults.
    const QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table) + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", "))
        + QLatin1Char(')');
    // The log shows placeholders only, so the row's values stay out of it.
    qCDebug(lcMySQL).noquote() << "Inserting:" << sql;
    connection.prepared(sql, params);
}

// Runs an update or delete of the row that id names, on condition that exactly one row matches.
// statement must pick its rows by that same id, and params must be in the order of its
// placeholders.
void MySQLDriver::changeExactlyOneRow(MySQLClientConnection &connection, const QString &table,
                                      const DatabaseRecordID &id, const QString &statement,
                                      const QList<MySQLParameter> &params)
{
    // The operations inSavepointFrame works with: how to send a statement, whether a transaction
    // is already open, and how one is begun. The lambdas hold connection by reference, which is
    // enough because session lives only as long as this call.
    const sql::SavepointSession session{
        .run = [&](const QString &frameStatement) { connection.execute(frameStatement); },
        .inTransaction = [&] { return connection.inTransaction(); },
        .begin = QStringLiteral("START TRANSACTION"),
        .log = lcMySQL,
    };
    sql::inSavepointFrame(session, [&] {
        // Counted first, so that a table without transactions is not changed either.
        const MySQLPreparedRows count = connection.prepared(
            QStringLiteral("SELECT COUNT(*) AS matched FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE ")
                + quoteIdentifier(id.columnName) + QStringLiteral(" = ? FOR UPDATE"),
            {MySQLParameter::fromValue(id.value)});
        // A count that cannot be read becomes 0, so it is treated as no match and not as
        // permission to go on. With three rows sharing the id value, matched is 3 and the
        // statement is not sent.
        const qint64 matched = integerValue(count.text(0, QStringLiteral("matched"))).value_or(0);
        sql::requireOneRow(matched);
        // The second check is on what the statement itself reports. FOR UPDATE above keeps the
        // counted rows locked on transactional tables until the transaction ends, so other
        // sessions cannot alter them in between.
        sql::requireOneRow(connection.prepared(statement, params).affectedRows);
    });
}

void MySQLDriver::updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                                 const DatabaseValueMap &changes)
{
    MySQLClientConnection &connection = requireConnection();
    // Without changes the SET list would be empty, which is not valid SQL, so it is refused before
    // anything is sent.
    if (changes.isEmpty())
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No changes detected to update"));
    QStringList sets;
    QList<MySQLParameter> params;
    for (const QString &key : sortedKeys(changes)) {
        sets.append(quoteIdentifier(key) + QStringLiteral(" = ?"));
        params.append(MySQLParameter::fromValue(*changes.find(key)));
    }
    // The id value goes last because its placeholder stands in the WHERE clause, after those of
    // SET. Changing the id column itself works too: 5 to 9 gives SET `id` = ? WHERE `id` = ? with
    // 9, then 5.
    params.append(MySQLParameter::fromValue(id.value));
    const QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table) + QStringLiteral(" SET ")
        + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + quoteIdentifier(id.columnName)
        + QStringLiteral(" = ?");
    qCDebug(lcMySQL).noquote() << "Updating:" << sql;
    changeExactlyOneRow(connection, table, id, sql, params);
}

void MySQLDriver::deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id)
{
    MySQLClientConnection &connection = requireConnection();
    const QString sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE ")
        + quoteIdentifier(id.columnName) + QStringLiteral(" = ?");
    qCDebug(lcMySQL).noquote() << "Deleting:" << sql;
    try {
        changeExactlyOneRow(connection, table, id, sql, {MySQLParameter::fromValue(id.value)});
    } catch (const DatabaseError &error) {
        // Every DatabaseError of a delete leaves here as operationFailed; the description is kept,
        // while the original code and other details are not passed on. updateDocument lets the
        // errors through as they are.
        throw DatabaseError(DatabaseError::Code::operationFailed, error.description());
    }
}

// MARK: - Schema changes

void MySQLDriver::createDatabase(const QString &name, const DatabaseOptions &options)
{
    MySQLClientConnection &connection = requireConnection();
    QString sql = QStringLiteral("CREATE DATABASE ") + quoteIdentifier(name);
    // Charset and collation are written as escaped string literals, a form MySQL accepts for these
    // names. An absent or empty option leaves its clause out, and the server's default applies.
    if (options.charset && !options.charset->isEmpty())
        sql += QStringLiteral(" CHARACTER SET ") + connection.literal(*options.charset);
    if (options.collation && !options.collation->isEmpty())
        sql += QStringLiteral(" COLLATE ") + connection.literal(*options.collation);
    try {
        connection.execute(sql);
    } catch (const DatabaseError &error) {
        // The failed statement travels in the error's last argument, so the caller can show what
        // was sent.
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to create database: ") + error.description(), std::nullopt,
                            std::nullopt, std::nullopt, sql);
    }
}

// Fails on every call, before asking for a connection, so the answer is the same with or without
// one.
void MySQLDriver::createTable(const QString &)
{
    throw DatabaseError(DatabaseError::Code::notImplemented,
                        QStringLiteral("Support for creating tables not yet implemented"));
}

// Both names are quoted as single identifiers, so a new name "other.t" means a table with a dot in
// its name, not a move into the database other. Unqualified names resolve in the session's current
// database.
void MySQLDriver::renameTable(const std::optional<QString> &, const QString &currentName, const QString &newName)
{
    MySQLClientConnection &connection = requireConnection();
    connection.execute(QStringLiteral("RENAME TABLE ") + quoteIdentifier(currentName) + QStringLiteral(" TO ")
                       + quoteIdentifier(newName));
}

// There is no IF EXISTS, so a missing table is reported as an error. As with other DDL in MySQL,
// the statement commits an open transaction first and cannot be rolled back.
void MySQLDriver::dropTable(const QString &table, const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    connection.execute(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
}

// Uses the name, type, nullability and default of column; its comment, constraints and other
// fields are not sent. Type and default go in as SQL text, unquoted, so a string default must
// bring its own quotes: 'x', not x.
void MySQLDriver::addColumn(const QString &table, const std::optional<QString> &, const DatabaseSchemaInfo &column)
{
    MySQLClientConnection &connection = requireConnection();
    QString sql = QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) + QStringLiteral(" ADD COLUMN ")
        + quoteIdentifier(column.columnName) + QLatin1Char(' ') + typeText(column);
    if (column.isNullable == u"NO")
        sql += QStringLiteral(" NOT NULL");
    if (hasDefault(column.columnDefault))
        sql += QStringLiteral(" DEFAULT ") + *column.columnDefault;
    try {
        connection.execute(sql);
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to add column '") + column.columnName + QStringLiteral("': ")
                                + error.description(),
                            std::nullopt, std::nullopt, std::nullopt, sql);
    }
    qCInfo(lcMySQL).noquote() << "Added column" << column.columnName << "to table" << table;
}

namespace {

// Tells whether a type may carry CHARACTER SET and COLLATE; on an int these clauses would be a
// syntax error. The closing \b accepts "varchar(20)" and "enum('a')" but keeps longer words that
// merely begin alike from matching.
bool isCharacterType(const QString &type)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(national\\s+)?(char|varchar|nchar|nvarchar|character|tinytext|text|mediumtext|longtext|enum|set)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(type).hasMatch();
}

} // namespace

// CHANGE COLUMN replaces the whole definition: whatever is not restated is lost. So the current
// one is read from the catalog, and the new statement joins the caller's name, type, nullability
// and default with the existing charset, collation, generation expression, auto_increment, ON
// UPDATE, visibility and comment. The table is looked up in DATABASE(), the session's own
// database, which is also where the unqualified ALTER TABLE resolves.
void MySQLDriver::modifyColumn(const QString &table, const std::optional<QString> &, const QString &columnName,
                               const DatabaseSchemaInfo &newColumn)
{
    MySQLClientConnection &connection = requireConnection();
    auto failure = [&columnName](const QString &description) {
        return DatabaseError(DatabaseError::Code::operationFailed,
                             QStringLiteral("Failed to modify column '") + columnName + QStringLiteral("': ") + description);
    };
    // The full current definition, so that what the change does not name survives it.
    MySQLPreparedRows current;
    try {
        current = connection.prepared(
            QStringLiteral("SELECT COLUMN_TYPE, EXTRA, COLUMN_COMMENT, CHARACTER_SET_NAME, COLLATION_NAME, "
                           "GENERATION_EXPRESSION FROM information_schema.COLUMNS "
                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = ?"),
            {textParameter(table), textParameter(columnName)});
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
    // Without this check the text(0, ...) reads below would have no row to read from.
    if (current.rows.empty())
        throw failure(QStringLiteral("the column does not exist in table ") + table);
    // Both spellings are kept: the lower-case one is for searching, the original one for copying
    // the ON UPDATE expression as the server wrote it.
    const QString extra = current.text(0, QStringLiteral("EXTRA")).value_or(QString());
    const QString lowerExtra = extra.toLower();
    const QString comment = current.text(0, QStringLiteral("COLUMN_COMMENT")).value_or(QString());
    const std::optional<QString> characterSet = current.text(0, QStringLiteral("CHARACTER_SET_NAME"));
    const std::optional<QString> collation = current.text(0, QStringLiteral("COLLATION_NAME"));
    const QString generation = current.text(0, QStringLiteral("GENERATION_EXPRESSION")).value_or(QString());

    const QString type = typeText(newColumn);
    QString sql = QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) + QStringLiteral(" CHANGE COLUMN ")
        + quoteIdentifier(columnName) + QLatin1Char(' ') + quoteIdentifier(newColumn.columnName) + QLatin1Char(' ') + type;
    // A charset or collation written in the type by the caller wins: "varchar(50) collate
    // utf8mb4_bin" is sent as it stands, without a second COLLATE taken from the catalog.
    const bool typeNamesCharset = type.contains(QStringLiteral("character set"), Qt::CaseInsensitive)
        || type.contains(QStringLiteral("charset"), Qt::CaseInsensitive)
        || type.contains(QStringLiteral("collate"), Qt::CaseInsensitive);
    if (isCharacterType(type) && !typeNamesCharset) {
        if (characterSet && !characterSet->isEmpty())
            sql += QStringLiteral(" CHARACTER SET ") + *characterSet;
        if (collation && !collation->isEmpty())
            sql += QStringLiteral(" COLLATE ") + *collation;
    }
    // An empty expression, a null one (made empty above) and the word NULL all mean an ordinary
    // column.
    const bool generated = !generation.isEmpty() && generation.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) != 0;
    if (generated) {
        // EXTRA tells how the value is kept: "STORED GENERATED" gives STORED, "VIRTUAL GENERATED"
        // gives VIRTUAL. MySQL allows no DEFAULT, AUTO_INCREMENT or ON UPDATE on a generated
        // column, so those are written in the other branch only.
        const bool stored = lowerExtra.contains(QStringLiteral("stored")) || lowerExtra.contains(QStringLiteral("persistent"));
        sql += QStringLiteral(" GENERATED ALWAYS AS (") + generation + (stored ? QStringLiteral(") STORED") : QStringLiteral(") VIRTUAL"));
    } else {
        // NULL is written out as well: where explicit_defaults_for_timestamp is off, a TIMESTAMP
        // column without it would become NOT NULL.
        sql += newColumn.isNullable == u"NO" ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
        if (hasDefault(newColumn.columnDefault))
            sql += QStringLiteral(" DEFAULT ") + *newColumn.columnDefault;
        if (lowerExtra.contains(QStringLiteral("auto_increment")))
            sql += QStringLiteral(" AUTO_INCREMENT");
        const qsizetype onUpdate = lowerExtra.indexOf(QStringLiteral("on update "));
        // Skips the 10 characters of "on update " and copies up to the next space. In
        // "DEFAULT_GENERATED on update CURRENT_TIMESTAMP(3)" the match is at 18, so the copy
        // starts at 28 and yields CURRENT_TIMESTAMP(3), precision included.
        if (onUpdate >= 0)
            sql += QStringLiteral(" ON UPDATE ") + extra.mid(onUpdate + 10).section(QLatin1Char(' '), 0, 0);
    }
    if (lowerExtra.contains(QStringLiteral("invisible")))
        sql += QStringLiteral(" INVISIBLE");
    // This is the comment read from the catalog, not the one in newColumn. It is free text, so it
    // has to be escaped as a literal.
    if (!comment.isEmpty())
        sql += QStringLiteral(" COMMENT ") + connection.literal(comment);
    try {
        connection.execute(sql);
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
    // Affects the log only: a name that differs just in composition, such as é as one character or
    // as e with a combining accent, is not reported as a rename.
    if (newColumn.columnName.normalized(QString::NormalizationForm_C) != columnName.normalized(QString::NormalizationForm_C))
        qCInfo(lcMySQL).noquote() << "Renamed column" << columnName << "to" << newColumn.columnName << "in table" << table;
    qCInfo(lcMySQL).noquote() << "Modified column" << newColumn.columnName << "in table" << table;
}

void MySQLDriver::dropColumn(const QString &table, const std::optional<QString> &, const QString &columnName)
{
    MySQLClientConnection &connection = requireConnection();
    const QString sql = QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) + QStringLiteral(" DROP COLUMN ")
        + quoteIdentifier(columnName);
    try {
        connection.execute(sql);
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to drop column '") + columnName + QStringLiteral("': ")
                                + error.description(),
                            std::nullopt, std::nullopt, std::nullopt, sql);
    }
    qCInfo(lcMySQL).noquote() << "Dropped column" << columnName << "from table" << table;
}

void MySQLDriver::createIndex(const QString &table, const std::optional<QString> &, const DatabaseIndexInfo &index)
{
    MySQLClientConnection &connection = requireConnection();
    QStringList columns;
    // The order of index.columns is kept, as it decides which lookups the index can serve.
    for (const QString &column : index.columns)
        columns.append(quoteIdentifier(column));
    const QString target = quoteIdentifier(index.name) + QStringLiteral(" ON ") + quoteIdentifier(table)
        + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    QString sql = QStringLiteral("CREATE") + (index.isUnique ? QStringLiteral(" UNIQUE") : QString())
        + QStringLiteral(" INDEX ") + target;
    const QString method = rawValue(index.indexType).toUpper();
    // FULLTEXT and SPATIAL stand where UNIQUE would and take no USING, so the statement is built
    // anew and isUnique is ignored for them. btree and other name no method and leave it to the
    // server. A unique hash index i on a becomes CREATE UNIQUE INDEX `i` ON `t` (`a`) USING HASH.
    if (index.indexType == IndexType::fulltext)
        sql = QStringLiteral("CREATE FULLTEXT INDEX ") + target;
    else if (index.indexType == IndexType::spatial)
        sql = QStringLiteral("CREATE SPATIAL INDEX ") + target;
    else if (index.indexType != IndexType::btree && index.indexType != IndexType::other)
        sql += QStringLiteral(" USING ") + method;
    try {
        connection.execute(sql);
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to create index '") + index.name + QStringLiteral("': ")
                                + error.description(),
                            std::nullopt, std::nullopt, std::nullopt, sql);
    }
    qCInfo(lcMySQL).noquote() << "Created index" << index.name << "on table" << table;
}

// The table is needed because MySQL index names are unique only within their table. Quoting also
// lets the name PRIMARY through, which in this form drops the primary key.
void MySQLDriver::dropIndex(const QString &indexName, const QString &tableName, const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    const QString sql = QStringLiteral("DROP INDEX ") + quoteIdentifier(indexName) + QStringLiteral(" ON ")
        + quoteIdentifier(tableName);
    try {
        connection.execute(sql);
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to drop index '") + indexName + QStringLiteral("': ")
                                + error.description(),
                            std::nullopt, std::nullopt, std::nullopt, sql);
    }
    qCInfo(lcMySQL).noquote() << "Dropped index" << indexName << "from table" << tableName;
}
