#include "drivers/postgres/PostgreSQLAgentReadCheck.h"

#include "drivers/sql/ReadStatementRule.h"
#include "model/DatabaseError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Code = DatabaseError::Code;

// The first function outside pg_catalog and information_schema that the server marks VOLATILE
// among those the statement calls by name, and those the views it names call (at any depth), as
// "schema.function" and the view it comes through. An unqualified name counts in every schema of
// the search path, each of its overloads: which one runs is the server's choice.
const QString volatileFunctionQuery = QStringLiteral(R"(
WITH RECURSIVE named AS (
    SELECT * FROM json_to_recordset($1::json) AS n(schema text, name text, called boolean)
), views(oid) AS (
    SELECT c.oid FROM named n JOIN pg_class c ON c.relkind = 'v' AND c.oid = to_regclass(
        CASE WHEN n.schema IS NULL THEN '' ELSE quote_ident(n.schema) || '.' END || quote_ident(n.name))
    WHERE NOT n.called
    UNION
    SELECT c.oid FROM views v JOIN pg_rewrite r ON r.ev_class = v.oid
        JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid AND d.refclassid = 'pg_class'::regclass
        JOIN pg_class c ON c.oid = d.refobjid AND c.relkind = 'v'
), functions(oid, through) AS (
    SELECT p.oid, NULL::oid FROM named n JOIN pg_proc p ON p.proname = n.name
        JOIN pg_namespace s ON s.oid = p.pronamespace
    WHERE n.called AND (s.nspname = n.schema OR (n.schema IS NULL AND s.nspname = ANY (current_schemas(true))))
    UNION
    SELECT d.refobjid, v.oid FROM views v JOIN pg_rewrite r ON r.ev_class = v.oid
        JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid AND d.refclassid = 'pg_proc'::regclass
)
SELECT quote_ident(s.nspname) || '.' || quote_ident(p.proname), quote_ident(vs.nspname) || '.' || quote_ident(v.relname)
FROM functions f JOIN pg_proc p ON p.oid = f.oid JOIN pg_namespace s ON s.oid = p.pronamespace
    LEFT JOIN pg_class v ON v.oid = f.through LEFT JOIN pg_namespace vs ON vs.oid = v.relnamespace
WHERE p.provolatile = 'v' AND s.nspname NOT IN ('pg_catalog', 'information_schema')
ORDER BY f.through IS NOT NULL, 1 LIMIT 1)");

} // namespace

namespace postgres {

void refuseVolatileFunctions(PgConnection &connection, const QString &statement, std::chrono::seconds limit)
{
    QJsonArray names;
    for (const sql::StatementName &name : sql::statementNames(statement, sql::LexicalDialect::postgres))
        names.append(QJsonObject{{QStringLiteral("schema"), name.schema ? QJsonValue(*name.schema) : QJsonValue()},
                                 {QStringLiteral("name"), name.name},
                                 {QStringLiteral("called"), name.called}});
    const QByteArray json = QJsonDocument(names).toJson(QJsonDocument::Compact);
    const PgResult found = connection.exec(volatileFunctionQuery, {PgParam::text(QString::fromUtf8(json))}, limit);
    if (found.rowCount() == 0)
        return;
    const QString function = found.text(0, 0);
    const QString through = found.isNull(0, 1) ? QString() : QStringLiteral(" (through the view %1)").arg(found.text(0, 1));
    throw DatabaseError(Code::operationFailed,
                        QStringLiteral("A read-only query of the agent cannot call %1%2: the server marks it VOLATILE, so it "
                                       "may act outside the read; run it as a write (run_write_query) for the user to approve")
                            .arg(function, through));
}

} // namespace postgres
