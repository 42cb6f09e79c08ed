#pragma once

#include <QChar>
#include <QString>

// Quoting shared by the SQL engines; no checks on the text.
namespace sql {

// The name between quote characters, each inner quote character doubled ("a""b", `a``b`).
QString quotedName(const QString &name, QChar quote = QLatin1Char('"'));

// A text literal in single quotes, inner single quotes doubled.
QString quotedLiteral(const QString &text);

// The text with single quotes doubled, for a literal built around it ('%' + text + '%').
QString escapedLiteralText(const QString &text);

} // namespace sql
