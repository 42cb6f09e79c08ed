#pragma once

#include <QMap>
#include <QString>

class MySQLClientConnection;

// What a read leaves in a MySQL session beyond its transaction and locks: user variables
// ("SELECT @v := 1", a stored function that sets one) and the insert id LAST_INSERT_ID() answers
// ("SELECT LAST_INSERT_ID(9)"). Taken before a read and put back after it, so the session's next
// caller (the person's editor, the agent's next call, the notebook's next block) finds it as it was.
class MySQLSessionState {
public:
    static MySQLSessionState take(MySQLClientConnection &connection);
    // Sets back what differs now from when the state was taken; a variable the read created
    // becomes NULL, as it reads when never set.
    void putBack(MySQLClientConnection &connection) const;

private:
    QString m_lastInsertId;
    // By variable name (as the server lists it), the SQL expression of its exact value.
    QMap<QString, QString> m_variables;
};
