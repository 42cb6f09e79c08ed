#include "drivers/mysql/MySQLStoredCodeViews.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLStatementEffects.h"
#include "drivers/sql/ReadStatementRule.h"

#include <algorithm>

void MySQLStoredCodeViews::learn(MySQLClientConnection &connection)
{
    Known known;
    std::vector<MySQLResult> sets =
        connection.query(QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS"));
    if (!sets.empty()) {
        MySQLResult &rows = sets.front();
        while (rows.next()) {
            const QString name = rows.text(1).value_or(QString()).toLower();
            known.aNameHoldsAQuote = known.aNameHoldsAQuote || name.contains(u'`') || name.contains(u'"');
            known.views[name].append(
                View{rows.text(0).value_or(QString()).toLower(), rows.text(2).value_or(QString()), std::nullopt});
        }
    }
    m_known = std::move(known);
}

bool MySQLStoredCodeViews::reachesStoredCode(View &view)
{
    if (!view.reachesStoredCode) {
        // No view reads itself, however deep; the mark only keeps a broken catalog from looping.
        view.reachesStoredCode = false;
        // The server shows an account without SHOW VIEW an empty definition.
        view.reachesStoredCode = view.definition.isEmpty() || mysql::readMayChangeSession(view.definition)
            || namesViewReachingStoredCode(view.definition);
    }
    return *view.reachesStoredCode;
}

bool MySQLStoredCodeViews::namesViewReachingStoredCode(const QString &code)
{
    for (const sql::StatementName &name : sql::statementNames(code, sql::LexicalDialect::mysql)) {
        const auto found = m_known->views.find(name.name.toLower());
        if (found == m_known->views.end())
            continue;
        for (View &view : *found)
            if ((!name.schema || view.database == name.schema->toLower()) && reachesStoredCode(view))
                return true;
    }
    return false;
}

bool MySQLStoredCodeViews::namedIn(MySQLClientConnection &connection, const QString &statement)
{
    if (!m_known)
        learn(connection);
    const ViewsByName &views = m_known->views;
    if (views.isEmpty())
        return false;
    // Most reads hold no view's name anywhere, in whatever quotes: they are not read for names.
    const QString lowerStatement = statement.toLower();
    if (!m_known->aNameHoldsAQuote
        && std::none_of(views.keyBegin(), views.keyEnd(), [&](const QString &name) { return lowerStatement.contains(name); }))
        return false;
    return namesViewReachingStoredCode(statement);
}

void MySQLStoredCodeViews::noteStatement(const QString &statement)
{
    if (m_known && mysql::mayChangeViews(statement))
        m_known.reset();
}
