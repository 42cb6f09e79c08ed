#pragma once

#include "drivers/postgres/PostgresWire.h"
#include "model/DatabaseError.h"

#include <QString>

#include <exception>

namespace postgres {

// A failure's own text: the description of a DatabaseError, what() of any other.
QString errorText(const std::exception &error);

// The one translation of failures: the wire client's errors through mapPostgresError, the
// others as operationFailed with the operation's prefix.
template <typename Body>
auto translated(const QString &prefix, Body &&body)
{
    try {
        return body();
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const std::exception &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed, prefix + errorText(error));
    }
}

} // namespace postgres
