#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// BIT values: the server sends their bits as big-endian bytes; they are shown as binary digits,
// and those digits are written back as the number they name.
namespace mysql {

// A column type name (DATA_TYPE, or the protocol's name) of a BIT column.
bool isBitType(const QString &columnType);

// The digits of the bits as BIN() writes them: without leading zeros, "0" when none is set.
QByteArray bitDigits(const char *bytes, size_t length);

// The number a text of binary digits names, at most 64 of them as a BIT holds; none for any other
// text.
std::optional<quint64> bitValue(QStringView digits);

} // namespace mysql
