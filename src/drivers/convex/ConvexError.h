#pragma once

#include "model/DatabaseError.h"

#include <QString>

#include <exception>
#include <optional>

// The Convex driver's own failures, with the texts the interface shows, and their DatabaseError form.
class ConvexError : public std::exception {
public:
    enum class Kind { authenticationFailed, apiError, networkError, decodingError, configurationError, invalidResponse, notImplemented };

    ConvexError(Kind kind, QString message, std::optional<int> statusCode = std::nullopt);

    Kind kind() const { return m_kind; }
    // The case's message; for networkError the underlying error's description.
    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }

    QString errorDescription() const;
    QString recoverySuggestion() const;
    DatabaseError databaseError() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    std::optional<int> m_statusCode;
    QByteArray m_what;
};
