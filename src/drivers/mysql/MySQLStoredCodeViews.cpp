#include "drivers/mysql/MySQLStoredCodeViews.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLStatementEffects.h"
#include "drivers/sql/ReadStatementRule.h"

#include <algorithm>
#include <vector>

namespace {

using ViewsByName = QHash<QString, QSet<QString>>;

bool namesOneOf(const ViewsByName &views, const QList<sql::StatementName> &names)
{
    for (const sql::StatementName &name : names) {
        const auto found = views.constFind(name.name.toLower());
        if (found != views.cend() && (!name.schema || found->contains(name.schema->toLower())))
            return true;
    }
    return false;
}

} // namespace

void MySQLStoredCodeViews::learn(MySQLClientConnection &connection)
{
    struct View {
        QString database;
        QString name;
        QList<sql::StatementName> names;
    };
    std::vector<View> others;
    ViewsByName reaching;
    std::vector<MySQLResult> sets =
        connection.query(QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS"));
    if (!sets.empty()) {
        MySQLResult &rows = sets.front();
        while (rows.next()) {
            const QString database = rows.text(0).value_or(QString()).toLower();
            const QString name = rows.text(1).value_or(QString()).toLower();
            const QString definition = rows.text(2).value_or(QString());
            // The server shows an account without SHOW VIEW an empty definition.
            if (definition.isEmpty() || mysql::readMayChangeSession(definition))
                reaching[name].insert(database);
            else
                others.push_back({database, name, sql::statementNames(definition, sql::LexicalDialect::mysql)});
        }
    }
    // A view that reads one reaching stored code reaches it too, however deep.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto view = others.begin(); view != others.end();) {
            if (namesOneOf(reaching, view->names)) {
                reaching[view->name].insert(view->database);
                view = others.erase(view);
                grew = true;
            } else {
                ++view;
            }
        }
    }
    const bool aNameHoldsAQuote = std::any_of(reaching.keyBegin(), reaching.keyEnd(), [](const QString &name) {
        return name.contains(u'`') || name.contains(u'"');
    });
    m_known = Known{std::move(reaching), aNameHoldsAQuote};
}

bool MySQLStoredCodeViews::namedIn(MySQLClientConnection &connection, const QString &statement)
{
    if (!m_known)
        learn(connection);
    const ViewsByName &views = m_known->databasesByName;
    if (views.isEmpty())
        return false;
    // Most reads hold none of the names anywhere, in whatever quotes: they are not read for names.
    const QString lowerStatement = statement.toLower();
    if (!m_known->aNameHoldsAQuote
        && std::none_of(views.keyBegin(), views.keyEnd(), [&](const QString &name) { return lowerStatement.contains(name); }))
        return false;
    return namesOneOf(views, sql::statementNames(statement, sql::LexicalDialect::mysql));
}

void MySQLStoredCodeViews::noteStatement(const QString &statement)
{
    if (m_known && mysql::mayChangeViews(statement))
        m_known.reset();
}
