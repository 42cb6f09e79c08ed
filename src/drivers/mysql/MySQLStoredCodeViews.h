#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class MySQLClientConnection;

// Which of the server's views reach stored code: a view whose definition may change its session the
// way mysql::readMayChangeSession tells of a statement (a stored function, LAST_INSERT_ID given a
// value, a named lock), whose definition the account may not see, or that reads such a view. A read
// naming one may change the session as much as a read calling the function.
// One per session: the views and their definitions are learnt in one query at the first read that
// asks, and kept until a statement of the session's own may change views; a view is judged when a
// read first names it. A definition another session changes meanwhile is seen after the next such
// statement, or on a new connection.
class MySQLStoredCodeViews {
public:
    // Whether the statement names a view that reaches stored code: a name written alone matches
    // such a view of that name in any database, a qualified one only in its database.
    bool namedIn(MySQLClientConnection &connection, const QString &statement);
    // Another statement of the session is about to run; one that may change views makes the next
    // read learn them again.
    void noteStatement(const QString &statement);

private:
    struct View {
        QString database; // lower case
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
    };

    void learn(MySQLClientConnection &connection);
    // Whether the code names a view, of those it names, that reaches stored code.
    bool namesViewReachingStoredCode(const QString &code);
    bool reachesStoredCode(View &view);

    std::optional<Known> m_known;
};
