#pragma once

#include "drivers/mysql/MySQLStoredCodeViews.h"
#include "drivers/mysql/MySQLTriggeredTables.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MySQLClientConnection;

// What a read may leave in a MySQL session beyond its transaction, put back after it so that the
// session's next caller (the person's editor, the agent's next call, the notebook's next block)
// finds it as it was: user variables ("SELECT @v := 1", a stored function that sets one, called by
// the read itself or by a view it reads), the insert
// id LAST_INSERT_ID() answers, the session's system variables (a stored function's SET SESSION; MariaDB
// lists them, MySQL does not) and the named locks a stored function takes.
// One per session: it learns the session's system variables once (and which views reach stored
// code and which tables have triggers, again after a statement that may change them) and keeps what
// it saw from one read to the
// next, so that a read costs one round trip after it (and one before it when another statement ran
// since).
class MySQLSessionState {
public:
    // Runs read, which runs the statement. When the statement may change the session
    // (mysql::readMayChangeSession, or it names a view that reaches stored code, a name the session
    // has not found as a table or view being looked up first), the session is looked at after it (and
    // before it, unless the last read left it known) and what changed is set back, also when the read
    // fails. A statement that may do neither costs no more than itself once the session's views and
    // the names it reads are known.
    void keepAcrossRead(MySQLClientConnection &connection, const QString &statement, const std::function<void()> &read);

    // Whether the read may run stored code, which may write what no savepoint undoes: it calls a
    // stored function (mysql::readCallsStoredCode) or names a view that reaches stored code, a name
    // the session has not found as a table or view being looked up again first, as another session
    // may have made it a view. None when the server could not tell what a name is.
    std::optional<bool> readReachesStoredCode(MySQLClientConnection &connection, const QString &statement);

    // Another statement of the session is about to run (the user's, a row write, a change of
    // database, a rename): it may change what the session keeps, or which views reach stored code.
    // A named lock it may take (mysql::namedLockReach, through the views and triggered tables it
    // names) is the user's; the server does not tell the user's locks from a read's, so from then on
    // reads leave every named lock of the session held.
    void noteStatement(MySQLClientConnection &connection, const QString &statement);
    // A statement noteStatement was told of ran without failing: after one that released every
    // named lock (mysql::releasesAllNamedLocks), the session holds none of the user's.
    void noteStatementRan(const QString &statement);

private:
    struct Look {
        // The names of the session's user variables, sorted.
        QStringList userVariables;
        // By the name of each variable looked at, the SQL expression of its exact value.
        QMap<QString, QString> userValues;
        QString lastInsertId;
        // The system variables' values as CONCAT_WS(',', QUOTE(...), ...) gives them.
        QString systemValues;
    };
    // The session's state now; releasing, its named locks go in the same round trip.
    Look look(MySQLClientConnection &connection, bool releasingLocks);
    // Sets back what differs between the looks; a user variable the read created becomes NULL, as it
    // reads when never set. Gives the session's state then, none when not all of it went back.
    std::optional<Look> putBack(MySQLClientConnection &connection, const Look &before, const Look &after);
    // What the session lists of itself, once: its settable system variables and how it names its
    // user variables.
    void learn(MySQLClientConnection &connection);
    bool mayTakeNamedLocks(MySQLClientConnection &connection, const QString &statement);

    bool m_learnt = false;
    // The session's system variables a statement may set, lower case.
    QStringList m_systemVariables;
    // Where the session lists its user variables; empty when it does not.
    QString m_userVariableSource;
    // The names of the session's user variables at the last look.
    QStringList m_userVariables;
    // The session's state as the last read left it, while no other statement has run since.
    std::optional<Look> m_known;
    MySQLStoredCodeViews m_storedCodeViews;
    MySQLTriggeredTables m_triggeredTables;
    bool m_namedLocksMayBeTheUsers = false;
    bool m_releasesAllLocks = true; // the server has RELEASE_ALL_LOCKS
};
