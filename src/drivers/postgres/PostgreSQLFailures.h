#pragma once

#include "drivers/postgres/PostgresWire.h"
#include "model/DatabaseError.h"

#include <QString>

#include <exception>

namespace postgres {

// A failure's own text: the description of a DatabaseError, what() of any other.
QString errorText(const std::exception &error);

// The one translation of failures: the wire client's errors through mapPostgresError, a lost
// connection as it is (its caller acts on whether the statement may have run, and on the user's
// block lost with it), the others as operationFailed with the operation's prefix. The statement,
// where given, is the one the failure names.
template <typename Body>
auto translated(const QString &prefix, Body &&body, const std::optional<QString> &statement = std::nullopt)
{
    try {
        return body();
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed, prefix + errorText(error), std::nullopt, std::nullopt,
                            std::nullopt, statement);
    }
}

} // namespace postgres
