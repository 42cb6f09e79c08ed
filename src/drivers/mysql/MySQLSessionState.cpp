#include "drivers/mysql/MySQLSessionState.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLStatementEffects.h"

#include <QRegularExpression>

#include <mysql.h>

#include <algorithm>

namespace {

QString variableReference(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QStringLiteral("@`") + quoted + QLatin1Char('`');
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

QStringList namesFromHex(const QStringList &hexNames)
{
    QStringList names;
    for (const QString &hex : hexNames)
        names.append(QString::fromUtf8(QByteArray::fromHex(hex.toLatin1())));
    names.sort();
    return names;
}

// The values CONCAT_WS(',', QUOTE(a), QUOTE(b), ...) lists: each NULL or a quoted text, in which
// QUOTE puts a backslash before a backslash, a quote, NUL (as \0) and Control-Z (as \Z).
QList<std::optional<QString>> quotedValues(const QString &list)
{
    QList<std::optional<QString>> values;
    qsizetype i = 0;
    while (i < list.size()) {
        if (QStringView(list).mid(i, 4) == QLatin1String("NULL")) {
            values.append(std::nullopt);
            i += 4;
        } else if (list.at(i) == u'\'') {
            QString text;
            for (++i; i < list.size() && list.at(i) != u'\''; ++i) {
                if (list.at(i) == u'\\' && i + 1 < list.size()) {
                    const QChar escaped = list.at(++i);
                    text.append(escaped == u'0' ? QChar(0) : escaped == u'Z' ? QChar(26) : escaped);
                } else {
                    text.append(list.at(i));
                }
            }
            values.append(text);
            ++i;
        } else {
            break;
        }
        if (i < list.size() && list.at(i) == u',')
            ++i;
    }
    return values;
}

// A system variable's value as SET takes it: numeric variables refuse quoted text.
QString settingLiteral(MySQLClientConnection &connection, const std::optional<QString> &value)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    if (!value)
        return QStringLiteral("NULL");
    return number.match(*value).hasMatch() ? *value : connection.literal(*value);
}

} // namespace

std::optional<bool> MySQLSessionState::readReachesStoredCode(MySQLClientConnection &connection, const QString &statement)
{
    if (mysql::readCallsStoredCode(statement))
        return true;
    return m_storedCodeViews.namedInAfterLookingUp(connection, statement);
}

bool MySQLSessionState::mayTakeNamedLocks(MySQLClientConnection &connection, const QString &statement)
{
    // Judged on the catalog as it stands before the statement runs.
    switch (mysql::namedLockReach(statement)) {
    case mysql::NamedLockReach::none: return false;
    case mysql::NamedLockReach::namedViews: return m_storedCodeViews.namedIn(connection, statement);
    case mysql::NamedLockReach::namedTables:
        // The views' judgment first: it looks up the names of other databases, which tells their views too.
        return m_storedCodeViews.namedIn(connection, statement) || m_triggeredTables.namedIn(connection, statement, m_storedCodeViews);
    case mysql::NamedLockReach::certain: return true;
    }
    return true;
}

void MySQLSessionState::noteStatement(MySQLClientConnection &connection, const QString &statement)
{
    m_known.reset();
    m_namedLocksMayBeTheUsers = m_namedLocksMayBeTheUsers || mayTakeNamedLocks(connection, statement);
    m_storedCodeViews.noteStatement(statement);
    m_triggeredTables.noteStatement(statement);
}

void MySQLSessionState::noteStatementRan(const QString &statement)
{
    if (m_namedLocksMayBeTheUsers && mysql::releasesAllNamedLocks(statement))
        m_namedLocksMayBeTheUsers = false;
}

void MySQLSessionState::learn(MySQLClientConnection &connection)
{
    if (m_learnt)
        return;
    if (connection.isMariaDBServer()) {
        m_userVariableSource = QStringLiteral("information_schema.USER_VARIABLES");
        // The clock, the random seeds and the insert id's other names move or are kept apart.
        std::vector<MySQLResult> sets = connection.query(QStringLiteral(
            "SELECT LOWER(VARIABLE_NAME) FROM information_schema.SYSTEM_VARIABLES WHERE VARIABLE_SCOPE IN ('SESSION', "
            "'SESSION ONLY') AND READ_ONLY = 'NO' AND VARIABLE_NAME NOT IN ('TIMESTAMP', 'RAND_SEED1', 'RAND_SEED2', "
            "'IDENTITY', 'LAST_INSERT_ID') ORDER BY 1"));
        if (!sets.empty())
            while (sets.front().next())
                m_systemVariables.append(sets.front().text(0).value_or(QString()));
    } else {
        // MySQL lists user variables in performance_schema, when the server keeps it.
        m_userVariableSource = QStringLiteral("performance_schema.user_variables_by_thread WHERE THREAD_ID = PS_CURRENT_THREAD_ID()");
        try {
            connection.query(QStringLiteral("SELECT COUNT(*) FROM ") + m_userVariableSource);
        } catch (const DatabaseError &error) {
            if (!connection.isActive())
                throw;
            qCWarning(lcMySQL).noquote() << "The session's user variables cannot be listed, so a read may leave them changed:"
                                         << error.message;
            m_userVariableSource.clear();
        }
    }
    m_learnt = true;
}

MySQLSessionState::Look MySQLSessionState::look(MySQLClientConnection &connection, bool releasingLocks)
{
    // The count tells a list cut at group_concat_max_len from a whole one.
    QStringList columns{m_userVariableSource.isEmpty()
                            ? QStringLiteral("NULL")
                            : QStringLiteral("(SELECT CONCAT(COUNT(*), ':', COALESCE(GROUP_CONCAT(HEX(VARIABLE_NAME) "
                                             "SEPARATOR ','), '')) FROM %1)")
                                  .arg(m_userVariableSource),
                        QStringLiteral("LAST_INSERT_ID()")};
    if (!m_systemVariables.isEmpty()) {
        QStringList quoted;
        for (const QString &name : std::as_const(m_systemVariables))
            quoted.append(QStringLiteral("QUOTE(@@session.%1)").arg(name));
        columns.append(QStringLiteral("CONCAT_WS(',', %1)").arg(quoted.join(QStringLiteral(", "))));
    }
    const int firstValue = int(columns.size());
    for (const QString &name : std::as_const(m_userVariables)) {
        const QString variable = variableReference(name);
        columns << variable << QStringLiteral("HEX(%1)").arg(variable) << QStringLiteral("CHARSET(%1)").arg(variable)
                << QStringLiteral("COLLATION(%1)").arg(variable);
    }
    const bool releasing = releasingLocks && m_releasesAllLocks;
    if (releasing)
        columns.append(QStringLiteral("RELEASE_ALL_LOCKS()"));
    std::vector<MySQLResult> sets;
    try {
        sets = connection.query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")));
    } catch (const DatabaseError &error) {
        // Servers before MariaDB 10.5 and MySQL 5.7 lack the function; they read on without it.
        if (!releasing || !connection.isActive() || !error.message.contains(QLatin1String("RELEASE_ALL_LOCKS")))
            throw;
        qCDebug(lcMySQL).noquote() << "Named locks not released:" << error.message;
        m_releasesAllLocks = false;
        return look(connection, false);
    }
    if (sets.empty() || !sets.front().next())
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The session's state could not be read"));
    const MySQLResult &row = sets.front();
    Look state;
    if (const std::optional<QString> list = row.text(0)) {
        const qsizetype colon = list->indexOf(u':');
        const QString names = list->mid(colon + 1);
        state.userVariables = namesFromHex(names.isEmpty() ? QStringList() : names.split(u','));
        if (state.userVariables.size() != list->left(colon).toLongLong()) {
            std::vector<MySQLResult> rows =
                connection.query(QStringLiteral("SELECT HEX(VARIABLE_NAME) FROM ") + m_userVariableSource);
            QStringList hexNames;
            if (!rows.empty())
                while (rows.front().next())
                    hexNames.append(rows.front().text(0).value_or(QString()));
            state.userVariables = namesFromHex(hexNames);
        }
    }
    state.lastInsertId = row.text(1).value_or(QStringLiteral("0"));
    if (!m_systemVariables.isEmpty())
        state.systemValues = row.text(2).value_or(QString());
    for (qsizetype i = 0; i < m_userVariables.size(); ++i)
        state.userValues.insert(m_userVariables.at(i), valueExpression(row, int(firstValue + 4 * i)));
    return state;
}

std::optional<MySQLSessionState::Look> MySQLSessionState::putBack(MySQLClientConnection &connection, const Look &before,
                                                                   const Look &after)
{
    // The session as the put-back leaves it: as before, with the variables the read created NULL.
    Look restored = before;
    restored.userVariables = after.userVariables;
    QStringList assignments;
    for (auto it = before.userValues.cbegin(); it != before.userValues.cend(); ++it)
        if (after.userValues.value(it.key()) != it.value())
            assignments.append(variableReference(it.key()) + QStringLiteral(" = ") + it.value());
    for (const QString &name : after.userVariables) {
        if (before.userVariables.contains(name))
            continue;
        assignments.append(variableReference(name) + QStringLiteral(" = NULL"));
        restored.userValues.insert(name, QStringLiteral("NULL"));
    }
    if (after.lastInsertId != before.lastInsertId)
        assignments.append(QStringLiteral("last_insert_id = ") + before.lastInsertId);
    bool complete = true;
    if (after.systemValues != before.systemValues) {
        const QList<std::optional<QString>> was = quotedValues(before.systemValues);
        const QList<std::optional<QString>> now = quotedValues(after.systemValues);
        if (was.size() != m_systemVariables.size() || now.size() != was.size()) {
            qCWarning(lcMySQL) << "The session's system variables could not be read back, so a read may leave them changed";
            complete = false;
        } else {
            for (qsizetype i = 0; i < was.size(); ++i)
                if (now.at(i) != was.at(i))
                    assignments.append(QStringLiteral("SESSION ") + m_systemVariables.at(i) + QStringLiteral(" = ")
                                       + settingLiteral(connection, was.at(i)));
        }
    }
    // The variables the read created are NULL now, but the session has them.
    m_userVariables = after.userVariables;
    if (assignments.isEmpty())
        return complete ? std::optional(restored) : std::nullopt;
    try {
        connection.execute(QStringLiteral("SET ") + assignments.join(QStringLiteral(", ")));
        return complete ? std::optional(restored) : std::nullopt;
    } catch (const DatabaseError &error) {
        if (!connection.isActive())
            throw;
    }
    // A setting this account may not change keeps the others from going back with it.
    for (const QString &assignment : std::as_const(assignments)) {
        try {
            connection.execute(QStringLiteral("SET ") + assignment);
        } catch (const DatabaseError &refused) {
            if (!connection.isActive())
                throw;
            qCWarning(lcMySQL).noquote() << "Not put back after a read:" << assignment << refused.message;
        }
    }
    return std::nullopt;
}

void MySQLSessionState::keepAcrossRead(MySQLClientConnection &connection, const QString &statement,
                                       const std::function<void()> &read)
{
    // A view another session made since the session learnt its views is looked up too, so that what
    // its stored code takes (a named lock) goes as well; a name the server cannot tell counts as one.
    if (!mysql::readMayChangeSession(statement) && m_storedCodeViews.namedInAfterLookingUp(connection, statement) == false) {
        read();
        return;
    }
    learn(connection);
    std::optional<Look> before = std::move(m_known);
    m_known.reset();
    if (!before) {
        before = look(connection, false);
        if (before->userVariables != m_userVariables) {
            m_userVariables = before->userVariables;
            before = look(connection, false);
        }
    }
    // Named locks the read took go with it, unless the user's may be among them.
    const auto restore = [&] { return putBack(connection, *before, look(connection, !m_namedLocksMayBeTheUsers)); };
    try {
        read();
    } catch (...) {
        // The statement's own failure is the one to report: when it lost the session, putting the
        // session back fails too, and its message would only say the session is gone.
        try {
            m_known = restore();
        } catch (const std::exception &putting) {
            qCDebug(lcMySQL) << "Session not put back after a failed read:" << putting.what();
        }
        throw;
    }
    m_known = restore();
}
