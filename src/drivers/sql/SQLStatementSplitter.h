#pragma once

#include "drivers/sql/SQLCodeReading.h"
#include "model/QueryResult.h"

#include <QString>
#include <QStringList>

// The lexical rules that decide where a statement ends.
enum class SplitterDialect {
    // '' and "" strings with backslash escapes, `names`, -- (followed by a blank), # and /* */ comments;
    // a routine's, trigger's or event's compound body (BEGIN ... END) stays whole, and the mysql
    // client's DELIMITER lines set what ends a statement.
    mysql,
    // '' and "" strings without escapes, `names` and [names], -- and /* */ comments; a CREATE
    // TRIGGER body stays whole.
    sqlite,
};

// Cuts statement text at every semicolon that stands outside quoted text, quoted names and
// comments. Each statement is trimmed; pieces holding only blanks and comments are dropped.
// Comments inside a statement are kept (MySQL reads hints and versioned code from them). MySQL's
// quotes read as in a session of the default sql_mode.
QStringList splitSQLStatements(const QString &text, SplitterDialect dialect);

// One statement of a MySQL text.
struct MySQLTextStatement {
    QString text;        // trimmed, without what ended it
    qsizetype end = 0;   // where its piece of the text ends, past what ended it
    QString delimiter;   // what ends a statement where it ends (a DELIMITER line may change it after)

    bool operator==(const MySQLTextStatement &) const = default;
};

// The statements of a MySQL text as a session of that reading reads its quotes (sql_mode's
// NO_BACKSLASH_ESCAPES and ANSI_QUOTES), from the end of the statement after on (the start where
// none), with the delimiter in effect there.
QList<MySQLTextStatement> mysqlStatementsOf(const QString &text, const sql::LexicalReading &reading,
                                            const MySQLTextStatement *after = nullptr);

// A copy of the filter without the entry keyed exactly "rawQuery".
DatabaseValueMap removingRawQueryKey(const DatabaseValueMap &filter);

// The "rawQuery" statement of a filter map when it holds non-blank text (returned untrimmed).
std::optional<QString> rawQueryText(const DatabaseValueMap &filter);

// One statement of a filter read as one page: its rows from skip on, at most limit. The statement's
// own ORDER BY and LIMIT still apply inside; the line breaks end a trailing -- comment.
QString pagedFilterStatement(const QString &statement, qint64 skip, qint64 limit);
// The number of rows one statement of a filter read returns.
QString filterRowCountStatement(const QString &statement);

// The one statement of a read-only query, as the engine's splitter cut it; throws DatabaseError
// (operationFailed) when the text holds none or more than one, or the read rule refuses it.
QString singleReadOnlyStatement(const QStringList &statements, sql::LexicalDialect dialect);
// The same, the read rule reading it only as the session may: in the readings given.
QString singleReadOnlyStatement(const QStringList &statements, const QList<sql::LexicalReading> &readings);
// Whether the statement, after leading comments, is a query that yields rows: SELECT, WITH,
// TABLE or VALUES (not SHOW, DESCRIBE or EXPLAIN).
bool opensAsQuery(const QString &statement);

// The shortest decimal text that reads back as the same double (2.5, 1e-05).
QString shortestDoubleText(double value);
