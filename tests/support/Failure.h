#pragma once

#include "model/DatabaseError.h"
#include "support/Caught.h"

#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

// The message of what the work threw: a DatabaseError's message, another exception's what(), a
// fixed text for anything else; empty when it threw nothing.
template <typename Work>
QString failureOf(Work &&work)
{
    const std::exception_ptr thrown = exceptionOf(std::forward<Work>(work));
    if (!thrown)
        return {};
    try {
        std::rethrow_exception(thrown);
    } catch (const DatabaseError &error) {
        return error.message;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("(an exception of no known type)");
    }
}

// The DatabaseError the work threw; when it threw none, a test failure and an error saying so.
template <typename Work>
DatabaseError databaseErrorOf(Work &&work)
{
    const std::exception_ptr thrown = exceptionOf(std::forward<Work>(work));
    if (std::optional<DatabaseError> error = caught<DatabaseError>(thrown))
        return *error;
    const QString other = failureOf(thrown);
    ADD_FAILURE() << (thrown ? "another exception: " + other.toStdString() : std::string("the call did not fail"));
    return DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("(no database error)"));
}
