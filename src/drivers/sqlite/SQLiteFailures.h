#pragma once

#include "model/DatabaseError.h"

#include <QString>

#include <optional>

namespace sqlite {

// The operationFailed error of a catalog read, row write or schema change, with its statement.
inline DatabaseError operationFailed(const QString &message, const std::optional<QString> &query = std::nullopt)
{
    return DatabaseError(DatabaseError::Code::operationFailed, message, std::nullopt, std::nullopt, std::nullopt, query);
}

} // namespace sqlite
