// Row writes of MySQLDriver; an update or delete changes exactly one row or nothing. Each statement
// goes as text, whose answer the server sends in one write (a prepared statement's prepare and run
// answer in two); the values are literals that read alike in every SQL mode.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLBitValue.h"
#include "drivers/mysql/MySQLCatalogValues.h"
#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLGeometryValue.h"
#include "drivers/mysql/MySQLSessionState.h"
#include "drivers/mysql/MySQLValueLiteral.h"
#include "drivers/sql/RowWriteRule.h"

#include <algorithm>
#include <utility>

using mysql::integerValue;

namespace {

// The server's ER_SUBQUERY_NO_1_ROW, which an insert's guard raises.
constexpr unsigned int subqueryGaveRows = 1242;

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
sql::ColumnTypes columnTypes(const QList<QueryColumnInfo> &columns)
{
    sql::ColumnTypes types;
    for (const QueryColumnInfo &column : columns)
        types.insert(column.name, column.dataType);
    return types;
}

// The guard of a write, empty when it took no value by a type: form makes it of the catalog's count
// of the columns that still have the types the write took their values by, and the number of them.
QString typeGuard(const QString &database, const QString &table, const sql::ColumnTypes &types, const QStringList &columns,
                  const std::function<QString(const QString &count, const QString &columnCount)> &form)
{
    const auto literal = MySQLDriver::unconnectedLiteral;
    return sql::typeGuard(
        columns, types,
        {
            .entry = [&](const QString &column, const QString &type) {
                return QLatin1Char('(') + literal(column) + QStringLiteral(", ") + literal(type) + QLatin1Char(')');
            },
            .condition =
                [&](const QString &entries, qsizetype count) {
                    return form(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 AND "
                                               "TABLE_NAME = %2 AND (COLUMN_NAME, DATA_TYPE) IN (%3)")
                                    .arg(literal(database), literal(table), entries),
                                QString::number(count));
                },
        });
}

// A condition over the count, as the row's count statement holds it.
QString heldCondition(const QString &count, const QString &columnCount)
{
    return QLatin1Char('(') + count + QStringLiteral(") = ") + columnCount;
}

// A value that is NULL while the types hold and otherwise fails its statement (a subquery of two
// rows). The catalog is read in a derived table, which the server fills before it takes the row's
// values: rows read meanwhile would count in the row number of their warnings.
QString nullWhileHeld(const QString &count, const QString &columnCount)
{
    return QStringLiteral("(SELECT 1 FROM (%1 HAVING COUNT(*) <> %2) AS changed, (SELECT 1 UNION ALL SELECT 2) AS twice)")
        .arg(count, columnCount);
}

QString insertStatement(const QString &qualifiedTable, const QStringList &columns, const QStringList &values)
{
    return QStringLiteral("INSERT INTO ") + qualifiedTable + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// What the session's readers read of a write: its statement with "?" for each value. A value is a
// literal that reads alike in every SQL mode, or a call over such literals, and names nothing, while
// its text may be tens of megabytes that each reader would read again.
const QString valueShape = QStringLiteral("?");

// The server's failures may come of values taken by types the columns no longer have.
sql::RowWriteFailure failureKind(const std::exception &failure)
{
    const auto *server = dynamic_cast<const MySQLError *>(&failure);
    if (dynamic_cast<const sql::ColumnTypesChanged *>(&failure) || (server && server->errorNumber == subqueryGaveRows))
        return sql::RowWriteFailure::guardRefused;
    return server ? sql::RowWriteFailure::mayComeOfChangedTypes : sql::RowWriteFailure::unrelated;
}

} // namespace

QString MySQLDriver::valueExpression(const DatabaseValue &value, const QString &columnType)
{
    QString expression;
    appendValueExpression(expression, value, columnType);
    return expression;
}

void MySQLDriver::appendValueExpression(QString &statement, const DatabaseValue &value, const QString &columnType)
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
            statement += QString::number(*bits);
            return;
        }
        if (mysql::isSpatialType(columnType)) {
            // A text that is no WKT reads as NULL; the text itself then reaches the column, which
            // refuses it, instead of a NULL stored without a word.
            const mysql::GeometryText geometry = mysql::splitGeometryText(value.text());
            statement += QStringLiteral("COALESCE(ST_GeomFromText(%1, %2), %3)")
                             .arg(unconnectedLiteral(geometry.wkt), QString::number(geometry.srid), unconnectedLiteral(value.text()));
            return;
        }
    }
    mysql::appendValueLiteral(statement, value);
}

void MySQLDriver::writeRow(const QString &table, const QStringList &columns,
                           const std::function<RowWrite(const sql::ColumnTypes &types)> &build)
try {
    MySQLClientConnection &connection = requireConnection();
    const QString qualified = qualifiedTable(table);
    std::optional<RowWrite> write;
    m_writeWarnings.clear();
    const auto run = [&](const sql::ColumnTypes &types) {
        if (!write->rowCondition) {
            m_sessionState->noteStatement(connection, insertStatement(qualified, write->columns,
                                                                      QList<QString>(write->values.size(), valueShape)));
            // One row of VALUES, which the server holds to its rules for a single row in every sql_mode
            // (an INSERT ... SELECT stores a NULL given for NOT NULL as the type's default outside strict
            // mode). The guard stands in the first value, which it leaves as it is.
            QStringList values = write->values;
            const QString guard = typeGuard(requireCurrentDatabase(), table, types, columns, nullWhileHeld);
            if (!guard.isEmpty())
                values.first() = QStringLiteral("IF(%1 IS NULL, %2, NULL)").arg(guard, values.first());
            // No trigger of the server's drops a row without an error; the count is held all the same.
            sql::requireKeptRow(connection.execute(insertStatement(qualified, write->columns, values)));
            // Outside strict mode the server stores a value the column cannot hold cut or converted,
            // and says so only in its warnings.
            m_writeWarnings = connection.warnings();
            return;
        }
        const QString guard = typeGuard(requireCurrentDatabase(), table, types, columns, heldCondition);
        m_sessionState->noteStatement(connection, write->shape);
        const sql::SavepointSession session{
            .run = [&](const QString &frameStatement) { connection.execute(frameStatement); },
            .inTransaction = [&] { return connection.inTransaction(); },
            .begin = QStringLiteral("START TRANSACTION"),
            .log = lcMySQL,
        };
        sql::inSavepointFrame(session, [&] {
            // Counted first, so that a table without transactions is not changed either; the columns'
            // types are held in the same statement, under the lock it takes.
            std::vector<MySQLResult> sets = connection.query(
                QStringLiteral("SELECT COUNT(*) AS matched")
                + (guard.isEmpty() ? QString() : QStringLiteral(", ") + guard + QStringLiteral(" AS kept")) + QStringLiteral(" FROM ")
                + qualified + QStringLiteral(" WHERE ") + *write->rowCondition + QStringLiteral(" FOR UPDATE"));
            const MySQLResult &count = mysql::firstRow(sets);
            if (!guard.isEmpty() && integerValue(count.text(QStringLiteral("kept"))) != 1)
                throw sql::ColumnTypesChanged();
            sql::requireOneRow(integerValue(count.text(QStringLiteral("matched"))).value_or(0));
            // The session finds rows, not changed ones: the count is exact, and a row counted but not
            // found again was kept from changing.
            const qint64 changed = connection.execute(write->statement);
            if (changed == 0)
                throw sql::unchangedRowError(true, {QStringLiteral("a trigger")});
            sql::requireOneRow(changed);
            // Read before the frame's own statements, which clear them.
            m_writeWarnings = connection.warnings();
        });
    };
    sql::writeByColumnTypes(
        {
            .types = [&] { return columnTypes(fetchColumns(table)); },
            .forgetTypes = [&] { forgetTableSchema(table); },
            .build = [&](const sql::ColumnTypes &types) { write = build(types); },
            .run = run,
            .failureKind = failureKind,
            .log = lcMySQL,
        },
        columns);
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

void MySQLDriver::insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values)
{
    const QStringList keys = sortedKeys(values);
    writeRow(table, keys, [&](const sql::ColumnTypes &types) {
        RowWrite write;
        for (const QString &key : keys) {
            write.columns.append(quoteIdentifier(key));
            write.values.append(valueExpression(*values.find(key), types.value(key)));
        }
        qCDebug(lcMySQL).noquote() << "Inserting into" << table << "the columns" << write.columns.join(QStringLiteral(", "));
        return write;
    });
}

void MySQLDriver::updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                                 const DatabaseValueMap &changes)
{
    if (changes.isEmpty())
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No changes detected to update"));
    const QStringList keys = sortedKeys(changes);
    writeRow(table, keys + QStringList{id.columnName}, [&](const sql::ColumnTypes &types) {
        RowWrite write;
        write.statement = QStringLiteral("UPDATE ") + qualifiedTable(table) + QStringLiteral(" SET ");
        write.shape = write.statement;
        // Each value goes straight into the statement, which is as long as the values together.
        for (const QString &key : keys) {
            const QString assigned = (key == keys.first() ? QString() : QStringLiteral(", ")) + quoteIdentifier(key) + QStringLiteral(" = ");
            write.statement += assigned;
            appendValueExpression(write.statement, *changes.find(key), types.value(key));
            write.shape += assigned + valueShape;
        }
        const QString identified = quoteIdentifier(id.columnName) + QStringLiteral(" = ");
        write.rowCondition = identified + valueExpression(id.value, types.value(id.columnName));
        write.statement += QStringLiteral(" WHERE ") + *write.rowCondition;
        write.shape += QStringLiteral(" WHERE ") + identified + valueShape;
        qCDebug(lcMySQL).noquote() << "Updating in" << table << "the row of" << id.columnName;
        return write;
    });
}

QStringList MySQLDriver::takeWriteWarnings()
{
    return std::exchange(m_writeWarnings, {});
}

void MySQLDriver::deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id)
{
    try {
        writeRow(table, {id.columnName}, [&](const sql::ColumnTypes &types) {
            RowWrite write;
            const QString identified = quoteIdentifier(id.columnName) + QStringLiteral(" = ");
            write.rowCondition = identified + valueExpression(id.value, types.value(id.columnName));
            write.statement = QStringLiteral("DELETE FROM ") + qualifiedTable(table) + QStringLiteral(" WHERE ") + *write.rowCondition;
            write.shape = QStringLiteral("DELETE FROM ") + qualifiedTable(table) + QStringLiteral(" WHERE ") + identified + valueShape;
            qCDebug(lcMySQL).noquote() << "Deleting from" << table << "the row of" << id.columnName;
            return write;
        });
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed, error.description());
    }
}
