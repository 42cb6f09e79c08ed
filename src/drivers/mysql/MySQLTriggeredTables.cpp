#include "drivers/mysql/MySQLTriggeredTables.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLNamedTables.h"
#include "drivers/mysql/MySQLStatementEffects.h"

void MySQLTriggeredTables::learn(MySQLClientConnection &connection)
{
    QString query = QStringLiteral("SELECT EVENT_OBJECT_SCHEMA, EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS "
                                   "UNION SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.VIEWS");
    // A row without a name says the account does not see every trigger.
    if (!connection.isMariaDBServer())
        query += QStringLiteral(" UNION SELECT NULL, NULL FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
                                "information_schema.USER_PRIVILEGES WHERE PRIVILEGE_TYPE = 'TRIGGER')");
    std::vector<MySQLResult> sets = connection.query(query);
    Known known;
    known.everyTriggerShown = true;
    if (!sets.empty()) {
        MySQLResult &rows = sets.front();
        while (rows.next()) {
            if (rows.isNull(1))
                known.everyTriggerShown = false;
            else
                known.databasesByName[rows.text(1)->toLower()].append(rows.text(0).value_or(QString()).toLower());
        }
    }
    m_known = std::move(known);
}

bool MySQLTriggeredTables::namedIn(MySQLClientConnection &connection, const QString &statement)
{
    if (!m_known)
        learn(connection);
    if (!m_known->everyTriggerShown)
        return true;
    if (m_known->databasesByName.isEmpty())
        return false;
    for (const sql::StatementName &name : mysql::tablesNamedIn(statement)) {
        const auto found = m_known->databasesByName.constFind(name.name.toLower());
        if (found != m_known->databasesByName.constEnd() && (!name.schema || found->contains(name.schema->toLower())))
            return true;
    }
    return false;
}

void MySQLTriggeredTables::noteStatement(const QString &statement)
{
    if (m_known && mysql::mayChangeTriggers(statement))
        m_known.reset();
}
