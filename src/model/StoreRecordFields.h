/*
 * Reads typed values out of a store record and wraps optional values for writing. The readers go
 * through present, which sorts out missing values before a QVariant conversion could turn them
 * into a default such as 0 or an empty string. optionalValue goes the other way: its invalid
 * QVariant for none is what present reads as none.
 */
#pragma once

#include "platform/ObjectStore.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// Typed reads of a store record's fields; an absent or NULL field gives none.
namespace store_fields {

inline std::optional<QVariant> present(const StoreRecord &record, const QString &key)
{
    const QVariant value = record.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value;
}

inline std::optional<QString> text(const StoreRecord &record, const QString &key)
{
    const auto value = present(record, key);
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

// A value that does not convert to a valid date gives none, just as a missing one does.
inline std::optional<QDateTime> date(const StoreRecord &record, const QString &key)
{
    const auto value = present(record, key);
    if (!value || !value->toDateTime().isValid())
        return std::nullopt;
    return value->toDateTime();
}

// The all-zero UUID gives none, as does text that is no UUID, since QVariant converts that to a
// null one.
inline std::optional<QUuid> uuid(const StoreRecord &record, const QString &key)
{
    const auto value = present(record, key);
    if (!value || value->toUuid().isNull())
        return std::nullopt;
    return value->toUuid();
}

// Only absence gives none: a present value that does not convert comes back as 0. The same holds
// for real.
inline std::optional<qint64> integer(const StoreRecord &record, const QString &key)
{
    const auto value = present(record, key);
    return value ? std::optional<qint64>(value->toLongLong()) : std::nullopt;
}

inline std::optional<double> real(const StoreRecord &record, const QString &key)
{
    const auto value = present(record, key);
    return value ? std::optional<double>(value->toDouble()) : std::nullopt;
}

// Follows QVariant's rules: the texts "false" and "0" and empty text read as false, other text as
// true.
inline std::optional<bool> boolean(const StoreRecord &record, const QString &key)
{
    const auto value = present(record, key);
    return value ? std::optional<bool>(value->toBool()) : std::nullopt;
}

template <typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace store_fields
