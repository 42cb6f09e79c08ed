// Row writes of MySQLDriver; an update or delete changes exactly one row or nothing.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLCatalogValues.h"
#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLSessionState.h"
#include "drivers/sql/RowWriteRule.h"

#include <algorithm>

using mysql::integerValue;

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

} // namespace

void MySQLDriver::insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values)
{
    MySQLClientConnection &connection = requireConnection();
    const QStringList keys = sortedKeys(values);
    QStringList columns;
    QStringList placeholders;
    QList<MySQLParameter> params;
    for (const QString &key : keys) {
        columns.append(quoteIdentifier(key));
        placeholders.append(QStringLiteral("?"));
        params.append(MySQLParameter::fromValue(*values.find(key)));
    }
    const QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table) + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", "))
        + QLatin1Char(')');
    qCDebug(lcMySQL).noquote() << "Inserting:" << sql;
    m_sessionState->noteStatement(connection, sql);
    connection.prepared(sql, params);
}

void MySQLDriver::changeExactlyOneRow(MySQLClientConnection &connection, const QString &table,
                                      const DatabaseRecordID &id, const QString &statement,
                                      const QList<MySQLParameter> &params)
{
    const sql::SavepointSession session{
        .run = [&](const QString &frameStatement) { connection.execute(frameStatement); },
        .inTransaction = [&] { return connection.inTransaction(); },
        .begin = QStringLiteral("START TRANSACTION"),
        .log = lcMySQL,
    };
    m_sessionState->noteStatement(connection, statement);
    sql::inSavepointFrame(session, [&] {
        // Counted first, so that a table without transactions is not changed either.
        const MySQLPreparedRows count = connection.prepared(
            QStringLiteral("SELECT COUNT(*) AS matched FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE ")
                + quoteIdentifier(id.columnName) + QStringLiteral(" = ? FOR UPDATE"),
            {MySQLParameter::fromValue(id.value)});
        const qint64 matched = integerValue(count.text(0, QStringLiteral("matched"))).value_or(0);
        sql::requireOneRow(matched);
        sql::requireOneRow(connection.prepared(statement, params).affectedRows);
    });
}

void MySQLDriver::updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                                 const DatabaseValueMap &changes)
{
    MySQLClientConnection &connection = requireConnection();
    if (changes.isEmpty())
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No changes detected to update"));
    QStringList sets;
    QList<MySQLParameter> params;
    for (const QString &key : sortedKeys(changes)) {
        sets.append(quoteIdentifier(key) + QStringLiteral(" = ?"));
        params.append(MySQLParameter::fromValue(*changes.find(key)));
    }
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
        throw DatabaseError(DatabaseError::Code::operationFailed, error.description());
    }
}
