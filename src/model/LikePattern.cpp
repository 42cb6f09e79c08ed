/*
 * Escapes typed text for a LIKE pattern and spells the clause that must go with it.
 */
#include "model/LikePattern.h"

namespace like_pattern {

QString literalText(const QString &text)
{
    QString pattern;
    pattern.reserve(text.size() + 2);
    for (const QChar c : text) {
        // The escape character escapes itself too: "5%!" becomes "5!%!!".
        if (c == escape || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += escape;
        pattern += c;
    }
    return pattern;
}

QString escapeClause()
{
    return QStringLiteral(" ESCAPE '") + escape + QLatin1Char('\'');
}

} // namespace like_pattern
