/*
 * Turns one failure, given as a kind, a message and an optional HTTP status, into the texts shown
 * for it, a recovery hint and a DatabaseError. The description is built once in the constructor
 * and kept as UTF-8 bytes for what(), while the other forms are computed anew from the same fields
 * on each call. Each switch names every kind, so a new kind needs a branch in all three.
 */
#include "drivers/convex/ConvexError.h"

ConvexError::ConvexError(Kind kind, QString message, std::optional<int> statusCode)
    : m_kind(kind), m_message(std::move(message)), m_statusCode(statusCode)
{
    // what() hands out a raw pointer, so the bytes must live as long as the exception; a temporary
    // made inside what() would dangle. This runs after the initializer list because
    // errorDescription() reads all three fields.
    m_what = errorDescription().toUtf8();
}

QString ConvexError::errorDescription() const
{
    switch (m_kind) {
    case Kind::authenticationFailed: return QStringLiteral("Authentication failed: ") + m_message;
    case Kind::apiError:
        // With status 500 and message "x" the text is "API error (500): x". The message is
        // appended after arg(), so a "%1" inside it stays as it is.
        if (m_statusCode)
            return QStringLiteral("API error (%1): ").arg(*m_statusCode) + m_message;
        return QStringLiteral("API error: ") + m_message;
    case Kind::networkError: return QStringLiteral("Network error: ") + m_message;
    case Kind::decodingError: return QStringLiteral("Failed to decode response: ") + m_message;
    case Kind::configurationError: return QStringLiteral("Configuration error: ") + m_message;
    case Kind::invalidResponse: return QStringLiteral("Invalid response: ") + m_message;
    case Kind::notImplemented: return QStringLiteral("Not implemented: ") + m_message;
    }
    return m_message;
}

QString ConvexError::recoverySuggestion() const
{
    switch (m_kind) {
    case Kind::authenticationFailed: return QStringLiteral("Check your access token and ensure it hasn't expired");
    case Kind::apiError:
        if (m_statusCode == 401)
            return QStringLiteral("Your access token may have expired. Try reconnecting.");
        if (m_statusCode == 403)
            return QStringLiteral("Check that your token has the required permissions");
        if (m_statusCode == 404)
            return QStringLiteral("The requested resource was not found");
        return QStringLiteral("Check the Convex service status and try again");
    case Kind::networkError: return QStringLiteral("Check your internet connection and try again");
    case Kind::decodingError: return QStringLiteral("This may be due to an API change. Please report this issue.");
    case Kind::configurationError: return QStringLiteral("Check your connection settings and deployment configuration");
    case Kind::invalidResponse: return QStringLiteral("The server returned an unexpected response format");
    case Kind::notImplemented: return QStringLiteral("This feature is not yet implemented for Convex");
    }
    return {};
}

// Configuration and not-implemented failures keep their own code and carry the bare message; the
// other kinds become connectionFailed, with the kind told by the text's prefix. The status code is
// not carried over, not even in the text, unlike in errorDescription().
DatabaseError ConvexError::databaseError() const
{
    using Code = DatabaseError::Code;
    switch (m_kind) {
    case Kind::authenticationFailed: return DatabaseError(Code::connectionFailed, QStringLiteral("Authentication failed: ") + m_message);
    case Kind::apiError: return DatabaseError(Code::connectionFailed, QStringLiteral("API error: ") + m_message);
    case Kind::networkError: return DatabaseError(Code::connectionFailed, QStringLiteral("Network error: ") + m_message);
    case Kind::decodingError:
        return DatabaseError(Code::connectionFailed, QStringLiteral("Failed to decode response: ") + m_message);
    case Kind::configurationError: return DatabaseError(Code::configurationError, m_message);
    case Kind::invalidResponse: return DatabaseError(Code::connectionFailed, QStringLiteral("Invalid response: ") + m_message);
    case Kind::notImplemented: return DatabaseError(Code::notImplemented, m_message);
    }
    return DatabaseError(Code::operationFailed, m_message);
}
