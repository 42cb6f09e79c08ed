// Row writes of MySQLDriver; an update or delete changes exactly one row or nothing.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLBitValue.h"
#include "drivers/mysql/MySQLCatalogValues.h"
#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLGeometryValue.h"
#include "drivers/mysql/MySQLSessionState.h"
#include "drivers/sql/RowWriteRule.h"

#include <QHash>

#include <algorithm>

using mysql::integerValue;
using mysql::textParameter;

namespace {

QStringList sortedKeys(const DatabaseValueMap &map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        const QString na = a.normalized(QString::NormalizationForm_C);
        const QString nb = b.normalized(QString::NormalizationForm_C);
        // Code point order; UTF-32 compares as scalar values.
        return na.toUcs4() < nb.toUcs4();
    });
    return keys;
}

// The type name of each column of a table.
QHash<QString, QString> columnTypes(const QList<QueryColumnInfo> &columns)
{
    QHash<QString, QString> types;
    for (const QueryColumnInfo &column : columns)
        types.insert(column.name, column.dataType);
    return types;
}

} // namespace

MySQLDriver::BoundValue MySQLDriver::boundValue(const DatabaseValue &value, const QString &columnType)
{
    // The grid hands BIT and spatial values back as the texts it showed; a text reaches such a
    // column as bytes, which would store its characters instead.
    if (value.kind() == DatabaseValue::Kind::String) {
        if (mysql::isBitType(columnType)) {
            // As a number, which both an assignment and a comparison read as those bits; bytes
            // would compare as a text's number.
            const std::optional<quint64> bits = mysql::bitValue(value.text());
            if (!bits)
                throw DatabaseError(DatabaseError::Code::operationFailed,
                                    QStringLiteral("A BIT value is written in binary digits such as 1010, not: ") + value.text());
            return {QStringLiteral("CAST(? AS UNSIGNED)"), {textParameter(QString::number(*bits))}};
        }
        if (mysql::isSpatialType(columnType)) {
            // A text that is no WKT reads as NULL; the text itself then reaches the column, which
            // refuses it, instead of a NULL stored without a word.
            const mysql::GeometryText geometry = mysql::splitGeometryText(value.text());
            return {QStringLiteral("COALESCE(ST_GeomFromText(?, ?), ?)"),
                    {textParameter(geometry.wkt), MySQLParameter::fromValue(DatabaseValue::makeInt(geometry.srid)),
                     textParameter(value.text())}};
        }
    }
    return {QStringLiteral("?"), {MySQLParameter::fromValue(value)}};
}

void MySQLDriver::insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values)
{
    MySQLClientConnection &connection = requireConnection();
    const QHash<QString, QString> types = columnTypes(fetchColumns(table));
    QStringList columns;
    QStringList placeholders;
    QList<MySQLParameter> params;
    for (const QString &key : sortedKeys(values)) {
        const BoundValue bound = boundValue(*values.find(key), types.value(key));
        columns.append(quoteIdentifier(key));
        placeholders.append(bound.placeholder);
        params.append(bound.params);
    }
    const QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table) + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", "))
        + QLatin1Char(')');
    qCDebug(lcMySQL).noquote() << "Inserting:" << sql;
    m_sessionState->noteStatement(connection, sql);
    try {
        connection.prepared(sql, params);
    } catch (const DatabaseError &) {
        // The columns' types came from the table's schema, which may be older than the table.
        forgetTableSchema(table);
        throw;
    }
}

void MySQLDriver::changeExactlyOneRow(MySQLClientConnection &connection, const QString &table, const QString &rowCondition,
                                      const BoundValue &rowValue, const QString &statement,
                                      const QList<MySQLParameter> &params)
{
    const sql::SavepointSession session{
        .run = [&](const QString &frameStatement) { connection.execute(frameStatement); },
        .inTransaction = [&] { return connection.inTransaction(); },
        .begin = QStringLiteral("START TRANSACTION"),
        .log = lcMySQL,
    };
    m_sessionState->noteStatement(connection, statement);
    try {
        sql::inSavepointFrame(session, [&] {
            // Counted first, so that a table without transactions is not changed either.
            const MySQLPreparedRows count = connection.prepared(
                QStringLiteral("SELECT COUNT(*) AS matched FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE ")
                    + rowCondition + QStringLiteral(" FOR UPDATE"),
                rowValue.params);
            const qint64 matched = integerValue(count.text(0, QStringLiteral("matched"))).value_or(0);
            sql::requireOneRow(matched);
            // The session finds rows, not changed ones: the count is exact.
            sql::requireOneRow(connection.prepared(statement, params).affectedRows);
        });
    } catch (const DatabaseError &) {
        // The values were bound by the types of the table's schema, which may be older than the table.
        forgetTableSchema(table);
        throw;
    }
}

void MySQLDriver::updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                                 const DatabaseValueMap &changes)
{
    MySQLClientConnection &connection = requireConnection();
    if (changes.isEmpty())
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No changes detected to update"));
    const QHash<QString, QString> types = columnTypes(fetchColumns(table));
    QStringList sets;
    QList<MySQLParameter> params;
    for (const QString &key : sortedKeys(changes)) {
        const BoundValue bound = boundValue(*changes.find(key), types.value(key));
        sets.append(quoteIdentifier(key) + QStringLiteral(" = ") + bound.placeholder);
        params.append(bound.params);
    }
    const BoundValue row = boundValue(id.value, types.value(id.columnName));
    const QString rowCondition = quoteIdentifier(id.columnName) + QStringLiteral(" = ") + row.placeholder;
    params.append(row.params);
    const QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table) + QStringLiteral(" SET ")
        + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + rowCondition;
    qCDebug(lcMySQL).noquote() << "Updating:" << sql;
    changeExactlyOneRow(connection, table, rowCondition, row, sql, params);
}

void MySQLDriver::deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id)
{
    MySQLClientConnection &connection = requireConnection();
    try {
        const BoundValue row = boundValue(id.value, columnTypes(fetchColumns(table)).value(id.columnName));
        const QString rowCondition = quoteIdentifier(id.columnName) + QStringLiteral(" = ") + row.placeholder;
        const QString sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE ") + rowCondition;
        qCDebug(lcMySQL).noquote() << "Deleting:" << sql;
        changeExactlyOneRow(connection, table, rowCondition, row, sql, row.params);
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed, error.description());
    }
}
