#pragma once

#include "drivers/sql/ReadStatementRule.h"

#include <QHash>
#include <QPair>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class MySQLClientConnection;

// Which of the server's views reach stored code: a view whose definition may change its session the
// way mysql::readMayChangeSession tells of a statement (a stored function, LAST_INSERT_ID given a
// value, a named lock), whose definition the account may not see, or that reads such a view. A read
// naming one may change the session as much as a read calling the function.
// One per session: the names of its database's views are learnt at the first statement that asks
// (however many views the server holds), and a view's definition when a statement first names it;
// all is kept until a statement of the session's own may change views or its database. A view is
// judged when a statement first names it. A read that looks names up learns of a table or view
// another session made meanwhile under a name it has not found in that database since; a view
// another session changes is seen after the next such statement, on a new connection, or when such
// a read first names it.
class MySQLStoredCodeViews {
public:
    // Whether the statement names a view that reaches stored code: a name written alone matches
    // such a view of that name in any database, a qualified one only in its database. A view whose
    // definition was never read and a name of another database not found before are looked up
    // first; a name the session does not know as a view then names none, and where the server
    // could not tell, the statement counts as naming one.
    bool namedIn(MySQLClientConnection &connection, const QString &statement);
    // The same, once every name the statement reaches (through the views it names, too) that the
    // session has not found as a table or view in its database is looked up, in as few queries as
    // the views' definitions allow (one when they name nothing new); none when the server could not
    // tell what a name is.
    std::optional<bool> namedInAfterLookingUp(MySQLClientConnection &connection, const QString &statement);
    // Whether the statement names a view of those namedIn knows once it has judged the statement,
    // whatever the view reads: a name written alone matches a view of that name in any database
    // known, a qualified one only in its database. None before namedIn has learnt the views.
    bool namesView(const QString &statement);
    // Another statement of the session is about to run; one that may change views makes the next
    // read learn them again, one that may change the session's database makes it ask which it is.
    void noteStatement(const QString &statement);

private:
    struct View {
        QString database; // lower case
        QString name;     // as the server writes it
        // None until a statement names the view.
        std::optional<QString> definition;
        // Judged when a read first names the view.
        std::optional<bool> reachesStoredCode;
    };
    // By lower-case name, the views of that name in every database.
    using ViewsByName = QHash<QString, QList<View>>;
    // A table or view by its lower-case database and name.
    using FoundName = QPair<QString, QString>;
    struct Known {
        // The session's database's views, and those look-ups found.
        ViewsByName views;
        // The tables and views look-ups found: every one of them was known then.
        QSet<FoundName> foundNames;
    };

    // Adds the view, or puts it in place of the one known by its database and name (a view
    // without its definition never in place of one with it).
    static void keep(Known &known, View view);
    // Whether the statement may name a view known, or one not known yet; one that may not is not
    // read for names.
    bool mayNameView(const QString &statement) const;
    // The names the statement reaches, kept for the statement asked about last.
    const QList<sql::StatementName> &namesIn(const QString &statement);
    // Whether the name is of a table or view among found: a qualified name in its database, one
    // written alone in the session's database.
    bool isFound(const sql::StatementName &name, const QSet<FoundName> &found) const;
    // Looks up the names not found before (learning the names of the session's database's views in
    // the same query when the session knows none yet), and then those the definitions of the views
    // found name. False when the server could not tell.
    bool lookUp(MySQLClientConnection &connection, const QList<sql::StatementName> &names);
    // Whether one of the names is a view, of those it names, that reaches stored code.
    bool namesViewReachingStoredCode(const QList<sql::StatementName> &names);
    bool reachesStoredCode(View &view);

    std::optional<Known> m_known;
    // The names of the statement a read last asked about.
    QString m_lastStatement;
    QList<sql::StatementName> m_lastStatementNames;
    // The session's database as the last look-up saw it ("" for none), while no statement of the
    // session may have changed it since.
    std::optional<QString> m_database;
};
