#pragma once

#include <QString>
#include <QStringList>

namespace postgres {

// Cuts statement text at semicolons outside quotes, dollar quotes and comments; trims the
// pieces and drops the empty ones.
QStringList splitStatements(const QString &text);

} // namespace postgres
