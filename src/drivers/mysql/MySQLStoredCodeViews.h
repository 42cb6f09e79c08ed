#pragma once

#include "drivers/sql/ReadStatementRule.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class MySQLClientConnection;

// Which of the server's views reach stored code: a view whose definition may change its session the
// way mysql::readMayChangeSession tells of a statement (a stored function, LAST_INSERT_ID given a
// value, a named lock), whose definition the account may not see, or that reads such a view. A read
// naming one may change the session as much as a read calling the function.
// One per session: the views and their definitions are learnt in one query at the first read that
// asks, and kept until a statement of the session's own may change views; a view is judged when a
// read first names it. A view another session makes or changes meanwhile is seen after the next such
// statement, on a new connection, or when a read that looks names up again asks for a name the
// session has not found as a table or view since it learnt its views.
class MySQLStoredCodeViews {
public:
    // Whether the statement names a view that reaches stored code: a name written alone matches
    // such a view of that name in any database, a qualified one only in its database. A name the
    // session does not know as a view names none.
    bool namedIn(MySQLClientConnection &connection, const QString &statement);
    // The same, once every name the statement reaches (through the views it names, too) that the
    // session has not found as a table or view is looked up again; none when the server could not
    // tell what a name is.
    std::optional<bool> namedInAfterLookingUp(MySQLClientConnection &connection, const QString &statement);
    // Another statement of the session is about to run; one that may change views makes the next
    // read learn them again.
    void noteStatement(const QString &statement);

private:
    struct View {
        QString database; // lower case
        QString name;     // as the server writes it
        QString definition;
        // Judged when a read first names the view.
        std::optional<bool> reachesStoredCode;
    };
    // By lower-case name, the views of that name in every database.
    using ViewsByName = QHash<QString, QList<View>>;
    struct Known {
        ViewsByName views;
        // One of the names holds a quote, which a statement writes doubled.
        bool aNameHoldsAQuote = false;
        // The names, as written, under which a look-up found tables or views: every one of that
        // name was known then.
        QSet<QString> foundNames;
    };

    void learn(MySQLClientConnection &connection);
    // Adds the view, or puts it in place of the one known by its database and name.
    static void keep(Known &known, View view);
    // Looks up the names not found before, and then those the definitions of the views found name.
    // False when the server could not tell.
    bool lookUp(MySQLClientConnection &connection, const QList<sql::StatementName> &names);
    // Whether one of the names is a view, of those it names, that reaches stored code.
    bool namesViewReachingStoredCode(const QList<sql::StatementName> &names);
    bool reachesStoredCode(View &view);

    std::optional<Known> m_known;
};
