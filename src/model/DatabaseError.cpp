/*
 * Builds the text shown for a database failure and reads the error position that comes as text.
 * description() joins the code's prefix to the message, and what() and describeException() both
 * rely on it, so a change of wording there reaches both. parsePosition() stands apart and gives
 * nullopt for text it can't read in full.
 */
#include "model/DatabaseError.h"

#include <limits>

DatabaseError::DatabaseError(Code code, QString message, std::optional<QString> details,
                             std::optional<qint64> position, std::optional<QString> hint,
                             std::optional<QString> query, std::exception_ptr underlyingError)
    : code(code), message(std::move(message)), details(std::move(details)), position(position),
      hint(std::move(hint)), query(std::move(query)), underlyingError(std::move(underlyingError))
{
}

QString DatabaseError::description() const
{
    switch (code) {
    case Code::authenticationFailed: return QStringLiteral("Authentication failed: ") + message;
    case Code::databaseNotFound: return QStringLiteral("Database: ") + message;
    case Code::databaseNotSelected: return QStringLiteral("Database not selected");
    case Code::notConnected: return QStringLiteral("Not connected: ") + message;
    case Code::invalidConnectionString: return QStringLiteral("Invalid connection string: ") + message;
    case Code::noDatabaseSelected: {
        // The drivers' own message is these words alone; they are said once.
        const QString words = QStringLiteral("No database selected");
        return message.startsWith(words, Qt::CaseInsensitive) ? message : words + QStringLiteral(": ") + message;
    }
    case Code::notImplemented:
    case Code::connectionFailed:
    case Code::operationFailed:
    case Code::configurationError: return message;
    }
    return message;
}

const char *DatabaseError::what() const noexcept
{
    // The bytes live in the object because the caller gets a bare pointer. It holds until the next
    // what() on this object, which replaces them, or until the object is destroyed.
    m_what = description().toUtf8();
    return m_what.constData();
}

std::optional<qint64> DatabaseError::parsePosition(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so INT64_MIN is reachable.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = int(c - u'0');
        // Tests before multiplying, so value never overflows. At -922337203685477580 a next digit
        // 8 passes and lands exactly on the minimum, while 9 moves the bound to
        // -922337203685477579 and is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so 9223372036854775808 is refused
        // without a minus sign and accepted with one.
        if (value == minimum)
            return std::nullopt;
        return -value;
    }
    return value;
}

QString describeException(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        // Rethrowing is the way to learn the type inside an exception_ptr. DatabaseError must be
        // caught before its base std::exception, or its branch would never run.
        std::rethrow_exception(error);
    } catch (const DatabaseError &databaseError) {
        return databaseError.description();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
