#include "drivers/mysql/MySQLSessionState.h"

#include "drivers/mysql/MySQLClient.h"

#include <QStringList>

#include <mysql.h>

namespace {

QString variableReference(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QStringLiteral("@`") + quoted + QLatin1Char('`');
}

// The session's variable names. MariaDB lists them in information_schema, MySQL in
// performance_schema (when the server keeps it).
QStringList variableNames(MySQLClientConnection &connection)
{
    const QString statement = connection.isMariaDBServer()
        ? QStringLiteral("SELECT VARIABLE_NAME FROM information_schema.USER_VARIABLES")
        : QStringLiteral("SELECT VARIABLE_NAME FROM performance_schema.user_variables_by_thread "
                         "WHERE THREAD_ID = PS_CURRENT_THREAD_ID()");
    QStringList names;
    try {
        std::vector<MySQLResult> sets = connection.query(statement);
        if (!sets.empty())
            while (sets.front().next())
                names.append(sets.front().text(0).value_or(QString()));
    } catch (const DatabaseError &error) {
        if (!connection.isActive())
            throw;
        qCWarning(lcMySQL).noquote() << "The session's user variables cannot be listed, so a read may leave them changed:"
                                     << error.message;
    }
    return names;
}

// The expression that gives the value back exactly: numbers as their literals (a double with an
// exponent so it stays a double), text as its bytes in its own character set and collation.
QString valueExpression(const MySQLResult &row, int column)
{
    if (row.isNull(column))
        return QStringLiteral("NULL");
    const QString text = row.text(column).value_or(QString());
    switch (row.fields().at(column).type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return text;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return text.contains(QLatin1Char('e'), Qt::CaseInsensitive) ? text : text + QStringLiteral("e0");
    default: break;
    }
    const QString hex = row.text(column + 1).value_or(QString());
    const QString charset = row.text(column + 2).value_or(QStringLiteral("binary"));
    if (charset == QLatin1String("binary"))
        return QStringLiteral("_binary X'%1'").arg(hex);
    return QStringLiteral("_%1 X'%2' COLLATE %3").arg(charset, hex, row.text(column + 3).value_or(QString()));
}

} // namespace

MySQLSessionState MySQLSessionState::take(MySQLClientConnection &connection)
{
    MySQLSessionState state;
    const QStringList names = variableNames(connection);
    QStringList columns{QStringLiteral("LAST_INSERT_ID()")};
    for (const QString &name : names) {
        const QString variable = variableReference(name);
        columns << variable << QStringLiteral("HEX(%1)").arg(variable) << QStringLiteral("CHARSET(%1)").arg(variable)
                << QStringLiteral("COLLATION(%1)").arg(variable);
    }
    std::vector<MySQLResult> sets = connection.query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")));
    if (sets.empty() || !sets.front().next())
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The session's state could not be read"));
    const MySQLResult &row = sets.front();
    state.m_lastInsertId = row.text(0).value_or(QStringLiteral("0"));
    for (qsizetype i = 0; i < names.size(); ++i)
        state.m_variables.insert(names.at(i), valueExpression(row, int(1 + 4 * i)));
    return state;
}

void MySQLSessionState::putBack(MySQLClientConnection &connection) const
{
    const MySQLSessionState now = take(connection);
    QStringList assignments;
    for (auto it = now.m_variables.cbegin(); it != now.m_variables.cend(); ++it) {
        const QString before = m_variables.value(it.key(), QStringLiteral("NULL"));
        if (it.value() != before)
            assignments.append(variableReference(it.key()) + QStringLiteral(" = ") + before);
    }
    if (!assignments.isEmpty())
        connection.execute(QStringLiteral("SET ") + assignments.join(QStringLiteral(", ")));
    if (now.m_lastInsertId != m_lastInsertId)
        connection.execute(QStringLiteral("SELECT LAST_INSERT_ID(%1)").arg(m_lastInsertId));
}
