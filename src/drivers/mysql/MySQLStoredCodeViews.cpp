#include "drivers/mysql/MySQLStoredCodeViews.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLNamedTables.h"
#include "drivers/mysql/MySQLStatementEffects.h"

#include <algorithm>

void MySQLStoredCodeViews::learn(MySQLClientConnection &connection)
{
    Known known;
    std::vector<MySQLResult> sets =
        connection.query(QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS"));
    if (!sets.empty()) {
        MySQLResult &rows = sets.front();
        while (rows.next())
            keep(known, View{rows.text(0).value_or(QString()).toLower(), rows.text(1).value_or(QString()),
                             rows.text(2).value_or(QString()), std::nullopt});
    }
    m_known = std::move(known);
}

void MySQLStoredCodeViews::keep(Known &known, View view)
{
    const QString name = view.name.toLower();
    known.aNameHoldsAQuote = known.aNameHoldsAQuote || name.contains(u'`') || name.contains(u'"');
    QList<View> &views = known.views[name];
    const auto same = std::find_if(views.begin(), views.end(), [&](const View &known) {
        return known.database == view.database && known.name == view.name;
    });
    if (same == views.end())
        views.append(std::move(view));
    else
        *same = std::move(view);
}

bool MySQLStoredCodeViews::lookUp(MySQLClientConnection &connection, const QList<sql::StatementName> &names)
{
    QSet<QString> asked;
    QStringList pending;
    const auto ask = [&](const QList<sql::StatementName> &reached) {
        for (const sql::StatementName &name : reached) {
            if (!m_known->foundNames.contains(name.name) && !asked.contains(name.name)) {
                asked.insert(name.name);
                pending.append(name.name);
            }
        }
    };
    ask(names);
    // Kept once every look-up has answered, so that the names the views found read are asked for
    // again after one that failed.
    QSet<QString> foundNames;
    bool viewsChanged = false;
    bool answered = true;
    while (answered && !pending.isEmpty()) {
        QStringList literals;
        for (const QString &name : std::as_const(pending))
            literals.append(connection.literal(name));
        // The server lists a view in both; a definition it does not show reads as empty.
        const QString query =
            QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE = 'VIEW', NULL FROM information_schema.TABLES "
                           "WHERE TABLE_NAME IN (%1) UNION ALL SELECT TABLE_SCHEMA, TABLE_NAME, 1, VIEW_DEFINITION FROM "
                           "information_schema.VIEWS WHERE TABLE_NAME IN (%1)")
                .arg(literals.join(QStringLiteral(", ")));
        std::vector<MySQLResult> sets;
        try {
            sets = connection.query(query);
        } catch (const DatabaseError &error) {
            if (!connection.isActive())
                throw;
            qCWarning(lcMySQL).noquote() << "The tables and views a read names could not be looked up:" << error.message;
            answered = false;
            break;
        }
        QSet<QString> found;
        QHash<QPair<QString, QString>, View> views;
        if (!sets.empty()) {
            MySQLResult &rows = sets.front();
            while (rows.next()) {
                const QString name = rows.text(1).value_or(QString());
                found.insert(name.toLower());
                if (rows.text(2) != QStringLiteral("1"))
                    continue;
                View view{rows.text(0).value_or(QString()).toLower(), name, rows.text(3).value_or(QString()), std::nullopt};
                const QPair<QString, QString> key{view.database, view.name};
                if (!rows.isNull(3) || !views.contains(key))
                    views.insert(key, std::move(view));
            }
        }
        for (const QString &name : std::exchange(pending, {})) {
            // Nothing of that name: it is looked up again next time.
            if (found.contains(name.toLower()))
                foundNames.insert(name);
        }
        for (View &view : views) {
            ask(mysql::tablesNamedIn(view.definition));
            keep(*m_known, std::move(view));
            viewsChanged = true;
        }
    }
    // A view a look-up found may be read by views judged before.
    if (viewsChanged)
        for (QList<View> &views : m_known->views)
            for (View &view : views)
                view.reachesStoredCode.reset();
    if (answered)
        m_known->foundNames.unite(foundNames);
    return answered;
}

bool MySQLStoredCodeViews::reachesStoredCode(View &view)
{
    if (!view.reachesStoredCode) {
        // No view reads itself, however deep; the mark only keeps a broken catalog from looping.
        view.reachesStoredCode = false;
        // The server shows an account without SHOW VIEW an empty definition.
        view.reachesStoredCode = view.definition.isEmpty() || mysql::readMayChangeSession(view.definition)
            || namesViewReachingStoredCode(mysql::tablesNamedIn(view.definition));
    }
    return *view.reachesStoredCode;
}

bool MySQLStoredCodeViews::namesViewReachingStoredCode(const QList<sql::StatementName> &names)
{
    for (const sql::StatementName &name : names) {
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
    return namesViewReachingStoredCode(mysql::tablesNamedIn(statement));
}

std::optional<bool> MySQLStoredCodeViews::namedInAfterLookingUp(MySQLClientConnection &connection, const QString &statement)
{
    if (!m_known)
        learn(connection);
    const QList<sql::StatementName> names = mysql::tablesNamedIn(statement);
    if (!lookUp(connection, names))
        return std::nullopt;
    return namesViewReachingStoredCode(names);
}

void MySQLStoredCodeViews::noteStatement(const QString &statement)
{
    if (m_known && mysql::mayChangeViews(statement))
        m_known.reset();
}
