#include "drivers/sql/SQLQuoting.h"

namespace sql {

QString quotedName(const QString &name, QChar quote)
{
    QString escaped = name;
    escaped.replace(quote, QString(2, quote));
    return quote + escaped + quote;
}

QString escapedLiteralText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return escaped;
}

QString quotedLiteral(const QString &text)
{
    return QLatin1Char('\'') + escapedLiteralText(text) + QLatin1Char('\'');
}

} // namespace sql
