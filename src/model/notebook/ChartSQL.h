#pragma once

#include "model/DatabaseType.h"

#include <QByteArrayView>
#include <QString>

// The SQL fragments of chart and single-value blocks follow the engine's dialect: how names and
// texts are quoted and how a case-insensitive match is written.
enum class SQLDialect { postgres, mysql, sqlite };

namespace chart_sql {

// MySQL and SQLite have dialects of their own; every other kind writes PostgreSQL.
SQLDialect dialectFor(DatabaseType type);

// A name in double quotes (backticks for MySQL), inner quote characters doubled.
QString quoteIdentifier(const QString &name, SQLDialect dialect);
// A text literal that every reading of the read-statement rule and the server take alike: in
// single quotes, inner single quotes doubled; PostgreSQL text holding a backslash goes as an E''
// string with its backslashes doubled, MySQL text holding a backslash or NUL as a hexadecimal
// UTF-8 literal, which reads the same in every SQL mode.
QString quoteLiteral(const QString &text, SQLDialect dialect);
// The same literal appended to out, a statement that may be as long as a value of megabytes.
void appendLiteral(QString &out, const QString &text, SQLDialect dialect);
// Appends the text between quotes, with quote (and doubled, where given) written twice and the
// prefix before the opening quote. Built in one pass: QString::replace moves the rest of the text
// at each run of matches, which a value of megabytes with many quotes turns into seconds.
void appendQuoted(QString &out, QStringView text, QChar quote, QChar doubled, QLatin1StringView prefix = {});
// Appends the bytes as a MySQL hexadecimal literal, X'...' in upper-case digits after prefix.
void appendUpperHexLiteral(QString &out, QByteArrayView bytes, QLatin1StringView prefix = {});
// A LIKE pattern matching texts that hold the text literally (like_pattern::literalText).
QString containsPattern(const QString &text);
// "expression ILIKE 'pattern' ESCAPE '!'", or the LOWER() form where ILIKE does not exist.
QString caseInsensitiveLike(const QString &expression, const QString &pattern, SQLDialect dialect);

// True when the value is one of the date expressions that may stand unquoted in SQL: now(),
// current_date, current_timestamp, curdate(), the date functions date, datetime, date_sub,
// date_add, extract, age and make_date over literal arguments, each optionally followed by
// "+" or "-" and an interval of a number and a unit. Blanks at both ends and case are ignored.
bool isDateExpressionValue(const QString &value);

} // namespace chart_sql
