#pragma once

#include "drivers/sql/ReadStatementRule.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

class MySQLClientConnection;
class MySQLStoredCodeViews;

// Which tables a statement names may fire triggers when it writes them: a table with a trigger, and
// any view (a write through one fires its table's). MariaDB lists a trigger to every account that
// may use its table; MySQL only to one with the TRIGGER privilege on it, so there, for an account
// without that privilege on every database, every table may.
// One per session: the session's database's tables with triggers are learnt at the first row write
// that asks, and a table of another database when a write first names it, by its database and name
// (however many tables the server holds); all is kept until a statement of the session's own may
// give a table a trigger or a new name, or change the session's database. A trigger another session
// creates meanwhile is seen after the next such statement, or on a new connection.
class MySQLTriggeredTables {
public:
    // Whether the statement names such a table: a view views knows (which has judged the statement's
    // names first, looking up those of other databases), or a table with triggers; a name written
    // alone is of the session's database.
    bool namedIn(MySQLClientConnection &connection, const QString &statement, MySQLStoredCodeViews &views);
    // Another statement of the session is about to run; one that may change triggers makes the next
    // row write learn them again.
    void noteStatement(const QString &statement);
    // The look-up of triggers: a row of the session's database (kind 'database'), one for each
    // table with triggers (kind 'trigger', its database and name) of the session's database when
    // learning and of the qualified names, and on MySQL one of kind 'hidden' for an account that may
    // not see every trigger. The same in every SQL mode.
    static QString lookUpStatement(const QList<sql::StatementName> &qualifiedNames, bool learning, bool mariaDB);

private:
    // A table by its lower-case database and name.
    using Table = QPair<QString, QString>;
    struct Known {
        // Lower case, "" for none.
        QString database;
        QSet<Table> triggered;
        // The tables of other databases looked up.
        QSet<Table> lookedUp;
        bool everyTriggerShown = true;
    };

    // Looks up the names (learning the session's database's triggers when nothing is known yet).
    void lookUp(MySQLClientConnection &connection, const QList<sql::StatementName> &qualifiedNames);

    std::optional<Known> m_known;
};
