// Row writes of SQLiteDriver; an update or delete changes exactly one row or nothing, and an insert
// one row or nothing.
#include "drivers/sqlite/SQLiteDriver.h"
#include "drivers/sqlite/SQLiteRows.h"

#include "drivers/sql/RowWriteRule.h"
#include "drivers/sqlite/SQLiteFailures.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using sqlite::operationFailed;

namespace {

using BoundValue = SQLiteDriver::BoundValue;

// The driver shows numbers as text, so an edited number comes back as text. A column of a numeric
// affinity turns such text into the number again, but one of none (BLOB, or no declared type)
// keeps it as text, and no column reads the texts of the infinities. So a text that reads as a
// number goes back as that number where the cell holds a number now, and an infinity as the real
// wherever the column's affinity stores numbers.
const QString holdsNumber = QStringLiteral("typeof(%1) IN ('integer', 'real')");

// The infinity a text names: the driver's texts of them, inf and -inf, or Infinity, in any letter
// case and with either sign.
std::optional<double> infinityOfText(const QString &text)
{
    QStringView name(text);
    const bool negative = name.startsWith(u'-');
    if (negative || name.startsWith(u'+'))
        name = name.mid(1);
    if (name.compare(u"inf", Qt::CaseInsensitive) != 0 && name.compare(u"infinity", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return negative ? -HUGE_VAL : HUGE_VAL;
}

// Whether SQLite's rules of affinity give a column of this declared type one that stores a text
// reading as a number as that number: INTEGER, REAL or NUMERIC, not TEXT or BLOB (nor none).
bool hasNumericAffinity(const QString &declaredType)
{
    if (declaredType.contains(u"INT", Qt::CaseInsensitive))
        return true;
    for (const char16_t *text : {u"CHAR", u"CLOB", u"TEXT", u"BLOB"})
        if (declaredType.contains(text, Qt::CaseInsensitive))
            return false;
    return !declaredType.trimmed().isEmpty();
}

// The number a text reads as: an integer or a real written as SQLite writes literals, with a minus
// sign allowed ("42", "-7", "1.0", "1e+308"), or an infinity.
std::optional<BoundValue> numberOfText(const QString &text)
{
    if (const std::optional<double> infinity = infinityOfText(text))
        return *infinity;
    static const QRegularExpression literal(QStringLiteral("^-?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (!literal.match(text).hasMatch())
        return std::nullopt;
    if (!text.contains(u'.') && !text.contains(u'e', Qt::CaseInsensitive)) {
        bool fits = false;
        const qint64 integer = text.toLongLong(&fits);
        if (fits)
            return integer;
    }
    // Past the doubles' range it is an infinity, as SQLite reads such a literal.
    return std::strtod(text.toLatin1().constData(), nullptr);
}

// A value that the SET list assigns to column: a text that reads as a number goes as that number
// where the cell held one.
QString assignedValue(const QString &column, const DatabaseValue &value, QList<BoundValue> &bound)
{
    const std::optional<BoundValue> number =
        value.kind() == DatabaseValue::Kind::String ? numberOfText(value.text()) : std::nullopt;
    if (!number) {
        bound.append(SQLiteDriver::boundValue(value));
        return QStringLiteral("?");
    }
    bound.append(*number);
    bound.append(value.text());
    return QStringLiteral("CASE WHEN ") + holdsNumber.arg(column) + QStringLiteral(" THEN ? ELSE ? END");
}

// The condition that finds the row whose identifying column holds value: a text that reads as a
// number finds the row holding that text or that number.
QString identityCondition(const QString &column, const DatabaseValue &value, QList<BoundValue> &bound)
{
    const std::optional<BoundValue> number =
        value.kind() == DatabaseValue::Kind::String ? numberOfText(value.text()) : std::nullopt;
    bound.append(SQLiteDriver::boundValue(value));
    if (!number)
        return column + QStringLiteral(" = ?");
    bound.append(*number);
    return QStringLiteral("(%1 = ? OR (%1 = ? AND %2))").arg(column, holdsNumber.arg(column));
}

} // namespace

QHash<QString, double> SQLiteDriver::infinitiesForNumericColumns(sqlite3 *db, const QString &quotedTable,
                                                                 const DatabaseValueMap &values)
{
    QHash<QString, double> infinities;
    for (const auto &entry : values)
        if (entry.value.kind() == DatabaseValue::Kind::String)
            if (const std::optional<double> infinity = infinityOfText(entry.value.text()))
                infinities.insert(entry.key, *infinity);
    if (infinities.isEmpty())
        return infinities;
    const QHash<QString, QString> declared = declaredTypes(db, quotedTable);
    infinities.removeIf([&](QHash<QString, double>::iterator column) { return !hasNumericAffinity(declared.value(column.key())); });
    return infinities;
}

SQLiteDriver::BoundValue SQLiteDriver::boundValue(const DatabaseValue &value)
{
    switch (value.kind()) {
    case DatabaseValue::Kind::Null: return std::monostate{};
    case DatabaseValue::Kind::Bool: return qint64(value.toBool() ? 1 : 0);
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64: return value.toInteger();
    case DatabaseValue::Kind::Double: return value.toDouble();
    case DatabaseValue::Kind::String:
        if (const std::optional<QByteArray> bytes = value.nonUtf8Bytes())
            return TextBytes{*bytes};
        return value.text();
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
    try {
        const QHash<QString, double> infinities = infinitiesForNumericColumns(db, quoted, values);
        for (const QString &key : keys) {
            columns.append(quoteColumnName(key));
            placeholders.append(QStringLiteral("?"));
            const auto infinity = infinities.constFind(key);
            bound.append(infinity != infinities.cend() ? BoundValue(*infinity) : boundValue(*values.find(key)));
        }
        const QString sql = QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
        qCDebug(lcSQLite).noquote() << "Inserting:" << sql;
        inWriteFrame(db, [&] {
            const sqlite3_int64 before = sqlite3_total_changes64(db);
            run(db, sql, bound);
            // A view's INSTEAD OF trigger writes the row, which SQLite counts as the trigger's
            // changes, not the statement's; RAISE(IGNORE) in a trigger drops the row.
            if (sqlite3_changes64(db) == 0 && !(isView(db, table) && sqlite3_total_changes64(db) > before))
                sql::requireKeptRow(0);
        });
    } catch (const sql::RowCountError &) {
        throw;
    } catch (const DatabaseError &failure) {
        throw operationFailed(QStringLiteral("Failed to create document: ") + failure.description());
    }
}

void SQLiteDriver::inWriteFrame(sqlite3 *db, const std::function<void()> &body)
{
    const sql::SavepointSession session{
        .run = [&](const QString &frameStatement) { run(db, frameStatement); },
        .inTransaction = [&] { return sqlite3_get_autocommit(db) == 0; },
        .begin = QStringLiteral("BEGIN IMMEDIATE"),
        .log = lcSQLite,
    };
    sql::inSavepointFrame(session, body);
}

bool SQLiteDriver::isView(sqlite3 *db, const QString &table)
{
    // An unqualified name resolves in temp first, then main, then the attached databases.
    const Rows found = run(db,
                           QStringLiteral("SELECT type = 'view' FROM pragma_table_list WHERE name = ?1 COLLATE NOCASE "
                                          "ORDER BY schema <> 'temp', schema <> 'main' LIMIT 1"),
                           {table.trimmed()});
    const qint64 *view = found.values.empty() ? nullptr : std::get_if<qint64>(&found.values.front().front());
    return view && *view == 1;
}

void SQLiteDriver::changeExactlyOneRow(sqlite3 *db, const QString &table, const QString &condition,
                                       const QList<BoundValue> &conditionValues, const QString &statement,
                                       const QList<BoundValue> &values)
{
    inWriteFrame(db, [&] {
        // Counted first, under the frame's lock: the statement's own count leaves out the rows a
        // view's INSTEAD OF triggers write, and SQLite runs those triggers once per matching row.
        const Rows matched = run(db, QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE ") + condition,
                                 conditionValues);
        sql::requireOneRow(std::get<qint64>(matched.values.front().front()));
        const sqlite3_int64 before = sqlite3_total_changes64(db);
        run(db, statement, values);
        if (sqlite3_changes64(db) == 1 || (isView(db, table) && sqlite3_total_changes64(db) > before))
            return;
        // The row is there, as counted: a BEFORE trigger's RAISE(IGNORE) skipped it, or the view's
        // trigger wrote nothing.
        throw sql::unchangedRowError(true, {QStringLiteral("a trigger")});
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
    QString idColumn;
    try {
        const QHash<QString, double> infinities = infinitiesForNumericColumns(db, quoted, changes);
        for (const auto &entry : changes) {
            const QString column = quoteColumnName(entry.key);
            if (const auto infinity = infinities.constFind(entry.key); infinity != infinities.cend()) {
                sets.append(column + QStringLiteral(" = ?"));
                bound.append(*infinity);
            } else {
                sets.append(column + QStringLiteral(" = ") + assignedValue(column, entry.value, bound));
            }
        }
        idColumn = quoteIdentifier(id.columnName);
    } catch (const DatabaseError &failure) {
        throw operationFailed(failure.description());
    }
    QList<BoundValue> keyValues;
    const QString condition = identityCondition(idColumn, id.value, keyValues);
    const QString sql = QStringLiteral("UPDATE ") + quoted + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE ") + condition;
    qCDebug(lcSQLite).noquote() << "Updating:" << sql;
    try {
        changeExactlyOneRow(db, table, condition, keyValues, sql, bound + keyValues);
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
    QList<BoundValue> bound;
    const QString condition = identityCondition(idColumn, id.value, bound);
    const QString sql = QStringLiteral("DELETE FROM ") + quoted + QStringLiteral(" WHERE ") + condition;
    qCDebug(lcSQLite).noquote() << "Deleting:" << sql;
    try {
        changeExactlyOneRow(db, table, condition, bound, sql, bound);
    } catch (const DatabaseError &failure) {
        throw operationFailed(failure.description());
    }
}
