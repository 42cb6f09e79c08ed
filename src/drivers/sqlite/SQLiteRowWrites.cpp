// Row writes of SQLiteDriver; an update or delete changes exactly one row or nothing.
#include "drivers/sqlite/SQLiteDriver.h"
#include "drivers/sqlite/SQLiteRows.h"

#include "drivers/sql/RowWriteRule.h"
#include "drivers/sqlite/SQLiteFailures.h"

#include <sqlite3.h>

#include <algorithm>

using sqlite::operationFailed;

SQLiteDriver::BoundValue SQLiteDriver::boundValue(const DatabaseValue &value)
{
    switch (value.kind()) {
    case DatabaseValue::Kind::Null: return std::monostate{};
    case DatabaseValue::Kind::Bool: return qint64(value.toBool() ? 1 : 0);
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64: return value.toInteger();
    case DatabaseValue::Kind::Double: return value.toDouble();
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID: return value.text();
    case DatabaseValue::Kind::Date:
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    case DatabaseValue::Kind::Data: return value.toData();
    case DatabaseValue::Kind::Uuid: return DatabaseValue::uuidText(value.toUuid());
    case DatabaseValue::Kind::Array:
    case DatabaseValue::Kind::Object: return value.description();
    }
    return std::monostate{};
}

void SQLiteDriver::insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    if (values.isEmpty())
        throw operationFailed(QStringLiteral("Cannot insert an empty document."));
    QStringList keys = values.keys();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    QStringList columns;
    QStringList placeholders;
    QList<BoundValue> bound;
    for (const QString &key : keys) {
        columns.append(quoteColumnName(key));
        placeholders.append(QStringLiteral("?"));
        bound.append(boundValue(*values.find(key)));
    }
    const QString sql = QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    qCDebug(lcSQLite).noquote() << "Inserting:" << sql;
    try {
        run(db, sql, bound);
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to create document: ") + failure.description());
    }
}

void SQLiteDriver::changeExactlyOneRow(sqlite3 *db, const QString &statement, const QList<BoundValue> &values)
{
    const sql::SavepointSession session{
        .run = [&](const QString &frameStatement) { run(db, frameStatement); },
        .inTransaction = [&] { return sqlite3_get_autocommit(db) == 0; },
        .begin = QStringLiteral("BEGIN IMMEDIATE"),
        .log = lcSQLite,
    };
    sql::inSavepointFrame(session, [&] {
        run(db, statement, values);
        sql::requireOneRow(sqlite3_changes64(db));
    });
}

void SQLiteDriver::updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                                  const DatabaseValueMap &changes)
{
    sqlite3 *db = requireConnection();
    const QString quoted = quoteIdentifier(table);
    if (changes.isEmpty())
        throw operationFailed(QStringLiteral("No changes detected to update"));
    QStringList sets;
    QList<BoundValue> bound;
    for (const auto &entry : changes) {
        sets.append(quoteColumnName(entry.key) + QStringLiteral(" = ?"));
        bound.append(boundValue(entry.value));
    }
    QString idColumn;
    try {
        idColumn = quoteIdentifier(id.columnName);
    } catch (const DatabaseError &failure) {
        throw operationFailed(failure.description());
    }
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
