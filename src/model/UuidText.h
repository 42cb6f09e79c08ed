#pragma once

#include <QRegularExpression>
#include <QString>
#include <QUuid>

#include <optional>

// UUID text as the coded forms, keys and ids write it: 36 characters, hyphenated, upper case;
// read in either case.
inline QString upperCaseUuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

inline std::optional<QUuid> parseCodedUuid(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}
