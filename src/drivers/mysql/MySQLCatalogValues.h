#pragma once

#include "drivers/mysql/MySQLClient.h"

#include <QString>

#include <optional>

// Values the MySQL driver reads from and sends to the catalog.
namespace mysql {

// A whole number in a result's text; none when absent or not a number.
inline std::optional<qint64> integerValue(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A name or text as a statement parameter.
inline MySQLParameter textParameter(const QString &text)
{
    return MySQLParameter::fromValue(DatabaseValue::makeString(text));
}

} // namespace mysql
