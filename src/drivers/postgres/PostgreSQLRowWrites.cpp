// Row writes of PostgreSQLDriver; an update or delete changes exactly one row or nothing, and an
// insert one row or nothing.
#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLFailures.h"
#include "drivers/postgres/PostgreSQLLogging.h"
#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/postgres/PostgresParameterBinding.h"
#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/RowWriteRule.h"
#include "drivers/sql/TypedRowWrite.h"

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

// The type OID of each column, as digits in names; a column of unknown type has none.
struct ColumnTypes {
    sql::ColumnTypes names;

    quint32 oid(const QString &column) const { return names.value(column).toUInt(); }
};

ColumnTypes columnTypes(const DatabaseSchemaResult &schema)
{
    ColumnTypes types;
    for (const DatabaseSchemaInfo &column : schema.columns) {
        if (column.typeOid != 0)
            types.names.insert(column.columnName, QString::number(quint32(column.typeOid)));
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

// A condition that holds while each of the columns has the type the write bound its value by, and
// otherwise fails the statement it stands in (a division by zero), so that nothing is written. Its
// parameters are numbered from firstParameter; empty when no value was bound by a type.
struct TypeGuard {
    QString condition;
    QList<PgParam> params;
};

TypeGuard typeGuard(const QString &relation, const sql::ColumnTypes &types, const QStringList &columns, int firstParameter)
{
    TypeGuard guard{QString(), {PgParam::text(relation)}};
    guard.condition = sql::typeGuard(
        columns, types,
        {
            .entry =
                [&](const QString &column, const QString &type) {
                    const int number = firstParameter + int(guard.params.size());
                    guard.params.append(PgParam::text(column));
                    guard.params.append(PgParam::text(type));
                    return QStringLiteral("($%1::name, $%2::oid)").arg(number).arg(number + 1);
                },
            .condition =
                [&](const QString &entries, qsizetype count) {
                    return QStringLiteral("(SELECT 1 / (count(*) = %1)::int FROM pg_catalog.pg_attribute WHERE attrelid = $%2::regclass "
                                          "AND attnum > 0 AND NOT attisdropped AND (attname, atttypid) IN (%3)) = 1")
                        .arg(count)
                        .arg(firstParameter)
                        .arg(entries);
                },
        });
    if (guard.condition.isEmpty())
        return {};
    return guard;
}

// The guard's own failure: its division by zero.
const QString guardFailure = QStringLiteral("22012");

// A server failure may come of values bound by types the columns no longer have: a column, type or
// operator that does not fit them, a text the column's type refuses, the guard's own.
sql::RowWriteFailure failureKind(const std::exception &failure)
{
    const auto *error = dynamic_cast<const PostgresWireError *>(&failure);
    if (!error || !error->fields || !error->fields->sqlState)
        return sql::RowWriteFailure::unrelated;
    const QString &state = *error->fields->sqlState;
    if (state == guardFailure)
        return sql::RowWriteFailure::guardRefused;
    return state.startsWith(QLatin1String("42")) || state.startsWith(QLatin1String("22")) ? sql::RowWriteFailure::mayComeOfChangedTypes
                                                                                         : sql::RowWriteFailure::unrelated;
}

// What an update or delete that changed no row is told. The row is looked for by its key in the
// write's transaction; beside it, which of the causes that keep a matched row from changing the
// relation has: a row-level security policy in force for this role, a BEFORE or INSTEAD OF row
// trigger or an INSTEAD rule on the write's event. A policy may also hide the row from the look.
sql::RowCountError unchangedRowError(PgStatementRunner &runner, const QString &relation, const QString &keyCondition,
                                     const PgParam &key, bool deletes)
{
    const QString policy = QStringLiteral("a row-level security policy");
    const QString trigger = QStringLiteral("a trigger");
    const QString rule = QStringLiteral("a rule");
    // pg_trigger.tgtype: ROW 1, BEFORE 2, DELETE 8, UPDATE 16, INSTEAD 64; pg_rewrite.ev_type: '2' UPDATE, '4' DELETE.
    const QString statement =
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2), pg_catalog.row_security_active($2::regclass), "
                       "EXISTS (SELECT 1 FROM pg_catalog.pg_trigger WHERE tgrelid = $2::regclass AND NOT tgisinternal "
                       "AND tgtype & 1 = 1 AND tgtype & 66 <> 0 AND tgtype & %3 <> 0), "
                       "EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite WHERE ev_class = $2::regclass AND ev_type = '%4' AND is_instead)")
            .arg(relation, keyCondition, deletes ? QStringLiteral("8") : QStringLiteral("16"),
                 deletes ? QStringLiteral("4") : QStringLiteral("2"));
    PgResult look;
    try {
        look = runner.run(statement, {key, PgParam::text(relation)}, PgRowHandler(), PgResultFormat::text);
    } catch (const PostgresWireError &failure) {
        if (failure.lostOutcome)
            throw;
        qCWarning(lcPostgres).noquote() << "Could not look for the row a write left unchanged:" << errorText(failure);
        return sql::unchangedRowError(std::nullopt, {policy, trigger, rule});
    }
    const auto holds = [&](int column) { return look.rowCount() == 1 && look.text(0, column) == QLatin1String("t"); };
    const bool policies = holds(1);
    if (!holds(0))
        return sql::unchangedRowError(false, {}, policies ? QStringList{policy} : QStringList{});
    QStringList causes;
    if (policies)
        causes.append(policy);
    if (holds(2))
        causes.append(trigger);
    if (holds(3))
        causes.append(rule);
    return sql::unchangedRowError(true, causes.isEmpty() ? QStringList{policy, trigger, rule} : causes);
}

} // namespace

void PostgreSQLDriver::writeRow(const QString &table, const QString &schema, const QStringList &columns,
                                const std::function<RowWrite(const DatabaseSchemaResult &)> &build)
{
    const QString relation = quotedName(schema) + QLatin1Char('.') + quotedName(table);
    std::optional<RowWrite> write;
    sql::writeByColumnTypes(
        {
            .types = [&] { return columnTypes(fetchTableSchema(table, schema)).names; },
            .forgetTypes = [&] { invalidateSchemaCacheIn(table, schema); },
            // The description the types were read from, from the cache.
            .build = [&](const sql::ColumnTypes &) { write = build(fetchTableSchema(table, schema)); },
            .run =
                [&](const sql::ColumnTypes &bound) {
                    if (write->exactlyOneRow) {
                        const TypeGuard guard = typeGuard(relation, bound, columns, int(write->params.size()) + 1);
                        QString statement = write->statement;
                        if (!guard.condition.isEmpty())
                            statement += QStringLiteral(" AND ") + guard.condition;
                        const QList<PgParam> params = write->params + guard.params;
                        inTransaction([&](PgStatementRunner &runner) {
                            const qint64 changed = runner.run(statement, params).affectedRows();
                            if (changed == 0)
                                throw unchangedRowError(runner, relation, write->keyCondition, write->params.last(), write->deletes);
                            sql::requireOneRow(changed);
                        });
                        return;
                    }
                    // The guard follows in the insert's own transaction, which its failure rolls back, and
                    // so does a row the server did not keep, with whatever a trigger did before dropping it.
                    inTransaction([&](PgStatementRunner &runner) {
                        PgPipeline pipeline;
                        const size_t insert = pipeline.add(write->statement, write->params);
                        const TypeGuard guard = typeGuard(relation, bound, columns, 1);
                        if (!guard.condition.isEmpty())
                            pipeline.add(QStringLiteral("SELECT ") + guard.condition, guard.params);
                        PgPipelineAnswers answers = runner.run(pipeline);
                        if (const std::optional<PostgresWireError> failure = answers.firstFailure(0, pipeline.statements().size() - 1))
                            throw *failure;
                        sql::requireKeptRow(answers.take(insert).affectedRows());
                    });
                },
            .failureKind = failureKind,
            .log = lcPostgres,
        },
        columns);
}

void PostgreSQLDriver::insertDocument(const QString &table, const std::optional<QString> &schema,
                                      const DatabaseValueMap &values)
{
    const QString qualified = quoteIdentifier(table, schema);
    if (values.isEmpty())
        throw DatabaseError(Code::operationFailed, QStringLiteral("Cannot insert an empty document."));
    try {
        QStringList names = values.keys();
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
        writeRow(table, schema.value_or(publicSchema), names, [&](const DatabaseSchemaResult &description) {
            const ColumnTypes types = columnTypes(description);
            QStringList columns, placeholders;
            RowWrite write;
            for (int i = 0; i < names.size(); ++i) {
                const QString &name = names.at(i);
                columns.append(quotedName(name));
                placeholders.append(parameterPlaceholder(i + 1, types.oid(name), std::nullopt));
                write.params.append(parameterOf(bindValue(*values.find(name), name, types.oid(name), &m_databaseTypes), types.oid(name)));
            }
            write.statement = QStringLiteral("INSERT INTO ") + qualified + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                              + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
            return write;
        });
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to create document: ") + errorText(error));
    }
}

void PostgreSQLDriver::updateDocument(const QString &table, const std::optional<QString> &schema,
                                      const DatabaseRecordID &id, const DatabaseValueMap &changes)
{
    const QString qualified = quoteIdentifier(table, schema);
    if (changes.isEmpty())
        throw DatabaseError(Code::operationFailed, QStringLiteral("No changes detected to update"));
    try {
        QStringList columns = changes.keys();
        columns.append(id.columnName);
        writeRow(table, schema.value_or(publicSchema), columns, [&](const DatabaseSchemaResult &description) {
            const ColumnTypes types = columnTypes(description);
            QStringList assignments;
            RowWrite write{.exactlyOneRow = true};
            for (const auto entry : changes) {
                const int n = int(write.params.size()) + 1;
                assignments.append(parameterAssignment(entry.key, n, types.oid(entry.key), std::nullopt));
                write.params.append(parameterOf(bindValue(entry.value, entry.key, types.oid(entry.key), &m_databaseTypes), types.oid(entry.key)));
            }
            const quint32 idType = types.oid(id.columnName);
            write.params.append(parameterOf(bindValue(id.value, id.columnName, idType, &m_databaseTypes), idType));
            const QString idCast = idType == 2950 ? QStringLiteral("::uuid") : QString();
            write.statement = QStringLiteral("    UPDATE ") + qualified + QStringLiteral("\n    SET ") + assignments.join(QStringLiteral(", "))
                              + QStringLiteral("\n    WHERE ") + quoteColumnName(id.columnName) + QStringLiteral(" = $")
                              + QString::number(write.params.size()) + idCast;
            write.keyCondition = quoteColumnName(id.columnName) + QStringLiteral(" = $1") + idCast;
            return write;
        });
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
        writeRow(table, schema.value_or(publicSchema), {id.columnName}, [&](const DatabaseSchemaResult &description) {
            const quint32 idType = columnTypes(description).oid(id.columnName);
            RowWrite write{.exactlyOneRow = true, .deletes = true};
            write.params.append(parameterOf(bindValue(id.value, id.columnName, idType, &m_databaseTypes), idType));
            write.keyCondition = quoteColumnName(id.columnName) + QStringLiteral(" = $1") + (idType == 2950 ? QStringLiteral("::uuid") : QString());
            write.statement = QStringLiteral("    DELETE FROM ") + qualified + QStringLiteral("\n    WHERE ") + write.keyCondition;
            return write;
        });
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
