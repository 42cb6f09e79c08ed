#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// BIT values: the server sends their bits as big-endian bytes; they are shown and written as
// binary digits.
namespace mysql {

// A column type name (DATA_TYPE, or the protocol's name) of a BIT column.
bool isBitType(const QString &columnType);

// The digits of the bits as BIN() writes them: without leading zeros, "0" when none is set.
QByteArray bitDigits(const char *bytes, size_t length);

// The bytes that store the bits a text of binary digits names; none for any other text.
std::optional<QByteArray> bitBytes(QStringView digits);

} // namespace mysql
