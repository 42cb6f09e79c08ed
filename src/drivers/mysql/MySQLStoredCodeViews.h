#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class MySQLClientConnection;

// Which of the server's views reach stored code: a view whose definition may change its session the
// way mysql::readMayChangeSession tells of a statement (a stored function, LAST_INSERT_ID given a
// value, a named lock), whose definition the account may not see, or that reads such a view. A read
// naming one may change the session as much as a read calling the function.
// One per session: learnt in one query at the first read that asks, and kept until a statement of
// the session's own may change views. A definition another session changes meanwhile is seen after
// the next such statement, or on a new connection.
class MySQLStoredCodeViews {
public:
    // Whether the statement names a view that reaches stored code: a name written alone matches
    // such a view of that name in any database, a qualified one only in its database.
    bool namedIn(MySQLClientConnection &connection, const QString &statement);
    // Another statement of the session is about to run; one that may change views makes the next
    // read learn them again.
    void noteStatement(const QString &statement);

private:
    struct Known {
        // By the lower-case name of each view that reaches stored code, the lower-case names of the
        // databases that hold one so named.
        QHash<QString, QSet<QString>> databasesByName;
        // One of the names holds a quote, which a statement writes doubled.
        bool aNameHoldsAQuote = false;
    };

    void learn(MySQLClientConnection &connection);

    std::optional<Known> m_known;
};
