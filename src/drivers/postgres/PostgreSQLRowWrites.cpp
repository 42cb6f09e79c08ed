// Row writes of PostgreSQLDriver; an update or delete changes exactly one row or nothing.
#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLFailures.h"
#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/postgres/PostgresParameterBinding.h"
#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/RowWriteRule.h"

#include <QHash>

#include <algorithm>

using postgres::bindValue;
using postgres::errorText;
using postgres::mapPostgresError;
using postgres::parameterAssignment;
using postgres::parameterPlaceholder;
using postgres::quoteColumnName;
using postgres::quotedName;
using postgres::quoteIdentifier;

namespace {

using Code = DatabaseError::Code;

struct ColumnTypes {
    QHash<QString, quint32> oids;

    quint32 oid(const QString &column) const { return oids.value(column, 0); }
};

ColumnTypes columnTypes(const DatabaseSchemaResult &schema)
{
    ColumnTypes types;
    for (const DatabaseSchemaInfo &column : schema.columns) {
        types.oids.insert(column.columnName, quint32(column.typeOid));
    }
    return types;
}

// Types created in the database (enums, domains) may live outside the search path, so their
// parameters carry the column's type OID instead of a cast by bare name.
PgParam parameterOf(const std::optional<PgParam> &param, quint32 columnType = 0)
{
    if (!param)
        return PgParam::null();
    PgParam typed = *param;
    if (columnType >= 16384 && !typed.binary && typed.typeOid == 0)
        typed.typeOid = columnType;
    return typed;
}

} // namespace

void PostgreSQLDriver::insertDocument(const QString &table, const std::optional<QString> &schema,
                                      const DatabaseValueMap &values)
{
    const QString qualified = quoteIdentifier(table, schema);
    if (values.isEmpty())
        throw DatabaseError(Code::operationFailed, QStringLiteral("Cannot insert an empty document."));
    try {
        const ColumnTypes types = columnTypes(fetchTableSchema(table, schema.value_or(publicSchema)));
        QStringList names = values.keys();
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
        QStringList columns, placeholders;
        QList<PgParam> params;
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            columns.append(quotedName(name));
            placeholders.append(parameterPlaceholder(i + 1, types.oid(name), std::nullopt));
            params.append(parameterOf(bindValue(*values.find(name), name, types.oid(name), &m_databaseTypes), types.oid(name)));
        }
        const QString statement = QStringLiteral("INSERT INTO ") + qualified + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
        runQuery(statement, params);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to create document: ") + errorText(error));
    }
}

void PostgreSQLDriver::changeExactlyOneRow(const QString &statement, const QList<PgParam> &params)
{
    inTransaction([&](PgStatementRunner &runner) { sql::requireOneRow(runner.run(statement, params).affectedRows()); });
}

void PostgreSQLDriver::updateDocument(const QString &table, const std::optional<QString> &schema,
                                      const DatabaseRecordID &id, const DatabaseValueMap &changes)
{
    const QString qualified = quoteIdentifier(table, schema);
    if (changes.isEmpty())
        throw DatabaseError(Code::operationFailed, QStringLiteral("No changes detected to update"));
    try {
        const ColumnTypes types = columnTypes(fetchTableSchema(table, schema.value_or(publicSchema)));
        QStringList assignments;
        QList<PgParam> params;
        for (const auto entry : changes) {
            const int n = int(params.size()) + 1;
            assignments.append(parameterAssignment(entry.key, n, types.oid(entry.key), std::nullopt));
            params.append(parameterOf(bindValue(entry.value, entry.key, types.oid(entry.key), &m_databaseTypes), types.oid(entry.key)));
        }
        const quint32 idType = types.oid(id.columnName);
        params.append(parameterOf(bindValue(id.value, id.columnName, idType, &m_databaseTypes), idType));
        const QString statement = QStringLiteral("    UPDATE ") + qualified + QStringLiteral("\n    SET ")
            + assignments.join(QStringLiteral(", ")) + QStringLiteral("\n    WHERE ") + quoteColumnName(id.columnName)
            + QStringLiteral(" = $") + QString::number(params.size()) + (idType == 2950 ? QStringLiteral("::uuid") : QString());
        changeExactlyOneRow(statement, params);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to update document: ") + errorText(error));
    }
}

void PostgreSQLDriver::deleteDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id)
{
    const QString qualified = quoteIdentifier(table, schema);
    try {
        const ColumnTypes types = columnTypes(fetchTableSchema(table, schema.value_or(publicSchema)));
        const quint32 idType = types.oid(id.columnName);
        const QList<PgParam> params{parameterOf(bindValue(id.value, id.columnName, idType, &m_databaseTypes), idType)};
        const QString statement = QStringLiteral("    DELETE FROM ") + qualified + QStringLiteral("\n    WHERE ")
            + quoteColumnName(id.columnName) + QStringLiteral(" = $1") + (idType == 2950 ? QStringLiteral("::uuid") : QString());
        changeExactlyOneRow(statement, params);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const sql::RowCountError &) {
        throw;
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to delete document: ") + errorText(error));
    }
}
