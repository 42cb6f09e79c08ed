#include "drivers/mysql/MySQLStoredCodeViews.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLNamedTables.h"
#include "drivers/mysql/MySQLStatementEffects.h"

#include <algorithm>

void MySQLStoredCodeViews::keep(Known &known, View view)
{
    QList<View> &views = known.views[view.name.toLower()];
    const auto same = std::find_if(views.begin(), views.end(), [&](const View &known) {
        return known.database == view.database && known.name == view.name;
    });
    if (same == views.end())
        views.append(std::move(view));
    else if (view.definition || !same->definition)
        *same = std::move(view);
}

namespace {

// The query of one look-up: the session's database, the tables and views of the names (a qualified
// name in its own database, one written alone in every database), and the views of those names with
// their definitions; when the session knows none yet, the names alone of its database's views too.
// The server lists a view in both; a definition it does not show reads as empty.
QString lookUpQuery(MySQLClientConnection &connection, const QList<sql::StatementName> &names, bool learning)
{
    QStringList alone;
    QStringList conditions;
    for (const sql::StatementName &name : names) {
        if (name.schema)
            conditions.append(QStringLiteral("(TABLE_SCHEMA = %1 AND TABLE_NAME = %2)")
                                  .arg(connection.literal(*name.schema), connection.literal(name.name)));
        else
            alone.append(connection.literal(name.name));
    }
    if (!alone.isEmpty())
        conditions.prepend(QStringLiteral("TABLE_NAME IN (%1)").arg(alone.join(QStringLiteral(", "))));
    const QString where = conditions.join(QStringLiteral(" OR "));
    QString query = QStringLiteral("SELECT 'database', DATABASE(), NULL, NULL");
    if (learning)
        query += QStringLiteral(" UNION ALL SELECT 'view name', TABLE_SCHEMA, TABLE_NAME, NULL FROM information_schema.VIEWS "
                                "WHERE TABLE_SCHEMA = DATABASE()");
    if (!where.isEmpty())
        query += QStringLiteral(" UNION ALL SELECT 'found', TABLE_SCHEMA, TABLE_NAME, NULL FROM information_schema.TABLES "
                                "WHERE ")
            + where
            + QStringLiteral(" UNION ALL SELECT 'view', TABLE_SCHEMA, TABLE_NAME, VIEW_DEFINITION FROM "
                             "information_schema.VIEWS WHERE ")
            + where;
    return query;
}

} // namespace

bool MySQLStoredCodeViews::isFound(const sql::StatementName &name, const QSet<FoundName> &found) const
{
    if (name.schema)
        return found.contains({name.schema->toLower(), name.name.toLower()});
    return m_database && !m_database->isEmpty() && found.contains({m_database->toLower(), name.name.toLower()});
}

bool MySQLStoredCodeViews::lookUp(MySQLClientConnection &connection, const QList<sql::StatementName> &names)
{
    bool learning = !m_known;
    if (learning)
        m_known = Known{};
    // Kept once every look-up has answered, so that the names the views found read are asked for
    // again after one that failed.
    QSet<FoundName> foundNames;
    QSet<QPair<QString, QString>> asked;
    QList<sql::StatementName> pending;
    const auto ask = [&](const QList<sql::StatementName> &reached) {
        for (const sql::StatementName &name : reached) {
            const QPair<QString, QString> key{name.schema.value_or(QString()), name.name};
            if (!isFound(name, m_known->foundNames) && !isFound(name, foundNames) && !asked.contains(key)) {
                asked.insert(key);
                pending.append(name);
            }
        }
    };
    ask(names);
    bool viewsChanged = false;
    while (learning || !pending.isEmpty()) {
        std::vector<MySQLResult> sets;
        try {
            sets = connection.query(lookUpQuery(connection, std::exchange(pending, {}), learning));
        } catch (const DatabaseError &error) {
            // Views never learnt are learnt by the next read that asks.
            if (learning)
                m_known.reset();
            if (!connection.isActive())
                throw;
            qCWarning(lcMySQL).noquote() << "The tables and views a read names could not be looked up:" << error.message;
            return false;
        }
        QSet<FoundName> found;
        QHash<QPair<QString, QString>, View> views;
        if (!sets.empty()) {
            MySQLResult &rows = sets.front();
            while (rows.next()) {
                const QString kind = rows.text(0).value_or(QString());
                const QString database = rows.text(1).value_or(QString());
                if (kind == u"database") {
                    m_database = database;
                    continue;
                }
                const QString name = rows.text(2).value_or(QString());
                if (kind == u"found") {
                    found.insert({database.toLower(), name.toLower()});
                    continue;
                }
                const QPair<QString, QString> key{database.toLower(), name};
                if (kind == u"view")
                    views.insert(key, View{key.first, name, rows.text(3).value_or(QString()), std::nullopt});
                else if (!views.contains(key))
                    views.insert(key, View{key.first, name, std::nullopt, std::nullopt});
            }
        }
        foundNames.unite(found);
        for (View &view : views) {
            if (view.definition)
                ask(mysql::tablesNamedIn(*view.definition));
            keep(*m_known, std::move(view));
            viewsChanged = viewsChanged || !learning;
        }
        learning = false;
    }
    // A view a look-up found may be read by views judged before.
    if (viewsChanged)
        for (QList<View> &views : m_known->views)
            for (View &view : views)
                view.reachesStoredCode.reset();
    m_known->foundNames.unite(foundNames);
    return true;
}

bool MySQLStoredCodeViews::reachesStoredCode(View &view)
{
    if (!view.reachesStoredCode) {
        // No view reads itself, however deep; the mark only keeps a broken catalog from looping.
        view.reachesStoredCode = false;
        // The server shows an account without SHOW VIEW an empty definition; one never read is not known.
        view.reachesStoredCode = !view.definition || view.definition->isEmpty() || mysql::readMayChangeSession(*view.definition)
            || namesViewReachingStoredCode(mysql::tablesNamedIn(*view.definition));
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

bool MySQLStoredCodeViews::mayNameView(const QString &statement) const
{
    // Most statements hold no known view's name anywhere, in whatever quotes, and no name qualified
    // with a database (which may be of a view not known yet): they are not read for names. The
    // statement is lower-cased only when nothing else decides, as it may be long.
    const ViewsByName &views = m_known->views;
    if (statement.contains(u'.')
        || std::any_of(views.keyBegin(), views.keyEnd(), [](const QString &name) { return name.contains(u'`') || name.contains(u'"'); }))
        return true;
    if (views.isEmpty())
        return false;
    const QString lowerStatement = statement.toLower();
    return std::any_of(views.keyBegin(), views.keyEnd(), [&](const QString &name) { return lowerStatement.contains(name); });
}

bool MySQLStoredCodeViews::namedIn(MySQLClientConnection &connection, const QString &statement)
{
    if (!m_known && !lookUp(connection, {}))
        return true;
    if (!mayNameView(statement))
        return false;
    const QList<sql::StatementName> &names = namesIn(statement);
    // A view of the session's database whose definition was never read, and a name of another
    // database not found before, are looked up.
    QList<sql::StatementName> unknown;
    for (const sql::StatementName &name : names) {
        const bool elsewhere = name.schema && name.schema->toLower() != m_database.value_or(QString()).toLower();
        const auto found = m_known->views.constFind(name.name.toLower());
        const bool undefinedView = found != m_known->views.constEnd() && std::any_of(found->cbegin(), found->cend(), [&](const View &view) {
            return !view.definition && (!name.schema || view.database == name.schema->toLower());
        });
        if (undefinedView || (elsewhere && !isFound(name, m_known->foundNames)))
            unknown.append(name);
    }
    if (!unknown.isEmpty() && !lookUp(connection, unknown))
        return true;
    return namesViewReachingStoredCode(names);
}

const QList<sql::StatementName> &MySQLStoredCodeViews::namesIn(const QString &statement)
{
    // A page's reads, its count's and their repeats ask about the same statement again.
    if (statement != m_lastStatement) {
        m_lastStatementNames = mysql::tablesNamedIn(statement);
        m_lastStatement = statement;
    }
    return m_lastStatementNames;
}

std::optional<bool> MySQLStoredCodeViews::namedInAfterLookingUp(MySQLClientConnection &connection, const QString &statement)
{
    const QList<sql::StatementName> names = namesIn(statement);
    if (!lookUp(connection, names))
        return std::nullopt;
    return namesViewReachingStoredCode(names);
}

bool MySQLStoredCodeViews::namesView(const QString &statement)
{
    if (!m_known || m_known->views.isEmpty() || !mayNameView(statement))
        return false;
    for (const sql::StatementName &name : namesIn(statement)) {
        const auto found = m_known->views.constFind(name.name.toLower());
        if (found != m_known->views.constEnd() && std::any_of(found->cbegin(), found->cend(), [&](const View &view) {
                return !name.schema || view.database == name.schema->toLower();
            }))
            return true;
    }
    return false;
}

void MySQLStoredCodeViews::noteStatement(const QString &statement)
{
    if (m_known && mysql::mayChangeViews(statement))
        m_known.reset();
    // The names of views known are of the session's database.
    if (mysql::mayChangeDatabase(statement)) {
        m_known.reset();
        m_database.reset();
    }
}
