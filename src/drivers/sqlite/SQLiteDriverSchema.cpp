// Catalog reads, row writes, schema changes and prompts of SQLiteDriver.
#include "drivers/sqlite/SQLiteDriver.h"
#include "drivers/sqlite/SQLiteRows.h"
#include "drivers/sql/PromptTableList.h"
#include "drivers/sql/RowWriteRule.h"

#include <QDateTime>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Wraps a message as a DatabaseError with the operationFailed code. The catch blocks below rethrow
// through it, so a caller sees that one code and the cause survives as text in the message. A
// given query travels with the error as its last field; the schema changes that build their SQL in
// a variable pass it along.
DatabaseError operationFailed(const QString &message, const std::optional<QString> &query = std::nullopt)
{
    return DatabaseError(DatabaseError::Code::operationFailed, message, std::nullopt, std::nullopt, std::nullopt, query);
}

// Decides whether a default counts as given: absent, empty or made of blanks alone counts as none,
// so "   " is false and "0" is true. A line break counts as content, matching trimmedBlanks, which
// leaves line breaks in place.
bool hasDefault(const std::optional<QString> &value)
{
    if (!value)
        return false;
    for (const QChar c : *value) {
        if (!c.isSpace() || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

// Prefers formatType and falls back to dataType when it is empty. fetchTableSchema fills both with
// the same declared type, so the choice matters for columns described by a caller.
QString typeText(const DatabaseSchemaInfo &column)
{
    return column.formatType.isEmpty() ? column.dataType : column.formatType;
}

// Spaces and tabs off both ends; line breaks stay.
QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // The same notion of blank as in hasDefault. The two must agree: modifyColumn first asks
    // hasDefault whether a default is there and then compares the trimmed texts.
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
    while (start < end && blank(text.at(start)))
        ++start;
    // The bound end > start ends the scan on a text of blanks alone, where start has already
    // reached end; the result is then empty.
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The current time in UTC, to whole seconds, for the closing line of both prompts. The quoted T
// and Z are literal letters in Qt's format, and the Z is true because the time is taken in UTC.
QString dateText()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace

// MARK: - Catalog

QList<CollectionWrapper> SQLiteDriver::listCollections(const std::optional<QString> &)
{
    sqlite3 *db = requireConnection();
    Rows rows;
    try {
        // The NOT LIKE condition leaves out SQLite's own tables such as sqlite_sequence. ORDER BY
        // uses SQLite's default binary collation, so "Zoo" comes before "apple".
        rows = run(db, QStringLiteral("    SELECT name, type FROM sqlite_master \n    WHERE type IN ('table', 'view') \n"
                                      "    AND name NOT LIKE 'sqlite_%'\n    ORDER BY name"));
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to list tables: ") + failure.description());
    }
    QList<CollectionWrapper> list;
    for (size_t i = 0; i < rows.values.size(); ++i) {
        const auto name = rows.text(i, QStringLiteral("name"));
        const auto type = rows.text(i, QStringLiteral("type"));
        if (!name || !type)
            continue;
        CollectionWrapper wrapper;
        // The id is made anew on each call, so the same table has a different id after a refresh.
        // Match entries between two listings by name, not by id.
        wrapper.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        wrapper.name = *name;
        wrapper.type = *type;
        list.append(wrapper);
    }
    return list;
}

DatabaseSchemaResult SQLiteDriver::fetchTableSchema(const QString &table, const std::optional<QString> &)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    Rows columns;
    Rows foreignKeys;
    try {
        columns = run(db, QStringLiteral("PRAGMA table_info(") + quoted + QLatin1Char(')'));
        foreignKeys = run(db, QStringLiteral("PRAGMA foreign_key_list(") + quoted + QLatin1Char(')'));
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to get schema: ") + failure.description());
    }
    // Both hashes are keyed by the referencing column: one holds the short text for display, the
    // other the full constraint. A later row for the same column replaces the earlier one in both.
    QHash<QString, QString> references;
    QHash<QString, ConstraintInfo> foreignKeyOf;
    // SQLite gives one row per column of a key, so a key over two columns becomes two constraints
    // of one column each.
    for (size_t i = 0; i < foreignKeys.values.size(); ++i) {
        const auto from = foreignKeys.text(i, QStringLiteral("from"));
        const auto target = foreignKeys.text(i, QStringLiteral("table"));
        const auto to = foreignKeys.text(i, QStringLiteral("to"));
        if (!from || !target || !to)
            continue;
        references.insert(*from, *target + QLatin1Char('(') + *to + QLatin1Char(')'));
        ConstraintInfo constraint;
        constraint.name = QStringLiteral("FK_") + *from + QLatin1Char('_') + *target + QLatin1Char('_') + *to;
        constraint.type = ConstraintType::foreignKey;
        constraint.columns = QStringList{*from};
        constraint.referencedTable = *target;
        constraint.referencedColumns = QStringList{*to};
        foreignKeyOf.insert(*from, constraint);
    }
    DatabaseSchemaResult result;
    result.tableName = table;
    result.schemaName = QStringLiteral("main");
    for (size_t i = 0; i < columns.values.size(); ++i) {
        const auto name = columns.text(i, QStringLiteral("name"));
        const auto type = columns.text(i, QStringLiteral("type"));
        const auto notNull = columns.integer(i, QStringLiteral("notnull"));
        const auto pk = columns.integer(i, QStringLiteral("pk"));
        // These four fields are needed to describe a column; a row lacking one is skipped. The
        // default is not among them, since a null there simply means that no default was declared.
        if (!name || !type || !notNull || !pk)
            continue;
        DatabaseSchemaInfo column;
        // cid counts from 0, so the first column has position 0.
        column.ordinalPosition = columns.integer(i, QStringLiteral("cid")).value_or(0);
        column.columnName = *name;
        column.dataType = *type;
        column.formatType = *type;
        // This reflects the declared NOT NULL constraint alone. A primary key column declared
        // without NOT NULL therefore reports "YES".
        column.isNullable = *notNull == 0 ? QStringLiteral("YES") : QStringLiteral("NO");
        // SQLite returns the default as SQL source text, so a text default comes with its quotes:
        // 'new', not new. addColumn and modifyColumn work with the same form.
        column.columnDefault = columns.text(i, QStringLiteral("dflt_value"));
        column.foreignKey = references.value(*name);
        // pk is 0 outside the primary key and otherwise the column's position in it, counted from
        // 1. The constraint thus goes on the first column of the key: with PRIMARY KEY (a, b), a
        // has pk 1 and b has pk 2.
        if (*pk == 1) {
            ConstraintInfo primary;
            primary.name = QStringLiteral("PRIMARY");
            primary.type = ConstraintType::primaryKey;
            column.constraints.append(primary);
        }
        if (const auto found = foreignKeyOf.constFind(*name); found != foreignKeyOf.constEnd())
            column.constraints.append(*found);
        result.columns.append(column);
    }
    result.totalCount = result.columns.size();
    return result;
}

QList<DatabaseIndexInfo> SQLiteDriver::listIndexes(const QString &table, const std::optional<QString> &)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    const QString prefix = QStringLiteral("Failed to get indexes: ");
    QList<DatabaseIndexInfo> list;
    try {
        const Rows indexes = run(db, QStringLiteral("PRAGMA index_list(") + quoted + QLatin1Char(')'));
        for (size_t i = 0; i < indexes.values.size(); ++i) {
            const auto name = indexes.text(i, QStringLiteral("name"));
            if (!name)
                continue;
            DatabaseIndexInfo index;
            index.name = *name;
            index.tableName = table;
            index.schemaName = QStringLiteral("main");
            // An absent value compares unequal to 1, so a missing field reads as not unique.
            index.isUnique = indexes.integer(i, QStringLiteral("unique")) == 1;
            // The origin is "pk" for an index made by a PRIMARY KEY, "u" by a UNIQUE constraint
            // and "c" by CREATE INDEX. An INTEGER PRIMARY KEY of a rowid table is the rowid itself
            // and has no index, so such a table may list none marked as primary.
            index.isPrimaryKey = indexes.text(i, QStringLiteral("origin")).value_or(QString()) == u"pk";
            index.indexType = IndexType::btree;
            const Rows parts = run(db, QStringLiteral("PRAGMA index_info(") + quoteIdentifier(*name) + QLatin1Char(')'));
            for (size_t p = 0; p < parts.values.size(); ++p) {
                // SQLite gives a null name for an indexed expression and for the rowid. Those
                // parts are left out, so the column list can be shorter than the index, or empty.
                if (const auto column = parts.text(p, QStringLiteral("name")))
                    index.columns.append(*column);
            }
            list.append(index);
        }
    } catch (const DatabaseError &failure) {
        throw operationFailed(prefix + failure.description());
    }
    return list;
}

// MARK: - Row writes

SQLiteDriver::BoundValue SQLiteDriver::boundValue(const DatabaseValue &value)
{
    switch (value.kind()) {
    case DatabaseValue::Kind::Null: return std::monostate{};
    case DatabaseValue::Kind::Bool: return qint64(value.toBool() ? 1 : 0);
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64: return value.toInteger();
    case DatabaseValue::Kind::Double: return value.toDouble();
    // A decimal goes as text, so it loses no digits to a double on the way. A column with numeric
    // affinity may still convert it when it stores the value.
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID: return value.text();
    case DatabaseValue::Kind::Date:
        // Converted to UTC before formatting, so the literal Z holds for a date given in another
        // zone. The format ends at seconds, so milliseconds are dropped. Because dates are stored
        // as text, comparing them in SQL works only against text of the same form.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    case DatabaseValue::Kind::Data: return value.toData();
    case DatabaseValue::Kind::Uuid: return DatabaseValue::uuidText(value.toUuid());
    // Nested values have no storage class in SQLite and are written as their textual description.
    case DatabaseValue::Kind::Array:
    case DatabaseValue::Kind::Object: return value.description();
    }
    // Reached only by a kind outside the cases above, which is then bound as null.
    return std::monostate{};
}

// Builds one INSERT with a placeholder per value. For the keys name and age on table users it runs
// INSERT INTO "users" ("age", "name") VALUES (?, ?) and binds the value of age first. Columns
// missing from the map are left to SQLite, which fills in their default or null.
void SQLiteDriver::insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    if (values.isEmpty())
        throw operationFailed(QStringLiteral("Cannot insert an empty document."));
    QStringList keys = values.keys();
    // Sorting makes the statement the same for the same set of keys. The comparison is by code
    // point; QString's own order compares UTF-16 units and would put a character above U+FFFF,
    // stored as surrogates from D800 on, before one such as U+FF5E.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    QStringList columns;
    QStringList placeholders;
    QList<BoundValue> bound;
    // Column, placeholder and value are appended in the same pass, which keeps the three lists
    // aligned: the n-th placeholder belongs to the n-th column. The lookup can be dereferenced
    // because the keys came from this map.
    for (const QString &key : keys) {
        columns.append(quoteColumnName(key));
        placeholders.append(QStringLiteral("?"));
        bound.append(boundValue(*values.find(key)));
    }
    const QString sql = QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    // The text holds placeholders, so the log shows table and column names but not the values.
    qCDebug(lcSQLite).noquote() << "Inserting:" << sql;
    try {
        run(db, sql, bound);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to create document: ") + failure.description());
    }
}

// Runs one statement inside a frame that can be undone, and checks the row count before the frame
// ends. With the check inside, an exception from it leaves the frame by the same way as a failed
// statement.
void SQLiteDriver::changeExactlyOneRow(sqlite3 *db, const QString &statement, const QList<BoundValue> &values)
{
    // SQLite is out of autocommit mode exactly while a transaction is open, which tells the frame
    // whether one is already running. BEGIN IMMEDIATE takes the write lock at the start, so a
    // database busy with another writer fails there and not halfway through the change.
    const sql::SavepointSession session{
        .run = [&](const QString &frameStatement) { run(db, frameStatement); },
        .inTransaction = [&] { return sqlite3_get_autocommit(db) == 0; },
        .begin = QStringLiteral("BEGIN IMMEDIATE"),
        .log = lcSQLite,
    };
    sql::inSavepointFrame(session, [&] {
        run(db, statement, values);
        // sqlite3_changes64 reports the most recently completed INSERT, UPDATE or DELETE, so it
        // must be read right after the statement, before another write replaces the count. Rows
        // changed by triggers or foreign key actions are not included.
        sql::requireOneRow(sqlite3_changes64(db));
    });
}

// Writes the given columns of the row whose id column equals the id. The changes {age: 31} for id
// 7 become UPDATE "users" SET "age" = ? WHERE "id" = ?, bound as 31, 7. A null id finds no row,
// since = NULL is never true in SQL.
void SQLiteDriver::updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                                  const DatabaseValueMap &changes)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    if (changes.isEmpty())
        throw operationFailed(QStringLiteral("No changes detected to update"));
    QStringList sets;
    QList<BoundValue> bound;
    // The assignments and their values grow in one loop, so they match whatever order the map is
    // walked in.
    for (const auto &entry : changes) {
        sets.append(quoteColumnName(entry.key) + QStringLiteral(" = ?"));
        bound.append(boundValue(entry.value));
    }
    QString idColumn;
    // A blank id column makes quoteIdentifier throw configurationError; here it is turned into
    // operationFailed, while a blank table name above passes through as it is.
    try {
        idColumn = quoteIdentifier(id.columnName);
    } catch (const DatabaseError &failure) {
        throw operationFailed(failure.description());
    }
    // The id must be appended after the changes: placeholders are numbered from left to right, and
    // the one in WHERE comes last.
    bound.append(boundValue(id.value));
    const QString sql = QStringLiteral("UPDATE ") + quoted + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE ") + idColumn + QStringLiteral(" = ?");
    qCDebug(lcSQLite).noquote() << "Updating:" << sql;
    try {
        changeExactlyOneRow(db, sql, bound);
    } catch (const DatabaseError &failure) {
        throw operationFailed(failure.description());
    }
}

// Deletes by the same id condition as updateDocument and through the same check for one row. If
// the id column is not unique and two rows match, the count is 2 and the check in
// changeExactlyOneRow sees it before the frame ends.
void SQLiteDriver::deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    QString idColumn;
    try {
        idColumn = quoteIdentifier(id.columnName);
    } catch (const DatabaseError &failure) {
        throw operationFailed(failure.description());
    }
    const QString sql = QStringLiteral("DELETE FROM ") + quoted + QStringLiteral(" WHERE ") + idColumn + QStringLiteral(" = ?");
    qCDebug(lcSQLite).noquote() << "Deleting:" << sql;
    try {
        changeExactlyOneRow(db, sql, {boundValue(id.value)});
    } catch (const DatabaseError &failure) {
        throw operationFailed(failure.description());
    }
}

// MARK: - Schema changes

void SQLiteDriver::renameTable(const std::optional<QString> &, const QString &currentName, const QString &newName)
{
    // Both names are quoted before anything runs, so a blank one is reported without touching the
    // database. Identifiers cannot be bound as parameters, which is why the schema changes here
    // put quoted names into the SQL text.
    sqlite3 *db = requireConnection();
    const QString from = quoteIdentifier(currentName);
    const QString to = quoteIdentifier(newName);
    try {
        run(db, QStringLiteral("ALTER TABLE ") + from + QStringLiteral(" RENAME TO ") + to);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to rename table: ") + failure.description());
    }
}

void SQLiteDriver::dropTable(const QString &table, const std::optional<QString> &)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    try {
        // Also removes the table's rows, indexes and triggers. SQLite refuses DROP TABLE for a
        // view, although listCollections returns views too; that refusal arrives as the error
        // below.
        run(db, QStringLiteral("DROP TABLE ") + quoted);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to delete table: ") + failure.description());
    }
}

// Builds ALTER TABLE ... ADD COLUMN, for example ALTER TABLE "users" ADD COLUMN "age" INTEGER NOT
// NULL DEFAULT 0. A nullable column without a default gets neither clause, and existing rows read
// as null there.
void SQLiteDriver::addColumn(const QString &table, const std::optional<QString> &, const DatabaseSchemaInfo &column)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    const bool notNull = column.isNullable == u"NO";
    const bool withDefault = hasDefault(column.columnDefault);
    if (notNull && !withDefault) {
        // SQLite fills existing rows with the default; an invented empty text would be wrong data.
        throw operationFailed(QStringLiteral("Failed to add column '") + column.columnName
                              + QStringLiteral("': a NOT NULL column needs a default value for the existing rows"));
    }
    QString sql = QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ADD COLUMN ") + quoteColumnName(column.columnName)
        + QLatin1Char(' ') + typeText(column);
    // The default can be dereferenced here because NOT NULL without one was turned away above. It
    // is inserted as SQL source, unquoted and unescaped, so a text default must bring its own
    // quotes, as in 'new'.
    if (notNull)
        sql += QStringLiteral(" NOT NULL DEFAULT ") + *column.columnDefault;
    else if (withDefault)
        sql += QStringLiteral(" DEFAULT ") + *column.columnDefault;
    try {
        run(db, sql);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to add column '") + column.columnName + QStringLiteral("': ")
                                  + failure.description(),
                              sql);
    }
}

// Compares the wanted column with the one in the file and carries out a rename if nothing but the
// name differs. All checks come before the one statement that writes, so a refusal leaves the
// table as it was.
void SQLiteDriver::modifyColumn(const QString &table, const std::optional<QString> &, const QString &columnName,
                                const DatabaseSchemaInfo &newColumn)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    // Takes the description and returns the error without throwing it, so each place below has a
    // visible throw. It holds columnName by reference and must not outlive this call.
    auto failure = [&columnName](const QString &description) {
        return operationFailed(QStringLiteral("Failed to modify column '") + columnName + QStringLiteral("': ") + description);
    };
    Rows info;
    try {
        info = run(db, QStringLiteral("PRAGMA table_info(") + quoted + QLatin1Char(')'));
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
    // The name must match exactly, case included, although SQLite itself ignores the case of ASCII
    // letters in names. An unknown table yields no rows and so ends in the same "no such column"
    // error.
    std::optional<size_t> row;
    for (size_t i = 0; i < info.values.size(); ++i) {
        if (info.text(i, QStringLiteral("name")) == columnName)
            row = i;
    }
    if (!row)
        throw failure(QStringLiteral("no such column in table ") + table.trimmed());
    // SQLite changes a column in place only by renaming it; anything else would need the
    // table rebuilt, which this driver does not do.
    QStringList unsupported;
    const QString currentType = info.text(*row, QStringLiteral("type")).value_or(QString()).trimmed();
    // Declared types are compared as text without regard to case: "varchar(20)" equals
    // "VARCHAR(20)", but "INT" and "INTEGER" count as a change.
    if (typeText(newColumn).trimmed().compare(currentType, Qt::CaseInsensitive) != 0)
        unsupported.append(QStringLiteral("type"));
    const bool currentNotNull = info.integer(*row, QStringLiteral("notnull")).value_or(0) != 0;
    if ((newColumn.isNullable == u"NO") != currentNotNull)
        unsupported.append(QStringLiteral("nullability"));
    const std::optional<QString> currentDefault = info.text(*row, QStringLiteral("dflt_value"));
    // Both defaults are brought to one form before comparing: blank becomes none and outer blanks
    // are cut. So " 0 " equals "0" and a blank text equals an absent default, while "0" against
    // none is a difference. Case matters here, as the text may be a quoted string.
    const std::optional<QString> wantedDefault =
        hasDefault(newColumn.columnDefault) ? std::optional<QString>(trimmedBlanks(*newColumn.columnDefault)) : std::nullopt;
    const std::optional<QString> presentDefault =
        hasDefault(currentDefault) ? std::optional<QString>(trimmedBlanks(*currentDefault)) : std::nullopt;
    if (wantedDefault != presentDefault)
        unsupported.append(QStringLiteral("default"));
    // The differences are gathered first so that one message names them together, such as "type,
    // default". A rename asked for along with them is not carried out either.
    if (!unsupported.isEmpty())
        throw failure(QStringLiteral("SQLite cannot change the ") + unsupported.join(QStringLiteral(", "))
                      + QStringLiteral(" of an existing column; only its name can be changed. Nothing was changed."));
    // Nothing differs at all, so no statement is sent and the call succeeds.
    if (newColumn.columnName == columnName)
        return;
    try {
        // SQLite also rewrites the uses of the column in the table's indexes, triggers and views,
        // and the rename fails if that would make one of them ambiguous.
        run(db, QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" RENAME COLUMN ") + quoteColumnName(columnName)
                    + QStringLiteral(" TO ") + quoteColumnName(newColumn.columnName));
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
}

void SQLiteDriver::dropColumn(const QString &table, const std::optional<QString> &, const QString &columnName)
{
    sqlite3 *db = requireConnection();
    const QString sql = QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) + QStringLiteral(" DROP COLUMN ")
        + quoteColumnName(columnName);
    try {
        // SQLite refuses to drop a column that is part of the primary key, has a UNIQUE constraint
        // or is used by an index. The version note is added to the error whatever the cause, so
        // read the description before it first.
        run(db, sql);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to drop column '") + columnName + QStringLiteral("': ")
                                  + failure.description() + QStringLiteral(". Note: DROP COLUMN requires SQLite 3.35+"),
                              sql);
    }
}

// Builds, for example, CREATE UNIQUE INDEX "by_mail" ON "users" ("mail"). The columns keep the
// order given, which matters because an index serves searches on its leading columns. A unique
// index over rows that already hold duplicates fails and is not created.
void SQLiteDriver::createIndex(const QString &table, const std::optional<QString> &, const DatabaseIndexInfo &index)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    QStringList columns;
    for (const QString &column : index.columns)
        columns.append(quoteColumnName(column));
    if (columns.isEmpty())
        throw operationFailed(QStringLiteral("Cannot create index without columns"));
    const QString sql = QStringLiteral("CREATE") + (index.isUnique ? QStringLiteral(" UNIQUE") : QString())
        + QStringLiteral(" INDEX ") + quoteColumnName(index.name) + QStringLiteral(" ON ") + quoted + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    try {
        run(db, sql);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to create index '") + index.name + QStringLiteral("': ")
                                  + failure.description(),
                              sql);
    }
}

void SQLiteDriver::dropIndex(const QString &indexName, const QString &, const std::optional<QString> &)
{
    sqlite3 *db = requireConnection();
    // Index names are unique within a SQLite schema, so the table name is not needed. An index
    // that SQLite made for a UNIQUE or PRIMARY KEY constraint cannot be dropped this way and ends
    // in the error below.
    const QString sql = QStringLiteral("DROP INDEX ") + quoteColumnName(indexName);
    try {
        run(db, sql);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to drop index '") + indexName + QStringLiteral("': ")
                                  + failure.description(),
                              sql);
    }
}

// MARK: - Prompts

QString SQLiteDriver::quickActionPrompt()
{
    const QString date = dateText();
    // Nothing is caught here: an exception from building the table list reaches the caller, unlike
    // in naturalLanguageQueryPrompt, which replaces a missing schema with a line of text.
    const QString tables = promptTableList(*this);
    return QStringLiteral(
               "You are a SQLite query assistant for a desktop database client's CMD+K quick action. Your output is "
               "inserted directly into a SQL editor, so respond with only the SQL query as plain text. Your output "
               "must be valid, executable SQLite.\n\n<available_tables>\n")
        + tables
        + QStringLiteral(
            "\n</available_tables>\n\n"
            "<instructions>\n"
            "1. For new queries, start with a single-line SQL comment describing what the query does, then the query itself.\n"
            "2. For query modifications, return only the modified query. Preserve the original formatting style.\n"
            "3. For query fixes, return only the corrected query.\n"
            "4. Use table names from the available tables list. If a name seems misspelled, use the closest match.\n"
            "5. Always wrap table and column identifiers in double quotes (e.g., FROM \"users\", \"users\".\"created_at\"). "
            "This ensures names with special characters or reserved words work correctly.\n"
            "6. Default to SELECT * unless the user specifies columns.\n"
            "7. Use LIKE for case-insensitive string matching, GLOB for case-sensitive patterns.\n"
            "8. Use SQLite date/time functions (datetime(), date(), strftime(), etc.).\n"
            "9. Capitalize SQL keywords (SELECT, FROM, WHERE, ORDER BY, etc.).\n"
            "10. Use single quotes for string literals and terminate with a semicolon.\n"
            "11. Break multi-line queries at logical clauses for readability.\n"
            "12. If you need column-level detail for a table, call the get_table_schema tool.\n"
            "</instructions>\n\n"
            "<examples>\n"
            "<example>\n"
            "<input>Get all active users from the last month</input>\n"
            "<output>\n"
            "-- Retrieve all active users created in the last 30 days\n"
            "SELECT *\n"
            "FROM \"users\"\n"
            "WHERE \"status\" = 'active'\n"
            "  AND \"created_at\" > datetime('now', '-30 days');\n"
            "</output>\n"
            "</example>\n\n"
            "<example>\n"
            "<input>Add ordering by name to this query: SELECT * FROM \"products\" WHERE \"price\" > 100</input>\n"
            "<output>\n"
            "SELECT *\n"
            "FROM \"products\"\n"
            "WHERE \"price\" > 100\n"
            "ORDER BY \"name\" ASC;\n"
            "</output>\n"
            "</example>\n\n"
            "<example>\n"
            "<input>Fix this query: SELECT * FROM user WHERE age > 30 AND</input>\n"
            "<output>\n"
            "SELECT * FROM \"users\" WHERE \"age\" > 30;\n"
            "</output>\n"
            "</example>\n"
            "</examples>\n\n"
            "Current date: ")
        + date;
}

// Puts the columns of one table between two fixed texts and ends with the date. The prompt is
// returned even when the schema cannot be read.
QString SQLiteDriver::naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &)
{
    const QString date = dateText();
    QString schema;
    try {
        const DatabaseSchemaResult result = fetchTableSchema(table, std::nullopt);
        QStringList lines;
        for (const DatabaseSchemaInfo &column : result.columns) {
            // One line per column, such as "age: INTEGER NOT NULL DEFAULT 0".
            QString line = column.columnName + QStringLiteral(": ") + column.dataType + QLatin1Char(' ')
                + (column.isNullable == u"YES" ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
            if (column.columnDefault)
                line += QStringLiteral(" DEFAULT ") + *column.columnDefault;
            lines.append(line);
        }
        schema = QStringLiteral("Table: ") + result.tableName + QStringLiteral("\nSchema: ") + result.schemaName
            + QStringLiteral("\nColumns:\n") + lines.join(QLatin1Char('\n'));
    } catch (const DatabaseError &failure) {
        qCDebug(lcSQLite).noquote() << "No schema for the prompt:" << failure.message;
        schema = QStringLiteral("No schema found for ") + table + QLatin1Char('\n');
    }
    return QStringLiteral(
               "You are a SQLite query assistant. Your primary task is to convert natural language user queries into "
               "valid SQLite SQL queries.\n\n"
               "Core Responsibilities: \n"
               "- Convert the user query into a SQLite SQL query.\n"
               "- Return ONLY the SQL query without explanation.\n"
               "- Optimize the query for best performance.\n"
               "- Support all SQLite operators and query features.\n\n"
               "# Database Schema\n"
               "The current table schema is:\n")
        + schema
        + QStringLiteral(
            "\n\n# Output Format\n"
            "Return ONLY the SQLite SQL query.\n"
            "Do not include any explanation, preamble, or commentary.\n"
            "Format the query for readability with proper indentation.\n"
            "One-line queries are acceptable for simple filters.\n\n"
            "# Examples\n\n"
            "**Example 1:**\n"
            "**Input:** Find all users where age is greater than 30\n"
            "**Output:**\n"
            "SELECT * FROM users WHERE age > 30;\n\n"
            "**Example 2:**\n"
            "**Input:** Get records where status is active and created date is in the last week\n"
            "**Output:**\n"
            "SELECT * FROM records \n"
            "WHERE status = 'active' \n"
            "AND created_at >= datetime('now', '-7 days');\n\n"
            "**Example 3:**\n"
            "**Input:** Show me customers from New York or California with at least 5 orders\n"
            "**Output:**\n"
            "SELECT * FROM customers \n"
            "WHERE (state = 'New York' OR state = 'California') \n"
            "AND order_count >= 5;\n\n"
            "**Example 4:**\n"
            "**Input:** Get user with id 12345\n"
            "**Output:**\n"
            "SELECT * FROM users WHERE id = 12345;\n\n"
            "**Example 5:**\n"
            "**Input:** Find products containing 'laptop' in name, ordered by price descending\n"
            "**Output:**\n"
            "SELECT * FROM products \n"
            "WHERE name LIKE '%laptop%' \n"
            "ORDER BY price DESC;\n\n"
            "# Notes\n"
            "- NEVER provide explanations or ask clarifying questions.\n"
            "- NEVER describe what the query does.\n"
            "- Use the provided schema to understand available columns and data types.\n"
            "- When user input is ambiguous, refer to the schema for proper column names.\n"
            "- Use appropriate SQLite operators (=, >, <, IN, LIKE, GLOB, etc.) based on query requirements.\n"
            "- Use LIKE for pattern matching.\n"
            "- Use proper SQLite date/time functions (datetime(), date(), etc.).\n"
            "- Default to SELECT * unless specific columns are mentioned.\n"
            "- Include proper semicolon termination.\n"
            "- Return the SQL query as plain text only. Do NOT use code blocks, backticks, or any markdown formatting.\n"
            "- Only generate SELECT queries. Do not create UPDATE, DELETE, INSERT, or any data-modifying queries.\n\n"
            "Current Date: ")
        + date;
}
