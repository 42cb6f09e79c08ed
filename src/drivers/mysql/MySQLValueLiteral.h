#pragma once

#include "model/DatabaseValue.h"

#include <QString>

namespace mysql {

// A value as statement text that the server reads as that value in every SQL mode: a text (and a
// UUID, list or map as the text of it) as MySQLDriver::unconnectedLiteral writes it, bytes in
// hexadecimal, a date as a DATETIME literal of its UTC time, a whole number in digits, a real with
// an exponent so that it reads as a DOUBLE, TRUE, FALSE, NULL. A real that is not finite goes as
// its text, which the column takes or refuses.
QString valueLiteral(const DatabaseValue &value);
// The same literal appended to out: a statement holding a value of megabytes is built once.
void appendValueLiteral(QString &out, const DatabaseValue &value);

} // namespace mysql
