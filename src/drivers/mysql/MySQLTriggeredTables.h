#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class MySQLClientConnection;

// Which tables of the server may fire triggers when a statement writes them: a table with a trigger,
// and any view (a write through one fires its table's). MariaDB lists a trigger to every account
// that may use its table; MySQL only to one with the TRIGGER privilege on it, so there, for an
// account without that privilege on every database, every table may.
// One per session: learnt in one query at the first row write that asks, and kept until a statement
// of the session's own may give a table a trigger or a new name. A trigger another session creates
// meanwhile is seen after the next such statement, or on a new connection.
class MySQLTriggeredTables {
public:
    // Whether the statement names such a table: a name written alone matches one of that name in any
    // database, a qualified one only in its database.
    bool namedIn(MySQLClientConnection &connection, const QString &statement);
    // Another statement of the session is about to run; one that may change triggers makes the next
    // row write learn them again.
    void noteStatement(const QString &statement);

private:
    struct Known {
        // By lower-case name, the lower-case databases holding a table of that name with triggers.
        QHash<QString, QStringList> databasesByName;
        bool everyTriggerShown = false;
    };
    void learn(MySQLClientConnection &connection);

    std::optional<Known> m_known;
};
