// Schema changes of SQLiteDriver: tables, columns and indexes.
#include "drivers/sqlite/SQLiteDriver.h"
#include "drivers/sqlite/SQLiteRows.h"

#include "drivers/sql/ColumnDefinitionText.h"
#include "drivers/sqlite/SQLiteFailures.h"

#include <sqlite3.h>

using sqlite::operationFailed;

namespace {

// Blanks off both ends (spaces, tabs and other white space); line breaks stay.
QString trimmedBlanks(const QString &text)
{
    // start and end enclose a half-open range that shrinks from both sides, so a text of blanks
    // alone ends with start == end and gives an empty text. A line break stops the loop: two
    // spaces, 0, a space and a newline lose only the two leading spaces.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// Both names are quoted before the try block, so an error raised by the quoting passes on without
// the prefix that failures of the statement get.
void SQLiteDriver::renameTable(const std::optional<QString> &, const QString &currentName, const QString &newName)
{
    sqlite3 *db = requireConnection();
    const QString from = quoteIdentifier(currentName);
    const QString to = quoteIdentifier(newName);
    try {
        run(db, QStringLiteral("ALTER TABLE ") + from + QStringLiteral(" RENAME TO ") + to);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to rename table: ") + failure.description());
    }
}

// SQLite removes the table's indexes and triggers along with it, and refuses DROP TABLE on a view,
// which then arrives here as a wrapped error.
void SQLiteDriver::dropTable(const QString &table, const std::optional<QString> &)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    try {
        run(db, QStringLiteral("DROP TABLE ") + quoted);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to delete table: ") + failure.description());
    }
}

void SQLiteDriver::addColumn(const QString &table, const std::optional<QString> &, const DatabaseSchemaInfo &column)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    // Only the exact text NO makes the column NOT NULL; any other text leaves it nullable.
    const bool notNull = column.isNullable == u"NO";
    const bool withDefault = sql::hasDefault(column.columnDefault);
    if (notNull && !withDefault) {
        // SQLite fills existing rows with the default; an invented empty text would be wrong data.
        throw operationFailed(QStringLiteral("Failed to add column '") + column.columnName
                              + QStringLiteral("': a NOT NULL column needs a default value for the existing rows"));
    }
    QString sql = QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ADD COLUMN ") + quoteColumnName(column.columnName)
        + QLatin1Char(' ') + sql::columnTypeText(column);
    // The default can be dereferenced here because NOT NULL without one has thrown above. Its text
    // becomes part of the statement, not a bound value, so it must already be written as SQL: 0
    // gives DEFAULT 0, and a string default needs its own quotes.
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

// Compares the wanted definition with the one SQLite reports and collects every difference in
// type, nullability and default before running any change. One difference refuses the whole
// request, including a rename asked for with it; otherwise at most one RENAME COLUMN runs.
void SQLiteDriver::modifyColumn(const QString &table, const std::optional<QString> &, const QString &columnName,
                                const DatabaseSchemaInfo &newColumn)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    // Builds the error but does not throw it, so each caller writes the throw itself and control
    // flow stays visible there.
    auto failure = [&columnName](const QString &description) {
        return operationFailed(QStringLiteral("Failed to modify column '") + columnName + QStringLiteral("': ") + description);
    };
    Rows info;
    try {
        info = run(db, QStringLiteral("PRAGMA table_info(") + quoted + QLatin1Char(')'));
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
    // table_info returns no rows for an unknown table, so a missing table also ends in the "no
    // such column" error. The comparison is case-sensitive, though SQLite itself ignores case in
    // column names: asking for ID does not find id.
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
    // The types are compared as text, not by affinity: integer equals INTEGER, but INT against
    // INTEGER counts as a change.
    if (sql::columnTypeText(newColumn).trimmed().compare(currentType, Qt::CaseInsensitive) != 0)
        unsupported.append(QStringLiteral("type"));
    // SQLite reports 1 here only for a declared NOT NULL, so a primary key column declared without
    // it usually reads as nullable.
    const bool currentNotNull = info.integer(*row, QStringLiteral("notnull")).value_or(0) != 0;
    if ((newColumn.isNullable == u"NO") != currentNotNull)
        unsupported.append(QStringLiteral("nullability"));
    // dflt_value is the default as SQL text, with the quotes of a string literal kept, and NULL
    // where none was declared, which text() turns into an empty optional. So 0 and '0' differ.
    const std::optional<QString> currentDefault = info.text(*row, QStringLiteral("dflt_value"));
    const std::optional<QString> wantedDefault =
        sql::hasDefault(newColumn.columnDefault) ? std::optional<QString>(trimmedBlanks(*newColumn.columnDefault)) : std::nullopt;
    const std::optional<QString> presentDefault =
        sql::hasDefault(currentDefault) ? std::optional<QString>(trimmedBlanks(*currentDefault)) : std::nullopt;
    // Two absent defaults are equal, and an absent one differs from any present one. Blanks at the
    // ends were cut from both sides, so a 0 with a leading space still equals 0.
    if (wantedDefault != presentDefault)
        unsupported.append(QStringLiteral("default"));
    if (!unsupported.isEmpty())
        throw failure(QStringLiteral("SQLite cannot change the ") + unsupported.join(QStringLiteral(", "))
                      + QStringLiteral(" of an existing column; only its name can be changed. Nothing was changed."));
    // Nothing differs, not even the name, so the call succeeds without a statement. A change of
    // letter case alone, such as id to Id, still goes on to the rename.
    if (newColumn.columnName == columnName)
        return;
    try {
        // SQLite also rewrites the uses of the column in the table's indexes, triggers and views,
        // so they need no separate step.
        run(db, QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" RENAME COLUMN ") + quoteColumnName(columnName)
                    + QStringLiteral(" TO ") + quoteColumnName(newColumn.columnName));
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
}

// Which columns may go is left to SQLite, which refuses, for example, a primary key column or one
// that an index uses. The version note follows its message whatever the reason was.
void SQLiteDriver::dropColumn(const QString &table, const std::optional<QString> &, const QString &columnName)
{
    sqlite3 *db = requireConnection();
    const QString sql = QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) + QStringLiteral(" DROP COLUMN ")
        + quoteColumnName(columnName);
    try {
        run(db, sql);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to drop column '") + columnName + QStringLiteral("': ")
                                  + failure.description() + QStringLiteral(". Note: DROP COLUMN requires SQLite 3.35+"),
                              sql);
    }
}

// The order of index.columns is kept in the statement and matters: an index on a, b serves a
// search on a alone, but not ordinarily one on b alone. With isUnique set, SQLite refuses the
// index if existing rows already hold duplicate keys.
void SQLiteDriver::createIndex(const QString &table, const std::optional<QString> &, const DatabaseIndexInfo &index)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    QStringList columns;
    for (const QString &column : index.columns)
        columns.append(quoteColumnName(column));
    // Checked before the text is built, since an empty column list would give "()", a syntax
    // error.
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

// The table parameter stays unnamed because SQLite index names belong to the database, not to a
// table, so the name alone finds the index. SQLite refuses to drop the indexes it made itself for
// UNIQUE or PRIMARY KEY constraints.
void SQLiteDriver::dropIndex(const QString &indexName, const QString &, const std::optional<QString> &)
{
    sqlite3 *db = requireConnection();
    const QString sql = QStringLiteral("DROP INDEX ") + quoteColumnName(indexName);
    try {
        run(db, sql);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to drop index '") + indexName + QStringLiteral("': ")
                                  + failure.description(),
                              sql);
    }
}
