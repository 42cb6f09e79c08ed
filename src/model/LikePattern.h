#pragma once

#include <QString>

// Pieces of LIKE patterns that match a typed text literally, read alike by every SQL engine.
namespace like_pattern {

// The escape character: not a backslash, which the engines and their string settings read apart.
inline constexpr QLatin1Char escape{'!'};

// The text as a piece of a pattern that matches it literally: its "%", "_" and escape characters
// escaped. A backslash is an ordinary character under escapeClause.
QString literalText(const QString &text);

// " ESCAPE '!'", after the pattern's literal: SQLite's LIKE has no escape without it.
QString escapeClause();

} // namespace like_pattern
