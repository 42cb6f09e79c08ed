/*
 * Gives both formatters the library text and a call expression in which a JavaScript throw turns
 * into null, which the engine then reports as no result.
 */
#include "services/formatters/FormatterLibrary.h"

#include <QFile>

std::optional<QString> readFormatterLibrary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QString formatterCallScript(const QString &call)
{
    return QStringLiteral("(function() {\n    try {\n        return ") + call +
           QStringLiteral(";\n    } catch (error) {\n        return null;\n    }\n})()");
}
