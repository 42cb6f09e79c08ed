#pragma once

#include "platform/RawValueEnum.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <string_view>

// The one error every driver, the driver interface's defaults and the connection services throw.
class DatabaseError : public std::exception {
public:
    enum class Code {
        notImplemented,
        connectionFailed,
        operationFailed,
        authenticationFailed,
        configurationError,
        databaseNotFound,
        databaseNotSelected,
        notConnected,
        invalidConnectionString,
        noDatabaseSelected,
    };

    DatabaseError(Code code, QString message, std::optional<QString> details = std::nullopt,
                  std::optional<qint64> position = std::nullopt, std::optional<QString> hint = std::nullopt,
                  std::optional<QString> query = std::nullopt, std::exception_ptr underlyingError = nullptr);

    Code code;
    QString message;
    std::optional<QString> details;
    // Character position in the statement, counted from 1, as the server reports it.
    std::optional<qint64> position;
    std::optional<QString> hint;
    std::optional<QString> query;
    std::exception_ptr underlyingError;

    // The sentence shown to the user: the message, with a prefix for some codes.
    QString description() const;
    // The description in UTF-8.
    const char *what() const noexcept override;

    // Reads position text: optional sign, digits only, fitting in 64 bits.
    static std::optional<qint64> parsePosition(const QString &text);

private:
    mutable QByteArray m_what;
};

template <>
struct EnumRawValues<DatabaseError::Code> {
    static constexpr std::array table{
        std::pair{DatabaseError::Code::notImplemented, std::string_view{"NOT_IMPLEMENTED"}},
        std::pair{DatabaseError::Code::connectionFailed, std::string_view{"CONNECTION_FAILED"}},
        std::pair{DatabaseError::Code::operationFailed, std::string_view{"OPERATION_FAILED"}},
        std::pair{DatabaseError::Code::authenticationFailed, std::string_view{"AUTHENTICATION_FAILED"}},
        std::pair{DatabaseError::Code::configurationError, std::string_view{"CONFIGURATION_ERROR"}},
        std::pair{DatabaseError::Code::databaseNotFound, std::string_view{"DATABASE_NOT_FOUND"}},
        std::pair{DatabaseError::Code::databaseNotSelected, std::string_view{"DATABASE_NOT_SELECTED"}},
        std::pair{DatabaseError::Code::notConnected, std::string_view{"NOT_CONNECTED"}},
        std::pair{DatabaseError::Code::invalidConnectionString, std::string_view{"INVALID_CONNECTION_STRING"}},
        std::pair{DatabaseError::Code::noDatabaseSelected, std::string_view{"NO_DATABASE_SELECTED"}},
    };
};

// The text of a caught failure: a DatabaseError's description, another exception's what(),
// "Unknown error" for anything else; "" for no failure.
QString describeException(const std::exception_ptr &error);
