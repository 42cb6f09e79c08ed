/*
 * Pins down how DatabaseError turns its code and message into text, how codes map to raw strings
 * and back, which fields survive a throw, and which strings parse as a position. Most tests walk a
 * table of cases, so new behaviour is usually covered by adding a row.
 */
#include "model/DatabaseError.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using Code = DatabaseError::Code;

TEST(DatabaseErrorTest, DescriptionByCode)
{
    // Rows stand in the order allCases gives the codes, since the loop compares the two by index.
    // A new code needs its row at the same place.
    const struct {
        Code code;
        const char *raw;
        const char *description;
    } cases[] = {
        {Code::notImplemented, "NOT_IMPLEMENTED", "boom"},
        {Code::connectionFailed, "CONNECTION_FAILED", "boom"},
        {Code::operationFailed, "OPERATION_FAILED", "boom"},
        {Code::authenticationFailed, "AUTHENTICATION_FAILED", "Authentication failed: boom"},
        {Code::configurationError, "CONFIGURATION_ERROR", "boom"},
        {Code::databaseNotFound, "DATABASE_NOT_FOUND", "Database: boom"},
        {Code::databaseNotSelected, "DATABASE_NOT_SELECTED", "Database not selected"},
        {Code::notConnected, "NOT_CONNECTED", "Not connected: boom"},
        {Code::invalidConnectionString, "INVALID_CONNECTION_STRING", "Invalid connection string: boom"},
        {Code::noDatabaseSelected, "NO_DATABASE_SELECTED", "No database selected: boom"},
    };
    const auto all = allCases<Code>();
    // Stops the test on a length mismatch, before all[i] could read past the end.
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(all[i], c.code);
        const DatabaseError error(c.code, QStringLiteral("boom"));
        EXPECT_EQ(error.description(), QString::fromLatin1(c.description));
        EXPECT_STREQ(error.what(), c.description);
        EXPECT_EQ(rawValue(c.code), QString::fromLatin1(c.raw));
        EXPECT_EQ(fromRawValue<Code>(QString::fromLatin1(c.raw)), c.code);
        // Raw values are matched case-sensitively: "not_connected" gives no code.
        EXPECT_EQ(fromRawValue<Code>(QString::fromLatin1(c.raw).toLower()), std::nullopt);
    }
}

// A message that already says what its code says is not said twice.
TEST(DatabaseErrorTest, AMessageSayingItsCodeIsSaidOnce)
{
    // The prefix is left out when the message already starts with it, whatever the case, and the
    // message keeps its own capitals. "pick one first" lacks it and becomes "No database selected:
    // pick one first".
    const struct {
        Code code;
        const char *message;
        const char *description;
    } cases[] = {
        {Code::noDatabaseSelected, "No database selected", "No database selected"},
        {Code::noDatabaseSelected, "no database selected for this block", "no database selected for this block"},
        {Code::noDatabaseSelected, "pick one first", "No database selected: pick one first"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DatabaseError(c.code, QString::fromLatin1(c.message)).description(), QString::fromLatin1(c.description))
            << c.message;
}

TEST(DatabaseErrorTest, CarriesEveryField)
{
    try {
        throw DatabaseError(Code::operationFailed, QStringLiteral("relation does not exist"), QStringLiteral("detail"),
                            15, QStringLiteral("hint"), QStringLiteral("SELECT * FROM nope"),
                            std::make_exception_ptr(std::runtime_error("inner")));
    } catch (const std::exception &caught) {
        // Caught as std::exception, the error must still be a whole DatabaseError with its extra
        // fields.
        const auto *error = dynamic_cast<const DatabaseError *>(&caught);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, Code::operationFailed);
        EXPECT_EQ(error->details, QStringLiteral("detail"));
        EXPECT_EQ(error->position, 15);
        EXPECT_EQ(error->hint, QStringLiteral("hint"));
        EXPECT_EQ(error->query, QStringLiteral("SELECT * FROM nope"));
        EXPECT_THROW(std::rethrow_exception(error->underlyingError), std::runtime_error);
        // The text holds the message alone; detail, hint and query are not added to it.
        EXPECT_STREQ(caught.what(), "relation does not exist");
    }
}

TEST(DatabaseErrorTest, PositionText)
{
    const struct {
        const char *text;
        // Empty means the text is refused: a lone sign, a trailing space, or a number outside the
        // signed 64-bit range. 9223372036854775807 is accepted and one more is not. The lowest
        // value is written with min() because its digits without the sign do not fit a signed
        // literal.
        std::optional<qint64> position;
    } cases[] = {
        {"15", 15}, {"+15", 15}, {"-3", -3}, {"abc", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
        {"-", std::nullopt}, {"1 ", std::nullopt}, {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DatabaseError::parsePosition(QString::fromLatin1(c.text)), c.position) << c.text;
}
